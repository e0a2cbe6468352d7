// The flexpanel_* node and layout built-ins and the registration of all
// seventy. A measure function runs script code inside a layout: while one
// runs, the built-ins that would delete nodes, change a tree or lay one out
// again refuse with a runtime error, so the engine never meets a freed node
// or a tree changed under its walk.
#include "runner/ui/builtins_flexpanel.h"

#include <cfloat>
#include <cmath>
#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/object_slots.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_hooks.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_layout.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// Gives every built-in the signature the registration rows need. The two unnamed instance
// parameters are not used by the functions here.
#define FLEX_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

bool IsUndefined(const RValue* args, int argc, int index) {
    return RValue_Kind(Arg_GetValue(args, argc, index)) == VALUE_UNDEFINED;
}
bool IsStruct(const RValue* value) { return RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr; }

// A node without an id leaves the result as the caller passed it.
void ReturnNode(RValue& result, YGNodeRef node) {
    const int32_t id = FlexPanel_GetNodeId(node);
    if (id >= 0) RValue_InitRef(&result, REFTYPE_FLEXPANEL, id);
}

// True, after raising, while a layout is running (a measure function's
// script is calling).
bool RefusedDuringLayout(const char* what) {
    // Callers must return when this answers true, because raising the error may not end the call.
    // They test it before their first change, so a refusal leaves the tree as it was.
    if (!vn::flex::LayoutInProgress()) return false;
    VM_RaiseError("%s() cannot %s while a flexpanel layout is in progress", Value_CurrentFunctionName(), what);
    return true;
}

// Whether candidate is node or one of its owners.
bool IsSelfOrAncestor(YGNodeRef node, YGNodeRef candidate) {
    // Includes the node itself. It ends at the root, which has no owner, and so depends on owner
    // chains having no loops.
    for (YGNodeRef n = node; n != nullptr; n = YGNodeGetOwner(n))
        if (n == candidate) return true;
    return false;
}

FLEX_BUILTIN(CreateNode) {
    const RValue* given = Arg_GetValue(args, argc, 0);
    const bool empty = RValue_Kind(given) == VALUE_UNDEFINED;
    // An empty node touches no existing tree and may be made even inside a measure function; only
    // building from a description is refused.
    if (!empty && RefusedDuringLayout("build a tree")) return;
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    if (node == nullptr) {
        VM_RaiseError("flexpanel_create_node() - no more flexpanel nodes can be made");
        return;
    }
    // The handle is returned before the description is read, so the script still receives the node
    // when a style error is raised below.
    ReturnNode(result, node);
    if (empty) return;
    // A struct is read directly; anything else is taken as JSON text.
    const bool known =
        IsStruct(given) ? FlexPanel_StructToNode(node, given) : FlexPanel_JsonToNode(node, Arg_GetString(args, argc, 0));
    if (!known) VM_RaiseError("%s", FlexPanel_LastStyleError().c_str());
}

FLEX_BUILTIN(DeleteNode) {
    (void)result;
    // Looks the argument up itself, not through FlexPanel_NodeArgument, so that a deleted node
    // gets its own message.
    YGNodeRef node = FlexPanel_GetNodeArg(args, argc, 0, true);
    if (node == nullptr) {
        VM_RaiseError("Flexpanel node has already been deleted");
        return;
    }
    vn::uilayer::UILayerContainer* container = FlexPanel_GetContainer(node);
    // A layer's root belongs to its UI layer, so scripts may not delete it.
    if (container != nullptr && container->IsLayer()) {
        VM_RaiseError("The root node of a UI layer cannot be deleted");
        return;
    }
    if (RefusedDuringLayout("delete a node")) return;
    // Without a second argument only the node itself is asked to go, not its subtree.
    const bool recursive = argc > 1 && Arg_GetBool(args, argc, 1);
    FlexPanel_DeleteNode(node, recursive);
}

FLEX_BUILTIN(InsertChild) {
    (void)result;
    YGNodeRef parent = FlexPanel_NodeArgument(args, argc, 0);
    if (parent == nullptr) return;
    YGNodeRef child = FlexPanel_NodeArgument(args, argc, 1);
    if (child == nullptr) return;
    const int32_t index = Arg_GetInt32(args, argc, 2);
    if (RefusedDuringLayout("change a tree")) return;
    // A node can have one owner at a time, so a script must remove it from its old parent before
    // inserting it elsewhere.
    if (YGNodeGetOwner(child) != nullptr) {
        VM_RaiseError("cannot insert child that is already added to another flexpanel node");
        return;
    }
    const int32_t count = int32_t(YGNodeGetChildCount(parent));
    // An index equal to the count appends: with three children, 0 to 3 are accepted and 4 is
    // refused.
    if (index < 0 || index > count) {
        VM_RaiseError("cannot insert child at index %d, only %d children in this node", index, count);
        return;
    }
    // A node under itself would make layout, deletion and look-ups walk
    // without end.
    if (IsSelfOrAncestor(parent, child)) {
        VM_RaiseError("cannot insert child into its own subtree");
        return;
    }
    FlexPanel_InsertChild(parent, child, index);
}

