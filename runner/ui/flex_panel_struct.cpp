// Node structs applied to flex panel nodes and written back from them: the
// style keys and their enumeration names, the value rules of lengths, the
// children of "nodes", the element container of "layerElements" and
// "clipContent", and JSON text of the same shape.
#include "runner/ui/flex_panel_struct.h"

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/object_slots.h"
#include "runner/core/rvalue.h"
#include "runner/core/scoped_value.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/lib/json.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

using Key = FlexPanelKey;

// One enumeration name and the engine's value it stands for.
struct EnumName {
    // Matched by its text in ValueOf and handed out by NameOf, so it is both what scripts write
    // and what they read back.
    const char* name;
    int32_t value;
};
template <size_t N>
using EnumTable = EnumName[N];

// Order matters where two names share a value: NameOf returns the first, so 4 is written back as
// "stretch", while "initial" is understood on reading only. The numbers are cast straight to
// YGAlign and must stay equal to the engine's.
const EnumName kAlignNames[] = {{"auto", 0},          {"stretch", 4},       {"center", 2},
                                {"flex-start", 1},    {"flex-end", 3},      {"space-between", 6},
                                {"space-around", 7},  {"space-evenly", 8},  {"initial", 4}};
// Both "initial" and "no-wrap" give 0. NameOf would answer "initial" for it, but
// FlexPanel_NodeToStruct leaves out a node that does not wrap, so neither name is written.
const EnumName kWrapNames[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const EnumName kDisplayNames[] = {{"flex", 0}, {"none", 1}};
// The main axis of the children (YGFlexDirection); kLayoutDirectionNames below is the separate
// left-to-right or right-to-left setting (YGDirection).
const EnumName kDirectionNames[] = {{"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
const EnumName kJustifyNames[] = {{"flex-start", 0},    {"flex-end", 2},     {"center", 1},
                                  {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const EnumName kLayoutDirectionNames[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
const EnumName kPositionTypeNames[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

// The value of a name in a table (exact, case-sensitive); false without one.
template <size_t N>
bool ValueOf(const EnumName (&table)[N], const char* name, int32_t* value) {
    // A value that yields no text counts as an unknown name, and strcmp must not be given null.
    if (name == nullptr) return false;
    for (const EnumName& entry : table) {
        if (std::strcmp(entry.name, name) == 0) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

// The first name of a table that carries a value; "" for none.
template <size_t N>
const char* NameOf(const EnumName (&table)[N], int32_t value) {
    // Scans from the front, so the position of an entry decides which of several names for one
    // value is used.
    for (const EnumName& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return "";
}

// Text of the most recent unknown key. It is set in ApplyStruct and not cleared by a later
// success, so it means something only after an apply that returned false.
std::string g_lastStyleError;

int32_t SlotOf(Key key) { return FlexPanel_KeySlot(key); }

// The key of a member slot; Count for none of them.
Key KeyOfSlot(int32_t slot) {
    // A linear scan that compares slot ids, not key text. It needs FlexPanel_InitKeys to have run:
    // before that the slots are -1 and no member would be recognised.
    for (int32_t i = 0; i < static_cast<int32_t>(Key::Count); ++i) {
        if (FlexPanel_KeySlot(static_cast<Key>(i)) == slot) return static_cast<Key>(i);
    }
    return Key::Count;
}

// Passes the single value as an argument list of length 1, index 0, so a struct member converts as
// a script argument does. For a struct this may run its toString, which is why ApplyStruct renders
// such values beforehand.
const char* Text(const RValue* value) { return Arg_GetString(value, 1, 0); }
float Number(const RValue* value) { return static_cast<float>(Arg_GetReal(value, 1, 0)); }

bool IsStruct(const RValue* value) {
    return value != nullptr && RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr;
}

// Reads an enumeration member and sets it; a name outside the table does
// nothing.
template <size_t N, typename E>
void SetNamed(YGNodeRef node, const RValue* value, const EnumName (&table)[N], void (*setter)(YGNodeRef, E)) {
    // E is deduced from the setter, so one template serves the different engine enumerations; the
    // table passed in has to belong to that same enumeration.
    int32_t v = 0;
    if (ValueOf(table, Text(value), &v)) setter(node, static_cast<E>(v));
}

// What applying one node struct leaves for after its members.
struct Pending {
    // The slot is kept, not a pointer to the member, because script code run by later members may
    // change the struct; the member is looked up again when needed. -1 means the key was not met.
    int32_t nodesSlot = -1;
    int32_t elementsSlot = -1;
    // Needed when the container is built, and the member may come before or after "layerElements",
    // so it waits here.
    bool clipContent = false;
    // Set by "display" and used once the container exists, since a container made later would
    // replace one hidden earlier.
    bool displayNone = false;
    // Set by an unknown key; the remaining members are still applied and only the result turns
    // false.
    bool failed = false;
};

// The member keys that apply to an edge: margins and paddings on edges 0
// to 8, positions on edges 0 to 7, borders on 0 to 8 (and "borderWidth").
bool InRange(Key key, Key first, Key last) { return key >= first && key <= last; }
// The distance from the first key of a run is the edge number: MarginRight is two after
// MarginLeft, giving 2, YGEdgeRight. The runs in FlexPanelKey must therefore keep the order of
// YGEdge, and a key inserted inside one would shift the edges after it.
YGEdge EdgeFrom(Key key, Key first) { return static_cast<YGEdge>(static_cast<int32_t>(key) - static_cast<int32_t>(first)); }

// Applies one member; false for a key of none of the table's.
bool ApplyMember(YGNodeRef node, Key key, const RValue* value, Pending* pending) {
    // The key runs are tested before the switch; Margin, the ninth key of this run, gives edge 8,
    // YGEdgeAll.
    if (InRange(key, Key::MarginLeft, Key::Margin)) {
        FlexPanel_ApplyEdge(node, value, EdgeFrom(key, Key::MarginLeft), YGNodeStyleSetMargin,
                            YGNodeStyleSetMarginPercent);
        return true;
    }
    if (InRange(key, Key::PaddingLeft, Key::Padding)) {
        FlexPanel_ApplyEdge(node, value, EdgeFrom(key, Key::PaddingLeft), YGNodeStyleSetPadding,
                            YGNodeStyleSetPaddingPercent);
        return true;
    }
    // Borders take a plain number with no percentage form. BorderWidth lies just past this run and
    // is handled in the switch as the border of all edges.
    if (InRange(key, Key::BorderLeft, Key::Border)) {
        YGNodeStyleSetBorder(node, EdgeFrom(key, Key::BorderLeft), Number(value));
        return true;
    }
    // The run ends at Vertical because the next key, Position, is read as the position type below.
    if (InRange(key, Key::Left, Key::Vertical)) {
        FlexPanel_ApplyEdge(node, value, EdgeFrom(key, Key::Left), YGNodeStyleSetPosition,
                            YGNodeStyleSetPositionPercent);
        return true;
    }
    switch (key) {
        case Key::Name: FlexPanel_SetName(node, Text(value)); return true;
        case Key::Data:
            // A wrong type is raised as a script error but still returns true: false is kept for
            // keys that are not known. The return also keeps value->obj from being used when it is
            // not a struct.
            if (!IsStruct(value)) {
                VM_RaiseError("flexpanel data must be a struct");
                return true;
            }
            FlexPanel_SetData(FlexPanel_GetContext(node), value->obj);
            return true;
        case Key::AlignContent: SetNamed(node, value, kAlignNames, YGNodeStyleSetAlignContent); return true;
        case Key::AlignItems: SetNamed(node, value, kAlignNames, YGNodeStyleSetAlignItems); return true;
        case Key::AlignSelf: SetNamed(node, value, kAlignNames, YGNodeStyleSetAlignSelf); return true;
        case Key::AspectRatio: YGNodeStyleSetAspectRatio(node, Number(value)); return true;
        case Key::Display: {
            int32_t v = 0;
            // An unknown name changes neither the style nor the pending flag. If the flag is set,
            // ApplyStruct hides the container after it has built it.
            if (ValueOf(kDisplayNames, Text(value), &v)) {
                YGNodeStyleSetDisplay(node, static_cast<YGDisplay>(v));
                pending->displayNone = v == YGDisplayNone;
            }
            return true;
        }
        case Key::Flex: YGNodeStyleSetFlex(node, Number(value)); return true;
        case Key::FlexGrow: YGNodeStyleSetFlexGrow(node, Number(value)); return true;
        case Key::FlexShrink: YGNodeStyleSetFlexShrink(node, Number(value)); return true;
        // Together with Width and Height, one of the three keys that accept "auto"; the minimum
        // and maximum sizes pass null for that setter.
        case Key::FlexBasis:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent,
                                YGNodeStyleSetFlexBasisAuto);
            return true;
        case Key::FlexDirection: SetNamed(node, value, kDirectionNames, YGNodeStyleSetFlexDirection); return true;
        case Key::FlexWrap: SetNamed(node, value, kWrapNames, YGNodeStyleSetFlexWrap); return true;
        case Key::GapColumn: YGNodeStyleSetGap(node, YGGutterColumn, Number(value)); return true;
        // Two spellings of one setting. If a struct has both, the one that comes later in the
        // member order wins.
        case Key::GapRow:
        case Key::RowGap: YGNodeStyleSetGap(node, YGGutterRow, Number(value)); return true;
        case Key::Gap: YGNodeStyleSetGap(node, YGGutterAll, Number(value)); return true;
        case Key::JustifyContent: SetNamed(node, value, kJustifyNames, YGNodeStyleSetJustifyContent); return true;
        case Key::Direction: SetNamed(node, value, kLayoutDirectionNames, YGNodeStyleSetDirection); return true;
        // Sets left and right separately, so it writes the same two edges as marginLeft and
        // marginRight and the later member wins.
        case Key::MarginInline:
            FlexPanel_ApplyEdge(node, value, YGEdgeLeft, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
            FlexPanel_ApplyEdge(node, value, YGEdgeRight, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
            return true;
        case Key::BorderWidth: YGNodeStyleSetBorder(node, YGEdgeAll, Number(value)); return true;
        case Key::Position:
        case Key::PositionType: SetNamed(node, value, kPositionTypeNames, YGNodeStyleSetPositionType); return true;
        case Key::MinWidth:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr);
            return true;
        case Key::MaxWidth:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr);
            return true;
        case Key::MinHeight:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
            return true;
        case Key::MaxHeight:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
            return true;
        case Key::Width:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
            return true;
        case Key::Height:
            FlexPanel_ApplySize(node, value, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent,
                                YGNodeStyleSetHeightAuto);
            return true;
        // Only noted here; the container that carries the flag is built after all the members have
        // been read.
        case Key::ClipContent: pending->clipContent = Arg_GetBool(value, 1, 0); return true;
        // Reached by HadOverflow, Value and Unit, which have slots but are not style keys to
        // apply. Nodes and LayerElements do not get here, as ApplyStruct sets them aside first.
        default: return false;
    }
}

// True for the keys read as a name: a struct given for one is rendered as
// text, which may run its toString.
bool ReadsText(Key key) {
    // This list must match the cases of ApplyMember that call Text. A new name-valued key missing
    // here would have its toString run while ApplyMember holds the node pointer.
    switch (key) {
        case Key::Name: case Key::AlignContent: case Key::AlignItems: case Key::AlignSelf: case Key::Display:
        case Key::FlexDirection: case Key::FlexWrap: case Key::JustifyContent: case Key::Direction:
        case Key::Position: case Key::PositionType: return true;
        default: return false;
    }
}

// The structs of the "nodes" being applied, outermost first: a struct met
// again below itself is refused, and the depth is held to the limit.
using StructPath = std::vector<const ZQObjectBase*>;

bool ApplyStruct(int32_t nodeId, const RValue* value, StructPath& path);

// Gives the node a panel container built from the element array (or an
// empty one); a node owned by a UI layer keeps its layer.
void MakeContainer(YGNodeRef node, const RValue* elements, bool clipContent) {
    FlexPanelContext* context = FlexPanel_GetContext(node);
    if (context == nullptr) return;
    // The context's container is the UI layer itself here, and replacing it would delete the
    // layer. The console message is the only effect, so "clipContent" is dropped as well.
    if (context->container != nullptr && context->container->IsLayer()) {
        g_pDebugConsole->Output("flexpanel: the node of a UI layer keeps its layer's elements\n");
        return;
    }
    // The new panel is complete before the old container is touched, and the unique_ptr frees it
    // if the function leaves before the context takes it over.
    auto panel = std::make_unique<vn::uilayer::UILayerFlexPanel>(node, elements, clipContent);
    // Reading the elements may run script code (text renderings).
    context = FlexPanel_GetContext(node);
    if (context == nullptr) return;
    // The context owns its container: the old one is deleted and release() hands over the new one,
    // so exactly one owner remains.
    delete context->container;
    context->container = panel.release();
}

// Replaces the node's children with new nodes built from the array's
// structs; false when one of them met an unknown key.
bool ApplyNodes(int32_t nodeId, const RValue* nodes, StructPath& path) {
    // Not an unknown key, so the result stays true; the script error is the report. The existing
    // children are left in place, as the check comes before their removal.
    if (RValue_Kind(nodes) != VALUE_ARRAY || nodes->arr == nullptr) {
        VM_RaiseError("'nodes' property in flexpanel data must be an array");
        return true;
    }
    // The array stays alive through the children's script code.
    ScopedValue scoped;
    RValue& held = scoped.value;
    RValue_Copy(&held, nodes);
    const ObjectContainerHold holdArray(held.arr != nullptr ? held.arr->owner : nullptr);
    YGNodeRef node = FlexPanel_NodeById(nodeId);
    if (node == nullptr) return true;
    // Children are replaced, not merged. The engine only detaches the old ones, so they become
    // roots and nothing here deletes them.
    YGNodeRemoveAllChildren(node);
    bool known = true;
    // The length is read again on each pass and the parent is found again by id, because applying
    // the previous child may have run script code that changed the array or deleted the node.
    for (int32_t i = 0; i < Array_Length(&held); ++i) {
        const RValue* item = Array_GetElement(&held, i);
        node = FlexPanel_NodeById(nodeId);
        if (node == nullptr || item == nullptr) break;
        if (IsStruct(item)) {
            // Checks only the structs that enclose this one. The same struct may appear twice
            // among siblings, which yields two separate nodes, but A holding B holding A is
            // refused at the second A.
            if (std::find(path.begin(), path.end(), item->obj) != path.end()) {
                VM_RaiseError("flexpanel struct holds itself in its 'nodes'");
                continue;
            }
            // The path already counts the outermost struct, so at most FLEXPANEL_MAX_STRUCT_DEPTH
            // structs are open at once. This bounds the recursion between ApplyNodes and
            // ApplyStruct. Both refusals come before the child is created, so no empty node is
            // left for a refused item.
            if (int32_t(path.size()) >= FLEXPANEL_MAX_STRUCT_DEPTH) {
                VM_RaiseError("flexpanel struct nests 'nodes' deeper than %d levels", FLEXPANEL_MAX_STRUCT_DEPTH);
                continue;
            }
        }
        // An item that is not a struct still gets a node: ApplyStruct returns true for it at once
        // and the child keeps its default style. Null means no further id could be issued, which
        // ends the loop.
        YGNodeRef child = FlexPanel_CreateNode(nullptr);
        if (child == nullptr) break;
        YGNodeInsertChild(node, child, size_t(YGNodeGetChildCount(node)));
        // The call stands to the left of && so that it runs even after an earlier child failed;
        // the other way round, the children after the first unknown key would stay empty.
        known = ApplyStruct(FlexPanel_GetNodeId(child), item, path) && known;
    }
    return known;
}

bool ApplyStruct(int32_t nodeId, const RValue* value, StructPath& path) {
    if (!IsStruct(value)) return true;
    // Taken once at the start; value may point into an array or struct that script code changes
    // later, so it is not read again.
    ZQObjectBase* object = value->obj;
    const std::vector<int32_t> slots = Object_MemberSlots(object);
    if (slots.empty()) return true;
    // Members are read through conversions that may run script code, which
    // may drop the struct and delete the node: both are held or found again.
    const ObjectContainerHold hold(object);
    // Pushed for the time this struct is being applied; Leave takes it off on each way out,
    // including the early returns for a deleted node.
    path.push_back(object);
    struct Leave {
        StructPath& path;
        ~Leave() { path.pop_back(); }
    } leave{path};
    Pending pending;
    for (int32_t slot : slots) {
        YGNodeRef node = FlexPanel_NodeById(nodeId);
        // The node went away during an earlier member. There is nothing left to apply to, so the
        // result covers the members read so far.
        if (node == nullptr) return !pending.failed;
        const RValue* member = object->FindMember(slot);
        // The slot list was taken before the loop, so a member removed by script code in the
        // meantime is skipped.
        if (member == nullptr) continue;
        const Key key = KeyOfSlot(slot);
        // "nodes" and "layerElements" wait until the other members are done, whatever their order
        // in the struct: the elements need "clipContent", and the children are built last.
        if (key == Key::Nodes) {
            pending.nodesSlot = slot;
            continue;
        }
        if (key == Key::LayerElements) {
            pending.elementsSlot = slot;
            continue;
        }
        // Script code run by a rendering must not find the node held: the
        // text is made first, the node found again.
        ScopedValue scoped;
        RValue& rendered = scoped.value;
        // Only structs are rendered ahead; other values convert inside ApplyMember. The member
        // then points at the rendered string, so ApplyMember reads plain text and runs no
        // toString.
        if (ReadsText(key) && RValue_Kind(member) == VALUE_OBJECT) {
            Value_SetString(&rendered, Text(member));
            member = &rendered;
            node = FlexPanel_NodeById(nodeId);
            if (node == nullptr) return !pending.failed;
        }
        // An unknown key does not stop the loop. A struct with "width", a misspelt key and
        // "height" sets both sizes and returns false.
        if (!ApplyMember(node, key, member, &pending)) {
            g_lastStyleError = std::string("unknown flexpanel style key ") + Variable_NameOf(nullptr, slot);
            g_pDebugConsole->Output("%s\n", g_lastStyleError.c_str());
            pending.failed = true;
        }
    }
    YGNodeRef node = FlexPanel_NodeById(nodeId);
    if (node == nullptr) return !pending.failed;
    // Three cases: an element array builds a panel with those elements, "clipContent" true alone
    // builds an empty clipping panel, and with neither the node keeps the container it has.
    if (pending.elementsSlot != -1) {
        const RValue* elements = object->FindMember(pending.elementsSlot);
        if (elements == nullptr || RValue_Kind(elements) != VALUE_ARRAY) {
            VM_RaiseError("'layerElements' property in flexpanel data must be an array");
        } else {
            MakeContainer(node, elements, pending.clipContent);
        }
    } else if (pending.clipContent) {
        MakeContainer(node, nullptr, true);
    }
    node = FlexPanel_NodeById(nodeId);
    if (node == nullptr) return !pending.failed;
    // Has to follow MakeContainer, so that the container hidden is the one the node ends up with.
    // A node without a container has only its engine style changed.
    if (pending.displayNone) {
        if (vn::uilayer::UILayerContainer* container = FlexPanel_GetContainer(node)) container->SetVisible(false);
    }
    bool known = !pending.failed;
    if (pending.nodesSlot != -1) {
        // Looked up again, since building the elements may have changed the struct. ApplyNodes is
        // on the left of && so that the children are built even when a key of this struct was
        // unknown.
        if (const RValue* nodes = object->FindMember(pending.nodesSlot)) known = ApplyNodes(nodeId, nodes, path) && known;
    }
    return known;
}

// A text's length: strtod's number, a percentage when "%" follows it.
void ReadLength(const RValue* value, bool* percent, float* number) {
    *percent = false;
    // Anything but text is a length in points; the percentage form exists only as a string.
    if (RValue_Kind(value) != VALUE_STRING) {
        *number = Number(value);
        return;
    }
    const char* text = Text(value);
    char* end = nullptr;
    // strtod leaves end at the first character it did not use. "50%" gives 50 and a percentage,
    // "12.5" gives 12.5 points, and "50 %" gives 50 points because end is at the space. Text
    // without a leading number gives 0.
    const double read = std::strtod(text != nullptr ? text : "", &end);
    *number = static_cast<float>(read);
    *percent = end != nullptr && *end == '%';
}

bool IsAutoText(const RValue* value) {
    // Checked before any conversion, so numbers and structs do not reach Text. Only the first four
    // characters are compared, and longer text beginning with "auto" counts as well.
    if (RValue_Kind(value) != VALUE_STRING) return false;
    const char* text = Text(value);
    return text != nullptr && std::strncmp(text, "auto", 4) == 0;
}

// ---- writing

void AddValue(ZQObjectBase* object, Key key, YGValue value) { FlexPanel_WriteValue(object, SlotOf(key), value); }

void AddName(ZQObjectBase* object, Key key, const char* name) { object->AddString(SlotOf(key), name, PROPERTY_ALL); }

// The engine reports an unset number as NaN. Leaving it out keeps "not set" apart from a set 0,
// which is written.
void AddNumberUnlessNaN(ZQObjectBase* object, Key key, float value) {
    if (!std::isnan(value)) object->AddReal(SlotOf(key), value, PROPERTY_ALL);
}

}  // namespace

bool FlexPanel_StructToNode(YGNodeRef node, const RValue* value) {
    // Must come before ApplyStruct, which recognises members by the slot ids looked up here.
    FlexPanel_InitKeys();
    const int32_t id = FlexPanel_GetNodeId(node);
    // From here on the node is known by its id alone, so script code that deletes it is noticed by
    // a failed look-up. Without an id there is nothing to follow, and nothing is applied.
    if (id < 0) return true;
    StructPath path;
    return ApplyStruct(id, value, path);
}

bool FlexPanel_JsonToNode(YGNodeRef node, const char* text) {
    enum json_tokener_error error = json_tokener_success;
    json_object* parsed = json_tokener_parse_verbose(text != nullptr ? text : "", &error);
    // Both tests are needed: the JSON text null also parses to a null pointer, but with success as
    // its status. False therefore stands for a parse error here and for an unknown key below.
    if (parsed == nullptr && error != json_tokener_success) {
        VM_RaiseError("json parsing error - %s", json_tokener_error_desc(error));
        return false;
    }
    ScopedValue scoped;
    RValue& value = scoped.value;
    // The script value is built first, then the reference to the parsed tree is given up; from
    // there the node is filled the same way as from a script struct.
    JSON_ObjectToValue(&value, "", parsed);
    json_object_put(parsed);
    // The value is reachable from nothing else while it is applied.
    const ObjectContainerHold hold(RValue_Kind(&value) == VALUE_OBJECT ? value.obj : nullptr);
    return FlexPanel_StructToNode(node, &value);
}

void FlexPanel_ApplySize(YGNodeRef node, const RValue* value, void (*point)(YGNodeRef, float),
                         void (*percent)(YGNodeRef, float), void (*automatic)(YGNodeRef)) {
    // For a width, "auto" calls automatic, "50%" calls percent with 50 and the number 120 calls
    // point with 120. Where automatic is null, "auto" is read like other text.
    if (automatic != nullptr && IsAutoText(value)) {
        automatic(node);
        return;
    }
    bool isPercent = false;
    float number = 0.0f;
    ReadLength(value, &isPercent, &number);
    (isPercent ? percent : point)(node, number);
}

void FlexPanel_ApplyEdge(YGNodeRef node, const RValue* value, YGEdge edge, void (*point)(YGNodeRef, YGEdge, float),
                         void (*percent)(YGNodeRef, YGEdge, float)) {
    // Same reading as in FlexPanel_ApplySize, with the edge passed through and no "auto" form.
    bool isPercent = false;
    float number = 0.0f;
    ReadLength(value, &isPercent, &number);
    (isPercent ? percent : point)(node, edge, number);
}

void FlexPanel_WriteValue(ZQObjectBase* object, int32_t slot, YGValue value) {
    // A negative slot means the keys were not looked up yet, so nothing is added under it.
    if (object == nullptr || slot < 0) return;
    switch (value.unit) {
        case YGUnitPoint: object->AddReal(slot, value.value, PROPERTY_ALL); return;
        case YGUnitPercent: {
            // Large enough for the 511 characters that rendered can hold plus the percent sign and
            // the terminator.
            char text[600];
            // Whole percentages are written without decimals, 50 as "50%". The limit of 1e9 keeps
            // the cast within int32_t; NaN, infinities and larger values fail the test and take
            // the general number text.
            if (value.value == std::trunc(value.value) && std::fabs(value.value) < 1e9f) {
                std::snprintf(text, sizeof text, "%d%%", int32_t(value.value));
            } else {
                RValue number;
                RValue_InitReal(&number, value.value);
                char rendered[512];
                if (!RValue_ScalarText(&number, rendered, sizeof rendered)) rendered[0] = '\0';
                std::snprintf(text, sizeof text, "%s%%", rendered);
            }
            object->AddString(slot, text, PROPERTY_ALL);
            return;
        }
        case YGUnitAuto: object->AddString(slot, "auto", PROPERTY_ALL); return;
        // An undefined unit adds no member, so the key is absent from the struct.
        default: return;
    }
}

void FlexPanel_NodeToStruct(YGNodeRef node, RValue* out) {
    // Writing needs the slot ids as much as reading does; this may be the first flex panel call to
    // use them.
    FlexPanel_InitKeys();
    Value_NewScriptStruct(out);
    ZQObjectBase* s = out->obj;
    // With a null node the caller still receives a struct, just an empty one.
    if (node == nullptr || s == nullptr) return;
    const FlexPanelContext* context = FlexPanel_GetContext(node);
    if (context != nullptr && context->name != nullptr) AddName(s, Key::Name, context->name);
    if (context != nullptr && context->data != nullptr) s->AddObject(SlotOf(Key::Data), context->data, PROPERTY_ALL);

    // Settings equal to the value compared against are left out here and below, so a struct shows
    // only what differs. Applying it to a node that is already styled leaves the omitted settings
    // as they are.
    if (YGNodeStyleGetAlignContent(node) != YGAlignFlexStart)
        AddName(s, Key::AlignContent, NameOf(kAlignNames, YGNodeStyleGetAlignContent(node)));
    if (YGNodeStyleGetAlignItems(node) != YGAlignStretch)
        AddName(s, Key::AlignItems, NameOf(kAlignNames, YGNodeStyleGetAlignItems(node)));
    if (YGNodeStyleGetAlignSelf(node) != YGAlignAuto)
        AddName(s, Key::AlignSelf, NameOf(kAlignNames, YGNodeStyleGetAlignSelf(node)));

    AddNumberUnlessNaN(s, Key::AspectRatio, YGNodeStyleGetAspectRatio(node));
    if (YGNodeStyleGetDisplay(node) != YGDisplayFlex)
        AddName(s, Key::Display, NameOf(kDisplayNames, YGNodeStyleGetDisplay(node)));
    AddNumberUnlessNaN(s, Key::Flex, YGNodeStyleGetFlex(node));
    if (YGNodeStyleGetFlexGrow(node) != 0.0f) s->AddReal(SlotOf(Key::FlexGrow), YGNodeStyleGetFlexGrow(node), PROPERTY_ALL);
    if (YGNodeStyleGetFlexShrink(node) != 0.0f)
        s->AddReal(SlotOf(Key::FlexShrink), YGNodeStyleGetFlexShrink(node), PROPERTY_ALL);
    const YGValue basis = YGNodeStyleGetFlexBasis(node);
    // NaN marks a length without a value, whatever its unit; the margins, paddings, positions and
    // sizes below are filtered by the same test.
    if (!std::isnan(basis.value)) AddValue(s, Key::FlexBasis, basis);

    if (YGNodeStyleGetFlexDirection(node) != YGFlexDirectionColumn)
        AddName(s, Key::FlexDirection, NameOf(kDirectionNames, YGNodeStyleGetFlexDirection(node)));
    if (YGNodeStyleGetFlexWrap(node) != YGWrapNoWrap)
        AddName(s, Key::FlexWrap, NameOf(kWrapNames, YGNodeStyleGetFlexWrap(node)));
    // The three gutters are written as they were set, so a gap given for all gutters comes back as
    // "gap" and not as a row and a column value.
    AddNumberUnlessNaN(s, Key::GapColumn, YGNodeStyleGetGap(node, YGGutterColumn));
    AddNumberUnlessNaN(s, Key::GapRow, YGNodeStyleGetGap(node, YGGutterRow));
    AddNumberUnlessNaN(s, Key::Gap, YGNodeStyleGetGap(node, YGGutterAll));
    if (YGNodeStyleGetJustifyContent(node) != YGJustifyFlexStart)
        AddName(s, Key::JustifyContent, NameOf(kJustifyNames, YGNodeStyleGetJustifyContent(node)));
    if (YGNodeStyleGetDirection(node) != YGDirectionInherit)
        AddName(s, Key::Direction, NameOf(kLayoutDirectionNames, YGNodeStyleGetDirection(node)));

    // Edges in the order left, right, bottom, top, start, end, horizontal,
    // vertical, all.
    const YGEdge edges[9] = {YGEdgeLeft,  YGEdgeRight,      YGEdgeBottom,   YGEdgeTop, YGEdgeStart,
                             YGEdgeEnd,   YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
    // The reverse of EdgeFrom: MarginLeft plus YGEdgeBottom, 3, is MarginBottom. It depends on the
    // same key order.
    auto keyAt = [](Key first, YGEdge edge) { return static_cast<Key>(static_cast<int32_t>(first) + edge); };
    for (YGEdge e : edges) {
        const YGValue v = YGNodeStyleGetMargin(node, e);
        if (!std::isnan(v.value)) AddValue(s, keyAt(Key::MarginLeft, e), v);
    }
    for (YGEdge e : edges) {
        const YGValue v = YGNodeStyleGetPadding(node, e);
        if (!std::isnan(v.value)) AddValue(s, keyAt(Key::PaddingLeft, e), v);
    }
    for (YGEdge e : edges) {
        const YGValue v = YGNodeStyleGetPosition(node, e);
        if (!std::isnan(v.value)) AddValue(s, e == YGEdgeAll ? Key::Position : keyAt(Key::Left, e), v);
    }
    for (YGEdge e : edges) AddNumberUnlessNaN(s, keyAt(Key::BorderLeft, e), YGNodeStyleGetBorder(node, e));
    if (YGNodeStyleGetPositionType(node) != YGPositionTypeRelative)
        AddName(s, Key::PositionType, NameOf(kPositionTypeNames, YGNodeStyleGetPositionType(node)));

    const struct {
        Key key;
        YGValue value;
    } sizes[] = {{Key::MinWidth, YGNodeStyleGetMinWidth(node)},   {Key::MaxWidth, YGNodeStyleGetMaxWidth(node)},
                 {Key::MinHeight, YGNodeStyleGetMinHeight(node)}, {Key::MaxHeight, YGNodeStyleGetMaxHeight(node)},
                 {Key::Width, YGNodeStyleGetWidth(node)},         {Key::Height, YGNodeStyleGetHeight(node)}};
    // These six go through AddValue, so points come out as numbers and percentages as text such as
    // "50%", which FlexPanel_ApplySize reads back.
    for (const auto& size : sizes) {
        if (!std::isnan(size.value.value)) AddValue(s, size.key, size.value);
    }

    // An instance element's struct runs its pre-creation code, which may
    // delete nodes: the children are visited by id, the node found again.
    const int32_t id = FlexPanel_GetNodeId(node);
    // Keeps the struct alive for the collector while the children and elements below may run
    // script code.
    const ObjectContainerHold hold(s);
    std::vector<int32_t> children;
    // The ids are collected before any child is written, so the walk does not depend on a child
    // list that script code may change meanwhile.
    for (size_t i = 0; i < YGNodeGetChildCount(node); ++i) children.push_back(FlexPanel_GetNodeId(YGNodeGetChild(node, i)));
    if (!children.empty()) {
        RValue nodes;
        Array_FromReals(&nodes, nullptr, 0);
        const ObjectContainerHold holdNodes(nodes.arr != nullptr ? nodes.arr->owner : nullptr);
        for (int32_t child : children) {
            YGNodeRef childNode = FlexPanel_NodeById(child);
            // Deleted while an earlier sibling was written; it is left out and the others follow.
            // If all are gone, "nodes" is still added, as an empty array.
            if (childNode == nullptr) continue;
            RValue written;
            // Recurses over the subtree, each level holding its own struct and array; "nodes" thus
            // has the nested shape that ApplyNodes takes.
            FlexPanel_NodeToStruct(childNode, &written);
            Array_PushValue(&nodes, &written);
            RValue_Free(&written);
        }
        s->AddRValue(SlotOf(Key::Nodes), &nodes, PROPERTY_ALL);
        RValue_Free(&nodes);
    }
    node = FlexPanel_NodeById(id);
    if (vn::uilayer::UILayerContainer* container = FlexPanel_GetContainer(node)) {
        RValue elements;
        container->ElementsToArray(&elements);
        s->AddRValue(SlotOf(Key::LayerElements), &elements, PROPERTY_ALL);
        RValue_Free(&elements);
        // Writing the elements may have deleted the node or replaced its container, so the flag is
        // read from a fresh look-up and is false when there is none.
        container = FlexPanel_GetContainer(FlexPanel_NodeById(id));
        s->AddBool(SlotOf(Key::ClipContent), container != nullptr && container->clipContent, PROPERTY_ALL);
    }
}

// A reference to the shared string, which the next unknown key overwrites; a caller that needs the
// text for longer must copy it.
const std::string& FlexPanel_LastStyleError() { return g_lastStyleError; }
