// The flex engine's configuration, node, tree and style calls.
#include "runner/ui/flex/flex_node.h"

#include <algorithm>

using vn::flex::kValueAuto;
using vn::flex::kValueUndefined;

namespace {

// Flex nodes are built into trees, styled, laid out and read back through these calls, while the
// layout algorithm itself sits behind vn::flex::CalculateLayout. A setter compares the new value
// with the stored one and only on a change marks the node and its owners dirty for the next
// layout. Results are read from the layout record that the node carries. While a layout runs, a
// global flag makes inserting, removing and nested layouts do nothing, and a freed node is queued
// and deleted once the layout ends. The flag and the queue have no lock, so layouts and tree
// changes must not overlap between threads.
bool SameFloat(float a, float b) {
  // NaN stands for "unset" in the style and never equals itself, so without the second test
  // clearing an already clear field would count as a change.
  return a == b || (std::isnan(a) && std::isnan(b));
}

// The unit has to match as well, because undefined and auto both hold NaN and differ only there.
bool SameValue(YGValue a, YGValue b) {
  return a.unit == b.unit && SameFloat(a.value, b.value);
}

// Leaving early on an equal value keeps the node clean, so setting the same style again before
// each layout costs no new one.
template <typename T>
void SetField(YGNode* node, T& field, T value) {
  if (field == value)
    return;
  field = value;
  vn::flex::MarkDirty(node);
}

// Floats need their own version of SetField, whose plain comparison would see a change each time
// NaN is written over NaN.
void SetFloat(YGNode* node, float& field, float value) {
  if (SameFloat(field, value))
    return;
  field = value;
  vn::flex::MarkDirty(node);
}

void SetValue(YGNode* node, YGValue& field, YGValue value) {
  if (SameValue(field, value))
    return;
  field = value;
  vn::flex::MarkDirty(node);
}

// A length set to NaN is cleared to undefined.
YGValue Points(float v) {
  return std::isnan(v) ? kValueUndefined : YGValue{v, YGUnitPoint};
}

YGValue Percent(float v) {
  return std::isnan(v) ? kValueUndefined : YGValue{v, YGUnitPercent};
}

// Guards the nine-element edge arrays of Style, which are indexed directly by the edge; setters
// drop an edge outside the range and getters answer undefined.
bool ValidEdge(YGEdge edge) {
  return edge >= YGEdgeLeft && edge <= YGEdgeAll;
}

// Does for the three-element gap array what ValidEdge does for the edge arrays.
bool ValidGutter(YGGutter gutter) {
  return gutter >= YGGutterColumn && gutter <= YGGutterAll;
}

// Both ends count as valid: with last = 2, the values 0, 1 and 2 pass, while -1 and 3 are refused.
// The setters then leave the old style and the dirty flag as they were.
template <typename E>
bool InRange(E value, int last) {
  return static_cast<int>(value) >= 0 && static_cast<int>(value) <= last;
}

// Whether candidate is node or one of its owners.
bool IsSelfOrAncestor(const YGNode* node, const YGNode* candidate) {
  // The walk ends because owners never form a loop, a rule YGNodeInsertChild keeps by calling this
  // before it links two nodes.
  for (const YGNode* n = node; n != nullptr; n = n->owner)
    if (n == candidate)
      return true;
  return false;
}

}  // namespace

