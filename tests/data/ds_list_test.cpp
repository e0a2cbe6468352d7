// ds_list: growth, set past the end, insert and delete bounds, search within
// the tolerance, sort with mixed kinds, shuffle, copy and the collector.
#include <gtest/gtest.h>

#include <vector>

#include "tests/data/ds_test_util.h"

namespace {

using DsList = DsTest;

// Reads the double field as it stands, with no conversion and no null check. The index must lie
// inside the list, and the slot should hold a real; items stored as int32 are read through v32
// instead.
double Item(const CDS_List& list, int32_t index) { return list.GetItem(index)->real; }

std::vector<double> Items(const CDS_List& list) {
    std::vector<double> items;
    for (int32_t i = 0; i < list.Size(); ++i) items.push_back(Item(list, i));
    return items;
}

// Each growth step is the larger of 16 and an eighth of the current capacity, rounded down. Up to
// 128 the step is 16. From 144 it is 18, giving 162, then 20 giving 182, then 22 giving 204. The
// 183rd item is the first that 182 slots cannot hold, which is why the loop stops there.
TEST_F(DsList, GrowsBySixteenThenByAnEighth) {
    CDS_List list;
    std::vector<int32_t> capacities;
    for (int i = 0; i < 183; ++i) {
        RValue value = Real(i);
        list.Add(&value);
        // Records a capacity only when it changes, so the vector lists the growth steps and not
        // one entry per added item.
        if (capacities.empty() || capacities.back() != list.Capacity()) capacities.push_back(list.Capacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{16, 32, 48, 64, 80, 96, 112, 128, 144, 162, 182, 204}));
    EXPECT_EQ(Item(list, 182), 182);
}

TEST_F(DsList, SetInsertAndDeleteKeepTheTailAtZero) {
    CDS_List list;
    Value text;
    Text(text, "gone");
    // Setting index 5 of an empty list makes six items. The capacity of 22 equals those six plus
    // sixteen, not a multiple of sixteen as when items are added singly. Slots 0 to 4 must read as
    // real 0.
    list.Set(5, text.p());
    EXPECT_EQ(list.Size(), 6);
    EXPECT_EQ(list.Capacity(), 22);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RValue_Kind(list.GetItem(i)), VALUE_REAL);
        EXPECT_EQ(Item(list, i), 0);
    }
    list.Delete(5);
    EXPECT_EQ(list.Size(), 5);
    RValue seven = Real(7);
    // With five items left, setting index 6 skips over slot 5, which held the text until the
    // delete. The gap has to read as real 0, so a delete may not leave its old value behind the
    // end.
    list.Set(6, &seven);
    EXPECT_EQ(RValue_Kind(list.GetItem(5)), VALUE_REAL) << "the deleted text must not come back";
    EXPECT_EQ(Item(list, 5), 0);

    RValue one = Real(1);
    // An insert index equal to the size is legal and appends. One further, or a negative one,
    // changes nothing and raises no error, as the empty error list further down confirms.
    list.Insert(list.Size(), &one);
    EXPECT_EQ(list.Size(), 8);
    EXPECT_EQ(Item(list, 7), 1);
    list.Insert(list.Size() + 1, &one);
    list.Insert(-1, &one);
    EXPECT_EQ(list.Size(), 8);
    RValue two = Real(2);
    list.Insert(0, &two);
    EXPECT_EQ(Items(list), (std::vector<double>{2, 0, 0, 0, 0, 0, 0, 7, 1}));
    list.Delete(9);
    list.Delete(-1);
    EXPECT_EQ(list.Size(), 9);

    RValue old{};
    RValue_InitUndefined(&old);
    // The optional third argument receives the value that was replaced, here the 2 inserted at the
    // front.
    list.Set(0, &seven, &old);
    EXPECT_EQ(old.real, 2);
    EXPECT_TRUE(errors.empty());
    // Set accepts indexes past the end by growing, so only a negative index is an error. Replace
    // also refuses index 9 of a nine-item list. Neither call changes the size.
    list.Set(-3, &seven);
    list.Replace(9, &seven);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "DS_LIST index is negative (-3)\n");
    EXPECT_EQ(errors[1], "ds_list_replace :: Trying to access an out-of-bounds index [| 9]");
    EXPECT_EQ(list.Size(), 9);
}

