// Laying UI layers out: the layer's layout in a rectangle for a layer
// class, the measure callbacks of leaf nodes, turning the flex engine's
// results into inclusive boxes with their clip rectangles, and the
// geometry helpers of the elements' rules (anchor point, fitted size,
// turned bounds). The only game code a layout runs is a node's script
// measure function, inside the flex engine's pass, while the engine and the
// flexpanel built-ins refuse to change or delete the tree: the walks before
// and after that pass may hold nodes and containers.
#include "runner/ui/ui_layer_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runner/core/value_ops.h"
#include "runner/room/layer.h"
#include "runner/room/room_draw.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_layout.h"
#include "runner/ui/ui_layer.h"

namespace vn::uilayer {

namespace {

UILayerServices g_services = {};

// The room layer class a UI layer of this kind is placed with.
int32_t ClassOfKind(int32_t kind) {
    return kind == 1 ? LAYER_CLASS_GUI : kind == 2 ? LAYER_CLASS_VIEW_UI : LAYER_CLASS_ROOM;
}

// A measured extent under the engine's mode for that axis.
float UnderMode(float given, YGMeasureMode mode, float measured) {
    if (mode == YGMeasureModeExactly) return given;
    if (mode == YGMeasureModeAtMost) return std::min(given, measured);
    return measured;
}

}  // namespace

// ---- containers

void UILayerContainer::PrepareMeasure() {
    YGNodeRef own = LiveNode();
    if (own == nullptr) return;
    const size_t children = YGNodeGetChildCount(own);
    for (size_t i = 0; i < children; ++i) {
        if (UILayerContainer* panel = FlexPanel_GetContainer(YGNodeGetChild(own, i))) panel->PrepareMeasure();
    }
    if (children > 0) {
        YGNodeSetMeasureFunc(own, nullptr);
    } else {
        YGNodeSetMeasureFunc(own, MeasureNode);
        YGNodeMarkDirty(own);
    }
}

YGSize UILayerContainer::MeasureNode(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                     YGMeasureMode heightMode) {
    // The engine only reads the node; the context look-ups take it as it is.
    YGNodeRef own = const_cast<YGNodeRef>(node);
    if (FlexPanel_HasMeasureFunction(own)) {
        const YGSize answered = FlexPanel_Measure(node, width, widthMode, height, heightMode);
        width = answered.width;
        height = answered.height;
    }
    // Looked up after the script's call, which may have changed it.
    UILayerContainer* container = FlexPanel_GetContainer(own);
    if (container == nullptr) return YGSize{0.0f, 0.0f};
    const float availableWidth = widthMode == YGMeasureModeUndefined ? FLT_MAX : width;
    const float availableHeight = heightMode == YGMeasureModeUndefined ? FLT_MAX : height;
    float mostWidth = 0.0f, mostHeight = 0.0f;
    for (const auto& element : container->elements) {
        float w = 0.0f, h = 0.0f;
        element->Measure(node, availableWidth, availableHeight, &w, &h);
        mostWidth = std::max(mostWidth, w);
        mostHeight = std::max(mostHeight, h);
    }
    return YGSize{UnderMode(width, widthMode, mostWidth), UnderMode(height, heightMode, mostHeight)};
}

void UILayerContainer::ApplyLayout(const LayoutRect& origin, const LayoutRect& clip, bool clipping) {
    YGNodeRef own = LiveNode();
    if (own == nullptr) return;
    LayoutRect box;
    box.left = origin.left + YGNodeLayoutGetLeft(own);
    box.top = origin.top + YGNodeLayoutGetTop(own);
    box.right = box.left + YGNodeLayoutGetWidth(own) - 1.0f;
    box.bottom = box.top + YGNodeLayoutGetHeight(own) - 1.0f;
    LayoutRect inner = clip;
    if (clipContent) {
        inner = LayoutRect{std::max(box.left, clip.left), std::max(box.top, clip.top), std::min(box.right, clip.right),
                           std::min(box.bottom, clip.bottom)};
        clipping = true;
    }
    const size_t children = YGNodeGetChildCount(own);
    for (size_t i = 0; i < children; ++i) {
        if (UILayerContainer* panel = FlexPanel_GetContainer(YGNodeGetChild(own, i)))
            panel->ApplyLayout(box, inner, clipping);
    }
    for (const auto& element : elements) element->ApplyLayout(box, inner, clipping);
}

// ---- layers

void UILayer::Layout(const LayoutRect& rect, int32_t layerClass) {
    // A measure function's script asking for a layout again gets none.
    if (vn::flex::LayoutInProgress()) return;
    if (roomLayer != nullptr) {
        if (ClassOfKind(kind) != layerClass) return;
        const RoomLayer* live = LiveRoomLayer();
        if (live != nullptr && !live->visible && laidOut) return;
    }
    YGNodeRef own = LiveNode();
    if (own == nullptr) return;
    layoutRect = rect;
    layoutClass = layerClass;
    PrepareMeasure();
    const YGDirection dir = direction == YGDirectionLTR || direction == YGDirectionRTL ? YGDirection(direction)
                                                                                      : YGDirectionInherit;
    YGNodeCalculateLayout(own, rect.right - rect.left, rect.bottom - rect.top, dir);
    LayoutRect o = rect;
    const GuiSettings gui = Gui_GetSettings();
    if (gui.offsetX != kGuiOffsetNotSet) {
        o.left += float(gui.offsetX);
        o.right += float(gui.offsetX);
    }
    if (gui.offsetY != kGuiOffsetNotSet) {
        o.top += float(gui.offsetY);
        o.bottom += float(gui.offsetY);
    }
    o.left += offsetX;
    o.right += offsetX;
    o.top += offsetY;
    o.bottom += offsetY;
    ApplyLayout(o, o, false);
    laidOut = true;
}

}  // namespace vn::uilayer

