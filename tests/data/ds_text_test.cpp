// The text forms of the containers: the hex vectors of the format, round
// trips of every container, the older layouts, the map's colon form, and
// texts that claim more than they hold.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_array.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_stream.h"
#include "tests/data/ds_test_util.h"
#include "tests/support/heap_peak.h"

namespace {

using DsText = DsTest;

// Checks the text forms by writing containers, reading the text into fresh ones and comparing, and
// by feeding hand-made hex to the readers. WriteToString hands its buffer to the caller, so Taken
// copies it and frees it; a null buffer, the answer to an oversized write, becomes an empty
// string. MakeArray builds the nested values that most of the container tests share. In the hex,
// words and doubles stand low byte first, after a magic number that names the container and its
// version. The last test covers the zlib stream on its own.
std::string Taken(char* text) {
    std::string copy = text != nullptr ? text : "";
    if (text != nullptr) MemoryManager_Free(text);
    return copy;
}

// A fresh array value of the given reals, with one nested array at the end
// when nested is given.
void MakeArray(RValue* out, std::vector<double> reals, const RValue* nested = nullptr) {
    // out is overwritten without being freed, so it must hold nothing that needs releasing, such
    // as a Value just made.
    ValueArray* record = ValueArray_Create();
    out->arr = record;
    out->kind = VALUE_ARRAY;
    // The nested array takes one more slot after the reals: {1, 2} with a nested array gives n =
    // 3, and the nested one lands in items[2].
    const auto n = static_cast<int32_t>(reals.size()) + (nested != nullptr ? 1 : 0);
    ValueArray_Resize(record, n);
    // The element writes run inside a scope for this array's own owner, so the scope has to open
    // before the first of them. Later code that writes into an array's items does the same.
    OwnerScope owner(record->owner);
    for (size_t i = 0; i < reals.size(); ++i) RValue_AssignReal(&record->items[i], reals[i]);
    if (nested != nullptr) RValue_Assign(&record->items[n - 1], nested);
}

TEST_F(DsText, ListHexVectorsAndHexReading) {
    CDS_List list;
    // 2F010000 is 0x12F, or 303, low byte first; the second word is the element count, 0 here.
    EXPECT_EQ(Taken(list.WriteToString()), "2F01000000000000");
    RValue one = Real(1);
    list.Add(&one);
    // One real adds twelve bytes: a kind word of 0, then 1.0 (0x3FF0000000000000) with its low
    // byte first.
    EXPECT_EQ(Taken(list.WriteToString()), "2F0100000100000000000000000000000000F03F");

    struct Case {
        const char* text;
        bool accepted;
        int32_t size;
    };
    // The target holds one element before each read, so size shows what happened to it: 0 after an
    // accepted empty text, still 1 after a refusal. Magic numbers 301, 302 and 303 are all taken
    // as lists, hex digits count in either case, and an odd digit at the end is ignored.
    const Case cases[] = {
        {"2f01000000000000", true, 0},
        {"2F0100000100000000000000000000000000F03F7", true, 1},  // stray digit
        {"2F0100000100000000000000000000000000f03f", true, 1},
        {"2D01000000000000", true, 0},   // oldest version
        {"2E01000000000000", true, 0},   // middle version
        {"3001000000000000", false, 1},  // 304: no list
        {"9301000000000000", false, 1},  // a grid's magic
        {"", false, 1},
    };
    for (const Case& c : cases) {
        CDS_List target;
        target.Add(&one);
        EXPECT_EQ(target.ReadFromString(c.text, false), c.accepted) << c.text;
        EXPECT_EQ(target.Size(), c.size) << c.text;
        if (c.size == 1 && c.accepted) {
            EXPECT_EQ(target.GetItem(0)->real, 1.0) << c.text;
        }
    }
}

TEST_F(DsText, EveryContainerRoundTripsItsValueKinds) {
    Value text, inner, array, marked;
    Text(text, "caf\xc3\xa9");
    MakeArray(inner.p(), {7, 8});
    MakeArray(array.p(), {1, 2}, inner.p());
    marked.v = Marked(DS_KIND_MAP, 4);
    // These are bare copies that share the string and array of the Values above. They are not
    // freed here, so text, array and marked must outlive the array. The empty third entry becomes
    // the bool on the next line.
    RValue values[] = {Real(2.5), text.v, {}, Int64(-5000000000), Int32(-7), array.v, marked.v};
    RValue_InitBool(&values[2], true);
    const size_t n = sizeof values / sizeof values[0];

    // Takes a getter, so that one set of checks serves containers with different ways to reach
    // element i. An ASSERT that fails in here leaves just the lambda, and the test body goes on
    // with the next container.
    auto check = [&](auto get, const char* what) {
        EXPECT_EQ(get(0)->real, 2.5) << what;
        EXPECT_EQ(TextOf(get(1)), "caf\xc3\xa9") << what;
        EXPECT_EQ(get(2)->kind, VALUE_BOOL) << what;
        EXPECT_EQ(get(3)->kind, VALUE_INT64) << what;
        EXPECT_EQ(get(3)->v64, -5000000000) << what;
        EXPECT_EQ(get(4)->kind, VALUE_INT32) << what;
        EXPECT_EQ(get(4)->v32, -7) << what;
        const RValue* a = get(5);
        ASSERT_EQ(RValue_Kind(a), VALUE_ARRAY) << what;
        ASSERT_EQ(a->arr->length, 3) << what;
        EXPECT_EQ(a->arr->items[1].real, 2.0) << what;
        const RValue* nested = &a->arr->items[2];
        ASSERT_EQ(RValue_Kind(nested), VALUE_ARRAY) << what;
        EXPECT_EQ(nested->arr->items[1].real, 8.0) << what;
        // Compares the whole kind, not the masked one, so a mark bit that survived the text would
        // fail here.
        EXPECT_EQ(get(6)->kind, VALUE_REAL) << what;  // the mark is gone
        EXPECT_EQ(get(6)->real, 4.0) << what;
    };

    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(2, 4);
    for (size_t i = 0; i < n; ++i) {
        list.Add(&values[i]);
        stack.Push(&values[i]);
        queue.Enqueue(&values[i]);
        RValue rank = Real(static_cast<double>(i));
        priority.Add(&values[i], &rank);
        // Seven values go into 2 by 4 cells: value 5 lands at x = 1, y = 1, and the cell at x = 1,
        // y = 3 stays unset.
        grid.SetCell(0, DS_GRID_SET, static_cast<int32_t>(i) / 4, static_cast<int32_t>(i) % 4, &values[i]);
    }
    // A queue that was used and then emptied may have its positions away from the start, so it is
    // written too and must come back with size 0.
    CDS_Queue drained;
    drained.Enqueue(&values[0]);
    drained.Dequeue();

    CDS_List list2;
    ASSERT_TRUE(list2.ReadFromString(Taken(list.WriteToString()).c_str(), false));
    check([&](int i) { return list2.GetItem(i); }, "list");
    CDS_Stack stack2;
    ASSERT_TRUE(stack2.ReadFromString(Taken(stack.WriteToString()).c_str(), false));
    // The stack is compared by size alone, while the other containers have their elements checked.
    ASSERT_EQ(stack2.Size(), static_cast<int32_t>(n));
    CDS_Queue queue2;
    ASSERT_TRUE(queue2.ReadFromString(Taken(queue.WriteToString()).c_str(), false));
    // Counts from HeadIndex, so the check holds wherever the read places the first element.
    check([&](int i) { return queue2.Slot(queue2.HeadIndex() + i); }, "queue");
    EXPECT_EQ(queue2.Size(), static_cast<int32_t>(n));
    CDS_Priority priority2;
    ASSERT_TRUE(priority2.ReadFromString(Taken(priority.WriteToString()).c_str(), false));
    check([&](int i) { return priority2.ValueAt(i); }, "priority");
    // Rank i was stored with value i, so entry 3 shows that the priorities travel with their
    // values.
    EXPECT_EQ(priority2.PriorityAt(3)->real, 3.0);
    // Starts at 1 by 1, so a width of 2 after the read can only have come from the text.
    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.ReadFromString(Taken(grid.WriteToString()).c_str(), false));
    EXPECT_EQ(grid2.Width(), 2);
    check([&](int i) { return grid2.Cell(i / 4, i % 4); }, "grid");
    CDS_Queue drained2;
    ASSERT_TRUE(drained2.ReadFromString(Taken(drained.WriteToString()).c_str(), false));
    EXPECT_EQ(drained2.Size(), 0);

