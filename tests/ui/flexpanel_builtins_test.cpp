// The flexpanel_* built-ins through the registry: registration, creating
// from structs and JSON, look-ups, insertion and removal with their
// refusals (a node under itself), deletion messages, layout with measured
// leaves, a script measure function's answers, positions added up the
// tree, the rounding scale, every style getter and setter with their unit
// rules, the suppressed-error message, and measure functions that try to
// delete nodes or lay the tree out again (run under AddressSanitizer).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/ui/builtins_flexpanel.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_layout.h"
#include "runner/ui/ui_layer_container.h"
#include "tests/support/call_registered.h"
#include "tests/vm/vm_test_support.h"

namespace flexpanel_builtins_test {

namespace {

// What the script measure function does when called; it gets its four
// arguments and fills the answer.
std::function<void(RValue& answer, const std::vector<double>& args)> g_measure;
// One entry per call, in the order width, width mode, height, height mode. It is global, like the
// answer function, because the registry takes a plain function.
std::vector<std::vector<double>> g_measureCalls;

// Records the arguments before it runs the answer function, so a call that ends in a script error
// is still counted. With no answer function set, the result stays as the caller prepared it.
void MeasureProbe(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    std::vector<double> seen;
    for (int i = 0; i < argc; ++i) seen.push_back(RValue_AsReal(&args[i]));
    g_measureCalls.push_back(seen);
    if (g_measure) g_measure(result, seen);
}

// The answer {width, height} of a measure function (a NaN one left out).
void AnswerSize(RValue& answer, double width, double height = NAN) {
    // A NaN size is not written at all, so the struct lacks that member; this is how a test gives
    // a width and no height.
    Value_NewScriptStruct(&answer);
    if (!std::isnan(width)) answer.obj->AddRealByName("width", width, PROPERTY_ALL);
    if (!std::isnan(height)) answer.obj->AddRealByName("height", height, PROPERTY_ALL);
}
// A measure function that always answers that size.
std::function<void(RValue&, const std::vector<double>&)> Answering(double width, double height = NAN) {
    // The sizes are captured by value, since the returned function is called long after this one
    // has returned.
    return [width, height](RValue& answer, const std::vector<double>&) { AnswerSize(answer, width, height); };
}

std::string g_stdout;
// Appends, so a test can search everything written since SetUp, and can tell one occurrence of a
// line from two.
void Capture(const char* text) { g_stdout += text; }

std::vector<std::string> g_raised;
// Returns to the code that raised the error, so one built-in call can leave several messages here.
void RecordRaise(const char* message) { g_raised.emplace_back(message); }

// Takes any id, including one that was deleted or never handed out, such as 999 or 1000 in the
// tests below.
RValue Ref(int32_t id) {
    RValue v{};
    RValue_InitRef(&v, REFTYPE_FLEXPANEL, id);
    return v;
}
// Reads the id out of the node, so the node must still exist. Tests that delete a node take its id
// first and use the overload above.
RValue Ref(YGNodeRef node) { return Ref(FlexPanel_GetNodeId(node)); }
RValue R(double x) { return RValue_MakeReal(x); }
RValue S(const char* text) {
    RValue v{};
    Value_SetString(&v, text);
    return v;
}
// An argument that is present but undefined, which is a different case from leaving the argument
// out.
RValue Undefined() {
    RValue v{};
    RValue_InitUndefined(&v);
    return v;
}

class FlexPanelBuiltins : public VMTest {
protected:
    // The base class brings up the VM first, and the hooks, the node table and the registry
    // entries follow. The probe is added after the flexpanel built-ins, so it cannot land inside
    // their run of indices.
    void SetUp() override {
        VMTest::SetUp();
        // Method calls go through the script-object hooks, as in a run.
        ScriptObject_InstallValueHooks();
        FlexPanel_Init();
        FlexPanel_RegisterBuiltins();
        Function_Add("test_measure", MeasureProbe, 4);
        // Scripts pass a function as its registry index. The index depends on how many built-ins
        // came before, so it is looked up and not written as a constant.
        ASSERT_TRUE(Function_FindByName("test_measure", &measureIndex_));
        g_measure = nullptr;
        g_measureCalls.clear();
        g_stdout.clear();
        g_raised.clear();
        previous_ = Console_SetStdoutSink(Capture);
    }
    // Undoes SetUp from the end. The answer function is dropped because it may refer to locals of
    // the finished test, and the nodes go before the VM because they hold script values such as
    // data structs and measure functions.
    void TearDown() override {
        Console_SetStdoutSink(previous_);
        g_measure = nullptr;
        FlexPanel_Shutdown();
        VMTest::TearDown();
    }

    // Calls a built-in with arguments it takes; the result is the caller's.
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltinTaking(name, std::move(args)); }
    // Calls a built-in and drops its result.
    static void Do(const char* name, std::vector<RValue> args) {
        // Results can own strings or structs, so a dropped one still has to be freed.
        RValue result = Call(name, std::move(args));
        RValue_Free(&result);
    }
    // The node a call answers with, or null.
    static YGNodeRef NodeOf(RValue result) {
        // The kind is tested before the reference type, and the node is looked up before the
        // result is freed, because the index is read out of that result. An undefined result, or a
        // reference of another type, gives null.
        YGNodeRef node = RValue_Kind(&result) == VALUE_REF && int32_t(RValue_RefType(&result)) == REFTYPE_FLEXPANEL
                             ? FlexPanel_NodeById(RValue_RefIndex(&result))
                             : nullptr;
        RValue_Free(&result);
        return node;
    }
    // With no JSON the built-in is called with no argument at all. The node belongs to the table,
    // so tests need not delete it; the shutdown does.
    static YGNodeRef Create(const char* json = nullptr) {
        return NodeOf(json != nullptr ? Call("flexpanel_create_node", {S(json)}) : Call("flexpanel_create_node", {}));
    }
    static void Insert(YGNodeRef parent, YGNodeRef child, int index) {
        Do("flexpanel_node_insert_child", {Ref(parent), Ref(child), R(index)});
    }
    // A member of a struct result as a real (NaN when absent).
    static double Member(const RValue& s, const char* name) {
        // A result that is no struct also gives NaN. NaN equals nothing, so an EXPECT_EQ on a
        // missing member fails instead of passing by chance.
        if (RValue_Kind(&s) != VALUE_OBJECT) return NAN;
        const RValue* m = s.obj->FindMemberByName(name);
        return m != nullptr ? RValue_AsReal(m) : NAN;
    }
    // The lambda moves the arguments out, so it is good for a single run.
    std::string Raised(const char* name, std::vector<RValue> args) {
        return RaisedMessage([&] { Do(name, std::move(args)); });
    }
    // The probe as a script would pass it: a real holding its registry index.
    RValue MeasureFunction() const { return R(measureIndex_); }