namespace vn::flex {
namespace {

// The layout runs on one thread at a time (the runner's main thread).
bool g_layoutRunning = false;
// Holds each node at most once, since YGNodeFree returns early for a node that already has
// freePending set.
std::vector<YGNode*> g_freedDuringLayout;

// Deletes one node, not its subtree: the children live on as roots. The owner is marked dirty
// because it has lost a child.
void FreeNow(YGNode* node) {
  if (node->owner != nullptr) {
    auto& siblings = node->owner->children;
    // The erase relies on find succeeding. That holds because owner is set and cleared together
    // with the entry in the owner's children list.
    siblings.erase(std::find(siblings.begin(), siblings.end(), node));
    MarkDirty(node->owner);
  }
  // The children lose the results worked out under this node, so that none of them reports a place
  // or size from a tree it has left.
  for (YGNode* child : node->children) {
    child->owner = nullptr;
    child->layout = Layout();
    child->cache = LayoutCache();
  }
  delete node;
}

}  // namespace

bool LayoutInProgress() {
  return g_layoutRunning;
}

void BeginLayout() {
  g_layoutRunning = true;
}

void EndLayout() {
  g_layoutRunning = false;
  // A node freed during the layout may own another freed one: each is taken
  // out of its owner before it goes.
  std::vector<YGNode*> freed;
  // Swapping leaves the shared queue empty before the first node is deleted, ready for the next
  // layout.
  freed.swap(g_freedDuringLayout);
  for (YGNode* node : freed)
    FreeNow(node);
}

// Climbs only until the first node that is already dirty, which is enough because a dirty node's
// owners are dirty too. In a chain root, A, B with A and root dirty, marking B sets B alone and
// stops at A. Code that clears the flag must keep this rule, or changes below a dirty node would
// not reach the root.
void MarkDirty(YGNode* node) {
  for (YGNode* n = node; n != nullptr && !n->dirty; n = n->owner)
    n->dirty = true;
  // Runs even if the node was dirty before, so remembered measurements cannot outlive a change to
  // it. The owners keep theirs.
  if (node != nullptr)
    node->measured.clear();
}

}  // namespace vn::flex

YGConfigRef YGConfigNew() {
  return new YGConfig();
}

void YGConfigFree(YGConfigRef config) {
  delete config;
}

// NaN and negative factors are ignored and the old one stays; zero is accepted. Nodes that use
// this configuration are not marked dirty by the change.
void YGConfigSetPointScaleFactor(YGConfigRef config, float pixelsInPoint) {
  if (config == nullptr || std::isnan(pixelsInPoint) || pixelsInPoint < 0)
    return;
  config->pointScaleFactor = pixelsInPoint;
}

float YGConfigGetPointScaleFactor(YGConfigRef config) {
  return config == nullptr ? 0.0f : config->pointScaleFactor;
}

// The node keeps the bare pointer and does not own the configuration, which therefore has to
// outlive it. A new node starts dirty and without an owner.
YGNodeRef YGNodeNewWithConfig(YGConfigRef config) {
  YGNode* node = new YGNode();
  node->config = config;
  return node;
}

// Children are not freed with the node. Null and a node already waiting to be deleted are ignored,
// so a second call during the same layout does no harm to the queue.
void YGNodeFree(YGNodeRef node) {
  if (node == nullptr || node->freePending)
    return;
  if (vn::flex::LayoutInProgress()) {
    // The layout may hold this node: it stays in the tree, measured as an
    // empty box, until the layout ends.
    node->freePending = true;
    // The caller may release the context straight after this call, so the waiting node must no
    // longer lead to it, nor call the measure function that would use it.
    node->context = nullptr;
    node->measure = nullptr;
    vn::flex::g_freedDuringLayout.push_back(node);
    return;
  }
  vn::flex::FreeNow(node);
}

void YGNodeSetContext(YGNodeRef node, void* context) {
  node->context = context;
}

void* YGNodeGetContext(YGNodeConstRef node) {
  return node->context;
}

void YGNodeInsertChild(YGNodeRef node, YGNodeRef child, size_t index) {
  // A child must first be removed from its old owner, since it can sit in one children list only.
  // A node with a measure function has to stay a leaf, and the ancestor test prevents a loop that
  // the walks up the owners would never leave.
  if (node == nullptr || child == nullptr || child->owner != nullptr || node->measure != nullptr ||
      IsSelfOrAncestor(node, child) || vn::flex::LayoutInProgress() || node->freePending || child->freePending)
    return;
  // An index past the end appends: with 3 children, index 10 becomes 3.
  index = std::min(index, node->children.size());
  node->children.insert(node->children.begin() + static_cast<std::ptrdiff_t>(index), child);
  child->owner = node;
  vn::flex::MarkDirty(node);
}