    CDS_Map map;
    for (size_t i = 0; i < n; ++i) {
        RValue key = Real(static_cast<double>(i));
        map.Add(&key, &values[i]);
    }
    CDS_Map map2;
    ASSERT_TRUE(map2.ReadFromString(Taken(map.WriteToString()).c_str()));
    check(
        [&](int i) {
            RValue key = Real(i);
            return &map2.Find(&key)->value;
        },
        "map");
}

// An array inside itself, and arrays nested deeper than a reader takes, are
// written as undefined by every container: the write ends (it ran off the
// stack before) and the text reads back whole, the values after it too.
TEST_F(DsText, ArraysInsideThemselvesAndTooDeepAreWrittenAsUndefined) {
    Value self, deep, five;
    // The 0 is a placeholder for the second element, which is then replaced by the array itself to
    // close the loop.
    MakeArray(self.p(), {1, 0});
    {
        OwnerScope owner(self.v.arr->owner);
        RValue_Assign(&self.v.arr->items[1], self.p());
    }
    MakeArray(deep.p(), {});
    // Starts from an empty array and wraps it in a one-element array each turn. That gives
    // DS_MAX_ARRAY_DEPTH + 10 wrappers around the empty one, clearly past what gets written.
    for (int32_t i = 0; i < DS_MAX_ARRAY_DEPTH + 10; ++i) {
        Value outer;
        MakeArray(outer.p(), {}, deep.p());
        // The outer array already holds the previous level in its element, so deep can let go of
        // that level here without losing it.
        RValue_Assign(deep.p(), outer.p());
    }
    five.v = Real(5);
    const RValue* written[] = {self.p(), deep.p(), five.p()};

    CDS_List list;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    CDS_Grid grid(1, 3);
    CDS_Map map;
    for (int32_t i = 0; i < 3; ++i) {
        // Serves twice: as the priority, and as the map key by which the element is found again
        // later.
        RValue rank = Real(i);
        list.Add(written[i]);
        stack.Push(written[i]);
        queue.Enqueue(written[i]);
        priority.Add(written[i], &rank);
        grid.SetCell(0, DS_GRID_SET, 0, i, written[i]);
        map.Add(&rank, written[i]);
    }
    // The read-back element i of each container.
    auto checkShape = [&](auto get, const char* what) {
        const RValue* back = get(0);
        ASSERT_EQ(RValue_Kind(back), VALUE_ARRAY) << what;
        ASSERT_EQ(back->arr->length, 2) << what;
        EXPECT_EQ(back->arr->items[0].real, 1.0) << what;
        // The outer array is written in full and its second meeting with itself is cut, so the
        // loop comes back as {1, undefined}.
        EXPECT_EQ(RValue_Kind(&back->arr->items[1]), VALUE_UNDEFINED) << what << ": the array inside itself";
        const RValue* level = get(1);
        int32_t depth = 0;
        // Follows one-element arrays down. A chain written without a cut would end at the empty
        // innermost array after DS_MAX_ARRAY_DEPTH + 10 steps, so both the count and the undefined
        // at the bottom are checked.
        while (RValue_Kind(level) == VALUE_ARRAY && level->arr->length == 1) {
            level = &level->arr->items[0];
            ++depth;
        }
        EXPECT_EQ(depth, DS_MAX_ARRAY_DEPTH) << what;
        EXPECT_EQ(RValue_Kind(level), VALUE_UNDEFINED) << what;
        // Reading 5 here shows that the placeholder leaves the stream at the start of the next
        // record.
        EXPECT_EQ(get(2)->real, 5.0) << what << ": the value after the deep one";
    };
    CDS_List list2;
    ASSERT_TRUE(list2.ReadFromString(Taken(list.WriteToString()).c_str(), false));
    checkShape([&](int i) { return list2.GetItem(i); }, "list");
    CDS_Queue queue2;
    ASSERT_TRUE(queue2.ReadFromString(Taken(queue.WriteToString()).c_str(), false));
    checkShape([&](int i) { return queue2.Slot(queue2.HeadIndex() + i); }, "queue");
    CDS_Priority priority2;
    ASSERT_TRUE(priority2.ReadFromString(Taken(priority.WriteToString()).c_str(), false));
    checkShape([&](int i) { return priority2.ValueAt(i); }, "priority");
    CDS_Grid grid2(1, 1);
    ASSERT_TRUE(grid2.ReadFromString(Taken(grid.WriteToString()).c_str(), false));
    checkShape([&](int i) { return grid2.Cell(0, i); }, "grid");
    CDS_Map map2;
    ASSERT_TRUE(map2.ReadFromString(Taken(map.WriteToString()).c_str()));
    checkShape(
        [&](int i) {
            RValue key = Real(i);
            return &map2.Find(&key)->value;
        },
        "map");
    CDS_Stack stack2;
    ASSERT_TRUE(stack2.ReadFromString(Taken(stack.WriteToString()).c_str(), false));
    EXPECT_EQ(stack2.Size(), 3);

    // Puts 0 in place of the self-reference, so that the array no longer contains itself when self
    // is released at the end of the scope.
    OwnerScope owner(self.v.arr->owner);
    RValue_AssignReal(&self.v.arr->items[1], 0);
}

