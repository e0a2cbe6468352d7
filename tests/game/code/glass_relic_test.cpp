// The glass relic in the real start-up on the game's data (the hub with the
// keeper and the relic): near up to exactly 100 pixels, the purchase for 2
// shards (and a hold that stays put with 1), the fall of a released hold,
// the prompts, the glasses' rise to "active" on the 54th rising step and
// their bob, the button that flips pixel_mode at its edges and not beside
// them nor from afar, its label, the fallback panel, and a missing
// pixel_mode created false.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/relics/button_relic.h"
#include "tests/game/code/button_relic_fixture.h"

namespace glass_relic_test {

using button_relic_fixture::CallsOf;
using button_relic_fixture::Recorded;
using fly_relic_fixture::AssetIndex;
using fly_relic_fixture::PlaysOf;

VNL_GLOBAL(pixel_mode);
VNL_FUNC(variable_global_exists);

class GlassRelic : public button_relic_fixture::ButtonRelicRun {
protected:
    GlassRelic() : ButtonRelicRun(game::obj_glass_relic) {}
    static std::string Line(double held) {
        vnl::Frame f("glass_relic_test", nullptr, nullptr);
        return game::button_relic::HoldLine(f, held, 60).Text();
    }
    static std::string Price() {
        vnl::Frame f("glass_relic_test", nullptr, nullptr);
        return game::button_relic::PriceLine(f, 2).Text();
    }
    // The label of the panel drawn in the last frame.
    std::string Label() {
        const auto texts = Texts();
        return texts.size() == 3 ? texts[2] : "<no panel>";
    }
    // Clicks the GUI pixel and draws one more frame.
    void ClickAndDraw(double x, double y) {
        ASSERT_TRUE(ClickGui(x, y));
        Frame();
    }
};

TEST_F(GlassRelic, NearUpToExactly100Pixels) {
    ASSERT_TRUE(StartBeside(300)) << AllText();
    const struct {
        double dx;
        bool near;
    } cases[] = {{100, true}, {100.001, false}, {-100, true}, {-100.001, false}};
    for (const auto& c : cases) {
        Beside(c.dx);
        Step();
        EXPECT_EQ(Var("player_in_zone").Bool(), c.near) << c.dx;
        EXPECT_EQ(Real("ui_smooth_x") != -1, c.near) << c.dx;
    }
}

// Two shards bought on the 60th held step leave 0; the glasses start to
// rise on the next step. One shard: the held count stays where it is.
TEST_F(GlassRelic, TwoShardsBuyOnThe60thStepOneShardHoldsStill) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    SetGlobal("res_shards", 1);
    Set("hold_timer", 10);
    HoldE();
    for (int32_t i = 0; i < 70; ++i) {
        Step();
        ASSERT_EQ(Real("hold_timer"), 10) << i;
    }
    ReleaseE();
    Step(20);
    ASSERT_EQ(Real("hold_timer"), 0);

    SetGlobal("res_shards", 2);
    SetGlobal("sfx_volume", 0.3);
    ASSERT_GE(HoldFirstStep(), 0);
    EXPECT_TRUE(DrawnThisFrame(Line(1)));
    Step(58);
    EXPECT_EQ(Real("hold_timer"), 59);
    EXPECT_TRUE(DrawnThisFrame(Line(59)));
    EXPECT_EQ(Line(59), "[pulse] E 98%");
    Frame();
    EXPECT_EQ(State(), "floating");
    EXPECT_EQ(Real("hold_timer"), 0);
    EXPECT_EQ(Global("res_shards").Real(), 0);
    EXPECT_EQ(Real("glass_curr_offset_y"), 0) << "not yet rising";
    const auto bought = PlaysOf(game::snd_relic_buy);
    ASSERT_EQ(bought.size(), 1u);
    EXPECT_EQ(bought[0].Arg(3), 0.3);
    ReleaseE();
    Step();
    EXPECT_DOUBLE_EQ(Real("glass_curr_offset_y"), 42 * 0.08);
}

// Released at 50 %, the prompt falls to "E" in 15 steps; the price starts
// at the prompt's centre.
TEST_F(GlassRelic, ReleasedAtHalfTheHoldFallsToNothingIn15Steps) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    SetGlobal("res_shards", 2);
    const int32_t lag = HoldFirstStep();
    ASSERT_GE(lag, 0);
    Step(29 - lag);
    ReleaseE();
    Step(lag);
    ASSERT_EQ(Real("hold_timer"), 30);
    EXPECT_TRUE(DrawnThisFrame("[pulse] E 50%"));
    std::vector<double> seen;
    for (int32_t i = 0; i < 15; ++i) {
        Frame();
        seen.push_back(Real("hold_timer"));
    }
    std::vector<double> falling;
    for (double count = 28; count >= 0; count -= 2) falling.push_back(count);
    EXPECT_EQ(seen, falling);
    const double ax = Real("ui_smooth_x") + 140, ay = Real("ui_smooth_y") - 140;
    ExpectDrawnThisFrame("[pulse]E", ax, ay - 25);
    ExpectDrawnThisFrame(Price(), ax, ay + 15);
    EXPECT_EQ(Price(), "[pulse][spr_gui_icon_shard]2");
    const auto aligns = CallsOf("draw_set_halign");
    ASSERT_GE(aligns.size(), 2u);
    EXPECT_EQ(aligns[aligns.size() - 2].Arg(0), 1) << "the prompt centred";
    EXPECT_EQ(aligns.back().Arg(0), 0) << "the price from the centre on";
}

