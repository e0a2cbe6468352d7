// The flex panel node table: never-reused ids, references checked against
// them, deletes, lookups by name, names, data and containers.
#include "runner/ui/flex_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "tests/support/script_runtime.h"

namespace flex_panel_test {

// Filled by the raise hook, which must be a plain function pointer and so cannot carry a vector of
// its own. SetUp empties it, so a test counts from zero.
std::vector<std::string> g_raised;

class FlexPanel : public testing::Test {
protected:
    // Every test starts with a fresh node table, and the tests rely on it: the first node created
    // has id 0, the next id 1. The old raise hook is read before it is replaced, or TearDown would
    // have nothing to put back.
    void SetUp() override {
        ScriptRuntime_Start();
        FlexPanel_Init();
        previous_ = Core_RaiseErrorHook();
        g_raised.clear();
        // The hook records the message and returns, so a failed look-up runs on to its null result
        // and a test can check both.
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(previous_);
        FlexPanel_Shutdown();
    }
    // Appends at the index equal to the current child count, so siblings stand in the order of the
    // calls, and ids follow that order too.
    static YGNodeRef Child(YGNodeRef parent) {
        YGNodeRef n = FlexPanel_CreateNode(nullptr);
        YGNodeInsertChild(parent, n, YGNodeGetChildCount(parent));
        return n;
    }

private:
    CoreRaiseHook previous_ = nullptr;
};

// Counts its deletions, to show a node deletes its container.
struct CountingContainer : vn::uilayer::UILayerContainer {
    // The counter belongs to the test and must outlive the container, which writes through the
    // pointer when it is destroyed.
    explicit CountingContainer(int* deleted) : deleted_(deleted) {}
    ~CountingContainer() override { ++*deleted_; }
    bool IsLayer() const override { return false; }
    int* deleted_;
};

// Builds the reference from a bare id without asking whether a node has it, which lets a test make
// stale and out-of-range references.
RValue Reference(int32_t id) {
    RValue value;
    RValue_InitRef(&value, REFTYPE_FLEXPANEL, id);
    return value;
}

TEST_F(FlexPanel, IdsAreNeverReusedAndStaleReferencesAreRejected) {
    YGNodeRef nodes[10];
    for (int i = 0; i < 10; ++i) {
        nodes[i] = FlexPanel_CreateNode(nullptr);
        ASSERT_NE(nodes[i], nullptr);
        EXPECT_EQ(FlexPanel_GetNodeId(nodes[i]), i);
    }
    // This empties slot 2, yet the next node must get id 10 and not the free 2.
    FlexPanel_DeleteNode(nodes[2], false);
    YGNodeRef next = FlexPanel_CreateNode(nullptr);
    EXPECT_EQ(FlexPanel_GetNodeId(next), 10);  // the table grew from 10 to 15
    EXPECT_EQ(FlexPanel_NodeById(10), next);
    EXPECT_EQ(FlexPanel_NodeById(2), nullptr);

    // Id 3 is live, id 2 was deleted, and 11 is the first id not handed out yet, since 0 to 10 are
    // used.
    RValue args[] = {Reference(3), Reference(2), Reference(11)};
    EXPECT_EQ(FlexPanel_GetNodeArg(args, 3, 0, false), nodes[3]);
    EXPECT_TRUE(g_raised.empty());
    // The index passed here counts from zero while the message counts from one, so index 1 is
    // reported as argument 2.
    EXPECT_EQ(FlexPanel_GetNodeArg(args, 3, 1, false), nullptr);
    EXPECT_EQ(FlexPanel_GetNodeArg(args, 3, 2, false), nullptr);
    ASSERT_EQ(g_raised.size(), 2u);
    // The 11 is the count of ids handed out, one above the highest id, and deleting node 2 does
    // not lower it.
    EXPECT_NE(g_raised[0].find("argument 2 invalid reference to (flexpanel) - requested 2 max is 11"),
              std::string::npos);
    EXPECT_NE(g_raised[1].find("argument 3 invalid reference to (flexpanel) - requested 11 max is 11"),
              std::string::npos);
    // With the last argument true the same stale reference still gives null but raises nothing, so
    // the count stays at 2.
    EXPECT_EQ(FlexPanel_GetNodeArg(args, 3, 1, true), nullptr);
    EXPECT_EQ(g_raised.size(), 2u);
}

TEST_F(FlexPanel, NonRecursiveDeleteLeavesChildrenAsValidRoots) {
    YGNodeRef parent = FlexPanel_CreateNode(nullptr);
    YGNodeRef a = Child(parent);
    YGNodeRef b = Child(parent);
    FlexPanel_DeleteNode(parent, false);
    // The parent was created first, so its id is 0.
    EXPECT_EQ(FlexPanel_NodeById(0), nullptr);
    for (YGNodeRef n : {a, b}) {
        EXPECT_EQ(YGNodeGetOwner(n), nullptr);
        EXPECT_EQ(FlexPanel_NodeById(FlexPanel_GetNodeId(n)), n);
    }
    // Laying out a former child on its own shows that it holds no link to the deleted parent.
    YGNodeCalculateLayout(a, 10, 10, YGDirectionLTR);
    EXPECT_EQ(YGNodeLayoutGetWidth(a), 10);
}

TEST_F(FlexPanel, RecursiveDeleteEmptiesTheWholeTree) {
    int deleted = 0;
    YGNodeRef root = FlexPanel_CreateNode(new CountingContainer(&deleted));
    YGNodeRef outside = FlexPanel_CreateNode(nullptr);
    // Ids so far: root 0, outside 1, mid 2 and 3. The loop below adds 4 and 5 under the first mid
    // node, 6 and 7 under the second.
    YGNodeRef mid[2] = {Child(root), Child(root)};
    for (YGNodeRef m : mid) {
        YGNodeRef leaf = Child(m);
        FlexPanel_SetName(leaf, "leaf");
        Child(m);
    }
    FlexPanel_HasMeasureFunction(root);
    FlexPanel_DeleteNode(mid[1], true);  // a subtree leaves its owner
    EXPECT_EQ(YGNodeGetChildCount(root), 1u);
    FlexPanel_DeleteNode(root, true);
    // Exactly one deletion: the container goes with its root, and neither the earlier subtree
    // delete nor a second pass touches it.
    EXPECT_EQ(deleted, 1);
    // Walks the ids of deleted nodes too; of 0 to 7 just the outside node may still answer.
    for (int32_t id = 0; id < FlexPanel_IdCount(); ++id)
        EXPECT_EQ(FlexPanel_NodeById(id) != nullptr, id == 1) << id;
    EXPECT_EQ(FlexPanel_NodeById(1), outside);
}

TEST_F(FlexPanel, FindNodeSearchesPreOrderFromTheNodeItself) {
    YGNodeRef root = FlexPanel_CreateNode(nullptr);
    YGNodeRef a = Child(root);
    YGNodeRef a1 = Child(a);
    YGNodeRef b = Child(root);
    FlexPanel_SetName(a1, "item");
    FlexPanel_SetName(b, "item");
    EXPECT_EQ(FlexPanel_FindNode(root, "item", 0), a1);  // deeper, but first in pre-order
    // Names are compared with their case.
    EXPECT_EQ(FlexPanel_FindNode(root, "Item", 0), nullptr);
    EXPECT_EQ(FlexPanel_FindNode(b, "item", 0), b);
    FlexPanel_SetName(root, "item");
    EXPECT_EQ(FlexPanel_FindNode(root, "item", 0), root);

    const int32_t hash = FlexPanel_GetContext(b)->nameHash;
    EXPECT_GT(hash, 0);
    // With a null name the hash decides. Both "item" nodes share it, so the search starts at a,
    // whose subtree holds a1 but not b.
    EXPECT_EQ(FlexPanel_FindNode(a, nullptr, hash), a1);
    // A null name clears the name and its hash together; a hash left behind would keep the node
    // findable by its old name.
    FlexPanel_SetName(root, nullptr);
    EXPECT_EQ(FlexPanel_GetContext(root)->name, nullptr);
    EXPECT_EQ(FlexPanel_GetContext(root)->nameHash, 0);
    EXPECT_EQ(FlexPanel_FindNode(root, nullptr, 0), root);  // unnamed nodes carry hash 0
}

TEST_F(FlexPanel, KeysDataAndMeasureSlots) {
    // This must come before the first node is created, since the key slots are still unset (-1)
    // until then.
    EXPECT_EQ(FlexPanel_KeySlot(FlexPanelKey::Nodes), -1);
    YGNodeRef n = FlexPanel_CreateNode(nullptr);
    EXPECT_GE(FlexPanel_KeySlot(FlexPanelKey::Nodes), 0);
    EXPECT_STREQ(FlexPanel_KeyName(FlexPanelKey::ClipContent), "clipContent");
    EXPECT_FALSE(FlexPanel_HasMeasureFunction(n));
    RValue* slot = FlexPanel_MeasureFunctionSlot(n);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(RValue_Kind(slot), VALUE_UNDEFINED);

    RValue data;
    Value_NewScriptStruct(&data);
    FlexPanel_SetData(FlexPanel_GetContext(n), data.obj);
    EXPECT_EQ(FlexPanel_GetContext(n)->data, data.obj);
    // Drops the test's own hold on the struct; the node must keep the object alive for the look-up
    // that follows.
    RValue_Free(&data);
    // Through the debugger's look-up by id: the node's struct holds its data.
    RValue out;
    FlexPanel_NodeToStructById(FlexPanel_GetNodeId(n), &out);
    ASSERT_EQ(RValue_Kind(&out), VALUE_OBJECT);
    const RValue* written = out.obj->FindMemberByName("data");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->obj, data.obj);
    RValue_Free(&out);
    // An id beyond the table gives an unset value, not an undefined one.
    FlexPanel_NodeToStructById(FlexPanel_IdCount() + 5, &out);
    EXPECT_EQ(RValue_Kind(&out), VALUE_UNSET);
    // The shutdown in TearDown frees the node with its data; LeakSanitizer
    // tells when it does not.
}

}  // namespace flex_panel_test
