// Script-facing array built-ins: creating, measuring, copying, editing,
// sorting, shuffling and reversing arrays, and the element entry points
// compiled code uses for arrays of arrays. The table at the end enters the
// whole family, the callback, search and set built-ins of
// builtins_array_walk.cpp included.
#include "runner/lib/builtins_array.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/owned_values.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/lib/array_range.h"
#include "runner/lib/array_support.h"
#include "runner/lib/builtin_table.h"
#include "runner/lib/merge_sort.h"
#include "runner/lib/random.h"
#include "runner/vm/vm_call.h"

// Implements the array built-ins that scripts call by name, working on the ValueArray record
// behind an argument. Functions that answer a new array call ArrayResult_New first, so an early
// return still leaves an empty array in result. Element stores go through the Array_SetElement
// calls, which can grow the array, while shifts, swaps and sorts move whole slots as raw bytes and
// leave references alone. The owner token, the last index error and the comparator stack are
// shared state; scope objects restore the token and the stack on exit, and the index error is
// cleared before each reported operation.
ValueArray* ArrayResult_New(RValue& result) {
    ValueArray* record = ValueArray_Create();
    record->ownerToken = Array_CurrentOwnerToken;
    result.arr = record;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    ZQObjectBase* owner = OwnerStack_Depth() > 0 ? OwnerStack_Top() : nullptr;
    // The barrier names the object that now refers to the new array: the top of the owner stack,
    // or the global object when the stack is empty or its top is null.
    GC_WriteBarrier(owner != nullptr ? owner : GC_GlobalObject(), record->owner);
    return record;
}

// Follows one level only. A null pointer comes back as the value itself, so callers still have to
// test the kind of what they get.
RValue* Array_FollowReference(RValue* value) {
    if (RValue_Kind(value) == VALUE_PTR && value->ptr != nullptr) return static_cast<RValue*>(value->ptr);
    return value;
}

namespace {

bool IsArrayWithRecord(const RValue* value) { return RValue_Kind(value) == VALUE_ARRAY && value->arr != nullptr; }

// Moves whole slots: the 16-byte records travel, no reference changes.
void MoveSlots(RValue* to, const RValue* from, int32_t count) {
    if (count > 0) std::memmove(static_cast<void*>(to), from, static_cast<size_t>(count) * sizeof(RValue));
}

void ZeroSlots(RValue* at, int32_t count) {
    if (count > 0) std::memset(static_cast<void*>(at), 0, static_cast<size_t>(count) * sizeof(RValue));
}

// Swapping a slot with itself changes nothing, which ShuffleBlock relies on when it draws the same
// position twice.
void SwapSlots(RValue* a, RValue* b) {
    const RValue t = *a;
    *a = *b;
    *b = t;
}

// Leaves a valid undefined value behind, so the slot no longer carries the reference that was just
// given up.
void ReleaseToUndefined(RValue* value) {
    RValue_Free(value);
    RValue_InitUndefined(value);
}

}  // namespace

// Null stands for both a missing array and a refused offset. Offset 0 is not checked, so an empty
// array passes with range.count 0, and callers must expect that count.
ValueArray* Array_ReadWithRange(int argc, RValue* args, bool mutableArray, const char* name, ArrayRange* range) {
    ValueArray* record = Arg_GetArray(args, argc, 0, mutableArray);
    if (record == nullptr) return nullptr;
    if (!ArrayRange_Read(args, argc, 1, record->length, name, ArrayBounds::kNonZeroOffset, false, range)) return nullptr;
    return record;
}

namespace {

// Anything that is not an array measures 0 instead of raising an error.
void F_ArrayLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const bool isArray = argc > 0 && IsArrayWithRecord(&args[0]);
    RValue_InitReal(&result, isArray ? args[0].arr->length : 0.0);
}

