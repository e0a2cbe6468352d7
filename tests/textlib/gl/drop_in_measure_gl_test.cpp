// The drop-in measuring script against the drawn picture, on the game's own
// data file and descriptor on the OpenGL device (SDL's offscreen driver on
// Mesa), nothing faked: strings the game shows, drawn with
// draw_text_ruzovazo in the game's main font into a surface, lie inside the
// span string_width_ruzovazo gives, and drawn right-aligned at the end of
// that span they light the same pixels within one pixel; and the game's
// shard icon named in markup is drawn as the sprite itself is.
//
// The ink of a string is narrower than its width by the side bearings of
// its first and last letters, so the width is checked against the span the
// drawing itself lays the string out in, which right alignment shows. A
// model's width counts its first and last column (1 + right - left), one
// more than the pen's travel: the one pixel allowed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/game_code.h"
#include "game/game_manifest.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "tests/app/app_test_util.h"
#include "tests/textlib/gl/game_data_gl_run.h"
#include "tests/textlib/gl/text_shader_gl_support.h"

namespace drop_in_measure_gl_test {

VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_font);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_sprite);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_set_target);

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int kWidth = 320, kHeight = 64;
constexpr double kX = 20, kY = 12;

// The lit pixels of a surface: their bounds and the pixels inside them.
struct Lit {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;  // right and bottom exclusive
    std::vector<uint32_t> pixels;                                // rows of the bounds
};

class DropInMeasureGl : public text_shader_gl::GameDataGlRun {
protected:
    // Starts the game; false (the test skipped) when the device is not OpenGL.
    bool StartGame() {
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        EXPECT_TRUE(harness_.Start(options));
        if (!harness_.Started()) return false;
        if (!text_shader_gl::ShaderGlWindow::OnGl()) {
            harness_.Stop();
            return false;
        }
        return true;
    }
    // Draws into a cleared black surface with `draw` and reads back what lit.
    template <typename Draw>
    Lit DrawLit(vnl::Frame& f, Draw draw) {
        const vnl::Value surface = vnl::Call(f, vnl_fn_surface_create, kWidth, kHeight);
        vnl::Call(f, vnl_fn_surface_set_target, surface);
        vnl::Call(f, vnl_fn_draw_clear_alpha, 0, 1);
        draw();
        vnl::Call(f, vnl_fn_surface_reset_target);
        std::vector<uint32_t> all;
        Lit lit;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t pixel =
                    uint32_t(int64_t(vnl::Call(f, vnl_fn_surface_getpixel_ext, surface, x, y).Real()));
                all.push_back(pixel);
                if (pixel == kBlack) continue;
                lit.left = std::min(lit.left, x);
                lit.top = std::min(lit.top, y);
                lit.right = std::max(lit.right, x + 1);
                lit.bottom = std::max(lit.bottom, y + 1);
            }
        }
        vnl::Call(f, vnl_fn_surface_free, surface);
        for (int y = lit.top; y < lit.bottom; ++y) {
            for (int x = lit.left; x < lit.right; ++x) lit.pixels.push_back(all[size_t(y * kWidth + x)]);
        }
        return lit;
    }
};

TEST_F(DropInMeasureGl, TheMeasuredWidthIsTheDrawnWidth) {
    if (!StartGame()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("drop_in_measure_gl_test", nullptr, nullptr);
    vnl::Call(f, vnl_fn_draw_set_font, game::fnt_main);
    vnl::Call(f, vnl_fn_draw_set_colour, 0xFFFFFF);
    for (const char* text : {"ЗАГРУЗКА", "Осколок", "Самоцветы", "Hello, world", "[c_orange]Золото[/c] 125",
                             "[fnt_main_big]Серебро"}) {
        SCOPED_TRACE(text);
        const double measured = vnl::Call(f, vnl_self_vnl_Script_string_width_ruzovazo, text).Real();
        const Lit left = DrawLit(f, [&] { vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, kX, kY, text); });
        const Lit right = DrawLit(f, [&] {
            vnl::Call(f, vnl_fn_draw_set_halign, 2);
            vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, kX + measured, kY, text);
            vnl::Call(f, vnl_fn_draw_set_halign, 0);
        });
        ASSERT_GE(left.right, 0) << "the string lights pixels";
        ASSERT_LT(left.right, kWidth);
        ASSERT_LT(left.bottom, kHeight);
        EXPECT_GE(left.left, kX) << "the ink lies inside the measured span";
        EXPECT_LE(left.right, kX + measured);
        EXPECT_GT(left.right - left.left, measured - 8) << "and fills it but for the bearings";
        EXPECT_NEAR(right.left, left.left, 1.0) << "the span the drawing lays the string out in";
        EXPECT_EQ(right.top, left.top);
        EXPECT_EQ(right.right - right.left, left.right - left.left);
        EXPECT_EQ(right.pixels, left.pixels);
    }
}

TEST_F(DropInMeasureGl, TheShardIconInMarkupIsDrawnAsTheSprite) {
    if (!StartGame()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    vnl::Frame f("drop_in_measure_gl_test", nullptr, nullptr);
    vnl::Call(f, vnl_fn_draw_set_font, game::fnt_main);
    vnl::Call(f, vnl_fn_draw_set_colour, 0xFFFFFF);
    const char* text = "[spr_gui_icon_shard]";
    // 16 pixels wide: 17 columns counted from the first to the last inclusive.
    EXPECT_EQ(vnl::Call(f, vnl_self_vnl_Script_string_width_ruzovazo, text).Real(), 16 + 1);
    const Lit inText = DrawLit(f, [&] { vnl::Call(f, vnl_self_vnl_Script_draw_text_ruzovazo, kX, kY, text); });
    const Lit alone = DrawLit(f, [&] { vnl::Call(f, vnl_fn_draw_sprite, game::spr_gui_icon_shard, 0, kX, kY); });
    ASSERT_GE(alone.right, 0);
    ASSERT_GE(inText.right, 0) << "the icon is drawn";
    EXPECT_EQ(inText.left, alone.left) << "at the draw position's x";
    EXPECT_EQ(inText.right - inText.left, alone.right - alone.left);
    EXPECT_EQ(inText.bottom - inText.top, alone.bottom - alone.top);
    EXPECT_EQ(inText.pixels, alone.pixels) << "pixel for pixel, in white";
}

}  // namespace drop_in_measure_gl_test
