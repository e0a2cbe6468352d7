// Nested structures: destroying and clearing groups that hold each other or
// themselves frees each structure exactly once, and DS_FreeAll empties every
// table.
#include <gtest/gtest.h>

#include "tests/data/ds_test_util.h"

namespace {

using DsNested = DsTest;

// A free function, so it reaches the fixture's helpers by their qualified names. The map index
// must be live, because the pointer found is used without a check.
void MapHolds(int32_t map, const char* key, RValue value) {
    DsTest::Value name;
    DsTest::Text(name, key);
    DsTest::Map(map)->Add(name.p(), &value);
}

// Destroying the map meets a mark that names the map itself. That mark must not start a second
// destruction. The first call answers true, and the repeat answers false because the slot is empty
// by then.
TEST_F(DsNested, AMapHoldingItselfIsDestroyedOnce) {
    const int32_t m = NewMap();
    MapHolds(m, "x", Marked(DS_KIND_MAP, m));
    EXPECT_TRUE(Ds_DestroyWithNested(DS_KIND_MAP, m));
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_FALSE(Ds_DestroyWithNested(DS_KIND_MAP, m));
}

TEST_F(DsNested, ClearingAMapThatHoldsItselfKeepsTheMap) {
    const int32_t m = NewMap();
    const int32_t inner = NewList();
    MapHolds(m, "self", Marked(DS_KIND_MAP, m));
    MapHolds(m, "list", Marked(DS_KIND_LIST, inner));
    // Clear destroys the structures that marks name, but not the map it is working on, although
    // one mark names it. The map is looked up again by index afterwards to show that its slot is
    // still filled.
    Map(m)->Clear();
    ASSERT_NE(Map(m), nullptr);
    EXPECT_TRUE(Map(m)->Empty());
    EXPECT_EQ(List(inner), nullptr);
}

TEST_F(DsNested, TwoMapsHoldingEachOtherAreBothDestroyed) {
    const int32_t a = NewMap();
    const int32_t b = NewMap();
    // Linked to neither of the others, this map must survive. It shows that destruction follows
    // the marks and does not sweep the table.
    const int32_t other = NewMap();
    MapHolds(a, "b", Marked(DS_KIND_MAP, b));
    MapHolds(b, "a", Marked(DS_KIND_MAP, a));
    // The way round is a to b and back to a. The mark leading back must find a already being dealt
    // with, or the destruction would go round again.
    DestroyDsMap(a, false);
    EXPECT_EQ(Map(a), nullptr);
    EXPECT_EQ(Map(b), nullptr);
    EXPECT_NE(Map(other), nullptr);
    EXPECT_EQ(LiveMaps(), 1);
}

TEST_F(DsNested, AListInsideAMapInsideThatList) {
    const int32_t list = NewList();
    const int32_t map = NewMap();
    RValue mapMark = Marked(DS_KIND_MAP, map);
    List(list)->Add(&mapMark);
    MapHolds(map, "list", Marked(DS_KIND_LIST, list));
    Value text;
    Text(text, "payload");
    List(list)->Add(text.p());

    // The list names the map and the map names the list. Clearing the list destroys the map, whose
    // own mark then leads back to the list; the list must come out empty but alive. The second
    // Clear runs with nothing left to follow.
    List(list)->Clear();
    EXPECT_EQ(Map(map), nullptr);
    ASSERT_NE(List(list), nullptr);
    EXPECT_TRUE(List(list)->Empty());
    List(list)->Clear();

    const int32_t map2 = NewMap();
    RValue map2Mark = Marked(DS_KIND_MAP, map2);
    List(list)->Add(&map2Mark);
    MapHolds(map2, "list", Marked(DS_KIND_LIST, list));
    // The same loop built afresh, this time destroyed and not cleared, so the list goes along with
    // the map and both tables end with nothing live.
    EXPECT_TRUE(Ds_DestroyWithNested(DS_KIND_LIST, list));
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(LiveLists(), 0);
}

TEST_F(DsNested, MarksNamingFreeOrOutOfRangeSlotsAreSkipped) {
    const int32_t list = NewList();
    // None of these indexes names a live structure, and one is negative. Clear has to check the
    // slot before following a mark; the list itself is still emptied.
    RValue marks[] = {Marked(DS_KIND_MAP, 12), Marked(DS_KIND_LIST, -1), Marked(DS_KIND_LIST, 40)};
    for (RValue& mark : marks) List(list)->Add(&mark);
    List(list)->Clear();
    EXPECT_TRUE(List(list)->Empty());
}

// The marks form a ring of a, b and the list, and the list also names itself. Starting anywhere,
// each structure is reached again while the group is being freed.
TEST_F(DsNested, FreeAllFreesACyclicGroupOnceAndEveryKind) {
    const int32_t a = NewMap();
    const int32_t b = NewMap();
    const int32_t list = NewList();
    MapHolds(a, "b", Marked(DS_KIND_MAP, b));
    MapHolds(b, "list", Marked(DS_KIND_LIST, list));
    RValue back = Marked(DS_KIND_MAP, a);
    List(list)->Add(&back);
    RValue self = Marked(DS_KIND_LIST, list);
    List(list)->Add(&self);
    Value text;
    Text(text, "kept by a stack");
    for (int i = 0; i < 3; ++i) {
        const int32_t index = DsStack_GetTable().AllocSlot();
        // AllocSlot yields the index and Store fills it. The test keeps no pointer of its own, so
        // emptying the table is what must dispose of the object.
        DsStack_GetTable().Store(index, new CDS_Stack());
        DsStack_GetTable().Get(index)->Push(text.p());
        const int32_t q = DsQueue_GetTable().AllocSlot();
        DsQueue_GetTable().Store(q, new CDS_Queue());
        DsQueue_GetTable().Get(q)->Enqueue(text.p());
        const int32_t p = DsPriority_GetTable().AllocSlot();
        DsPriority_GetTable().Store(p, new CDS_Priority());
        DsPriority_GetTable().Get(p)->Add(text.p(), text.p());
    }
    DS_FreeAll();
    EXPECT_EQ(LiveMaps(), 0);
    EXPECT_EQ(LiveLists(), 0);
    EXPECT_EQ(DsStack_CountLive(nullptr, nullptr), 0);
    EXPECT_EQ(DsQueue_CountLive(nullptr, nullptr), 0);
    EXPECT_EQ(DsPriority_CountLive(nullptr, nullptr), 0);
    // Each round stores the text four times, twice of them in the priority queue, so three rounds
    // make twelve entries. A count back at 1 means each hold was released exactly once, leaving
    // only the test's own.
    EXPECT_EQ(text.p()->str->refcount, 1);
}

}  // namespace