// 42 × 0.92^53 is still above half a pixel, 42 × 0.92^54 below: "active"
// on the 54th rising step, then the bob between 37 and 47, drawn above the
// stand.
TEST_F(GlassRelic, TheGlassesRiseFor54StepsThenBob) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    Set("state", "floating");
    for (int32_t step = 1; step <= 53; ++step) {
        Step();
        ASSERT_EQ(State(), "floating") << step;
    }
    EXPECT_NEAR(Real("glass_curr_offset_y"), 42 * (1 - std::pow(0.92, 53)), 1e-9);
    Step();
    EXPECT_EQ(State(), "active");
    EXPECT_EQ(Real("glass_curr_offset_y"), 42);
    EXPECT_TRUE(Var("ui_dirty").Bool());
    double low = 100, high = 0;
    for (int32_t i = 0; i < 200; ++i) {
        Frame();
        const double offset = Real("glass_curr_offset_y");
        low = std::min(low, offset);
        high = std::max(high, offset);
        // The stand, then the glasses at y minus the offset.
        const std::vector<fly_relic_fixture::Seen>& calls = Recorded();
        size_t glasses = calls.size();
        for (size_t k = 0; k < calls.size(); ++k) {
            if (calls[k].name == "draw_sprite" && AssetIndex(calls[k].args[0]) == game::spr_glasses) glasses = k;
        }
        ASSERT_LT(glasses, calls.size()) << "the glasses drawn";
        ASSERT_GT(glasses, 0u);
        EXPECT_EQ(calls[glasses - 1].name, "draw_self");
        EXPECT_EQ(calls[glasses].Arg(1), 0);
        EXPECT_EQ(calls[glasses].Arg(2), Real("x"));
        EXPECT_DOUBLE_EQ(calls[glasses].Arg(3), Real("y") - offset);
    }
    EXPECT_GE(low, 37);
    EXPECT_LE(high, 47);
    EXPECT_LT(low, 37.1);
    EXPECT_GT(high, 46.9);
}

// The button's corners flip pixel_mode, one pixel beside it does not, and
// from afar a click where the button would be does nothing. The label
// follows on the next drawing: "Снять" while off, "Надеть" while on.
TEST_F(GlassRelic, TheButtonFlipsPixelModeAtItsEdgesOnly) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    EXPECT_EQ(Global("pixel_mode").Real(), 1) << "the globals' start";
    Activate();
    HoldAnchorStill();
    Frame();
    EXPECT_EQ(Label(), "Надеть");
    const Box b = ButtonBox();
    const double right = b.left + b.width, bottom = b.top + b.height;
    const double midX = std::round(b.CentreX()), midY = std::round(b.CentreY());
    const struct {
        double x, y;
        bool on;
    } clicks[] = {
        {b.left - 1, midY, false}, {right + 1, midY, false}, {midX, b.top - 1, false},
        {midX, bottom + 1, false}, {b.left, b.top, true},    {right, bottom, true},
    };
    bool mode = true;
    for (const auto& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ClickAndDraw(c.x, c.y);
        if (c.on) mode = !mode;
        const vnl::Value now = Global("pixel_mode");
        EXPECT_EQ(now.Bool(), mode);
        if (c.on) {
            EXPECT_EQ(now.Kind(), uint32_t(VALUE_BOOL)) << "a boolean once flipped";
        }
        EXPECT_EQ(Label(), mode ? "Надеть" : "Снять");
    }
    EXPECT_TRUE(mode) << "two clicks restore it";
    // From afar, at the button's old place.
    Beside(300);
    Step();
    ASSERT_EQ(Real("ui_smooth_x"), -1);
    ASSERT_TRUE(ClickGui(midX, midY));
    EXPECT_TRUE(Global("pixel_mode").Bool());
}

TEST_F(GlassRelic, TheFallbackPanel) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    SetGlobal("pixel_mode", false);
    Activate();
    HoldAnchorStill();
    Set("ui_bg_sprite", 9999);
    for (bool hovered : {false, true}) {
        SCOPED_TRACE(hovered);
        ExpectFallbackPanel(hovered, "Малиновые очки", "Меняют визуальное \nвосприятие мира", "Снять");
    }
}

// With no pixel_mode global a new relic creates it false, so its button
// first reads "Снять".
TEST_F(GlassRelic, WithoutPixelModeANewRelicMakesItFalse) {
    ASSERT_TRUE(StartBeside(30)) << AllText();
    const double x = Real("x"), y = Real("y");
    MenuRun::Call(fly_relic_fixture::vnl_fn_instance_destroy, {Relic()});
    RValue unset;
    RValue_InitUnset(&unset);
    vnl::SetGlobal(vnl_global_pixel_mode, vnl::Value::Adopt(unset));
    ASSERT_FALSE(MenuRun::Call(vnl_fn_variable_global_exists, {"pixel_mode"}).Bool());
    MenuRun::Call(fly_relic_fixture::vnl_fn_instance_create_layer,
                  {x, y, "Instances", game::AssetRef(game::AssetType::Object, game::obj_glass_relic)});
    const vnl::Value mode = Global("pixel_mode");
    EXPECT_EQ(mode.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_FALSE(mode.Bool());
    EXPECT_EQ(State(), "idle");
    Activate();
    Frame();
    EXPECT_EQ(Label(), "Снять");
    // With the global present, Create leaves it alone.
    SetGlobal("pixel_mode", 1);
    MenuRun::Call(fly_relic_fixture::vnl_fn_instance_create_layer,
                  {x, y, "Instances", game::AssetRef(game::AssetType::Object, game::obj_glass_relic)});
    EXPECT_EQ(Global("pixel_mode").Real(), 1);
}

}  // namespace glass_relic_test
