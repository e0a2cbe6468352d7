// The flex panel node table, the nodes' contexts, the measure-function
// array and the one shared flex configuration.
#include "runner/ui/flex_panel.h"

#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/object_kinds.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/vm/code_variable.h"

namespace {

// Flex nodes get integer ids here, and each id leads to a node in a table, a context record
// attached to that node and an element of one shared array for its measure function.
// FlexPanel_Init must come first, because creating a node needs the configuration it makes. Ids
// are handed out in rising order and not reused within a run; FreeNode releases what belongs to a
// node and leaves its table entry null. FlexPanel_Shutdown frees the nodes, then the array and the
// configuration, and forgets the cached key slots.
const char* const kKeyNames[] = {
    "alignContent", "alignItems", "alignSelf", "aspectRatio", "display", "flex", "flexBasis", "flexDirection",
    "flexGrow", "flexShrink", "flexWrap", "gapColumn", "gapRow", "rowGap", "gap", "justifyContent", "direction",
    "marginLeft", "marginTop", "marginRight", "marginBottom", "marginStart", "marginEnd", "marginHorizontal",
    "marginVertical", "margin", "marginInline",
    "paddingLeft", "paddingTop", "paddingRight", "paddingBottom", "paddingStart", "paddingEnd",
    "paddingHorizontal", "paddingVertical", "padding",
    "borderLeft", "borderTop", "borderRight", "borderBottom", "borderStart", "borderEnd", "borderHorizontal",
    "borderVertical", "border", "borderWidth",
    "left", "top", "right", "bottom", "start", "end", "horizontal", "vertical", "position", "positionType",
    "minWidth", "maxWidth", "minHeight", "maxHeight", "width", "height",
    "nodes", "name", "data", "hadOverflow", "value", "unit", "layerElements", "clipContent",
};
constexpr int32_t kKeyCount = static_cast<int32_t>(FlexPanelKey::Count);
// Only the number of names is checked, not their order. Names are found by the key's number, so a
// new key needs its name at the matching position.
static_assert(sizeof(kKeyNames) / sizeof(kKeyNames[0]) == kKeyCount, "one name per key");

struct FlexPanelState {
    YGConfigRef config = nullptr;
    std::vector<YGNodeRef> table;  // size is the capacity; entries of deleted nodes stay null
    // The next id to hand out and also the upper bound for valid ids. The table may be longer than
    // this.
    int32_t idCount = 0;
    ValueArray* measureFunctions = nullptr;
    // Variable slots of the key names, in key order; -1 means not looked up yet.
    int32_t keySlots[kKeyCount];
    FlexPanelState() { ResetKeys(); }
    void ResetKeys() {
        for (int32_t& slot : keySlots) slot = -1;
    }
};

FlexPanelState g_flexPanels;

// The result points into the array itself, so it must not be kept across FlexPanel_CreateNode,
// which may grow the array.
RValue* MeasureSlot(int32_t id) {
    ValueArray* array = g_flexPanels.measureFunctions;
    if (array == nullptr || id < 0 || id >= array->length) return nullptr;
    return ValueArray::ItemAt(array, id);
}

// The old value is released before the slot is overwritten. Null is accepted so that a failed
// MeasureSlot lookup can be passed straight in.
void SetUndefined(RValue* value) {
    if (value == nullptr) return;
    RValue_Free(value);
    RValue_InitUndefined(value);
}

// Makes the measure-function array hold element id, undefined.
bool ReserveMeasureSlot(int32_t id) {
    if (g_flexPanels.measureFunctions == nullptr) {
        g_flexPanels.measureFunctions = ValueArray_Create();
        ObjectContainer_Add(g_flexPanels.measureFunctions->owner);
    }
    ValueArray* array = g_flexPanels.measureFunctions;
    // Grown by half, not to the exact length: every node adds one slot, and
    // an exact growth would copy the whole array once per node.
    if (id >= array->length && !ValueArray_GrowTo(array, id, true)) return false;
    RValue* slot = ValueArray::ItemAt(array, id);
    RValue_InitUndefined(slot);  // a growth leaves real 0 there, nothing to free
    return true;
}

// Frees one node whose children are gone or are to become roots.
void FreeNode(YGNodeRef node) {
    // Fetched before the free, which may delete the node at once or, during a layout, clear its
    // context pointer.
    auto* context = static_cast<FlexPanelContext*>(YGNodeGetContext(node));
    YGNodeFree(node);
    // A node freed earlier in the same layout has no context left, so a second delete ends here
    // and releases nothing twice.
    if (context == nullptr) return;
    SetUndefined(MeasureSlot(context->id));
    if (context->id >= 0 && static_cast<size_t>(context->id) < g_flexPanels.table.size())
        g_flexPanels.table[static_cast<size_t>(context->id)] = nullptr;
    // The context owns the container and the name, while data is only registered with the object
    // container and is taken out of it.
    delete context->container;
    if (context->data != nullptr) ObjectContainer_Remove(context->data);
    delete[] context->name;
    delete context;
}

}  // namespace

