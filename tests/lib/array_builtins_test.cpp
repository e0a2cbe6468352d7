// Tests of the array built-ins through the registry: the offset and length
// convention, copies (backward walks, overlapping blocks), inserts, deletes,
// the element entry points and their errors, sorting with a comparator that
// answers at random, the callback built-ins (with a callback that empties the
// array it walks), searches, equality and the distinct-value built-ins.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "runner/lib/array_range.h"
#include "runner/lib/builtins_array.h"
#include "runner/lib/random.h"
#include "runner/vm/script_object.h"
#include "tests/vm/vm_test_support.h"

namespace {

using Texts = std::vector<std::string>;

// Drives the array built-ins by name and checks the arrays, return values, written messages and
// raised errors that come back. Array builds a value that the fixture holds until the test ends,
// Ref makes a counted copy of it to hand over, and Call releases that copy afterwards, so the test
// can still inspect the array a built-in changed in place. Results that are arrays themselves
// belong to the test, which frees them. SetUp has to register the built-ins before the first Call,
// and TearDown releases the held values before the base class shuts down.
class ArrayBuiltinsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ScriptObject_InstallValueHooks();
        Builtins_Array_Register();
    }
    void TearDown() override {
        // The held values go first, while what the base fixture set up still exists.
        for (RValue& value : kept_) RValue_Free(&value);
        kept_.clear();
        VMTest::TearDown();
    }

    // A new array of reals, kept until the test ends.
    RValue* Array(const std::vector<double>& numbers) {
        // The pointer handed out stays valid while later calls append, because a deque does not
        // move its elements when it grows at the end.
        kept_.emplace_back();
        RValue* value = &kept_.back();
        RValue_InitUndefined(value);
        RValue element{};
        RValue_InitReal(&element, 0);
        // Storing an element turns the undefined value into an array; resizing to 0 then drops
        // that element. Without this pair, Array({}) would yield undefined instead of an empty
        // array, since the loop below would not run.
        Array_SetElement(value, &element, nullptr, 0);
        ValueArray_Resize(value->arr, 0);
        for (size_t i = 0; i < numbers.size(); ++i) {
            RValue_InitReal(&element, numbers[i]);
            Array_SetElement(value, &element, nullptr, int32_t(i));
        }
        return value;
    }
    // A counted copy, for passing a kept value to Call.
    static RValue Ref(const RValue* value) {
        RValue copy{};
        RValue_CopyConstruct(&copy, value);
        return copy;
    }
    // Calls a built-in; the arguments are released afterwards, also when the call raises.
    static RValue Call(const char* name, std::vector<RValue> args) { return CallBuiltinTaking(name, std::move(args)); }
    // A method value over a built-in.
    static RValue Method(BuiltinFunction function) {
        // The new object goes straight into the returned value. Pass that value to Call, which
        // releases it with the other arguments.
        auto* method = new CScriptRef();
        method->builtin = function;
        RValue value{};
        RValue_InitObject(&value, method);
        return value;
    }
    static RValue R(double x) { return RValue_MakeReal(x); }

    // A vector would move its elements on growth and leave earlier RValue pointers dangling;
    // several tests hold three or more at once.
    std::deque<RValue> kept_;  // stable addresses
};

