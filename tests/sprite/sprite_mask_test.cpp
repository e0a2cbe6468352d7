// Collision masks and bounding boxes on sprites built in memory: the mask
// layout, the point test with and without nine-slice geometry, the box
// modes, masks built at run time, the scaled instance box and the tile-map
// shape tests; and game-data masks kept in their own layout when the box
// changes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace {

// A w x h bitmap, transparent except the listed pixels (alpha as given).
struct Dot {
    int32_t x, y;
    uint8_t alpha;
};
CBitmap32* Bitmap(int32_t w, int32_t h, std::vector<Dot> dots) {
    auto* b = new CBitmap32(w, h, 0);
    auto* p = reinterpret_cast<uint8_t*>(b->pixels.pixels);
    std::memset(p, 0, size_t(w) * size_t(h) * 4);
    for (const Dot& d : dots) p[(size_t(d.y) * size_t(w) + size_t(d.x)) * 4 + 3] = d.alpha;
    return b;
}

// A run-time bitmap sprite holding these frames.
std::unique_ptr<CSprite> RuntimeSprite(int32_t w, int32_t h, std::vector<CBitmap32*> frames) {
    auto s = std::make_unique<CSprite>();
    s->width = w;
    s->height = h;
    s->frameCount = int32_t(frames.size());
    s->bitmaps = std::move(frames);
    return s;
}

