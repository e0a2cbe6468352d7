// Script-facing array built-ins that call a script function for each element
// (testing, finding, visiting, filtering, mapping, reducing, creating), that
// search for values or compare arrays, and that build sets of distinct
// values. A callback may change the array it walks: the length is read again
// before every element and the walk ends at the array's end.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/hash_map.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/owned_values.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/lib/array_range.h"
#include "runner/lib/array_support.h"
#include "runner/lib/builtins_array.h"

namespace {

// The pairs of arrays being compared, outermost first. A pair met again on
// this chain is a cycle: it is taken as equal while the rest is compared,
// so arrays that contain themselves compare by their shape and end. Pairs
// already found equal are remembered, so arrays that share sub-arrays many
// times over are compared once per pair, not once per path.
struct CompareChain {
    struct PairHash {
        // The address pair is the key, so nothing inside the arrays is read here. Only the first
        // address is multiplied, which makes the hash depend on order: a plain XOR would give (a,
        // b) and (b, a) the same value.
        size_t operator()(const std::pair<const ValueArray*, const ValueArray*>& p) const {
            const auto a = reinterpret_cast<uintptr_t>(p.first), b = reinterpret_cast<uintptr_t>(p.second);
            return std::hash<uintptr_t>()(a * 0x9E3779B97F4A7C15ull ^ b);
        }
    };
    // One slot for each level that may be open at once. CompareOnChain checks depth against the
    // same constant before it writes, so changing one bound without the other would break the
    // array's limit.
    const ValueArray* pairs[ARRAY_COMPARE_MAX_DEPTH][2];
    // The number of pairs now open and also the next free slot. Entries at or above it are
    // leftovers from finished sub-arrays, and Holds ignores them.
    int32_t depth = 0;
    // Once set it stays set. The level that sets it also answers 1, which ends the loop of each
    // level above, so a true flag comes with an unequal answer.
    bool tooDeep = false;
    std::unordered_set<std::pair<const ValueArray*, const ValueArray*>, PairHash> equal;

    // The order of the pair matters: (a, b) on the chain does not stand for (b, a). The scan is
    // linear in the current depth, at most ARRAY_COMPARE_MAX_DEPTH steps.
    bool Holds(const ValueArray* a, const ValueArray* b) const {
        for (int32_t i = 0; i < depth; ++i)
            if (pairs[i][0] == a && pairs[i][1] == b) return true;
        return false;
    }
};

// Recursive step of ValueArray_Compare. The cheap answers come first, then the pair is pushed on
// the chain, its slots are compared until one differs, and the pair is popped. For [1, [2, 3]]
// against [1, [2, 4]], slot 0 agrees, slot 1 recurses, 3 differs from 4, and the 1 travels
// straight back up.
int32_t CompareOnChain(CompareChain& chain, const ValueArray* a, const ValueArray* b) {
    // The same array equals itself without a look at its elements, and two null pointers count as
    // equal too. The next test can therefore treat a single null as a difference.
    if (a == b) return 0;
    // The lengths must agree here, because the loop below is bounded by a's length alone and
    // indexes b with the same counter.
    if (a == nullptr || b == nullptr || a->length != b->length) return 1;
    // This has to come before the depth test: an array that contains itself is recognised on its
    // second visit and so does not run up to the limit.
    if (chain.Holds(a, b) || chain.equal.count({a, b}) != 0) return 0;
    // The outermost pair takes slot 0, so 1000 pairs can be open and a further nested pair is
    // refused. The test also keeps the two writes below inside pairs.
    if (chain.depth >= ARRAY_COMPARE_MAX_DEPTH) {
        chain.tooDeep = true;
        return 1;
    }
    chain.pairs[chain.depth][0] = a;
    chain.pairs[chain.depth][1] = b;
    ++chain.depth;
    int32_t answer = 0;
    for (int32_t i = 0; i < a->length && answer == 0; ++i) {
        // The sides are swapped on purpose, as the comparison of plain values takes b's element as
        // its left operand.
        const RValue* left = &b->items[i];
        const RValue* right = &a->items[i];
        if (RValue_Kind(left) == VALUE_ARRAY && RValue_Kind(right) == VALUE_ARRAY) {
            // Swapped back for the recursion, so a's descendants stay first in the pair. Otherwise
            // the roles would alternate by level and a cycle might not be found under the order it
            // was stored in.
            answer = CompareOnChain(chain, right->arr, left->arr);
        } else if (RValue_Compare(left, right, Math_Epsilon, false) != 0) {
            answer = 1;
        }
    }
    // Runs for equal and unequal answers alike, since the loop has no early return. Leaving a pair
    // open would make a later sibling look like a cycle.
    --chain.depth;
    // Found equal while assuming the pairs above it equal: had one of those
    // not been, the whole comparison answers unequal and the memory goes.
    if (answer == 0) chain.equal.insert({a, b});
    return answer;
}

}  // namespace

