// The geometry of UI-layer layout: the anchor point of each alignment in an
// inclusive box, the natural size fitted with the aspect ratio kept for
// each combination of automatic dimensions, and the bounds of a turned
// rectangle.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "runner/ui/flex/flex.h"
#include "runner/ui/ui_layer_layout.h"

namespace {

using namespace vn::uilayer;

TEST(UILayerAnchor, EachAlignmentPointOfAnInclusiveBox) {
    // 100 x 50: left 10 to right 109, top 20 to bottom 69.
    const LayoutRect box{10, 20, 109, 69};
    ASSERT_EQ(box.right - box.left + 1, 100);
    ASSERT_EQ(box.bottom - box.top + 1, 50);
    const float xs[3] = {10, 60, 109}, ys[3] = {20, 45, 69};
    for (int32_t a = 0; a < 9; ++a) {
        FlexElementProperties flex;
        flex.flexAnchor = Origin(a);
        const LayoutPoint p = Align_OriginInRect(box, 3, -4, flex);
        EXPECT_EQ(p.x, xs[a % 3] + 3) << a;
        EXPECT_EQ(p.y, ys[a / 3] - 4) << a;
    }
    // Custom, and any value past it or below 0, ignores the box.
    for (int32_t a : {9, 10, 1000, -1}) {
        FlexElementProperties flex;
        flex.flexAnchor = Origin(a);
        const LayoutPoint p = Align_OriginInRect(box, 3, -4, flex);
        EXPECT_EQ(p.x, 3) << a;
        EXPECT_EQ(p.y, -4) << a;
    }
}

TEST(UILayerFitSize, KeepsTheRatioAlongTheAutomaticDimensions) {
    YGConfigRef config = YGConfigNew();
    struct Case {
        const char* name;
        bool keep, stretchW, stretchH;
        float styleW, styleH;  // NAN: auto
        float availW, availH;
        YGSize natural, want;
    };
    const Case cases[] = {
        {"no keep", false, true, true, NAN, NAN, 40, 100, {64, 32}, {64, 32}},
        {"keep without stretch", true, false, false, NAN, NAN, 40, 100, {64, 32}, {64, 32}},
        // Both auto: the ratio 2 is above 40 / 32, the height follows the width.
        {"both auto, wide", true, true, false, NAN, NAN, 40, 100, {64, 32}, {64, 20}},
        {"both auto, tall", true, false, true, NAN, NAN, 100, 10, {64, 32}, {20, 32}},
        {"width auto", true, true, true, NAN, 50, 100, 50, {64, 32}, {100, 32}},
        {"width set", true, true, true, 80, NAN, 50, 100, {64, 32}, {64, 25}},
        // No area: no ratio; unbounded: the natural extent.
        {"no area", true, true, true, 80, NAN, 50, 100, {0, 10}, {0, 10}},
        {"unbounded", true, true, true, 80, NAN, FLT_MAX, 100, {32, 64}, {32, 64}},
    };
    for (const Case& c : cases) {
        YGNodeRef node = YGNodeNewWithConfig(config);
        if (!std::isnan(c.styleW)) YGNodeStyleSetWidth(node, c.styleW);
        if (!std::isnan(c.styleH)) YGNodeStyleSetHeight(node, c.styleH);
        FlexElementProperties flex;
        flex.flexStretchKeepAspect = c.keep;
        flex.flexStretchWidth = c.stretchW;
        flex.flexStretchHeight = c.stretchH;
        const YGSize got = UILayer_FitSize(node, c.availW, c.availH, flex, c.natural);
        EXPECT_FLOAT_EQ(got.width, c.want.width) << c.name;
        EXPECT_FLOAT_EQ(got.height, c.want.height) << c.name;
        YGNodeFree(node);
    }
    YGConfigFree(config);
}

TEST(UILayerRotateBounds, TurnedRectangleBounds) {
    // 32 x 16 as an inclusive rectangle.
    const LayoutRect frame{0, 0, 31, 15};
    for (float angle : {0.0f, 0.000001f, -0.000001f}) {
        const LayoutRect same = RotateRectBounds(frame, 5, 5, angle);
        EXPECT_EQ(same.left, 0) << angle;
        EXPECT_EQ(same.right, 31) << angle;
        EXPECT_EQ(same.bottom, 15) << angle;
    }
    // A quarter turn about the top-left corner: 16 wide and 32 tall.
    const LayoutRect quarter = RotateRectBounds(frame, 0, 0, 90);
    EXPECT_NEAR(quarter.left, -15, 1e-4);
    EXPECT_NEAR(quarter.top, 0, 1e-4);
    EXPECT_NEAR(quarter.right, 0, 1e-4);
    EXPECT_NEAR(quarter.bottom, 31, 1e-4);
    // About the centre, turned back the other way: the same extent there.
    const LayoutRect back = RotateRectBounds(frame, 15.5f, 7.5f, -90);
    EXPECT_NEAR(back.right - back.left + 1, 16, 1e-4);
    EXPECT_NEAR(back.bottom - back.top + 1, 32, 1e-4);
    EXPECT_NEAR((back.left + back.right) / 2, 15.5f, 1e-4);
    // Half a right angle: the diagonal extent of both sides.
    const LayoutRect eighth = RotateRectBounds(frame, 0, 0, 45);
    EXPECT_NEAR(eighth.right - eighth.left, (31 + 15) / std::sqrt(2.0f), 1e-3);
}

}  // namespace