    int32_t measureIndex_ = -1;
    ConsoleTextHook previous_ = nullptr;
};

TEST_F(FlexPanelBuiltins, SeventyNamesAreRegisteredOnceInTableOrder) {
    const char* landmarks[] = {"flexpanel_create_node", "flexpanel_get_rounding_scale",
                               "flexpanel_node_style_get_align_content", "flexpanel_node_style_get_height",
                               "flexpanel_node_style_set_align_content", "flexpanel_node_style_set_height"};
    // Starting at -1 lets the first landmark pass at index 0; after that each index must be
    // greater than the one before.
    int32_t previous = -1;
    for (const char* name : landmarks) {
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(name, &index)) << name;
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
    int32_t first = -1;
    Function_FindByName("flexpanel_create_node", &first);
    int32_t flexNames = 0;
    for (int32_t i = 0; i < Function_Count(); ++i) {
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        Function_GetInfo(i, &name, &function, &argc);
        // Searching backwards from position 0 can match just at the start, so this is a prefix
        // test.
        if (std::string(name).rfind("flexpanel_", 0) == 0) {
            // The flexpanel names must form one unbroken run. If the first stood at 100, the third
            // one found would have to stand at 102; a foreign name in between would push it to 103
            // and fail here.
            EXPECT_EQ(i, first + flexNames) << name;
            ++flexNames;
        }
    }
    EXPECT_EQ(flexNames, 70);
    EXPECT_EQ(log.find("twice"), std::string::npos) << log;
}

TEST_F(FlexPanelBuiltins, NodesComeFromStructsJsonOrNothing) {
    YGNodeRef empty = Create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(YGNodeGetChildCount(empty), 0u);
    // The children are made in the order of the "nodes" array, so "b" is child 1 below.
    YGNodeRef fromJson = Create(R"({"name": "root", "width": 30, "nodes": [{"name": "a"}, {"name": "b"}]})");
    ASSERT_NE(fromJson, nullptr);
    EXPECT_EQ(YGNodeGetChildCount(fromJson), 2u);
    EXPECT_EQ(YGNodeStyleGetWidth(fromJson).value, 30);
    RValue text = Call("flexpanel_node_get_name", {Ref(YGNodeGetChild(fromJson, 1))});
    EXPECT_EQ(Text(&text), "b");
    RValue_Free(&text);
    // A struct is applied as it is; the struct written back reads again.
    RValue written = Call("flexpanel_node_get_struct", {Ref(fromJson)});
    // The call takes over the written struct with its other arguments, so it is not freed here.
    YGNodeRef copy = NodeOf(Call("flexpanel_create_node", {written}));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(YGNodeGetChildCount(copy), 2u);
    // A key the reader does not know raises an error naming it, so a typing slip in a layout does
    // not pass unnoticed.
    EXPECT_EQ(Raised("flexpanel_create_node", {S(R"({"widht": 3})")}), "unknown flexpanel style key widht");
    // Just the start of the message is compared, because the rest depends on where and how the
    // parser gave up.
    EXPECT_EQ(Raised("flexpanel_create_node", {S("{nope")}).rfind("json parsing error - ", 0), 0u);
}

TEST_F(FlexPanelBuiltins, ChildrenAreFoundByIndexNameOrHash) {
    YGNodeRef root = Create(R"({"name": "root", "nodes": [{"name": "a", "nodes": [{"name": "deep"}]}, {"name": "b"}]})");
    ASSERT_NE(root, nullptr);
    YGNodeRef a = YGNodeGetChild(root, 0);
    YGNodeRef deep = YGNodeGetChild(a, 0);
    // The hash is read from the node and not spelled out, so the test does not depend on how names
    // are hashed.
    const int32_t deepHash = FlexPanel_GetContext(deep)->nameHash;
    // One key per case: the string when the name is set, otherwise the number. The two built-ins
    // read them differently, as a number is an index for the first and a name hash for the second.
    struct Case {
        const char* builtin;
        const char* name;  // else the number
        double number;
        YGNodeRef expected;
    };
    const Case cases[] = {
        {"flexpanel_node_get_child", nullptr, 1, YGNodeGetChild(root, 1)},
        {"flexpanel_node_get_child", nullptr, 2, nullptr},
        {"flexpanel_node_get_child", nullptr, -1, nullptr},
        {"flexpanel_node_get_child", "root", 0, root},  // the node's own name
        {"flexpanel_node_get_child", "deep", 0, deep},
        {"flexpanel_node_get_child", "none", 0, nullptr},
        {"flexpanel_node_get_child_hash", nullptr, double(deepHash), deep},
        {"flexpanel_node_get_child_hash", "a", 0, a},
    };
    // The root has children 0 and 1, so the indices 2 and -1 find nothing and raise no error. A
    // string starts a search of the whole subtree, the node included, which is how "deep" is found
    // two levels down.
    for (const Case& c : cases) {
        // The key is built anew for each case, since the call takes its arguments over.
        RValue key = c.name != nullptr ? S(c.name) : R(c.number);
        EXPECT_EQ(NodeOf(Call(c.builtin, {Ref(root), key})), c.expected) << c.builtin << " " << c.number;
    }
    EXPECT_EQ(NodeOf(Call("flexpanel_node_get_parent", {Ref(deep)})), a);
    // A root has no parent, so the result is not a node reference and NodeOf turns it into null.
    EXPECT_EQ(NodeOf(Call("flexpanel_node_get_parent", {Ref(root)})), nullptr);
    RValue count = Call("flexpanel_node_get_num_children", {Ref(root)});
    EXPECT_EQ(count.real, 2);
}

TEST_F(FlexPanelBuiltins, InsertionAndRemovalRefuseWhatWouldBreakTheTree) {
    // A chain of root, child and grandchild, with one loose node beside it.
    YGNodeRef root = Create(R"({"nodes": [{"nodes": [{}]}]})");
    YGNodeRef child = YGNodeGetChild(root, 0);
    YGNodeRef grandchild = YGNodeGetChild(child, 0);
    YGNodeRef loose = Create();
    struct Case {
        YGNodeRef parent, child;
        int index;
        const char* message;
    };
    // The root has one child, so a new one may go to index 0 or 1, and 2 is the first index
    // refused. In the last two cases the node to insert has no owner, so the check for an owner
    // alone would let them through and the tree would become a loop.
    const Case cases[] = {
        {root, child, 0, "cannot insert child that is already added to another flexpanel node"},
        {root, loose, 2, "cannot insert child at index 2, only 1 children in this node"},
        {root, loose, -1, "cannot insert child at index -1, only 1 children in this node"},
        {grandchild, root, 0, "cannot insert child into its own subtree"},
        {loose, loose, 0, "cannot insert child into its own subtree"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raised("flexpanel_node_insert_child", {Ref(c.parent), Ref(c.child), R(c.index)}), c.message);
    }
    // A refusal must come before any change: the root has gained no owner and the two refused
    // parents no children.
    EXPECT_EQ(YGNodeGetOwner(root), nullptr);
    EXPECT_EQ(YGNodeGetChildCount(grandchild), 0u);
    EXPECT_EQ(YGNodeGetChildCount(loose), 0u);

    // Index 0 puts the loose node in front of the existing child, which moves to index 1.
    Insert(root, loose, 0);
    EXPECT_EQ(YGNodeGetChild(root, 0), loose);
    // The grandchild lies inside the root's tree, but one level too deep to be removed through the
    // root.
    EXPECT_EQ(Raised("flexpanel_node_remove_child", {Ref(root), Ref(grandchild)}),
              "flexpanel_node_remove_child() called with child which is not a direct child of root");
    Do("flexpanel_node_remove_child", {Ref(root), Ref(loose)});
    EXPECT_EQ(YGNodeGetOwner(loose), nullptr);
    Do("flexpanel_node_remove_all_children", {Ref(root)});
    EXPECT_EQ(YGNodeGetChildCount(root), 0u);
    // Removing all children cuts the links between the root and its direct children and leaves
    // deeper links alone.
    EXPECT_EQ(YGNodeGetOwner(child), nullptr);
    EXPECT_EQ(YGNodeGetChild(child, 0), grandchild);  // children stay valid roots with their subtrees
}

TEST_F(FlexPanelBuiltins, DeletingTellsADeletedNodeFromABadOne) {
    YGNodeRef root = Create(R"({"nodes": [{}, {}]})");
    // Both ids are read while the nodes exist; after the delete the pointers must not be used.
    const int32_t id = FlexPanel_GetNodeId(root);
    const int32_t firstChild = FlexPanel_GetNodeId(YGNodeGetChild(root, 0));
    // The second argument asks for a recursive delete, so the first child's id has to be empty
    // afterwards too.
    Do("flexpanel_delete_node", {Ref(id), R(1)});
    EXPECT_EQ(FlexPanel_NodeById(id), nullptr);
    EXPECT_EQ(FlexPanel_NodeById(firstChild), nullptr);
    EXPECT_EQ(Raised("flexpanel_delete_node", {Ref(id)}), "Flexpanel node has already been deleted");
    // An id that was never handed out gets the same message as a deleted one.
    EXPECT_EQ(Raised("flexpanel_delete_node", {Ref(1000)}), "Flexpanel node has already been deleted");
    // Other built-ins give the reference message.
    EXPECT_NE(Raised("flexpanel_node_get_name", {Ref(id)}).find("invalid reference to (flexpanel)"), std::string::npos);
}

TEST_F(FlexPanelBuiltins, NamesAndDataStayWithTheNode) {
    YGNodeRef node = Create();
    Do("flexpanel_node_set_name", {Ref(node), S("panel")});
    RValue name = Call("flexpanel_node_get_name", {Ref(node)});
    EXPECT_EQ(Text(&name), "panel");
    RValue_Free(&name);
    RValue data = Call("flexpanel_node_get_data", {Ref(node)});
    ASSERT_EQ(RValue_Kind(&data), VALUE_OBJECT);
    // The node was created without data, yet the getter answers with a struct. The second call
    // must give the same object, which shows that the struct is stored in the node and not made
    // anew for each call.
    RValue again = Call("flexpanel_node_get_data", {Ref(node)});
    EXPECT_EQ(again.obj, data.obj);
    Do("flexpanel_node_set_data", {Ref(node), R(5)});  // not a struct: ignored
    RValue still = Call("flexpanel_node_get_data", {Ref(node)});
    EXPECT_EQ(still.obj, data.obj);
}

TEST_F(FlexPanelBuiltins, CalculateLayoutIsUnconstrainedAndMeasuresLeavesAgain) {
    // In a row the widths add up, 30 + 20 = 50, and the height is the larger of 10 and 5.
    YGNodeRef root = Create(R"({"flexDirection": "row", "nodes": [{"width": 30, "height": 10}, {}]})");
    YGNodeRef leaf = YGNodeGetChild(root, 1);
    g_measure = Answering(20, 5);
    Do("flexpanel_node_set_measure_function", {Ref(leaf), MeasureFunction()});
    Do("flexpanel_calculate_layout", {Ref(root)});
    EXPECT_EQ(YGNodeLayoutGetWidth(root), 50);
    EXPECT_EQ(YGNodeLayoutGetHeight(root), 10);
    EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 20);
    // The number of measure calls is up to the engine, so the test compares counts before and
    // after and does not expect a fixed one.
    const size_t calls = g_measureCalls.size();
    ASSERT_GT(calls, 0u);
    EXPECT_TRUE(std::isnan(g_measureCalls[0][0]));  // no width offered
    EXPECT_EQ(g_measureCalls[0][1], YGMeasureModeUndefined);
    // Nothing changed, yet the leaf is measured again; not with false.
    Do("flexpanel_calculate_layout", {Ref(root)});
    EXPECT_GT(g_measureCalls.size(), calls);
    const size_t after = g_measureCalls.size();
    // After the node come width, height, direction and whether to measure again. Undefined sizes
    // leave the layout unconstrained as before, and the last 0 lets the engine use its cached
    // sizes, so the probe is not called.
    Do("flexpanel_calculate_layout", {Ref(root), Undefined(), Undefined(), R(0), R(0)});
    EXPECT_EQ(g_measureCalls.size(), after);
    // With a size and a direction.
    Do("flexpanel_calculate_layout", {Ref(root), R(200), R(100), R(YGDirectionRTL)});
    // The size passed in wins over the content, which needs 50 by 10.
    EXPECT_EQ(YGNodeLayoutGetWidth(root), 200);
    EXPECT_EQ(YGNodeLayoutGetDirection(root), YGDirectionRTL);
    EXPECT_EQ(RaisedMessage([] { Do("flexpanel_calculate_layout", {}); }),
              "flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
}

TEST_F(FlexPanelBuiltins, AMeasuredWidthKeepsTheOfferedHeight) {
    YGNodeRef root = Create(R"({"flexDirection": "row", "width": 300, "height": 100, "nodes": [{}]})");
    YGNodeRef leaf = YGNodeGetChild(root, 0);
    // The answer has a width and no height, so the height falls back to what was offered: 100,
    // since the row stretches its child to its own height.
    g_measure = Answering(40);
    Do("flexpanel_node_set_measure_function", {Ref(leaf), MeasureFunction()});
    Do("flexpanel_calculate_layout", {Ref(root)});
    EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 40);
    EXPECT_EQ(YGNodeLayoutGetHeight(leaf), 100);
    ASSERT_FALSE(g_measureCalls.empty());
    // Entries 2 and 3 of a call are the height and its mode.
    EXPECT_EQ(g_measureCalls[0][2], 100);
    EXPECT_EQ(g_measureCalls[0][3], YGMeasureModeExactly);
    // An answer that is no struct leaves the offered size: at most the
    // row's 300.
    g_measure = [](RValue& answer, const std::vector<double>&) { RValue_InitReal(&answer, 7); };
    // Emptied so that the last entry read below comes from the second layout.
    g_measureCalls.clear();
    Do("flexpanel_calculate_layout", {Ref(root)});
    ASSERT_FALSE(g_measureCalls.empty());
    EXPECT_EQ(g_measureCalls.back()[0], 300);
    EXPECT_EQ(g_measureCalls.back()[1], YGMeasureModeAtMost);
    // The answer 7 is a number and not a struct, so it is passed over, and the leaf takes the full
    // 300 it was offered.
    EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 300);
    // The getter gives back the value that was set, here the probe's index as a number.
    RValue kept = Call("flexpanel_node_get_measure_function", {Ref(leaf)});
    EXPECT_EQ(RValue_AsReal(&kept), measureIndex_);
}