// Each call starts with an empty chain and an empty memory of equal pairs. That memory is keyed by
// address, so keeping it between calls would give stale answers once a script changed or released
// an array.
int32_t ValueArray_Compare(const ValueArray* a, const ValueArray* b, bool* tooDeep) {
    // Held on the heap because of its size: 1000 pairs of 8-byte pointers are 16,000 bytes, and
    // the recursion needs stack of its own.
    auto chain = std::make_unique<CompareChain>();
    const int32_t answer = CompareOnChain(*chain, a, b);
    if (tooDeep != nullptr) *tooDeep = chain->tooDeep;
    return answer;
}

namespace {

// A visited index that the callbacks may have moved past the array's end.
bool StillInside(const ValueArray* record, int32_t index) { return index >= 0 && index < record->length; }

// Calls the callback with (a counted copy of the element, its index) and
// answers its result in `answer` (owned by the caller's block).
void CallWithElement(CInstance* self, CInstance* other, const RValue* method, const RValue* element, int32_t index,
                     RValue* answer) {
    // The arguments live in a block owned by this call and are released when it returns. The
    // element's copy stays valid even if the callback overwrites its slot or shortens the array.
    OwnedValues call(2);
    RValue_CopyConstruct(&call.values[0], element);
    RValue_InitReal(&call.values[1], index);
    Method_Invoke(self, other, answer, method, 2, call.values.data());
}

// The array, the method and the range of a callback built-in (range
// arguments 2 and 3). False when the call is to end with its initial result.
bool ReadWalk(int argc, RValue* args, CInstance* self, CInstance* other, const char* name, bool mutableArray,
              ValueArray** record, const RValue** method, ArrayRange* range) {
    *record = Arg_GetArray(args, argc, 0, mutableArray);
    // On each false return the caller's result keeps what was set before the call, so the
    // built-ins give it a starting value first.
    if (*record == nullptr) return false;
    *method = Arg_GetMethod(args, argc, 1, self, other);
    if (*method == nullptr) return false;
    // The range is worked out from the length before any callback runs. Later shrinking is caught
    // by StillInside during the walk, not here.
    return ArrayRange_Read(args, argc, 2, (*record)->length, name, ArrayBounds::kNonZeroOffset, false, range);
}

// Walks the range calling the callback; stops when `visit` answers false.
template <typename Visit>
void WalkWithCallback(CInstance* self, CInstance* other, const ValueArray* record, const RValue* method,
                      const ArrayRange& range, Visit visit) {
    // The count is fixed at the start, so elements a callback appends beyond the range are not
    // visited.
    for (int32_t i = 0; i < range.count; ++i) {
        const int32_t index = range.At(i);
        // Must precede taking the element's address below, because the previous callback may have
        // shortened the array.
        if (!StillInside(record, index)) return;
        // A fresh block for each round, so one answer is released before the next callback runs.
        // The pointer given to `visit` must not be kept after it returns.
        OwnedValues answer(1);
        CallWithElement(self, other, method, &record->items[index], index, &answer.values[0]);
        if (!visit(index, &answer.values[0])) return;
    }
}

// any, all and find_index: the first answer equal to `stopOn` ends the walk.
int32_t FindFirst(CInstance* self, CInstance* other, int argc, RValue* args, const char* name, bool stopOn,
                  bool* walked) {
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    *walked = ReadWalk(argc, args, self, other, name, false, &record, &method, &range);
    // The same -1 stands for rejected arguments and for a walk without a hit; only *walked tells
    // them apart.
    if (!*walked) return -1;
    int32_t found = -1;
    // Returning true means carry on, and returning false ends the walk. With stopOn true and
    // answers false, true, true, the walk stops at the second element and the third callback is
    // not made.
    WalkWithCallback(self, other, record, method, range, [&found, stopOn](int32_t index, RValue* answer) {
        if (RValue_ToBool(answer) != stopOn) return true;
        found = index;
        return false;
    });
    return found;
}

}  // namespace