const char* FlexPanel_KeyName(FlexPanelKey key) {
    const auto i = static_cast<int32_t>(key);
    return i >= 0 && i < kKeyCount ? kKeyNames[i] : "";
}

int32_t FlexPanel_KeySlot(FlexPanelKey key) {
    const auto i = static_cast<int32_t>(key);
    return i >= 0 && i < kKeyCount ? g_flexPanels.keySlots[i] : -1;
}

void FlexPanel_InitKeys() {
    // All slots are filled together, so one key stands for the whole table and later calls return
    // at once.
    if (g_flexPanels.keySlots[static_cast<int32_t>(FlexPanelKey::Nodes)] != -1) return;
    for (int32_t i = 0; i < kKeyCount; ++i) g_flexPanels.keySlots[i] = Variable_FindOrAddName(kKeyNames[i]);
}

// An existing configuration is kept, so calling this again does not leak it.
void FlexPanel_Init() {
    if (g_flexPanels.config == nullptr) g_flexPanels.config = YGConfigNew();
    g_flexPanels.idCount = 0;
}

void FlexPanel_Shutdown() {
    // Freeing a node detaches it from its owner and its children, so the
    // table can go in any order.
    for (YGNodeRef node : g_flexPanels.table)
        if (node != nullptr) FreeNode(node);
    g_flexPanels.table.clear();
    g_flexPanels.table.shrink_to_fit();
    g_flexPanels.idCount = 0;
    // Has to follow the node loop, because FreeNode still writes undefined into this array.
    if (g_flexPanels.measureFunctions != nullptr) {
        ObjectContainer_Remove(g_flexPanels.measureFunctions->owner);
        g_flexPanels.measureFunctions = nullptr;
    }
    // Slot ids belong to the run's variable names, which go at its end.
    g_flexPanels.ResetKeys();
    // Comes after the nodes, which hold pointers to the configuration.
    YGConfigFree(g_flexPanels.config);
    g_flexPanels.config = nullptr;
}

YGConfigRef FlexPanel_Config() { return g_flexPanels.config; }

// On success the node's context takes over the container, which FreeNode later deletes. On null
// nothing has taken it, so it stays with the caller.
YGNodeRef FlexPanel_CreateNode(vn::uilayer::UILayerContainer* container) {
    FlexPanelState& s = g_flexPanels;
    if (s.config == nullptr || s.idCount == INT32_MAX) return nullptr;
    FlexPanel_InitKeys();
    const int32_t id = s.idCount;
    // Done before the node exists and the id is counted, so a failure here uses up no id and
    // leaves no half-made node.
    if (!ReserveMeasureSlot(id)) return nullptr;
    if (static_cast<size_t>(id) >= s.table.size()) {
        const size_t capacity = s.table.size();
        // The first growth gives 10 entries, then the size rises by half: 10, 15, 22, 33. The
        // minimum of 10 also gets an empty table started, as half of zero adds nothing.
        s.table.resize(std::max<size_t>(10, capacity * 3 / 2), nullptr);
    }
    YGNodeRef node = YGNodeNewWithConfig(s.config);
    s.idCount = id + 1;
    s.table[static_cast<size_t>(id)] = node;
    YGNodeSetContext(node, new FlexPanelContext{nullptr, nullptr, 0, id, container});
    return node;
}

void FlexPanel_DeleteNode(YGNodeRef node, bool recursive) {
    if (node == nullptr) return;
    // The children are left alive with their ids and become roots once the node is deleted.
    if (!recursive) {
        FreeNode(node);
        return;
    }
    // Children before their owner, in child order (as deleting child 0
    // repeatedly would), listed first and without recursion: a free during a
    // layout leaves the node in the tree until the layout ends.
    std::vector<YGNodeRef> order;
    // Each entry pairs a node with the index of its next child to visit. For a root with children
    // A and B, where A has a child C, the order comes out as C, A, B, root.
    std::vector<std::pair<YGNodeRef, size_t>> walk{{node, 0}};
    while (!walk.empty()) {
        auto& [current, next] = walk.back();
        if (next < YGNodeGetChildCount(current)) {
            YGNodeRef child = YGNodeGetChild(current, next++);
            // This may move the storage of walk and leave current and next dangling, so the child
            // is read and the index advanced beforehand.
            walk.emplace_back(child, 0);
            continue;
        }
        order.push_back(current);
        walk.pop_back();
    }
    for (YGNodeRef n : order) FreeNode(n);
}