// The mask as rows of '#' (solid) and '.', read through the point test.
std::vector<std::string> Picture(const CSprite& s, int32_t frame) {
    const SpriteMaskRef m = s.GetMaskData(frame);
    std::vector<std::string> rows;
    for (int32_t y = int32_t(s.bboxTop); y <= int32_t(s.bboxBottom); ++y) {
        std::string row;
        for (int32_t x = int32_t(s.bboxLeft); x <= int32_t(s.bboxRight); ++x) {
            row += s.PointInMask(float(x), float(y), m, 1, 1, false) ? '#' : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(SpriteMaskTest, LayoutRowsStartOnAByteWithTheLeftmostPixelHighest) {
    auto s = RuntimeSprite(10, 2, {Bitmap(10, 2, {{8, 1, 255}})});
    s->SetCollisionMask(true, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_PRECISE, 0);
    ASSERT_EQ(s->runtimeMasks.size(), 1u);
    const SpriteMask& m = s->runtimeMasks[0];
    EXPECT_EQ(m.rows, 2);
    EXPECT_EQ(m.rowBytes, 2);
    EXPECT_EQ(m.size, 4);
    EXPECT_EQ(m.bytes, (std::vector<uint8_t>{0, 0, 0, 0x80}));  // (8, 1): bit 7 of byte 3
    EXPECT_TRUE(s->PointInMask(8, 1, s->GetMaskData(0), 1, 1, false));
    EXPECT_FALSE(s->PointInMask(9, 1, s->GetMaskData(0), 1, 1, false));
}

TEST(SpriteMaskTest, PointTestBoundsAndNullMask) {
    auto s = RuntimeSprite(8, 8, {});
    s->bboxLeft = 2;
    s->bboxTop = 1;
    s->bboxRight = 5;
    s->bboxBottom = 6;
    const std::vector<uint8_t> solid(64, 0xFF);
    const SpriteMaskRef all{solid.data(), 0, 0, 8, 8, 1};
    struct Case {
        float x, y;
        bool floor;
        bool expected;
    };
    const Case cases[] = {
        {3, 3, false, true},     {1.9f, 3, false, false},  // left of the box, whatever the bits
        {6, 3, false, false},    {3, 7, false, false},     {3, 0.5f, false, false},
        {5.9f, 6.9f, false, true},                           // truncation keeps it inside
        {1.5f, 3, true, false},  {-0.5f, 3, false, false},  {std::nanf(""), 3, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s->PointInMask(c.x, c.y, all, 1, 1, c.floor), c.expected) << c.x << ", " << c.y;
    }
    EXPECT_TRUE(s->PointInMask(-100, -100, SpriteMaskRef{}, 1, 1, false));  // no mask: solid
}

// A 40 x 40 frame with borders of 10 and a mask holding one solid column:
// which source column a local point lands on, per scale and centre mode.
TEST(SpriteMaskTest, NineSliceMapsLocalPointsOntoTheSourceFrame) {
    auto s = RuntimeSprite(40, 40, {});
    s->bboxRight = 39;
    s->bboxBottom = 39;
    auto* slice = new CNineSliceData;
    slice->left = slice->top = slice->right = slice->bottom = 10;
    slice->enabled = 1;
    s->SetNineSlice(slice);
    struct Case {
        const char* what;
        float xscale, x;
        int32_t centreMode;
        int32_t column;  // -1: nowhere solid
    };
    const Case cases[] = {
        {"left column", 2, 4, NINESLICE_TILE_STRETCH, 8},
        {"right column", 2, 35, NINESLICE_TILE_STRETCH, 30},
        {"stretched centre", 2, 20, NINESLICE_TILE_STRETCH, 20},
        {"repeat, 1.5 centres in", 3, 13.5f, NINESLICE_TILE_REPEAT, 20},
        {"mirror, 1.5 centres in", 3, 13.5f, NINESLICE_TILE_MIRROR, 19},
        {"single copy, past the first", 3, 13.5f, NINESLICE_TILE_SINGLE, -1},
        {"single copy, inside the first", 3, 6, NINESLICE_TILE_SINGLE, 18},
        {"hidden centre", 1, 20, NINESLICE_TILE_HIDE, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        slice->tileMode[NINESLICE_SLICE_CENTRE] = c.centreMode;
        for (int32_t column = 0; column < 40; ++column) {
            std::vector<uint8_t> bytes(40 * 5, 0);
            for (int32_t y = 0; y < 40; ++y) bytes[size_t(y) * 5 + size_t(column / 8)] = uint8_t(0x80 >> (column % 8));
            const SpriteMaskRef m{bytes.data(), 0, 0, 40, 40, 5};
            EXPECT_EQ(s->PointInMask(c.x, 20, m, c.xscale, 1, false), column == c.column) << column;
        }
    }
}

TEST(SpriteMaskTest, BoxModes) {
    auto s = RuntimeSprite(8, 6, {Bitmap(8, 6, {{2, 1, 9}}), Bitmap(8, 6, {{5, 4, 255}})});
    s->bboxMode = BBOX_MODE_MANUAL;
    s->bboxLeft = s->bboxTop = s->bboxRight = s->bboxBottom = 3;
    s->SetBBoxMode(3);  // not a mode: nothing changes
    EXPECT_EQ(s->bboxMode, BBOX_MODE_MANUAL);
    EXPECT_EQ(s->bboxLeft, 3);
    s->SetBBoxMode(BBOX_MODE_AUTOMATIC);  // the union of both frames' visible pixels
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<float>{2, 1, 5, 4}));
    s->SetBBoxMode(BBOX_MODE_FULL_IMAGE);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<float>{0, 0, 7, 5}));
    s->SetBBox({1, 1, 2, 2});  // only in manual mode
    EXPECT_EQ(s->bboxRight, 7);
}

// A box a script sets far past the image makes no masks once all frames'
// masks would pass 32 MiB: the sprite collides by its box, and no gigabytes
// of clear bits are made.
TEST(SpriteMaskTest, MasksOverHugeBoxesAreNotMade) {
    auto s = RuntimeSprite(5, 5, {Bitmap(5, 5, {{1, 1, 200}}), Bitmap(5, 5, {{1, 1, 200}})});
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {0, 0, 1023, 1023}, MASK_KIND_ELLIPSE, 0);
    EXPECT_EQ(s->runtimeMasks.size(), 2u) << "128 KiB a frame";
    for (const float edge : {32767.0f, 1e6f, 1e9f}) {
        s->SetCollisionMask(true, BBOX_MODE_MANUAL, {0, 0, edge, edge}, MASK_KIND_DIAMOND, 0);
        EXPECT_TRUE(s->runtimeMasks.empty()) << edge;
        EXPECT_EQ(s->bboxRight, edge);
    }
}