// Checks how an offset and a count become a walk over five elements. A negative offset counts from
// the end, so -1 is index 4. A negative count walks backward, and the walk is cut at the array's
// edge: offset 1.7 truncates to 1, and count -9 then visits only 1 and 0. Offsets 7 and -6 fall
// outside and are refused, while a count of 0, or -0.5 truncated to 0, is in bounds but visits
// nothing.
TEST(ArrayRange, ExamplesOverFiveElements) {
    const struct {
        double offset;
        double count;
        std::vector<int32_t> visited;
        bool inBounds;
    } cases[] = {
        {0, 5, {0, 1, 2, 3, 4}, true}, {-1, 5, {4}, true},       {-1, -5, {4, 3, 2, 1, 0}, true},
        {2, 10, {2, 3, 4}, true},      {1.7, -9, {1, 0}, true},  {7, 5, {}, false},
        {-6, 5, {}, false},            {0, 0, {}, true},          {3, -0.5, {}, true},
    };
    for (const auto& c : cases) {
        ArrayRange range;
        EXPECT_EQ(ArrayRange_Make(5, c.offset, c.count, ArrayBounds::kNonZeroOffset, &range), c.inBounds)
            << c.offset;
        std::vector<int32_t> visited;
        // This loop also runs for the refused ranges, so a failing ArrayRange_Make must still
        // leave a count that visits nothing.
        for (int32_t i = 0; i < range.count; ++i) visited.push_back(range.At(i));
        EXPECT_EQ(visited, c.visited) << c.offset << " " << c.count;
    }
    ArrayRange range;
    // On an empty array the two modes differ only in the answer: kEveryOffset refuses offset 0,
    // while kNonZeroOffset accepts it with a count of 0.
    EXPECT_FALSE(ArrayRange_Make(0, 0, 1, ArrayBounds::kEveryOffset, &range));
    EXPECT_TRUE(ArrayRange_Make(0, 0, 1, ArrayBounds::kNonZeroOffset, &range));
    EXPECT_EQ(range.count, 0);
}

TEST_F(ArrayBuiltinsTest, CopyWalksBackwardAndKeepsOverlappingSources) {
    // Only the source is walked backward; the destination is filled forward. Source index 2 with
    // length -3 reads 3, 2, 1 and stores them in that order, while source index 0 with length -2
    // has just one element to give. A destination index of -1 means the last slot, and index 3 on
    // a one-element array fills the gap with zeros.
    const struct {
        std::vector<double> dest;
        double destIndex;
        double srcIndex;
        double length;
        bool sameArray;
        Texts expected;
    } cases[] = {
        {{9, 9, 9}, 0, 0, -2, false, {"<1>", "<9>", "<9>"}},
        {{}, 0, 2, -3, false, {"<3>", "<2>", "<1>"}},
        {{9}, -1, 0, 2, false, {"<1>", "<2>"}},
        {{9}, 3, 0, 1, false, {"<9>", "<0>", "<0>", "<1>"}},
        // Within one array: the destination block before and after the source.
        {{1, 2, 3, 4, 5}, 0, 1, 4, true, {"<2>", "<3>", "<4>", "<5>", "<5>"}},
        {{1, 2, 3, 4, 5}, 1, 0, 4, true, {"<1>", "<1>", "<2>", "<3>", "<4>"}},
        {{1, 2, 3}, 1, 0, 3, true, {"<1>", "<1>", "<2>", "<3>"}},
    };
    for (const auto& c : cases) {
        RValue* dest = Array(c.dest);
        // When sameArray is set, both arguments refer to one record. Copying {1, 2, 3, 4, 5} from
        // 0 to 1 in plain ascending order would spread the 1 over every later slot; the expected
        // result keeps the source values as they were before the copy.
        RValue* source = c.sameArray ? dest : Array({1, 2, 3});
        Call("array_copy", {Ref(dest), R(c.destIndex), Ref(source), R(c.srcIndex), R(c.length)});
        EXPECT_EQ(Elements(dest), c.expected) << c.destIndex << " " << c.srcIndex << " " << c.length;
    }
    EXPECT_NE(RaisedMessage([&] { Call("array_copy", {Ref(Array({})), R(0)}); }).find("array_copy :: takes 5 arguments"),
              std::string::npos);
}