// Measures one row, since rows may differ in length. An index out of range, or an element that is
// not an array, gives 0.
void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    if (argc < 2 || !IsArrayWithRecord(&args[0])) return;
    const int32_t index = Arg_GetInt32(args, argc, 1);
    const ValueArray* record = args[0].arr;
    if (index < 0 || index >= record->length) return;
    const RValue* element = &record->items[index];
    if (IsArrayWithRecord(element)) RValue_InitReal(&result, element->arr->length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const bool isArray = argc == 1 && IsArrayWithRecord(&args[0]);
    RValue_InitReal(&result, isArray ? args[0].arr->length : 0.0);
}

void F_ArrayCreate(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* record = ArrayResult_New(result);
    if (argc <= 0) return;
    const int32_t size = Arg_GetInt32(args, argc, 0);
    ArrayGrowthName growth("array_create");
    // The array is already in result, so a size of 0 or less answers an empty array. Without a
    // value argument the elements stay as ValueArray_Resize left them.
    if (size <= 0 || !ValueArray_Resize(record, size)) return;
    if (argc < 2) return;
    // The value is shared, not cloned: an array value gives every element
    // the same inner array.
    for (int32_t i = 0; i < size; ++i) Array_SetElementNoCopy(&result, &args[1], self, i);
}

// Stores in visiting order, so a negative count reverses: with source [a, b, c, d], offset 3 and
// count -2, d lands at destIndex and c right after it. The source offset is clamped without a
// warning, because kNone skips the bounds check.
void F_ArrayCopy(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc != 5) {
        Core_RaiseError("array_copy :: takes 5 arguments");
        return;
    }
    ValueArray* dest = Arg_GetArray(args, argc, 0, true);
    if (dest == nullptr) return;
    double destIndex = Arg_GetReal(args, argc, 1);
    ValueArray* source = Arg_GetArray(args, argc, 2, false);
    if (source == nullptr) return;
    ArrayRange range;
    ArrayRange_Make(source->length, Arg_GetReal(args, argc, 3), Arg_GetReal(args, argc, 4), ArrayBounds::kNone,
                    &range);
    if (range.count == 0) return;
    // A negative destination counts from the end and stops at the front: with 5 elements, -2
    // becomes 3 and -9 becomes 0.
    if (destIndex < 0) destIndex = std::fmax(destIndex + dest->length, 0.0);
    // Written as a negated comparison so that a NaN index is refused as well. Past this point
    // destIndex + k fits an int32_t, which the cast below needs.
    if (!(destIndex + range.count <= static_cast<double>(INT32_MAX))) {
        Core_RaiseError("array_copy :: index is not within the array bounds.");
        return;
    }
    ArrayGrowthName growth("array_copy");
    // The whole source block is read before the first store, so a copy
    // within one array whose blocks overlap keeps the source values.
    OwnedValues block(range.count);
    for (int32_t k = 0; k < range.count; ++k) RValue_CopyConstruct(&block.values[k], &source->items[range.At(k)]);
    RValue* destValue = &args[0];
    // The highest index is stored first, so that a destination that is too short grows once.
    for (int32_t k = range.count - 1; k >= 0; --k) {
        Array_SetElementNoCopy(destValue, &block.values[k], self, static_cast<int32_t>(destIndex + k));
    }
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr) return;
    ArrayGrowthName growth("array_resize");
    ValueArray_Resize(record, Arg_GetInt32(args, argc, 1));
}

void F_ArrayPush(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr) return;
    record->flags |= ARRAY_FLAG_GROW;
    // The array's own token is current during the stores, so that they write to this array in
    // place.
    ArrayOwnerTokenScope token(record);
    ArrayGrowthName growth("array_push");
    // Taken before the first store, which already changes the length. With length 3 and the values
    // 7 and 8, 8 goes to slot 4 and then 7 to slot 3.
    const int32_t length = record->length;
    // The last value first, so that the array grows once.
    for (int32_t k = argc - 2; k >= 0; --k) Array_SetElement(&args[0], &args[1 + k], self, length + k);
}

