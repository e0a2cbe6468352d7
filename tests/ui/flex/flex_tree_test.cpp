// The flex engine's tree calls, defaults, guarded calls and measure
// functions.
#include "runner/ui/flex/flex.h"

#include <gtest/gtest.h>

#include <cmath>

namespace flex_tree_test {

// Ledger for one measured leaf, which MeasureText reaches through the node's context pointer. The
// counter goes up on each call, while the sizes and modes keep the arguments of the first call
// only, so later questions in the same layout can't overwrite what a test checks. Tests keep it on
// the stack, so it must outlive each layout of the leaf that points to it.
struct Recorder {
  int calls = 0;
  float width = 0, height = 0;
  YGMeasureMode widthMode = YGMeasureModeUndefined, heightMode = YGMeasureModeUndefined;
};

// Text-like content: 50 wide and 10 high, or wrapped onto more lines when
// the width is capped.
YGSize MeasureText(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                   YGMeasureMode heightMode) {
  // The pointer is used without a check, so a leaf must have a Recorder as its context before it
  // is laid out. The guarded insertion test sets this function on a node without a context, but
  // never lays that node out.
  auto* r = static_cast<Recorder*>(YGNodeGetContext(node));
  if (++r->calls == 1) {  // the first question: the leaf's flex basis
    r->width = width;
    r->height = height;
    r->widthMode = widthMode;
    r->heightMode = heightMode;
  }
  // Only a cap below 50 wraps: at most 30 gives 30 by 20, at most 200 gives 50 by 10. With an
  // exact width the answer is still 50, and it is the layout that makes the box 200 wide.
  if (widthMode == YGMeasureModeAtMost && width < 50)
    return YGSize{width, 20};
  return YGSize{50, 10};
}

TEST(FlexTree, NewNodesHaveYogasDefaults) {
  YGConfigRef config = YGConfigNew();
  YGNodeRef n = YGNodeNewWithConfig(config);
  EXPECT_EQ(YGConfigGetPointScaleFactor(config), 1);
  EXPECT_EQ(YGNodeStyleGetFlexDirection(n), YGFlexDirectionColumn);
  EXPECT_EQ(YGNodeStyleGetAlignItems(n), YGAlignStretch);
  EXPECT_EQ(YGNodeStyleGetAlignContent(n), YGAlignFlexStart);
  EXPECT_EQ(YGNodeStyleGetAlignSelf(n), YGAlignAuto);
  EXPECT_EQ(YGNodeStyleGetJustifyContent(n), YGJustifyFlexStart);
  EXPECT_EQ(YGNodeStyleGetFlexShrink(n), 0);
  EXPECT_EQ(YGNodeStyleGetFlexBasis(n).unit, YGUnitAuto);
  EXPECT_EQ(YGNodeStyleGetPositionType(n), YGPositionTypeRelative);
  EXPECT_EQ(YGNodeStyleGetDirection(n), YGDirectionInherit);
  EXPECT_EQ(YGNodeStyleGetFlexWrap(n), YGWrapNoWrap);
  EXPECT_EQ(YGNodeStyleGetDisplay(n), YGDisplayFlex);
  // NaN is unequal to itself, so an unset number has to be tested with isnan; EXPECT_EQ against
  // NAN would fail even when the value is right.
  EXPECT_TRUE(std::isnan(YGNodeStyleGetFlex(n)));
  EXPECT_TRUE(std::isnan(YGNodeStyleGetMinWidth(n).value));
  EXPECT_EQ(YGNodeStyleGetMinWidth(n).unit, YGUnitUndefined);
  EXPECT_TRUE(std::isnan(YGNodeStyleGetAspectRatio(n)));
  EXPECT_TRUE(std::isnan(YGNodeStyleGetGap(n, YGGutterRow)));

  // Setting NaN clears a length.
  YGNodeStyleSetMinWidth(n, 5);
  // Seeing points here first proves that the setter worked, so the undefined unit below must come
  // from the clearing.
  EXPECT_EQ(YGNodeStyleGetMinWidth(n).unit, YGUnitPoint);
  YGNodeStyleSetMinWidth(n, NAN);
  EXPECT_EQ(YGNodeStyleGetMinWidth(n).unit, YGUnitUndefined);
  YGNodeStyleSetMargin(n, YGEdgeTop, 3);
  YGNodeStyleSetMargin(n, YGEdgeTop, NAN);
  EXPECT_EQ(YGNodeStyleGetMargin(n, YGEdgeTop).unit, YGUnitUndefined);
  YGNodeFree(n);
  YGConfigFree(config);
}

// Each setter gets a number just outside its enumeration, such as 4 where the flex directions run
// from 0 to 3, or -1 below the first value. The getters must then still report the defaults.
TEST(FlexTree, OutOfRangeNumbersLeaveTheNodeAlone) {
  YGConfigRef config = YGConfigNew();
  YGNodeRef n = YGNodeNewWithConfig(config);
  YGNodeStyleSetFlexDirection(n, static_cast<YGFlexDirection>(4));
  YGNodeStyleSetAlignItems(n, static_cast<YGAlign>(-1));
  YGNodeStyleSetAlignSelf(n, static_cast<YGAlign>(9));
  YGNodeStyleSetJustifyContent(n, static_cast<YGJustify>(6));
  YGNodeStyleSetFlexWrap(n, static_cast<YGWrap>(3));
  YGNodeStyleSetDisplay(n, static_cast<YGDisplay>(2));
  YGNodeStyleSetPositionType(n, static_cast<YGPositionType>(3));
  YGNodeStyleSetDirection(n, static_cast<YGDirection>(3));
  YGNodeStyleSetMargin(n, static_cast<YGEdge>(9), 5);
  YGNodeStyleSetPadding(n, static_cast<YGEdge>(-1), 5);
  YGNodeStyleSetGap(n, static_cast<YGGutter>(3), 5);
  EXPECT_EQ(YGNodeStyleGetFlexDirection(n), YGFlexDirectionColumn);
  EXPECT_EQ(YGNodeStyleGetAlignItems(n), YGAlignStretch);
  EXPECT_EQ(YGNodeStyleGetAlignSelf(n), YGAlignAuto);
  EXPECT_EQ(YGNodeStyleGetJustifyContent(n), YGJustifyFlexStart);
  EXPECT_EQ(YGNodeStyleGetFlexWrap(n), YGWrapNoWrap);
  EXPECT_EQ(YGNodeStyleGetDisplay(n), YGDisplayFlex);
  EXPECT_EQ(YGNodeStyleGetPositionType(n), YGPositionTypeRelative);
  EXPECT_EQ(YGNodeStyleGetDirection(n), YGDirectionInherit);
  // The getter is asked about the same bad edge and has to answer with an undefined length.
  EXPECT_EQ(YGNodeStyleGetMargin(n, static_cast<YGEdge>(9)).unit, YGUnitUndefined);
  // A layout after the refused calls shows that the node is still usable: the root fills the
  // offered width of 10.
  YGNodeCalculateLayout(n, 10, 10, YGDirectionLTR);
  EXPECT_EQ(YGNodeLayoutGetWidth(n), 10);
  YGNodeFree(n);
  YGConfigFree(config);
}

TEST(FlexTree, GuardedInsertionsAreRefusedWithoutChange) {
  YGConfigRef config = YGConfigNew();
  YGNodeRef a = YGNodeNewWithConfig(config);
  YGNodeRef b = YGNodeNewWithConfig(config);
  YGNodeRef c = YGNodeNewWithConfig(config);
  YGNodeRef other = YGNodeNewWithConfig(config);
  YGNodeInsertChild(a, b, 0);
  // The chain is now a over b over c, which the refusals below depend on.
  YGNodeInsertChild(b, c, 5);  // past the end appends
  ASSERT_EQ(YGNodeGetOwner(c), b);

  YGNodeInsertChild(c, a, 0);  // an ancestor: would make a cycle
  YGNodeInsertChild(b, b, 0);  // itself
  // A node has one owner at a time, so c would first have to be removed from b.
  YGNodeInsertChild(other, c, 0);  // c already has an owner
  // Each refusal is checked from both ends: the would-be parent's child count and the child's
  // owner. The one child counted in b is c.
  EXPECT_EQ(YGNodeGetChildCount(c), 0u);
  EXPECT_EQ(YGNodeGetChildCount(b), 1u);
  EXPECT_EQ(YGNodeGetChildCount(other), 0u);
  EXPECT_EQ(YGNodeGetOwner(a), nullptr);
  EXPECT_EQ(YGNodeGetOwner(c), b);

  // A measured leaf takes no children, and a parent takes no measure function.
  YGNodeSetMeasureFunc(other, MeasureText);
  YGNodeRef loose = YGNodeNewWithConfig(config);
  YGNodeInsertChild(other, loose, 0);
  EXPECT_EQ(YGNodeGetChildCount(other), 0u);
  // a still owns b at this point, which is why the function must not be stored.
  YGNodeSetMeasureFunc(a, MeasureText);
  EXPECT_FALSE(YGNodeHasMeasureFunc(a));

  // Marking dirty without a measure function is ignored.
  YGNodeCalculateLayout(a, 10, 10, YGDirectionLTR);
  // The layout just before has left the node not dirty, so a dirty flag seen now could only come
  // from this call.
  YGNodeMarkDirty(a);
  EXPECT_FALSE(YGNodeIsDirty(a));

  // Freeing a middle node leaves its child a root and its owner without it.
  YGNodeFree(b);
  EXPECT_EQ(YGNodeGetOwner(c), nullptr);
  EXPECT_EQ(YGNodeGetChildCount(a), 0u);
  // This insertion works only because freeing b cleared c's owner; otherwise it would be refused
  // like the one into the other parent above.
  YGNodeInsertChild(a, c, 0);
  YGNodeRemoveAllChildren(a);
  EXPECT_EQ(YGNodeGetOwner(c), nullptr);
  // Removing children detaches them without freeing them, so c is still freed here. b is absent
  // because it is already gone.
  for (YGNodeRef n : {a, c, other, loose})
    YGNodeFree(n);
  YGConfigFree(config);
}

// The root is a column, so the leaf's width lies on the cross axis and alignment picks the mode.
// Stretch in a known width asks with exactly that width, flex-start turns it into a cap, and a NaN
// root width leaves it undefined. The height question has no limit in any case, because the root's
// height is NaN.
TEST(FlexTree, MeasuredLeafGetsEachMode) {
  struct Case {
    YGAlign align;
    float rootWidth;
    YGMeasureMode widthMode;
    float width, height;  // the leaf's box
  } cases[] = {
      {YGAlignStretch, 200, YGMeasureModeExactly, 200, 10},
      {YGAlignFlexStart, 200, YGMeasureModeAtMost, 50, 10},
      {YGAlignFlexStart, 30, YGMeasureModeAtMost, 30, 20},
      {YGAlignFlexStart, NAN, YGMeasureModeUndefined, 50, 10},
  };
  // Each case builds a new tree and a new Recorder, so the call count starts at zero and no
  // earlier layout result can answer for the leaf.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.align << " " << c.rootWidth);
    YGConfigRef config = YGConfigNew();
    YGNodeRef root = YGNodeNewWithConfig(config);
    YGNodeStyleSetAlignItems(root, c.align);
    YGNodeRef leaf = YGNodeNewWithConfig(config);
    Recorder r;
    YGNodeSetContext(leaf, &r);
    YGNodeSetMeasureFunc(leaf, MeasureText);
    YGNodeInsertChild(root, leaf, 0);
    YGNodeCalculateLayout(root, c.rootWidth, NAN, YGDirectionLTR);
    EXPECT_EQ(r.widthMode, c.widthMode);
    EXPECT_EQ(r.heightMode, YGMeasureModeUndefined);
    EXPECT_EQ(YGNodeLayoutGetWidth(leaf), c.width);
    EXPECT_EQ(YGNodeLayoutGetHeight(leaf), c.height);
    YGNodeFree(leaf);
    YGNodeFree(root);
    YGConfigFree(config);
  }
}