// A UI-layer container's leaf asks the node's script function first; its
// answer stands where the engine's mode takes the offered size (exactly),
// and bounds the elements' size where the mode is at most.
TEST_F(FlexPanelBuiltins, AContainerLeafMeasuresThroughTheScriptFunctionFirst) {
    YGNodeRef node = Create();
    // Gives the plain node a UI-layer container, which MeasureNode works through.
    FlexPanel_EnsureContainers(node);
    ASSERT_NE(FlexPanel_GetContainer(node), nullptr);
    g_measure = Answering(40, 30);
    Do("flexpanel_node_set_measure_function", {Ref(node), MeasureFunction()});
    // Calls the container's measure callback directly instead of running a layout, so the offered
    // sizes and modes are known exactly and a single probe call can be expected.
    const YGSize size = vn::uilayer::UILayerContainer::MeasureNode(node, 100, YGMeasureModeExactly, 50,
                                                                   YGMeasureModeAtMost);
    ASSERT_EQ(g_measureCalls.size(), 1u);
    EXPECT_EQ(g_measureCalls[0], (std::vector<double>{100, YGMeasureModeExactly, 50, YGMeasureModeAtMost}));
    // In the exact mode the size would normally be the offered 100; the script's 40 takes its
    // place.
    EXPECT_EQ(size.width, 40);
    EXPECT_EQ(size.height, 0);  // no elements: at most min(30, 0)
}

