// The animated text object in the real runner on the game's data (null
// device): nothing drawn before its first Step, the reveal of 109 steps
// that stops at 38.15, every character's glide m = 1 - 0.92^k and its place,
// the 38 characters drawn at the end and the draw state it leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/code/menu_effects_fixture.h"

namespace animated_text_object_test {

VNL_VAR(text_progress);
VNL_VAR(char_count);
VNL_VAR(char_move);
VNL_VAR(time);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);
VNL_FUNC(draw_get_font);

using main_menu_fixture::CallsOf;
using main_menu_fixture::Seen;

class AnimatedTextObject : public menu_effects_fixture::EffectsRun {
protected:
    void SetUp() override {
        EffectsRun::SetUp();
        text_ = Make(game::obj_animated_text, 100, 200);
    }
    double Progress() { return Real(text_, vnl_var_text_progress); }
    double Glide(int32_t i) { return vnl::Index(Variable(text_, vnl_var_char_move), i).Real(); }
    vnl::Value text_;
};

// Drawn before any Step, the object shows nothing.
TEST_F(AnimatedTextObject, NothingIsDrawnBeforeTheFirstStep) {
    main_menu_fixture::Recorded().clear();
    vnl::Frame f("animated_text_object_test", nullptr, nullptr);
    vnl::With(f, text_, [&] { vnl_Object_obj_animated_text_Draw_0(f.self, f.other); });
    EXPECT_EQ(Progress(), 0);
    EXPECT_TRUE(CallsOf("draw_text_color").empty());
}

// 0.35 a step while below 38: 37.8 after 108 steps, 38.15 after the 109th,
// and no further; then the 38 characters are drawn, six stamps each, and
// the Draw leaves left, top and font 4 set.
TEST_F(AnimatedTextObject, TheRevealTakesOneHundredAndNineStepsAndDrawsThirtyEightCharacters) {
    EXPECT_EQ(Real(text_, vnl_var_char_count), 38);
    Step(108);
    EXPECT_NEAR(Progress(), 37.8, 1e-9);
    Step();
    EXPECT_NEAR(Progress(), 38.15, 1e-9);
    Step(20);
    EXPECT_NEAR(Progress(), 38.15, 1e-9);
    Frame();
    EXPECT_EQ(CallsOf("draw_text_color").size(), 38u * 6u);
    EXPECT_EQ(Call(vnl_fn_draw_get_halign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_valign, {}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_draw_get_font, {}).Real(), game::fnt_main);
}

// The first character shows at step 3 with m = 0.08; k steps after its
// reveal m = 1 - 0.92^k, and its body sits (1 - m) x 40 right of and below
// its place, the wave (sin(time x 0.06 + 0.4) x 5 x m) added downwards,
// over its shadow (3, 3) at 0.5 and its four outline stamps.
TEST_F(AnimatedTextObject, ACharacterGlidesInByEightPercentOfTheRestAStep) {
    Step(2);
    EXPECT_EQ(Glide(1), 0);
    for (int32_t k = 1; k <= 12; ++k) {
        SCOPED_TRACE(k);
        Frame();
        const double m = Glide(1);
        EXPECT_NEAR(m, 1 - std::pow(0.92, k), 1e-12);
        const double time = Real(text_, vnl_var_time);
        const std::vector<Seen> stamps = CallsOf("draw_text_color");
        ASSERT_GE(stamps.size(), 6u);
        const double px = 100 + (1 - m) * 40;
        const double py = 200 + (1 - m) * 40 + std::sin(time * 0.06 + 0.4) * 5 * m;
        EXPECT_EQ(stamps[0].Text(2), "П");
        EXPECT_NEAR(stamps[0].Arg(0), px + 3, 1e-9);
        EXPECT_NEAR(stamps[0].Arg(1), py + 3, 1e-9);
        EXPECT_EQ(stamps[0].Arg(7), 0.5);
        EXPECT_NEAR(stamps[1].Arg(0), px - 1, 1e-9);
        EXPECT_NEAR(stamps[4].Arg(1), py + 1, 1e-9);
        EXPECT_NEAR(stamps[5].Arg(0), px, 1e-9);
        EXPECT_NEAR(stamps[5].Arg(1), py, 1e-9);
        EXPECT_EQ(stamps[5].Arg(3), 0xFFFFFF);
        EXPECT_EQ(stamps[5].Arg(7), 1);
    }
}

}  // namespace animated_text_object_test
