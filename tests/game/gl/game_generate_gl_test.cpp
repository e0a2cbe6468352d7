// Generated images in the real runner on the OpenGL device: a fixture
// assets folder with a cut set and a noise sprite, made into data by the
// game's pipeline, with a test object added. Every piece drawn at its
// assembled point reads back the source picture, and the noise sprite on its
// power-of-two page, drawn with texture repeat over twice its size, repeats
// without a seam.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/game_pixmap.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_images_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace game_generate_gl_tests {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
constexpr int32_t kPieces = 3, kSprNoise = 3;
// The picture is drawn with its top-left at (4, 4); the noise at (30, 8),
// its 16 x 16 texture repeated over 32 x 32.
constexpr int32_t kPictureX = 4, kPictureY = 4, kNoiseX = 30, kNoiseY = 8, kNoiseSide = 16;
constexpr int32_t kPoints[kPieces][2] = {{1, 1}, {5, 1}, {3, 4}};

const char* const kSprites =
    "0 spr_piece_a sprites/cut.gen -\n"
    "1 spr_piece_b sprites/cut.gen -\n"
    "2 spr_piece_c sprites/cut.gen -\n"
    "3 spr_noise sprites/noise.gen own-pot\n";

std::map<std::string, std::string> Files() {
    return {
        {"sprites/picture.px",
         "size 8 6\norigin 0 0\nr red\ng gold\na aqua\nw white\nframe\n"
         ".rrrggg.\nrrwrgagg\nrrrrgggg\n.aaaaaa.\n..awwa..\n...aa...\n"},
        {"sprites/cut.gen",
         R"({"kind": "cut", "layers": [{"picture": "sprites/picture.px", "pieces": [
              ".aaabbb.", "aaaabbbb", "aaaabbbb", ".cccccc.", "..cccc..", "...cc..."]}],
            "parts": {"spr_piece_a": {"piece": "a", "point": [1, 1]},
                      "spr_piece_b": {"piece": "b", "point": [5, 1]},
                      "spr_piece_c": {"piece": "c", "point": [3, 4]}}})"},
        {"sprites/noise.gen",
         R"({"kind": "noise", "size": [16, 16], "seed": 11, "grey": {"type": "fbm", "cell": 8, "octaves": 3}})"},
    };
}

void Call(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    RValue result = CallRegistered(name, args);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
}

void DrawEvent(CInstance*, CInstance*) {
    for (int32_t i = 0; i < kPieces; ++i) {
        Call("draw_sprite", {double(i), 0, double(kPictureX + kPoints[i][0]), double(kPictureY + kPoints[i][1])});
    }
    std::vector<RValue> which = RealArguments({kSprNoise, 0});
    RValue texture = CallRegistered("sprite_get_texture", which);
    for (RValue& a : which) RValue_Free(&a);
    Call("gpu_set_texrepeat", {1});
    std::vector<RValue> begin = RealArguments({5});  // a triangle strip
    begin.push_back(texture);
    RValue begun = CallRegistered("draw_primitive_begin_texture", begin);
    RValue_Free(&begun);
    for (RValue& a : begin) RValue_Free(&a);  // the texture value among them
    const double x0 = kNoiseX, y0 = kNoiseY, x1 = kNoiseX + 2 * kNoiseSide, y1 = kNoiseY + 2 * kNoiseSide;
    for (const auto& v : {std::array<double, 4>{x0, y0, 0, 0}, std::array<double, 4>{x1, y0, 2, 0},
                          std::array<double, 4>{x0, y1, 0, 2}, std::array<double, 4>{x1, y1, 2, 2}}) {
        Call("draw_vertex_texture", {v[0], v[1], v[2], v[3]});
    }
    Call("draw_primitive_end", {});
    Call("gpu_set_texrepeat", {0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_generate_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

class GameGenerateGl : public RoomGlFixture {
protected:
    GameGenerateGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

uint32_t Packed(const databuild::Image& image, int32_t x, int32_t y) {
    const uint8_t* p = &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

TEST_F(GameGenerateGl, CutPiecesRebuildThePictureAndNoiseRepeatsWithoutASeam) {
    const std::string folder = FixtureFolder("game_generate_gl", kSprites, "", Files());
    game::GameData data = MakeFixtureData(folder);
    ASSERT_TRUE(data.description.sprites);
    const databuild::Image noise = (*data.description.sprites)[kSprNoise].frames[0];
    game::AssetFolder assets;
    std::vector<std::string> errors;
    ASSERT_TRUE(game::ReadAssetFolder(folder, &assets, &errors));
    game::PixelMap picture;
    ASSERT_TRUE(game::ReadPixelMap(Files()["sprites/picture.px"], "picture.px", assets.palette, &picture, &errors));

    databuild::Description game = GameGl_WithTestObject(data.description, "obj_generate_test");
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);

    // The picture, pixel for pixel; black where it is clear.
    for (int32_t y = 0; y < 6; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t expected = Packed(picture.frames[0], x, y);
            EXPECT_EQ(GlTest_EnginePixel(kPictureX + x, kPictureY + y), expected >> 24 ? expected : kBlack)
                << x << "," << y;
        }
    }
    // The noise, twice over in both directions: each copy the texture, and
    // the step where copies meet no larger than the steps inside one.
    int inside = 0, across = 0;
    for (int32_t y = 0; y < 2 * kNoiseSide; ++y) {
        for (int32_t x = 0; x < 2 * kNoiseSide; ++x) {
            const uint32_t pixel = GlTest_EnginePixel(kNoiseX + x, kNoiseY + y);
            ASSERT_EQ(pixel, Packed(noise, x % kNoiseSide, y % kNoiseSide)) << x << "," << y;
            if (x + 1 < 2 * kNoiseSide) {
                const int step = std::abs(int(pixel & 0xFF) - int(GlTest_EnginePixel(kNoiseX + x + 1, kNoiseY + y) & 0xFF));
                (x % kNoiseSide == kNoiseSide - 1 ? across : inside) = std::max(
                    x % kNoiseSide == kNoiseSide - 1 ? across : inside, step);
            }
        }
    }
    EXPECT_GT(inside, 0);
    EXPECT_LE(across, inside);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace game_generate_gl_tests