TEST_F(FlexPanelBuiltins, MeasureFunctionsGoOnlyOnLeavesAndOnlyCallables) {
    YGNodeRef root = Create(R"({"nodes": [{}]})");
    const char* refused = "Unable to set measure function on flexpanel node";
    // The engine takes a measure function on a childless node alone, and this root has a child.
    EXPECT_EQ(Raised("flexpanel_node_set_measure_function", {Ref(root), MeasureFunction()}), refused);
    // Here the node is a proper leaf and the value is at fault, since a string cannot be called.
    // Both faults give the same message.
    EXPECT_EQ(Raised("flexpanel_node_set_measure_function", {Ref(YGNodeGetChild(root, 0)), S("text")}), refused);
    YGNodeRef leaf = YGNodeGetChild(root, 0);
    Do("flexpanel_node_set_measure_function", {Ref(leaf), MeasureFunction()});
    EXPECT_TRUE(YGNodeHasMeasureFunc(leaf));
    // Undefined takes the function off again, both from the engine's node and from what the getter
    // answers.
    Do("flexpanel_node_set_measure_function", {Ref(leaf), Undefined()});
    EXPECT_FALSE(YGNodeHasMeasureFunc(leaf));
    RValue none = Call("flexpanel_node_get_measure_function", {Ref(leaf)});
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
}

