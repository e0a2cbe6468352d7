// The game's own art in the real runner on the OpenGL device: the data made
// by the game's pipeline from assets/, with a test object and room added.
// The canvas, the beam quad and the biome background textures each fill a
// page of their own (texture coordinates 0 to 1), and an instance whose mask
// is the region box is stopped by move_and_collide on a solid tile of each
// tile set and passes through an empty cell.
#include <gtest/gtest.h>

#include <vector>

#include "game/game_manifest.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_images_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace game_art_gl_tests {

namespace {

// The tile map is 4 x 3 cells of 16 pixels; the solid tile sits at column
// 2, row 0. The instance starts at (0, 0) with the 16 x 16 region box as its
// mask: moved 24 right it stops against the tile near x 16, then moved 16
// down it passes through the empty cell below.
constexpr int32_t kColumns = 4, kRows = 3, kSolidColumn = 2;
constexpr double kStepRight = 24, kStepDown = 16;

bool g_moved = false;
float g_x = -1, g_y = -1;

void MoveOnce(CInstance* self) {
    std::vector<RValue> name(1);
    RValue_InitUndefined(&name[0]);
    Value_SetString(&name[0], "Tiles");
    RValue layer = CallRegistered("layer_get_id", name);
    RValue_Free(&name[0]);
    std::vector<RValue> layerArg{layer};
    RValue map = CallRegistered("layer_tilemap_get_id", layerArg);
    RValue_Free(&layer);
    // Each move keeps to its own axis (no sliding round the tile): the
    // other axis's largest move is 0, its own unlimited (-1).
    for (const auto& [dx, dy] : {std::pair{kStepRight, 0.0}, std::pair{0.0, kStepDown}}) {
        std::vector<RValue> args = RealArguments({dx, dy});
        args.push_back(map);
        for (double extra : {4.0, 0.0, 0.0, dx != 0 ? -1.0 : 0.0, dy != 0 ? -1.0 : 0.0})
            args.push_back(RValue_MakeReal(extra));
        RValue hits = CallRegistered("move_and_collide", args, self);
        RValue_Free(&hits);
        for (size_t i = 0; i < args.size(); ++i) {
            if (i != 2) RValue_Free(&args[i]);  // the map is freed once, below
        }
    }
    RValue_Free(&map);
    g_x = self->x;
    g_y = self->y;
}

void DrawEvent(CInstance* self, CInstance*) {
    if (g_moved) return;
    g_moved = true;
    MoveOnce(self);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_art_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

struct TileCase {
    int32_t tileSet;
    int32_t solidTile;
};

class GameArtGl : public RoomGlFixture, public ::testing::WithParamInterface<TileCase> {
protected:
    GameArtGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {
        g_moved = false;
        g_x = g_y = -1;
    }
};

TEST_P(GameArtGl, ShaderSurfacesFillTheirPagesAndSolidTilesStopTheRegionMask) {
    const TileCase c = GetParam();
    // The game's own data, made once for every case.
    static const game::GameData data = MakeFixtureData(GAME_ASSETS_DIR);
    ASSERT_TRUE(data.description.sprites);
    databuild::Description game = GameGl_WithTestObject(data.description, "obj_art_test", game::spr_region);
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 3;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.depth = 50;
    tiles.tileSet = c.tileSet;
    tiles.tileWidth = kColumns;
    tiles.tileHeight = kRows;
    tiles.cells.assign(size_t(kColumns * kRows), 0);
    tiles.cells[kSolidColumn] = uint32_t(c.solidTile);
    std::vector<databuild::LayerRecord>& layers = (*game.rooms)[0].layers;
    layers.insert(layers.begin() + 1, tiles);
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_TRUE(g_moved);
    // Stopped against the tile's left edge (x 32): the box's last column
    // (x + 15) short of it, within a pixel.
    EXPECT_GT(g_x, 15.0f);
    EXPECT_LT(g_x, 17.0f);
    EXPECT_EQ(g_y, float(kStepDown));

    // What shaders stretch or sample as a whole runs 0..1 on its page, with
    // no trim offset.
    for (int32_t sprite : {game::spr_canvas, game::spr_beam_quad, game::spr_bg1_uvsource, game::spr_bg1_tex2,
                           game::spr_bg23_tex, game::spr_bg1_tex1}) {
        std::vector<RValue> args = RealArguments({double(sprite), 0});
        RValue uvs = CallRegistered("sprite_get_uvs", args);
        ASSERT_EQ(Array_Length(&uvs), 8) << sprite;
        const double expected[8] = {0, 0, 1, 1, 0, 0, 1, 1};
        for (int32_t i = 0; i < 8; ++i)
            EXPECT_EQ(RValue_AsReal(Array_GetElement(&uvs, i)), expected[i]) << sprite << " " << i;
        RValue_Free(&uvs);
        for (RValue& a : args) RValue_Free(&a);
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// The cave's rock and gold ore, and the hub's ground.
INSTANTIATE_TEST_SUITE_P(TileSets, GameArtGl,
                         ::testing::Values(TileCase{game::ts_world, 1}, TileCase{game::ts_world, 6},
                                           TileCase{game::ts_hub, 1}));

}  // namespace

}  // namespace game_art_gl_tests