// Searches the node itself and then its subtree, depth first, and returns the first match. The
// hash is used only if name is null.
YGNodeRef FlexPanel_FindNode(YGNodeRef node, const char* name, int32_t nameHash) {
    if (node == nullptr) return nullptr;
    std::vector<YGNodeRef> pending{node};
    while (!pending.empty()) {
        YGNodeRef n = pending.back();
        pending.pop_back();
        const auto* context = static_cast<const FlexPanelContext*>(YGNodeGetContext(n));
        if (context != nullptr) {
            const bool match = name != nullptr ? context->name != nullptr && std::strcmp(context->name, name) == 0
                                               : context->nameHash == nameHash;
            if (match) return n;
        }
        // Pushed last to first, so that the first child is popped next and matches are found in
        // child order.
        for (size_t i = YGNodeGetChildCount(n); i > 0; --i) pending.push_back(YGNodeGetChild(n, i - 1));
    }
    return nullptr;
}

FlexPanelContext* FlexPanel_GetContext(YGNodeRef node) {
    return node == nullptr ? nullptr : static_cast<FlexPanelContext*>(YGNodeGetContext(node));
}

// Gives -1 for null and for a node without a context, which the id checks of the other calls then
// refuse.
int32_t FlexPanel_GetNodeId(YGNodeRef node) {
    const FlexPanelContext* context = FlexPanel_GetContext(node);
    return context != nullptr ? context->id : -1;
}

vn::uilayer::UILayerContainer* FlexPanel_GetContainer(YGNodeRef node) {
    const FlexPanelContext* context = FlexPanel_GetContext(node);
    return context != nullptr ? context->container : nullptr;
}

RValue* FlexPanel_MeasureFunctionSlot(YGNodeRef node) { return MeasureSlot(FlexPanel_GetNodeId(node)); }

void FlexPanel_StoreMeasureFunction(YGNodeRef node, const RValue* value) {
    const int32_t id = FlexPanel_GetNodeId(node);
    ValueArray* array = g_flexPanels.measureFunctions;
    if (array == nullptr || id < 0 || id >= array->length) return;
    // A view of the array for the store; the state keeps the record alive.
    RValue view{};
    // Only the kind and the array pointer are filled in; the view is a local that is never freed,
    // so it takes no hold on the array.
    view.kind = VALUE_ARRAY;
    view.arr = array;
    Array_SetElementNoCopy(&view, value, nullptr, id);
}

bool FlexPanel_HasMeasureFunction(YGNodeRef node) {
    const RValue* slot = FlexPanel_MeasureFunctionSlot(node);
    return slot != nullptr && RValue_Kind(slot) != VALUE_UNDEFINED;
}

// Null removes the name and sets the hash back to 0. Otherwise the node keeps its own copy, and
// the hash is the name's variable slot, which FlexPanel_FindNode compares.
void FlexPanel_SetName(YGNodeRef node, const char* name) {
    FlexPanelContext* context = FlexPanel_GetContext(node);
    if (context == nullptr) return;
    delete[] context->name;
    context->name = nullptr;
    context->nameHash = 0;
    if (name == nullptr) return;
    const size_t length = std::strlen(name);
    context->name = new char[length + 1];
    std::memcpy(context->name, name, length + 1);
    context->nameHash = Variable_FindOrAddName(name);
}

// The old object is taken out of the container and the new one added, so each node registers at
// most one. Setting the same object again changes nothing.
void FlexPanel_SetData(FlexPanelContext* context, ZQObjectBase* data) {
    if (context == nullptr || context->data == data) return;
    if (context->data != nullptr) ObjectContainer_Remove(context->data);
    context->data = data;
    if (data != nullptr) ObjectContainer_Add(data);
}

// Null means either an id never handed out or one whose node was deleted.
YGNodeRef FlexPanel_NodeById(int32_t id) {
    if (id < 0 || id >= g_flexPanels.idCount) return nullptr;
    return g_flexPanels.table[static_cast<size_t>(id)];
}

int32_t FlexPanel_IdCount() { return g_flexPanels.idCount; }

YGNodeRef FlexPanel_GetNodeArg(const RValue* args, int32_t count, int32_t index, bool quiet) {
    // The table is passed as one pointer per id. It must not be resized while this pointer is in
    // use.
    const auto* existence = reinterpret_cast<const void* const*>(g_flexPanels.table.data());
    const int32_t id = Arg_GetRefIndexChecked(args, count, index, REFTYPE_FLEXPANEL, g_flexPanels.idCount,
                                              existence, false, quiet);
    return id < 0 ? nullptr : g_flexPanels.table[static_cast<size_t>(id)];
}

void FlexPanel_NodeToStructById(int32_t id, RValue* out) {
    YGNodeRef node = FlexPanel_NodeById(id);
    if (node == nullptr) {
        // The caller gets an unset value rather than a struct when the id has no node.
        RValue_InitUnset(out);
        return;
    }
    FlexPanel_NodeToStruct(node, out);
}