// The child is detached but not freed, and keeps its style and its own children. Nothing happens
// if it is not a direct child of node.
void YGNodeRemoveChild(YGNodeRef node, YGNodeRef child) {
  if (node == nullptr || child == nullptr || vn::flex::LayoutInProgress())
    return;
  auto it = std::find(node->children.begin(), node->children.end(), child);
  if (it == node->children.end())
    return;
  node->children.erase(it);
  child->owner = nullptr;
  // Old results belong to the former place in the tree, so both the layout and the cached answers
  // are reset.
  child->layout = vn::flex::Layout();
  child->cache = vn::flex::LayoutCache();
  vn::flex::MarkDirty(node);
}

void YGNodeRemoveAllChildren(YGNodeRef node) {
  if (node == nullptr || node->children.empty() || vn::flex::LayoutInProgress())
    return;
  for (YGNode* child : node->children) {
    child->owner = nullptr;
    child->layout = vn::flex::Layout();
    child->cache = vn::flex::LayoutCache();
  }
  node->children.clear();
  vn::flex::MarkDirty(node);
}

size_t YGNodeGetChildCount(YGNodeConstRef node) {
  return node->children.size();
}

YGNodeRef YGNodeGetChild(YGNodeRef node, size_t index) {
  return index < node->children.size() ? node->children[index] : nullptr;
}

YGNodeRef YGNodeGetOwner(YGNodeRef node) {
  return node->owner;
}

// The counterpart of the leaf rule in YGNodeInsertChild: a function is refused while there are
// children, but null is accepted at any time and clears it.
void YGNodeSetMeasureFunc(YGNodeRef node, YGMeasureFunc measureFunc) {
  if (measureFunc != nullptr && !node->children.empty())
    return;
  if (node->measure == measureFunc)
    return;
  node->measure = measureFunc;
  vn::flex::MarkDirty(node);
}

bool YGNodeHasMeasureFunc(YGNodeConstRef node) {
  return node->measure != nullptr;
}

// For content that changed without a style change, such as a leaf's measured text. Other nodes are
// ignored, as their size comes from style and children.
void YGNodeMarkDirty(YGNodeRef node) {
  if (node->measure == nullptr)
    return;
  vn::flex::MarkDirty(node);
}

bool YGNodeIsDirty(YGNodeConstRef node) {
  return node->dirty;
}

void YGNodeCalculateLayout(YGNodeRef node, float availableWidth, float availableHeight, YGDirection ownerDirection) {
  // A nested call from a measure function must stop here; otherwise its Bracket would end the
  // outer layout early and delete nodes that layout may still hold.
  if (node == nullptr || vn::flex::LayoutInProgress() || node->freePending)
    return;
  struct Bracket {
    Bracket() { vn::flex::BeginLayout(); }
    ~Bracket() { vn::flex::EndLayout(); }  // also when a measure function throws
  } bracket;
  vn::flex::CalculateLayout(node, availableWidth, availableHeight, ownerDirection);
}

float YGNodeLayoutGetLeft(YGNodeConstRef node) { return node->layout.position[0]; }
float YGNodeLayoutGetTop(YGNodeConstRef node) { return node->layout.position[1]; }
float YGNodeLayoutGetRight(YGNodeConstRef node) { return node->layout.position[2]; }
float YGNodeLayoutGetBottom(YGNodeConstRef node) { return node->layout.position[3]; }
float YGNodeLayoutGetWidth(YGNodeConstRef node) { return node->layout.dimension[0]; }
float YGNodeLayoutGetHeight(YGNodeConstRef node) { return node->layout.dimension[1]; }
YGDirection YGNodeLayoutGetDirection(YGNodeConstRef node) { return node->layout.direction; }
bool YGNodeLayoutGetHadOverflow(YGNodeConstRef node) { return node->layout.hadOverflow; }