TEST(SpriteMaskTest, CollisionMaskKinds) {
    auto s = RuntimeSprite(5, 5, {Bitmap(5, 5, {{1, 1, 200}, {3, 2, 40}})});
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_KIND_PRECISE, 255);
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxTop, s->bboxRight, s->bboxBottom}),
              (std::vector<float>{0, 0, 0, 0}));
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_KIND_PRECISE, 100);  // (3, 2) is below it
    EXPECT_EQ(Picture(*s, 0), (std::vector<std::string>{"#"}));
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_KIND_PRECISE, 0);
    EXPECT_EQ(Picture(*s, 0), (std::vector<std::string>{"#..", "..#"}));
    EXPECT_FALSE(s->runtimeMasks.empty());
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_KIND_RECTANGULAR, 0);
    EXPECT_TRUE(s->runtimeMasks.empty());  // none built, the old ones freed

    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {0, 0, 4, 4}, MASK_KIND_ELLIPSE, 0);
    EXPECT_EQ(Picture(*s, 0), (std::vector<std::string>{".###.", "#####", "#####", "#####", ".###."}));
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {0, 0, 4, 4}, MASK_KIND_DIAMOND, 0);
    EXPECT_EQ(Picture(*s, 0), (std::vector<std::string>{"..#..", ".###.", "#####", ".###.", "..#.."}));
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {-3, 0, 9, 1}, MASK_KIND_PRECISE, 0);  // clamped to the frame
    EXPECT_EQ((std::vector<float>{s->bboxLeft, s->bboxRight}), (std::vector<float>{0, 4}));
}

TEST(SpriteMaskTest, WithoutTheSeparateFlagLaterFramesHoldFrameZero) {
    for (const bool separate : {true, false}) {
        auto s = RuntimeSprite(2, 1, {Bitmap(2, 1, {{0, 0, 255}}), Bitmap(2, 1, {{1, 0, 255}})});
        s->SetCollisionMask(separate, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_PRECISE, 0);
        EXPECT_EQ(Picture(*s, 0), (std::vector<std::string>{"#."}));
        EXPECT_EQ(Picture(*s, 1), (std::vector<std::string>{separate ? ".#" : "##"}));
    }
}

TEST(SpriteMaskTest, AutomaticModeTrimsOwnedFrameEntries) {
    auto s = RuntimeSprite(6, 6, {Bitmap(6, 6, {{1, 2, 255}, {3, 4, 255}}), Bitmap(6, 6, {})});
    s->BuildFrameEntries();
    ASSERT_EQ(s->frameEntryCount, 2);
    s->SetCollisionMask(true, BBOX_MODE_AUTOMATIC, {}, MASK_KIND_PRECISE, 0);
    const TexturePageEntry& a = *s->frames[0];
    EXPECT_EQ((std::vector<int>{a.sourceX, a.sourceY, a.targetX, a.targetY, a.sourceWidth, a.targetHeight}),
              (std::vector<int>{1, 2, 1, 2, 3, 3}));
    const TexturePageEntry& empty = *s->frames[1];  // one pixel at the top-left
    EXPECT_EQ((std::vector<int>{empty.targetX, empty.targetY, empty.targetWidth, empty.targetHeight}),
              (std::vector<int>{0, 0, 1, 1}));
}

TEST(SpriteMaskTest, RunLengthStreamsFillWholeRowsOfBytes) {
    auto s = RuntimeSprite(10, 2, {});
    s->bboxRight = 9;
    s->bboxBottom = 1;
    s->frameCount = 2;
    // Rows are 16 pixels (2 bytes) wide: 3 solid, 13 clear, then 2 solid at
    // the start of row 1; the second stream ends early.
    const std::vector<uint8_t> a = {0x82, 0x0C, 0x81, 0x7F};
    const std::vector<uint8_t> b = {0x08, 0x80};
    const uint8_t* streams[] = {a.data(), b.data()};
    const size_t sizes[] = {a.size(), b.size()};
    const int companion = 0;
    s->MasksFromRunLengths(streams, sizes, &companion, 2);
    ASSERT_EQ(s->runtimeMasks.size(), 2u);
    EXPECT_EQ(s->runtimeMasks[0].bytes, (std::vector<uint8_t>{0xE0, 0x00, 0xC0, 0x00}));
    EXPECT_EQ(s->runtimeMasks[1].bytes, (std::vector<uint8_t>{0x00, 0x40, 0x00, 0x00}));
    s->MasksFromRunLengths(streams, sizes, nullptr, 2);  // no companion: none
    EXPECT_TRUE(s->runtimeMasks.empty());
}