// True as soon as one callback answers true. An empty range or rejected arguments give false,
// because FindFirst then answers -1.
void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    bool walked = false;
    RValue_InitBool(&result, FindFirst(self, other, argc, args, "array_any", true, &walked) >= 0);
}

// Looks for the first false answer, so finding none means true. An empty range therefore gives
// true, and so do rejected arguments. For [2, 4, 5] tested for even numbers, FindFirst answers 2
// and the result is false.
void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitBool(&result, true);
    bool walked = false;
    RValue_InitBool(&result, FindFirst(self, other, argc, args, "array_all", false, &walked) < 0);
}

// The result is a position in the whole array, not an offset within the range: a hit on the first
// element of a range that starts at 3 gives 3.
void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitReal(&result, -1.0);
    bool walked = false;
    RValue_InitReal(&result, FindFirst(self, other, argc, args, "array_find_index", true, &walked));
}

void F_ArrayForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    if (!ReadWalk(argc, args, self, other, "array_for_each", false, &record, &method, &range)) return;
    // The visitor ignores the callback's answer, so a callback that returns false does not end
    // this walk.
    WalkWithCallback(self, other, record, method, range, [](int32_t, RValue*) { return true; });
}

namespace {

// filter and copy_while: elements whose callback answered true, copied from
// their slots after the call, into a new array.
void CollectWhere(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args, const char* name,
                  bool stopAtFirstFalse) {
    // Made before the arguments are read, so the script receives an array even when they are
    // rejected.
    ValueArray* kept = ArrayResult_New(result);
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    if (!ReadWalk(argc, args, self, other, name, false, &record, &method, &range)) return;
    int32_t taken = 0;
    // For [4, 7, 8] and a test for even numbers, filter skips 7 and keeps [4, 8], while copy_while
    // ends the walk at 7 and keeps [4].
    WalkWithCallback(self, other, record, method, range, [&](int32_t index, RValue* answer) {
        if (!RValue_ToBool(answer)) return !stopAtFirstFalse;
        // The callback has already run, so the slot may be gone; such an element is dropped
        // although it was accepted. If the callback replaced the slot's value, the new value is
        // the one kept.
        if (StillInside(record, index)) Array_SetElementNoCopy(&result, &record->items[index], self, taken++);
        return true;
    });
    ValueArray_Resize(kept, taken);
}

}  // namespace

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CollectWhere(result, self, other, argc, args, "array_filter", false);
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    CollectWhere(result, self, other, argc, args, "array_copy_while", true);
}