namespace {

// A computed per-edge value; start and end follow the resolved direction,
// the combined edges have no single answer.
float LayoutEdge(YGNodeConstRef node, const float (&edges)[4], YGEdge edge) {
  bool rtl = node->layout.direction == YGDirectionRTL;
  switch (edge) {
    case YGEdgeLeft: return edges[0];
    case YGEdgeTop: return edges[1];
    case YGEdgeRight: return edges[2];
    case YGEdgeBottom: return edges[3];
    case YGEdgeStart: return rtl ? edges[2] : edges[0];
    case YGEdgeEnd: return rtl ? edges[0] : edges[2];
    default: return vn::flex::kUndefined;
  }
}

}  // namespace

float YGNodeLayoutGetMargin(YGNodeConstRef node, YGEdge edge) { return LayoutEdge(node, node->layout.margin, edge); }
float YGNodeLayoutGetBorder(YGNodeConstRef node, YGEdge edge) { return LayoutEdge(node, node->layout.border, edge); }
float YGNodeLayoutGetPadding(YGNodeConstRef node, YGEdge edge) { return LayoutEdge(node, node->layout.padding, edge); }

void YGNodeStyleSetDirection(YGNodeRef node, YGDirection value) {
  if (InRange(value, 2))
    SetField(node, node->style.direction, value);
}
YGDirection YGNodeStyleGetDirection(YGNodeConstRef node) { return node->style.direction; }

void YGNodeStyleSetFlexDirection(YGNodeRef node, YGFlexDirection value) {
  if (InRange(value, 3))
    SetField(node, node->style.flexDirection, value);
}
YGFlexDirection YGNodeStyleGetFlexDirection(YGNodeConstRef node) { return node->style.flexDirection; }

void YGNodeStyleSetJustifyContent(YGNodeRef node, YGJustify value) {
  if (InRange(value, 5))
    SetField(node, node->style.justifyContent, value);
}
YGJustify YGNodeStyleGetJustifyContent(YGNodeConstRef node) { return node->style.justifyContent; }

void YGNodeStyleSetAlignContent(YGNodeRef node, YGAlign value) {
  if (InRange(value, 8))
    SetField(node, node->style.alignContent, value);
}
YGAlign YGNodeStyleGetAlignContent(YGNodeConstRef node) { return node->style.alignContent; }

void YGNodeStyleSetAlignItems(YGNodeRef node, YGAlign value) {
  if (InRange(value, 8))
    SetField(node, node->style.alignItems, value);
}
YGAlign YGNodeStyleGetAlignItems(YGNodeConstRef node) { return node->style.alignItems; }

void YGNodeStyleSetAlignSelf(YGNodeRef node, YGAlign value) {
  if (InRange(value, 8))
    SetField(node, node->style.alignSelf, value);
}
YGAlign YGNodeStyleGetAlignSelf(YGNodeConstRef node) { return node->style.alignSelf; }

void YGNodeStyleSetPositionType(YGNodeRef node, YGPositionType value) {
  if (InRange(value, 2))
    SetField(node, node->style.positionType, value);
}
YGPositionType YGNodeStyleGetPositionType(YGNodeConstRef node) { return node->style.positionType; }

void YGNodeStyleSetFlexWrap(YGNodeRef node, YGWrap value) {
  if (InRange(value, 2))
    SetField(node, node->style.flexWrap, value);
}
YGWrap YGNodeStyleGetFlexWrap(YGNodeConstRef node) { return node->style.flexWrap; }

void YGNodeStyleSetDisplay(YGNodeRef node, YGDisplay value) {
  if (InRange(value, 1))
    SetField(node, node->style.display, value);
}
YGDisplay YGNodeStyleGetDisplay(YGNodeConstRef node) { return node->style.display; }

