// Tile maps through their built-ins on a running room: the tile-data
// packing, cells by index and by pixel with the masks and the index check,
// resizing, finding, creating and destroying maps, the collision-mask
// sprite and the global mask, with every message of the failure paths.
#include <cmath>
#include <functional>

#include "layer_builtins_support.h"
#include "runner/sprite/background.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace tilemap_tests {

namespace {

using namespace layertest;

constexpr uint32_t kTilemap = 0x100000C;

// The layer is named "Cave" and offset by (10, 20); tile set 0 has ten
// 16 x 16 tiles with their collision masks in sprite 4.
class Tilemaps : public LayerBuiltinsTest {
protected:
    void SetUp() override {
        LayerBuiltinsTest::SetUp();
        databuild::Description d;
        databuild::TilesetDescription set;
        set.name = "ts_cave";
        set.source = databuild::Image{160, 16, std::vector<uint8_t>(160 * 16 * 4, 255)};
        set.columns = 10;
        set.spriteIndex = 4;
        set.withImage = false;
        d.tilesets = std::vector<databuild::TilesetDescription>{set};
        file_ = databuild::Build(d);
        const size_t at = ChunkAt(file_, "BGND");
        std::string error;
        ASSERT_TRUE(Background_Load(file_.data(), file_.size(), file_.data() + at, Read32(file_, at - 4), &error))
            << error;
        ASSERT_EQ(Background_Get(0)->tileCount, 10);
        layer_->SetNameCopy("Cave");
        layer_->xoffset = 10;
        layer_->yoffset = 20;
    }
    void TearDown() override {
        LayerBuiltinsTest::TearDown();
        Background_FreeAll();
    }
    // A map made by layer_tilemap_create on the layer, at (x, y).
    int32_t Create(double width, double height, double x = 100, double y = 50, double tileset = 0) {
        return RefOf(Call("layer_tilemap_create", {Str("cave"), R(x), R(y), R(tileset), R(width), R(height)}),
                     kTilemap);
    }

    std::vector<uint8_t> file_;
};

TEST_F(Tilemaps, TileDataPacksAndUnpacksBits) {
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {-1, 0}, -524288},
        {"tile_set_index", {0, 0x80000}, 524288},
        {"tile_get_index", {524288}, 0},
        {"tile_set_empty", {0x30000005}, 805306368},
        {"tile_get_empty", {0x10000000}, 1},
        {"tile_get_empty", {5}, 0},
        {"tile_set_flip", {0, 0.5}, 0},
        {"tile_set_flip", {0, 0.51}, 536870912},
        {"tile_set_mirror", {0, 1}, 268435456},
        {"tile_set_rotate", {-1, 0}, -1073741825},
        {"tile_set_rotate", {0, 1}, 1073741824},
        {"tile_get_mirror", {4026531840.0}, 1},  // the unsigned form is read alike
        {"tile_get_flip", {0x20000000}, 1},
        {"tile_get_rotate", {0x3FFFFFFF}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Num(c.name, c.args), c.expected) << c.name << " " << c.args[0];
    EXPECT_EQ(RaisedMessage([] { Num("tile_get_index", {}); }), "tilemap_tile_get_index() - wrong number of arguments");
    EXPECT_EQ(RaisedMessage([] { Num("tile_get_rotate", {1, 2}); }),
              "tilemap_tile_get_rotate() - wrong number of arguments");
    EXPECT_EQ(RaisedMessage([] { Num("tile_set_index", {1}); }), "tile_set_index() - wrong number of arguments");
    EXPECT_EQ(RaisedMessage([] { Num("tilemap_set", {1}); }), "tilemap_set() - wrong number of arguments\n");
}

TEST_F(Tilemaps, CellsAreCheckedAgainstTheTileSetThroughTheMasks) {
    const int32_t id = Create(4, 3);
    EXPECT_EQ(Num("tilemap_set", {double(id), 10, 1, 1}), 0);
    EXPECT_EQ(TakeOutput(), "tilemap_set() - tile index outside tile set size\n");
    EXPECT_EQ(Num("tilemap_set", {double(id), double(0x30000009), 1, 1}), 1);
    EXPECT_EQ(Num("tilemap_get", {double(id), 1, 1}), 805306377);
    // The map's mask limits the index tested; the stored word stays whole.
    EXPECT_EQ(Num("tilemap_set", {double(id), double(0x105), 2, 2}), 0);
    Num("tilemap_set_mask", {double(id), 0xFF});
    EXPECT_EQ(Num("tilemap_set", {double(id), double(0x105), 2, 2}), 1);
    EXPECT_EQ(Num("tilemap_get", {double(id), 2, 2}), 0x105);
    EXPECT_EQ(Num("tilemap_get_mask", {double(id)}), 0xFF);
    TakeOutput();
    // Outside the map: -1 (or false) without a word of warning.
    for (auto [cx, cy] : {std::pair{4, 0}, {-1, 0}, {0, 3}, {0, -1}}) {
        EXPECT_EQ(Num("tilemap_get", {double(id), double(cx), double(cy)}), -1);
        EXPECT_EQ(Num("tilemap_set", {double(id), 1, double(cx), double(cy)}), 0);
    }
    EXPECT_EQ(TakeOutput(), "");
    // Clearing writes every word unchecked.
    Num("tilemap_clear", {double(id), 4294967295.0});
    EXPECT_EQ(Num("tilemap_get", {double(id), 3, 2}), 4294967295.0);
}

