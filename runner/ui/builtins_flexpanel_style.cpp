// The flexpanel_node_style_get_* and flexpanel_node_style_set_* built-ins:
// enumerations take and give the engine's numbers, lengths come with a unit
// (0 undefined, 1 points, 2 percent, 3 auto) and are read back as
// {"value", "unit"} structs. Edge, gutter and enumeration numbers out of
// range change nothing and read undefined.
#include <cmath>
#include <iterator>

#include "runner/core/arguments.h"
#include "runner/core/object.h"
#include "runner/core/object_slots.h"
#include "runner/core/rvalue.h"
#include "runner/ui/builtins_flexpanel.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/ui_layer_container.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"

namespace {

// Turns script calls into reads and writes of one flex node's style. Each function resolves its
// first argument with FlexPanel_NodeArgument and does nothing more when that gives null, since the
// error has been raised by then. Getters then write a number or a struct into the result, while
// setters convert the remaining arguments, choose an engine call by unit and leave the result
// alone. Templates stamp out one function per engine call, and two tables bind these to script
// names for registration. The macro gives them all the one signature that the table rows store.
#define FLEX_BUILTIN(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

// Accepts 0 to 8, so start, end and the horizontal, vertical and all shorthands pass as well as
// the four physical sides. Callers test the raw integer before casting it to YGEdge.
bool ValidEdge(int32_t edge) { return edge >= YGEdgeLeft && edge <= YGEdgeAll; }
bool ValidGutter(int32_t gutter) { return gutter >= YGGutterColumn && gutter <= YGGutterAll; }
// Tests the argument's kind without converting it, so a script's undefined can be told apart from
// a number such as 0.
bool IsUndefined(const RValue* args, int argc, int index) {
    return RValue_Kind(Arg_GetValue(args, argc, index)) == VALUE_UNDEFINED;
}

// A length as a new {"value", "unit"} struct.
void ValueStruct(RValue* out, YGValue value) {
    // The struct is created in place in the caller's result; when no object comes of it, there is
    // nothing to add the properties to. A width of 50 percent ends up as value 50 and unit 2.
    Value_NewScriptStruct(out);
    if (out->obj == nullptr) return;
    out->obj->AddReal(FlexPanel_KeySlot(FlexPanelKey::Value), value.value, PROPERTY_ALL);
    out->obj->AddReal(FlexPanel_KeySlot(FlexPanelKey::Unit), double(value.unit), PROPERTY_ALL);
}

// ---- getters

template <auto Get>
FLEX_BUILTIN(GetNumber) {
    // The same template serves enumerations and floats, because both convert to double. An unset
    // float style reaches the script as NaN, not as undefined.
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) RValue_InitReal(&result, double(Get(node)));
}

// For styles that carry a unit; the engine's YGValue goes straight into the two-property struct.
template <auto Get>
FLEX_BUILTIN(GetValue) {
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) ValueStruct(&result, Get(node));
}

template <auto Get>
FLEX_BUILTIN(GetEdgeNumber) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, argc, 1);
    // An edge outside the range leaves the result as the caller prepared it, so no engine value is
    // reported for an edge that does not exist.
    if (ValidEdge(edge)) RValue_InitReal(&result, double(Get(node, YGEdge(edge))));
}

template <auto Get>
FLEX_BUILTIN(GetEdgeValue) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, argc, 1);
    if (ValidEdge(edge)) ValueStruct(&result, Get(node, YGEdge(edge)));
}

// Gaps have their own index range, 0 to 2, so the edge template cannot serve here: edge 3 is valid
// but gutter 3 is not. The answer is a plain number without a unit.
FLEX_BUILTIN(GetGap) {
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t gutter = Arg_GetInt32(args, argc, 1);
    if (ValidGutter(gutter)) RValue_InitReal(&result, double(YGNodeStyleGetGap(node, YGGutter(gutter))));
}

