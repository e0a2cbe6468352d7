// The flex engine's node and configuration records, shared by the node calls
// and the layout pass; nothing outside runner/ui/flex includes this.
#pragma once

#include "runner/ui/flex/flex.h"

#include <cmath>
#include <vector>

struct YGConfig {
  float pointScaleFactor = 1.0f;
};

namespace vn::flex {

constexpr float kUndefined = NAN;
constexpr YGValue kValueUndefined{NAN, YGUnitUndefined};
constexpr YGValue kValueAuto{NAN, YGUnitAuto};

struct Style {
  YGDirection direction = YGDirectionInherit;
  YGFlexDirection flexDirection = YGFlexDirectionColumn;
  YGJustify justifyContent = YGJustifyFlexStart;
  YGAlign alignContent = YGAlignFlexStart;
  YGAlign alignItems = YGAlignStretch;
  YGAlign alignSelf = YGAlignAuto;
  YGPositionType positionType = YGPositionTypeRelative;
  YGWrap flexWrap = YGWrapNoWrap;
  YGDisplay display = YGDisplayFlex;
  float flex = kUndefined;
  float flexGrow = kUndefined;
  float flexShrink = kUndefined;
  YGValue flexBasis = kValueAuto;
  YGValue margin[9] = {kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined,
                       kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined};
  YGValue position[9] = {kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined,
                         kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined};
  YGValue padding[9] = {kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined,
                        kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined};
  YGValue border[9] = {kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined,
                       kValueUndefined, kValueUndefined, kValueUndefined, kValueUndefined};
  float gap[3] = {kUndefined, kUndefined, kUndefined};
  YGValue dimension[2] = {kValueAuto, kValueAuto};  // width, height
  YGValue minDimension[2] = {kValueUndefined, kValueUndefined};
  YGValue maxDimension[2] = {kValueUndefined, kValueUndefined};
  float aspectRatio = kUndefined;
};

// Physical edges of the computed layout: left, top, right, bottom. The
// position and size read by callers are rounded to the grid from the
// computed ones, which the layout pass keeps for the next pass.
struct Layout {
  float position[4] = {0, 0, 0, 0};
  float dimension[2] = {kUndefined, kUndefined};  // NaN until laid out
  float computedPosition[2] = {0, 0};
  float computedDimension[2] = {0, 0};
  float margin[4] = {0, 0, 0, 0};
  float border[4] = {0, 0, 0, 0};
  float padding[4] = {0, 0, 0, 0};
  YGDirection direction = YGDirectionLTR;
  bool hadOverflow = false;
};

// One remembered answer of a measure function, valid until the leaf is dirty.
struct MeasureEntry {
  float width, height;
  YGMeasureMode widthMode, heightMode;
  YGSize size;
};

// The inputs of one layout of a node and the size it gave.
struct CacheEntry {
  float availableWidth, availableHeight, ownerWidth, ownerHeight;
  YGMeasureMode widthMode, heightMode;
  YGDirection direction;
  float width, height;
};

// What a node answered before: the last layout (its subtree still holds
// it) and a few sizes asked for its flex basis. Kept across passes while
// the node stays clean; a dirty node's is dropped at its first visit of a
// pass.
struct LayoutCache {
  static constexpr int kSizes = 4;
  uint32_t pass = 0;
  bool hasLast = false;
  CacheEntry last{};
  CacheEntry sizes[kSizes]{};
  int sizeCount = 0;
  int nextSize = 0;
};

}  // namespace vn::flex

struct YGNode {
  YGConfig* config = nullptr;
  void* context = nullptr;
  YGNode* owner = nullptr;
  std::vector<YGNode*> children;
  YGMeasureFunc measure = nullptr;
  bool dirty = true;
  bool freePending = false;  // freed during a layout, deleted at its end
  vn::flex::Style style;
  vn::flex::Layout layout;
  std::vector<vn::flex::MeasureEntry> measured;
  vn::flex::LayoutCache cache;
};

namespace vn::flex {

// Marks the node and its owners for layout again.
void MarkDirty(YGNode* node);
// Brackets a layout; the end frees the nodes freed during it.
void BeginLayout();
void EndLayout();
// Lays out the tree under root (the layout pass itself).
void CalculateLayout(YGNode* root, float availableWidth, float availableHeight, YGDirection ownerDirection);

}  // namespace vn::flex