// Arrays that hold one array twice, forty deep, are 2^40 records when every
// path through them is written: the text stops at the most a container's
// records may take, and every container answers no text then, at once and
// without taking that much memory; a chain short enough writes whole.
TEST_F(DsText, SharedArraysWriteNoMoreThanTheMostATextHolds) {
    // Each turn puts the same inner value into both elements of a new pair. Memory grows by one
    // array per level while the written text doubles: depth 4 is four arrays but 16 leaves.
    const auto chain = [](Value* out, int32_t depth, const std::string& leaf) {
        Value inner;
        Value_SetString(inner.p(), leaf.c_str());
        for (int32_t i = 0; i < depth; ++i) {
            Value pair;
            MakeArray(pair.p(), {});
            ValueArray_Resize(pair.v.arr, 2);
            OwnerScope owner(pair.v.arr->owner);
            RValue_Assign(&pair.v.arr->items[0], inner.p());
            RValue_Assign(&pair.v.arr->items[1], inner.p());
            RValue_Assign(inner.p(), pair.p());
        }
        RValue_Assign(out->p(), inner.p());
    };
    Value huge, small;
    // Each leaf writes 1 MiB: the text passes the limit after 128 of them.
    chain(&huge, 40, std::string(1 << 20, 'x'));
    chain(&small, 4, "leaf");
    CDS_List list;
    CDS_Map map;
    CDS_Grid grid(1, 1);
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    RValue key = Real(1);
    list.Add(huge.p());
    map.Add(&key, huge.p());
    grid.SetCell(0, DS_GRID_SET, 0, 0, huge.p());
    stack.Push(huge.p());
    queue.Enqueue(huge.p());
    priority.Add(huge.p(), &key);
    // One measurement spans the six writes, so a buffer that a refused write left behind would add
    // to the peak of the next.
    const heap_peak::Figures figures = heap_peak::Measure([&] {
        EXPECT_EQ(list.WriteToString(), nullptr);
        EXPECT_EQ(map.WriteToString(), nullptr);
        EXPECT_EQ(grid.WriteToString(), nullptr);
        EXPECT_EQ(stack.WriteToString(), nullptr);
        EXPECT_EQ(queue.WriteToString(), nullptr);
        EXPECT_EQ(priority.WriteToString(), nullptr);
    });
    // The stream doubles up to the limit: the last step holds both blocks.
    EXPECT_LE(figures.peakBytes, 2 * DS_WRITE_MAX_BYTES);

    CDS_List fits;
    fits.Add(small.p());
    CDS_List back;
    ASSERT_TRUE(back.ReadFromString(Taken(fits.WriteToString()).c_str(), false));
    const RValue* level = back.GetItem(0);
    for (int32_t depth = 0; depth < 4; ++depth) {
        ASSERT_EQ(RValue_Kind(level), VALUE_ARRAY);
        ASSERT_EQ(level->arr->length, 2);
        // Takes the second element at every level, which leads to the last of the 16 leaves.
        // Reaching it intact means the text was written to its end.
        level = &level->arr->items[1];
    }
    ASSERT_EQ(RValue_Kind(level), VALUE_STRING);
    EXPECT_STREQ(level->str->text, "leaf");
}