// The middle number is 1 where the node alone is read and 2 where an edge or gutter follows it.
// Rows stand in registration order, and the setter table lists the same styles in the same order,
// so a new style belongs at the same place in both.
const BuiltinRow kGetters[] = {
    {"flexpanel_node_style_get_align_content", 1, GetNumber<YGNodeStyleGetAlignContent>},
    {"flexpanel_node_style_get_align_items", 1, GetNumber<YGNodeStyleGetAlignItems>},
    {"flexpanel_node_style_get_align_self", 1, GetNumber<YGNodeStyleGetAlignSelf>},
    {"flexpanel_node_style_get_aspect_ratio", 1, GetNumber<YGNodeStyleGetAspectRatio>},
    {"flexpanel_node_style_get_display", 1, GetNumber<YGNodeStyleGetDisplay>},
    {"flexpanel_node_style_get_flex", 1, GetNumber<YGNodeStyleGetFlex>},
    {"flexpanel_node_style_get_flex_grow", 1, GetNumber<YGNodeStyleGetFlexGrow>},
    {"flexpanel_node_style_get_flex_shrink", 1, GetNumber<YGNodeStyleGetFlexShrink>},
    {"flexpanel_node_style_get_flex_basis", 1, GetValue<YGNodeStyleGetFlexBasis>},
    {"flexpanel_node_style_get_flex_direction", 1, GetNumber<YGNodeStyleGetFlexDirection>},
    {"flexpanel_node_style_get_flex_wrap", 1, GetNumber<YGNodeStyleGetFlexWrap>},
    {"flexpanel_node_style_get_gap", 2, GetGap},
    {"flexpanel_node_style_get_position", 2, GetEdgeValue<YGNodeStyleGetPosition>},
    {"flexpanel_node_style_get_justify_content", 1, GetNumber<YGNodeStyleGetJustifyContent>},
    {"flexpanel_node_style_get_direction", 1, GetNumber<YGNodeStyleGetDirection>},
    {"flexpanel_node_style_get_margin", 2, GetEdgeValue<YGNodeStyleGetMargin>},
    {"flexpanel_node_style_get_padding", 2, GetEdgeValue<YGNodeStyleGetPadding>},
    {"flexpanel_node_style_get_border", 2, GetEdgeNumber<YGNodeStyleGetBorder>},
    {"flexpanel_node_style_get_position_type", 1, GetNumber<YGNodeStyleGetPositionType>},
    {"flexpanel_node_style_get_min_width", 1, GetValue<YGNodeStyleGetMinWidth>},
    {"flexpanel_node_style_get_max_width", 1, GetValue<YGNodeStyleGetMaxWidth>},
    {"flexpanel_node_style_get_min_height", 1, GetValue<YGNodeStyleGetMinHeight>},
    {"flexpanel_node_style_get_max_height", 1, GetValue<YGNodeStyleGetMaxHeight>},
    {"flexpanel_node_style_get_width", 1, GetValue<YGNodeStyleGetWidth>},
    {"flexpanel_node_style_get_height", 1, GetValue<YGNodeStyleGetHeight>},
};

// ---- setters

// An enumeration by its number; the engine ignores one out of range.
template <typename E, void (*Set)(YGNodeRef, E)>
FLEX_BUILTIN(SetEnum) {
    // The YG enumerations have int32_t as their fixed underlying type, so casting an unknown
    // number such as 99 is well defined and hands it unchanged to the engine, which does the range
    // check. Set's type depends on E, so pairing a setter with the wrong enumeration does not
    // compile.
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) Set(node, E(Arg_GetInt32(args, argc, 1)));
    (void)result;
}

template <void (*Set)(YGNodeRef, float)>
FLEX_BUILTIN(SetFloat) {
    if (YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0)) Set(node, Arg_GetFloat(args, argc, 1));
    (void)result;
}

// Display has its own setter because the node's UI container must follow the style: none hides it
// and flex shows it.
FLEX_BUILTIN(SetDisplay) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t display = Arg_GetInt32(args, argc, 1);
    // Checked here and not left to the engine: with display 7 the engine would keep the old style,
    // yet the code below would still make the container visible.
    if (display != YGDisplayFlex && display != YGDisplayNone) return;
    YGNodeStyleSetDisplay(node, YGDisplay(display));
    // A node may have no container, in which case only the style changes.
    if (vn::uilayer::UILayerContainer* container = FlexPanel_GetContainer(node))
        container->SetVisible(display != YGDisplayNone);
}

FLEX_BUILTIN(SetFlexBasis) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // The unit is the third argument and picks how the second is read: 25 with unit 2 sets 25
    // percent. Auto never reads the value, and unit 0 or an unknown unit keeps the current basis.
    switch (Arg_GetInt32(args, argc, 2)) {
        case YGUnitPoint: YGNodeStyleSetFlexBasis(node, float(Arg_GetReal(args, argc, 1))); return;
        case YGUnitPercent: YGNodeStyleSetFlexBasisPercent(node, float(Arg_GetReal(args, argc, 1))); return;
        case YGUnitAuto: YGNodeStyleSetFlexBasisAuto(node); return;
        default: return;
    }
}