TEST_F(FlexPanelBuiltins, InsertingUnderAMeasuredNodeDropsItsCallbackOnce) {
    YGNodeRef measured = Create(R"({"name": "label"})");
    // An answer of 99 would show up in the final width if the function were still asked.
    g_measure = Answering(99);
    Do("flexpanel_node_set_measure_function", {Ref(measured), MeasureFunction()});
    // The first child makes the node a parent, which may not have a measure function, so the
    // insert removes it. The second insert finds none and must log nothing.
    Insert(measured, Create(R"({"width": 12, "height": 8})"), 0);
    Insert(measured, Create(R"({"width": 5, "height": 8})"), 1);
    const std::string line = "flexpanel_node_insert_child :: removing measure function from node label\n";
    EXPECT_NE(g_stdout.find(line), std::string::npos) << g_stdout;
    // The first and the last match being at the same place means the line occurs once; that it
    // occurs at all was checked just before.
    EXPECT_EQ(g_stdout.find(line), g_stdout.rfind(line)) << "logged once";
    EXPECT_FALSE(YGNodeHasMeasureFunc(measured));
    g_measureCalls.clear();
    Do("flexpanel_calculate_layout", {Ref(measured)});
    EXPECT_TRUE(g_measureCalls.empty());
    // Children stack in a column by default: the width is the larger of 12 and 5, the height 8 + 8
    // = 16.
    EXPECT_EQ(YGNodeLayoutGetWidth(measured), 12);
    EXPECT_EQ(YGNodeLayoutGetHeight(measured), 16);
}

TEST_F(FlexPanelBuiltins, PositionsAddUpTheTreeUnlessRelative) {
    YGNodeRef root = Create(R"({"padding": 10, "width": 200, "height": 200,
        "nodes": [{"marginLeft": 5, "marginTop": 7, "paddingLeft": 3, "width": 100, "height": 100,
                   "nodes": [{"left": 2, "width": 10, "height": 20, "marginRight": 4}]}]})");
    YGNodeRef child = YGNodeGetChild(root, 0);
    YGNodeRef grandchild = YGNodeGetChild(child, 0);
    Do("flexpanel_calculate_layout", {Ref(root), R(300), R(300)});
    // A second argument of 0 asks for positions added up the tree; without it the position is
    // relative to the parent.
    RValue absolute = Call("flexpanel_node_layout_get_position", {Ref(grandchild), R(0)});
    RValue relative = Call("flexpanel_node_layout_get_position", {Ref(grandchild)});
    // The expected offset is summed over the ancestors by hand. The root sits at 0 and the child
    // at 10 padding + 5 margin, which gives 15; downwards it is 10 + 7 = 17.
    const double x = YGNodeLayoutGetLeft(root) + YGNodeLayoutGetLeft(child);
    const double y = YGNodeLayoutGetTop(root) + YGNodeLayoutGetTop(child);
    EXPECT_EQ(x, 15);
    EXPECT_EQ(Member(relative, "left"), 5);  // its padding 3 and its own left 2
    // The grandchild's own 5 plus 15 gives 20.
    EXPECT_EQ(Member(absolute, "left"), 5 + x);
    EXPECT_EQ(Member(absolute, "top"), YGNodeLayoutGetTop(grandchild) + y);
    // Right and bottom are shifted by the same left and top sums, not by sums of the ancestors'
    // right and bottom.
    EXPECT_EQ(Member(absolute, "right"), YGNodeLayoutGetRight(grandchild) + x);
    EXPECT_EQ(Member(absolute, "bottom"), YGNodeLayoutGetBottom(grandchild) + y);
    EXPECT_EQ(Member(absolute, "width"), 10);
    EXPECT_EQ(Member(absolute, "height"), 20);
    EXPECT_EQ(Member(absolute, "marginRight"), 4);
    EXPECT_EQ(Member(absolute, "direction"), YGDirectionLTR);
    // An undefined second argument is accepted as well. Padding and margin are sizes and not
    // positions, so they read the same in both modes.
    RValue childBox = Call("flexpanel_node_layout_get_position", {Ref(child), Undefined()});
    EXPECT_EQ(Member(childBox, "paddingLeft"), 3);
    EXPECT_EQ(Member(childBox, "marginTop"), 7);
    const RValue* overflow = absolute.obj->FindMemberByName("hadOverflow");
    ASSERT_NE(overflow, nullptr);
    // The overflow flag is a real boolean in the struct, where the direction above is a number.
    EXPECT_EQ(RValue_Kind(overflow), VALUE_BOOL);
    // A tree never laid out and under no UI layer is read as it is.
    YGNodeRef loose = Create();
    RValue unlaid = Call("flexpanel_node_layout_get_position", {Ref(loose)});
    // A node that was never laid out has no width yet, and it comes back as NaN instead of raising
    // an error.
    EXPECT_TRUE(std::isnan(Member(unlaid, "width")));
}