TEST_F(ArrayBuiltinsTest, InsertDeletePushPopShift) {
    RValue* a = Array({1, 2});
    // Inserting at 99 in a two-element array grows it to 100, with the new value in the last slot.
    Call("array_insert", {Ref(a), R(99), R(7)});
    EXPECT_EQ(a->arr->length, 100);
    EXPECT_EQ(a->arr->items[99].real, 7);

    RValue* b = Array({1, 2, 3});
    // Index -1 resolves to 2 before anything moves, so the new values land in front of the last
    // element rather than after it.
    Call("array_insert", {Ref(b), R(-1), R(8), R(9)});
    EXPECT_EQ(Elements(b), (Texts{"<1>", "<2>", "<8>", "<9>", "<3>"}));

    RValue* c = Array({1, 2, 3});
    // Starts at index 2 and deletes two elements backward, removing 3 and then 2.
    Call("array_delete", {Ref(c), R(-1), R(-2)});
    EXPECT_EQ(Elements(c), (Texts{"<1>"}));

    RValue* d = Array({1, 2, 3, 4});
    Call("array_delete", {Ref(d), R(1), R(2)});
    EXPECT_EQ(Elements(d), (Texts{"<1>", "<4>"}));

    RValue* empty = Array({});
    // An empty array has no valid offset for a delete, not even 0. This writes a message and
    // returns normally instead of raising.
    Call("array_delete", {Ref(empty), R(0), R(1)});
    EXPECT_NE(output.text.find("array_delete :: index is not within the array bounds.\n"), std::string::npos)
        << output.text;

    RValue* e = Array({1});
    Call("array_push", {Ref(e), R(2), R(3)});
    RValue popped = Call("array_pop", {Ref(e)});
    RValue shifted = Call("array_shift", {Ref(e)});
    EXPECT_EQ(popped.real, 3);
    EXPECT_EQ(shifted.real, 1);
    EXPECT_EQ(Elements(e), (Texts{"<2>"}));
    // Popping an empty array is not an error; it gives undefined.
    RValue none = Call("array_pop", {Ref(Array({}))});
    EXPECT_EQ(RValue_Kind(&none), VALUE_UNDEFINED);
}

TEST_F(ArrayBuiltinsTest, InPlaceWritesUseTheArraysOwnTokenAndRestoreTheCurrentOne) {
    RValue* a = Array({1});
    // The array's token (5) differs from the current one (77). The push and the insert must still
    // change the shared record in place, so the sharer sees both writes, and must put 77 back when
    // they finish.
    a->arr->ownerToken = 5;
    RValue sharer = Ref(a);  // a second holder: a write under another token would copy
    ValueArray* record = a->arr;
    Array_CurrentOwnerToken = 77;
    Call("array_push", {Ref(a), R(2)});
    Call("array_insert", {Ref(a), R(0), R(0)});
    EXPECT_EQ(Array_CurrentOwnerToken, 77);
    // The pointer comparison proves that no copy was made; equal contents alone would not.
    EXPECT_EQ(a->arr, record);
    EXPECT_EQ(Elements(&sharer), (Texts{"<0>", "<1>", "<2>"}));
    // A new array takes the current token, which shows that 77 is really in force again.
    RValue made = Call("array_create", {R(1)});
    EXPECT_EQ(made.arr->ownerToken, 77);
    RValue_Free(&made);
    Call("@@array_set_owner@@", {R(9)});
    EXPECT_EQ(Array_CurrentOwnerToken, 9);
    // The token is a global, so the 9 set above must not be left for code that runs later.
    Array_CurrentOwnerToken = 0;
    RValue_Free(&sharer);
}

TEST_F(ArrayBuiltinsTest, ElementEntryPointsAndTheirErrors) {
    RValue* a = Array({1, 2, 3});
    // A negative index is reported as 2147483647, the largest 32-bit signed value, and not as -1.
    EXPECT_NE(RaisedMessage([&] { Call("array_get", {Ref(a), R(-1)}); })
                  .find("array_get :: Index [2147483647] out of range [3]"),
              std::string::npos);
    // array_set_post needs an element to return, so it refuses an index past the end and leaves
    // the length at 3. array_set_pre below does accept index 4 and grows the array, filling index
    // 3 with 0.
    EXPECT_NE(RaisedMessage([&] { Call("array_set_post", {Ref(a), R(5), R(9)}); })
                  .find("array_set_post :: variable Index [5] out of range [3]"),
              std::string::npos);
    EXPECT_EQ(a->arr->length, 3);
    // The post form returns the value that was replaced (2), the pre form the value just written
    // (5).
    RValue old = Call("array_set_post", {Ref(a), R(1), R(9)});
    EXPECT_EQ(old.real, 2);
    RValue pre = Call("array_set_pre", {Ref(a), R(4), R(5)});
    EXPECT_EQ(pre.real, 5);
    EXPECT_EQ(Elements(a), (Texts{"<1>", "<9>", "<3>", "<0>", "<5>"}));

    RValue* one = Array({1});
    // Writing to row 3 of a one-element array grows it to four slots and creates the row array in
    // the last one. Row 0 still holds the real 1, which is why the read from it further down
    // raises.
    Call("array_set_2D", {Ref(one), R(3), R(0), R(6)});
    ASSERT_EQ(one->arr->length, 4);
    const RValue* row = &one->arr->items[3];
    ASSERT_EQ(RValue_Kind(row), VALUE_ARRAY);
    EXPECT_EQ(Elements(row), (Texts{"<6>"}));
    RValue read = Call("@@array_get_2D@@", {Ref(one), R(3), R(0)});
    EXPECT_EQ(read.real, 6);
    EXPECT_NE(RaisedMessage([&] { Call("@@array_get_2D@@", {Ref(one), R(0), R(0)}); })
                  .find("array_get_2D :: first referenced entry is not an array"),
              std::string::npos);
    EXPECT_NE(RaisedMessage([&] { Call("array_set", {R(1), R(0), R(0)}); }).find("array_set :: argument 0 is not an array"),
              std::string::npos);
}