FLEX_BUILTIN(SetGap) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // Gutter and gap are both converted before the range test, so a bad gutter does not skip the
    // conversion of the gap.
    const int32_t gutter = Arg_GetInt32(args, argc, 1);
    const float gap = Arg_GetFloat(args, argc, 2);
    if (ValidGutter(gutter)) YGNodeStyleSetGap(node, YGGutter(gutter), gap);
}

// Borders take no unit: the width goes to the engine as points, and the matching getter returns a
// bare number.
FLEX_BUILTIN(SetBorder) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, argc, 1);
    const float border = Arg_GetFloat(args, argc, 2);
    if (ValidEdge(edge)) YGNodeStyleSetBorder(node, YGEdge(edge), border);
}

FLEX_BUILTIN(SetPosition) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, argc, 1);
    if (!ValidEdge(edge)) return;
    // An undefined unit counts as unit 0 and clears the edge, whatever the value is. Margins and
    // paddings differ: there it means points.
    const int32_t unit = IsUndefined(args, argc, 3) ? YGUnitUndefined : Arg_GetInt32(args, argc, 3);
    switch (unit) {
        // The engine treats NaN as unset, so clearing goes through the points setter. Auto falls
        // to the default case and leaves the position as it was.
        case YGUnitUndefined: YGNodeStyleSetPosition(node, YGEdge(edge), NAN); return;
        case YGUnitPoint: YGNodeStyleSetPosition(node, YGEdge(edge), Arg_GetFloat(args, argc, 2)); return;
        case YGUnitPercent: YGNodeStyleSetPositionPercent(node, YGEdge(edge), Arg_GetFloat(args, argc, 2)); return;
        default: return;
    }
}

// Margins and paddings: an edge or a unit out of range is an error; the
// unit is points when not given. Only margins have auto.
struct EdgeSetters {
    // The script-visible name, used only as the prefix of the error messages.
    const char* name;
    void (*point)(YGNodeRef, YGEdge, float);
    void (*percent)(YGNodeRef, YGEdge, float);
    // Null when the style has no auto form, which makes unit 3 an error for it.
    void (*automatic)(YGNodeRef, YGEdge);
};
constexpr EdgeSetters kMargin{"flexpanel_node_style_set_margin", YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent,
                              YGNodeStyleSetMarginAuto};
constexpr EdgeSetters kPadding{"flexpanel_node_style_set_padding", YGNodeStyleSetPadding,
                               YGNodeStyleSetPaddingPercent, nullptr};

// The setter set is a template argument, so each instantiation is a plain function that fits a
// table row and needs no state passed at run time.
template <const EdgeSetters& S>
FLEX_BUILTIN(SetEdgeLength) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    const int32_t edge = Arg_GetInt32(args, argc, 1);
    if (!ValidEdge(edge)) {
        VM_RaiseError("%s() - invalid edge parameter value", S.name);
        // The raise can return when errors are suppressed, so this return is what keeps a bad edge
        // from reaching the engine.
        return;
    }
    // The count is tested first, so the fourth argument is looked at only when the call passed
    // one. A call with edge 0 and value 10 alone therefore sets 10 points on the left, and an
    // explicit undefined unit does the same.
    const int32_t unit = argc > 3 && !IsUndefined(args, argc, 3) ? Arg_GetInt32(args, argc, 3) : YGUnitPoint;
    if (unit == YGUnitPoint) {
        S.point(node, YGEdge(edge), Arg_GetFloat(args, argc, 2));
    } else if (unit == YGUnitPercent) {
        S.percent(node, YGEdge(edge), Arg_GetFloat(args, argc, 2));
    } else if (unit == YGUnitAuto && S.automatic != nullptr) {
        // Reached for margins only. Padding with unit 3 fails the null test above and ends in the
        // unit error, as do unit 0 and unknown numbers.
        S.automatic(node, YGEdge(edge));
    } else {
        VM_RaiseError("%s() - invalid unit parameter value", S.name);
    }
}

// Minimum and maximum sizes: an undefined value or unit 0 clears, units 1
// and 2 set points or percent, any other unit changes nothing.
template <void (*Point)(YGNodeRef, float), void (*Percent)(YGNodeRef, float)>
FLEX_BUILTIN(SetLimit) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // The value is tested before the unit is read, so an undefined value clears the limit even
    // when the unit says percent.
    if (IsUndefined(args, argc, 1)) {
        Point(node, NAN);
        return;
    }
    switch (Arg_GetInt32(args, argc, 2)) {
        case YGUnitUndefined: Point(node, NAN); return;
        case YGUnitPoint: Point(node, float(Arg_GetReal(args, argc, 1))); return;
        case YGUnitPercent: Percent(node, float(Arg_GetReal(args, argc, 1))); return;
        default: return;
    }
}