// An empty array leaves result as it came in. Otherwise result takes the value before the slot
// gives up its reference; the other way round, a value held only by the array would be gone before
// it could be returned.
void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr || record->length == 0) return;
    RValue* last = &record->items[record->length - 1];
    RValue_Assign(&result, last);
    ReleaseToUndefined(last);
    --record->length;
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr || record->length == 0) return;
    RValue_Assign(&result, &record->items[0]);
    RValue_Free(&record->items[0]);
    MoveSlots(record->items, record->items + 1, record->length - 1);
    // After the move this slot still holds the same bytes as the one before it. It is overwritten
    // without a release, since RValue_Free here would drop a reference that the moved element now
    // owns.
    RValue_InitUnset(&record->items[record->length - 1]);
    --record->length;
}

// A negative index counts from the end and is clamped at the front: with 4 elements, -1 inserts
// before the last one and -9 becomes 0. At or past the end nothing shifts, and the stores
// themselves grow the array.
void F_ArrayInsert(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc < 3) {
        Core_RaiseError("array_insert :: takes at least 3 arguments.");
        return;
    }
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr) return;
    const int32_t length = record->length;
    int32_t index = Arg_GetInt32(args, argc, 1);
    if (index < -length) index = -length;
    if (index < 0) index += length;
    const int32_t k = argc - 2;
    // Keeps the highest slot written, index + k - 1, inside int32_t.
    if (index > INT32_MAX - k) {
        Core_RaiseError("array_insert :: index %d is past the largest array", index);
        return;
    }
    ArrayGrowthName growth("array_insert");
    if (index < length) {
        if (!ValueArray_Resize(record, length + k)) return;
        MoveSlots(record->items + index + k, record->items + index, length - index);
        // The opened gap still holds byte copies of slots that moved up; zeroing it keeps one slot
        // per reference before the stores overwrite the gap. With length 4, index 1 and 2 values,
        // slots 1 to 3 move to 3 to 5 and slots 1 and 2 are zeroed.
        ZeroSlots(record->items + index, k);
    }
    ArrayOwnerTokenScope token(record);
    // Runs from the last value to the first, so that an index past the end also grows the array
    // once.
    for (int32_t i = k - 1; i >= 0; --i) Array_SetElement(&args[0], &args[2 + i], self, index + i);
}

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) {
        Core_RaiseError("array_delete :: takes 3 arguments.");
        return;
    }
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr) return;
    ArrayRange range;
    // kEveryOffset means that deleting at offset 0 of an empty array gives the bounds warning too,
    // unlike the built-ins that use Array_ReadWithRange.
    if (!ArrayRange_Read(args, argc, 1, record->length, "array_delete", ArrayBounds::kEveryOffset, false, &range)) {
        return;
    }
    if (range.count == 0) return;
    // A backward walk is turned into its block, as the order of deletion does not matter. Length
    // 6, offset 4, count -2 covers slots 3 and 4: both are released, slot 5 moves to 3, slots 4
    // and 5 are zeroed, and the length becomes 4.
    const int32_t first = range.BlockFirst();
    for (int32_t i = first; i < first + range.count; ++i) ReleaseToUndefined(&record->items[i]);
    const int32_t behind = record->length - (first + range.count);
    // When elements follow the block, the move leaves stale copies of them or released slots at
    // the end, hence the zeroing. When none follow, the released slots simply fall outside the new
    // length as undefined values.
    if (behind > 0) {
        MoveSlots(record->items + first, record->items + first + range.count, behind);
        ZeroSlots(record->items + record->length - range.count, range.count);
    }
    record->length -= range.count;
}

// One running sort with a script comparator; nested sorts push their own.
struct SortComparator {
    // Owned by the entry: copied in on push and freed on pop, so the method stays alive for the
    // whole sort even if the script drops its own reference meanwhile.
    RValue method;
    CInstance* self;
    CInstance* other;
};
// CallTopComparator reads the back entry, so pushes and pops have to nest exactly as the sorts do;
// SortComparatorScope ties them to a block for that reason.
std::vector<SortComparator> ArraySortComparatorStack;