TEST_F(DsList, FindIndexComparesWithinThePrecision) {
    CDS_List list;
    RValue values[] = {Real(0), Real(1.000000001), Int64(1)};
    for (RValue& value : values) list.Add(&value);
    RValue one = Real(1);
    // 1.000000001 differs from 1 by 1e-9, less than the default tolerance of 1e-8, so index 1
    // matches before the int64 at index 2. Once it is deleted, the int64 moves to index 1 and
    // still equals the real 1.
    EXPECT_EQ(list.FindIndex(&one), 1);
    list.Delete(1);
    EXPECT_EQ(list.FindIndex(&one), 1);
    RValue absent = Real(1.1);
    EXPECT_EQ(list.FindIndex(&absent), -1);
}

TEST_F(DsList, SortOrdersNumbersBeforeTextThatIsNoNumber) {
    CDS_List list;
    Value apple, pear, nine;
    Text(apple, "apple");
    Text(pear, "pear");
    Text(nine, "9");
    RValue numbers[] = {Real(3), Real(-1), Int32(2), Real(10)};
    list.Add(pear.p());
    for (RValue& value : numbers) list.Add(&value);
    list.Add(apple.p());
    list.Sort(true);
    ASSERT_EQ(list.Size(), 6);
    EXPECT_EQ(Item(list, 0), -1);
    EXPECT_EQ(list.GetItem(1)->v32, 2);
    EXPECT_EQ(Item(list, 2), 3);
    EXPECT_EQ(Item(list, 3), 10);
    EXPECT_EQ(TextOf(list.GetItem(4)), "apple");
    EXPECT_EQ(TextOf(list.GetItem(5)), "pear");
    // Descending order is not the ascending result reversed: numbers stay ahead of text, and only
    // the order inside each group turns round.
    list.Sort(false);
    EXPECT_EQ(Item(list, 0), 10);
    EXPECT_EQ(TextOf(list.GetItem(4)), "pear");
    EXPECT_EQ(TextOf(list.GetItem(5)), "apple");
}

TEST_F(DsList, ShuffleDrawsEightSwapsPerItemAndKeepsEveryItem) {
    CDS_List list;
    for (int i = 0; i < 4; ++i) {
        RValue value = Real(i);
        list.Add(&value);
    }
    // Static, so the lambda can reach it without a capture. It outlives the test body, hence the
    // clear before use.
    static std::vector<int32_t> draws;
    draws.clear();
    list.Shuffle([](int32_t n) {
        draws.push_back(n);
        // The draw is recorded first, so a size of 1 marks the very first call. That call answers
        // 3 and the others 0, which makes the later swaps exchange slot 0 with itself.
        return static_cast<uint32_t>(draws.size() == 1 ? 3 : 0);
    });
    // Four items times eight swaps times two draws per swap gives 64.
    EXPECT_EQ(draws.size(), 64u);
    // Only the first swap moves anything: slots 3 and 0.
    EXPECT_EQ(Items(list), (std::vector<double>{3, 1, 2, 0}));
}

TEST_F(DsList, AssignCopiesItemsAndMarks) {
    CDS_List source;
    const int32_t nested = NewList();
    RValue marked = Marked(DS_KIND_LIST, nested);
    Value text;
    Text(text, "shared");
    source.Add(&marked);
    source.Add(text.p());
    // The copy starts with three items and the source has two, so a size of 2 afterwards shows
    // that Assign replaces the old contents and does not append.
    CDS_List copy;
    RValue stale = Real(5);
    copy.Add(&stale);
    copy.Add(&stale);
    copy.Add(&stale);
    copy.Assign(&source);
    ASSERT_EQ(copy.Size(), 2);
    EXPECT_EQ(copy.GetItem(0)->kind, marked.kind);
    EXPECT_EQ(TextOf(copy.GetItem(1)), "shared");
    // Equal pointers mean the text is shared between the lists, not duplicated.
    EXPECT_EQ(copy.GetItem(1)->str, text.p()->str);
    copy.Clear();
    EXPECT_EQ(List(nested), nullptr) << "clearing the copy destroys the nested list";
    source.Clear();  // finds the slot free and skips it
    copy.Assign(nullptr);
    EXPECT_TRUE(copy.Empty());
}

// The local RValue still points at the struct during both collections, yet the second one removes
// it. What keeps the struct alive is therefore the list's hold, not the test's own variable.
TEST_F(DsList, AStructHeldOnlyByAListLivesUntilTheListIsCleared) {
    const int32_t index = NewList();
    ZQObjectBase* held = NewStruct();
    RValue value{};
    RValue_InitObject(&value, held);
    List(index)->Add(&value);
    GC_CollectAll();
    EXPECT_TRUE(Registered(held)) << "the list's proxy keeps the struct alive";
    List(index)->Clear();
    GC_CollectAll();
    EXPECT_FALSE(Registered(held));
}

}  // namespace