TEST_F(FlexPanelBuiltins, TheRoundingScaleTakesOnlyFiniteNonNegativeNumbers) {
    const char* message = "rounding scale factor must be a finite non-negative number";
    Do("flexpanel_set_rounding_scale", {R(0)});
    // Zero is the lowest value allowed, and it is stored as it is.
    EXPECT_EQ(CallRegisteredReal("flexpanel_get_rounding_scale", {}), 0);
    // Sets a value that differs from the last one, so the final check can tell that the refused
    // calls changed nothing.
    Do("flexpanel_set_rounding_scale", {R(2)});
    // 1e300 is finite as a double but too large for a float, which ends near 3.4e38, so it has to
    // be refused like infinity.
    for (double bad : {-1.0, double(NAN), double(INFINITY), 1e300}) {
        EXPECT_EQ(Raised("flexpanel_set_rounding_scale", {R(bad)}), message) << bad;
    }
    EXPECT_EQ(CallRegisteredReal("flexpanel_get_rounding_scale", {}), 2);
}

// A setter call and the getter that reads it back, as (value, unit); a
// getter that answers a number gives unit -1.
struct StyleCase {
    const char* setter;
    std::vector<double> args;  // after the node
    const char* getter;
    // The edge or gutter to read, for styles that have several; empty for the others.
    std::vector<double> getterArgs;
    double value;
    int unit;
};

// Calls the case's setter on the node, then its getter, and checks what
// the getter reads.
void CheckStyle(YGNodeRef node, const StyleCase& c) {
    // The node reference always comes first, then the case's numbers in the order the built-in
    // takes them.
    std::vector<RValue> set{Ref(node)};
    for (double a : c.args) set.push_back(R(a));
    RValue none = CallBuiltinTaking((std::string("flexpanel_node_style_set_") + c.setter).c_str(), set);
    RValue_Free(&none);
    std::vector<RValue> get{Ref(node)};
    for (double a : c.getterArgs) get.push_back(R(a));
    RValue got = CallBuiltinTaking((std::string("flexpanel_node_style_get_") + c.getter).c_str(), get);
    // Styles with a unit are answered as a struct with value and unit, the others as a plain
    // number, for which no member is looked up.
    const RValue* member = RValue_Kind(&got) == VALUE_OBJECT ? got.obj->FindMemberByName("value") : nullptr;
    // -999 stands for a missing value member. No case expects it, so the check fails with its
    // label instead of reading through a null pointer.
    const double value = c.unit < 0 ? RValue_AsReal(&got) : member != nullptr ? RValue_AsReal(member) : -999;
    const std::string label = std::string(c.setter) + " " + std::to_string(c.args.back());
    // NaN does not compare equal to itself, so a case that expects no number needs its own test.
    if (std::isnan(c.value)) {
        EXPECT_TRUE(std::isnan(value)) << label;
    } else {
        EXPECT_EQ(value, c.value) << label;
    }
    if (c.unit >= 0) {
        const RValue* unit = member != nullptr ? got.obj->FindMemberByName("unit") : nullptr;
        ASSERT_NE(unit, nullptr) << label;
        EXPECT_EQ(RValue_AsReal(unit), c.unit) << label;
    }
    RValue_Free(&got);
}

TEST_F(FlexPanelBuiltins, EverySetterIsReadBackByItsGetter) {
    // Where an edge or gutter is needed it comes first: {2, 10, 2} for the margin is edge 2, value
    // 10, unit 2 (percent). Unit 3 is auto, which carries no number, so those cases expect NaN as
    // the value.
    const StyleCase cases[] = {
        {"align_content", {2}, "align_content", {}, 2, -1},
        {"align_items", {3}, "align_items", {}, 3, -1},
        {"align_self", {8}, "align_self", {}, 8, -1},
        {"aspect_ratio", {1.5}, "aspect_ratio", {}, 1.5, -1},
        {"display", {1}, "display", {}, 1, -1},
        {"flex", {2}, "flex", {}, 2, -1},
        {"flex_grow", {3}, "flex_grow", {}, 3, -1},
        {"flex_shrink", {4}, "flex_shrink", {}, 4, -1},
        {"flex_basis", {25, 2}, "flex_basis", {}, 25, 2},
        {"flex_basis", {25, 3}, "flex_basis", {}, NAN, 3},
        {"flex_direction", {2}, "flex_direction", {}, 2, -1},
        {"flex_wrap", {1}, "flex_wrap", {}, 1, -1},
        {"gap", {1, 6}, "gap", {1}, 6, -1},
        {"position", {0, 12, 1}, "position", {0}, 12, 1},
        {"position", {3, 40, 2}, "position", {3}, 40, 2},
        {"justify_content", {4}, "justify_content", {}, 4, -1},
        {"direction", {2}, "direction", {}, 2, -1},
        {"margin", {1, 8}, "margin", {1}, 8, 1},  // the unit defaults to points
        {"margin", {2, 10, 2}, "margin", {2}, 10, 2},
        {"margin", {8, 0, 3}, "margin", {8}, NAN, 3},
        {"padding", {4, 3, 2}, "padding", {4}, 3, 2},
        {"border", {8, 2}, "border", {8}, 2, -1},
        {"position_type", {2}, "position_type", {}, 2, -1},
        {"min_width", {10, 1}, "min_width", {}, 10, 1},
        {"max_width", {50, 2}, "max_width", {}, 50, 2},
        {"min_height", {11, 1}, "min_height", {}, 11, 1},
        {"max_height", {12, 1}, "max_height", {}, 12, 1},
        {"width", {64, 1}, "width", {}, 64, 1},
        {"height", {50, 2}, "height", {}, 50, 2},
    };
    // A new node for each case keeps one setter's effect from hiding another's failure.
    for (const StyleCase& c : cases) CheckStyle(Create(), c);
}

