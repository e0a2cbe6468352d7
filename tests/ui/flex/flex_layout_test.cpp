// The flex engine's layouts, worked by hand from the flexbox rules with
// Yoga's defaults (column direction, no shrink, stretch).
#include "runner/ui/flex/flex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace flex_layout_test {

// A node's place relative to its parent, and its size, in the order the expected values are
// written.
struct Box {
  float left, top, width, height;
};

// A configuration and the nodes made from it, all freed at the end.
class Tree {
 public:
  Tree() : config_(YGConfigNew()) {}
  // The nodes go before the configuration they were made with. Children are in the list as well as
  // their parents, so each node is freed singly and not by subtree.
  ~Tree() {
    for (YGNodeRef n : nodes_)
      YGNodeFree(n);
    YGConfigFree(config_);
  }
  YGConfigRef config() { return config_; }
  // NAN stands for a side left unset, in which case the setter is not called and the engine sizes
  // it. A given parent gets the node as its last child, so the order of the calls is the order of
  // the layout.
  YGNodeRef Node(YGNodeRef parent = nullptr, float width = NAN, float height = NAN) {
    YGNodeRef n = YGNodeNewWithConfig(config_);
    nodes_.push_back(n);
    if (!std::isnan(width))
      YGNodeStyleSetWidth(n, width);
    if (!std::isnan(height))
      YGNodeStyleSetHeight(n, height);
    if (parent != nullptr)
      YGNodeInsertChild(parent, n, YGNodeGetChildCount(parent));
    return n;
  }
  // Makes a root with a row direction, since nodes are columns unless told otherwise.
  YGNodeRef Row(float width, float height) {
    YGNodeRef n = Node(nullptr, width, height);
    YGNodeStyleSetFlexDirection(n, YGFlexDirectionRow);
    return n;
  }

 private:
  YGConfigRef config_;
  std::vector<YGNodeRef> nodes_;
};

Box BoxOf(YGNodeRef n) {
  return Box{YGNodeLayoutGetLeft(n), YGNodeLayoutGetTop(n), YGNodeLayoutGetWidth(n), YGNodeLayoutGetHeight(n)};
}

// With the default tolerance of 0 the comparison is exact, which suits results rounded to whole
// points.
void ExpectBox(YGNodeRef n, Box want, float tolerance = 0.0f) {
  Box got = BoxOf(n);
  EXPECT_NEAR(got.left, want.left, tolerance);
  EXPECT_NEAR(got.top, want.top, tolerance);
  EXPECT_NEAR(got.width, want.width, tolerance);
  EXPECT_NEAR(got.height, want.height, tolerance);
}

// No available size is given, so the root's own style sizes, or its content, decide.
void Layout(YGNodeRef root) {
  YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
}

// After the fixed 50, 250 is left and shared 1:2, giving 83.33 and 166.67. Widths are taken
// between rounded edges, so neighbours meet without a gap or an overlap.
TEST(FlexLayout, RowGrowSharesFreeSpaceAndRoundsToSharedEdges) {
  Tree t;
  YGNodeRef root = t.Row(300, 100);
  YGNodeRef a = t.Node(root, 50);
  YGNodeRef b = t.Node(root);
  YGNodeStyleSetFlexGrow(b, 1);
  YGNodeRef c = t.Node(root);
  YGNodeStyleSetFlexGrow(c, 2);
  Layout(root);
  ExpectBox(root, {0, 0, 300, 100});
  ExpectBox(a, {0, 0, 50, 100});
  ExpectBox(b, {50, 0, 83, 100});   // 83.33 to 133.33: edges 50 and 133
  ExpectBox(c, {133, 0, 167, 100});  // 133.33 to 300
  EXPECT_FALSE(YGNodeLayoutGetHadOverflow(root));
}

