// The outlined fonts that the pause menu bakes in the boot room, on the
// OpenGL device (SDL's offscreen driver) with the file the build writes and
// the game's own code, nothing faked: after the first frame a marked-up
// "[fnt_main_out]" text draws white glyph pixels ringed by opaque black ones
// into a surface, where the same text in the plain font draws no black.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "game/game_code.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace pause_bake_gl_test {

VNL_FUNC(surface_create);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(surface_free);
VNL_FUNC(surface_getpixel_ext);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_alpha);

constexpr int32_t kWidth = 256, kHeight = 64;

class PauseBakeGl : public RoomGlFixture {
protected:
    PauseBakeGl() : RoomGlFixture(Game_DescriptorInit) {}
    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("pause_bake_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    // The opaque white and opaque black pixels of a text drawn into a clear
    // surface.
    static std::pair<int32_t, int32_t> WhiteAndBlack(const char* text) {
        const vnl::Value surface = Call(vnl_fn_surface_create, {kWidth, kHeight});
        Call(vnl_fn_surface_set_target, {surface});
        Call(vnl_fn_draw_clear_alpha, {0, 0});
        Call(vnl_fn_draw_set_colour, {0xFFFFFF});
        Call(vnl_fn_draw_set_alpha, {1});
        Call(vnl_self_vnl_Script_draw_text_ruzovazo, {8, 8, text});
        Call(vnl_fn_surface_reset_target, {});
        int32_t white = 0, black = 0;
        for (int32_t y = 0; y < kHeight; ++y) {
            for (int32_t x = 0; x < kWidth; ++x) {
                const auto p = uint32_t(Call(vnl_fn_surface_getpixel_ext, {surface, x, y}).Real());
                const uint32_t a = p >> 24, r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                if (a < 200) continue;
                white += r > 200 && g > 200 && b > 200;
                black += r < 40 && g < 40 && b < 40;
            }
        }
        Call(vnl_fn_surface_free, {surface});
        return {white, black};
    }
};

TEST_F(PauseBakeGl, TheBakedFontDrawsGlyphsRingedInBlack) {
    HarnessOptions options;
    options.gameDataPath = GAME_DATA_FILE;
    ASSERT_TRUE(harness_.Start(options));
    if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const auto [outlinedWhite, outlinedBlack] = WhiteAndBlack("[fnt_main_out]Пыльца");
    const auto [plainWhite, plainBlack] = WhiteAndBlack("[fnt_main]Пыльца");
    EXPECT_GT(plainWhite, 20);
    EXPECT_EQ(plainBlack, 0);
    EXPECT_GT(outlinedWhite, 20);
    EXPECT_GT(outlinedBlack, outlinedWhite / 2) << "a two-pixel ring around every glyph";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace pause_bake_gl_test