TEST_F(FlexPanelBuiltins, UnitsClearMakeAutoOrChangeNothing) {
    // Each case starts from {width, min and max sizes, position left} set to
    // 20 points.
    const StyleCase cases[] = {
        {"max_width", {5, 0}, "max_width", {}, NAN, 0},  // unit 0 clears
        {"min_width", {5, 0}, "min_width", {}, NAN, 0},  // as its twins
        {"min_height", {5, 9}, "min_height", {}, 20, 1},  // any other unit: unchanged
        {"max_height", {5, 3}, "max_height", {}, 20, 1},
        {"width", {5, 0}, "width", {}, NAN, 3},  // unit 0 makes auto
        {"width", {5, 7}, "width", {}, NAN, 3},
        {"position", {0, 5, 0}, "position", {0}, NAN, 0},  // unit 0 clears the edge
        {"position", {0, 5, 3}, "position", {0}, 20, 1},
        {"flex_basis", {5, 0}, "flex_basis", {}, 20, 1},
    };
    // The outcome of an odd unit differs by style: the width turns auto for 0 and for 7, the
    // limits and the position are cleared by 0 and keep their 20 for others, and the flex basis
    // keeps its 20 even for 0.
    for (const StyleCase& c : cases) {
        // Starting at 20 points makes the three outcomes distinct: still 20 with unit 1, cleared
        // with unit 0, or auto with unit 3.
        CheckStyle(Create(R"({"width": 20, "minWidth": 20, "maxWidth": 20, "minHeight": 20, "maxHeight": 20,
                              "left": 20, "flexBasis": 20})"),
                   c);
    }
    // An undefined value clears a limit, whatever the unit.
    YGNodeRef node = Create(R"({"maxWidth": 20})");
    // The unit passed is a valid 1, so it is the undefined value that clears the limit.
    Do("flexpanel_node_style_set_max_width", {Ref(node), Undefined(), R(1)});
    EXPECT_EQ(YGNodeStyleGetMaxWidth(node).unit, YGUnitUndefined);
    // So does an undefined unit for a position.
    YGNodeRef placed = Create(R"({"top": 20})");
    // Edge 1 is the top, the one edge set in the JSON.
    Do("flexpanel_node_style_set_position", {Ref(placed), R(1), R(5), Undefined()});
    EXPECT_EQ(YGNodeStyleGetPosition(placed, YGEdgeTop).unit, YGUnitUndefined);
}

TEST_F(FlexPanelBuiltins, EdgesAndUnitsOutOfRange) {
    // Everything starts at 4, so a call that should have been refused would show as some other
    // number.
    YGNodeRef node = Create(R"({"margin": 4, "padding": 4, "border": 4, "gap": 4})");
    struct Raise {
        const char* setter;
        std::vector<double> args;
        const char* message;
    };
    // Edges run from 0 to 8, which makes 9 and -1 the nearest wrong ones. Unit 3 (auto) is refused
    // for the padding, though the margin takes it.
    const Raise raises[] = {
        {"margin", {9, 1}, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"margin", {-1, 1}, "flexpanel_node_style_set_margin() - invalid edge parameter value"},
        {"margin", {0, 1, 0}, "flexpanel_node_style_set_margin() - invalid unit parameter value"},
        {"padding", {9, 1}, "flexpanel_node_style_set_padding() - invalid edge parameter value"},
        {"padding", {0, 1, 3}, "flexpanel_node_style_set_padding() - invalid unit parameter value"},
    };
    for (const Raise& r : raises) {
        std::vector<RValue> args{Ref(node)};
        for (double a : r.args) args.push_back(R(a));
        EXPECT_EQ(Raised((std::string("flexpanel_node_style_set_") + r.setter).c_str(), args), r.message);
    }
    // Ignored: nothing changes, and the getters answer undefined.
    Do("flexpanel_node_style_set_border", {Ref(node), R(9), R(1)});
    Do("flexpanel_node_style_set_gap", {Ref(node), R(3), R(1)});
    // 42 and 7 lie outside their enums, so the node must keep its defaults, stretch and flex, as
    // checked below.
    Do("flexpanel_node_style_set_align_items", {Ref(node), R(42)});
    Do("flexpanel_node_style_set_display", {Ref(node), R(7)});
    EXPECT_EQ(YGNodeStyleGetBorder(node, YGEdgeAll), 4);
    EXPECT_EQ(YGNodeStyleGetGap(node, YGGutterAll), 4);
    EXPECT_EQ(YGNodeStyleGetAlignItems(node), YGAlignStretch);
    EXPECT_EQ(YGNodeStyleGetDisplay(node), YGDisplayFlex);
    // The margin and padding calls that raised errors must have left the old value in place as
    // well.
    EXPECT_EQ(YGNodeStyleGetMargin(node, YGEdgeAll).value, 4);
    EXPECT_EQ(YGNodeStyleGetPadding(node, YGEdgeAll).value, 4);
    const std::pair<const char*, double> getters[] = {
        {"flexpanel_node_style_get_border", 9}, {"flexpanel_node_style_get_margin", -1},
        {"flexpanel_node_style_get_padding", 9}, {"flexpanel_node_style_get_position", 12},
        {"flexpanel_node_style_get_gap", 3},
    };
    // Reading a wrong edge is milder than setting one: the getters answer undefined, for the
    // margin and the padding too.
    for (const auto& [getter, edge] : getters) {
        RValue got = Call(getter, {Ref(node), R(edge)});
        EXPECT_EQ(RValue_Kind(&got), VALUE_UNDEFINED) << getter;
        RValue_Free(&got);
    }
}