// The items need 140 in a column of 100. The same tree is laid out with and without shrink to
// compare the two outcomes.
TEST(FlexLayout, ColumnShrinkIsScaledByBasisAndNoShrinkOverflows) {
  for (bool shrink : {true, false}) {
    SCOPED_TRACE(shrink);
    Tree t;
    YGNodeRef root = t.Node(nullptr, 50, 100);
    YGNodeRef a = t.Node(root, NAN, 80);
    YGNodeRef b = t.Node(root, NAN, 60);
    // Shrink is 0 by default, so without these calls both items keep their size and the second
    // ends at 140, which sets the overflow flag.
    if (shrink) {
      YGNodeStyleSetFlexShrink(a, 1);
      YGNodeStyleSetFlexShrink(b, 1);
    }
    Layout(root);
    if (shrink) {
      // 40 too much, taken 80:60 -> 57.14 and 42.86.
      ExpectBox(a, {0, 0, 50, 57});
      // The edges 57.14 and 100 round to 57 and 100, hence 43 for a height of 42.86.
      ExpectBox(b, {0, 57, 50, 43});
    } else {
      ExpectBox(a, {0, 0, 50, 80});
      ExpectBox(b, {0, 80, 50, 60});
    }
    EXPECT_EQ(YGNodeLayoutGetHadOverflow(root), !shrink);
  }
}

// An item that hits its limit is fixed there and the rest of the space is shared again among the
// others. With a held at 50, b takes 250 and not the 150 of an even split.
TEST(FlexLayout, FlexibleLengthsFreezeAtMinAndMax) {
  Tree t;
  YGNodeRef root = t.Row(300, 10);
  YGNodeRef a = t.Node(root);
  YGNodeRef b = t.Node(root);
  YGNodeStyleSetFlexGrow(a, 1);
  YGNodeStyleSetFlexGrow(b, 1);
  YGNodeStyleSetMaxWidth(a, 50);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetWidth(a), 50);
  EXPECT_EQ(YGNodeLayoutGetWidth(b), 250);

  // With zero bases both would take 150; a's min holds it at 200.
  YGNodeStyleSetMaxWidth(a, NAN);
  // The old maximum is unset first, since it would contradict the new minimum. With a fixed at
  // 200, 100 is left for b.
  YGNodeStyleSetMinWidth(a, 200);
  YGNodeStyleSetFlexBasis(a, 0);
  YGNodeStyleSetFlexBasis(b, 0);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetWidth(a), 200);
  EXPECT_EQ(YGNodeLayoutGetWidth(b), 100);

  // A container sized by content grows only up to its own min.
  YGNodeRef wrapper = t.Node();
  YGNodeStyleSetFlexDirection(wrapper, YGFlexDirectionRow);
  YGNodeStyleSetMinWidth(wrapper, 40);
  YGNodeRef g = t.Node(wrapper, NAN, 5);
  YGNodeStyleSetFlexGrow(g, 1);
  // Neither a width nor an available width is given, so the minimum of 40 is the only source of
  // free space, and the growing child takes all of it.
  YGNodeCalculateLayout(wrapper, NAN, NAN, YGDirectionLTR);
  EXPECT_EQ(YGNodeLayoutGetWidth(wrapper), 40);
  EXPECT_EQ(YGNodeLayoutGetWidth(g), 40);
}

// Two items of 20 leave 60 free. Space around gives each item 30, half on either side: 15, then 15
// + 20 + 30 = 65. Space evenly makes three gaps of 20: 20, then 60.
TEST(FlexLayout, JustifyContentPlacesItemsOnTheMainAxis) {
  struct Case {
    YGJustify justify;
    float first, second;
  } cases[] = {
      {YGJustifyFlexStart, 0, 20},    {YGJustifyCenter, 30, 50},      {YGJustifyFlexEnd, 60, 80},
      {YGJustifySpaceBetween, 0, 80}, {YGJustifySpaceAround, 15, 65}, {YGJustifySpaceEvenly, 20, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.justify);
    Tree t;
    YGNodeRef root = t.Row(100, 10);
    YGNodeStyleSetJustifyContent(root, c.justify);
    YGNodeRef a = t.Node(root, 20);
    YGNodeRef b = t.Node(root, 20);
    Layout(root);
    EXPECT_EQ(YGNodeLayoutGetLeft(a), c.first);
    EXPECT_EQ(YGNodeLayoutGetLeft(b), c.second);
  }
}