// Filters in place by packing accepted elements towards the start of the range, in visiting order.
// With [5, 8, 2, 9] and a test for even numbers, 8 goes to slot 0 and 2 to slot 1, which leaves
// [8, 2, 2, 9] and the result 2. The array is not shortened; the script uses the returned count to
// do that.
void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    if (!ReadWalk(argc, args, self, other, "array_filter_ext", true, &record, &method, &range)) return;
    int32_t kept = 0;
    WalkWithCallback(self, other, record, method, range, [&](int32_t index, RValue* answer) {
        if (!RValue_ToBool(answer) || !StillInside(record, index)) return true;
        // A copy first: the packing position may be the element's own slot.
        OwnedValues element(1);
        RValue_CopyConstruct(&element.values[0], &record->items[index]);
        // The packing position cannot overtake the walk, since at most one element is kept for
        // each one visited. Elements still to be visited are therefore not overwritten.
        Array_SetElementNoCopy(&args[0], &element.values[0], self, range.At(kept++));
        return true;
    });
    RValue_InitReal(&result, kept);
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ValueArray* mapped = ArrayResult_New(result);
    if (argc < 2) {
        Core_RaiseError("array_map : requires at least 2 arguments");
        return;
    }
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    if (!ReadWalk(argc, args, self, other, "array_map", false, &record, &method, &range)) return;
    // Sized once up front, so the stores below need not grow the array one by one. An empty range
    // returns the new array as it is.
    if (range.count == 0 || !ValueArray_Resize(mapped, range.count)) return;
    int32_t slot = 0;
    // Answers are stored from slot 0 whatever the range's start. Doubling the last two elements of
    // [1, 2, 3, 4] gives [6, 8], not a four-slot array.
    WalkWithCallback(self, other, record, method, range, [&](int32_t, RValue* answer) {
        Array_SetElementNoCopy(&result, answer, self, slot++);
        return true;
    });
    // A walk cut short by a shortened array leaves no unfilled slots behind.
    ValueArray_Resize(mapped, slot);
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ValueArray* record = nullptr;
    const RValue* method = nullptr;
    ArrayRange range;
    if (!ReadWalk(argc, args, self, other, "array_map_ext", true, &record, &method, &range)) return;
    // Each answer replaces the element it came from before the next callback runs, so a callback
    // that reads the array sees the earlier elements already mapped.
    WalkWithCallback(self, other, record, method, range, [&](int32_t index, RValue* answer) {
        if (StillInside(record, index)) Array_SetElementNoCopy(&args[0], answer, self, index);
        return true;
    });
    RValue_InitReal(&result, range.count);
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ValueArray* created = ArrayResult_New(result);
    if (argc < 2) return;
    const int32_t size = Arg_GetInt32(args, argc, 0);
    const RValue* method = Arg_GetMethod(args, argc, 1, self, other);
    // A size of zero or less is not an error: the script gets the new array and no callback is
    // made.
    if (method == nullptr || size <= 0) return;
    {
        // The inner block ends this object's life right after the resize, before any callback
        // runs.
        ArrayGrowthName growth("array_create_ext");
        if (!ValueArray_Resize(created, size)) return;
    }
    RValue_InitUnset(&created->items[size - 1]);
    for (int32_t i = 0; i < size; ++i) {
        OwnedValues call(2);
        RValue_InitReal(&call.values[0], i);
        // One block holds both sides of the call: slot 0 is the index passed in and slot 1
        // receives the answer. The count of 1 keeps the answer slot out of the arguments. A size
        // of 3 with a squaring callback gives [0, 1, 4].
        Method_Invoke(self, other, &call.values[1], method, 1, call.values.data());
        Array_SetElementNoCopy(&result, &call.values[1], self, i);
    }
}

