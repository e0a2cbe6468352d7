// Our flex layout engine: a tree of boxes laid out by the CSS flexbox rules,
// with Yoga's defaults, enumeration numbers and function names so that code
// written against Yoga reads directly against it. Links nothing of the runner.
// Calls never abort: refused operations return without change and
// out-of-range enumeration, edge and gutter numbers are ignored.
#pragma once

#include <cstddef>
#include <cstdint>

enum YGAlign : int32_t {
  YGAlignAuto = 0, YGAlignFlexStart = 1, YGAlignCenter = 2, YGAlignFlexEnd = 3, YGAlignStretch = 4,
  YGAlignBaseline = 5, YGAlignSpaceBetween = 6, YGAlignSpaceAround = 7, YGAlignSpaceEvenly = 8
};
enum YGJustify : int32_t {
  YGJustifyFlexStart = 0, YGJustifyCenter = 1, YGJustifyFlexEnd = 2, YGJustifySpaceBetween = 3,
  YGJustifySpaceAround = 4, YGJustifySpaceEvenly = 5
};
enum YGFlexDirection : int32_t {
  YGFlexDirectionColumn = 0, YGFlexDirectionColumnReverse = 1, YGFlexDirectionRow = 2, YGFlexDirectionRowReverse = 3
};
enum YGWrap : int32_t { YGWrapNoWrap = 0, YGWrapWrap = 1, YGWrapWrapReverse = 2 };
enum YGDisplay : int32_t { YGDisplayFlex = 0, YGDisplayNone = 1 };
enum YGPositionType : int32_t { YGPositionTypeStatic = 0, YGPositionTypeRelative = 1, YGPositionTypeAbsolute = 2 };
enum YGDirection : int32_t { YGDirectionInherit = 0, YGDirectionLTR = 1, YGDirectionRTL = 2 };
enum YGEdge : int32_t {
  YGEdgeLeft = 0, YGEdgeTop = 1, YGEdgeRight = 2, YGEdgeBottom = 3, YGEdgeStart = 4, YGEdgeEnd = 5,
  YGEdgeHorizontal = 6, YGEdgeVertical = 7, YGEdgeAll = 8
};
enum YGGutter : int32_t { YGGutterColumn = 0, YGGutterRow = 1, YGGutterAll = 2 };
enum YGUnit : int32_t { YGUnitUndefined = 0, YGUnitPoint = 1, YGUnitPercent = 2, YGUnitAuto = 3 };
enum YGMeasureMode : int32_t { YGMeasureModeUndefined = 0, YGMeasureModeExactly = 1, YGMeasureModeAtMost = 2 };

struct YGValue {
  float value;
  YGUnit unit;
};

struct YGSize {
  float width;
  float height;
};

struct YGConfig;
struct YGNode;
using YGConfigRef = YGConfig*;
using YGNodeRef = YGNode*;
using YGNodeConstRef = const YGNode*;

// A leaf's content size for the available width and height under their modes
// (an undefined mode comes with a NaN size). Called during layout only.
using YGMeasureFunc = YGSize (*)(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);

// The shared settings: the point scale factor rounds layouts to its grid
// (1 at creation; 0 turns rounding off).
YGConfigRef YGConfigNew();
void YGConfigFree(YGConfigRef config);
void YGConfigSetPointScaleFactor(YGConfigRef config, float pixelsInPoint);
float YGConfigGetPointScaleFactor(YGConfigRef config);

// Nodes: made from a configuration, freed alone (its children become roots
// and its owner forgets it).
YGNodeRef YGNodeNewWithConfig(YGConfigRef config);
void YGNodeFree(YGNodeRef node);
void YGNodeSetContext(YGNodeRef node, void* context);
void* YGNodeGetContext(YGNodeConstRef node);

// The tree. Insertion is refused without change for a child that has an
// owner, a parent with a measure function and a child that is the parent or
// one of its ancestors; an index past the end appends.
void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, size_t index);
void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child);
void YGNodeRemoveAllChildren(YGNodeRef node);
size_t YGNodeGetChildCount(YGNodeConstRef node);
YGNodeRef YGNodeGetChild(YGNodeRef node, size_t index);
YGNodeRef YGNodeGetOwner(YGNodeRef node);

