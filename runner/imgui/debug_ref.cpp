// The dbgref table and the reads and writes through a reference.
#include "runner/imgui/debug_ref.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/variable_access.h"

namespace {

// Slot ids below this are the instances' built-in variables.
constexpr int32_t kFirstMemberSlot = 10000;
// Chains of parents and index sources deeper than this read as unreadable,
// so that a long chain cannot exhaust the stack inside a frame.
constexpr int32_t kMaxDepth = 64;

// Each DbgRef sits behind its own unique_ptr, so its address stays the same when the vector grows.
// The parent and indexSource pointers of other entries, and the pointers handed out by DbgRef_At,
// rely on that until the table is reset.
struct Table {
    std::vector<std::unique_ptr<DbgRef>> entries;  // size is the capacity
    // One past the highest filled index; entries from here up to the vector's size are null.
    int32_t count = 0;
};
Table g_table;

// Answers null both for an entry without a weak reference, such as one with a parent, and for one
// whose target is gone, so callers must handle null.
ZQObjectBase* LiveOwner(const DbgRef* ref) {
    return ref->owner != nullptr ? ref->owner->target : nullptr;
}

// Element index of an array value, read as a script read does; false
// outside the array or for a value that is not one.
bool ReadElement(RValue* value, int32_t index, RValue* out) {
    // This test has to come first: the whole-value index is negative and valid for a value of any
    // kind, which the range test below would refuse.
    if (index == DBGREF_WHOLE) {
        RValue_CopyConstruct(out, value);
        return true;
    }
    if (RValue_Kind(value) != VALUE_ARRAY || index < 0 || index >= Array_Length(value)) return false;
    return Array_ReadElement(out, value, nullptr, index, false, false);
}

// A variable of an object by slot, with an index into it.
bool ReadSlot(ZQObjectBase* object, int32_t slot, int32_t index, RValue* out) {
    if (object == nullptr || slot < 0) return false;
    // The built-in variables check their own indices.
    if (slot < kFirstMemberSlot) return Variable_GetFromObject(object, slot, index, out, false, false);
    // Other variables are read whole and indexed afterwards, so the bounds are checked here: in an
    // array of three, index 2 reads the last element and 3 answers false. The temporary is freed
    // only after the element has been copied to out.
    RValue whole;
    RValue_InitUnset(&whole);
    if (!Variable_GetFromObject(object, slot, DBGREF_WHOLE, &whole, false, false)) {
        RValue_FreeIfCounted(&whole);
        return false;
    }
    const bool read = ReadElement(&whole, index, out);
    RValue_FreeIfCounted(&whole);
    return read;
}

bool Get(const DbgRef* ref, RValue* out, int32_t depth);

// The index an index source names, as int32.
bool SourceIndex(const DbgRef* source, int32_t* index, int32_t depth) {
    RValue value;
    RValue_InitUndefined(&value);
    if (!Get(source, &value, depth + 1)) return false;
    // Numbers are converted and reference values give their index; for any other kind *index stays
    // as the caller set it.
    const bool number = RValue_IsNumber(&value) || RValue_Kind(&value) == VALUE_REF;
    if (number) *index = RValue_Kind(&value) == VALUE_REF ? RValue_RefIndex(&value) : RValue_ToInt32(&value);
    RValue_FreeIfCounted(&value);
    return number;
}

bool Get(const DbgRef* ref, RValue* out, int32_t depth) {
    if (ref == nullptr || depth > kMaxDepth) return false;
    if (ref->parent == nullptr) {
        int32_t index = ref->arrayIndex;
        // Without a parent, an unreadable index source falls back to the fixed arrayIndex; below a
        // parent the same failure makes the read fail.
        if (ref->indexSource != nullptr && !SourceIndex(ref->indexSource, &index, depth)) index = ref->arrayIndex;
        return ReadSlot(LiveOwner(ref), ref->slot, index, out);
    }
    RValue parent;
    RValue_InitUndefined(&parent);
    if (!Get(ref->parent, &parent, depth + 1)) return false;
    bool read = false;
    // An index source needs an array parent and a real element number. With a parent holding [10,
    // 20, 30] and a source whose value is 2, out receives 30; a source value of 3 answers false.
    if (ref->indexSource != nullptr) {
        int32_t index = 0;
        read = RValue_Kind(&parent) == VALUE_ARRAY && SourceIndex(ref->indexSource, &index, depth) &&
               index != DBGREF_WHOLE && ReadElement(&parent, index, out);
    } else if (RValue_Kind(&parent) == VALUE_ARRAY) {
        read = ReadElement(&parent, ref->arrayIndex, out);
    } else if (RValue_Kind(&parent) == VALUE_OBJECT && parent.obj != nullptr) {
        read = ReadSlot(parent.obj, ref->slot, ref->arrayIndex, out);
    }
    RValue_FreeIfCounted(&parent);
    return read;
}

bool Set(const DbgRef* ref, const RValue* value, int32_t depth) {
    if (ref == nullptr || depth > kMaxDepth) return false;
    if (ref->parent == nullptr) {
        ZQObjectBase* owner = LiveOwner(ref);
        if (owner == nullptr || ref->slot < 0) return false;
        int32_t index = ref->arrayIndex;
        if (ref->indexSource != nullptr && !SourceIndex(ref->indexSource, &index, depth)) index = ref->arrayIndex;
        return Variable_SetOnObject(owner, ref->slot, index, value);
    }
    RValue parent;
    RValue_InitUndefined(&parent);
    if (!Get(ref->parent, &parent, depth + 1)) return false;
    bool written = false;
    if (RValue_Kind(&parent) == VALUE_OBJECT && parent.obj != nullptr && ref->indexSource == nullptr) {
        written = ref->slot >= 0 && Variable_SetOnObject(parent.obj, ref->slot, ref->arrayIndex, value);
    } else if (RValue_Kind(&parent) == VALUE_ARRAY) {
        int32_t index = ref->arrayIndex;
        // -1 is neither an element nor DBGREF_WHOLE, so an unreadable index source passes both
        // branches below and nothing is written.
        if (ref->indexSource != nullptr && !SourceIndex(ref->indexSource, &index, depth)) index = -1;
        if (index >= 0) {
            // The write may give the local parent a different array, which the pointer comparison
            // detects. For element [1][2] of a nested array, a copied row is stored back as
            // element 1 of the outer array, and if that is copied too, it goes back into the
            // variable.
            const ValueArray* before = parent.arr;
            Array_SetElement(&parent, value, nullptr, index);
            // A copy made on write is the parent's new value.
            written = parent.arr == before || Set(ref->parent, &parent, depth + 1);
        } else if (index == DBGREF_WHOLE) {
            // The whole of an array parent is the parent's own value, so the write moves one step
            // up and replaces the array.
            written = Set(ref->parent, value, depth + 1);
        }
    }
    RValue_FreeIfCounted(&parent);
    return written;
}

}  // namespace