TEST(SpriteMaskTest, InvertedOrEmptyBoxesBuildNoMasks) {
    auto s = RuntimeSprite(8, 8, {Bitmap(8, 8, {{2, 2, 255}})});
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {6, 6, 2, 2}, MASK_KIND_PRECISE, 0);
    EXPECT_TRUE(s->runtimeMasks.empty());
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {6, 1, 2, 5}, MASK_KIND_ELLIPSE, 0);
    EXPECT_TRUE(s->runtimeMasks.empty());
    s->SetCollisionMask(true, BBOX_MODE_MANUAL, {0, 0, 7, 7}, MASK_KIND_PRECISE, 0);
    EXPECT_FALSE(s->runtimeMasks.empty());
    s->SetBBox({5, 7, 1, 0});  // sprite_set_bbox does not reorder
    EXPECT_TRUE(s->runtimeMasks.empty());
    EXPECT_EQ(s->GetMaskData(0).bytes, nullptr);
}

TEST(SpriteMaskTest, ScaledBoxes) {
    struct Case {
        const char* what;
        bool inclusive;
        float xscale, yscale;
        bool nineSlice;
        SpriteRect box, expected;
    };
    const Case cases[] = {
        {"mirrored", false, -1, 1, false, {0, 0, 15, 15}, {-8, -8, 8, 8}},
        {"mirrored, inclusive edges", true, -1, 1, false, {0, 0, 15, 15}, {-8, -8, 7, 7}},
        {"scaled, flipped", false, 2, -0.5f, false, {2, 4, 9, 11}, {-12, -2, 4, 2}},
        {"nine-slice, whole frame", true, 2, 3, true, {0, 0, 15, 15}, {-16, -24, 15, 23}},
        // Borders of 4: edges in a border stay, the centre takes the rest.
        {"nine-slice edges", false, 2, 1, true, {2, 2, 13, 13}, {-14, -6, 14, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = RuntimeSprite(16, 16, {});
        s->originX = s->originY = 8;
        s->bboxLeft = c.box.left;
        s->bboxTop = c.box.top;
        s->bboxRight = c.box.right;
        s->bboxBottom = c.box.bottom;
        if (c.nineSlice) {
            auto* slice = new CNineSliceData;
            slice->left = slice->top = slice->right = slice->bottom = 4;
            slice->enabled = 1;
            s->SetNineSlice(slice);
        }
        Sprite_SetInclusiveBBox(c.inclusive);
        const SpriteRect r = s->GetScaledBBox(c.xscale, c.yscale);
        Sprite_SetInclusiveBBox(false);
        EXPECT_EQ((std::vector<float>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<float>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    }
}

TEST(SpriteMaskTest, ShapeTestsAgainstTileRectangles) {
    const SpriteRect tile{10, 10, 20, 20};
    struct Case {
        const char* what;
        bool ellipse;
        float x1, y1, x2, y2;
        bool expected;
    };
    const Case cases[] = {
        {"ellipse over the tile", true, 5, 5, 15, 15, true},
        {"ellipse whose box corner only touches", true, 0, 0, 11, 11, false},
        {"ellipse apart", true, 30, 30, 40, 40, false},
        {"ellipse far outside the rounding range", true, 40000, 0, 40010, 10, false},
        {"flat line through", false, 0, 15, 30, 15, true},
        {"flat line above", false, 0, 5, 30, 5, false},
        {"steep line through", false, 15, 0, 16, 30, true},
        {"steep line given bottom first", false, 14, 30, 15, 0, true},
        {"point inside", false, 12, 12, 12, 12, true},
        {"point on the right edge", false, 20, 12, 20, 12, false},
    };
    for (const Case& c : cases) {
        const bool hit = c.ellipse ? Mask_EllipseOverlapsRect(tile, c.x1, c.y1, c.x2, c.y2)
                                   : Mask_LineOverlapsRect(tile, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(hit, c.expected) << c.what;
    }
    // A tile whose edges are fractional (a layer offset of 0.5): the steps
    // before its left edge are skipped, not the whole line.
    const SpriteRect half{10.5f, 10.5f, 20.5f, 20.5f};
    const Case fractional[] = {
        {"flat line through a half-offset tile", false, 0, 15, 30, 15, true},
        {"flat line starting inside it", false, 12, 15, 30, 15, true},
        {"steep line through a half-offset tile", false, 15, 0, 16, 30, true},
        {"flat line below it", false, 0, 21, 30, 21, false},
        {"flat line ending before it", false, 0, 15, 10.4f, 15, false},
    };
    for (const Case& c : fractional) EXPECT_EQ(Mask_LineOverlapsRect(half, c.x1, c.y1, c.x2, c.y2), c.expected) << c.what;
    // Beyond 32768 the ellipse walk is as exact as near the origin.
    EXPECT_TRUE(Mask_EllipseOverlapsRect(SpriteRect{40010, 10, 40020, 20}, 40005, 5, 40015, 15));
    EXPECT_FALSE(Mask_EllipseOverlapsRect(SpriteRect{40010, 10, 40020, 20}, 40000, 0, 40011, 11));
}

// Whether an ellipse meets a rectangle is decided by the overlap's whole
// point nearest the centre, without walking the overlap: the answers are
// those of a walk over every whole point of the overlap (checked against one
// on small cases), and an overlap of a hundred million points a side takes
// no longer than a small one (the walk never ended on these).
TEST(SpriteMaskTest, EllipsesMeetRectanglesWithoutAWalkOverTheOverlap) {
    const auto walk = [](const SpriteRect& r, float x1, float y1, float x2, float y2) {
        const double cx = (double(x1) + x2) / 2, cy = (double(y1) + y2) / 2;
        const double rx = (double(x2) - x1) / 2, ry = (double(y2) - y1) / 2;
        const double left = std::floor(std::fmax(x1, r.left)), right = std::ceil(std::fmin(x2, r.right));
        const double top = std::floor(std::fmax(y1, r.top)), bottom = std::ceil(std::fmin(y2, r.bottom));
        for (double x = left; x <= right; ++x) {
            for (double y = top; y <= bottom; ++y) {
                const double ex = (x - cx) / rx, ey = (y - cy) / ry;
                if (ex * ex + ey * ey <= 1) return true;
            }
        }
        return false;
    };
    uint32_t seed = 12345;
    const auto next = [&seed](float range) {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24) * range - range / 4;
    };
    for (int32_t i = 0; i < 4000; ++i) {
        const SpriteRect r{next(40), next(40), 0, 0};
        const SpriteRect rect{r.left, r.top, r.left + next(30) + 8, r.top + next(30) + 8};
        const float x1 = next(40), y1 = next(40), x2 = x1 + next(30), y2 = y1 + next(30);
        EXPECT_EQ(Mask_EllipseOverlapsRect(rect, x1, y1, x2, y2), walk(rect, x1, y1, x2, y2))
            << i << ": " << x1 << "," << y1 << " " << x2 << "," << y2;
    }
    // The corner square of a huge ellipse's box lies outside it; a larger
    // one reaches in.
    EXPECT_FALSE(Mask_EllipseOverlapsRect(SpriteRect{0, 0, 2.9e7f, 2.9e7f}, 0, 0, 2e8f, 2e8f));
    EXPECT_TRUE(Mask_EllipseOverlapsRect(SpriteRect{0, 0, 3.5e7f, 3.5e7f}, 0, 0, 2e8f, 2e8f));
    // A flat ellipse between two rows of whole points meets none of them.
    EXPECT_FALSE(Mask_EllipseOverlapsRect(SpriteRect{-1e9f, 0, 1e9f, 1}, -1e9f, 0.25f, 1e9f, 0.75f));
    // No number meets nothing.
    EXPECT_FALSE(Mask_EllipseOverlapsRect(SpriteRect{0, 0, 10, 10}, NAN, 0, 10, 10));
    EXPECT_FALSE(Mask_EllipseOverlapsRect(SpriteRect{0, 0, 10, 10}, 5, 0, 5, 10));
}

class SpriteDataMaskTest : public ::testing::Test {
protected:
    void TearDown() override { UnloadSpriteData(); }
    // A game-data sprite of one 12 x 8 frame with a 4 x 3 block at (2, 3) and
    // its mask.
    CSprite* Load() {
        databuild::Sprite s;
        s.name = "spr_block";
        databuild::Image frame{12, 8, std::vector<uint8_t>(12 * 8 * 4, 0)};
        for (int y = 3; y < 6; ++y) {
            for (int x = 2; x < 6; ++x) frame.rgba[(size_t(y) * 12 + size_t(x)) * 4 + 3] = 255;
        }
        s.frames = {frame};
        s.transparent = true;
        s.masks = true;
        return LoadOneSprite(s, 0, &file_);
    }
    std::vector<uint8_t> file_;
};

// The data masks keep the box they were read with: a manual box grown to
// 1000 x 1000 reads nothing outside them.
TEST_F(SpriteDataMaskTest, DataMasksKeepTheirLayoutWhenTheBoxChanges) {
    CSprite* s = Load();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->dataMasks, nullptr);
    const std::vector<std::string> before = Picture(*s, 0);
    s->SetBBoxMode(BBOX_MODE_MANUAL);
    s->SetBBox({0, 0, 999, 999});
    EXPECT_TRUE(s->runtimeMasks.empty());
    int solid = 0;
    for (int32_t y = 0; y < 1000; y += 1) {
        for (int32_t x = 0; x < 1000; x += 1) solid += s->PointInMask(float(x), float(y), s->GetMaskData(0), 1, 1, false);
    }
    EXPECT_EQ(solid, 12);  // the 4 x 3 block, nothing more
    EXPECT_TRUE(s->PointInMask(2, 3, s->GetMaskData(0), 1, 1, false));
    s->SetBBox({3, 3, 4, 4});  // a smaller box still bounds the test
    EXPECT_FALSE(s->PointInMask(2, 3, s->GetMaskData(0), 1, 1, false));
    EXPECT_TRUE(s->PointInMask(3, 4, s->GetMaskData(0), 1, 1, false));
    EXPECT_EQ(before.size(), 3u);
}

TEST_F(SpriteDataMaskTest, RuntimeMasksWinOverTheGameDataMasks) {
    CSprite* s = Load();
    ASSERT_NE(s, nullptr);
    const uint8_t* data = s->GetMaskData(0).bytes;
    EXPECT_EQ(data, s->dataMasks);
    SpriteMask own;
    own.bytes = {0xFF};
    own.size = 1;
    own.left = 2;
    own.top = 3;
    own.width = 8;
    own.rows = 1;
    own.rowBytes = 1;
    s->runtimeMasks.push_back(own);
    EXPECT_EQ(s->GetMaskData(0).bytes, s->runtimeMasks[0].bytes.data());
    s->FreeRuntimeMasks();
    EXPECT_EQ(s->GetMaskData(0).bytes, data);
    // Masks on request leave a sprite whose frames live in the game data
    // as it is.
    s->SetCollisionMask(true, BBOX_MODE_FULL_IMAGE, {}, MASK_KIND_ELLIPSE, 0);
    EXPECT_TRUE(s->runtimeMasks.empty());
    EXPECT_EQ(s->bboxMode, BBOX_MODE_AUTOMATIC);
}

}  // namespace