// Comparator answering at random: no ordering at all.
void RandomComparator(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // Subtracting 1 shifts the draw so that the answer can fall on either side of zero, regardless
    // of the two elements.
    RValue_InitReal(&result, double(Random_Int(3)) - 1.0);
}
void Descending(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // Comparing 1 with 3 gives 3 - 1 = 2; the positive answer puts 3 first.
    RValue_InitReal(&result, args[1].real - args[0].real);
}

// Ascending, after sorting an inner array descending with its own comparator.
RValue* g_inner = nullptr;
// Runs a complete second sort inside each comparison, so any sort state kept in one shared place
// would be overwritten while the outer sort still needs it. g_inner has to be set before the outer
// sort starts. The arguments are read only after the nested sort, so they must survive it too.
void AscendingWithNestedSort(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    std::vector<RValue> inner(2);
    RValue_CopyConstruct(&inner[0], g_inner);
    auto* method = new CScriptRef();
    method->builtin = Descending;
    RValue_InitObject(&inner[1], method);
    RValue none = CallBuiltinByName("array_sort", inner);
    // CallBuiltinByName, unlike Call, leaves the arguments with the caller, so the array reference
    // and the method are released here.
    for (RValue& value : inner) RValue_Free(&value);
    RValue_Free(&none);
    RValue_InitReal(&result, args[0].real - args[1].real);
}

TEST_F(ArrayBuiltinsTest, SortsNestInsideComparators) {
    g_inner = Array({1, 3, 2});
    RValue* outer = Array({5, 4, 6});
    Call("array_sort", {Ref(outer), Method(AscendingWithNestedSort)});
    // The opposite orders tell the comparators apart: had the inner one stayed in force, the outer
    // array would not come out ascending.
    EXPECT_EQ(Elements(outer), (Texts{"<4>", "<5>", "<6>"}));
    EXPECT_EQ(Elements(g_inner), (Texts{"<3>", "<2>", "<1>"}));
}

TEST_F(ArrayBuiltinsTest, SortKeepsEveryElementWhateverTheComparatorAnswers) {
    RValue* a = Array({3, 1, 2});
    // A bool true in place of a method asks for the built-in ascending order.
    Call("array_sort", {Ref(a), RValue{.real = 1.0, .flags = 0, .kind = VALUE_BOOL}});
    EXPECT_EQ(Elements(a), (Texts{"<1>", "<2>", "<3>"}));
    Call("array_sort", {Ref(a), Method(Descending)});
    EXPECT_EQ(Elements(a), (Texts{"<3>", "<2>", "<1>"}));

    std::vector<double> numbers;
    // The values 0 to 299 are distinct and double as indices into seen. With the length still 300
    // and each value found, none was lost or doubled, whatever order the sort left.
    for (int i = 0; i < 300; ++i) numbers.push_back(i);
    RValue* b = Array(numbers);
    Call("array_sort", {Ref(b), Method(RandomComparator)});
    std::vector<bool> seen(300, false);
    ASSERT_EQ(b->arr->length, 300);
    for (int32_t i = 0; i < 300; ++i) seen[size_t(b->arr->items[i].real)] = true;
    for (int i = 0; i < 300; ++i) EXPECT_TRUE(seen[size_t(i)]) << i;
}