TEST_F(DsText, GridWritesColumnByColumn) {
    CDS_Grid grid(2, 3);
    for (int32_t x = 0; x < 2; ++x) {
        for (int32_t y = 0; y < 3; ++y) {
            // The value tells its cell: x = 1, y = 2 holds 12, written as 0C. Column 1 therefore
            // reads 0A, 0B, 0C.
            RValue v = Int32(x * 10 + y);
            grid.SetCell(0, DS_GRID_SET, x, y, &v);
        }
    }
    // The header is 603 (0x25B), then width 2, then height 3. Unequal sizes would show the two
    // swapped.
    std::string expected = "5B020000" "02000000" "03000000";
    // Each cell is a kind word of 7, for an int32, and the four bytes of its number; y runs
    // fastest.
    for (const char* cell : {"00", "01", "02", "0A", "0B", "0C"}) expected += std::string("07000000") + cell + "000000";
    EXPECT_EQ(Taken(grid.WriteToString()), expected);
}

TEST_F(DsText, StructsAndUnknownKindsReadAsUndefined) {
    std::vector<std::string> printed;
    // The hook captures nothing, so it reaches the local vector through this static pointer.
    static std::vector<std::string>* sink = &printed;
    Core_SetPrintHooks([](const char* text) { sink->emplace_back(text); }, nullptr);
    ByteStream stream;
    RValue structValue{};
    structValue.kind = VALUE_OBJECT;
    WriteValue(&stream, &structValue);
    // Back to the first byte, so that the read meets exactly what was just written.
    stream.Seek(0, 0);
    // Starts as 9, so an undefined result proves that the reader set it.
    RValue back = Real(9);
    LoadBudget slots(16);
    ReadValue(&back, &stream, DS_READ_CURRENT, &slots);
    // The hook has to come off before printed goes out of scope, as it would go on writing there.
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_EQ(back.kind, VALUE_UNDEFINED);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "Attempting to WriteValue for unsupported type 6\n");
    // The reader names type 6 as well, so the writer put the kind word into the stream although it
    // does not support the value.
    EXPECT_EQ(printed[1], "Attempting to ReadValue for unsupported type 6\n");
}

