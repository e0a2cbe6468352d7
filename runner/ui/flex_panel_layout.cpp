// Inserting flex panel subtrees under UI layers, script measure functions
// and the walks over a tree that come before a layout.
#include "runner/ui/flex_panel_layout.h"

#include <algorithm>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/value_convert.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"

using vn::uilayer::UILayer;
using vn::uilayer::UILayerContainer;

namespace {

// The UI layer whose container a node owns, or null.
UILayer* LayerOf(YGNodeRef node) {
    UILayerContainer* container = FlexPanel_GetContainer(node);
    return container != nullptr && container->IsLayer() ? static_cast<UILayer*>(container) : nullptr;
}

// The node's subtree in pre-order (the node first).
std::vector<YGNodeRef> PreOrder(YGNodeRef node) {
    std::vector<YGNodeRef> out;
    std::vector<YGNodeRef> pending{node};
    while (!pending.empty()) {
        YGNodeRef n = pending.back();
        pending.pop_back();
        out.push_back(n);
        for (size_t i = YGNodeGetChildCount(n); i > 0; --i) pending.push_back(YGNodeGetChild(n, i - 1));
    }
    return out;
}

// Below a UI layer an inserted subtree's elements go just under the
// nearest container that has elements, keeping their order among
// themselves.
void ShiftDepthsUnder(YGNodeRef parent, YGNodeRef child) {
    UILayerContainer* own = FlexPanel_GetContainer(child);
    if (own == nullptr) return;
    int32_t below = 0;
    bool found = false;
    for (YGNodeRef n = parent; n != nullptr; n = YGNodeGetOwner(n)) {
        UILayerContainer* container = FlexPanel_GetContainer(n);
        if (container != nullptr && container->GetMaxElementDepth() > 0) {
            below = container->GetMaxElementDepth();
            found = true;
            break;
        }
    }
    if (!found) return;
    int32_t most = std::max(0, own->GetMaxElementDepth());
    FlexPanel_MaxElementDepth(child, &most);
    const int64_t delta = int64_t(below) - int64_t(most) - 1;
    own->ShiftElementDepths(int32_t(std::clamp<int64_t>(delta, INT32_MIN, INT32_MAX)));
}

}  // namespace

void FlexPanel_InsertChild(YGNodeRef parent, YGNodeRef child, int32_t index) {
    if (parent == nullptr || child == nullptr) return;
    // Said only when a callback goes: the script's function stays in the
    // array, and a node that already has children has none to lose.
    const RValue* function = FlexPanel_MeasureFunctionSlot(parent);
    if (function != nullptr && RValue_IsCallable(function) && YGNodeHasMeasureFunc(parent)) {
        const FlexPanelContext* context = FlexPanel_GetContext(parent);
        g_pDebugConsole->Output("flexpanel_node_insert_child :: removing measure function from node %s\n",
                                context != nullptr && context->name != nullptr ? context->name : "");
    }
    // The engine takes no children under a node that measures itself.
    YGNodeSetMeasureFunc(parent, nullptr);
    YGNodeInsertChild(parent, child, size_t(std::max(0, index)));
    if (YGNodeGetOwner(child) != parent) return;
    ShiftDepthsUnder(parent, child);

    YGNodeRef outermost = nullptr;
    for (YGNodeRef n = parent; n != nullptr; n = YGNodeGetOwner(n)) {
        if (LayerOf(n) != nullptr) outermost = n;
    }
    if (outermost == nullptr) return;
    FlexPanel_EnsureContainers(child);
    if (UILayerContainer* container = FlexPanel_GetContainer(parent)) container->PrepareMeasure();

    // From here on game code runs: only ids are kept across it.
    const int32_t childId = FlexPanel_GetNodeId(child);
    const int32_t outermostId = FlexPanel_GetNodeId(outermost);
    UILayer* nearest = nullptr;
    for (YGNodeRef n = child; n != nullptr && nearest == nullptr; n = YGNodeGetOwner(n)) nearest = LayerOf(n);
    if (nearest != nullptr) {
        if (RoomLayer* roomLayer = nearest->LiveRoomLayer()) FlexPanel_GetContainer(child)->CreateInRoom(roomLayer, true);
    }
    if (FlexPanel_NodeById(childId) == nullptr) return;
    UILayer_LayoutAsPlaced(LayerOf(FlexPanel_NodeById(outermostId)));
}