// Folds the range into `result`, which is also the running value. Summing [1, 2, 3] without a
// starting value begins with 1, then calls (1, 2, 1) for 3 and (3, 3, 2) for 6; the third argument
// is the index.
void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ValueArray* record = Arg_GetArray(args, argc, 0, false);
    if (record == nullptr) return;
    const RValue* method = Arg_GetMethod(args, argc, 1, self, other);
    if (method == nullptr) return;
    ArrayRange range;
    if (!ArrayRange_Read(args, argc, 3, record->length, "array_reduce", ArrayBounds::kNonZeroOffset, true, &range)) {
        return;
    }
    int32_t i = 0;
    // An explicit starting value is used even when the range is empty, and is then the result
    // without a single callback.
    if (argc >= 3) {
        RValue_Assign(&result, &args[2]);
    } else {
        if (range.count == 0 || !StillInside(record, range.At(0))) {
            Core_RaiseError("array_reduce :: called with both empty array and no initial value");
            return;
        }
        RValue_Assign(&result, &record->items[range.At(0)]);
        // The first visited element is already the running value, so starting at 0 would count it
        // twice.
        i = 1;
    }
    for (; i < range.count; ++i) {
        const int32_t index = range.At(i);
        if (!StillInside(record, index)) return;
        // Three arguments and one answer slot. The answer gets a slot of its own and is assigned
        // to `result` only after the call, so the callback does not write over the value it was
        // passed.
        OwnedValues call(4);
        RValue_CopyConstruct(&call.values[0], &result);
        RValue_CopyConstruct(&call.values[1], &record->items[index]);
        RValue_InitReal(&call.values[2], index);
        Method_Invoke(self, other, &call.values[3], method, 3, call.values.data());
        RValue_Assign(&result, &call.values[3]);
    }
}

namespace {

// get_index and contains: the first visited index equal to args[1], or -1.
int32_t IndexOfValue(int argc, RValue* args, const char* name) {
    const ValueArray* record = Arg_GetArray(args, argc, 0, false);
    if (record == nullptr || argc < 2) return -1;
    ArrayRange range;
    if (!ArrayRange_Read(args, argc, 2, record->length, name, ArrayBounds::kNonZeroOffset, false, &range)) return -1;
    // No script code runs in this loop, so the range read above stays valid and StillInside is not
    // needed.
    for (int32_t i = 0; i < range.count; ++i) {
        const int32_t index = range.At(i);
        if (RValue_Compare(&record->items[index], &args[1], Math_Epsilon, false) == 0) return index;
    }
    return -1;
}

}  // namespace

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, IndexOfValue(argc, args, "array_get_index"));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, IndexOfValue(argc, args, "array_contains") >= 0);
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    const ValueArray* record = Arg_GetArray(args, argc, 0, false);
    if (record == nullptr) return;
    const ValueArray* values = Arg_GetArray(args, argc, 1, false);
    if (values == nullptr) return;
    // An empty list of values is contained in any array, with or without the require-all argument.
    // This is settled before the range arguments are read.
    if (values->length == 0) {
        RValue_InitBool(&result, true);
        return;
    }
    const bool requireAll = argc > 2 && Arg_GetBool(args, argc, 2);
    ArrayRange range;
    if (!ArrayRange_Read(args, argc, 3, record->length, "array_contains_ext", ArrayBounds::kNonZeroOffset, false,
                         &range)) {
        return;
    }
    int32_t matched = 0;
    for (int32_t i = 0; i < range.count; ++i) {
        const RValue* element = &record->items[range.At(i)];
        for (int32_t v = 0; v < values->length; ++v) {
            if (RValue_Compare(element, &values->items[v], Math_Epsilon, false) != 0) continue;
            // Without the require-all argument a single match decides, so neither loop needs to go
            // on.
            if (!requireAll) {
                RValue_InitBool(&result, true);
                return;
            }
            ++matched;
            break;
        }
    }
    RValue_InitBool(&result, requireAll && matched == values->length);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_InitBool(&result, false);
    if (argc != 2) {
        Core_RaiseError("array_equals :: takes 2 arguments");
        return;
    }
    const ValueArray* a = Arg_GetArray(args, argc, 0, false);
    const ValueArray* b = Arg_GetArray(args, argc, 1, false);
    // Needed before the comparison, because ValueArray_Compare answers equal for two null
    // pointers.
    if (a == nullptr || b == nullptr) return;
    bool tooDeep = false;
    const bool equal = ValueArray_Compare(a, b, &tooDeep) == 0;
    // Nesting past the limit is reported as an error, so a script can tell it from arrays that
    // really differ.
    if (tooDeep) {
        Core_RaiseError("array_equals :: arrays nested deeper than %d levels cannot be compared",
                        ARRAY_COMPARE_MAX_DEPTH);
        return;
    }
    RValue_InitBool(&result, equal);
}