// Width and height: units 1 and 2 set points or percent, any other auto.
template <void (*Point)(YGNodeRef, float), void (*Percent)(YGNodeRef, float), void (*Auto)(YGNodeRef)>
FLEX_BUILTIN(SetSize) {
    (void)result;
    YGNodeRef node = FlexPanel_NodeArgument(args, argc, 0);
    if (node == nullptr) return;
    // Unlike the limits, no unit leaves the size untouched: value 10 with unit 0, 3 or 7 ignores
    // the 10 and makes the size auto.
    switch (Arg_GetInt32(args, argc, 2)) {
        case YGUnitPoint: Point(node, float(Arg_GetReal(args, argc, 1))); return;
        case YGUnitPercent: Percent(node, float(Arg_GetReal(args, argc, 1))); return;
        default: Auto(node); return;
    }
}

// Most setters take the node and one value; a third argument carries the unit, or the value where
// the second is an edge or gutter. Position counts its unit as a fourth, while the margin and
// padding rows say 3 although their function also reads an optional fourth.
const BuiltinRow kSetters[] = {
    {"flexpanel_node_style_set_align_content", 2, SetEnum<YGAlign, YGNodeStyleSetAlignContent>},
    {"flexpanel_node_style_set_align_items", 2, SetEnum<YGAlign, YGNodeStyleSetAlignItems>},
    {"flexpanel_node_style_set_align_self", 2, SetEnum<YGAlign, YGNodeStyleSetAlignSelf>},
    {"flexpanel_node_style_set_aspect_ratio", 2, SetFloat<YGNodeStyleSetAspectRatio>},
    {"flexpanel_node_style_set_display", 2, SetDisplay},
    {"flexpanel_node_style_set_flex", 2, SetFloat<YGNodeStyleSetFlex>},
    {"flexpanel_node_style_set_flex_grow", 2, SetFloat<YGNodeStyleSetFlexGrow>},
    {"flexpanel_node_style_set_flex_shrink", 2, SetFloat<YGNodeStyleSetFlexShrink>},
    {"flexpanel_node_style_set_flex_basis", 3, SetFlexBasis},
    {"flexpanel_node_style_set_flex_direction", 2, SetEnum<YGFlexDirection, YGNodeStyleSetFlexDirection>},
    {"flexpanel_node_style_set_flex_wrap", 2, SetEnum<YGWrap, YGNodeStyleSetFlexWrap>},
    {"flexpanel_node_style_set_gap", 3, SetGap},
    {"flexpanel_node_style_set_position", 4, SetPosition},
    {"flexpanel_node_style_set_justify_content", 2, SetEnum<YGJustify, YGNodeStyleSetJustifyContent>},
    {"flexpanel_node_style_set_direction", 2, SetEnum<YGDirection, YGNodeStyleSetDirection>},
    {"flexpanel_node_style_set_margin", 3, SetEdgeLength<kMargin>},
    {"flexpanel_node_style_set_padding", 3, SetEdgeLength<kPadding>},
    {"flexpanel_node_style_set_border", 3, SetBorder},
    {"flexpanel_node_style_set_position_type", 2, SetEnum<YGPositionType, YGNodeStyleSetPositionType>},
    {"flexpanel_node_style_set_min_width", 3, SetLimit<YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent>},
    {"flexpanel_node_style_set_max_width", 3, SetLimit<YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent>},
    {"flexpanel_node_style_set_min_height", 3, SetLimit<YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent>},
    {"flexpanel_node_style_set_max_height", 3, SetLimit<YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent>},
    {"flexpanel_node_style_set_width", 3,
     SetSize<YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto>},
    {"flexpanel_node_style_set_height", 3,
     SetSize<YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto>},
};

#undef FLEX_BUILTIN

}  // namespace

// The spans view arrays with static storage, so they stay valid for the whole run and callers need
// not copy the rows.
std::span<const BuiltinRow> FlexPanel_StyleGetterRows() { return kGetters; }
std::span<const BuiltinRow> FlexPanel_StyleSetterRows() { return kSetters; }
