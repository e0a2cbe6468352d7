// Tile sets through the game-data writer and back: the laid-out image, the
// tile grid and tile ids read field for field, empty slots, version-1 sets,
// sets without an image, lookups by name, restoring the loaded record,
// damaged chunks refused, and a quarter-turned part drawn into the batch.
#include <gtest/gtest.h>

#include <cmath>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/background.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/sprite/sprite_test_data.h"

namespace tileset_tests {

namespace {

using databuild::Image;

// A w x h source of tiles: pixel (x, y) is (x, y, tile index by 8 x 8 cell, 255).
Image Tiles(int w, int h) {
    Image image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t((y / 8) * (w / 8) + x / 8);
            p[3] = 255;
        }
    }
    return image;
}

databuild::TilesetDescription Animated() {
    databuild::TilesetDescription t;
    t.name = "ts_ground";
    t.source = Tiles(24, 16);  // six 8 x 8 tiles, three to a row
    t.tileWidth = t.tileHeight = 8;
    t.separatorX = 2;
    t.separatorY = 1;
    t.borderX = 1;
    t.borderY = 2;
    t.columns = 3;
    t.frameCount = 2;
    t.frameLength = 250000;
    t.spriteIndex = 4;
    t.transparent = true;
    t.tileIds = {0, 1, 1, 0, 2, 3, 3, 2, 4, 5, 5, 4};
    return t;
}

// Slots: 0 animated, 1 empty, 2 version 1, 3 without an image, 4 a second
// "ts_ground".
databuild::Description Sample() {
    databuild::Description d;
    std::vector<databuild::TilesetDescription> sets(5);
    sets[0] = Animated();
    sets[1].present = false;
    sets[2].name = "ts_old";
    sets[2].version = 1;
    sets[2].source = Tiles(8, 8);
    sets[3].name = "ts_bare";
    sets[3].withImage = false;
    sets[4] = Animated();
    d.tilesets = sets;
    return d;
}

class TilesetTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        file_ = databuild::Build(Sample());
        std::string error;
        ASSERT_TRUE(LoadTilesetData(file_, &error)) << error;
    }
    void TearDown() override {
        GR_FlushVerts();
        Background_Shutdown();
        UnloadSpriteData();
        NullDeviceTest::TearDown();
    }
    std::vector<uint8_t> file_;
};

TEST_F(TilesetTest, WrittenTileSetsReadBackWithTheirGridAndImage) {
    EXPECT_EQ(Background_Count(), 5);
    EXPECT_EQ(Background_DataCount(), 5);
    const CBackground* b = Background_Get(0);
    ASSERT_NE(b, nullptr);
    // Three cells of 8 + 2 x 1 + 2 across, two of 8 + 2 x 2 + 1 down.
    EXPECT_EQ(b->GetWidth(), 36);
    EXPECT_EQ(b->GetHeight(), 26);
    EXPECT_EQ(b->transparent, 1);
    EXPECT_EQ(b->smooth, 0);
    EXPECT_EQ(b->preload, 1);
    EXPECT_EQ(b->textureId, -1);
    const int32_t fields[] = {b->tileWidth,   b->tileHeight,  b->tileHorizontalSeparator, b->tileVerticalSeparator,
                              b->tileBorderX, b->tileBorderY, b->tileColumns,             b->frameCount,
                              b->tileCount,   b->spriteIndex};
    EXPECT_EQ(std::vector<int32_t>(std::begin(fields), std::end(fields)),
              (std::vector<int32_t>{8, 8, 2, 1, 1, 2, 3, 2, 6, 4}));
    EXPECT_EQ(b->frameLength, 250000);
    const std::vector<int32_t> ids = Animated().tileIds;
    for (int32_t t = 0; t < 6; ++t) {
        for (int32_t f = 0; f < 2; ++f) EXPECT_EQ(b->TileId(t, f), ids[size_t(t * 2 + f)]) << t << "," << f;
    }
    EXPECT_EQ(b->TileId(6, 0), 0) << "out of range";
    // The ids are read where they lie in the game data.
    EXPECT_GE(b->tileIds, file_.data());
    EXPECT_LT(b->tileIds, file_.data() + file_.size());

    // The laid-out image: tile 4 (column 1, row 1) lies at (12 + 1, 13 + 2),
    // its border repeats its edge.
    ASSERT_NE(b->tpe, nullptr);
    EXPECT_EQ(b->GetTPE(), reinterpret_cast<intptr_t>(b->tpe));
    const Image laid = databuild::TilesetLayout(Animated());
    auto pixel = [&laid](int x, int y) {
        const uint8_t* p = laid.rgba.data() + (size_t(y) * size_t(laid.width) + size_t(x)) * 4;
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(pixel(13, 15), (std::vector<int>{8, 8, 4}));
    EXPECT_EQ(pixel(12, 13), (std::vector<int>{8, 8, 4})) << "the border copies the corner";
    EXPECT_EQ(pixel(20, 22), (std::vector<int>{15, 15, 4}));
    EXPECT_EQ(pixel(23, 22), (std::vector<int>{0, 0, 0})) << "the separator stays clear";
}

TEST_F(TilesetTest, EmptySlotsOldVersionsAndSetsWithoutAnImage) {
    // The empty slot answers nothing, and the listing skips it while later
    // slots keep their indices.
    EXPECT_EQ(Background_Get(1), nullptr);
    EXPECT_FALSE(Background_IsValid(1));
    EXPECT_STREQ(Background_GetName(1), "<undefined>");
    EXPECT_STREQ(Background_GetName(-1), "<undefined>");
    EXPECT_STREQ(Background_GetName(5), "<undefined>");
    std::vector<int32_t> used;
    Background_ListUsed(&used);
    EXPECT_EQ(used, (std::vector<int32_t>{0, 2, 3, 4}));

    const CBackground* old = Background_Get(2);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->tileWidth, 0);
    EXPECT_EQ(old->tileCount, 0);
    EXPECT_EQ(old->tileIds, nullptr);
    EXPECT_EQ(old->spriteIndex, -1);
    EXPECT_EQ(old->frameLength, 0);
    EXPECT_EQ(old->GetWidth(), 8);

    const CBackground* bare = Background_Get(3);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->GetWidth(), 0);
    EXPECT_EQ(bare->GetHeight(), 0);
    EXPECT_EQ(bare->GetTPE(), -1);
}