TEST(FlexTree, OnlyDirtyLeavesAreMeasuredAgain) {
  YGConfigRef config = YGConfigNew();
  YGNodeRef root = YGNodeNewWithConfig(config);
  YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
  Recorder first, second;
  YGNodeRef leaves[2];
  Recorder* recorders[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    leaves[i] = YGNodeNewWithConfig(config);
    YGNodeSetContext(leaves[i], recorders[i]);
    YGNodeSetMeasureFunc(leaves[i], MeasureText);
    YGNodeInsertChild(root, leaves[i], static_cast<size_t>(i));
  }
  YGNodeCalculateLayout(root, 300, 100, YGDirectionLTR);
  EXPECT_FALSE(YGNodeIsDirty(root));
  // The counts are saved instead of compared with a fixed number, since one layout may ask a leaf
  // more than once.
  int before[2] = {first.calls, second.calls};
  EXPECT_GT(before[0], 0);
  // The first leaf measures 50 wide and the row has no gap, so the second one starts at 50.
  EXPECT_EQ(YGNodeLayoutGetLeft(leaves[1]), 50);

  // The same sizes with nothing dirty must be answered from stored results, without a single
  // measure call.
  YGNodeCalculateLayout(root, 300, 100, YGDirectionLTR);
  EXPECT_EQ(first.calls, before[0]);
  EXPECT_EQ(second.calls, before[1]);

  YGNodeMarkDirty(leaves[1]);
  EXPECT_TRUE(YGNodeIsDirty(leaves[1]));
  // The mark has to climb to the root, or the next layout would take the whole tree as unchanged
  // and never reach the leaf.
  EXPECT_TRUE(YGNodeIsDirty(root));
  YGNodeCalculateLayout(root, 300, 100, YGDirectionLTR);
  EXPECT_EQ(first.calls, before[0]);
  EXPECT_GT(second.calls, before[1]);
  for (YGNodeRef n : leaves)
    YGNodeFree(n);
  YGNodeFree(root);
  YGConfigFree(config);
}