// Pushes the comparator for the length of one sort; popped on every exit.
class SortComparatorScope {
public:
    SortComparatorScope(const RValue* method, CInstance* self, CInstance* other) {
        SortComparator entry{};
        RValue_CopyConstruct(&entry.method, method);
        entry.self = self;
        entry.other = other;
        ArraySortComparatorStack.push_back(entry);
    }
    ~SortComparatorScope() {
        RValue_Free(&ArraySortComparatorStack.back().method);
        ArraySortComparatorStack.pop_back();
    }
    SortComparatorScope(const SortComparatorScope&) = delete;
    SortComparatorScope& operator=(const SortComparatorScope&) = delete;
};

// The top comparator's answer for (a, b), truncated to an integer.
int32_t CallTopComparator(const RValue* a, const RValue* b) {
    // Copied out: a nested sort pushes onto the stack during the call.
    const SortComparator top = ArraySortComparatorStack.back();
    // Slots 0 and 1 hold the elements, 2 the answer and 3 the method. They are counted copies, so
    // the values outlive a comparator that overwrites or removes them in the array, and all four
    // are released when the call ends.
    OwnedValues call(4);
    RValue_CopyConstruct(&call.values[0], a);
    RValue_CopyConstruct(&call.values[1], b);
    RValue_CopyConstruct(&call.values[3], &top.method);
    RValue* argv[2] = {&call.values[0], &call.values[1]};
    VM_CallMethod(top.self, top.other, &call.values[2], 2, &call.values[3], argv);
    // Truncation turns small fractions into ties: -0.5 becomes 0, so a is not placed before b. A
    // comparator has to answer -1 or less for that.
    return RValue_ToInt32(&call.values[2]);
}

// Sorts the record's slots by `before`, which compares two elements. The
// order is worked out on positions first and the slots are moved once at
// the end, so a comparison that raises leaves the array as it was, and a
// comparator that changes the array's length leaves it as the comparator did.
template <typename Before>
void SortSlots(ValueArray* record, Before before) {
    const int32_t length = record->length;
    std::vector<int32_t> order(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) order[static_cast<size_t>(i)] = i;
    MergeSort_Bounded(order.data(), order.size(), [record, length, &before](int32_t a, int32_t b) {
        // Once the length has changed, a and b may lie past the last slot. The remaining
        // comparisons then answer false without touching items, and the check after the sort drops
        // the result.
        if (record->length != length) return false;
        return before(&record->items[a], &record->items[b]);
    });
    if (record->length != length) return;
    std::vector<RValue> sorted(static_cast<size_t>(length));
    // The order holds each position once, so each record is copied once and no reference is gained
    // or lost. Sorting [30, 10, 20] upwards gives the order [1, 2, 0] and the slots [10, 20, 30].
    for (int32_t i = 0; i < length; ++i) sorted[static_cast<size_t>(i)] = record->items[order[static_cast<size_t>(i)]];
    MoveSlots(record->items, sorted.data(), length);
}

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, true);
    if (record == nullptr) return;
    // A bool selects the built-in comparison, true for ascending. Any other second argument has to
    // resolve to a method; if it does not, the array stays unsorted.
    if (argc > 1 && RValue_Kind(&args[1]) == VALUE_BOOL) {
        const bool ascending = args[1].real != 0.0;
        SortSlots(record, [ascending](const RValue* a, const RValue* b) {
            const int32_t order = RValue_Compare(a, b, Math_Epsilon, false);
            // Descending negates the comparison's answer, so elements that compare equal give
            // false in both directions and neither claims to come first.
            return ascending ? order < 0 : -order < 0;
        });
        return;
    }
    const RValue* method = Arg_GetMethod(args, argc, 1, self, other);
    if (method == nullptr) return;
    // Must exist before the sort starts: the lambda below captures nothing and finds its
    // comparator on the stack.
    SortComparatorScope comparator(method, self, other);
    SortSlots(record, [](const RValue* a, const RValue* b) { return CallTopComparator(a, b) < 0; });
}

// 8 × count swaps of whole slots at positions drawn from the generator.
void ShuffleBlock(RValue* block, int32_t count) {
    if (count <= 0) return;
    // The counter is 64-bit because 8 × count passes INT32_MAX from a count of 268435456 on. Five
    // elements take 40 swaps and 80 draws; changing the factor would change both the order a given
    // seed produces and the random numbers drawn afterwards.
    for (int64_t i = 0; i < int64_t{8} * count; ++i) {
        const uint32_t a = Random_Int(count);
        const uint32_t b = Random_Int(count);
        SwapSlots(&block[a], &block[b]);
    }
}