void YGNodeStyleSetFlex(YGNodeRef node, float flex) { SetFloat(node, node->style.flex, flex); }
float YGNodeStyleGetFlex(YGNodeConstRef node) { return node->style.flex; }
void YGNodeStyleSetFlexGrow(YGNodeRef node, float flexGrow) { SetFloat(node, node->style.flexGrow, flexGrow); }
// An unset factor reads as 0 here, while the style itself keeps NaN and so still tells unset from
// an explicit 0.
float YGNodeStyleGetFlexGrow(YGNodeConstRef node) {
  return std::isnan(node->style.flexGrow) ? 0.0f : node->style.flexGrow;
}
void YGNodeStyleSetFlexShrink(YGNodeRef node, float flexShrink) { SetFloat(node, node->style.flexShrink, flexShrink); }
float YGNodeStyleGetFlexShrink(YGNodeConstRef node) {
  return std::isnan(node->style.flexShrink) ? 0.0f : node->style.flexShrink;
}
void YGNodeStyleSetFlexBasis(YGNodeRef node, float v) {
  // Points would turn NaN into undefined, but the flex basis falls back to auto, so NaN is caught
  // first.
  SetValue(node, node->style.flexBasis, std::isnan(v) ? kValueAuto : Points(v));
}
void YGNodeStyleSetFlexBasisPercent(YGNodeRef node, float v) {
  SetValue(node, node->style.flexBasis, std::isnan(v) ? kValueAuto : Percent(v));
}
void YGNodeStyleSetFlexBasisAuto(YGNodeRef node) { SetValue(node, node->style.flexBasis, kValueAuto); }
YGValue YGNodeStyleGetFlexBasis(YGNodeConstRef node) { return node->style.flexBasis; }

void YGNodeStyleSetPosition(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.position[edge], Points(v));
}
void YGNodeStyleSetPositionPercent(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.position[edge], Percent(v));
}
YGValue YGNodeStyleGetPosition(YGNodeConstRef node, YGEdge edge) {
  return ValidEdge(edge) ? node->style.position[edge] : kValueUndefined;
}

void YGNodeStyleSetMargin(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.margin[edge], Points(v));
}
void YGNodeStyleSetMarginPercent(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.margin[edge], Percent(v));
}
void YGNodeStyleSetMarginAuto(YGNodeRef node, YGEdge edge) {
  if (ValidEdge(edge))
    SetValue(node, node->style.margin[edge], kValueAuto);
}
YGValue YGNodeStyleGetMargin(YGNodeConstRef node, YGEdge edge) {
  return ValidEdge(edge) ? node->style.margin[edge] : kValueUndefined;
}

void YGNodeStyleSetPadding(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.padding[edge], Points(v));
}
void YGNodeStyleSetPaddingPercent(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.padding[edge], Percent(v));
}
YGValue YGNodeStyleGetPadding(YGNodeConstRef node, YGEdge edge) {
  return ValidEdge(edge) ? node->style.padding[edge] : kValueUndefined;
}

void YGNodeStyleSetBorder(YGNodeRef node, YGEdge edge, float v) {
  if (ValidEdge(edge))
    SetValue(node, node->style.border[edge], Points(v));
}
// Only the number is returned, which loses nothing because borders are set in points alone; an
// unset edge gives NaN.
float YGNodeStyleGetBorder(YGNodeConstRef node, YGEdge edge) {
  return ValidEdge(edge) ? node->style.border[edge].value : vn::flex::kUndefined;
}

// Gaps are plain floats without a unit, and NaN clears one.
void YGNodeStyleSetGap(YGNodeRef node, YGGutter gutter, float v) {
  if (ValidGutter(gutter))
    SetFloat(node, node->style.gap[gutter], v);
}
float YGNodeStyleGetGap(YGNodeConstRef node, YGGutter gutter) {
  return ValidGutter(gutter) ? node->style.gap[gutter] : vn::flex::kUndefined;
}

