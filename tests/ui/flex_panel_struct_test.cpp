// Node structs and JSON applied to flex panel nodes and written back: the
// value rules of lengths, enumeration names, defaults left out, "nodes"
// replacing the children, unknown keys, percent texts, malformed JSON and
// structs that hold themselves or nest without end.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/vm/console.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/raised_message.h"
#include "tests/support/script_runtime.h"

namespace flex_panel_struct_test {

namespace {

// Sink that drops console text, so that messages printed during a test don't mix with the test
// output.
void Quiet(const char*) {}

// Fixture that brings up the script runtime and the flex panel module for each test. Data goes in
// through FromJson or a hand-built struct, and comes out through the style getters or, by way of
// Written, through the struct made from the node.
class FlexPanelStruct : public testing::Test {
protected:
    void SetUp() override {
        ScriptRuntime_Start();
        FlexPanel_Init();
        // Installing a sink returns the one it replaces. TearDown puts that one back, or Quiet
        // would go on swallowing the output of tests in other fixtures.
        previous_ = Console_SetStdoutSink(Quiet);
    }
    void TearDown() override {
        Console_SetStdoutSink(previous_);
        FlexPanel_Shutdown();
    }
    // A new node with the JSON applied; the result in *known.
    static YGNodeRef FromJson(const char* json, bool* known = nullptr) {
        YGNodeRef node = FlexPanel_CreateNode(nullptr);
        // A false result does not mean that nothing was applied: keys that are understood still
        // take effect, and the node is returned either way.
        const bool ok = FlexPanel_JsonToNode(node, json);
        if (known != nullptr) *known = ok;
        return node;
    }
    // A member of a node's struct as text ("<none>" when absent), reals
    // rendered as numbers.
    static std::string Written(YGNodeRef node, const char* key) {
        RValue s;
        FlexPanel_NodeToStruct(node, &s);
        const RValue* member = s.obj->FindMemberByName(key);
        std::string out = "<none>";
        // The text is copied before the struct is freed, because the member pointer leads into
        // that struct.
        if (member != nullptr && RValue_Kind(member) == VALUE_STRING) out = member->str->text;
        // std::to_string gives six decimals, so 30 becomes "30.000000". Callers have to compare
        // with the same rendering.
        if (member != nullptr && RValue_Kind(member) == VALUE_REAL) out = std::to_string(member->real);
        RValue_Free(&s);
        return out;
    }

private:
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(FlexPanelStruct, LengthsFollowTheValueRules) {
    struct Case {
        const char* json;
        // The getter is part of the row, so one loop can check different properties.
        YGValue (*get)(YGNodeConstRef);
        float value;
        YGUnit unit;
    };
    // "auto" is a unit of its own for width, but for minWidth it ends as 0 points, just like text
    // without a number. A trailing "px" is dropped, and a bare number means points whether it is
    // quoted or not.
    const Case cases[] = {
        {R"({"width": "50%"})", YGNodeStyleGetWidth, 50, YGUnitPercent},
        {R"({"width": "auto"})", YGNodeStyleGetWidth, NAN, YGUnitAuto},
        {R"({"width": "12px"})", YGNodeStyleGetWidth, 12, YGUnitPoint},
        {R"({"width": "12"})", YGNodeStyleGetWidth, 12, YGUnitPoint},
        {R"({"width": 12})", YGNodeStyleGetWidth, 12, YGUnitPoint},
        {R"({"height": "no number"})", YGNodeStyleGetHeight, 0, YGUnitPoint},
        {R"({"minWidth": "auto"})", YGNodeStyleGetMinWidth, 0, YGUnitPoint},
        {R"({"maxHeight": "25%"})", YGNodeStyleGetMaxHeight, 25, YGUnitPercent},
    };
    for (const Case& c : cases) {
        YGNodeRef node = FromJson(c.json);
        const YGValue v = c.get(node);
        EXPECT_EQ(v.unit, c.unit) << c.json;
        // NAN in a row means that only the unit is compared, since no value compares equal to NaN.
        if (!std::isnan(c.value)) {
            EXPECT_EQ(v.value, c.value) << c.json;
        }
    }
    // Edges and auto: "auto" on an edge is 0 points.
    YGNodeRef node = FromJson(R"({"marginTop": "10%", "paddingLeft": 3, "left": "auto", "marginInline": 7})");
    EXPECT_EQ(YGNodeStyleGetMargin(node, YGEdgeTop).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetPadding(node, YGEdgeLeft).value, 3);
    EXPECT_EQ(YGNodeStyleGetPosition(node, YGEdgeLeft).value, 0);
    EXPECT_EQ(YGNodeStyleGetPosition(node, YGEdgeLeft).unit, YGUnitPoint);
    // One key reaches two edges: marginInline 7 reads back as 7 on the left and on the right.
    EXPECT_EQ(YGNodeStyleGetMargin(node, YGEdgeLeft).value, 7);
    EXPECT_EQ(YGNodeStyleGetMargin(node, YGEdgeRight).value, 7);
}

TEST_F(FlexPanelStruct, NamesAndWhatIsWrittenBack) {
    // "initial" is no-wrap, which is the default and not written.
    YGNodeRef node = FromJson(R"({"flexWrap": "wrap", "flexWrap": "initial", "alignItems": "center",
                                  "flexDirection": "row", "position": "absolute", "display": "nothing"})");
    // The key appears twice in the JSON and the last value wins, so "initial" replaces "wrap".
    EXPECT_EQ(YGNodeStyleGetFlexWrap(node), YGWrapNoWrap);
    EXPECT_EQ(Written(node, "flexWrap"), "<none>");
    EXPECT_EQ(Written(node, "alignItems"), "center");
    EXPECT_EQ(Written(node, "flexDirection"), "row");
    // The property is read from "position" here but written back as "positionType".
    EXPECT_EQ(Written(node, "positionType"), "absolute");
    // A name outside its table changes nothing.
    EXPECT_EQ(YGNodeStyleGetDisplay(node), YGDisplayFlex);
    EXPECT_EQ(Written(node, "display"), "<none>");
    // Baseline has no name.
    YGNodeStyleSetAlignItems(node, YGAlignBaseline);
    EXPECT_EQ(Written(node, "alignItems"), "");
    // Percents: whole numbers in integer digits, others as a real renders.
    YGNodeStyleSetWidthPercent(node, 50);
    EXPECT_EQ(Written(node, "width"), "50%");
    YGNodeStyleSetWidthPercent(node, 12.5f);
    // 12.5 has an exact float form, so the two decimals come from the rendering and not from a
    // rounding error.
    EXPECT_EQ(Written(node, "width"), "12.50%");
    YGNodeStyleSetHeight(node, 30);
    // Points are written as a real and not as text, which is why the expected value goes through
    // std::to_string, unlike the percents above.
    EXPECT_EQ(Written(node, "height"), std::to_string(30.0));
    // Nothing else of a fresh node is written.
    YGNodeRef fresh = FlexPanel_CreateNode(nullptr);
    RValue s;
    FlexPanel_NodeToStruct(fresh, &s);
    // The member table may be null when nothing has been added, so that case counts as zero
    // members too.
    EXPECT_EQ(s.obj->members == nullptr ? 0 : s.obj->members->count, 0);
    RValue_Free(&s);
}

// Round trip from JSON to node to struct to a second node. It covers a percent, points, an edge
// shorthand, a gap, an enumeration name and nested children, so a key written in a form the reader
// doesn't take would show up here.
TEST_F(FlexPanelStruct, AStructWrittenBackAppliesToAnEqualNode) {
    YGNodeRef node = FromJson(R"({"name": "panel", "width": "40%", "height": 30, "padding": 2, "gap": 4,
                                  "justifyContent": "space-evenly", "flexGrow": 1, "borderTop": 2,
                                  "nodes": [{"name": "a", "minWidth": 5}, {"name": "b", "display": "none"}]})");
    RValue s;
    FlexPanel_NodeToStruct(node, &s);
    YGNodeRef copy = FlexPanel_CreateNode(nullptr);
    EXPECT_TRUE(FlexPanel_StructToNode(copy, &s));
    // The struct is released before the copy is examined, so the copy's name and children must not
    // depend on it.
    RValue_Free(&s);
    EXPECT_STREQ(FlexPanel_GetContext(copy)->name, "panel");
    EXPECT_EQ(YGNodeStyleGetWidth(copy).unit, YGUnitPercent);
    EXPECT_EQ(YGNodeStyleGetWidth(copy).value, 40);
    EXPECT_EQ(YGNodeStyleGetHeight(copy).value, 30);
    EXPECT_EQ(YGNodeStyleGetPadding(copy, YGEdgeAll).value, 2);
    EXPECT_EQ(YGNodeStyleGetGap(copy, YGGutterAll), 4);
    EXPECT_EQ(YGNodeStyleGetJustifyContent(copy), YGJustifySpaceEvenly);
    EXPECT_EQ(YGNodeStyleGetFlexGrow(copy), 1);
    EXPECT_EQ(YGNodeStyleGetBorder(copy, YGEdgeTop), 2);
    // The lines below index children 0 and 1, so a wrong count has to stop the test here.
    ASSERT_EQ(YGNodeGetChildCount(copy), 2u);
    EXPECT_STREQ(FlexPanel_GetContext(YGNodeGetChild(copy, 1))->name, "b");
    EXPECT_EQ(YGNodeStyleGetDisplay(YGNodeGetChild(copy, 1)), YGDisplayNone);
    EXPECT_EQ(YGNodeStyleGetMinWidth(YGNodeGetChild(copy, 0)).value, 5);
}

TEST_F(FlexPanelStruct, NodesReplaceTheChildrenWhichStayAsRoots) {
    const char* json = R"({"nodes": [{"name": "one"}, {"name": "two"}]})";
    YGNodeRef node = FromJson(json);
    ASSERT_EQ(YGNodeGetChildCount(node), 2u);
    // The id is kept so that the old child can be looked up after it has left the parent.
    const int32_t first = FlexPanel_GetNodeId(YGNodeGetChild(node, 0));
    // Applying the same JSON again tells replacing from appending: appending would give four
    // children. The changed id below shows that the child was built anew, not reused.
    EXPECT_TRUE(FlexPanel_JsonToNode(node, json));
    EXPECT_EQ(YGNodeGetChildCount(node), 2u);
    EXPECT_NE(FlexPanel_GetNodeId(YGNodeGetChild(node, 0)), first);
    // The old child is detached, not deleted.
    YGNodeRef old = FlexPanel_NodeById(first);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(YGNodeGetOwner(old), nullptr);
}

TEST_F(FlexPanelStruct, UnknownKeysAndWrongKindsAreReported) {
    bool known = true;
    YGNodeRef node = FromJson(R"({"bogus": 1, "nodes": [{"width": 5}]})", &known);
    // An unknown key is reported by the return value and the last style error and raises nothing,
    // while the wrong kinds in the table further down raise an error.
    EXPECT_FALSE(known);
    EXPECT_EQ(FlexPanel_LastStyleError(), "unknown flexpanel style key bogus");
    // The valid children are built all the same.
    ASSERT_EQ(YGNodeGetChildCount(node), 1u);
    EXPECT_EQ(YGNodeStyleGetWidth(YGNodeGetChild(node, 0)).value, 5);
    // An unknown key deep in "nodes" fails the whole struct.
    FromJson(R"({"nodes": [{"nodes": [{"sizeX": 2}]}]})", &known);
    // The bad key sits two levels down, so the failure has to be passed up through both "nodes"
    // arrays. The error text now names sizeX in place of the earlier bogus.
    EXPECT_FALSE(known);
    EXPECT_EQ(FlexPanel_LastStyleError(), "unknown flexpanel style key sizeX");

    struct Case {
        const char* json;
        const char* message;
    };
    const Case cases[] = {
        {R"({"data": 3})", "flexpanel data must be a struct"},
        {R"({"nodes": 3})", "'nodes' property in flexpanel data must be an array"},
        {R"({"layerElements": {}})", "'layerElements' property in flexpanel data must be an array"},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedMessage([&] { FromJson(c.json); }), c.message) << c.json;
}

TEST_F(FlexPanelStruct, MalformedJsonGivesTheParsersReason) {
    // The three texts break off before a value, leave an array open and lack the colon after a
    // key.
    for (const char* text : {R"({"width": )", "[1, 2", R"({"a" 1})"}) {
        json_tokener_error error = json_tokener_success;
        // The expected reason is taken from json-c itself, so the test does not depend on how the
        // library words its messages.
        json_object* parsed = json_tokener_parse_verbose(text, &error);
        // A failed parse gives a null object, which json_object_put accepts.
        json_object_put(parsed);
        // Makes sure the text really is malformed; otherwise the expected message would be built
        // from the description of success.
        ASSERT_NE(error, json_tokener_success) << text;
        EXPECT_EQ(RaisedMessage([&] { FromJson(text); }), std::string("json parsing error - ") + json_tokener_error_desc(error))
            << text;
    }
}

TEST_F(FlexPanelStruct, StructsThatHoldThemselvesOrNestTooDeepAreRefused) {
    // s = {nodes: [s]}
    RValue s;
    Value_NewScriptStruct(&s);
    RValue nodes;
    Array_FromReals(&nodes, nullptr, 0);
    // The struct goes into the array before the array becomes its member, and the next step closes
    // the loop.
    Array_PushValue(&nodes, &s);
    s.obj->AddRValueByName("nodes", &nodes, PROPERTY_ALL);
    RValue_Free(&nodes);
    YGNodeRef node = FlexPanel_CreateNode(nullptr);
    // The message names the loop and not the depth, so a struct that holds itself must be noticed
    // before the level limit is reached.
    EXPECT_EQ(RaisedMessage([&] { FlexPanel_StructToNode(node, &s); }), "flexpanel struct holds itself in its 'nodes'");

    // A chain deeper than the limit, built bottom up.
    RValue chain;
    Value_NewScriptStruct(&chain);
    // Each round wraps the chain in one more struct, which gives the limit plus 5 links from the
    // outermost struct to the innermost. That is clearly past the limit.
    for (int i = 0; i < FLEXPANEL_MAX_STRUCT_DEPTH + 5; ++i) {
        RValue outer, list;
        Value_NewScriptStruct(&outer);
        Array_FromReals(&list, nullptr, 0);
        Array_PushValue(&list, &chain);
        outer.obj->AddRValueByName("nodes", &list, PROPERTY_ALL);
        RValue_Free(&list);
        // The old chain is let go only after the list has been filled and attached to the outer
        // struct, which then keeps it alive. The outer value is not freed, because chain takes it
        // over on the next line.
        RValue_Free(&chain);
        chain = outer;
    }
    const ObjectContainerHold hold(chain.obj);
    YGNodeRef deep = FlexPanel_CreateNode(nullptr);
    EXPECT_EQ(RaisedMessage([&] { FlexPanel_StructToNode(deep, &chain); }),
              "flexpanel struct nests 'nodes' deeper than " + std::to_string(FLEXPANEL_MAX_STRUCT_DEPTH) + " levels");
    // Errors that only flag: the offending level is left out, the rest built.
    g_VMErrorState.suppressed = true;
    // A new node is used so that nothing left by the raised attempt above can be counted in the
    // depth below.
    YGNodeRef flagged = FlexPanel_CreateNode(nullptr);
    FlexPanel_StructToNode(flagged, &chain);
    // The error state is global, so both flags are reset here, or later tests would start with
    // errors suppressed or already pending.
    g_VMErrorState.suppressed = false;
    EXPECT_TRUE(g_VMErrorState.pending);
    g_VMErrorState.pending = false;
    int depth = 0;
    for (YGNodeRef n = flagged; YGNodeGetChildCount(n) > 0; n = YGNodeGetChild(n, 0)) ++depth;
    // The loop counts links, not nodes. With a limit of 3, three nodes would be built, the top one
    // included, and joined by two links.
    EXPECT_EQ(depth, FLEXPANEL_MAX_STRUCT_DEPTH - 1);
}

}  // namespace

}  // namespace flex_panel_struct_test
