// Handle tables: the slot rule, growth, stale handles, handle resolution and
// its messages, ds_exists, ds_set_precision and the table services.
#include <gtest/gtest.h>

#include <string>

#include "tests/data/ds_test_util.h"

namespace {

using DsTables = DsTest;

TEST_F(DsTables, SlotsAreReusedLowestFirstAndTheTableGrowsBySixteen) {
    DsHandleTable<int> table;
    // Forty records, one for each index from 0 to 39, because the lambda uses the allocated index
    // to pick its record.
    int records[40];
    auto create = [&] {
        // Allocating and storing go together: the slot counts as taken through the pointer stored
        // in it, so each create fills its slot before the next one is asked for.
        const int32_t index = table.AllocSlot();
        table.Store(index, &records[index]);
        return index;
    };
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(create(), 1);
    EXPECT_EQ(create(), 2);
    EXPECT_EQ(table.Capacity(), 16);
    table.Take(1);
    EXPECT_EQ(create(), 1);
    // Slots 0 and 2 are free while 1 is taken. The next indexes are 0, then 2, then 3: the lowest
    // hole comes first, and the table extends only when no hole is left.
    table.Take(0);
    table.Take(2);
    EXPECT_EQ(create(), 0);
    EXPECT_EQ(create(), 2);
    EXPECT_EQ(create(), 3);
    for (int i = 4; i < 16; ++i) create();
    EXPECT_EQ(table.Capacity(), 16);
    // Indexes 0 to 15 fill the first sixteen slots, so the seventeenth record forces the step to
    // 32. Forty records then need one more step, to 48, and the stored pointers must survive each
    // growth.
    EXPECT_EQ(create(), 16);
    EXPECT_EQ(table.Capacity(), 32);
    for (int i = 17; i < 40; ++i) EXPECT_EQ(create(), i);
    EXPECT_EQ(table.Capacity(), 48);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(table.Get(i), &records[i]) << i;

    // Count is the extent reached and not the number live. Freeing 39 and 5 leaves 38 live and the
    // highest live index at 38, while count remains 40.
    table.Take(39);
    table.Take(5);
    int32_t highest = 0;
    int32_t count = 0;
    EXPECT_EQ(table.CountLive(&highest, &count), 38);
    EXPECT_EQ(highest, 38);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(table.Get(40), nullptr);
    EXPECT_EQ(table.Get(-1), nullptr);
}

// A handle carries a kind and an index but nothing that tells one occupant of a slot from the
// next. After the destroy it fails to resolve; once a new list takes the same slot, the old handle
// resolves to that list with no error.
TEST_F(DsTables, AStaleHandleNamesTheStructureThatTookItsSlot) {
    const int32_t first = NewList();
    RValue handle = Ref(DS_KIND_LIST, first);
    Ds_DestroyWithNested(DS_KIND_LIST, first);
    EXPECT_EQ(Ds_ResolveHandle(&handle, 1, 0, DS_KIND_LIST, true), -1);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back(), "Unknown Function argument 1 invalid reference to (ds_list) - requested 0 max is " +
                                 std::to_string(DsList_GetTable().Count()));
    errors.clear();
    const int32_t second = NewList();
    EXPECT_EQ(second, first);
    EXPECT_EQ(Ds_ResolveHandle(&handle, 1, 0, DS_KIND_LIST, true), second);
    EXPECT_TRUE(errors.empty());
}

// The table counts never decrease, so the messages name the count that
// earlier tests in the same process left.
std::string Max(int32_t count) { return " max is " + std::to_string(count); }

TEST_F(DsTables, HandleResolutionRaisesTheTwoMessages) {
    NewList();
    NewMap();
    const std::string lists = Max(DsList_GetTable().Count());
    const std::string maps = Max(DsMap_GetTable().Count());
    const std::string stacks = Max(DsStack_GetTable().Count());
    // Beyond the table's count, whatever earlier tests left in it. The row using it passes false
    // for checkExists and is still rejected, so the range check does not depend on that flag.
    const int32_t past = DsList_GetTable().Count() + 2;
    struct Case {
        RValue argument;
        int32_t kind;
        bool checkExists;
        int32_t index;
        std::string message;
    };
    // A plain real is accepted as an index, with 0.9 cut down to 0. A reference of another kind
    // fails on its kind before its index matters. The stack row is refused because no stack was
    // created in this test.
    const Case cases[] = {
        {Ref(DS_KIND_LIST, 0), DS_KIND_LIST, true, 0, ""},
        {Real(0.9), DS_KIND_LIST, true, 0, ""},
        {Ref(DS_KIND_MAP, 0), DS_KIND_LIST, true, -1,
         "Unknown Function argument 1 incorrect type (ds_map) expecting a ds_list"},
        {Ref(DS_KIND_LIST, past), DS_KIND_LIST, false, -1,
         "Unknown Function argument 1 invalid reference to (ds_list) - requested " + std::to_string(past) + lists},
        {Real(-1), DS_KIND_MAP, true, -1,
         "Unknown Function argument 1 invalid reference to (ds_map) - requested -1" + maps},
        {Ref(DS_KIND_STACK, 0), DS_KIND_STACK, true, -1,
         "Unknown Function argument 1 invalid reference to (ds_stack) - requested 0" + stacks},
    };
    for (const Case& c : cases) {
        errors.clear();
        EXPECT_EQ(Ds_ResolveHandle(&c.argument, 1, 0, c.kind, c.checkExists), c.index);
        if (c.message.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_FALSE(errors.empty());
            // Compares the first error only, so the test says nothing about further errors raised
            // by the same call.
            EXPECT_EQ(errors.front(), c.message);
        }
    }
    Value undefined;
    errors.clear();
    EXPECT_EQ(Ds_ResolveHandle(undefined.p(), 1, 0, DS_KIND_LIST, true), -1);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.front().find("expecting a ds_list"), std::string::npos) << errors.front();
}