namespace {

// One value hash seen by a distinct-value built-in, with its mark.
struct ValueHashEntry {
    uint64_t key;
    // Used by array_intersection to count arrays; the other built-ins leave it at 0.
    int32_t mark;
    int32_t hash;
};
struct ValueHashTraits : HashMapRules {
    using Key = uint64_t;
    using Entry = ValueHashEntry;
    // The shifts bring the key's high bits down before the product is cut to 32 bits; without
    // them, keys that differ only in the high half would collide. The result lies between 1 and
    // 0x7FFFFFFF: key 0 folds to 0 and becomes 1, and key 1 gives 0x1E3779B1.
    static int32_t Hash(uint64_t key) {
        const auto folded = static_cast<uint32_t>((key ^ (key >> 31) ^ (key >> 62)) * 0x9E3779B1u) & 0x7FFFFFFFu;
        return folded == 0 ? 1 : static_cast<int32_t>(folded);
    }
    static uint64_t KeyOf(const ValueHashEntry& entry) { return entry.key; }
    static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};

// The set of value hashes of one call, freed when the call ends.
class ValueHashSet {
public:
    ValueHashSet() = default;
    ~ValueHashSet() { map_.Destroy(); }
    ValueHashSet(const ValueHashSet&) = delete;
    ValueHashSet& operator=(const ValueHashSet&) = delete;

    // True when the hash was not in the set (it is now, with mark 0).
    bool Add(uint64_t hash) {
        if (map_.Find(hash) != nullptr) return false;
        map_.Insert(ValueHashEntry{hash, 0, 0});
        return true;
    }
    // The entry of a hash, or null.
    ValueHashEntry* Find(uint64_t hash) { return map_.Find(hash); }

private:
    HashMap<ValueHashTraits> map_;
};

// The visited elements whose hash was not seen before, in visiting order.
std::vector<int32_t> FirstOccurrences(const ValueArray* record, const ArrayRange& range) {
    // Elements count as the same when their hashes are equal; neither RValue_Compare nor the math
    // epsilon is involved. For [3, 1, 3, 2, 1] walked from the start, the answer is the indexes 0,
    // 1 and 3.
    ValueHashSet seen;
    std::vector<int32_t> first;
    for (int32_t i = 0; i < range.count; ++i) {
        const int32_t index = range.At(i);
        if (seen.Add(RValue_Hash(&record->items[index]))) first.push_back(index);
    }
    return first;
}

}  // namespace

void F_ArrayUnique(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ArrayResult_New(result);
    ArrayRange range;
    const ValueArray* record = Array_ReadWithRange(argc, args, false, "array_unique", &range);
    if (record == nullptr) return;
    const std::vector<int32_t> first = FirstOccurrences(record, range);
    // Stored from the last slot down, so the first store already brings the new array to its full
    // length. The order of the result is unaffected, since each value goes to its own slot i.
    for (int32_t i = static_cast<int32_t>(first.size()) - 1; i >= 0; --i) {
        Array_SetElementNoCopy(&result, &record->items[first[static_cast<size_t>(i)]], self, i);
    }
}