// The item's height is left open, so stretch can make it 100 while the other values keep the 20 of
// its content: centred at (100 - 20) / 2 = 40, or 80 at the end.
TEST(FlexLayout, AlignItemsAndAlignSelfPlaceItemsOnTheCrossAxis) {
  struct Case {
    YGAlign align;
    bool self;
    float top, height;
  } cases[] = {
      {YGAlignFlexStart, false, 0, 20}, {YGAlignCenter, false, 40, 20}, {YGAlignFlexEnd, false, 80, 20},
      {YGAlignStretch, false, 0, 100},  {YGAlignCenter, true, 40, 20},  {YGAlignFlexEnd, true, 80, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.align << " self " << c.self);
    Tree t;
    YGNodeRef root = t.Row(100, 100);
    YGNodeRef a = t.Node(root, 10);
    YGNodeRef probe = t.Node(a, 10, 20);  // gives a content height of 20
    (void)probe;
    if (c.self) {
      // The container says stretch, so a result other than height 100 proves that the item's own
      // setting wins.
      YGNodeStyleSetAlignItems(root, YGAlignStretch);
      YGNodeStyleSetAlignSelf(a, c.align);
    } else {
      YGNodeStyleSetAlignItems(root, c.align);
    }
    Layout(root);
    ExpectBox(a, {0, c.top, 10, c.height});
  }
}

// A box without text has its baseline at its bottom edge. The taller item sets the line's baseline
// at 40, so the one 20 high moves down by 20.
TEST(FlexLayout, BaselineAlignsFirstBaselines) {
  Tree t;
  YGNodeRef root = t.Row(100, 100);
  YGNodeStyleSetAlignItems(root, YGAlignBaseline);
  YGNodeRef a = t.Node(root, 10, 20);
  YGNodeRef b = t.Node(root, 10, 40);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetTop(a), 20);
  EXPECT_EQ(YGNodeLayoutGetTop(b), 0);
}

TEST(FlexLayout, WrapBreaksLinesAndAlignContentPlacesThem) {
  struct Case {
    YGAlign alignContent;
    float line1, line2;
  } cases[] = {
      {YGAlignFlexStart, 0, 20},    {YGAlignFlexEnd, 60, 80},     {YGAlignCenter, 30, 50},
      {YGAlignSpaceBetween, 0, 80}, {YGAlignSpaceAround, 15, 65}, {YGAlignSpaceEvenly, 20, 60},
      {YGAlignStretch, 0, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignContent);
    Tree t;
    YGNodeRef root = t.Row(100, 100);
    YGNodeStyleSetFlexWrap(root, YGWrapWrap);
    YGNodeStyleSetAlignContent(root, c.alignContent);
    YGNodeRef a = t.Node(root, 40, 20);
    YGNodeRef b = t.Node(root, 40, 20);
    YGNodeRef d = t.Node(root, 40, 20);
    Layout(root);
    ExpectBox(a, {0, c.line1, 40, 20});
    ExpectBox(b, {40, c.line1, 40, 20});
    ExpectBox(d, {0, c.line2, 40, 20});
  }
}

// Two widths of 60 do not fit in 100, so each item has its own line. The first lies against the
// bottom, at 100 - 20 = 80, and the second above it at 60.
TEST(FlexLayout, WrapReverseStacksLinesFromTheCrossEnd) {
  Tree t;
  YGNodeRef root = t.Row(100, 100);
  YGNodeStyleSetFlexWrap(root, YGWrapWrapReverse);
  YGNodeRef a = t.Node(root, 60, 20);
  YGNodeRef b = t.Node(root, 60, 20);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetTop(a), 80);
  EXPECT_EQ(YGNodeLayoutGetTop(b), 60);
}

// The widths 30, 30 and 50 pass 100 even without gaps, so the third item wraps in each case. The
// second then sits at 30 plus the column gap, and the wrapped one at 20 plus the row gap.
TEST(FlexLayout, GapsPerGutter) {
  struct Case {
    YGGutter gutter;
    float secondLeft, secondLineTop;
  } cases[] = {
      {YGGutterColumn, 40, 20},  // 10 between items of a row, none between lines
      {YGGutterRow, 30, 25},     // 5 between lines only
      {YGGutterAll, 40, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gutter);
    Tree t;
    YGNodeRef root = t.Row(100, 100);
    YGNodeStyleSetFlexWrap(root, YGWrapWrap);
    YGNodeStyleSetGap(root, c.gutter, c.gutter == YGGutterColumn ? 10 : 5);
    if (c.gutter == YGGutterAll)
      YGNodeStyleSetGap(root, YGGutterColumn, 10);  // the specific gutter wins over all
    t.Node(root, 30, 20);
    YGNodeRef second = t.Node(root, 30, 20);
    YGNodeRef wrapped = t.Node(root, 50, 20);
    Layout(root);
    EXPECT_EQ(YGNodeLayoutGetLeft(second), c.secondLeft);
    EXPECT_EQ(YGNodeLayoutGetTop(wrapped), c.secondLineTop);
  }
}

