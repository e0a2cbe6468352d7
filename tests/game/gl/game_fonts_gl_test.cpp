// The game's compiled fonts in the real runner on the OpenGL device: the
// data the pipeline makes from assets/, with a test object whose Draw event
// draws "ПРОДОЛЖИТЬ" in fnt_menu and "12" in fnt_counts. The menu text's
// glyph pixels span the box string_width gives, and the one-bit font draws
// only the text colour or the background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game_manifest.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/game_images_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace game_fonts_gl_tests {
namespace {

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;
constexpr int32_t kWidth = 320, kHeight = 120;
constexpr int32_t kMenuX = 10, kMenuY = 10, kCountsX = 10, kCountsY = 80;
const char* const kMenuText = "ПРОДОЛЖИТЬ";

double g_menuWidth = -1, g_menuHeight = -1, g_countsWidth = -1, g_countsHeight = -1;

void Text(int32_t font, double x, double y, const char* text, double* width, double* height) {
    CallRegisteredReal("draw_set_font", {double(font)});
    std::vector<RValue> args = RealArguments({x, y});
    args.emplace_back();
    RValue_InitUndefined(&args.back());
    Value_SetString(&args.back(), text);
    RValue drawn = CallRegistered("draw_text", args);
    RValue_Free(&drawn);
    for (const auto& [name, out] : {std::pair{"string_width", width}, std::pair{"string_height", height}}) {
        std::vector<RValue> arg(1);
        RValue_InitUndefined(&arg[0]);
        Value_SetString(&arg[0], text);
        RValue result = CallRegistered(name, arg);
        *out = result.kind == VALUE_REAL ? result.real : -1;
        RValue_Free(&result);
        RValue_Free(&arg[0]);
    }
    for (RValue& a : args) RValue_Free(&a);
}

void DrawEvent(CInstance*, CInstance*) {
    CallRegisteredReal("draw_set_colour", {double(0xFFFFFF)});
    Text(game::fnt_menu, kMenuX, kMenuY, kMenuText, &g_menuWidth, &g_menuHeight);
    Text(game::fnt_counts, kCountsX, kCountsY, "12", &g_countsWidth, &g_countsHeight);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_fonts_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

class GameFontsGl : public RoomGlFixture {
protected:
    GameFontsGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(GameFontsGl, MenuTextFillsItsMeasuredBoxAndTheMonoFontHasTwoColours) {
    databuild::Description game = GameAssetsData().description;
    // The test's own code replaces the game's.
    game.scripts.emplace();
    game.globalScripts.emplace();
    game.header->roomOrder = {0};
    game.header->windowWidth = kWidth;
    game.header->windowHeight = kHeight;
    databuild::ObjectDescription tester;
    tester.name = "obj_fonts_test";
    tester.events = {{8, 0, 0}};
    const int32_t object = int32_t(game.objects->size());
    game.objects->push_back(tester);
    databuild::RoomDescription room;
    room.name = (*game.rooms)[0].name;
    room.width = kWidth;
    room.height = kHeight;
    room.instances = {RoomGl_Instance(100001, object, 0, 0)};
    RoomGl_InstancesOverBackground(room, kBlack);
    (*game.rooms)[0] = room;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_GT(g_menuWidth, 100);
    ASSERT_GT(g_menuHeight, 20);

    // The lit columns of the menu text's line lie in the measured box (±1)
    // and reach across it: no glyph is missing or drawn off its place.
    int32_t left = kWidth, right = -1;
    for (int32_t y = kMenuY; y < kMenuY + int32_t(g_menuHeight) && y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            if (GlTest_EnginePixel(x, y) == kBlack) continue;
            left = std::min(left, x);
            right = std::max(right, x);
        }
    }
    const int32_t boxRight = kMenuX + int32_t(g_menuWidth) - 1;
    EXPECT_GE(left, kMenuX - 1);
    EXPECT_LE(left, kMenuX + 4);  // the first letter's side bearing
    EXPECT_LE(right, boxRight + 1);
    EXPECT_GE(right, boxRight - 4);  // the last letter's side bearing

    // One bit per pixel: the counts are white or black, and some are white.
    int32_t lit = 0;
    for (int32_t y = kCountsY; y < kCountsY + int32_t(g_countsHeight); ++y) {
        for (int32_t x = kCountsX; x < kCountsX + int32_t(g_countsWidth); ++x) {
            const uint32_t pixel = GlTest_EnginePixel(x, y);
            EXPECT_TRUE(pixel == kBlack || pixel == kWhite) << x << "," << y << " " << std::hex << pixel;
            lit += pixel == kWhite;
        }
    }
    EXPECT_GT(lit, 10);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
}  // namespace game_fonts_gl_tests