// Shuffles a new array and leaves the source as it was. A refused offset or an empty range answers
// the empty array made on the first line.
void F_ArrayShuffle(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* shuffled = ArrayResult_New(result);
    ArrayRange range;
    const ValueArray* record = Array_ReadWithRange(argc, args, false, "array_shuffle", &range);
    if (record == nullptr) return;
    if (range.count == 0 || !ValueArray_Resize(shuffled, range.count)) return;
    // The sign of the count plays no part here: the covered block is copied in array order, since
    // shuffling follows anyway.
    const int32_t first = range.BlockFirst();
    for (int32_t i = range.count - 1; i >= 0; --i) {
        Array_SetElementNoCopy(&result, &record->items[first + i], self, i);
    }
    ShuffleBlock(shuffled->items, shuffled->length);
}

// Works in place on the covered block; slots outside it keep their positions, and result is not
// written.
void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    ArrayRange range;
    ValueArray* record = Array_ReadWithRange(argc, args, true, "array_shuffle_ext", &range);
    if (record == nullptr) return;
    if (range.count > 0) ShuffleBlock(record->items + range.BlockFirst(), range.count);
}

// An empty array leaves result as it came in, and so does F_ArrayLast.
void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const ValueArray* record = Arg_GetArray(args, argc, 0, false);
    if (record != nullptr && record->length > 0) RValue_Assign(&result, &record->items[0]);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const ValueArray* record = Arg_GetArray(args, argc, 0, false);
    if (record != nullptr && record->length > 0) RValue_Assign(&result, &record->items[record->length - 1]);
}

// Reverses the visiting order, not the array order. With [a, b, c, d], offset 3 and count -2 the
// walk visits d, c, and the answer is [c, d].
void F_ArrayReverse(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* reversed = ArrayResult_New(result);
    ArrayRange range;
    const ValueArray* record = Array_ReadWithRange(argc, args, false, "array_reverse", &range);
    if (record == nullptr) return;
    if (range.count == 0 || !ValueArray_Resize(reversed, range.count)) return;
    for (int32_t i = 0; i < range.count; ++i) {
        Array_SetElementNoCopy(&result, &record->items[range.At(i)], self, range.count - 1 - i);
    }
}

// Answers how many elements the range covered, and 0 when the array or the offset was refused.
void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ArrayRange range;
    ValueArray* record = Array_ReadWithRange(argc, args, true, "array_reverse_ext", &range);
    if (record == nullptr) return;
    RValue* block = record->items + range.BlockFirst();
    // Swaps from both ends towards the middle. A count of 5 swaps 0 with 4 and 1 with 3 and leaves
    // 2 where it is.
    for (int32_t i = 0; i < range.count / 2; ++i) SwapSlots(&block[i], &block[range.count - 1 - i]);
    RValue_InitReal(&result, range.count);
}

