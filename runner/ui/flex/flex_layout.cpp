// The flex engine's layout pass: flex bases, lines, flexible lengths,
// main- and cross-axis alignment, absolute children, then rounding to the
// pixel grid. Sizes handed to LayoutNode are border-box sizes without the
// node's margins.
#include "runner/ui/flex/flex_node.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

namespace vn::flex {
namespace {

// The order matters: opposite edges lie two apart, which TrailingEdge relies on, and the values
// index the four-element margin, border, padding and position arrays of a layout.
constexpr int kLeft = 0, kTop = 1, kRight = 2, kBottom = 3;

// Number of the current layout pass. LayoutNode compares it with the number kept in a dirty node's
// cache to tell whether that cache was already emptied in this pass.
std::atomic<uint32_t> g_pass{0};

bool IsRow(YGFlexDirection d) {
  return d == YGFlexDirectionRow || d == YGFlexDirectionRowReverse;
}

bool IsReverse(YGFlexDirection d) {
  return d == YGFlexDirectionRowReverse || d == YGFlexDirectionColumnReverse;
}

// Right-to-left swaps the two row directions and leaves columns alone, so the rest of the pass can
// work with physical directions.
YGFlexDirection ResolveFlexDirection(YGFlexDirection d, YGDirection dir) {
  if (dir == YGDirectionRTL) {
    if (d == YGFlexDirectionRow)
      return YGFlexDirectionRowReverse;
    if (d == YGFlexDirectionRowReverse)
      return YGFlexDirectionRow;
  }
  return d;
}

// The physical edge where an axis starts, and where it ends.
int LeadingEdge(YGFlexDirection d) {
  switch (d) {
    case YGFlexDirectionColumn: return kTop;
    case YGFlexDirectionColumnReverse: return kBottom;
    case YGFlexDirectionRow: return kLeft;
    default: return kRight;
  }
}

int TrailingEdge(YGFlexDirection d) {
  // Stepping two edges on gives the opposite one: for a reversed row, kRight (2) becomes (2 + 2) %
  // 4 = 0, kLeft.
  return (LeadingEdge(d) + 2) % 4;
}

int Dim(YGFlexDirection d) {
  return IsRow(d) ? 0 : 1;
}

// Gives NaN for auto and undefined values, and also for a percentage of an unknown reference,
// since NaN carries through the product. Callers test the result with Defined. 50 percent of 200
// gives 50 * 200 * 0.01 = 100.
float Resolve(YGValue v, float reference) {
  if (v.unit == YGUnitPoint)
    return v.value;
  if (v.unit == YGUnitPercent)
    return v.value * reference * 0.01f;
  return kUndefined;
}

bool Defined(float v) {
  return !std::isnan(v);
}

// The four physical edges of a nine-edge style array: start and end by
// direction first, then the specific edge, then horizontal or vertical,
// then all.
void PhysicalEdges(const YGValue (&e)[9], YGDirection dir, YGValue out[4]) {
  // The first edge in the order that is set at all wins, and auto counts as set: an auto start
  // margin hides a left margin given in points.
  auto pick = [&](std::initializer_list<int> order) {
    for (int i : order)
      if (e[i].unit != YGUnitUndefined)
        return e[i];
    return kValueUndefined;
  };
  bool rtl = dir == YGDirectionRTL;
  out[kLeft] = pick({rtl ? YGEdgeEnd : YGEdgeStart, YGEdgeLeft, YGEdgeHorizontal, YGEdgeAll});
  out[kRight] = pick({rtl ? YGEdgeStart : YGEdgeEnd, YGEdgeRight, YGEdgeHorizontal, YGEdgeAll});
  out[kTop] = pick({YGEdgeTop, YGEdgeVertical, YGEdgeAll});
  out[kBottom] = pick({YGEdgeBottom, YGEdgeVertical, YGEdgeAll});
}

YGDirection ResolveDirection(const YGNode* node, YGDirection owner) {
  if (node->style.direction != YGDirectionInherit)
    return node->style.direction;
  return owner == YGDirectionInherit ? YGDirectionLTR : owner;
}

// Computes the node's margins, border and padding into its layout; percents
// refer to the owner's content width. Returns the margins' auto flags.
void ComputeEdges(YGNode* node, YGDirection dir, float ownerWidth, bool autoMargin[4]) {
  YGValue e[4];
  PhysicalEdges(node->style.margin, dir, e);
  for (int i = 0; i < 4; ++i) {
    // An auto margin resolves to NaN and so is stored as 0. The flag is what later lets it absorb
    // free space.
    autoMargin[i] = e[i].unit == YGUnitAuto;
    float v = Resolve(e[i], ownerWidth);
    // Margins keep a negative sign, while border and padding below drop to 0 when negative. The
    // width is the reference for the top and bottom edges too.
    node->layout.margin[i] = Defined(v) ? v : 0.0f;
  }
  PhysicalEdges(node->style.border, dir, e);
  for (int i = 0; i < 4; ++i) {
    float v = Resolve(e[i], ownerWidth);
    node->layout.border[i] = Defined(v) && v > 0 ? v : 0.0f;
  }
  PhysicalEdges(node->style.padding, dir, e);
  for (int i = 0; i < 4; ++i) {
    float v = Resolve(e[i], ownerWidth);
    node->layout.padding[i] = Defined(v) && v > 0 ? v : 0.0f;
  }
}

float PaddingBorder(const YGNode* node, int edge) {
  return node->layout.padding[edge] + node->layout.border[edge];
}

float PaddingBorderAxis(const YGNode* node, int dim) {
  return dim == 0 ? PaddingBorder(node, kLeft) + PaddingBorder(node, kRight)
                  : PaddingBorder(node, kTop) + PaddingBorder(node, kBottom);
}

float MarginAxis(const YGNode* node, int dim) {
  return dim == 0 ? node->layout.margin[kLeft] + node->layout.margin[kRight]
                  : node->layout.margin[kTop] + node->layout.margin[kBottom];
}

// Clamps a border-box size to the node's min and max, and to no less than
// its padding and border.
float Bound(const YGNode* node, int dim, float value, float ownerSize) {
  // The order of the clamps sets their rank: min is applied after max and so wins over it, and
  // padding plus border wins over both. A value of 120 with max 50 and min 80 becomes 50, then 80.
  // Undefined limits are skipped.
  float mn = Resolve(node->style.minDimension[dim], ownerSize);
  float mx = Resolve(node->style.maxDimension[dim], ownerSize);
  if (Defined(mx) && value > mx)
    value = mx;
  if (Defined(mn) && value < mn)
    value = mn;
  return std::max(value, PaddingBorderAxis(node, dim));
}

float StyleDimension(const YGNode* node, int dim, float ownerSize) {
  return Resolve(node->style.dimension[dim], ownerSize);
}

// The gutter's own gap comes first, then the one set for all gutters; an unset or negative gap
// counts as 0.
float Gap(const YGNode* node, YGGutter gutter) {
  float g = node->style.gap[gutter];
  if (!Defined(g))
    g = node->style.gap[YGGutterAll];
  return Defined(g) && g > 0 ? g : 0.0f;
}

// FlexGrow, FlexShrink and FlexBasis together unpack the flex shorthand, with the specific
// properties taking precedence. A flex of 2 means grow 2, shrink 0 and basis 0 points; a flex of
// -1 means grow 0, shrink 1 and an auto basis.
float FlexGrow(const YGNode* node) {
  if (Defined(node->style.flexGrow))
    return node->style.flexGrow;
  if (Defined(node->style.flex) && node->style.flex > 0)
    return node->style.flex;
  return 0.0f;
}

float FlexShrink(const YGNode* node) {
  if (Defined(node->style.flexShrink))
    return node->style.flexShrink;
  if (Defined(node->style.flex) && node->style.flex < 0)
    return -node->style.flex;
  return 0.0f;
}

YGValue FlexBasis(const YGNode* node) {
  YGValue b = node->style.flexBasis;
  if (b.unit == YGUnitPoint || b.unit == YGUnitPercent)
    return b;
  if (Defined(node->style.flex) && node->style.flex > 0)
    return YGValue{0.0f, YGUnitPoint};
  return kValueAuto;
}

YGAlign ChildAlign(const YGNode* node, const YGNode* child) {
  YGAlign a = child->style.alignSelf == YGAlignAuto ? node->style.alignItems : child->style.alignSelf;
  return a;
}

// An unknown size is NaN, which does not equal itself. Without the second test, a request with an
// unknown size could not match its own cache entry.
bool SameInput(float a, float b) {
  return a == b || (std::isnan(a) && std::isnan(b));
}

// Wipes a hidden subtree. The cache has to go along with the layout, because a remaining entry
// would let LayoutNode report a layout that the nodes no longer hold once they are shown again.
void ZeroLayout(YGNode* node) {
  node->layout = Layout();
  node->layout.dimension[0] = node->layout.dimension[1] = 0;
  node->cache = LayoutCache();
  node->dirty = false;
  for (YGNode* child : node->children)
    ZeroLayout(child);
}

YGSize Measure(YGNode* node, float w, YGMeasureMode wm, float h, YGMeasureMode hm) {
  // These results are kept apart from LayoutCache, so they outlast the cache reset that a dirty
  // node gets in LayoutNode, and the callback is not run again for a request it has answered.
  for (const MeasureEntry& e : node->measured)
    if (e.widthMode == wm && e.heightMode == hm && SameInput(e.width, w) && SameInput(e.height, h))
      return e.size;
  YGSize size = node->measure(node, w, wm, h, hm);
  // Written as a negation so that NaN is turned into 0 as well as negative sizes.
  if (!(size.width >= 0))
    size.width = 0;
  if (!(size.height >= 0))
    size.height = 0;
  constexpr size_t kKept = 8;
  // At eight entries the oldest, at the front, makes room for the new one.
  if (node->measured.size() >= kKept)
    node->measured.erase(node->measured.begin());
  node->measured.push_back(MeasureEntry{w, h, wm, hm, size});
  return size;
}

// Declared early because the helpers below recurse into it. The owner sizes are the reference for
// percentages, and the available sizes are read according to their modes. Without performLayout
// the caller may rely on the returned size alone, as the subtree may hold the layout of another
// request.
YGSize LayoutNode(YGNode* node, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode,
                  float ownerW, float ownerH, YGDirection ownerDir, bool performLayout);

// Per in-flow child state during one layout of its owner.
struct Item {
  YGNode* node;
  // The basis is the size before flexing, not yet limited by min and max.
  float basis;
  // The basis after Bound. Line breaking and the choice between growing and shrinking use this
  // one.
  float hypothetical;
  // The final main size, set by ResolveFlexibleLengths.
  float target;
  // The size in the current flex round before Bound; its difference from target shows which limit
  // the item hit.
  float unclamped;
  float marginLead, marginTrail;  // main axis, auto counted as 0
  bool autoLead, autoTrail;
  bool autoCrossLead, autoCrossTrail;
  bool frozen;
  // Border-box offsets measured from the leading edge of each axis. The end of LayoutNode turns
  // them into left and top positions.
  float mainPos, crossPos;
};

struct Line {
  // A half-open range of indices into the items list.
  size_t begin, end;
  float cross;
  float maxAscent;
};

// The item, absolute-child and line lists of one container's layout. One
// set per nesting level of the layouts in progress, kept from pass to pass:
// laying out a tree whose shape has not grown allocates nothing.
struct Scratch {
  std::vector<Item> items;
  std::vector<YGNode*> absolutes;
  std::vector<Line> lines;
};

// Held by pointer so that a Scratch stays where it is when a deeper level makes this vector grow;
// outer levels keep references to their lists during the recursion.
thread_local std::vector<std::unique_ptr<Scratch>> t_scratch;
thread_local size_t t_scratchDepth = 0;

// The emptied lists of the next nesting level, for one container's layout.
class ScratchLease {
public:
  ScratchLease() {
    if (t_scratch.size() <= t_scratchDepth)
      t_scratch.push_back(std::make_unique<Scratch>());
    // Taking a level raises the depth until the lease ends, so a container nested inside this one
    // gets a different set. Clearing empties the vectors but keeps their capacity for reuse.
    scratch_ = t_scratch[t_scratchDepth++].get();
    scratch_->items.clear();
    scratch_->absolutes.clear();
    scratch_->lines.clear();
  }
  // Gives back the topmost level. Leases must therefore end in reverse order of their creation, as
  // locals of nested calls do.
  ~ScratchLease() { --t_scratchDepth; }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;
  Scratch* operator->() const { return scratch_; }

private:
  Scratch* scratch_;
};

// The first baseline of a laid-out node from its border-box top.
float Baseline(const YGNode* node) {
  // Follows the first in-flow child down, adding up top offsets, so the children must already have
  // their positions. With no such child the bottom edge serves as baseline: a 20 high leaf at top
  // 10 gives its parent a baseline of 30.
  for (const YGNode* child : node->children)
    if (child->style.display != YGDisplayNone && child->style.positionType != YGPositionTypeAbsolute)
      return child->layout.computedPosition[kTop] + Baseline(child);
  return node->layout.computedDimension[1];
}

struct Box {
  YGNode* node;
  YGDirection dir;
  YGFlexDirection mainFd, crossFd;
  int mainDim, crossDim;
  float innerW, innerH;  // content box, NaN when unknown
};

float Inner(const Box& b, int dim) {
  return dim == 0 ? b.innerW : b.innerH;
}

// Lays out a child with a size per axis (NaN for none) and its modes; only
// its size is wanted unless performLayout.
YGSize LayoutChild(const Box& b, YGNode* child, float size[2], YGMeasureMode mode[2], bool performLayout) {
  return LayoutNode(child, size[0], size[1], mode[0], mode[1], b.innerW, b.innerH, b.dir, performLayout);
}

float ComputeFlexBasis(const Box& b, YGNode* child, YGMeasureMode modeCross) {
  // Tries the sources in order of rank: flex basis, main-axis size, aspect ratio with an exact
  // cross size, and last the measured content. The result is at least padding plus border but
  // ignores min and max, because flexing needs the unclamped basis next to the clamped one.
  int md = b.mainDim, cd = b.crossDim;
  float innerMain = Inner(b, md);
  float pbMain = PaddingBorderAxis(child, md);
  float basis = Resolve(FlexBasis(child), innerMain);
  if (Defined(basis))
    return std::max(basis, pbMain);
  float dimMain = StyleDimension(child, md, innerMain);
  if (Defined(dimMain))
    return std::max(dimMain, pbMain);

  float size[2];
  YGMeasureMode mode[2];
  for (int d = 0; d < 2; ++d) {
    // The main axis has no size of its own by now, or the function would have returned above. The
    // exact case can thus concern just the cross axis, and the main axis is measured at most at
    // the container's content size, or freely if that is unknown.
    float own = StyleDimension(child, d, Inner(b, d));
    if (Defined(own)) {
      size[d] = Bound(child, d, own, Inner(b, d));
      mode[d] = YGMeasureModeExactly;
    } else if (Defined(Inner(b, d))) {
      size[d] = std::max(0.0f, Inner(b, d) - MarginAxis(child, d));
      mode[d] = YGMeasureModeAtMost;
    } else {
      size[d] = kUndefined;
      mode[d] = YGMeasureModeUndefined;
    }
  }
  // An unsized child stretched across a container of exact cross size is
  // measured at that size, so that its content wraps as it will be laid out.
  float ownCross = StyleDimension(child, cd, Inner(b, cd));
  if (!Defined(ownCross) && modeCross == YGMeasureModeExactly && Defined(Inner(b, cd)) &&
      ChildAlign(b.node, child) == YGAlignStretch) {
    size[cd] = std::max(0.0f, Inner(b, cd) - MarginAxis(child, cd));
    mode[cd] = YGMeasureModeExactly;
  }
  // The ratio is width over height. With a ratio of 2 and a cross size of 50, a row item gets a
  // width of 50 * 2 = 100 and a column item a height of 50 / 2 = 25.
  float ratio = child->style.aspectRatio;
  if (Defined(ratio) && mode[cd] == YGMeasureModeExactly) {
    float main = md == 0 ? size[cd] * ratio : size[cd] / ratio;
    return std::max(main, pbMain);
  }
  const YGSize measured = LayoutChild(b, child, size, mode, false);
  return std::max(md == 0 ? measured.width : measured.height, pbMain);
}

// Sizes an item's cross axis for the line pass: its own size, its aspect
// ratio, a stretch across an exact single line, or at most the space left.
void LayoutItem(const Box& b, Item& it, YGMeasureMode crossModeOfNode, float lineCross, bool stretchToLine) {
  // The main size is settled and passed as exact. The cases for the cross size are in order of
  // rank, so a size of its own or an aspect ratio keeps an item from being stretched.
  YGNode* child = it.node;
  int md = b.mainDim, cd = b.crossDim;
  float size[2];
  YGMeasureMode mode[2];
  size[md] = it.target;
  mode[md] = YGMeasureModeExactly;
  float ownCross = StyleDimension(child, cd, Inner(b, cd));
  float ratio = child->style.aspectRatio;
  // An auto margin on the cross axis takes the free space itself, so such an item is not
  // stretched.
  bool autoCross = it.autoCrossLead || it.autoCrossTrail;
  if (Defined(ownCross)) {
    size[cd] = Bound(child, cd, ownCross, Inner(b, cd));
    mode[cd] = YGMeasureModeExactly;
  } else if (Defined(ratio)) {
    size[cd] = Bound(child, cd, md == 0 ? it.target / ratio : it.target * ratio, Inner(b, cd));
    mode[cd] = YGMeasureModeExactly;
  } else if (stretchToLine && !autoCross && ChildAlign(b.node, child) == YGAlignStretch && Defined(lineCross)) {
    size[cd] = Bound(child, cd, lineCross - MarginAxis(child, cd), Inner(b, cd));
    mode[cd] = YGMeasureModeExactly;
  } else if (Defined(Inner(b, cd)) && crossModeOfNode != YGMeasureModeUndefined) {
    // No size is imposed here, so the item takes its content's cross size within the container;
    // LayoutNode can stretch it once the line's cross size is known.
    size[cd] = std::max(0.0f, Inner(b, cd) - MarginAxis(child, cd));
    mode[cd] = YGMeasureModeAtMost;
  } else {
    size[cd] = kUndefined;
    mode[cd] = YGMeasureModeUndefined;
  }
  LayoutChild(b, child, size, mode, true);
}

// Grows or shrinks the items of a line to fill the space, freezing items
// that hit their min or max and sharing the rest again.
void ResolveFlexibleLengths(const Box& b, Item* items, size_t count, float space, float gaps) {
  // Works in rounds. With a space of 300 and two items of basis 0 and grow 1, one with max 100,
  // each is first offered 150. The first is cut to 100 and frozen there; the second round shares
  // the remaining 200 and gives it to the second item.
  float hypotheticalSum = gaps;
  for (size_t i = 0; i < count; ++i)
    hypotheticalSum += items[i].hypothetical + items[i].marginLead + items[i].marginTrail;
  bool growing = hypotheticalSum < space;
  float initialFree = space - hypotheticalSum;
  for (size_t i = 0; i < count; ++i) {
    Item& it = items[i];
    float factor = growing ? FlexGrow(it.node) : FlexShrink(it.node);
    it.target = it.hypothetical;
    // Some items take no part from the start: those with no factor for this direction, and those
    // whose min or max already moved them against it, such as a basis above its max while growing.
    // They keep their hypothetical size.
    it.frozen = !(factor > 0) || (growing && it.basis > it.hypothetical) || (!growing && it.basis < it.hypothetical);
  }
  // With unknown space there is nothing to share, and the hypothetical sizes set above stand.
  if (!Defined(space))
    return;
  // A round either ends the loop or freezes at least one item, because a nonzero total violation
  // needs an item with the same sign. So count rounds can freeze them all, and one more sees that
  // none is left.
  for (size_t round = 0; round <= count; ++round) {
    float remaining = space - gaps;
    float factors = 0;
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
      Item& it = items[i];
      remaining -= it.marginLead + it.marginTrail;
      if (it.frozen) {
        remaining -= it.target;
      } else {
        remaining -= it.basis;
        // Shrinking is weighted by basis, so large items give up more. Bases of 100 and 200 with
        // shrink 1 in a space of 200 are 100 over; they lose 100 * 100 / 300 = 33.3 and 100 * 200
        // / 300 = 66.7.
        factors += growing ? FlexGrow(it.node) : FlexShrink(it.node) * it.basis;
        any = true;
      }
    }
    if (!any)
      return;
    // Grow factors that add up to less than 1 claim that fraction of the free space and leave the
    // rest. An item of basis 100 with grow 0.5 in a space of 300 takes 200 * 0.5 = 100 and ends at
    // 200.
    if (growing && factors < 1 && std::fabs(initialFree * factors) < std::fabs(remaining))
      remaining = initialFree * factors;
    float violation = 0;
    for (size_t i = 0; i < count; ++i) {
      Item& it = items[i];
      if (it.frozen)
        continue;
      // The share stays 0 when the factors add up to 0, as when the items to shrink have a basis
      // of 0; this avoids a division by zero.
      float share = 0;
      if (growing)
        share = factors > 0 ? remaining * FlexGrow(it.node) / factors : 0;
      else if (factors > 0)
        share = remaining * FlexShrink(it.node) * it.basis / factors;
      it.unclamped = it.basis + share;
      it.target = Bound(it.node, b.mainDim, it.unclamped, Inner(b, b.mainDim));
      violation += it.target - it.unclamped;
    }
    // Freeze every item on a positive total violation that hit its min, on
    // a negative one that hit its max, on none all of them.
    for (size_t i = 0; i < count; ++i) {
      Item& it = items[i];
      if (it.frozen)
        continue;
      float own = it.target - it.unclamped;
      if (violation == 0 || (violation > 0 && own > 0) || (violation < 0 && own < 0))
        it.frozen = true;
    }
    if (violation == 0)
      return;
  }
}

void PlaceAbsoluteChild(const Box& b, YGNode* child, float nodeSize[2]) {
  YGNode* node = b.node;
  // Insets and percentages refer to the container's padding box, which is its final size without
  // the borders. That is why this runs after the container's own size is known.
  float cb[2] = {nodeSize[0] - node->layout.border[kLeft] - node->layout.border[kRight],
                 nodeSize[1] - node->layout.border[kTop] - node->layout.border[kBottom]};
  YGDirection dir = ResolveDirection(child, b.dir);
  bool autoMargin[4];
  ComputeEdges(child, dir, cb[0], autoMargin);
  YGValue inset[4];
  PhysicalEdges(child->style.position, dir, inset);
  float lead[2] = {Resolve(inset[kLeft], cb[0]), Resolve(inset[kTop], cb[1])};
  float trail[2] = {Resolve(inset[kRight], cb[0]), Resolve(inset[kBottom], cb[1])};
  float size[2];
  YGMeasureMode mode[2];
  for (int d = 0; d < 2; ++d) {
    size[d] = StyleDimension(child, d, cb[d]);
    // Two opposite insets fix the size of an unsized axis: 200 wide with left 10, right 20 and no
    // margins leaves 170. Overlapping insets can make this negative, and Bound below raises it to
    // at least padding plus border.
    if (!Defined(size[d]) && Defined(lead[d]) && Defined(trail[d]))
      size[d] = cb[d] - lead[d] - trail[d] - MarginAxis(child, d);
  }
  // The ratio fills in one missing axis. It comes after the insets so that a size derived from
  // them can be its source.
  float ratio = child->style.aspectRatio;
  if (Defined(ratio)) {
    if (Defined(size[0]) && !Defined(size[1]))
      size[1] = size[0] / ratio;
    else if (Defined(size[1]) && !Defined(size[0]))
      size[0] = size[1] * ratio;
  }
  for (int d = 0; d < 2; ++d) {
    if (Defined(size[d])) {
      size[d] = Bound(child, d, size[d], cb[d]);
      mode[d] = YGMeasureModeExactly;
    } else {
      mode[d] = YGMeasureModeUndefined;
    }
  }
  LayoutNode(child, size[0], size[1], mode[0], mode[1], cb[0], cb[1], b.dir, true);
  for (int d = 0; d < 2; ++d) {
    int le = d == 0 ? kLeft : kTop, te = d == 0 ? kRight : kBottom;
    float childSize = child->layout.computedDimension[d];
    float pos;
    // With both insets given the leading one anchors the child, even if its own size or a limit
    // leaves it short of the trailing edge.
    if (Defined(lead[d])) {
      pos = node->layout.border[le] + lead[d] + child->layout.margin[le];
    } else if (Defined(trail[d])) {
      pos = nodeSize[d] - node->layout.border[te] - trail[d] - childSize - child->layout.margin[te];
    } else {
      // No inset: the child sits where the container's alignment puts it.
      float start = PaddingBorder(node, le) + child->layout.margin[le];
      // The room may be negative for a child larger than the content box; centering then lets it
      // stick out equally on both sides.
      float room = nodeSize[d] - PaddingBorderAxis(node, d) - childSize - MarginAxis(child, d);
      bool center, end;
      if (d == b.mainDim) {
        center = node->style.justifyContent == YGJustifyCenter;
        end = node->style.justifyContent == YGJustifyFlexEnd;
      } else {
        YGAlign a = ChildAlign(node, child);
        center = a == YGAlignCenter;
        end = a == YGAlignFlexEnd;
      }
      pos = start + (center ? room / 2 : end ? room : 0.0f);
    }
    // The index is kLeft or kTop. RoundAndFinish derives right and bottom later.
    child->layout.computedPosition[le] = pos;
  }
}

// How free space is spread before and between the boxes of a run (items
// of a line, or lines).
enum class Spread { Start, Center, End, Between, Around, Evenly };

Spread JustifySpread(YGJustify j) {
  switch (j) {
    case YGJustifyCenter: return Spread::Center;
    case YGJustifyFlexEnd: return Spread::End;
    case YGJustifySpaceBetween: return Spread::Between;
    case YGJustifySpaceAround: return Spread::Around;
    case YGJustifySpaceEvenly: return Spread::Evenly;
    default: return Spread::Start;
  }
}

Spread AlignSpread(YGAlign a) {
  switch (a) {
    case YGAlignCenter: return Spread::Center;
    case YGAlignFlexEnd: return Spread::End;
    case YGAlignSpaceBetween: return Spread::Between;
    case YGAlignSpaceAround: return Spread::Around;
    case YGAlignSpaceEvenly: return Spread::Evenly;
    // Stretch also ends up here, but LayoutNode handles it before calling Distribute by making the
    // lines themselves larger.
    default: return Spread::Start;
  }
}

// The space before the first of count boxes and between each two; the
// space-* forms spread only space that is left, never an overflow.
void Distribute(Spread spread, float remaining, size_t count, float* leading, float* between) {
  // Cases with nothing to spread leave the outputs untouched, so callers must set them to 0 first.
  // With 60 left and 3 boxes, Between puts 30 between them, Around 20 between and 10 before,
  // Evenly 15 in both places. Center and End also accept a negative rest and shift the run back
  // past its start.
  const float n = static_cast<float>(count);
  switch (spread) {
    case Spread::Center: *leading = remaining / 2; break;
    case Spread::End: *leading = remaining; break;
    case Spread::Between:
      if (count > 1 && remaining > 0)
        *between = remaining / (n - 1);
      break;
    case Spread::Around:
      if (count > 0 && remaining > 0) {
        *between = remaining / n;
        *leading = *between / 2;
      }
      break;
    case Spread::Evenly:
      if (remaining > 0) {
        *between = remaining / (n + 1);
        *leading = *between;
      }
      break;
    default: break;
  }
}

bool SameEntry(const CacheEntry& e, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode,
               float ownerW, float ownerH, YGDirection ownerDir) {
  // The owner sizes and direction belong to the key because percentages and inherited direction
  // depend on them, even where the available size is the same.
  return e.widthMode == wMode && e.heightMode == hMode && SameInput(e.availableWidth, availW) &&
         SameInput(e.availableHeight, availH) && SameInput(e.ownerWidth, ownerW) &&
         SameInput(e.ownerHeight, ownerH) && e.direction == ownerDir;
}

YGSize LayoutNode(YGNode* node, float availW, float availH, YGMeasureMode wMode, YGMeasureMode hMode,
                  float ownerW, float ownerH, YGDirection ownerDir, bool performLayout) {
  uint32_t pass = g_pass.load(std::memory_order_relaxed);
  LayoutCache& c = node->cache;
  // A dirty node's results are dropped once per pass, on its first visit. Later visits in the same
  // pass reuse what has been computed since, and a clean node keeps its cache from pass to pass.
  if (node->dirty && c.pass != pass) {
    c = LayoutCache();
    c.pass = pass;
  }
  // The last entry describes the layout the subtree holds right now, so a match serves a real
  // layout as well as a size request.
  if (c.hasLast && SameEntry(c.last, availW, availH, wMode, hMode, ownerW, ownerH, ownerDir))
    return YGSize{c.last.width, c.last.height};
  // These older entries hold sizes alone. The subtree may since have been laid out for other
  // inputs, so they must not answer a request that needs positions.
  if (!performLayout) {
    for (int i = 0; i < c.sizeCount; ++i)
      if (SameEntry(c.sizes[i], availW, availH, wMode, hMode, ownerW, ownerH, ownerDir))
        return YGSize{c.sizes[i].width, c.sizes[i].height};
  }

  YGDirection dir = ResolveDirection(node, ownerDir);
  node->layout.direction = dir;
  node->layout.hadOverflow = false;
  bool autoMargin[4];
  ComputeEdges(node, dir, ownerW, autoMargin);
  float avail[2] = {availW, availH};
  YGMeasureMode modes[2] = {wMode, hMode};
  float owner[2] = {ownerW, ownerH};
  float result[2];

  // Both ways of computing a layout end here, after result has been filled. Recording the inputs
  // is what allows the early returns above.
  auto finish = [&]() {
    node->layout.computedDimension[0] = result[0];
    node->layout.computedDimension[1] = result[1];
    // The subtree now holds this layout, whatever the caller wanted.
    c.last = CacheEntry{availW, availH, ownerW, ownerH, wMode, hMode, ownerDir, result[0], result[1]};
    c.hasLast = true;
    // The size entries form a ring: nextSize wraps at kSizes and overwrites the oldest one, while
    // sizeCount stops at the capacity.
    if (!performLayout) {
      c.sizes[c.nextSize] = c.last;
      c.nextSize = (c.nextSize + 1) % LayoutCache::kSizes;
      c.sizeCount = std::min(c.sizeCount + 1, LayoutCache::kSizes);
    }
    return YGSize{result[0], result[1]};
  };

  // A node with a measure callback is a leaf here: its size comes from the callback and its
  // children are not laid out.
  if (node->measure != nullptr) {
    float inner[2];
    for (int d = 0; d < 2; ++d)
      inner[d] = modes[d] == YGMeasureModeUndefined ? kUndefined : std::max(0.0f, avail[d] - PaddingBorderAxis(node, d));
    YGSize m{0, 0};
    // With both axes exact the content has no say in the size, so the callback is not called.
    if (wMode != YGMeasureModeExactly || hMode != YGMeasureModeExactly)
      m = Measure(node, inner[0], wMode, inner[1], hMode);
    float content[2] = {m.width, m.height};
    for (int d = 0; d < 2; ++d)
      result[d] = Bound(node, d, modes[d] == YGMeasureModeExactly ? avail[d] : content[d] + PaddingBorderAxis(node, d),
                        owner[d]);
    return finish();
  }

  Box b;
  b.node = node;
  b.dir = dir;
  b.mainFd = ResolveFlexDirection(node->style.flexDirection, dir);
  // A column container takes a row as its cross axis, resolved by direction, so in right-to-left
  // its cross axis starts at the right edge.
  b.crossFd = IsRow(b.mainFd) ? YGFlexDirectionColumn : ResolveFlexDirection(YGFlexDirectionRow, dir);
  b.mainDim = Dim(b.mainFd);
  b.crossDim = 1 - b.mainDim;
  float inner[2];
  // The content box, limited by the node's own min and max so that children see the size it can
  // really have: 300 available, 20 of padding and border and a max of 200 give 180. An axis of
  // unknown size stays NaN.
  for (int d = 0; d < 2; ++d) {
    inner[d] = kUndefined;
    if (modes[d] != YGMeasureModeUndefined && Defined(avail[d])) {
      float pb = PaddingBorderAxis(node, d);
      inner[d] = avail[d] - pb;
      float mx = Resolve(node->style.maxDimension[d], owner[d]);
      float mn = Resolve(node->style.minDimension[d], owner[d]);
      if (Defined(mx))
        inner[d] = std::min(inner[d], mx - pb);
      if (Defined(mn))
        inner[d] = std::max(inner[d], mn - pb);
      inner[d] = std::max(inner[d], 0.0f);
    }
  }
  b.innerW = inner[0];
  b.innerH = inner[1];
  int md = b.mainDim, cd = b.crossDim;

  // Held until this call returns. Layouts of children lease deeper levels, so the references below
  // stay valid while recursing.
  const ScratchLease scratch;
  std::vector<Item>& items = scratch->items;
  std::vector<YGNode*>& absolutes = scratch->absolutes;
  items.reserve(node->children.size());
  for (YGNode* child : node->children) {
    if (child->style.display == YGDisplayNone) {
      ZeroLayout(child);
      continue;
    }
    if (child->style.positionType == YGPositionTypeAbsolute) {
      absolutes.push_back(child);
      continue;
    }
    Item it{};
    it.node = child;
    bool childAuto[4];
    // Must come before ComputeFlexBasis, which reads the child's margins and padding from its
    // layout.
    ComputeEdges(child, ResolveDirection(child, dir), b.innerW, childAuto);
    int ml = LeadingEdge(b.mainFd), mt = TrailingEdge(b.mainFd);
    it.marginLead = child->layout.margin[ml];
    it.marginTrail = child->layout.margin[mt];
    it.autoLead = childAuto[ml];
    it.autoTrail = childAuto[mt];
    it.autoCrossLead = childAuto[LeadingEdge(b.crossFd)];
    it.autoCrossTrail = childAuto[TrailingEdge(b.crossFd)];
    it.basis = ComputeFlexBasis(b, child, modes[cd]);
    it.hypothetical = Bound(child, md, it.basis, inner[md]);
    items.push_back(it);
  }

  // Lines.
  float gapMain = Gap(node, IsRow(b.mainFd) ? YGGutterColumn : YGGutterRow);
  float gapCross = Gap(node, IsRow(b.mainFd) ? YGGutterRow : YGGutterColumn);
  bool wrap = node->style.flexWrap != YGWrapNoWrap;
  std::vector<Line>& lines = scratch->lines;
  {
    size_t begin = 0;
    float used = 0;
    // Items fill a line until the next one would pass the content size. With 300 wide, a gap of 10
    // and items of 140, two reach 290 and the third would reach 440, so it starts a new line.
    // Requiring i > begin gives even an oversized item a line of its own.
    for (size_t i = 0; i < items.size(); ++i) {
      float outer = items[i].hypothetical + items[i].marginLead + items[i].marginTrail;
      float withGap = i > begin ? used + gapMain + outer : outer;
      if (wrap && i > begin && Defined(inner[md]) && withGap > inner[md]) {
        lines.push_back(Line{begin, i, 0, 0});
        begin = i;
        used = outer;
      } else {
        used = withGap;
      }
    }
    if (!items.empty())
      lines.push_back(Line{begin, items.size(), 0, 0});
  }

  // A missing min or max makes these NaN, which the Defined tests below read as no limit.
  float minInnerMain = Resolve(node->style.minDimension[md], owner[md]) - PaddingBorderAxis(node, md);
  float maxInnerMain = Resolve(node->style.maxDimension[md], owner[md]) - PaddingBorderAxis(node, md);
  float contentMain = 0;
  bool overflow = false;
  for (Line& line : lines) {
    size_t n = line.end - line.begin;
    Item* li = items.data() + line.begin;
    // A line holds at least one item, so the unsigned n - 1 does not wrap.
    float gaps = gapMain * static_cast<float>(n - 1);
    float consumed = gaps;
    for (size_t i = 0; i < n; ++i)
      consumed += li[i].hypothetical + li[i].marginLead + li[i].marginTrail;
    float space;
    if (modes[md] == YGMeasureModeExactly) {
      space = inner[md];
    } else {
      // Sized by content: flex only to reach the min or the max.
      space = consumed;
      if (Defined(maxInnerMain) && space > maxInnerMain)
        space = maxInnerMain;
      if (Defined(minInnerMain) && space < minInnerMain)
        space = minInnerMain;
    }
    ResolveFlexibleLengths(b, li, n, space, gaps);

    float used = gaps;
    int autoCount = 0;
    for (size_t i = 0; i < n; ++i) {
      used += li[i].target + li[i].marginLead + li[i].marginTrail;
      autoCount += (li[i].autoLead ? 1 : 0) + (li[i].autoTrail ? 1 : 0);
    }
    float remaining = space - used;
    if (remaining < 0)
      overflow = true;
    float leading = 0, between = 0, autoShare = 0;
    // Auto margins on the main axis take the free space in equal parts and leave none for
    // justifyContent. When the line overflows they stay 0.
    if (autoCount > 0) {
      autoShare = remaining > 0 ? remaining / static_cast<float>(autoCount) : 0.0f;
    } else {
      Distribute(JustifySpread(node->style.justifyContent), remaining, n, &leading, &between);
    }
    // Positions run from the border box's leading edge, so that edge's padding and border come
    // first.
    float pos = PaddingBorder(node, LeadingEdge(b.mainFd)) + leading;
    for (size_t i = 0; i < n; ++i) {
      Item& it = li[i];
      pos += it.marginLead + (it.autoLead ? autoShare : 0.0f);
      it.mainPos = pos;
      pos += it.target + it.marginTrail + (it.autoTrail ? autoShare : 0.0f) + between + (i + 1 < n ? gapMain : 0.0f);
    }
    contentMain = std::max(contentMain, std::max(used, space));

    // Cross sizes of the items, and the line's.
    // A single line across an exact cross size is known already, so its
    // stretched items are laid out once.
    const bool crossKnown = !wrap && modes[cd] == YGMeasureModeExactly;
    for (size_t i = 0; i < n; ++i)
      LayoutItem(b, li[i], modes[cd], crossKnown ? inner[cd] : kUndefined, crossKnown);
    float lineCross = 0, maxAscent = 0, maxDescent = 0;
    for (size_t i = 0; i < n; ++i) {
      YGNode* child = li[i].node;
      float outer = child->layout.computedDimension[cd] + MarginAxis(child, cd);
      if (ChildAlign(node, child) == YGAlignBaseline && IsRow(b.mainFd) && !li[i].autoCrossLead &&
          !li[i].autoCrossTrail) {
        float ascent = Baseline(child) + child->layout.margin[kTop];
        maxAscent = std::max(maxAscent, ascent);
        maxDescent = std::max(maxDescent, outer - ascent);
      }
      lineCross = std::max(lineCross, outer);
    }
    // Items aligned by baseline can need more room than the tallest one. Two items 40 high with
    // ascents of 30 and 10 have descents of 10 and 30, so the line needs 30 + 30 = 60.
    line.cross = std::max(lineCross, maxAscent + maxDescent);
    line.maxAscent = maxAscent;
  }

  // The node's own size.
  float pbCross = PaddingBorderAxis(node, cd);
  // The check for no lines keeps lines.size() - 1 from wrapping around.
  float contentCross = gapCross * static_cast<float>(lines.empty() ? 0 : lines.size() - 1);
  for (const Line& line : lines)
    contentCross += line.cross;
  // An exact size is taken as given, within min and max; otherwise the content decides. In the
  // at-most mode the result is also capped at the available size, though not below padding plus
  // border.
  auto sizeFor = [&](int d, float content) {
    if (modes[d] == YGMeasureModeExactly)
      return Bound(node, d, avail[d], owner[d]);
    float s = Bound(node, d, content + PaddingBorderAxis(node, d), owner[d]);
    if (modes[d] == YGMeasureModeAtMost)
      s = std::max(std::min(s, avail[d]), PaddingBorderAxis(node, d));
    return s;
  };
  result[md] = sizeFor(md, items.empty() ? 0.0f : contentMain);
  result[cd] = sizeFor(cd, contentCross);
  float innerCross = result[cd] - pbCross;

  // Lines across the cross axis.
  float crossLead = 0, crossBetween = 0, lineExtra = 0;
  // Without wrapping the single line spans the whole content box, even where its items are larger,
  // so alignment works against the container and not the content.
  if (!wrap) {
    if (!lines.empty())
      lines[0].cross = innerCross;
  } else {
    float remaining = innerCross - contentCross;
    if (node->style.alignContent == YGAlignStretch) {
      // Stretching gives each line an equal part of the rest: lines of 50 and 70 in 200 leave 80,
      // so they become 90 and 110.
      if (remaining > 0 && !lines.empty())
        lineExtra = remaining / static_cast<float>(lines.size());
    } else {
      Distribute(AlignSpread(node->style.alignContent), remaining, lines.size(), &crossLead, &crossBetween);
    }
  }

  float linePos = PaddingBorder(node, LeadingEdge(b.crossFd)) + crossLead;
  for (Line& line : lines) {
    line.cross += lineExtra;
    for (size_t i = line.begin; i < line.end; ++i) {
      Item& it = items[i];
      YGNode* child = it.node;
      YGAlign align = ChildAlign(node, child);
      int cl = LeadingEdge(b.crossFd);
      // The line's final cross size is known here at last, so stretched items are laid out again
      // at that size. If the inputs equal those of the first time, LayoutNode returns from its
      // cache.
      if (align == YGAlignStretch && !it.autoCrossLead && !it.autoCrossTrail) {
        LayoutItem(b, it, modes[cd], line.cross, true);
        if (!overflow)
          overflow = child->layout.hadOverflow;
      }
      float outer = child->layout.computedDimension[cd] + MarginAxis(child, cd);
      float free = line.cross - outer;
      float offset = 0;
      // Auto margins on the cross axis come before alignment: two of them center the item, a
      // leading one pushes it to the end, a trailing one leaves it at the start. With no free
      // space the item stays at the start.
      if (it.autoCrossLead || it.autoCrossTrail) {
        if (free > 0)
          offset = it.autoCrossLead && it.autoCrossTrail ? free / 2 : it.autoCrossLead ? free : 0.0f;
      } else if (align == YGAlignCenter) {
        offset = free / 2;
      } else if (align == YGAlignFlexEnd) {
        offset = free;
      } else if (align == YGAlignBaseline && IsRow(b.mainFd)) {
        // Moves the item down by the difference between the line's largest ascent and its own, so
        // that the baselines meet.
        offset = line.maxAscent - (Baseline(child) + child->layout.margin[kTop]);
      }
      it.crossPos = linePos + offset + child->layout.margin[cl];
      overflow = overflow || child->layout.hadOverflow;
    }
    linePos += line.cross + crossBetween + gapCross;
  }

  // From flow positions to physical ones, then relative offsets.
  bool flipCross = IsReverse(b.crossFd) != (node->style.flexWrap == YGWrapWrapReverse);
  for (Item& it : items) {
    YGNode* child = it.node;
    // Mirroring turns a distance from the right or bottom edge into one from the left or top: in a
    // width of 300, an item 50 wide at 10 lands at 300 - 10 - 50 = 240.
    float mainPos = IsReverse(b.mainFd) ? result[md] - it.mainPos - child->layout.computedDimension[md] : it.mainPos;
    float crossPos = flipCross ? result[cd] - it.crossPos - child->layout.computedDimension[cd] : it.crossPos;
    float pos[2];
    pos[md] = mainPos;
    pos[cd] = crossPos;
    // Relative insets move the finished box without affecting its siblings or the container's
    // size. Left wins over right and top over bottom, with right and bottom applied as negative
    // shifts.
    if (child->style.positionType == YGPositionTypeRelative) {
      YGValue inset[4];
      PhysicalEdges(child->style.position, child->layout.direction, inset);
      float l = Resolve(inset[kLeft], b.innerW), r = Resolve(inset[kRight], b.innerW);
      float t = Resolve(inset[kTop], b.innerH), bo = Resolve(inset[kBottom], b.innerH);
      pos[0] += Defined(l) ? l : Defined(r) ? -r : 0.0f;
      pos[1] += Defined(t) ? t : Defined(bo) ? -bo : 0.0f;
    }
    child->layout.computedPosition[kLeft] = pos[0];
    child->layout.computedPosition[kTop] = pos[1];
  }
  for (YGNode* child : absolutes)
    PlaceAbsoluteChild(b, child, result);
  node->layout.hadOverflow = overflow;
  return finish();
}

float RoundToGrid(float value, float scale) {
  // Works in whole grid steps: 10.3 at scale 2 is 20.6 steps, rounds to 21 and returns 10.5. Using
  // floor sends half steps upward for negative values too, so -2.5 steps become -2.
  double scaled = static_cast<double>(value) * scale;
  // Values a float's error away from a half step round as the half step.
  double rounded = std::floor(scaled + 0.5 + 1e-4);
  if (std::fabs(scaled - std::round(scaled)) < 1e-4)
    rounded = std::round(scaled);
  return static_cast<float>(rounded / scale);
}

// Rounds absolute edges to the grid and takes sizes from the rounded edges,
// so that neighbours share their edges; fills right and bottom.
void RoundAndFinish(YGNode* node, double absLeft, double absTop, float scale) {
  // Reads the computed values and writes the rounded ones to separate fields, so the cached layout
  // stays unrounded and repeated passes do not add up rounding errors.
  Layout& l = node->layout;
  double left = absLeft + l.computedPosition[kLeft];
  double top = absTop + l.computedPosition[kTop];
  double right = left + l.computedDimension[0];
  double bottom = top + l.computedDimension[1];
  if (scale > 0) {
    float rl = RoundToGrid(static_cast<float>(left), scale), rt = RoundToGrid(static_cast<float>(top), scale);
    // The position is relative to the owner's rounded origin. Three neighbours of 33.33 at scale 1
    // have edges at 0, 33, 67 and 100 and so get widths of 33, 34 and 33, without gaps.
    l.position[kLeft] = rl - RoundToGrid(static_cast<float>(absLeft), scale);
    l.position[kTop] = rt - RoundToGrid(static_cast<float>(absTop), scale);
    l.dimension[0] = RoundToGrid(static_cast<float>(right), scale) - rl;
    l.dimension[1] = RoundToGrid(static_cast<float>(bottom), scale) - rt;
  } else {
    l.position[kLeft] = l.computedPosition[kLeft];
    l.position[kTop] = l.computedPosition[kTop];
    l.dimension[0] = l.computedDimension[0];
    l.dimension[1] = l.computedDimension[1];
  }
  // Cleared after LayoutNode has filled the cache, so from the next pass on these results can be
  // reused.
  node->dirty = false;
  for (YGNode* child : node->children) {
    // LayoutNode does not visit the children when it answers from its cache or from a measure
    // callback, so hidden subtrees are wiped here as well.
    if (child->style.display == YGDisplayNone) {
      ZeroLayout(child);
      continue;
    }
    // The children get the unrounded origin, which keeps rounding errors from building up with
    // depth.
    RoundAndFinish(child, left, top, scale);
    // Needs the child's rounded position and size, hence after the recursion. The root has no
    // owner here, so CalculateLayout fills in its right and bottom.
    child->layout.position[kRight] = l.dimension[0] - child->layout.position[kLeft] - child->layout.dimension[0];
    child->layout.position[kBottom] = l.dimension[1] - child->layout.position[kTop] - child->layout.dimension[1];
  }
}

}  // namespace