void IsEven(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    // The cast is needed because % does not work on doubles; it also drops any fraction.
    RValue_InitBool(&result, int64_t(args[0].real) % 2 == 0);
}
void Sum(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    RValue_InitReal(&result, args[0].real + args[1].real);
}
RValue* g_walked = nullptr;
int32_t g_calls = 0;
// Empties the walked array on its first call.
void EmptyTheArray(RValue& result, CInstance*, CInstance*, int, RValue*) {
    ++g_calls;
    ValueArray_Resize(g_walked->arr, 0);
    RValue_InitBool(&result, true);
}

TEST_F(ArrayBuiltinsTest, CallbackBuiltIns) {
    // With an initial value an empty array simply returns it. Without one, the first element takes
    // its place, so {5} gives 5 and an empty array has nothing to return and raises.
    RValue empty = Call("array_reduce", {Ref(Array({})), Method(Sum), R(7)});
    EXPECT_EQ(empty.real, 7);
    RValue single = Call("array_reduce", {Ref(Array({5})), Method(Sum)});
    EXPECT_EQ(single.real, 5);
    RValue summed = Call("array_reduce", {Ref(Array({1, 2, 3})), Method(Sum)});
    EXPECT_EQ(summed.real, 6);
    // The last two arguments are offset and length. Length 0 visits nothing, so the initial 0
    // comes back instead of 6.
    RValue counted = Call("array_reduce", {Ref(Array({1, 2, 3})), Method(Sum), R(0), R(0), R(0)});
    EXPECT_EQ(counted.real, 0);
    EXPECT_NE(RaisedMessage([&] { Call("array_reduce", {Ref(Array({})), Method(Sum)}); })
                  .find("array_reduce :: called with both empty array and no initial value"),
              std::string::npos);

    RValue* f = Array({1, 2, 3, 4});
    // The matches are packed to the front and counted, but the length stays 4: 2 and 4 overwrite
    // the first two slots, and the old 3 and 4 remain behind them. Callers must use the returned
    // count.
    RValue kept = Call("array_filter_ext", {Ref(f), Method(IsEven)});
    EXPECT_EQ(kept.real, 2);
    EXPECT_EQ(Elements(f), (Texts{"<2>", "<4>", "<3>", "<4>"}));
    RValue filtered = Call("array_filter", {Ref(Array({1, 2, 3, 4})), Method(IsEven)});
    EXPECT_EQ(Elements(&filtered), (Texts{"<2>", "<4>"}));
    RValue_Free(&filtered);

    // With nothing to test, any answers false and all answers true. The offset 5 below is treated
    // the same way, but also writes a message.
    RValue any = Call("array_any", {Ref(Array({})), Method(IsEven)});
    RValue all = Call("array_all", {Ref(Array({})), Method(IsEven)});
    RValue found = Call("array_find_index", {Ref(Array({1, 3, 4})), Method(IsEven)});
    RValue warned = Call("array_all", {Ref(Array({1})), Method(IsEven), R(5)});
    EXPECT_EQ(any.real, 0);
    EXPECT_EQ(all.real, 1);
    EXPECT_EQ(found.real, 2);
    EXPECT_EQ(warned.real, 1);
    EXPECT_NE(output.text.find("array_all :: index is not within the array bounds.\n"), std::string::npos);

    // Every walk stops once the callback has emptied the array.
    for (const char* name : {"array_foreach", "array_filter", "array_map", "array_map_ext", "array_filter_ext",
                             "array_any", "array_copy_while", "array_reduce"}) {
        // Each built-in needs a fresh array and counter, since the previous round left the array
        // empty.
        g_walked = Array({1, 2, 3, 4, 5});
        g_calls = 0;
        RValue result = Call(name, {Ref(g_walked), Method(EmptyTheArray)});
        RValue_Free(&result);
        EXPECT_EQ(g_walked->arr->length, 0) << name;
        // The length must be read again after each callback. A walk trusting the five elements it
        // started with would call again or touch removed ones.
        EXPECT_LE(g_calls, 1) << name;
    }
}