void F_ArrayConcat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* joined = ArrayResult_New(result);
    if (argc < 2) {
        Core_RaiseError("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    // Summed in 64 bits so that the total cannot wrap before it is tested against INT32_MAX. This
    // pass also checks the arguments, so one that is not an array ends the call before any element
    // has been copied.
    int64_t total = 0;
    for (int32_t i = 0; i < argc; ++i) {
        const ValueArray* record = Arg_GetArray(args, argc, i, false);
        if (record == nullptr) return;
        total += record->length;
    }
    if (total == 0) return;
    if (total > INT32_MAX || !ValueArray_Resize(joined, static_cast<int32_t>(total))) return;
    int32_t at = static_cast<int32_t>(total);
    for (int32_t i = argc - 1; i >= 0; --i) {
        // The record can be read without a test, because the first pass accepted this argument.
        const ValueArray* record = args[i].arr;
        // Fills from the back, with at counting down from the total: for [1, 2] and [3], 3 goes to
        // slot 2, 2 to slot 1 and 1 to slot 0.
        for (int32_t j = record->length - 1; j >= 0; --j) Array_SetElementNoCopy(&result, &record->items[j], self, --at);
    }
}

// Clears the index error before an element operation that reports it.
void ClearIndexError() { ArrayIndexError.raised = 0; }

// Raises array_get's index error when the read left one.
void RaiseGetIndexError() {
    if (ArrayIndexError.raised) {
        Core_RaiseError("array_get :: Index [%d] out of range [%d]", ArrayIndexError.index, ArrayIndexError.length);
    }
}

// Raises "<name> :: variable Index [i] out of range [n]" when the element
// operation left an index error; answers whether it did.
bool RaiseIndexError(const char* name) {
    if (!ArrayIndexError.raised) return false;
    Core_RaiseError("%s :: variable Index [%d] out of range [%d]", name, ArrayIndexError.index, ArrayIndexError.length);
    return true;
}

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_ARRAY) {
        const uint32_t kind = argc > 0 ? args[0].kind : VALUE_UNDEFINED;
        Core_RaiseError("array_get :: argument 0 is not an array %d(%08x)", kind, kind);
        return;
    }
    if (args[0].arr == nullptr) {
        Core_RaiseError("array_get :: takes 2 arguments");
        return;
    }
    // The sign bit is cleared: -1 reads as 2147483647, out of range.
    const int32_t index = Arg_GetInt32(args, argc, 1) & INT32_MAX;
    // The error record is global and reporting does not reset it, so without this an earlier
    // call's error would be raised again after a good read.
    ClearIndexError();
    Array_ReadElement(&result, &args[0], self, index, false, false);
    RaiseGetIndexError();
}

// Differs from array_get in two ways: it follows a pointer-kind argument to the array it names,
// and it passes a negative index on unchanged. An optional third argument marks a read that
// prepares a write.
void F_ArrayGetInternal(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue* target = argc > 0 ? Array_FollowReference(&args[0]) : nullptr;
    if (target == nullptr || RValue_Kind(target) != VALUE_ARRAY) {
        const uint32_t kind = target != nullptr ? target->kind : VALUE_UNDEFINED;
        Core_RaiseError("array_get :: argument 0 is not an array %d(%08x)", kind, kind);
        return;
    }
    if (target->arr == nullptr) {
        Core_RaiseError("array_get :: takes 2 arguments");
        return;
    }
    const int32_t index = Arg_GetInt32(args, argc, 1);
    const bool forWrite = argc > 2 && Arg_GetBool(args, argc, 2);
    ClearIndexError();
    Array_ReadElement(&result, target, self, index, forWrite, false);
    RaiseGetIndexError();
}

// Row i of a 2-D access (for a write: made an array and the outer array
// grown as needed), or null after raising the index or row error. The read
// goes into rowSlot, which the caller owns.
RValue* ReadRow(RValue* target, CInstance* self, int32_t i, bool forWrite, RValue* rowSlot, const char* name,
                const char* rowName) {
    ClearIndexError();
    Array_ReadElement(rowSlot, target, self, i, forWrite, forWrite);
    if (RaiseIndexError(name)) return nullptr;
    // The row can come back as a reference or directly in rowSlot. In the second case the returned
    // pointer is rowSlot itself, so callers may use it only while their slot lives.
    RValue* rowValue = Array_FollowReference(rowSlot);
    if (!IsArrayWithRecord(rowValue)) {
        Core_RaiseError("%s :: first referenced entry is not an array", rowName);
        return nullptr;
    }
    return rowValue;
}

// Reads the row first and then the element in it, each with its own index check. The outer array's
// token stays current over both reads.
void F_ArrayGet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue* target = argc > 0 ? Array_FollowReference(&args[0]) : nullptr;
    const bool isArray = target != nullptr && IsArrayWithRecord(target);
    if (argc != 3 || !isArray) {
        Core_RaiseError(isArray ? "array_get_2D :: takes 3 arguments" : "array_get_2D :: argument 0 is not an array");
        return;
    }
    const int32_t i = Arg_GetInt32(args, argc, 1);
    const int32_t j = Arg_GetInt32(args, argc, 2);
    ArrayOwnerTokenScope token(target->arr);
    OwnedValues row(1);
    RValue* rowValue = ReadRow(target, self, i, false, &row.values[0], "array_get_2d", "array_get_2D");
    if (rowValue == nullptr) return;
    Array_ReadElement(&result, rowValue, self, j, false, false);
    RaiseIndexError("array_get_2d");
}