// Padding of 10 leaves a content box of 180 by 80. The child is then 90 by 40 at 10 + 9 = 19, its
// padding of 18 lies inside the 90, and a basis of 25% gives 45.
TEST(FlexLayout, PercentsResolveAgainstTheParentsContentBox) {
  Tree t;
  YGNodeRef root = t.Row(200, 100);
  YGNodeStyleSetPadding(root, YGEdgeAll, 10);
  YGNodeRef child = t.Node(root);
  YGNodeStyleSetWidthPercent(child, 50);
  YGNodeStyleSetHeightPercent(child, 50);
  YGNodeStyleSetPaddingPercent(child, YGEdgeLeft, 10);
  YGNodeStyleSetMarginPercent(child, YGEdgeLeft, 5);
  YGNodeRef basis = t.Node(root);
  YGNodeStyleSetFlexBasisPercent(basis, 25);
  Layout(root);
  ExpectBox(child, {19, 10, 90, 40});  // margin 5% of 180 = 9
  EXPECT_EQ(YGNodeLayoutGetPadding(child, YGEdgeLeft), 18);
  EXPECT_EQ(YGNodeLayoutGetMargin(child, YGEdgeLeft), 9);
  EXPECT_EQ(YGNodeLayoutGetWidth(basis), 45);
}

// An item of 20 in a square of 100 leaves 80 on both axes. One auto margin takes all of it and two
// opposite ones take 40 each. The first row names its edge twice because it has a single auto
// margin.
TEST(FlexLayout, AutoMarginsTakeTheFreeSpace) {
  struct Case {
    YGEdge edges[2];
    float left, top;
  } cases[] = {
      {{YGEdgeLeft, YGEdgeLeft}, 80, 0},
      {{YGEdgeLeft, YGEdgeRight}, 40, 0},
      {{YGEdgeTop, YGEdgeBottom}, 80, 40},  // main axis still justified
      {{YGEdgeAll, YGEdgeAll}, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edges[0]);
    Tree t;
    YGNodeRef root = t.Row(100, 100);
    YGNodeStyleSetJustifyContent(root, YGJustifyFlexEnd);  // ignored once a main-axis margin is auto
    YGNodeRef a = t.Node(root, 20, 20);
    YGNodeStyleSetMarginAuto(a, c.edges[0]);
    YGNodeStyleSetMarginAuto(a, c.edges[1]);
    Layout(root);
    ExpectBox(a, {c.left, c.top, 20, 20});
  }
}

// Insets count from the inside of the border, not from the padding. The left one gives 2 + 5 = 7
// and the right one 100 - 2 - 5 - 10 = 83.
TEST(FlexLayout, AbsoluteChildrenUseInsetsAndTakeNoSpace) {
  Tree t;
  YGNodeRef root = t.Node(nullptr, 100, 100);
  YGNodeStyleSetBorder(root, YGEdgeAll, 2);
  YGNodeStyleSetPadding(root, YGEdgeAll, 8);
  YGNodeRef flow = t.Node(root, NAN, 10);
  auto absolute = [&]() {
    YGNodeRef n = t.Node(root);
    YGNodeStyleSetPositionType(n, YGPositionTypeAbsolute);
    return n;
  };
  YGNodeRef topLeft = absolute();
  YGNodeStyleSetPosition(topLeft, YGEdgeLeft, 5);
  YGNodeStyleSetPosition(topLeft, YGEdgeTop, 5);
  YGNodeStyleSetWidth(topLeft, 10);
  YGNodeStyleSetHeight(topLeft, 10);
  YGNodeRef bottomRight = absolute();
  YGNodeStyleSetPosition(bottomRight, YGEdgeRight, 5);
  YGNodeStyleSetPosition(bottomRight, YGEdgeBottom, 5);
  YGNodeStyleSetWidth(bottomRight, 10);
  YGNodeStyleSetHeight(bottomRight, 10);
  YGNodeRef spanned = absolute();
  // Both sides are fixed and no width is set, so the width follows: 96 - 10 - 10 = 76. The top is
  // 50% of 96 plus the border: 48 + 2 = 50.
  YGNodeStyleSetPosition(spanned, YGEdgeHorizontal, 10);
  YGNodeStyleSetPositionPercent(spanned, YGEdgeTop, 50);
  YGNodeStyleSetHeight(spanned, 4);
  Layout(root);
  ExpectBox(flow, {10, 10, 80, 10});  // the absolutes take no space
  ExpectBox(topLeft, {7, 7, 10, 10});
  ExpectBox(bottomRight, {83, 83, 10, 10});
  ExpectBox(spanned, {12, 50, 76, 4});  // padding box 96 wide and high
}