TEST_F(DsTables, DsExistsChecksTheKindOfTheHandle) {
    // Four lists take slots 0 to 3, so real 3 exists as a list and real 4 does not. In the rows,
    // type 1 asks for a map and type 2 for a list.
    for (int i = 0; i < 4; ++i) NewList();
    NewMap();
    Value undefined;
    struct Case {
        RValue value;
        double type;
        bool exists;
    } cases[] = {
        {Ref(DS_KIND_LIST, 0), 1, false},  // map slot 0 is live, but this is a list
        {Ref(DS_KIND_LIST, 0), 2, true},
        {Real(3), 2, true},
        {Real(4), 2, false},
        {Real(0), 7, false},
        {Ref(DS_KIND_MAP, 0), 1, true},
        {Real(0), 3, false},
        {*undefined.p(), 1, false},
    };
    for (const Case& c : cases) {
        RValue args[2] = {c.value, Real(c.type)};
        RValue result{};
        F_DsExists(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(RValue_Kind(&result), VALUE_BOOL);
        EXPECT_EQ(result.real != 0, c.exists) << c.value.real << " type " << c.type;
    }
    // Asking whether something exists raises no error, even for an undefined value, a mismatched
    // kind or a type number such as 7 that matches nothing.
    EXPECT_TRUE(errors.empty());
}

TEST_F(DsTables, SetPrecisionStoresTheAbsoluteValue) {
    EXPECT_EQ(DsPrecision.load(), 0.00000001);
    RValue argument = Real(-0.5);
    RValue result{};
    F_DsSetPrecision(result, nullptr, nullptr, 1, &argument);
    EXPECT_EQ(DsPrecision.load(), 0.5);
    // Negative input is stored as its absolute value and returned. This call also puts back the
    // tolerance of 1e-8; the setting is global, and left at 0.5 it would make list searches match
    // values far apart.
    EXPECT_EQ(DS_SetPrecision(-0.00000001), 0.00000001);
}

TEST_F(DsTables, HandlesCarryTheKindsTypeCode) {
    RValue result{};
    RValue_InitUndefined(&result);
    Ds_SetNoHandle(&result, DS_KIND_GRID);
    EXPECT_EQ(RValue_Kind(&result), VALUE_REF);
    // The upper 32 bits hold the kind's type code and the lower 32 the index. For the grid that is
    // 0x2000004 above 0xFFFFFFFF, which is -1 and stands for no structure. The priority queue has
    // 0x2000020 above index 7.
    EXPECT_EQ(static_cast<uint64_t>(result.v64), 0x2000004FFFFFFFFull);
    Ds_SetHandle(&result, DS_KIND_PRIORITY, 7);
    EXPECT_EQ(static_cast<uint64_t>(result.v64), 0x200002000000007ull);
    // A kind number outside the known ones gives type code 0.
    EXPECT_EQ(DsKind_RefType(7), 0u);
}

TEST_F(DsTables, ListFromIndexAndLiveCounts) {
    NewList();
    const int32_t second = NewList();
    NewList();
    Ds_DestroyWithNested(DS_KIND_LIST, 2);
    EXPECT_EQ(DsList_FromIndex(second), List(second));
    EXPECT_TRUE(errors.empty());
    // Slot 2 was filled and then freed, while 7 was not used in this test. Both give null and
    // raise one error each, unlike the successful lookup before them.
    EXPECT_EQ(DsList_FromIndex(2), nullptr);
    EXPECT_EQ(DsList_FromIndex(7), nullptr);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Data structure with index does not exist.");
    int32_t highest = 0;
    int32_t count = 0;
    EXPECT_EQ(DsList_CountLive(&highest, &count), 2);
    EXPECT_EQ(highest, 1);
    EXPECT_EQ(count, DsList_GetTable().Count());
    // With nothing live the highest index is reported as -1, which keeps it distinct from a single
    // structure in slot 0.
    EXPECT_EQ(DsStack_CountLive(&highest, &count), 0);
    EXPECT_EQ(highest, -1);
}

}  // namespace