// Decides what the call answers. Replacing 4 by 5 answers 5 with kPre and 4 with kPost, while
// kPlain leaves result alone.
enum class SetForm { kPlain, kPre, kPost };

// array_set and its pre and post forms.
void SetElement(RValue& result, CInstance* self, int argc, RValue* args, SetForm form, const char* name) {
    RValue* target = argc > 0 ? Array_FollowReference(&args[0]) : nullptr;
    const bool isArray = target != nullptr && IsArrayWithRecord(target);
    if (argc != 3 || !isArray) {
        const bool givenArray = argc > 0 && RValue_Kind(form == SetForm::kPlain ? &args[0] : target) == VALUE_ARRAY;
        if (givenArray) {
            Core_RaiseError("%s :: takes 3 arguments", name);
        } else {
            Core_RaiseError("%s :: argument 0 is not an array", name);
        }
        return;
    }
    const int32_t index = Arg_GetInt32(args, argc, 1);
    ClearIndexError();
    ArrayGrowthName growth(name);
    if (form == SetForm::kPost) {
        // The old value is read first; a failed read stores nothing, so the
        // post form never grows the array.
        Array_ReadElement(&result, target, self, index, false, false);
        if (!ArrayIndexError.raised) Array_SetElementNoCopy(target, &args[2], self, index);
    } else {
        Array_SetElementNoCopy(target, &args[2], self, index);
        // Assigned before the index check below, whereas the 2-D pre form fills result only after
        // its store has passed that check.
        if (form == SetForm::kPre) RValue_Assign(&result, &args[2]);
    }
    RaiseIndexError(name);
}

void F_ArraySet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement(result, self, argc, args, SetForm::kPlain, "array_set");
}
void F_ArraySetPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement(result, self, argc, args, SetForm::kPre, "array_set_pre");
}
void F_ArraySetPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement(result, self, argc, args, SetForm::kPost, "array_set_post");
}

// array_set_2D and its pre and post forms; name is the lower-case name of the
// messages, rowName the one of the row error.
void SetElement2D(RValue& result, CInstance* self, int argc, RValue* args, SetForm form, const char* name,
                  const char* rowName) {
    RValue* target = argc > 0 ? Array_FollowReference(&args[0]) : nullptr;
    const bool isArray = target != nullptr && RValue_Kind(target) == VALUE_ARRAY;
    if (argc != 4 || !isArray) {
        if (isArray) {
            Core_RaiseError("%s :: takes 4 arguments", name);
        } else {
            Core_RaiseError("%s :: argument 0 is not an array", name);
        }
        return;
    }
    // Ends the call before the record is used: the token scope below reads its ownerToken. The
    // plain and pre forms return without a message.
    if (target->arr == nullptr) {
        if (form == SetForm::kPost) Core_RaiseError("%s :: argument 0 is not an array", name);
        return;
    }
    const int32_t i = Arg_GetInt32(args, argc, 1);
    const int32_t j = Arg_GetInt32(args, argc, 2);
    ArrayOwnerTokenScope token(target->arr);
    ArrayGrowthName growth(name);
    OwnedValues row(1);
    RValue* rowValue = ReadRow(target, self, i, true, &row.values[0], name, rowName);
    if (rowValue == nullptr) return;
    // The old element is read before the store below replaces it.
    if (form == SetForm::kPost) {
        Array_ReadElement(&result, rowValue, self, j, false, false);
        // ReadRow may already have grown the outer array or made the row by now. A bad column
        // stops the store but does not undo that.
        if (RaiseIndexError(name)) return;
    }
    Array_SetElementNoCopy(rowValue, &args[3], self, j);
    if (RaiseIndexError(name)) return;
    if (form == SetForm::kPre) RValue_Assign(&result, &args[3]);
}