TEST_F(ArrayBuiltinsTest, SearchesEqualityAndDistinctValues) {
    // Reals match within a tolerance: 2.000001 finds 2.
    RValue contains = Call("array_contains", {Ref(Array({1, 2, 3})), R(2.000001)});
    // Offset -1 starts at the last element, yet the result is its index in the whole array, 2.
    RValue index = Call("array_get_index", {Ref(Array({1, 2, 3})), R(3), R(-1)});
    // An empty list of wanted values counts as contained. The trailing 1 in the next calls asks
    // for all values; {1, 1, 2} then answers 0 for {1, 2} because of its repeated 1, though both
    // values occur.
    RValue noValues = Call("array_contains_ext", {Ref(Array({1})), Ref(Array({}))});
    RValue all = Call("array_contains_ext", {Ref(Array({1, 2, 3})), Ref(Array({1, 2})), R(1)});
    RValue tooMany = Call("array_contains_ext", {Ref(Array({1, 1, 2})), Ref(Array({1, 2})), R(1)});
    EXPECT_EQ(contains.real, 1);
    EXPECT_EQ(index.real, 2);
    EXPECT_EQ(noValues.real, 1);
    EXPECT_EQ(all.real, 1);
    EXPECT_EQ(tooMany.real, 0);

    RValue* nestedA = Array({1, 0});
    RValue* nestedB = Array({1, 0});
    // Slot 1 was only a placeholder. With arrays in it, the comparison has to descend, and the
    // tolerance must hold there as well.
    Array_SetElement(nestedA, Array({2}), nullptr, 1);
    Array_SetElement(nestedB, Array({2.000001}), nullptr, 1);
    RValue equal = Call("array_equals", {Ref(nestedA), Ref(nestedB)});
    RValue differ = Call("array_equals", {Ref(Array({1})), Ref(Array({1, 2}))});
    EXPECT_EQ(RValue_Kind(&equal), VALUE_BOOL);
    EXPECT_EQ(equal.real, 1);
    EXPECT_EQ(differ.real, 0);

    RValue* u = Array({1, 1, 2, 2});
    // Works in place like array_filter_ext: it returns 2 distinct values, 1 and 2 fill the front,
    // and the two old 2s stay behind them.
    RValue distinct = Call("array_unique_ext", {Ref(u)});
    EXPECT_EQ(distinct.real, 2);
    EXPECT_EQ(Elements(u), (Texts{"<1>", "<2>", "<2>", "<2>"}));

    // Results keep the order of first appearance and drop repeats. The 2 doubled in the first
    // array appears once, and the third array's reversed order has no effect.
    RValue common = Call("array_intersection", {Ref(Array({1, 2, 2, 3})), Ref(Array({2, 3, 4})), Ref(Array({3, 2}))});
    RValue joined = Call("array_union", {Ref(Array({1, 2})), Ref(Array({2, 3}))});
    RValue unique = Call("array_unique", {Ref(Array({3, 1, 3, 2, 1}))});
    EXPECT_EQ(Elements(&common), (Texts{"<2>", "<3>"}));
    EXPECT_EQ(Elements(&joined), (Texts{"<1>", "<2>", "<3>"}));
    EXPECT_EQ(Elements(&unique), (Texts{"<3>", "<1>", "<2>"}));
    RValue_Free(&common);
    RValue_Free(&joined);
    RValue_Free(&unique);
}

// Arrays that contain themselves compare by shape without running off the
// stack; nesting deeper than the compare limit is an error, not a crash.
TEST_F(ArrayBuiltinsTest, EqualityOverArraysThatContainThemselvesAndVeryDeepNesting) {
    RValue* a = Array({1, 0});
    RValue* b = Array({1, 0});
    RValue* c = Array({2, 0});
    // Puts each array into its own slot 1. Comparing a with b meets the same pair again one level
    // down, so only the first elements can decide: 1 equals 1, but 1 differs from the 2 in c.
    for (RValue* self : {a, b, c}) Array_SetElement(self, self, nullptr, 1);
    const struct {
        RValue* left;
        RValue* right;
        double equal;
    } cases[] = {{a, b, 1}, {a, a, 1}, {a, c, 0}, {c, b, 0}};
    for (const auto& pair : cases) {
        RValue answer = Call("array_equals", {Ref(pair.left), Ref(pair.right)});
        EXPECT_EQ(answer.real, pair.equal);
    }
    // Two chains of arrays, each inside the next, deeper than the limit.
    RValue* deepA = Array({});
    RValue* deepB = Array({});
    for (RValue* top : {deepA, deepB}) {
        for (int32_t i = 0; i < ARRAY_COMPARE_MAX_DEPTH + 10; ++i) {
            RValue* outer = Array({0});
            // The new outer array must take its reference before top lets go; otherwise the
            // innermost array would lose its only holder on the first pass. Afterwards top refers
            // to the new outermost level.
            Array_SetElement(outer, top, nullptr, 0);
            RValue_Free(top);
            RValue_CopyConstruct(top, outer);
        }
    }
    EXPECT_NE(RaisedMessage([&] { Call("array_equals", {Ref(deepA), Ref(deepB)}); })
                  .find("array_equals :: arrays nested deeper than 1000 levels cannot be compared"),
              std::string::npos);
    const RValue zero = R(0);
    // Overwriting the self-references breaks the cycles. Otherwise each array would hold a count
    // on itself and never be freed at teardown.
    for (RValue* self : {a, b, c}) Array_SetElement(self, &zero, nullptr, 1);
}