TEST_F(DsText, MapRepeatedKeysInStreamAndColonForms) {
    // 403, count 2, key "a" -> 1, key "a" -> 2.
    const std::string stream =
        "93010000" "02000000"
        "01000000" "01000000" "61" "00000000" "000000000000F03F"
        "01000000" "01000000" "61" "00000000" "0000000000000040";
    CDS_Map map;
    ASSERT_TRUE(map.ReadFromString(stream.c_str()));
    // In the stream form the second "a" is dropped: one entry is left, and it keeps the first
    // value.
    EXPECT_EQ(map.Size(), 1);
    Value key;
    Text(key, "a");
    EXPECT_EQ(map.Find(key.p())->value.real, 1.0);

    CDS_Map colon;
    // Entries are split by commas into kind, key and value. Here 0 goes with a real key and a real
    // value, 1 with a string key and a real value, 3 with two strings. Reals stand high byte
    // first, unlike in the stream form: 1.0 is 3FF0000000000000.
    ASSERT_TRUE(colon.ReadFromString("1:61:3FF0000000000000,1:61:4000000000000000,3:62:6869,0:4000000000000000:40"));
    // The colon form keeps both entries for "a", so four are counted, and Find still answers with
    // the first.
    EXPECT_EQ(colon.Size(), 4);
    EXPECT_EQ(colon.Find(key.p())->value.real, 1.0);
    Value b;
    Text(b, "b");
    EXPECT_EQ(TextOf(&colon.Find(b.p())->value), "hi");
    RValue two = Real(2);
    // A short real field reads as far as it goes: "40" is the top byte of 2.0.
    EXPECT_EQ(colon.Find(&two)->value.real, 2.0);

    CDS_Map cleared;
    RValue one = Real(1);
    cleared.Add(&one, &one);
    // A refused text leaves the map empty, whereas a refused list text leaves the list as it was.
    // The entry is added again below so that the second refusal, of a list's magic number, has
    // something to clear.
    EXPECT_FALSE(cleared.ReadFromString("x"));
    EXPECT_EQ(cleared.Size(), 0);
    cleared.Add(&one, &one);
    EXPECT_FALSE(cleared.ReadFromString("2F01000000000000"));
    EXPECT_EQ(cleared.Size(), 0);
}