// The insets move the box after it has been laid out, so the stretched width stays 100. With no
// top set, a bottom inset of 3 moves it up, to -3.
TEST(FlexLayout, RelativeInsetsOffsetTheBox) {
  Tree t;
  YGNodeRef root = t.Node(nullptr, 100, 100);
  YGNodeRef a = t.Node(root, NAN, 10);
  YGNodeStyleSetPosition(a, YGEdgeLeft, 5);
  YGNodeStyleSetPosition(a, YGEdgeRight, 50);  // left wins
  YGNodeStyleSetPosition(a, YGEdgeBottom, 3);
  Layout(root);
  ExpectBox(a, {5, -3, 100, 10});
}

// The ratio is width over height, so 40 wide gives 20 high and 30 high gives 60 wide. Both
// containers align to the start, because stretching would otherwise settle the missing side. The
// second container is a root of its own and needs its own layout call.
TEST(FlexLayout, AspectRatioGivesTheMissingSide) {
  Tree t;
  YGNodeRef root = t.Row(100, 100);
  YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
  YGNodeRef wide = t.Node(root, 40);
  YGNodeStyleSetAspectRatio(wide, 2);
  YGNodeRef column = t.Node(nullptr, 100, 100);
  YGNodeStyleSetAlignItems(column, YGAlignFlexStart);
  YGNodeRef tall = t.Node(column, NAN, 30);
  YGNodeStyleSetAspectRatio(tall, 2);
  Layout(root);
  Layout(column);
  ExpectBox(wide, {0, 0, 40, 20});
  ExpectBox(tall, {0, 0, 60, 30});
}

// The hidden node's set size of 50 is ignored, so the two growing items share the full 100. The
// zero layout reaches its child too, despite that child's own size.
TEST(FlexLayout, DisplayNoneTakesNoSpaceAndHasZeroLayout) {
  Tree t;
  YGNodeRef root = t.Row(100, 10);
  YGNodeRef a = t.Node(root);
  YGNodeStyleSetFlexGrow(a, 1);
  YGNodeRef hidden = t.Node(root, 50, 5);
  YGNodeRef inner = t.Node(hidden, 5, 5);
  YGNodeStyleSetDisplay(hidden, YGDisplayNone);
  YGNodeRef c = t.Node(root);
  YGNodeStyleSetFlexGrow(c, 1);
  Layout(root);
  ExpectBox(a, {0, 0, 50, 10});
  ExpectBox(c, {50, 0, 50, 10});
  ExpectBox(hidden, {0, 0, 0, 0});
  ExpectBox(inner, {0, 0, 0, 0});
}

// From right to left, start means the right side: 100 - 5 padding - 10 margin - 20 width puts the
// first item at 65, and the second follows to its left at 35. The start margin therefore reads
// back as the right one.
TEST(FlexLayout, RightToLeftFlipsRowsAndStartEnd) {
  Tree t;
  YGNodeRef root = t.Row(100, 10);
  YGNodeStyleSetPadding(root, YGEdgeStart, 5);
  YGNodeRef a = t.Node(root, 20);
  YGNodeStyleSetMargin(a, YGEdgeStart, 10);
  YGNodeRef b = t.Node(root, 30);
  YGNodeCalculateLayout(root, NAN, NAN, YGDirectionRTL);
  EXPECT_EQ(YGNodeLayoutGetDirection(a), YGDirectionRTL);
  ExpectBox(a, {65, 0, 20, 10});
  ExpectBox(b, {35, 0, 30, 10});
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeRight), 10);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeStart), 10);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeLeft), 0);
  EXPECT_EQ(YGNodeLayoutGetPadding(root, YGEdgeRight), 5);

  YGNodeStyleSetDirection(root, YGDirectionLTR);  // the node's own direction wins over the owner's
  YGNodeCalculateLayout(root, NAN, NAN, YGDirectionRTL);
  ExpectBox(a, {15, 0, 20, 10});
}