using vn::uilayer::FlexElementProperties;
using vn::uilayer::LayoutPoint;
using vn::uilayer::LayoutRect;
using vn::uilayer::Origin;
using vn::uilayer::UILayer;

void UILayer_SetServices(const UILayerServices* services) {
    vn::uilayer::g_services = services != nullptr ? *services : UILayerServices{};
}

const UILayerServices& UILayer_Services() { return vn::uilayer::g_services; }

void UILayer_LayoutAll(const LayoutRect& rect, int32_t layerClass) {
    for (UILayer* layer : vn::uilayer::UILayerList()) {
        if (layer != nullptr) layer->Layout(rect, layerClass);
    }
}

void UILayer_Relayout(UILayer* layer) {
    if (layer != nullptr) layer->Layout(layer->layoutRect, layer->layoutClass);
}

LayoutPoint Align_OriginInRect(const LayoutRect& box, float dx, float dy, const FlexElementProperties& flex) {
    const int32_t a = int32_t(flex.flexAnchor);
    if (a < 0 || a > 8) return LayoutPoint{dx, dy};
    const int32_t column = a % 3, row = a / 3;
    const float x = column == 0 ? box.left : column == 1 ? box.left + (box.right - box.left + 1.0f) * 0.5f : box.right;
    const float y = row == 0 ? box.top : row == 1 ? box.top + (box.bottom - box.top + 1.0f) * 0.5f : box.bottom;
    return LayoutPoint{x + dx, y + dy};
}

YGSize UILayer_FitSize(YGNodeConstRef node, float availableWidth, float availableHeight,
                       const FlexElementProperties& flex, YGSize size) {
    if (!flex.flexStretchKeepAspect || !(flex.flexStretchWidth || flex.flexStretchHeight)) return size;
    const float w = size.width, h = size.height;
    // Without an area there is no ratio to keep.
    if (!(w > 0.0f && h > 0.0f) || node == nullptr) return size;
    const bool autoWidth = YGNodeStyleGetWidth(node).unit == YGUnitAuto;
    const bool autoHeight = YGNodeStyleGetHeight(node).unit == YGUnitAuto;
    const float fitWidth = autoWidth ? std::min(w, availableWidth) : availableWidth;
    const float fitHeight = autoHeight ? std::min(h, availableHeight) : availableHeight;
    const float ratio = w / h;
    YGSize fitted = size;
    if (autoWidth && autoHeight) {
        if (ratio > fitWidth / fitHeight) {
            fitted.height = std::fabs(fitWidth / ratio);
        } else {
            fitted.width = std::fabs(ratio * fitHeight);
        }
    } else if (autoWidth) {
        fitted.width = std::fabs(ratio * availableHeight);
        fitted.height = std::fabs(fitWidth / ratio);
    } else {
        fitted.height = std::fabs(fitWidth / ratio);
    }
    // An unbounded available size gives no fitted extent: the natural one stays.
    if (!std::isfinite(fitted.width)) fitted.width = w;
    if (!std::isfinite(fitted.height)) fitted.height = h;
    return fitted;
}

LayoutRect RotateRectBounds(const LayoutRect& rect, float originX, float originY, float angle) {
    if (!(std::fabs(double(angle)) > Math_Epsilon)) return rect;
    const double r = double(angle) * 3.1415927410125732 / 180.0;
    const float c = float(std::cos(r)), s = float(std::sin(r));
    const float xs[4] = {rect.left, rect.right, rect.right, rect.left};
    const float ys[4] = {rect.top, rect.top, rect.bottom, rect.bottom};
    LayoutRect out{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (int i = 0; i < 4; ++i) {
        const float px = xs[i] - originX, py = ys[i] - originY;
        const float x = px * c - py * s + originX, y = px * s + py * c + originY;
        out.left = std::min(out.left, x);
        out.top = std::min(out.top, y);
        out.right = std::max(out.right, x);
        out.bottom = std::max(out.bottom, y);
    }
    return out;
}