TEST_F(FlexPanelBuiltins, AMissingNodeWithErrorsSuppressedNamesItsArgument) {
    YGNodeRef parent = Create();
    // The recording hook returns to the built-in, so everything it raises for a missing node can
    // be collected.
    Core_SetRaiseErrorHook(RecordRaise);
    // With errors suppressed the argument look-up does not end the built-in, which then has to
    // notice the null node itself and stop before using it.
    g_VMErrorState.suppressed = true;
    Do("flexpanel_node_insert_child", {Ref(parent), Ref(999), R(0)});
    Do("flexpanel_node_get_num_children", {Ref(998)});
    g_VMErrorState.suppressed = false;
    // Two messages for each of the two calls: the first from the reference look-up, the second
    // from the built-in.
    ASSERT_EQ(g_raised.size(), 4u);
    EXPECT_NE(g_raised[0].find("argument 2 invalid reference to (flexpanel)"), std::string::npos) << g_raised[0];
    // The built-in counts arguments from zero and the look-up from one, so argument 1 here is the
    // same as argument 2 in the message before.
    EXPECT_EQ(g_raised[1], "invalid flexpanel node at argument 1");
    EXPECT_EQ(g_raised[3], "invalid flexpanel node at argument 0");
    EXPECT_EQ(YGNodeGetChildCount(parent), 0u);
}

// A measure function's script tries to change the tree being laid out:
// each try is refused with an error, the engine reaches no freed node, and
// the tree lays out again afterwards.
TEST_F(FlexPanelBuiltins, AMeasureFunctionCannotDeleteOrRelayoutItsTree) {
    YGNodeRef root = Create(R"({"flexDirection": "row", "nodes": [{"name": "leaf"}, {"width": 10, "height": 10}]})");
    YGNodeRef leaf = YGNodeGetChild(root, 0);
    YGNodeRef other = YGNodeGetChild(root, 1);
    // The ids are kept as plain numbers, because the scripts run in the middle of a layout and
    // should not have to read a node to name it.
    const int32_t rootId = FlexPanel_GetNodeId(root), leafId = FlexPanel_GetNodeId(leaf);
    const int32_t otherId = FlexPanel_GetNodeId(other);
    Do("flexpanel_node_set_measure_function", {Ref(leaf), MeasureFunction()});
    struct Case {
        std::function<void()> script;
        const char* message;
    };
    // Each script runs inside the measure function, while the engine is walking the tree. The last
    // one also creates a node there, which is allowed; it is the insert that is refused.
    const Case cases[] = {
        {[&] { Do("flexpanel_delete_node", {Ref(leafId)}); },
         "flexpanel_delete_node() cannot delete a node while a flexpanel layout is in progress"},
        {[&] { Do("flexpanel_delete_node", {Ref(rootId), R(1)}); },
         "flexpanel_delete_node() cannot delete a node while a flexpanel layout is in progress"},
        {[&] { Do("flexpanel_calculate_layout", {Ref(rootId)}); },
         "flexpanel_calculate_layout() cannot lay a tree out while a flexpanel layout is in progress"},
        {[&] { Do("flexpanel_node_remove_child", {Ref(rootId), Ref(otherId)}); },
         "flexpanel_node_remove_child() cannot change a tree while a flexpanel layout is in progress"},
        {[&] { Do("flexpanel_node_insert_child", {Ref(otherId), Ref(FlexPanel_GetNodeId(Create())), R(0)}); },
         "flexpanel_node_insert_child() cannot change a tree while a flexpanel layout is in progress"},
    };
    for (const Case& c : cases) {
        // The script's error ends the layout, with what it computed so far.
        g_measure = [&](RValue&, const std::vector<double>&) { c.script(); };
        // The error raised inside the measure function comes out of the layout call with its own
        // text.
        EXPECT_EQ(Raised("flexpanel_calculate_layout", {Ref(rootId)}), c.message);
        // The refused call must have left the tree as it was: the leaf is still in the table and
        // the other child still under the root.
        EXPECT_EQ(FlexPanel_NodeById(leafId), leaf);
        EXPECT_EQ(YGNodeGetOwner(other), root);
        // A script that catches the error goes on, and so does the layout.
        std::string caught;
        // RaisedMessage plays the part of a script's catch: it swallows the error, and the
        // function then gives its answer as usual.
        g_measure = [&](RValue& answer, const std::vector<double>&) {
            caught = RaisedMessage([&] { c.script(); });
            AnswerSize(answer, 30);
        };
        // This layout runs right after one that ended in an error, so it also shows that the mark
        // for a layout in progress is cleared on that way out; otherwise this call would be
        // refused.
        Do("flexpanel_calculate_layout", {Ref(rootId)});
        EXPECT_EQ(caught, c.message);
        EXPECT_EQ(YGNodeLayoutGetWidth(leaf), 30);
        // The measured 30 plus the fixed 10 of the other child.
        EXPECT_EQ(YGNodeLayoutGetWidth(root), 40);
    }
    // The last answer function refers to variables of the finished loop, so it is dropped before
    // anything else runs.
    g_measure = nullptr;
    // Outside a layout the same recursive delete goes through.
    Do("flexpanel_delete_node", {Ref(rootId), R(1)});
    EXPECT_EQ(FlexPanel_NodeById(leafId), nullptr);
}

}  // namespace

}  // namespace flexpanel_builtins_test