namespace {

// Width and height read auto when unset; NaN clears them to auto.
void SetDimension(YGNode* node, YGValue& field, YGValue value) {
  // Points and Percent have already turned NaN into undefined, whose value is still NaN, so this
  // test catches it and stores auto instead.
  SetValue(node, field, std::isnan(value.value) ? kValueAuto : value);
}

}  // namespace

void YGNodeStyleSetWidth(YGNodeRef node, float v) { SetDimension(node, node->style.dimension[0], Points(v)); }
void YGNodeStyleSetWidthPercent(YGNodeRef node, float v) { SetDimension(node, node->style.dimension[0], Percent(v)); }
void YGNodeStyleSetWidthAuto(YGNodeRef node) { SetValue(node, node->style.dimension[0], kValueAuto); }
YGValue YGNodeStyleGetWidth(YGNodeConstRef node) { return node->style.dimension[0]; }
void YGNodeStyleSetHeight(YGNodeRef node, float v) { SetDimension(node, node->style.dimension[1], Points(v)); }
void YGNodeStyleSetHeightPercent(YGNodeRef node, float v) { SetDimension(node, node->style.dimension[1], Percent(v)); }
void YGNodeStyleSetHeightAuto(YGNodeRef node) { SetValue(node, node->style.dimension[1], kValueAuto); }
YGValue YGNodeStyleGetHeight(YGNodeConstRef node) { return node->style.dimension[1]; }

// Unlike width and height, the minimum and maximum sizes are cleared to undefined by NaN, meaning
// no limit is set, so they go through SetValue directly.
void YGNodeStyleSetMinWidth(YGNodeRef node, float v) { SetValue(node, node->style.minDimension[0], Points(v)); }
void YGNodeStyleSetMinWidthPercent(YGNodeRef node, float v) { SetValue(node, node->style.minDimension[0], Percent(v)); }
YGValue YGNodeStyleGetMinWidth(YGNodeConstRef node) { return node->style.minDimension[0]; }
void YGNodeStyleSetMinHeight(YGNodeRef node, float v) { SetValue(node, node->style.minDimension[1], Points(v)); }
void YGNodeStyleSetMinHeightPercent(YGNodeRef node, float v) { SetValue(node, node->style.minDimension[1], Percent(v)); }
YGValue YGNodeStyleGetMinHeight(YGNodeConstRef node) { return node->style.minDimension[1]; }
void YGNodeStyleSetMaxWidth(YGNodeRef node, float v) { SetValue(node, node->style.maxDimension[0], Points(v)); }
void YGNodeStyleSetMaxWidthPercent(YGNodeRef node, float v) { SetValue(node, node->style.maxDimension[0], Percent(v)); }
YGValue YGNodeStyleGetMaxWidth(YGNodeConstRef node) { return node->style.maxDimension[0]; }
void YGNodeStyleSetMaxHeight(YGNodeRef node, float v) { SetValue(node, node->style.maxDimension[1], Points(v)); }
void YGNodeStyleSetMaxHeightPercent(YGNodeRef node, float v) { SetValue(node, node->style.maxDimension[1], Percent(v)); }
YGValue YGNodeStyleGetMaxHeight(YGNodeConstRef node) { return node->style.maxDimension[1]; }

void YGNodeStyleSetAspectRatio(YGNodeRef node, float aspectRatio) {
  // The comparison is false for NaN as well as for zero and negatives, so 0, -1 and NaN all clear
  // the ratio, while 1.5 is stored.
  SetFloat(node, node->style.aspectRatio, aspectRatio > 0 ? aspectRatio : vn::flex::kUndefined);
}
float YGNodeStyleGetAspectRatio(YGNodeConstRef node) { return node->style.aspectRatio; }