FLEX_BUILTIN(RemoveChild) {
    (void)result;
    YGNodeRef parent = FlexPanel_NodeArgument(args, argc, 0);
    if (parent == nullptr) return;
    YGNodeRef child = FlexPanel_NodeArgument(args, argc, 1);
    if (child == nullptr) return;
    if (RefusedDuringLayout("change a tree")) return;
    // Only a direct child qualifies; a deeper descendant raises the error as well.
    if (YGNodeGetOwner(child) != parent) {
        VM_RaiseError("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    // Yoga only detaches the child; the node is not freed and becomes the root of its own tree.
    YGNodeRemoveChild(parent, child);
}

FLEX_BUILTIN(RemoveAllChildren) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr || RefusedDuringLayout("change a tree")) return;
    // Detaches the children without freeing them, as with a single removal.
    YGNodeRemoveAllChildren(node);
}

FLEX_BUILTIN(GetNumChildren) {
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) RValue_InitReal(&result, double(YGNodeGetChildCount(node)));
}

// A child by index, or the node or the first of its subtree by name; by
// name hash too with byHash.
void FindChild(RValue& result, int argc, RValue* args, bool byHash) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const RValue* key = Arg_GetValue(args, argc, 1);
    YGNodeRef found = nullptr;
    // A string is treated as a name in both variants; byHash only decides whether a number is read
    // as a hash or as a position.
    if (RValue_Kind(key) == VALUE_STRING) {
        found = FlexPanel_FindNode(node, Arg_GetString(args, argc, 1), 0);
    } else if (byHash) {
        found = FlexPanel_FindNode(node, nullptr, Arg_GetInt32(args, argc, 1));
    } else {
        const int32_t index = Arg_GetInt32(args, argc, 1);
        // Negative values are stopped here because the cast to size_t would turn -1 into a huge
        // index.
        if (index >= 0) found = YGNodeGetChild(node, size_t(index));
    }
    // When nothing matches, no error is raised and the result is left untouched.
    if (found != nullptr) ReturnNode(result, found);
}

FLEX_BUILTIN(GetChild) { FindChild(result, argc, args, false); }
FLEX_BUILTIN(GetChildHash) { FindChild(result, argc, args, true); }

FLEX_BUILTIN(GetStruct) {
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) FlexPanel_NodeToStruct(node, &result);
}

FLEX_BUILTIN(GetParent) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // A root has no owner, so the result stays as it was.
    if (YGNodeRef owner = YGNodeGetOwner(node)) ReturnNode(result, owner);
}

FLEX_BUILTIN(GetName) {
    const FlexPanelContext* context = FlexPanel_GetContext(FlexPanel_NodeArgument(args, argc, 0));
    // An unnamed node returns nothing, not an empty string.
    if (context != nullptr && context->name != nullptr) Value_SetString(&result, context->name);
}

FLEX_BUILTIN(SetName) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node != nullptr) FlexPanel_SetName(node, Arg_GetString(args, argc, 1));
}

FLEX_BUILTIN(GetData) {
    FlexPanelContext* context = FlexPanel_GetContext(FlexPanel_NodeArgument(args, argc, 0));
    if (context == nullptr) return;
    // The struct is made on the first request and stored on the node, so later calls return the
    // same one and fields the script adds to it persist.
    if (context->data == nullptr) {
        Value_NewScriptStruct(&result);
        FlexPanel_SetData(context, result.obj);
        return;
    }
    RValue_InitObject(&result, context->data);
}

FLEX_BUILTIN(SetData) {
    (void)result;
    FlexPanelContext* context = FlexPanel_GetContext(FlexPanel_NodeArgument(args, argc, 0));
    const RValue* data = Arg_GetValue(args, argc, 1);
    // A value that is not a struct is ignored without an error, and the node keeps the data it
    // had.
    if (context != nullptr && IsStruct(data)) FlexPanel_SetData(context, data->obj);
}

FLEX_BUILTIN(GetMeasureFunction) {
    // The stored value is copied out, so a script that changes its result does not change the
    // node's function.
    if (const RValue* slot = FlexPanel_MeasureFunctionSlot(FlexPanel_NodeArgument(args, argc, 0)))
        RValue_Copy(&result, slot);
}