// What a measure function that runs game code does to the tree it is in.
struct Meddler {
  YGNodeRef root;
  YGNodeRef victim;  // freed from inside the measure function
  YGNodeRef stray;   // inserted from inside it
  // Limits the meddling to the first call. The layout may measure a leaf again, and a second round
  // would free the victim twice.
  bool done = false;
};

// Attacks what the running layout is working on: a sibling of the leaf, the root's child list, the
// leaf itself and the layout call. It then returns a normal size so that the outer layout can
// finish.
YGSize MeasureAndMeddle(YGNodeConstRef node, float, YGMeasureMode, float, YGMeasureMode) {
  auto* m = static_cast<Meddler*>(YGNodeGetContext(node));
  if (!m->done) {
    m->done = true;
    YGNodeFree(m->victim);
    YGNodeInsertChild(m->root, m->stray, 0);
    YGNodeRemoveChild(m->root, const_cast<YGNodeRef>(node));
    // If this nested call were to run, it would size the root to 1, which the test's check for 100
    // would show.
    YGNodeCalculateLayout(m->root, 1, 1, YGDirectionLTR);
  }
  return YGSize{10, 10};
}

TEST(FlexTree, AMeasureFunctionCannotPullTheTreeFromUnderTheLayout) {
  YGConfigRef config = YGConfigNew();
  YGNodeRef root = YGNodeNewWithConfig(config);
  YGNodeStyleSetFlexDirection(root, YGFlexDirectionRow);
  YGNodeStyleSetAlignItems(root, YGAlignFlexStart);
  YGNodeRef leaf = YGNodeNewWithConfig(config);
  YGNodeRef victim = YGNodeNewWithConfig(config);
  YGNodeRef victimChild = YGNodeNewWithConfig(config);
  // The victim gets a child so that the delayed free also has to detach a subtree.
  YGNodeInsertChild(victim, victimChild, 0);
  YGNodeRef stray = YGNodeNewWithConfig(config);
  Meddler m{root, victim, stray};
  YGNodeSetContext(leaf, &m);
  YGNodeSetMeasureFunc(leaf, MeasureAndMeddle);
  YGNodeInsertChild(root, leaf, 0);
  YGNodeInsertChild(root, victim, 1);
  YGNodeStyleSetWidth(victimChild, 5);
  YGNodeCalculateLayout(root, 100, 100, YGDirectionLTR);
  ASSERT_TRUE(m.done);
  // The free took effect at the layout's end; the rest was refused.
  ASSERT_EQ(YGNodeGetChildCount(root), 1u);
  // With one child left, finding the leaf at index 0 shows three things: the victim is gone, the
  // leaf was not removed and the stray did not get in.
  EXPECT_EQ(YGNodeGetChild(root, 0), leaf);
  EXPECT_EQ(YGNodeGetOwner(stray), nullptr);
  EXPECT_EQ(YGNodeGetOwner(victimChild), nullptr);
  EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 10);
  EXPECT_EQ(YGNodeLayoutGetWidth(root), 100);
  // Layout works again once the first one is over.
  YGNodeStyleSetWidth(root, 50);
  // The root's own width of 50 wins over the offered 100. If layouts were still refused, the old
  // 100 would remain.
  YGNodeCalculateLayout(root, 100, 100, YGDirectionLTR);
  EXPECT_EQ(YGNodeLayoutGetWidth(root), 50);
  // The victim is missing from this list because the measure function has already freed it.
  for (YGNodeRef n : {leaf, victimChild, stray, root})
    YGNodeFree(n);
  YGConfigFree(config);
}

}  // namespace flex_tree_test