void F_ArrayUniqueExt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    RValue_InitReal(&result, 0.0);
    ArrayRange range;
    const ValueArray* record = Array_ReadWithRange(argc, args, true, "array_unique_ext", &range);
    if (record == nullptr) return;
    const std::vector<int32_t> first = FirstOccurrences(record, range);
    // Copies first: packing writes over slots still to be read.
    OwnedValues distinct(static_cast<int32_t>(first.size()));
    for (size_t i = 0; i < first.size(); ++i) RValue_CopyConstruct(&distinct.values[i], &record->items[first[i]]);
    // Writes the distinct values from the start of the range and leaves the slots after them
    // alone. [3, 1, 3, 2, 1] becomes [3, 1, 2, 2, 1] with the result 3.
    for (size_t i = 0; i < first.size(); ++i) {
        Array_SetElementNoCopy(&args[0], &distinct.values[i], self, range.At(static_cast<int32_t>(i)));
    }
    RValue_InitReal(&result, static_cast<double>(first.size()));
}

void F_ArrayUnion(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* joined = ArrayResult_New(result);
    if (argc < 2) {
        Core_RaiseError("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    // One set serves all arguments, so a value is kept where it first turns up: [1, 2] and [2, 3]
    // give [1, 2, 3].
    ValueHashSet seen;
    int32_t taken = 0;
    for (int32_t a = 0; a < argc; ++a) {
        const ValueArray* record = Arg_GetArray(args, argc, a, false);
        if (record == nullptr) {
            // Arguments are checked as they are reached, so elements of earlier arrays may already
            // be stored. They are dropped, and the script gets an empty array instead of a partial
            // union.
            ValueArray_Resize(joined, 0);
            return;
        }
        for (int32_t i = 0; i < record->length; ++i) {
            if (seen.Add(RValue_Hash(&record->items[i]))) {
                Array_SetElementNoCopy(&result, &record->items[i], self, taken++);
            }
        }
    }
}

void F_ArrayIntersection(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    ValueArray* common = ArrayResult_New(result);
    if (argc < 2) {
        Core_RaiseError("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    // All arguments are checked before any work, which is what lets the loops below read
    // args[a].arr directly.
    for (int32_t a = 0; a < argc; ++a) {
        if (Arg_GetArray(args, argc, a, false) == nullptr) return;
    }
    // mark[h] = how many consecutive arrays from the second on hold h.
    ValueHashSet mark;
    // With [1, 2, 2, 3], [2, 3] and [2, 4], round 1 marks 2 and 3 with 1, and round 2 raises only
    // 2 to mark 2. Two marks are needed, so the result is [2].
    for (int32_t a = 1; a < argc; ++a) {
        const ValueArray* record = args[a].arr;
        for (int32_t i = 0; i < record->length; ++i) {
            const uint64_t h = RValue_Hash(&record->items[i]);
            // Only the second array adds hashes. One that first appears in a later array cannot be
            // common to all, so it is not recorded.
            if (a == 1) mark.Add(h);
            ValueHashEntry* found = mark.Find(h);
            // A mark of a - 1 proves that each earlier array in the count held the hash. A repeat
            // within the same array finds the mark already at a and changes nothing.
            if (found != nullptr && found->mark == a - 1) found->mark = a;
        }
    }
    const ValueArray* first = args[0].arr;
    const int32_t needed = argc - 1;
    int32_t taken = 0;
    // The first array's length is the most the result can need; the final resize cuts it to what
    // was stored.
    ValueArray_Resize(common, first->length);
    for (int32_t i = 0; i < first->length; ++i) {
        ValueHashEntry* found = mark.Find(RValue_Hash(&first->items[i]));
        if (found == nullptr || found->mark != needed) continue;
        // Makes a repeat in the first array fail the test above, as `needed` is at least 1. The
        // result thus holds each common value once, in the first array's order.
        found->mark = 0;
        Array_SetElementNoCopy(&result, &first->items[i], self, taken++);
    }
    ValueArray_Resize(common, taken);
}