// Three overlapping margins are set: left reads its own 3, right falls back to the horizontal 2
// and top to the general 1.
TEST(FlexLayout, EdgePrecedenceIsSpecificThenAxisThenAll) {
  Tree t;
  YGNodeRef root = t.Node(nullptr, 100, 100);
  YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
  YGNodeRef a = t.Node(root, 10, 10);
  YGNodeStyleSetMargin(a, YGEdgeAll, 1);
  YGNodeStyleSetMargin(a, YGEdgeHorizontal, 2);
  YGNodeStyleSetMargin(a, YGEdgeLeft, 3);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeLeft), 3);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeRight), 2);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeTop), 1);
  // From left to right, start and left are the same side, and the start value takes precedence
  // over the left one.
  YGNodeStyleSetMargin(a, YGEdgeStart, 4);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetMargin(a, YGEdgeLeft), 4);
  EXPECT_EQ(YGNodeLayoutGetLeft(a), 4);
}

// Each item is 33.33 wide. At scale 1 the edges 33.33 and 66.67 round to 33 and 67, so the middle
// item is 34. At scale 2 they round to halves, 33.5 and 66.5. Scale 0 turns rounding off, hence
// the tolerance.
TEST(FlexLayout, RoundingFollowsThePointScaleFactor) {
  struct Case {
    float scale;
    float left[3], width[3];
    float tolerance;
  } cases[] = {
      {1, {0, 33, 67}, {33, 34, 33}, 0},
      {2, {0, 33.5f, 66.5f}, {33.5f, 33, 33.5f}, 0},
      {0, {0, 33.3333f, 66.6667f}, {33.3333f, 33.3333f, 33.3333f}, 1e-3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Tree t;
    YGConfigSetPointScaleFactor(t.config(), c.scale);
    EXPECT_EQ(YGConfigGetPointScaleFactor(t.config()), c.scale);
    YGNodeRef root = t.Row(100, 10);
    YGNodeRef items[3];
    for (YGNodeRef& n : items) {
      n = t.Node(root);
      YGNodeStyleSetFlexGrow(n, 1);
    }
    Layout(root);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(YGNodeLayoutGetLeft(items[i]), c.left[i], c.tolerance);
      EXPECT_NEAR(YGNodeLayoutGetWidth(items[i]), c.width[i], c.tolerance);
    }
    // The distance from the parent's right edge is 0, so rounding the single edges has not lost or
    // added width in total.
    EXPECT_NEAR(YGNodeLayoutGetRight(items[2]), 0, c.tolerance);
  }
}

// Runs several layouts on one tree with a change before each, so a result kept from an earlier
// pass would show up as a wrong position.
TEST(FlexLayout, ALaterLayoutFollowsChangesToTheTree) {
  Tree t;
  YGNodeRef root = t.Row(100, 10);
  YGNodeRef a = t.Node(root, 20);
  YGNodeRef b = t.Node(root, 20);
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetLeft(b), 20);
  YGNodeStyleSetWidth(a, 50);  // a sibling's style
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetLeft(b), 50);
  YGNodeRemoveChild(root, a);  // a child taken out and put back at the end
  Layout(root);
  EXPECT_EQ(YGNodeLayoutGetLeft(b), 0);
  // Index 1 places it after the remaining child, so the order is now reversed and it starts at 20.
  // Removal had only detached it; the node and its width of 50 were kept.
  YGNodeInsertChild(root, a, 1);
  Layout(root);
  ExpectBox(a, {20, 0, 50, 10});
  YGNodeCalculateLayout(root, NAN, NAN, YGDirectionRTL);  // the owner's direction
  // From the right, the first item takes 80 to 100 and this one the 50 before it, starting at 30.
  ExpectBox(a, {30, 0, 50, 10});
  YGNodeStyleSetWidth(root, 200);  // the owner's size
  YGNodeCalculateLayout(root, NAN, NAN, YGDirectionLTR);
  ExpectBox(a, {20, 0, 50, 10});
  // In the widened row the item ends at 70, which leaves 200 - 70 = 130 to its right.
  EXPECT_EQ(YGNodeLayoutGetRight(a), 130);
}

}  // namespace flex_layout_test