// Each level holds the level below twice: 2^60 paths over 61 arrays per side.
// Compared pair by pair, the answer comes at once; a difference at the
// bottom is still found.
TEST_F(ArrayBuiltinsTest, EqualityOverSharedSubArraysIsComparedOncePerPair) {
    auto ladder = [&](double bottom) {
        RValue* top = Array({bottom});
        for (int32_t level = 0; level < 60; ++level) {
            RValue* outer = Array({0, 0});
            // Both slots receive the same array, not two equal ones; this sharing is what
            // multiplies the paths.
            Array_SetElement(outer, top, nullptr, 0);
            Array_SetElement(outer, top, nullptr, 1);
            top = outer;
        }
        return top;
    };
    RValue* left = ladder(1);
    RValue* right = ladder(1);
    RValue* other = ladder(2);
    EXPECT_EQ(Call("array_equals", {Ref(left), Ref(right)}).real, 1);
    // The ladders differ only in the bottom value, 60 levels down. Remembering compared pairs must
    // not turn that difference into a match.
    EXPECT_EQ(Call("array_equals", {Ref(left), Ref(other)}).real, 0);
}

TEST_F(ArrayBuiltinsTest, CreateReverseConcatAndShuffle) {
    RValue three = Call("array_create", {R(3)});
    // A negative size gives an empty array, not an error, and array_length of a non-array is 0.
    RValue none = Call("array_create", {R(-2)});
    RValue concat = Call("array_concat", {Ref(Array({1})), Ref(Array({2, 3}))});
    // The range visits indices 3, 2, 1. Reversing the visited values 4, 3, 2 gives 2, 3, 4, so a
    // backward range returns them in array order.
    RValue reversed = Call("array_reverse", {Ref(Array({1, 2, 3, 4})), R(-1), R(-3)});
    RValue length = Call("array_length", {R(5)});
    EXPECT_EQ(Elements(&three), (Texts{"<0>", "<0>", "<0>"}));
    EXPECT_EQ(none.arr->length, 0);
    EXPECT_EQ(Elements(&concat), (Texts{"<1>", "<2>", "<3>"}));
    EXPECT_EQ(Elements(&reversed), (Texts{"<2>", "<3>", "<4>"}));
    EXPECT_EQ(length.real, 0);
    for (RValue* value : {&three, &none, &concat, &reversed}) RValue_Free(value);

    RValue* five = Array({0, 1, 2, 3, 4});
    RValue shuffled = Call("array_shuffle", {Ref(five), R(-1), R(-3)});
    ASSERT_EQ(shuffled.arr->length, 3);
    // The order is random, so only membership is checked: the range covers indices 4, 3 and 2, and
    // three elements with three marks mean none came twice. The source array must stay unchanged.
    std::vector<bool> seen(5, false);
    for (int32_t i = 0; i < 3; ++i) seen[size_t(shuffled.arr->items[i].real)] = true;
    EXPECT_EQ(seen, (std::vector<bool>{false, false, true, true, true}));
    EXPECT_EQ(Elements(five), (Texts{"<0>", "<1>", "<2>", "<3>", "<4>"}));
    RValue_Free(&shuffled);
}

}  // namespace