void F_ArraySet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement2D(result, self, argc, args, SetForm::kPlain, "array_set_2d", "array_set_2D");
}
void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement2D(result, self, argc, args, SetForm::kPre, "array_set_2d_pre", "array_set_2D_pre");
}
void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    SetElement2D(result, self, argc, args, SetForm::kPost, "array_set_2d_post", "array_set_2D_post");
}

// Sets the token with no scope around it, so it stays current until something sets it again.
// ArrayResult_New stamps it on new arrays, and ArrayOwnerTokenScope swaps it out for a while and
// then puts it back.
void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Array_CurrentOwnerToken = Arg_GetInt64(args, argc, 0);
}

}  // namespace

// Each row gives the script name, the argument count and the handler. For the handlers defined
// above, -1 goes with those that accept a varying number of arguments, such as array_push. Two
// names may share one handler, as array_length and array_length_1d do.
static const LibBuiltinEntry kArrayBuiltins[] = {
    {"array_length", 1, F_ArrayLength},
    {"array_length_1d", 1, F_ArrayLength},
    {"array_length_2d", 2, F_ArrayLength2D},
    {"array_height_2d", 1, F_ArrayHeight2D},
    {"@@array_get@@", 2, F_ArrayGetInternal},
    {"array_get", 2, F_ArrayGet},
    {"array_set", 3, F_ArraySet},
    {"array_set_pre", 3, F_ArraySetPre},
    {"array_set_post", 3, F_ArraySetPost},
    {"@@array_get_2D@@", 2, F_ArrayGet2D},
    {"array_set_2D", 3, F_ArraySet2D},
    {"array_set_2D_pre", 3, F_ArraySet2DPre},
    {"array_set_2D_post", 3, F_ArraySet2DPost},
    {"array_equals", 2, F_ArrayEquals},
    {"array_create", -1, F_ArrayCreate},
    {"array_copy", 5, F_ArrayCopy},
    {"array_resize", 2, F_ArrayResize},
    {"array_push", -1, F_ArrayPush},
    {"array_pop", 1, F_ArrayPop},
    {"array_shift", 1, F_ArrayShift},
    {"array_insert", -1, F_ArrayInsert},
    {"array_delete", 3, F_ArrayDelete},
    {"array_sort", 2, F_ArraySort},
    {"array_shuffle", -1, F_ArrayShuffle},
    {"array_shuffle_ext", -1, F_ArrayShuffleExt},
    {"array_first", 1, F_ArrayFirst},
    {"array_last", 1, F_ArrayLast},
    {"array_create_ext", 2, F_ArrayCreateExt},
    {"array_find_index", -1, F_ArrayFindIndex},
    {"array_get_index", -1, F_ArrayGetIndex},
    {"array_contains", -1, F_ArrayContains},
    {"array_contains_ext", -1, F_ArrayContainsExt},
    {"array_any", -1, F_ArrayAny},
    {"array_all", -1, F_ArrayAll},
    {"array_foreach", -1, F_ArrayForeach},
    {"array_reduce", -1, F_ArrayReduce},
    {"array_filter", -1, F_ArrayFilter},
    {"array_filter_ext", -1, F_ArrayFilterExt},
    {"array_map", -1, F_ArrayMap},
    {"array_map_ext", -1, F_ArrayMapExt},
    {"array_copy_while", -1, F_ArrayCopyWhile},
    {"array_unique", -1, F_ArrayUnique},
    {"array_unique_ext", -1, F_ArrayUniqueExt},
    {"array_reverse", -1, F_ArrayReverse},
    {"array_reverse_ext", -1, F_ArrayReverseExt},
    {"array_concat", -1, F_ArrayConcat},
    {"array_union", -1, F_ArrayUnion},
    {"array_intersection", -1, F_ArrayIntersection},
    {"@@array_set_owner@@", 1, F_ArraySetOwner},
};

void Builtins_Array_Register() { LibBuiltins_AddAll(kArrayBuiltins); }