TEST_F(DsText, OlderLayoutsAndTheLegacyFlag) {
    // Legacy records: kind, real, string; the kind picks which one counts.
    const std::string legacy = std::string("2F010000") + "02000000" + "00000000" + "0000000000000840" + "00000000" +
                               "01000000" + "0000000000000000" + "02000000" + "6F6B";
    CDS_List list;
    // The first record has kind 0, real 3.0 and an empty string; the second has kind 1, real 0 and
    // the two bytes of "ok".
    ASSERT_TRUE(list.ReadFromString(legacy.c_str(), true));
    ASSERT_EQ(list.Size(), 2);
    EXPECT_EQ(list.GetItem(0)->real, 3.0);
    EXPECT_EQ(TextOf(list.GetItem(1)), "ok");
    // Without the flag the same text reads as current records.
    ASSERT_TRUE(list.ReadFromString(legacy.c_str(), false));
    ASSERT_EQ(list.Size(), 2);
    // A current real record ends after its eight bytes, so the first record's string length, 0, is
    // taken for the next kind. The second element is therefore a real, not a string.
    EXPECT_NE(RValue_Kind(list.GetItem(1)), VALUE_STRING);

    // Middle version: an array record of count 1 holds a flat array.
    const std::string middle = std::string("2E010000") + "01000000" + "02000000" + "01000000" + "02000000" +
                               "00000000" + "000000000000F03F" + "00000000" + "0000000000000040";
    ASSERT_TRUE(list.ReadFromString(middle.c_str(), false));
    ASSERT_EQ(list.Size(), 1);
    ASSERT_EQ(RValue_Kind(list.GetItem(0)), VALUE_ARRAY);
    // The text gives kind 2 for an array, then one row of two elements. That single row becomes
    // the array itself, hence length 2 and not a length of 1 with a row inside.
    EXPECT_EQ(list.GetItem(0)->arr->length, 2);
    EXPECT_EQ(list.GetItem(0)->arr->items[1].real, 2.0);

    // Oldest version: arrays are always rows; a bool kind carries nothing.
    const std::string oldest = std::string("2D010000") + "02000000" + "02000000" + "01000000" + "01000000" +
                               "00000000" + "0000000000001040" + "0D000000";
    ASSERT_TRUE(list.ReadFromString(oldest.c_str(), false));
    ASSERT_EQ(list.Size(), 2);
    const RValue* rows = list.GetItem(0);
    ASSERT_EQ(RValue_Kind(rows), VALUE_ARRAY);
    ASSERT_EQ(rows->arr->length, 1);
    // In version 301 a single row stays a row, so the 4.0 sits one array deeper than it would in
    // version 302.
    EXPECT_EQ(rows->arr->items[0].arr->items[0].real, 4.0);
    // Kind 0D is 13, the bool, and is the last word of the text, so there is no value to read
    // after it.
    EXPECT_EQ(list.GetItem(1)->kind, VALUE_UNDEFINED);
}