TEST_F(TilesetTest, NamesMatchExactlyAndTheLowerIndexWins) {
    EXPECT_EQ(Background_Find("ts_ground"), 0);
    EXPECT_EQ(Background_Find("TS_GROUND"), -1);
    EXPECT_EQ(Background_Find("ts_old"), 2);
    EXPECT_EQ(Background_Find(nullptr), -1);
    EXPECT_STREQ(Background_GetName(4), "ts_ground");
}

TEST_F(TilesetTest, DeletedSlotsOfTheGameDataAreRestoredToTheLoadedRecord) {
    const CBackground* loaded = Background_Get(2);
    EXPECT_TRUE(Background_Delete(2));
    EXPECT_FALSE(Background_Delete(2));
    EXPECT_FALSE(Background_Delete(9));
    EXPECT_EQ(Background_Get(2), nullptr);
    EXPECT_EQ(Background_Find("ts_old"), -1);
    Background_Restore(2);
    EXPECT_EQ(Background_Get(2), loaded);
    EXPECT_STREQ(Background_GetName(2), "ts_old");
    Background_Restore(7);  // beyond the game data: nothing
    EXPECT_EQ(Background_Count(), 5);

    // Leaving their own textures keeps the tile sets as loaded.
    Tileset_InitTextures();
    EXPECT_EQ(Background_Get(0)->textureId, -1);
    EXPECT_NE(Background_Get(0)->tpe, nullptr);
}

TEST_F(TilesetTest, DamagedChunksAreRefusedWithTheirReasonAndAnEmptyTable) {
    const size_t c = ChunkAt(file_, "BGND");
    const size_t entry = Read32(file_, c + 4);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* reason;
    };
    const Case cases[] = {
        {"more entries than the chunk holds", c, 0x40000000, "entry offsets do not fit"},
        {"an entry past the end", c + 4, uint32_t(file_.size() - 8), "tile set entry"},
        {"a name outside the file", entry, 0xFFFFFFF0, "tile set name"},
        {"a page entry outside the file", entry + 16, 0xFFFFFFF0, "texture page entry"},
        {"a negative tile count", entry + 56, 0xFFFFFFFF, "-1 tiles"},
        {"tile ids past the end", entry + 56, 0x7FFFFFFF, "tile ids"},
        // 0x10000 x 0x10000 ids overflow a 32-bit product to 0.
        {"a product of counts that wraps", entry + 52, 0x10000, "tile ids"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bad = file_;
        Write32(bad, k.at, k.value);
        if (std::string(k.what).find("wraps") != std::string::npos) Write32(bad, entry + 56, 0x10000);
        std::string error;
        EXPECT_FALSE(LoadTilesetData(bad, &error));
        EXPECT_EQ(error.rfind("BGND chunk: ", 0), 0u) << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
        EXPECT_EQ(Background_Count(), 0);
    }
}