TEST_F(Tilemaps, EmptyMapsAndMissingMapsGiveTheirMessages) {
    const int32_t empty = Create(0, 0);
    EXPECT_EQ(Num("tilemap_set", {double(empty), 1, 0, 0}), 0);
    EXPECT_EQ(TakeOutput(), "tilemap_set() - tilemap is 0 by 0, not setting anything\n");
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    } cases[] = {
        {"tilemap_get", {double(empty), 0, 0}, "tilemap_get() - tilemap element corrupted"},
        {"tilemap_clear", {double(empty), 0}, "tilemap_clear() - tilemap element corrupted"},
        {"tilemap_get_at_pixel", {double(empty), 0, 0}, "tilemap_get_at_pixel() - tilemap element corrupted"},
        {"tilemap_set_at_pixel", {double(empty), 0, 0, 0}, "tilemap_set_at_pixel() - tilemap element corrupted\n"},
        {"tilemap_get", {double(empty), 0}, "tilemap_get() - wrong number of arguments"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RaisedMessage([&] { Num(c.name, c.args); }), c.message) << c.name;
    }
    // Size getters work on a map without cells.
    EXPECT_EQ(Num("tilemap_get_width", {double(empty)}), 0);
    // A map whose tile set is gone.
    const int32_t orphan = Create(2, 2, 0, 0, 7);
    EXPECT_EQ(RaisedMessage([&] { Num("tilemap_get_cell_x_at_pixel", {double(orphan), 0, 0}); }),
              "tilemap_get_cell_x_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(RaisedMessage([&] { Num("tilemap_get_tile_height", {double(orphan)}); }),
              "tilemap_get_tile_height() - could not find tileset for this map");
    // Without its tile set, tilemap_set skips the index check.
    EXPECT_EQ(Num("tilemap_set", {double(orphan), 99, 1, 1}), 1);
    // An unknown id: the warning only where the built-in warns.
    TakeOutput();
    EXPECT_EQ(Num("tilemap_get_frame", {999}), -1);
    EXPECT_EQ(Num("tilemap_get_x", {999}), -1);
    EXPECT_EQ(TakeOutput(), "tilemap_get_frame() - couldn't find specified tilemap\n");
    EXPECT_EQ(RefOf(Call("tilemap_get_tileset", {R(999)}), 0x100000D), -1);
}

TEST_F(Tilemaps, PixelsAddressCellsFromTheLayerOffsets) {
    // Origin (110, 70); 16-pixel cells; 3 x 2 cells.
    const int32_t id = Create(3, 2);
    EXPECT_EQ(Num("tilemap_set_at_pixel", {double(id), 7, 110 + 16 * 2 + 15.5, 70 + 16}), 1);
    EXPECT_EQ(Num("tilemap_get", {double(id), 2, 1}), 7);
    struct Case {
        double x, y, column, row, cell;
    } cases[] = {
        {110, 70, 0, 0, 0},
        {109.9, 70, -1, -1, -1},
        {110 + 48, 70, -1, -1, -1},  // one map width to the right
        {110 + 47.99, 70 + 31.99, 2, 1, 7},
        {110, 70 + 32, -1, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Num("tilemap_get_cell_x_at_pixel", {double(id), c.x, c.y}), c.column) << c.x << "," << c.y;
        EXPECT_EQ(Num("tilemap_get_cell_y_at_pixel", {double(id), c.x, c.y}), c.row) << c.x << "," << c.y;
        EXPECT_EQ(Num("tilemap_get_at_pixel", {double(id), c.x, c.y}), c.cell) << c.x << "," << c.y;
    }
    EXPECT_EQ(Num("tilemap_set_at_pixel", {double(id), 12, 110, 70}), 0);
    EXPECT_EQ(TakeOutput(), "tilemap_set_at_pixel() - tile index outside tile set count\n");
}