TEST_F(DsText, TextsClaimingMoreThanTheyHoldReadAsFarAsTheyGo) {
    struct Case {
        const char* name;
        std::string text;
        int32_t size;
    };
    // FFFFFF7F is the largest int32 and FFFFFFFF is -1. Size is an upper bound, not the exact
    // count: the third row claims three records and holds one, so up to 3 is accepted.
    const Case cases[] = {
        {"huge count", "2F010000FFFFFF7F", 0},
        {"negative count", "2F010000FFFFFFFF", 0},
        {"count past the records", "2F01000003000000" "00000000" "000000000000F03F", 3},
        {"string longer than the text", "2F01000001000000" "01000000" "FFFFFF7F" "6162", 1},
        {"array count past the text", "2F01000001000000" "02000000" "FFFFFF7F", 1},
        {"truncated kind", "2F0100000100000001", 1},
    };
    for (const Case& c : cases) {
        CDS_List list;
        ASSERT_TRUE(list.ReadFromString(c.text.c_str(), false)) << c.name;
        EXPECT_LE(list.Size(), c.size) << c.name;
    }
    CDS_List list;
    // Picks the string row by its position, so a row added above it would shift this index. The
    // string claims the largest length but holds 61 62, and reads as "ab".
    ASSERT_TRUE(list.ReadFromString(cases[3].text.c_str(), false));
    EXPECT_EQ(TextOf(list.GetItem(0)), "ab");

    // A grid whose sizes ask for more cells than the text holds is refused.
    CDS_Grid grid(2, 2);
    EXPECT_FALSE(grid.ReadFromString("5B020000FFFFFF7FFFFFFF7F", false));
    EXPECT_EQ(grid.Width(), 2);
    // The sizes are -2 and -3. Their product is a positive 6, so the signs have to be judged size
    // by size; the text is accepted and gives a grid without cells.
    EXPECT_TRUE(grid.ReadFromString("5B020000FEFFFFFFFDFFFFFF", false));
    EXPECT_FALSE(grid.HasCells());
    CDS_Queue queue;
    // After the magic number 203 come 100, -10 and 1, then a single real. The two odd positions do
    // not upset the read, and one element is found.
    EXPECT_TRUE(queue.ReadFromString("CB000000" "64000000" "F6FFFFFF" "01000000" "00000000" "0000000000000040", false));
    EXPECT_EQ(queue.Size(), 1);
}

TEST_F(DsText, ZDecompressStreamInflatesAndRefusesBadData) {
    const std::string original(50000, 'q');
    // compressBound gives the worst-case size for the buffer. compress then stores the real size
    // in the same variable, and the buffer is cut to it below.
    uLongf packedSize = compressBound(static_cast<uLong>(original.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress(packed.data(), &packedSize, reinterpret_cast<const Bytef*>(original.data()),
                       static_cast<uLong>(original.size())),
              Z_OK);
    packed.resize(packedSize);
    // The frame is a four-byte length followed by the zlib data.
    std::vector<uint8_t> framed(4);
    const auto length = static_cast<int32_t>(packedSize);
    std::memcpy(framed.data(), &length, 4);
    framed.insert(framed.end(), packed.begin(), packed.end());

    std::vector<std::string> printed;
    static std::vector<std::string>* sink = &printed;
    Core_SetPrintHooks([](const char* text) { sink->emplace_back(text); }, nullptr);
    ByteStream input(framed.data(), static_cast<int64_t>(framed.size()));
    ByteStream* output = ZDecompressStream(&input);
    ASSERT_NE(output, nullptr);
    // The output comes back rewound, so that a caller can read it from the start. The caller also
    // owns it, hence the delete below.
    EXPECT_EQ(output->Position(), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(output->Data()), original.size()), original);
    EXPECT_EQ(input.Position(), static_cast<int64_t>(framed.size()));
    delete output;
    // Other messages may stand between the two checked ones, so the first and the last are
    // compared. This must be an ASSERT, because printed[0] and back() need entries.
    ASSERT_GE(printed.size(), 2u);
    EXPECT_EQ(printed[0], "ZDecompressStream " + std::to_string(length) + "\n");
    EXPECT_EQ(printed.back(), "Done ZDecompressStream\n");

    // Length 0: the whole input from byte 0 is the zlib data (and fails here).
    std::vector<uint8_t> zeroFramed(4, 0);
    ByteStream zero(zeroFramed.data(), 4);
    EXPECT_EQ(ZDecompressStream(&zero), nullptr);
    // Byte 10 is the seventh byte of the zlib data, past its two-byte header. The length and the
    // header stay valid, and the damage has to be found while inflating.
    framed[10] ^= 0xFF;
    ByteStream damaged(framed.data(), static_cast<int64_t>(framed.size()));
    EXPECT_EQ(ZDecompressStream(&damaged), nullptr);
    Core_SetPrintHooks(nullptr, nullptr);

    // This stream holds the bare zlib data without the length word, as InflateTo is called on it
    // directly.
    ByteStream in(packed.data(), static_cast<int64_t>(packed.size()));
    ByteStream capped;
    // The data inflates to 50000 bytes, so a cap of 1000 has to end in -1.
    EXPECT_EQ(in.InflateTo(&capped, 1000), -1);
}

}  // namespace
