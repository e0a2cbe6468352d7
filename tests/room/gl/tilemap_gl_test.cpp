// A room's tile map drawn on the OpenGL device through the harness: cells
// placed from the layer offsets, and the mirror, flip and rotate bits
// turning a four-colour tile, read back from the engine render target;
// the map's animation, its layer's scrolling and an instance's image
// advance over thirty steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace tilemap_gl_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kCyan = 0xFFFFFF00u;
constexpr uint32_t kMirror = 0x10000000, kFlip = 0x20000000, kRotate = 0x40000000;

int32_t g_animationEnds = 0;
std::vector<int32_t> g_endSteps;
int32_t g_step = 0;
void AnimationEnd(CInstance*, CInstance*) {
    ++g_animationEnds;
    g_endSteps.push_back(g_step);
}
void CountStep(CInstance*, CInstance*) { ++g_step; }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_animation_end", reinterpret_cast<CompiledFunction>(AnimationEnd), nullptr},
    {"vnl_Event_count_step", reinterpret_cast<CompiledFunction>(CountStep), nullptr},
};

// Four 16 x 16 tiles in a row: 0 unused, 1 red, 2 green, 3 split in
// quadrants blue (top-left), yellow, magenta (bottom-left), cyan.
databuild::Image Tiles() {
    databuild::Image image{64, 16, std::vector<uint8_t>(64 * 16 * 4)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint32_t c = 0;
            const int tile = x / 16, qx = (x % 16) / 8, qy = y / 8;
            if (tile == 1) c = kRed;
            if (tile == 2) c = kGreen;
            if (tile == 3) c = qy == 0 ? (qx == 0 ? kBlue : kYellow) : (qx == 0 ? kMagenta : kCyan);
            uint8_t* p = image.rgba.data() + (size_t(y) * 64 + size_t(x)) * 4;
            for (int k = 0; k < 4; ++k) p[k] = uint8_t(c >> (8 * k));
        }
    }
    return image;
}

// A 128 x 96 room: a grey background, and in front a 6 x 5 tile map on a
// layer offset by (10, 20).
databuild::Description Game(std::vector<uint32_t> cells) {
    databuild::Description game = RoomGl_Game();
    game.header->windowWidth = 128;
    game.header->windowHeight = 96;
    game.texturePageSize = 128;
    databuild::TilesetDescription set;
    set.name = "ts_quads";
    set.source = Tiles();
    set.tileWidth = set.tileHeight = 16;
    set.columns = 4;
    game.tilesets = std::vector<databuild::TilesetDescription>{set};
    databuild::LayerRecord map;
    map.name = "Tiles";
    map.id = 2;
    map.type = databuild::LAYER_TYPE_TILEMAP;
    map.xoffset = 10;
    map.yoffset = 20;
    map.tileSet = 0;
    map.tileWidth = 6;
    map.tileHeight = 5;
    map.cells = std::move(cells);
    databuild::RoomDescription room;
    room.name = "rm_tiles";
    room.width = 128;
    room.height = 96;
    room.layers = {map, RoomGl_BackgroundLayer(kGrey)};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class TilemapGl : public RoomGlFixture {
protected:
    TilemapGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}
};

TEST_F(TilemapGl, CellsLandFromTheLayerOffsetsWithTheirBitsApplied) {
    std::vector<uint32_t> cells(30, 0);
    auto at = [&cells](int cx, int cy) -> uint32_t& { return cells[size_t(cx + cy * 6)]; };
    at(0, 0) = 1;
    at(2, 3) = 2;
    at(1, 0) = 3;
    at(2, 0) = 3 | kMirror;
    at(3, 0) = 3 | kFlip;
    at(4, 0) = 3 | kRotate;
    at(5, 0) = 0x80000 | 1;  // bits above the index but below the mirror bit are kept, not drawn
    ROOM_GL_START(Game(cells));
    EXPECT_EQ(harness_.StepFrames(1), 1);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // Cell (cx, cy) covers (10 + 16 cx, 20 + 16 cy) to 16 pixels further.
    const Probe probes[] = {
        {9, 20, kGrey},     {10, 19, kGrey},    {10, 20, kRed},      {25, 35, kRed},
        {42, 68, kGreen},   {57, 83, kGreen},   {41, 68, kGrey},     {42, 84, kGrey},
        {28, 22, kBlue},    {38, 22, kYellow},  {28, 33, kMagenta},  {38, 33, kCyan},     // plain
        {44, 22, kYellow},  {54, 22, kBlue},    {44, 33, kCyan},     {54, 33, kMagenta},  // mirrored
        {60, 22, kMagenta}, {70, 22, kCyan},    {60, 33, kBlue},     {70, 33, kYellow},   // flipped
        {76, 22, kMagenta}, {86, 22, kBlue},    {76, 33, kCyan},     {86, 33, kYellow},   // a quarter turn
        {92, 28, kRed},     {10, 40, kGrey},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

// Tile 1 animates red, green (0.3 s a frame); the map's layer scrolls by
// (-0.25, 0) a step; an instance of a four-frame sprite at one frame a step
// ends its animation every fourth step.
TEST_F(TilemapGl, MapsAnimateLayersScrollAndInstancesEndTheirAnimation) {
    std::vector<uint32_t> cells(30, 0);
    cells[0] = 1;
    databuild::Description game = Game(cells);
    databuild::TilesetDescription& set = (*game.tilesets)[0];
    set.frameCount = 2;
    set.frameLength = 300000;
    set.tileIds = {0, 0, 1, 2, 2, 1, 3, 3};
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.layers[0].hspeed = -0.25f;
    databuild::Sprite four;
    four.name = "spr_four";
    four.frames.assign(4, RoomGl_SolidImage(2, 0, 0, 0));
    four.playbackSpeed = 1.0f;
    four.playbackSpeedType = 1;
    game.sprites = std::vector<databuild::Sprite>{four};
    databuild::ObjectDescription walker;
    walker.name = "obj_animated";
    walker.spriteWord = 0;
    walker.visible = false;
    walker.events = {{7, 7, 0}, {3, 1, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{walker};
    room.instances = {RoomGl_Instance(100001, 0, 0, 0)};
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 3;
    instances.depth = -10;
    instances.instances = {100001};
    room.layers.push_back(instances);
    g_animationEnds = 0;
    g_endSteps.clear();
    g_step = 0;
    ROOM_GL_START(game);

    // Step 1: the layer is at x offset 9.75, the map still on its first frame.
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(GlTest_EnginePixel(10, 20), kRed);
    EXPECT_EQ(GlTest_EnginePixel(26, 20), kGrey);
    EXPECT_EQ(harness_.StepFrames(29), 29);
    // 30 steps at the game speed: the layer at 2.5, the frame at 30 / (0.3 x speed), green.
    const double frame = std::fmod(30.0 / (0.3 * 60.0), 2.0);
    ASSERT_EQ(int(frame), 1);
    const uint32_t expected = kGreen;
    EXPECT_EQ(GlTest_EnginePixel(3, 20), expected) << frame;
    EXPECT_EQ(GlTest_EnginePixel(19, 20), kGrey);
    EXPECT_EQ(g_animationEnds, 7);
    EXPECT_EQ(g_endSteps, (std::vector<int32_t>{3, 7, 11, 15, 19, 23, 27}));
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace tilemap_gl_tests