void FlexPanel_EnsureContainers(YGNodeRef node) {
    if (node == nullptr) return;
    for (YGNodeRef n : PreOrder(node)) {
        FlexPanelContext* context = FlexPanel_GetContext(n);
        if (context == nullptr || context->container != nullptr) continue;
        context->container = new vn::uilayer::UILayerFlexPanel(n, nullptr, false);
    }
}

void FlexPanel_MaxElementDepth(YGNodeRef node, int32_t* depth) {
    if (node == nullptr || depth == nullptr) return;
    std::vector<YGNodeRef> all = PreOrder(node);
    for (size_t i = 1; i < all.size(); ++i) {
        if (UILayerContainer* container = FlexPanel_GetContainer(all[i]))
            *depth = std::max(*depth, container->GetMaxElementDepth());
    }
}

void FlexPanel_MarkMeasuredLeaves(YGNodeRef node) {
    if (node == nullptr) return;
    std::vector<YGNodeRef> pending;
    for (size_t i = YGNodeGetChildCount(node); i > 0; --i) pending.push_back(YGNodeGetChild(node, i - 1));
    while (!pending.empty()) {
        YGNodeRef n = pending.back();
        pending.pop_back();
        const size_t children = YGNodeGetChildCount(n);
        if (children == 0 && YGNodeHasMeasureFunc(n)) {
            YGNodeMarkDirty(n);
            continue;
        }
        for (size_t i = children; i > 0; --i) pending.push_back(YGNodeGetChild(n, i - 1));
    }
}

bool FlexPanel_SetMeasureFunction(YGNodeRef node, const RValue* function) {
    if (node == nullptr || FlexPanel_GetNodeId(node) < 0 || YGNodeGetChildCount(node) > 0) return false;
    const bool undefined = RValue_Kind(function) == VALUE_UNDEFINED;
    if (!undefined && !RValue_IsCallable(function)) return false;
    FlexPanel_StoreMeasureFunction(node, function);
    if (undefined) {
        YGNodeSetMeasureFunc(node, nullptr);
    } else {
        YGNodeSetMeasureFunc(node, FlexPanel_Measure);
        YGNodeMarkDirty(node);
    }
    return true;
}

YGSize FlexPanel_Measure(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                         YGMeasureMode heightMode) {
    YGSize size{width, height};
    // The engine only reads the node; the context look-up takes it as it is.
    const RValue* slot = FlexPanel_MeasureFunctionSlot(const_cast<YGNodeRef>(node));
    if (slot == nullptr || !RValue_IsCallable(slot)) return size;
    // The call may replace the function or grow the array: it works on its
    // own method value, held for the collector.
    ScopedValue method;
    if (RValue_Kind(slot) == VALUE_OBJECT) {
        RValue_Copy(&method.value, slot);
    } else {
        const int32_t index = RValue_Kind(slot) == VALUE_REF ? RValue_RefIndex(slot) : RValue_ToInt32(slot);
        Method_FromFunctionIndex(&method.value, index);
    }
    const ObjectContainerHold holdMethod(RValue_Kind(&method.value) == VALUE_OBJECT ? method.value.obj : nullptr);
    RValue args[4];
    RValue_InitReal(&args[0], width);
    RValue_InitReal(&args[1], double(widthMode));
    RValue_InitReal(&args[2], height);
    RValue_InitReal(&args[3], double(heightMode));
    ScopedValue answer;
    ZQObjectBase* global = GC_GlobalObject();
    Method_Invoke(global, global, &answer.value, &method.value, 4, args);
    if (RValue_Kind(&answer.value) != VALUE_OBJECT || answer.value.obj == nullptr) return size;
    const ObjectContainerHold holdAnswer(answer.value.obj);
    if (const RValue* w = answer.value.obj->FindMember(FlexPanel_KeySlot(FlexPanelKey::Width)))
        size.width = float(RValue_ToReal(w));
    if (const RValue* h = answer.value.obj->FindMember(FlexPanel_KeySlot(FlexPanelKey::Height)))
        size.height = float(RValue_ToReal(h));
    return size;
}