TEST_F(Tilemaps, ResizeKeepsTheOverlapAndEmptiesTheRest) {
    const int32_t wide = Create(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) Num("tilemap_set", {double(wide), double(1 + x), double(x), double(y)});
    }
    Num("tilemap_set_width", {double(wide), 0});
    EXPECT_EQ(Num("tilemap_get_width", {double(wide)}), 1);
    EXPECT_EQ(Num("tilemap_get_height", {double(wide)}), 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(Num("tilemap_get", {double(wide), 0, double(y)}), 1);

    const int32_t square = Create(2, 2);
    const double words[4] = {1, 2, 3, 4};
    for (int i = 0; i < 4; ++i) Num("tilemap_set", {double(square), words[i], double(i % 2), double(i / 2)});
    Num("tilemap_set_width", {double(square), 3});
    Num("tilemap_set_height", {double(square), 1});
    EXPECT_EQ(Num("tilemap_get", {double(square), 0, 0}), 1);
    EXPECT_EQ(Num("tilemap_get", {double(square), 1, 0}), 2);
    EXPECT_EQ(Num("tilemap_get", {double(square), 2, 0}), 0);
    EXPECT_EQ(Num("tilemap_get", {double(square), 0, 1}), -1);
}

TEST_F(Tilemaps, FindingCreatingAndDestroyingMaps) {
    const int32_t first = Create(2, 2);
    const int32_t second = Create(2, 2);
    // No element named like the layer: the later map in element order.
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {Str("CAVE")}), kTilemap), second);
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_id", {Str("nowhere")}), kTilemap), -1);
    EXPECT_EQ(TakeOutput(), "layer_tilemap_get_id() - specified tilemap not found\n");
    EXPECT_EQ(Num("layer_tilemap_exists", {double(layer_->id), double(first)}), 1);

    // Destroyed in the current room: missing at once, removed after the phase.
    Num("layer_tilemap_destroy", {double(first)});
    EXPECT_EQ(Num("tilemap_get_width", {double(first)}), -1);
    EXPECT_EQ(Num("layer_tilemap_exists", {double(layer_->id), double(first)}), 0);
    EXPECT_EQ(Room_PendingElementRemovals(), 1);
    Room_ApplyLayerElementRemovals();
    EXPECT_EQ(room_.FindElementById(first), nullptr);

    EXPECT_EQ(RaisedMessage([this] { Create(1, 1, 0, 0); layer_->SetNameCopy("Other"); Create(1, 1); }),
              "layer_tilemap_create() - could not find specified layer in current room\n");
}

TEST_F(Tilemaps, NegativeCreateSizesBecomeOneCell) {
    const int32_t id = Create(-1, -5);
    EXPECT_EQ(Num("tilemap_get_width", {double(id)}), 1);
    EXPECT_EQ(Num("tilemap_get_height", {double(id)}), 1);
    EXPECT_EQ(Num("tilemap_set", {double(id), 3, 0, 0}), 1);
    EXPECT_EQ(RaisedMessage([this] { Create(100000, 100000); }),
              "layer_tilemap_create() - tilemap size 100000 by 100000 is too large\n");
    // Past 64 Mi cells, creating or resizing is refused before any cell is made.
    EXPECT_EQ(RaisedMessage([this] { Create(8193, 8192); }),
              "layer_tilemap_create() - tilemap size 8193 by 8192 is too large\n");
    EXPECT_EQ(RaisedMessage([&] { Num("tilemap_set_width", {double(id), 2147483647}); }),
              "tilemap_set_width() - tilemap size 2147483647 by 1 is too large\n");
    EXPECT_EQ(RaisedMessage([&] { Num("tilemap_set_height", {double(id), 67108865}); }),
              "tilemap_set_height() - tilemap size 1 by 67108865 is too large\n");
    EXPECT_EQ(Num("tilemap_get_width", {double(id)}), 1);
}

TEST_F(Tilemaps, CollisionMaskAndGlobalMask) {
    const int32_t id = Create(2, 2);
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {R(id)}), 0x1000001), 4);
    // Short calls read nothing past the arguments given: a missing id
    // reads as undefined, which is id 0.
    EXPECT_EQ(RefOf(Call("layer_tilemap_get_colmask", {}), 0x1000001),
              RefOf(Call("layer_tilemap_get_colmask", {R(0)}), 0x1000001));
    EXPECT_EQ(RaisedMessage([id] { Num("layer_tilemap_set_colmask", {double(id)}); }), "");

    EXPECT_EQ(Num("tilemap_get_global_mask", {}), 2147483647);
    Num("tilemap_set_global_mask", {4294967295.0});
    EXPECT_EQ(Num("tilemap_get_global_mask", {}), 4294967295.0);
    // The global mask limits the index test as the map's own does.
    Num("tilemap_set_global_mask", {0xF});
    EXPECT_EQ(Num("tilemap_set", {double(id), double(0x13), 0, 0}), 1);
    LayerPools_Init();
    EXPECT_EQ(Num("tilemap_get_global_mask", {}), 2147483647);
}

}  // namespace

}  // namespace tilemap_tests