FLEX_BUILTIN(SetMeasureFunction) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (!FlexPanel_SetMeasureFunction(node, Arg_GetValue(args, argc, 1)))
        VM_RaiseError("Unable to set measure function on flexpanel node");
}

// An optional size argument: NaN (no constraint) when absent or undefined.
float SizeArgument(const RValue* args, int argc, int index) {
    // Yoga reads NaN as an undefined size. A script can therefore pass undefined for the width and
    // still give a height.
    return argc > index && !IsUndefined(args, argc, index) ? Arg_GetFloat(args, argc, index) : NAN;
}

FLEX_BUILTIN(CalculateLayout) {
    (void)result;
    if (argc < 1) {
        VM_RaiseError("flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
        return;
    }
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr || RefusedDuringLayout("lay a tree out")) return;
    const float width = SizeArgument(args, argc, 1);
    const float height = SizeArgument(args, argc, 2);
    int32_t direction = argc > 3 && !IsUndefined(args, argc, 3) ? Arg_GetInt32(args, argc, 3) : YGDirectionInherit;
    // Anything outside Yoga's range falls back to inherit without an error: both -1 and 3 become
    // 0. This has to happen before the cast to YGDirection.
    if (direction < YGDirectionInherit || direction > YGDirectionRTL) direction = YGDirectionInherit;
    // Measured leaves are marked unless the fifth argument is present and false, so leaving it out
    // gives the marking.
    if (!(argc > 4 && !Arg_GetBool(args, argc, 4))) FlexPanel_MarkMeasuredLeaves(node);
    YGNodeCalculateLayout(node, width, height, YGDirection(direction));
}

// A tree never laid out is laid out through the nearest UI layer above
// the node, as placement lays that layer out; a tree with none is read as
// it is.
void LayOutOnDemand(YGNodeRef node) {
    // Yoga reports a NaN width until a node has been laid out, so a node that already has a layout
    // is left alone here and read as it stands.
    if (!std::isnan(YGNodeLayoutGetWidth(node))) return;
    // Starts at the node itself, which may be the layer's root, and stops at the first layer
    // found.
    for (YGNodeRef n = node; n != nullptr; n = YGNodeGetOwner(n)) {
        vn::uilayer::UILayerContainer* container = FlexPanel_GetContainer(n);
        if (container != nullptr && container->IsLayer()) {
            UILayer_LayoutAsPlaced(static_cast<vn::uilayer::UILayer*>(container));
            return;
        }
    }
}

FLEX_BUILTIN(LayoutGetPosition) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // Taken before the layout, since the pointer cannot be relied on afterwards while the id can
    // be looked up again.
    const int32_t id = FlexPanel_GetNodeId(node);
    LayOutOnDemand(node);
    // A layout runs no script code that may delete nodes; the node is
    // found again all the same.
    node = FlexPanel_NodeById(id);
    if (node == nullptr) return;
    // Relative is the default: only a second argument that is present, defined and false asks for
    // absolute positions.
    const bool relative = !(argc > 1 && !IsUndefined(args, argc, 1)) || Arg_GetBool(args, argc, 1);
    float x = 0.0f, y = 0.0f;
    if (!relative) {
        // Yoga stores each position relative to the owner, so the owners' offsets are summed. A
        // node at left 10 in an owner at 5 in a root at 100 gives x = 105, and the 10 is added
        // below to make 115.
        for (YGNodeRef n = YGNodeGetOwner(node); n != nullptr; n = YGNodeGetOwner(n)) {
            x += YGNodeLayoutGetLeft(n);
            y += YGNodeLayoutGetTop(n);
        }
    }
    Value_NewScriptStruct(&result);
    ZQObjectBase* s = result.obj;
    if (s == nullptr) return;
    auto real = [s](FlexPanelKey key, double value) { s->AddReal(FlexPanel_KeySlot(key), value, PROPERTY_ALL); };
    real(FlexPanelKey::Left, YGNodeLayoutGetLeft(node) + x);
    real(FlexPanelKey::Top, YGNodeLayoutGetTop(node) + y);
    real(FlexPanelKey::Width, YGNodeLayoutGetWidth(node));
    real(FlexPanelKey::Height, YGNodeLayoutGetHeight(node));
    // Moved by the same owner sums as left and top, which stay 0 in relative mode. Width, height,
    // padding and margin do not depend on position and are written as they are.
    real(FlexPanelKey::Bottom, YGNodeLayoutGetBottom(node) + y);
    real(FlexPanelKey::Right, YGNodeLayoutGetRight(node) + x);
    s->AddBool(FlexPanel_KeySlot(FlexPanelKey::HadOverflow), YGNodeLayoutGetHadOverflow(node), PROPERTY_ALL);
    real(FlexPanelKey::Direction, double(YGNodeLayoutGetDirection(node)));
    real(FlexPanelKey::PaddingLeft, YGNodeLayoutGetPadding(node, YGEdgeLeft));
    real(FlexPanelKey::PaddingRight, YGNodeLayoutGetPadding(node, YGEdgeRight));
    real(FlexPanelKey::PaddingTop, YGNodeLayoutGetPadding(node, YGEdgeTop));
    real(FlexPanelKey::PaddingBottom, YGNodeLayoutGetPadding(node, YGEdgeBottom));
    real(FlexPanelKey::MarginLeft, YGNodeLayoutGetMargin(node, YGEdgeLeft));
    real(FlexPanelKey::MarginRight, YGNodeLayoutGetMargin(node, YGEdgeRight));
    real(FlexPanelKey::MarginTop, YGNodeLayoutGetMargin(node, YGEdgeTop));
    real(FlexPanelKey::MarginBottom, YGNodeLayoutGetMargin(node, YGEdgeBottom));
}

