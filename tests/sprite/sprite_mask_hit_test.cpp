// The per-pixel mask tests of both families over small masks drawn as
// pictures, on translated, scaled and rotated instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/sprite/sprite.h"
#include "tests/support/mask_sprite.h"

namespace {

// An instance of sprite s at (x, y) with its box from the sprite's box.
MaskInstance At(const CSprite& s, float x, float y, float xscale = 1, float yscale = 1, float angle = 0,
                int32_t frame = 0) {
    MaskInstance in;
    in.frame = frame;
    in.x = x;
    in.y = y;
    in.xscale = xscale;
    in.yscale = yscale;
    in.angle = angle;
    const float l = (s.bboxLeft - float(s.originX)) * xscale, r = (s.bboxRight + 1 - float(s.originX)) * xscale;
    const float t = (s.bboxTop - float(s.originY)) * yscale, b = (s.bboxBottom + 1 - float(s.originY)) * yscale;
    in.bbox = SpriteRect{x + std::min(l, r), y + std::min(t, b), x + std::max(l, r), y + std::max(t, b)};
    if (angle != 0) in.bbox = SpriteRect{x - 64, y - 64, x + 64, y + 64};
    return in;
}

// A 3 x 3 plus sign.
const std::vector<std::string> kPlus = {".#.", "###", ".#."};

class MaskHit : public ::testing::Test {
protected:
    void TearDown() override { Math_Epsilon = 0.00001; }
};

TEST_F(MaskHit, PointsInBothFamilies) {
    auto plus = MaskSprite({kPlus}, 1, 1);
    struct Case {
        const char* what;
        MaskInstance in;
        float px, py;
        bool current, legacy;
    };
    const Case cases[] = {
        {"centre", At(*plus, 10, 10), 10, 10, true, true},
        {"corner is empty", At(*plus, 10, 10), 9, 9, false, false},
        {"arm", At(*plus, 10, 10), 11.2f, 10.4f, true, true},
        {"outside", At(*plus, 10, 10), 12.5f, 10, false, false},
        {"scaled twice: the arm reaches further", At(*plus, 10, 10, 2, 2), 12.4f, 10, true, true},
        {"turned 45 degrees: the old corner is now on an arm", At(*plus, 10, 10, 1, 1, 45), 10.9f, 9.1f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plus->MaskHitPoint(c.in, c.px, c.py), c.current);
        MaskInstance rounded = c.in;
        rounded.x = std::nearbyint(c.in.x);
        rounded.y = std::nearbyint(c.in.y);
        EXPECT_EQ(plus->MaskHitPointLegacy(rounded, int32_t(std::nearbyint(c.px)), int32_t(std::nearbyint(c.py))),
                  c.legacy);
    }
}

TEST_F(MaskHit, MasksOfFramesMissingMasksAndSpritesWithout) {
    auto frames = MaskSprite({{"#."}, {".#"}});
    // image_index -1 is the last frame.
    EXPECT_FALSE(frames->MaskHitPoint(At(*frames, 0, 0, 1, 1, 0, -1), 0.5f, 0.5f));
    EXPECT_TRUE(frames->MaskHitPoint(At(*frames, 0, 0, 1, 1, 0, -1), 1.5f, 0.5f));
    EXPECT_TRUE(frames->MaskHitPoint(At(*frames, 0, 0, 1, 1, 0, 0), 0.5f, 0.5f));
    // No masks at all: never a hit; a mask without bytes: solid.
    auto none = std::make_unique<CSprite>();
    none->width = none->height = 4;
    none->bboxRight = none->bboxBottom = 3;
    const MaskInstance in = At(*none, 0, 0);
    EXPECT_FALSE(none->MaskHitRectangle(in, 0, 0, 4, 4));
    EXPECT_FALSE(none->MaskHitEllipse(in, 0, 0, 4, 4));
    none->runtimeMasks.emplace_back();
    EXPECT_TRUE(none->MaskHitRectangle(in, 1, 1, 2, 2));
    EXPECT_TRUE(none->MaskHitLineLegacy(in, 0, 0, 3, 2));
    EXPECT_TRUE(none->MaskHitEllipse(in, 0, 0, 4, 4));
}

// A mask with solid columns 0 and 2 only, at x = 10: the current rectangle
// from 10.7 to 12.2 samples only the centre 11.5, which is empty; the legacy
// one takes whole pixels 10 to 12.
TEST_F(MaskHit, RectanglesSamplePixelCentresOrWholePixels) {
    auto columns = MaskSprite({{"#.#.", "#.#.", "#.#."}});
    const MaskInstance in = At(*columns, 10, 0);
    struct Case {
        float left, top, right, bottom;
        bool current;
        bool legacy;
    };
    const Case cases[] = {
        {10.7f, 0, 12.2f, 2, false, true},
        {11.2f, 0, 11.8f, 2, false, true},  // rounded to pixels 11 and 12
        {10.2f, 0.2f, 10.8f, 0.8f, true, true},
        {12.4f, 1.5f, 12.6f, 1.5f, true, true},
        {13.0f, 0, 20.0f, 9, false, false},
        {-100.0f, -100.0f, 100.0f, 100.0f, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << ".." << c.right);
        EXPECT_EQ(columns->MaskHitRectangle(in, c.left, c.top, c.right, c.bottom), c.current);
        EXPECT_EQ(columns->MaskHitRectangleLegacy(in, int32_t(std::nearbyint(c.left)), int32_t(std::nearbyint(c.top)),
                                                  int32_t(std::nearbyint(c.right)),
                                                  int32_t(std::nearbyint(c.bottom))),
                  c.legacy);
    }
    // Far-off coordinates neither overflow nor walk long: a million pixels
    // out still samples exactly; at 3e9 the box has no width left in single
    // precision and nothing is sampled.
    EXPECT_TRUE(columns->MaskHitRectangle(At(*columns, 1e6f, -1e6f), -1e30f, -1e30f, 1e30f, 1e30f));
    EXPECT_FALSE(columns->MaskHitRectangle(At(*columns, 3e9f, -3e9f), -1e30f, -1e30f, 1e30f, 1e30f));
    EXPECT_FALSE(columns->MaskHitRectangleLegacy(At(*columns, 3e9f, -3e9f), INT32_MIN, INT32_MIN, INT32_MAX,
                                                 INT32_MAX));
}

TEST_F(MaskHit, LinesWalkTheMajorAxis) {
    auto diagonal = MaskSprite({{"#...", ".#..", "..#.", "...#"}});
    const MaskInstance in = At(*diagonal, 20, 20);
    // Along the diagonal, across it, and a zero-length segment.
    EXPECT_TRUE(diagonal->MaskHitLine(in, 20, 20, 24, 24));
    EXPECT_TRUE(diagonal->MaskHitLine(in, 20, 23.5f, 24, 20.5f));
    EXPECT_FALSE(diagonal->MaskHitLine(in, 21.5f, 20.2f, 24, 20.2f));
    EXPECT_TRUE(diagonal->MaskHitLineLegacy(in, 20, 20, 23, 23));
    EXPECT_TRUE(diagonal->MaskHitLineLegacy(in, 20, 21, 23, 22));
    EXPECT_FALSE(diagonal->MaskHitLineLegacy(in, 20, 23, 23, 20)) << "the anti-diagonal meets no solid pixel";
    EXPECT_FALSE(diagonal->MaskHitLineLegacy(in, 22, 20, 23, 20));  // horizontal: the rectangle test
    EXPECT_TRUE(diagonal->MaskHitLineLegacy(in, 20, 20, 23, 20));

    // A zero-length current line is a point test at the position truncated
    // toward zero: at x = 10.7 the point 10.5 falls in pixel 0.
    auto dot = MaskSprite({{"#."}});
    const MaskInstance off = At(*dot, 10.7f, 0);
    EXPECT_FALSE(dot->MaskHitPoint(off, 10.5f, 0.5f));
    EXPECT_TRUE(dot->MaskHitLine(off, 10.5f, 0.5f, 10.5f, 0.5f));
}

TEST_F(MaskHit, EllipsesKeepOnlyPixelsInside) {
    auto full = MaskSprite({{"####", "####", "####", "####"}});
    const MaskInstance in = At(*full, 0, 0);
    // The corner pixel (0, 0) of the ellipse over (0, 0)-(3, 3) lies outside
    // it: a mask solid only there is missed.
    auto corner = MaskSprite({{"#...", "....", "....", "...."}});
    EXPECT_FALSE(corner->MaskHitEllipse(At(*corner, 0, 0), 0, 0, 3, 3));
    EXPECT_TRUE(full->MaskHitEllipse(in, 0, 0, 3, 3));
    EXPECT_TRUE(corner->MaskHitEllipse(At(*corner, 0, 0, 2, 2), 0, 0, 3, 3)) << "scaled: the mapped centres";
    EXPECT_FALSE(full->MaskHitEllipse(in, 5, 5, 9, 9));
    EXPECT_FALSE(full->MaskHitEllipse(in, 2, 2, 2, 2)) << "a zero-size ellipse keeps nothing";
}

TEST_F(MaskHit, InstancesAgainstInstances) {
    auto plus = MaskSprite({kPlus}, 1, 1);
    auto dot = MaskSprite({{"#"}});
    struct Case {
        const char* what;
        MaskInstance a, b;
        bool current, legacy;
    };
    const Case cases[] = {
        {"dot on the centre", At(*plus, 10, 10), At(*dot, 10, 10), true, true},
        {"dot on a corner", At(*plus, 10, 10), At(*dot, 9, 9), false, false},
        {"dot on the right arm", At(*plus, 10, 10), At(*dot, 11, 10), true, true},
        {"apart", At(*plus, 10, 10), At(*dot, 20, 10), false, false},
        {"plus turned 45: the corner is covered", At(*plus, 10, 10, 1, 1, 45), At(*dot, 10.4f, 9.2f), true, true},
        {"zero scale", At(*plus, 10, 10, 0, 1), At(*dot, 10, 10), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(plus->MaskHitInstance(c.a, dot.get(), c.b), c.current);
        EXPECT_EQ(plus->MaskHitInstanceLegacy(c.a, dot.get(), c.b), c.legacy);
    }
    EXPECT_FALSE(plus->MaskHitInstance(At(*plus, 0, 0), nullptr, At(*dot, 0, 0)));
    EXPECT_FALSE(plus->MaskHitInstanceLegacy(At(*plus, 0, 0), nullptr, At(*dot, 0, 0)));
}

// Legacy: unscaled, unrotated positions are rounded, ties to even, so 10.5
// and 9.5 both stand at 10 while 11.5 stands at 12.
TEST_F(MaskHit, LegacyInstancesRoundTiesToEvenAndShiftNegativeScales) {
    auto dot = MaskSprite({{"#"}});
    const MaskInstance a = At(*dot, 10.5f, 0);
    EXPECT_TRUE(dot->MaskHitInstanceLegacy(a, dot.get(), At(*dot, 9.5f, 0)));
    EXPECT_FALSE(dot->MaskHitInstanceLegacy(a, dot.get(), At(*dot, 11.5f, 0)));

    // A two-pixel sprite solid on its left, mirrored (xscale -1) at x = 10:
    // the scaled path stands it one pixel further left, so its solid pixel
    // is tested at x = 9.
    auto pair = MaskSprite({{"#."}});
    MaskInstance mirrored = At(*pair, 10, 0, -1, 1);
    mirrored.bbox = SpriteRect{8, 0, 11, 1};
    EXPECT_TRUE(pair->MaskHitInstanceLegacy(mirrored, dot.get(), At(*dot, 9, 0)));
    EXPECT_FALSE(pair->MaskHitInstanceLegacy(mirrored, dot.get(), At(*dot, 10, 0)));
}

// The instance tests take an angle within the global epsilon as no turn;
// unturned, the other sprite's v is truncated toward zero, so a sample half
// a pixel above it still meets its first row.
TEST_F(MaskHit, TheGlobalEpsilonDecidesWhetherAnInstanceIsTurned) {
    auto dot = MaskSprite({{"#"}});
    MaskInstance a = At(*dot, 0, 0, 1, 1, 0.001f);
    a.bbox = SpriteRect{0, 0, 1, 1};
    MaskInstance b = At(*dot, 0, 1);
    b.bbox = SpriteRect{0, 0, 1, 2};
    EXPECT_FALSE(dot->MaskHitInstance(a, dot.get(), b)) << "turned: the sample lies above the mask";
    Math_Epsilon = 0.01;
    EXPECT_TRUE(dot->MaskHitInstance(a, dot.get(), b)) << "unturned: v truncated into the first row";
}

}  // namespace