// Measure functions go on leaves only (refused on a node with children).
void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measureFunc);
bool YGNodeHasMeasureFunc(YGNodeConstRef node);
// Marks a measured leaf for re-measurement; ignored on other nodes.
void YGNodeMarkDirty(YGNodeRef node);
bool YGNodeIsDirty(YGNodeConstRef node);

// Lays out the tree under node within the available size (NaN for none).
void YGNodeCalculateLayout(YGNodeRef node, float availableWidth, float availableHeight, YGDirection ownerDirection);

// The computed layout: position relative to the owner's border box (right
// and bottom measured from the owner's far edges), size, resolved direction,
// and the computed margin, border and padding per edge (start and end by the
// resolved direction). The width and height are NaN until the node is laid
// out, and again once it is taken out of its owner.
float YGNodeLayoutGetLeft(YGNodeConstRef node);
float YGNodeLayoutGetTop(YGNodeConstRef node);
float YGNodeLayoutGetRight(YGNodeConstRef node);
float YGNodeLayoutGetBottom(YGNodeConstRef node);
float YGNodeLayoutGetWidth(YGNodeConstRef node);
float YGNodeLayoutGetHeight(YGNodeConstRef node);
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node);
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node);
float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge);
float YGNodeLayoutGetBorder(YGNodeConstRef node, YGEdge edge);
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge);

// Style. An unset length reads NaN (undefined); setting NaN clears it.
void YGNodeStyleSetDirection(YGNodeRef node, YGDirection value);
YGDirection YGNodeStyleGetDirection(YGNodeConstRef node);
void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection value);
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node);
void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify value);
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node);
void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node);
void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node);
void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign value);
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node);
void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType value);
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node);
void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap value);
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node);
void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay value);
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node);

void YGNodeStyleSetFlex(YGNodeRef node, float flex);
float YGNodeStyleGetFlex(YGNodeConstRef node);
void YGNodeStyleSetFlexGrow(YGNodeRef node, float flexGrow);
float YGNodeStyleGetFlexGrow(YGNodeConstRef node);
void YGNodeStyleSetFlexShrink(YGNodeRef node, float flexShrink);
float YGNodeStyleGetFlexShrink(YGNodeConstRef node);
void YGNodeStyleSetFlexBasis(YGNodeRef node, float flexBasis);
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float flexBasis);
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node);
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node);

void YGNodeStyleSetPosition(YGNodeRef node, YGEdge edge, float position);
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge edge, float position);
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetMargin(YGNodeRef node, YGEdge edge, float margin);
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge edge, float margin);
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge edge);
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetPadding(YGNodeRef node, YGEdge edge, float padding);
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge edge, float padding);
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetBorder(YGNodeRef node, YGEdge edge, float border);
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge edge);
void YGNodeStyleSetGap(YGNodeRef node, YGGutter gutter, float gapLength);
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter gutter);

void YGNodeStyleSetWidth(YGNodeRef node, float width);
void YGNodeStyleSetWidthPercent(YGNodeRef node, float width);
void YGNodeStyleSetWidthAuto(YGNodeRef node);
YGValue YGNodeStyleGetWidth(YGNodeConstRef node);
void YGNodeStyleSetHeight(YGNodeRef node, float height);
void YGNodeStyleSetHeightPercent(YGNodeRef node, float height);
void YGNodeStyleSetHeightAuto(YGNodeRef node);
YGValue YGNodeStyleGetHeight(YGNodeConstRef node);
void YGNodeStyleSetMinWidth(YGNodeRef node, float minWidth);
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float minWidth);
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node);
void YGNodeStyleSetMinHeight(YGNodeRef node, float minHeight);
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float minHeight);
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node);
void YGNodeStyleSetMaxWidth(YGNodeRef node, float maxWidth);
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float maxWidth);
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node);
void YGNodeStyleSetMaxHeight(YGNodeRef node, float maxHeight);
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float maxHeight);
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node);
void YGNodeStyleSetAspectRatio(YGNodeRef node, float aspectRatio);
float YGNodeStyleGetAspectRatio(YGNodeConstRef node);

namespace vn::flex {

// True while a layout runs. Measure functions may run game code, which may
// free nodes or change the tree the layout is walking: while this holds,
// freed nodes are only taken out at the layout's end, and insertions,
// removals and a nested layout are refused.
bool LayoutInProgress();

}  // namespace vn::flex