void CalculateLayout(YGNode* root, float availableWidth, float availableHeight, YGDirection ownerDirection) {
  uint32_t pass = g_pass.fetch_add(1, std::memory_order_relaxed) + 1;
  // When the counter wraps around, 0 is skipped, so no pass runs under the counter's initial
  // value.
  if (pass == 0)
    pass = g_pass.fetch_add(1, std::memory_order_relaxed) + 1;
  if (root->style.display == YGDisplayNone) {
    ZeroLayout(root);
    return;
  }
  YGDirection dir = ResolveDirection(root, ownerDirection);
  bool autoMargin[4];
  // For other nodes the owner does this before sizing them; the root needs its margins, padding
  // and border for the steps below.
  ComputeEdges(root, dir, availableWidth, autoMargin);
  float avail[2] = {availableWidth, availableHeight};
  float size[2];
  YGMeasureMode mode[2];
  // The root's own size comes first, then its max as an upper limit, then the available size less
  // its margins as an exact size. With none of them the content decides.
  for (int d = 0; d < 2; ++d) {
    float own = StyleDimension(root, d, avail[d]);
    float mx = Resolve(root->style.maxDimension[d], avail[d]);
    if (Defined(own)) {
      size[d] = Bound(root, d, own, avail[d]);
      mode[d] = YGMeasureModeExactly;
    } else if (Defined(mx)) {
      size[d] = mx;
      mode[d] = YGMeasureModeAtMost;
    } else if (Defined(avail[d])) {
      size[d] = std::max(0.0f, avail[d] - MarginAxis(root, d));
      mode[d] = YGMeasureModeExactly;
    } else {
      size[d] = kUndefined;
      mode[d] = YGMeasureModeUndefined;
    }
  }
  // Passes the owner's direction, not the resolved one, because LayoutNode resolves it itself and
  // keeps it as part of the cache key.
  LayoutNode(root, size[0], size[1], mode[0], mode[1], availableWidth, availableHeight, ownerDirection, true);
  YGValue inset[4];
  PhysicalEdges(root->style.position, dir, inset);
  float l = Resolve(inset[kLeft], availableWidth), t = Resolve(inset[kTop], availableHeight);
  root->layout.computedPosition[kLeft] = root->layout.margin[kLeft] + (Defined(l) ? l : 0.0f);
  root->layout.computedPosition[kTop] = root->layout.margin[kTop] + (Defined(t) ? t : 0.0f);
  // The root's scale applies to the whole tree, and 1 is used without a config. This must follow
  // the root's position, which the absolute edges are built on.
  RoundAndFinish(root, 0.0, 0.0, root->config != nullptr ? root->config->pointScaleFactor : 1.0f);
  Layout& out = root->layout;
  // The root's right and bottom distances refer to the available size, and are 0 where that is
  // unknown.
  out.position[kRight] = Defined(availableWidth) ? availableWidth - out.position[kLeft] - out.dimension[0] : 0.0f;
  out.position[kBottom] = Defined(availableHeight) ? availableHeight - out.position[kTop] - out.dimension[1] : 0.0f;
}

}  // namespace vn::flex