TEST_F(TilesetTest, DrawGeneralTurnsByDegrees) {
    GR_SetDepth(0);
    Draw_SetAlpha(1);
    const CBackground* b = Background_Get(0);
    ASSERT_TRUE(b->DrawGeneral(0, 0, 4, 2, 10, 10, 1, 1, 90, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1));
    GR_FlushVerts();
    ASSERT_FALSE(device->Draws().empty());
    struct V24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const NullGfxDraw& d = device->Draws().back();
    ASSERT_GE(d.vertices.size(), 6 * sizeof(V24));
    V24 v[6];
    std::memcpy(v, d.vertices.data(), sizeof v);
    // A quarter turn: the part's 4-pixel top edge runs up the screen.
    EXPECT_NEAR(v[1].x - v[0].x, 0, 1e-4);
    EXPECT_NEAR(v[1].y - v[0].y, -4, 1e-4);
    EXPECT_NEAR(v[4].x - v[0].x, 2, 1e-4);
}

TEST_F(TilesetTest, TileQuadsFollowTheCellBitsInTheOrderMirrorFlipRotate) {
    const CBackground* b = Background_Get(0);
    ASSERT_NE(b, nullptr);
    // A 30-wide collision image holds three 8 + 2 steps a row: tile 4 lies at
    // column 1, row 1, so X = 10, Y = 9 (steps of 8 + 1 down), W = H = 8.
    const float X = 10, Y = 9, XW = 18, YH = 17;
    struct Row {
        const char* what;
        uint32_t bits;
        float corners[4][2];  // top-left, top-right, bottom-right, bottom-left
    };
    const Row rows[] = {
        {"none", 0, {{X, Y}, {XW, Y}, {XW, YH}, {X, YH}}},
        {"mirror", TILE_MIRROR, {{XW, Y}, {X, Y}, {X, YH}, {XW, YH}}},
        {"flip", TILE_FLIP, {{X, YH}, {XW, YH}, {XW, Y}, {X, Y}}},
        {"mirror, flip", TILE_MIRROR | TILE_FLIP, {{XW, YH}, {X, YH}, {X, Y}, {XW, Y}}},
        {"rotate", TILE_ROTATE, {{X, YH}, {X, Y}, {XW, Y}, {XW, YH}}},
        {"rotate, mirror", TILE_ROTATE | TILE_MIRROR, {{XW, YH}, {XW, Y}, {X, Y}, {X, YH}}},
        {"rotate, flip", TILE_ROTATE | TILE_FLIP, {{X, Y}, {X, YH}, {XW, YH}, {XW, Y}}},
        {"all three", TILE_ROTATE | TILE_MIRROR | TILE_FLIP, {{XW, Y}, {XW, YH}, {X, YH}, {X, Y}}},
    };
    for (const Row& r : rows) {
        TileQuad q;
        // The index bits do not take part.
        ASSERT_TRUE(Tileset_GetTileQuad(*b, 30, 4, r.bits | 3u, &q)) << r.what;
        for (int32_t c = 0; c < 4; ++c) {
            EXPECT_EQ(q.x[c], r.corners[c][0]) << r.what << " corner " << c;
            EXPECT_EQ(q.y[c], r.corners[c][1]) << r.what << " corner " << c;
        }
        EXPECT_EQ((std::vector<float>{q.minX, q.minY, q.maxX, q.maxY}), (std::vector<float>{X, Y, XW, YH})) << r.what;
        // The texel of a room point a quarter in from the tile's top-left
        // corner follows the top-left corner's edges.
        TilePlacement tile{100, 200, 108, 208, q};
        double u = 0, v = 0;
        Tile_TexelAt(tile, 102, 200, &u, &v);
        EXPECT_EQ(u, q.x[0] + (q.x[1] - q.x[0]) / 4) << r.what;
        EXPECT_EQ(v, q.y[0] + (q.y[1] - q.y[0]) / 4) << r.what;
    }
    // Sizes a tile set cannot lay out give no quad.
    TileQuad q;
    EXPECT_FALSE(Tileset_GetTileQuad(*b, 9, 4, 0, &q)) << "narrower than one step";
    EXPECT_FALSE(Tileset_GetTileQuad(*b, 30, -1, 0, &q)) << "negative tile";
    CBackground flat;
    flat.tileWidth = 0;
    flat.tileHeight = 8;
    EXPECT_FALSE(Tileset_GetTileQuad(flat, 30, 1, 0, &q)) << "width 0";
    flat.tileWidth = 4;
    flat.tileHorizontalSeparator = -4;
    EXPECT_FALSE(Tileset_GetTileQuad(flat, 30, 1, 0, &q)) << "step 0";
}

}  // namespace

}  // namespace tileset_tests