int32_t DbgRef_Add(DbgRef* parent, DbgRef* indexSource, ZQObjectBase* owner, int32_t slot,
                   int32_t arrayIndex, std::string name) {
    auto ref = std::make_unique<DbgRef>();
    ref->parent = parent;
    ref->indexSource = indexSource;
    ref->slot = slot;
    ref->arrayIndex = arrayIndex;
    ref->name = std::move(name);
    // Only an entry without a parent records an owner; below a parent, the object is found again
    // from the parent's value at each access.
    if (owner != nullptr && parent == nullptr) {
        auto* weak = new CWeakRef();
        weak->SetTarget(owner);
        owner->AddWeakRef(weak);
        ObjectContainer_Add(weak);
        ref->owner = weak;
    }
    Table& table = g_table;
    int32_t index = 0;
    while (index < table.count && table.entries[size_t(index)] != nullptr) ++index;
    if (index >= int32_t(table.entries.size())) {
        // Grows by half, counting from at least ten entries, so the capacity runs 15, 22, 33.
        const int32_t grown = std::max(table.count, int32_t(10)) * 3 / 2;
        table.entries.resize(size_t(std::max(grown, index + 1)));
    }
    table.entries[size_t(index)] = std::move(ref);
    table.count = std::max(table.count, index + 1);
    return index;
}

DbgRef* DbgRef_At(int32_t index) {
    if (index < 0 || index >= g_table.count) return nullptr;
    return g_table.entries[size_t(index)].get();
}

int32_t DbgRef_Count() {
    return g_table.count;
}
int32_t DbgRef_Capacity() {
    return int32_t(g_table.entries.size());
}

// Pointers to entries held elsewhere dangle after this, so their holders must go first;
// DebugViews_Reset deletes the controls before calling it.
void DbgRef_Reset() {
    for (std::unique_ptr<DbgRef>& entry : g_table.entries) {
        // The weak references belonged to the old run's heap.
        if (entry != nullptr) entry->owner = nullptr;
    }
    g_table = Table{};
}

bool DbgRef_Get(const DbgRef* ref, RValue* out) {
    return Get(ref, out, 0);
}

bool DbgRef_Set(const DbgRef* ref, const RValue* value) {
    return Set(ref, value, 0);
}
