// A tile element made by a running game's own code through the layer_tile_*
// built-ins of the runner's start-up: the region of its sprite drawn scaled
// at its place on the OpenGL device, read back from the engine render
// target, and gone in the frame after the game destroys it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace layer_tiles_gl_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;

double CallWith(const char* name, std::vector<RValue> args) {
    return RealResult(CallReleasing(name, std::move(args), nullptr));
}
std::vector<RValue> Reals(std::initializer_list<double> values) {
    std::vector<RValue> args;
    for (double v : values) args.push_back(RValue_MakeReal(v));
    return args;
}

double g_tile = -1, g_existsAfterDestroy = -1;
int32_t g_steps = 0;

// The create event: a tile of the right half of the 8 x 4 sprite (its green
// and blue columns) at (20, 30) on "Tiles", twice its size.
void MakeTile(CInstance*, CInstance*) {
    std::vector<RValue> args = Reals({20, 30, 0, 4, 0, 4, 4});
    args.insert(args.begin(), TextArgument("tiles"));
    g_tile = CallWith("layer_tile_create", std::move(args));
    CallWith("layer_tile_xscale", Reals({g_tile, 2}));
    CallWith("layer_tile_yscale", Reals({g_tile, 2}));
}
// The second step destroys it.
void DestroyLater(CInstance*, CInstance*) {
    if (++g_steps != 2) return;
    CallWith("layer_tile_destroy", Reals({g_tile}));
    g_existsAfterDestroy = CallWith("layer_tile_exists", Reals({g_tile}));
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_make_tile", reinterpret_cast<CompiledFunction>(MakeTile), nullptr},
    {"vnl_Event_destroy_later", reinterpret_cast<CompiledFunction>(DestroyLater), nullptr},
};

class LayerTilesGl : public RoomGlFixture {
protected:
    LayerTilesGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

// 8 x 4: columns 0 to 3 red, 4 and 5 green, 6 and 7 blue.
databuild::Image ThreeBands() {
    databuild::Image image = SolidImage(8, 4, 255, 0, 0);
    for (int y = 0; y < 4; ++y) {
        for (int x = 4; x < 8; ++x) {
            uint8_t* p = &image.rgba[size_t(y * 8 + x) * 4];
            p[0] = 0;
            p[1] = x < 6 ? 255 : 0;
            p[2] = x < 6 ? 0 : 255;
        }
    }
    return image;
}

TEST_F(LayerTilesGl, ATileMadeByGameCodeShowsItsRegionScaledUntilDestroyed) {
    databuild::ObjectDescription maker;
    maker.name = "obj_maker";
    maker.visible = false;
    maker.events = {{0, 0, 0}, {3, 0, 1}};
    databuild::Description game = RoomGl_OneInstanceGame(maker, "rm_tiles", kGrey);
    databuild::Sprite bands;
    bands.name = "spr_bands";
    bands.frames = {ThreeBands()};
    game.sprites = std::vector<databuild::Sprite>{bands};
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 3;
    tiles.depth = -50;
    (*game.rooms)[0].layers.push_back(tiles);
    g_tile = g_existsAfterDestroy = -1;
    g_steps = 0;
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ASSERT_GE(g_tile, 0);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // Green over (20, 30) to (24, 38), blue over (24, 30) to (28, 38); no
    // red anywhere, the room's grey all round.
    const Probe shown[] = {{20, 30, kGreen}, {23, 37, kGreen}, {24, 30, kBlue}, {27, 37, kBlue},
                           {19, 33, kGrey},  {28, 33, kGrey},  {24, 29, kGrey}, {24, 38, kGrey},
                           {5, 5, kGrey}};
    for (const Probe& p : shown) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(g_existsAfterDestroy, 0);
    for (const Probe& p : shown) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), kGrey) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace layer_tiles_gl_tests
