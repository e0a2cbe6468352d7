// The images of the game's data in the real runner on the OpenGL device: a
// fixture assets folder made into data by the game's pipeline, with a test
// object and a room of a tile map added. The nine-slice panel drawn
// stretched keeps its corners pixel for pixel, and an instance whose mask is
// the rect mask-only sprite is stopped by place_meeting on a solid tile of
// the built tile set and not on an empty one.
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"
#include "runner/vm/code_interface.h"
#include "tests/game/game_images_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"

namespace game_images_gl_tests {

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
// The panel is drawn stretched from 6 x 6 to 30 x 20 at (10, 10).
constexpr int32_t kPanelX = 10, kPanelY = 10, kPanelW = 30, kPanelH = 20;
// Where the instance is asked about: over the solid tile (column 2, row 2)
// and over an empty one (column 0, row 2).
constexpr double kSolidX = 40, kEmptyX = 8, kRowY = 40;

int32_t g_onSolid = -1, g_onEmpty = -1;

double Call(const char* name, std::vector<RValue> args) {
    RValue result = CallRegistered(name, args);
    const double value = RValue_AsReal(&result);
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return value;
}

void DrawEvent(CInstance* self, CInstance*) {
    std::vector<RValue> draw = RealArguments({kSprPanel, 0, kPanelX, kPanelY, kPanelW, kPanelH});
    RValue drawn = CallRegistered("draw_sprite_stretched", draw);
    RValue_Free(&drawn);
    std::vector<RValue> name(1);
    RValue_InitUndefined(&name[0]);
    Value_SetString(&name[0], "Tiles");
    const double layer = Call("layer_get_id", name);
    std::vector<RValue> layerArg = RealArguments({layer});
    RValue map = CallRegistered("layer_tilemap_get_id", layerArg);
    for (RValue& a : layerArg) RValue_Free(&a);
    for (auto [x, out] : {std::pair{kSolidX, &g_onSolid}, std::pair{kEmptyX, &g_onEmpty}}) {
        std::vector<RValue> args = RealArguments({x, kRowY});
        args.push_back(map);
        RValue hit = CallRegistered("place_meeting", args, self);
        *out = int32_t(RValue_AsReal(&hit));
        RValue_Free(&hit);
        RValue_Free(&args[0]);
        RValue_Free(&args[1]);
    }
    RValue_Free(&map);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_images_test", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

class GameImagesGl : public RoomGlFixture {
protected:
    GameImagesGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(GameImagesGl, NineSliceCornersStayExactAndTilesStopARectMask) {
    game::GameData data = MakeFixtureData(FixtureFolder("game_images_gl"));
    databuild::Description game = GameGl_WithTestObject(data.description, "obj_images_test", kSprMask);
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 3;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.depth = 50;
    tiles.tileSet = 0;
    tiles.tileWidth = 4;
    tiles.tileHeight = 3;
    tiles.cells.assign(12, 0);
    tiles.cells[2 + 2 * 4] = 1;
    std::vector<databuild::LayerRecord>& layers = (*game.rooms)[0].layers;
    layers.insert(layers.begin() + 1, tiles);
    ROOM_GL_START(game);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(g_onSolid, 1);
    EXPECT_EQ(g_onEmpty, 0);

    // Corners keep their size (2 x 1 on top, 2 x 3 below), edges stretch
    // between them, the centre fills the rest.
    constexpr uint32_t kRed = 0xFF4B43D9u, kGold = 0xFF7AE2FFu, kNight = 0xFF2D1A17u;
    const struct {
        int32_t x, y;
        uint32_t colour;
    } probes[] = {
        {10, 10, kRed},  {11, 10, kRed},  {12, 10, kGold},  {37, 10, kGold},  {38, 10, kRed},  {39, 10, kRed},
        {10, 11, kGold}, {11, 26, kGold}, {10, 27, kRed},   {11, 29, kRed},   {12, 29, kGold}, {39, 27, kRed},
        {39, 29, kRed},  {38, 26, kGold}, {12, 11, kNight}, {37, 26, kNight}, {40, 10, kBlack}, {10, 30, kBlack},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace game_images_gl_tests
