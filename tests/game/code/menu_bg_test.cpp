// The menus' background in the real runner on the game's data (null device,
// fake clock): the title baked at the first Draw and again once its surface
// is gone, the butterfly frame chosen by real time whatever the game speed,
// the one strip over the camera view with the shader's inputs, and a Clean
// Up that frees only a surface that exists.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/game/code/menu_effects_fixture.h"

namespace menu_bg_test {

VNL_VAR(title_surface);
VNL_VAR(menu_time);
VNL_FUNC(surface_free);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(game_set_speed);

using main_menu_fixture::CallsOf;
using main_menu_fixture::Seen;
using menu_effects_fixture::vnl_fn_instance_destroy;

class MenuBackground : public menu_effects_fixture::EffectsRun {
protected:
    void SetUp() override {
        EffectsRun::SetUp();
        background_ = Make(game::obj_menu_bg);
    }
    // The frame's bakes: the title texts drawn.
    size_t Bakes() {
        size_t count = 0;
        for (const Seen& call : CallsOf("draw_text_transformed")) count += call.Text(2) == "Ashvale";
        return count;
    }
    double MenuTime() { return Real(background_, vnl_var_menu_time); }
    vnl::Value background_;
};

// No bake at Create; the first Draw makes the surface, clears it to
// transparent black and draws the title in font 2, centred on (960, 200) at
// 3.5 times, leaving that font, the centring and white set; later Draws
// reuse it until it is freed, when the next Draw makes and bakes it again.
TEST_F(MenuBackground, TheTitleIsBakedAtTheFirstDrawAndAgainOnceItsSurfaceIsGone) {
    EXPECT_EQ(Real(background_, vnl_var_title_surface), -1);
    Frame();
    ASSERT_EQ(CallsOf("surface_create").size(), 1u);
    EXPECT_EQ(CallsOf("surface_create")[0].Arg(0), 1920);
    EXPECT_EQ(CallsOf("surface_create")[0].Arg(1), 1080);
    ASSERT_EQ(CallsOf("draw_clear_alpha").size(), 1u);
    EXPECT_EQ(CallsOf("draw_clear_alpha")[0].Arg(1), 0);
    ASSERT_EQ(Bakes(), 1u);
    const Seen title = CallsOf("draw_text_transformed")[0];
    EXPECT_EQ(title.args.size(), 6u);
    EXPECT_EQ(title.Arg(0), 960);
    EXPECT_EQ(title.Arg(1), 200);
    EXPECT_EQ(title.Arg(3), 3.5);
    EXPECT_EQ(title.Arg(4), 3.5);
    EXPECT_EQ(title.Arg(5), 0);
    EXPECT_EQ(main_menu_fixture::AssetIndex(CallsOf("draw_set_font").back().args[0]), game::fnt_title);
    EXPECT_EQ(CallsOf("draw_set_halign").back().Arg(0), 1);
    EXPECT_EQ(CallsOf("draw_set_valign").back().Arg(0), 1);
    EXPECT_EQ(CallsOf("draw_set_colour").back().Arg(0), 0xFFFFFF);
    Frame();
    EXPECT_TRUE(CallsOf("surface_create").empty());
    EXPECT_EQ(Bakes(), 0u);
    Call(vnl_fn_surface_free, {Variable(background_, vnl_var_title_surface)});
    Frame();
    EXPECT_EQ(CallsOf("surface_create").size(), 1u);
    EXPECT_EQ(Bakes(), 1u);
}

// One four-vertex strip over the view through the menu shader, with the
// view's size, the clock, the title's texture and the frame's place on its
// page; the frame shown is floor(12 x seconds) mod 6 of real time, at 60
// steps a second and at 30.
TEST_F(MenuBackground, OneStripOverTheViewShowsTheFrameOfRealTime) {
    SetView(100, 50, 720, 405);
    for (double speed : {60.0, 30.0}) {
        SCOPED_TRACE(speed);
        Call(vnl_fn_game_set_speed, {speed, 0});
        const double start = MenuTime();
        const int64_t clock = harness_.Now();
        Step(int32_t(speed) - 1);
        Frame();
        // One second of the fake clock, whatever the steps per second.
        EXPECT_NEAR(MenuTime() - start, double(harness_.Now() - clock) / 1e6, 1.0 / speed);
        EXPECT_NEAR(MenuTime() - start, 1, 1.0 / speed);
        const std::vector<NullGfxDraw> draws = DrawsThrough(game::shd_menu_bg);
        ASSERT_EQ(draws.size(), 1u);
        const double time = MenuTime();
        EXPECT_EQ(shader_record::Uniform(game::shd_menu_bg, draws[0], "u_time", 1), (std::vector<float>{float(time)}));
        EXPECT_EQ(shader_record::Uniform(game::shd_menu_bg, draws[0], "u_resolution", 2),
                  (std::vector<float>{720, 405}));
        const double frame = std::fmod(std::floor(time * 12), 6);
        const vnl::Value uvs =
            Call(vnl_fn_sprite_get_uvs, {game::AssetRef(game::AssetType::Sprite, game::spr_butterflies), frame});
        std::vector<float> expected;
        for (int32_t k = 0; k < 4; ++k) expected.push_back(float(vnl::Index(uvs, k).Real()));
        EXPECT_EQ(shader_record::Uniform(game::shd_menu_bg, draws[0], "u_butterfly_uvs", 4), expected);
        ASSERT_EQ(CallsOf("draw_primitive_begin").size(), 1u);
        EXPECT_EQ(CallsOf("draw_primitive_begin")[0].Arg(0), 5);
        const std::vector<Seen> vertices = CallsOf("draw_vertex_texture");
        const double corners[4][4] = {{100, 50, 0, 0}, {820, 50, 1, 0}, {100, 455, 0, 1}, {820, 455, 1, 1}};
        ASSERT_EQ(vertices.size(), 4u);
        for (size_t v = 0; v < 4; ++v) {
            for (size_t k = 0; k < 4; ++k) EXPECT_EQ(vertices[v].Arg(k), corners[v][k]) << v << " " << k;
        }
        EXPECT_EQ(CallsOf("texture_set_stage").size(), 2u);
        EXPECT_EQ(CallsOf("shader_reset").size(), 1u);
    }
}

// Clean Up before any Draw has nothing to free; after one it frees the title.
TEST_F(MenuBackground, CleanUpFreesOnlyASurfaceThatExists) {
    Call(vnl_fn_instance_destroy, {background_});
    EXPECT_TRUE(CallsOf("surface_free").empty());
    background_ = Make(game::obj_menu_bg);
    Frame();
    Call(vnl_fn_instance_destroy, {background_});
    EXPECT_EQ(CallsOf("surface_free").size(), 1u);
}

}  // namespace menu_bg_test
