// A room's tile map drawn on the OpenGL device through the harness: cells
// placed from the layer offsets, and the mirror, flip and rotate bits
// turning a four-colour tile, read back from the engine render target.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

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

void NoScripts(GameDescriptor* d) {
    d->scriptCount = 0;
    d->scriptTable = nullptr;
}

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
    TilemapGl() : RoomGlFixture(NoScripts) {}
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

}  // namespace