FLEX_BUILTIN(SetRoundingScale) {
    (void)result;
    // Read as a double so that the range can be tested before narrowing. NaN fails the comparison
    // below and is refused, and so is 1e39, which is finite as a double but too large for a float.
    const double scale = Arg_GetReal(args, argc, 0);
    // Finite as the engine's float too.
    if (!(scale >= 0.0 && scale <= double(FLT_MAX))) {
        VM_RaiseError("rounding scale factor must be a finite non-negative number");
        return;
    }
    // Set on the shared configuration and not on one node. In Yoga a factor of 0 turns rounding to
    // the pixel grid off.
    YGConfigSetPointScaleFactor(FlexPanel_Config(), float(scale));
}

FLEX_BUILTIN(GetRoundingScale) {
    (void)argc;
    (void)args;
    RValue_InitReal(&result, double(YGConfigGetPointScaleFactor(FlexPanel_Config())));
}

// Each row gives the script name, the argument count and the function. The rows with -1 have
// optional arguments, so their functions look at argc themselves or accept an undefined value.
const BuiltinRow kNodeRows[] = {
    {"flexpanel_create_node", -1, CreateNode},
    {"flexpanel_delete_node", -1, DeleteNode},
    {"flexpanel_node_insert_child", 3, InsertChild},
    {"flexpanel_node_remove_child", 2, RemoveChild},
    {"flexpanel_node_remove_all_children", 1, RemoveAllChildren},
    {"flexpanel_node_get_num_children", 1, GetNumChildren},
    {"flexpanel_node_get_child", 2, GetChild},
    {"flexpanel_node_get_child_hash", 2, GetChildHash},
    {"flexpanel_node_get_struct", 1, GetStruct},
    {"flexpanel_node_get_parent", 1, GetParent},
    {"flexpanel_node_get_name", 1, GetName},
    {"flexpanel_node_set_name", 2, SetName},
    {"flexpanel_node_get_data", 1, GetData},
    {"flexpanel_node_set_data", 2, SetData},
    {"flexpanel_node_get_measure_function", 1, GetMeasureFunction},
    {"flexpanel_node_set_measure_function", 2, SetMeasureFunction},
    {"flexpanel_calculate_layout", 4, CalculateLayout},
    {"flexpanel_node_layout_get_position", -1, LayoutGetPosition},
    {"flexpanel_set_rounding_scale", 1, SetRoundingScale},
    {"flexpanel_get_rounding_scale", 0, GetRoundingScale},
};

#undef FLEX_BUILTIN

}  // namespace

YGNodeRef FlexPanel_NodeArgument(const RValue* args, int32_t argc, int32_t index) {
    YGNodeRef node = FlexPanel_GetNodeArg(args, argc, index, false);
    // Raises here only while g_VMErrorState.suppressed is set. A null node can come back either
    // way, so a built-in must test it before use.
    if (node == nullptr && g_VMErrorState.suppressed) Core_RaiseError("invalid flexpanel node at argument %d", index);
    return node;
}

void FlexPanel_RegisterBuiltins() {
    // The node table is wrapped in a span because a braced list in a range-for needs elements of
    // one type, and the two style tables already arrive as spans.
    for (auto rows : {std::span<const BuiltinRow>(kNodeRows), FlexPanel_StyleGetterRows(), FlexPanel_StyleSetterRows()}) {
        for (const BuiltinRow& row : rows) Function_Add(row.name, row.function, row.argc);
    }
}
