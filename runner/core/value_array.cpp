// Array records: creation, cloning, element reads and writes with implicit
// creation, growth and copy-on-write, and the accessor dispatch of elements.
#include "runner/core/value_array.h"

#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"

// Keeps script arrays as collected records that several values may share, and decides at each
// write whether the record is changed in place or copied first. With copy-on-write on, a record
// carries a count of its holders and an owner token, which is compared with the current token; a
// token of 0 means unclaimed and is stamped on first use by several of the paths below. Writes
// settle which record to use first, then grow it, then store, so that sharers do not see the
// change. Stores and reads of elements pass through the accessor hooks, which let an object stand
// in for a plain cell. New records are reported to the collector through write barriers.
ArrayIndexErrorState ArrayIndexError = {};
bool Array_CopyOnWrite = true;
int64_t Array_CurrentOwnerToken = 0;
GCArrayThing* Array_PendingWriteOwner = nullptr;
// Array_ReadElement uses this as the barrier owner of the indexed variable; null stands for the
// global object.
ZQObjectBase* Array_VariableOwner = nullptr;

namespace {

// With no hooks installed no object counts as an accessor, and cells are read and stored plainly.
AccessorHooks g_accessorHooks = {};
// The name that opens the "past the largest array" error; ArrayGrowthName swaps it for the length
// of a scope.
const char* g_growthName = "array";

// Owner for the barrier of a new record: the OwnerStack top, or the global
// object when nothing is pushed.
ZQObjectBase* BarrierOwner() { return OwnerStack_Depth() > 0 ? OwnerStack_Top() : GC_GlobalObject(); }

// Leaves the value's old bits in place, so the caller must overwrite them before the value is used
// again.
void ReleaseOld(RValue* value) {
    if (RValue_NeedsRelease(value)) RValue_Free(value);
}


// A sole holder writes in place whatever the token, and a matching token writes in place even when
// the record is shared. With current token 7, a record of token 5 is copied at refcount 2 but not
// at refcount 1.
bool NeedsCopyForWrite(const ValueArray* record) {
    return Array_CopyOnWrite && record->ownerToken != Array_CurrentOwnerToken && record->refcount != 1;
}

// Allocates a zero-filled element block of count elements for a new record.
bool AllocItems(ValueArray* record, int32_t count) {
    // An empty array has no element block, and that counts as success.
    if (count <= 0) return true;
    record->items = static_cast<RValue*>(
        MemoryManager_Alloc(static_cast<size_t>(count) * sizeof(RValue), __FILE__, __LINE__, true));
    if (record->items == nullptr) return false;
    record->length = count;
    record->capacity = count;
    return true;
}

// Gives the value a private copy of its shared record before a write.
ValueArray* CopyForWrite(RValue* value) {
    ValueArray* old = value->arr;
    ValueArray* copy = ValueArray_Create();
    copy->ownerToken = Array_CurrentOwnerToken;
    if (AllocItems(copy, old->length)) {
        OwnerScope scope(copy->owner);
        for (int32_t i = 0; i < old->length; ++i) RValue_Assign(&copy->items[i], &old->items[i]);
    }
    // The value gives up its share of the old record. Nothing is freed here, because callers come
    // this way only when the count is not 1 and other holders may remain.
    if (Array_CopyOnWrite) --old->refcount;
    value->arr = copy;
    GC_WriteBarrier(BarrierOwner(), copy->owner);
    return copy;
}

// Ensures length >= index + 1 (index >= 0). Newly exposed elements read as
// real 0. growByHalf follows the record's grow flag. False when memory runs
// out, or, with the error raised, past the largest array.
bool GrowTo(ValueArray* record, int32_t index, bool growByHalf) {
    if (index < record->length) return true;
    // Testing before the addition below keeps index + 1 from overflowing.
    if (index >= ARRAY_MAX_LENGTH) {
        Core_RaiseError("%s :: length %lld is past the largest array (%d elements)", g_growthName,
                        static_cast<long long>(index) + 1, ARRAY_MAX_LENGTH);
        return false;
    }
    int32_t newLength = index + 1;
    if (newLength > record->capacity) {
        // Growing by half makes repeated appends cheap: capacity 10 and index 10 give 15. A far
        // index wins over the half step, so index 30 gives 31, and capacity 1 still reaches 2
        // although 1 * 3 / 2 is 1. The product is taken in 64 bits because it can pass the int32
        // range.
        int64_t capacity = growByHalf ? static_cast<int64_t>(record->capacity) * 3 / 2 : newLength;
        if (capacity < newLength) capacity = newLength;
        if (capacity > ARRAY_MAX_LENGTH) capacity = ARRAY_MAX_LENGTH;
        void* items = MemoryManager_Realloc(record->items, static_cast<size_t>(capacity) * sizeof(RValue),
                                            __FILE__, __LINE__, true);
        // On failure the record keeps its old block, length and capacity.
        if (items == nullptr) return false;
        record->items = static_cast<RValue*>(items);
        record->capacity = static_cast<int32_t>(capacity);
    }
    // Elements between the old length and the index may hold stale bytes
    // when the length was lowered; they read as real 0 like new memory.
    std::memset(static_cast<void*>(record->items + record->length), 0,
                static_cast<size_t>(newLength - record->length) * sizeof(RValue));
    record->length = newLength;
    return true;
}

// Records the failed index and the length at that moment without raising an error; the caller
// decides what the script sees.
void SetIndexError(int32_t index, int32_t length) { ArrayIndexError = {1, index, 0, length, -1}; }

// Steps shared by Array_SetElement and Array_SetElementNoCopy once the record
// is the one to write: immutability, growth, range and the store itself.
void StoreElement(ValueArray* record, const RValue* source, ZQObjectBase* self, int32_t index) {
    if ((record->flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        Core_RaiseError("Unable to write to immutable array");
        return;
    }
    if (index < 0) {
        SetIndexError(index, record->length);
        return;
    }
    // A source inside the element block moves with it.
    RValue* oldItems = record->items;
    // For a[4] = a[2] in a full block of 4, growing may move the block and leave source dangling.
    // Offset 2 is kept and turned back into a pointer after the growth.
    bool sourceInside = oldItems != nullptr && source >= oldItems && source < oldItems + record->capacity;
    ptrdiff_t sourceOffset = sourceInside ? source - oldItems : 0;
    if (!GrowTo(record, index, (record->flags & ARRAY_FLAG_GROW) != 0)) return;
    if (sourceInside) source = record->items + sourceOffset;

    OwnerScope scope(record->owner);
    // A cell that holds an accessor has its setter called instead of being replaced.
    RValue_SetOrCallSetter(&record->items[index], source, self, index);
}

}  // namespace

bool ValueArray_GrowTo(ValueArray* record, int32_t index, bool growByHalf) {
    return record != nullptr && index >= 0 && GrowTo(record, index, growByHalf);
}

// The value must already be initialised, since its old content is released; raw storage needs
// RValue_InitUndefined first. The new record has token 0, which callers stamp where they need it.
ValueArray* Array_MakeEmpty(RValue* value, ZQObjectBase* owner) {
    ReleaseOld(value);
    ValueArray* record = ValueArray_Create();
    value->arr = record;
    value->flags = 0;
    value->kind = VALUE_ARRAY;
    GC_WriteBarrier(owner, record->owner);
    return record;
}

// The name is kept as a pointer, so its text must outlive the scope. Scopes may nest, each one
// restoring the name it found.
ArrayGrowthName::ArrayGrowthName(const char* name) : previous_(g_growthName) { g_growthName = name; }

ArrayGrowthName::~ArrayGrowthName() { g_growthName = previous_; }

// The record lies inside its collected thing and points back to it through owner, which barriers
// and scopes use. The starting count of 1 stands for the value about to hold it; with
// copy-on-write off, holders are not counted and it is 0.
ValueArray* ValueArray_Create() {
    auto* thing = new GCArrayThing();
    ValueArray* record = &thing->array;
    record->owner = thing;
    record->refcount = Array_CopyOnWrite ? 1 : 0;
    record->ownerToken = 0;
    return record;
}

// The copy takes over one holder's share of the source, whose count drops by one, so the caller
// must replace its own reference with the result.
ValueArray* ValueArray_CloneRange(ValueArray* source, int64_t ownerToken, int32_t offset, int32_t count) {
    if (source == nullptr) return nullptr;
    // The range is kept inside the source so that no element past its end is read.
    if (offset < 0) offset = 0;
    if (offset > source->length) offset = source->length;
    int32_t available = source->length - offset;
    // The range is cut to what exists: length 10, offset 8 and count 5 copy 2 elements. ARRAY_ALL
    // is tested before the negative clamp, so the marker works whatever its value.
    if (count == ARRAY_ALL || count > available) count = available;
    if (count < 0) count = 0;

    ValueArray* copy = ValueArray_Create();
    copy->ownerToken = ownerToken;
    if (AllocItems(copy, count)) {
        OwnerScope scope(copy->owner);
        for (int32_t i = 0; i < count; ++i) RValue_Assign(&copy->items[i], &source->items[offset + i]);
    }
    if (Array_CopyOnWrite) --source->refcount;
    return copy;
}

// Shrinking releases the dropped elements but keeps the block for later growth. GrowTo clears such
// slots without releasing them, so the release has to happen here. A negative length empties the
// array.
bool ValueArray_Resize(ValueArray* record, int32_t length) {
    if (length < 0) length = 0;
    if (length > record->length) return GrowTo(record, length - 1, (record->flags & ARRAY_FLAG_GROW) != 0);
    for (int32_t i = length; i < record->length; ++i) {
        ReleaseOld(&record->items[i]);
        RValue_InitUndefined(&record->items[i]);
    }
    record->length = length;
    return true;
}

// Only an unset value raises an error; a value that is not an array, or an index out of range,
// quietly gives null.
const RValue* Array_GetElement(const RValue* value, int32_t index) {
    uint32_t kind = RValue_Kind(value);
    if (kind == VALUE_UNSET) {
        Core_RaiseError("ARRAY argument is unset");
        return nullptr;
    }
    if (kind != VALUE_ARRAY || value->arr == nullptr) return nullptr;
    if (index < 0 || index >= value->arr->length) return nullptr;
    return &value->arr->items[index];
}

// Unlike Array_GetElement it raises on both failures, and for a value that is not an array it
// answers the value itself, not null.
RValue* RValue_ArrayElement(RValue* value, int32_t index) {
    if (RValue_Kind(value) != VALUE_ARRAY || value->arr == nullptr) {
        Core_RaiseError("trying to index variable that is not an array");
        return value;
    }
    ValueArray* record = value->arr;
    if (index < 0 || index >= record->length) {
        Core_RaiseError("index out of bounds request %d maximum size is %d", index, record->length);
        return nullptr;
    }
    return &record->items[index];
}

// Even when a negative index makes the result null, the value may already have become an array or
// received its own copy. The returned pointer holds only until the element block next moves.
RValue* Array_GetElementForWrite(RValue* value, int32_t index) {
    ValueArray* record;
    if (RValue_Kind(value) != VALUE_ARRAY || value->arr == nullptr) {
        record = Array_MakeEmpty(value, BarrierOwner());
        record->ownerToken = Array_CurrentOwnerToken;
    } else {
        record = value->arr;
        if (NeedsCopyForWrite(record)) record = CopyForWrite(value);
    }
    if ((record->flags & ARRAY_FLAG_IMMUTABLE) != 0) {
        Core_RaiseError("Unable to write to immutable array");
        return nullptr;
    }
    if (index < 0) return nullptr;
    if (!GrowTo(record, index, (record->flags & ARRAY_FLAG_GROW) != 0)) return nullptr;
    return &record->items[index];
}

RValue* Array_GetElementForWriteWithOwner(RValue* value, int32_t index) {
    RValue* element = Array_GetElementForWrite(value, index);
    // Read after the call above, because that call may have given the value a different record.
    bool hasRecord = RValue_Kind(value) == VALUE_ARRAY && value->arr != nullptr;
    // Pushed also when no element is given, so that the caller's pop balances.
    OwnerStack_Push(hasRecord ? value->arr->owner : nullptr);
    return element;
}

void Array_SetElement(RValue* destination, const RValue* source, ZQObjectBase* self, int32_t index) {
    bool isArray = RValue_Kind(destination) == VALUE_ARRAY;
    // Without an index this is a plain store, and an accessor receives the index through its
    // setter; neither case turns the destination into an array.
    if ((!isArray && index == ARRAY_NO_INDEX) || RValue_IsAccessor(destination)) {
        RValue_SetOrCallSetter(destination, source, self, index);
        return;
    }
    if (isArray && index == ARRAY_NO_INDEX) {
        RValue_Assign(destination, source);
        return;
    }

    ValueArray* record;
    if (isArray) {
        record = destination->arr;
        if (record == nullptr) {
            record = Array_MakeEmpty(destination, BarrierOwner());
        } else if (NeedsCopyForWrite(record)) {
            record = CopyForWrite(destination);
        }
    } else if (source == destination) {
        // The value is stored into the array it is about to become: store
        // what it held before, as the script expression means.
        RValue held;
        // With v holding 5, v[2] = v makes an array whose element 2 is 5. The copy needs its own
        // reference because Array_MakeEmpty releases the value.
        RValue_CopyConstruct(&held, source);
        record = Array_MakeEmpty(destination, BarrierOwner());
        if (record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;
        StoreElement(record, &held, self, index);
        RValue_Free(&held);
        return;
    } else {
        record = Array_MakeEmpty(destination, BarrierOwner());
    }
    // Claims an unclaimed record for the current token, so that later writes under that token go
    // in place.
    if (record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;
    StoreElement(record, source, self, index);
}

// Writes into the record as it is, so every value sharing it sees the change; no token is checked
// or stamped. Anything but an array is ignored.
void Array_SetElementNoCopy(RValue* arrayValue, const RValue* source, ZQObjectBase* self, int32_t index) {
    if (RValue_Kind(arrayValue) != VALUE_ARRAY || arrayValue->arr == nullptr) return;
    StoreElement(arrayValue->arr, source, self, index);
}

void Array_FromReals(RValue* result, const double* reals, int32_t count) {
    // The result is treated as raw storage: this gives Array_MakeEmpty something valid to release.
    // If the resize below fails, the result stays an empty array.
    RValue_InitUndefined(result);
    Array_MakeEmpty(result, BarrierOwner());
    if (count <= 0 || !ValueArray_Resize(result->arr, count)) return;
    for (int32_t i = 0; i < count; ++i) RValue_InitReal(&result->arr->items[i], reals[i]);
}

void Array_FromRealsOrStrings(RValue* result, const ArrayRealOrText* elements, int32_t count) {
    RValue_InitUndefined(result);
    Array_MakeEmpty(result, BarrierOwner());
    if (count <= 0 || !ValueArray_Resize(result->arr, count)) return;
    for (int32_t i = 0; i < count; ++i) {
        RValue* item = &result->arr->items[i];
        if (elements[i].text != nullptr) {
            // Value_SetString releases what the item held, so the item is first made a valid empty
            // value.
            RValue_InitUndefined(item);
            Value_SetString(item, elements[i].text);
        } else {
            RValue_InitReal(item, elements[i].real);
        }
    }
}

// Appends in place without a copy-on-write check, so all holders of the record see the new
// element. The INT32_MAX test keeps length + 1 from overflowing.
void Array_PushValueTo(ValueArray* record, const RValue* value) {
    if (record == nullptr || record->length == INT32_MAX) return;
    // The value may be an element of this very array: its bits are kept
    // before the storage moves (the element still holds the references).
    const RValue held = *value;
    const int32_t length = record->length;
    if (!ValueArray_Resize(record, length + 1)) return;
    RValue* slot = &record->items[length];
    RValue_Free(slot);
    RValue_InitUndefined(slot);
    OwnerScope scope(record->owner);
    // Takes the new slot's own reference; held is only a bit copy and must not be freed.
    RValue_CopyConstruct(slot, &held);
}

void Array_PushValue(RValue* arrayValue, const RValue* value) {
    if (RValue_Kind(arrayValue) != VALUE_ARRAY) return;
    Array_PushValueTo(arrayValue->arr, value);
}

// The -1 tells a value that is not an array from an empty one, which gives 0.
int32_t Array_Length(const RValue* value) {
    if (RValue_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return -1;
    return value->arr->length;
}

bool Array_ReadElement(RValue* result, RValue* value, ZQObjectBase* self, int32_t index, bool writeMode,
                       bool grow) {
    if (index == ARRAY_NO_INDEX) {
        if (RValue_IsAccessor(value)) {
            Accessor_Get(result, value, self, index);
        } else {
            if (RValue_Kind(value) == VALUE_ARRAY && value->arr != nullptr && value->arr->ownerToken == 0) {
                value->arr->ownerToken = Array_CurrentOwnerToken;
            }
            RValue_Assign(result, value);
        }
        return true;
    }

    // Chosen before the value is examined, as both creating an array and cloning one below need an
    // owner for the barrier.
    ZQObjectBase* variableOwner = Array_VariableOwner != nullptr ? Array_VariableOwner : GC_GlobalObject();
    if (RValue_Kind(value) != VALUE_ARRAY) {
        if (!writeMode) {
            if (!RValue_IsAccessor(value)) Core_RaiseError("trying to index a variable which is not an array");
            // After the error a plain value is handed back whole, as if it had not been indexed;
            // an accessor gets the index through its getter.
            Accessor_Get(result, value, self, index);
            return true;
        }
        Array_MakeEmpty(value, variableOwner);
    }

    ValueArray* record = value->arr;
    if (record != nullptr && record->ownerToken == 0) record->ownerToken = Array_CurrentOwnerToken;

    if (index >= 0 && record != nullptr && writeMode && grow) {
        // A record written under another token is replaced before it grows,
        // so that the values sharing it never see the new length.
        if (Array_CopyOnWrite && record->ownerToken != Array_CurrentOwnerToken) {
            record = ValueArray_CloneRange(record, Array_CurrentOwnerToken, 0, ARRAY_ALL);
            value->arr = record;
            GC_WriteBarrier(variableOwner, record->owner);
        }
        // Grows to exactly index + 1: index 5 on length 3 gives length 6. If it fails, the range
        // test below sends the call to the index error.
        GrowTo(record, index, false);
    }

    if (index >= 0 && record != nullptr && index < record->length) {
        RValue* element = &record->items[index];
        if (!writeMode) {
            Accessor_Get(result, element, self, index);
            return true;
        }
        // Write mode serves nested indexing such as a[1][2] = x: element 1 is made an array if it
        // is not one yet, and the result points at it for the next step. The pointer takes no
        // reference and goes stale if this record's block moves.
        if (RValue_Kind(element) != VALUE_ARRAY) Array_MakeEmpty(element, record->owner);
        ReleaseOld(result);
        result->ptr = element;
        result->flags = 0;
        result->kind = VALUE_PTR;
        // Leaves the record that holds the element where the code finishing the write can find it,
        // since the bare pointer does not name its owner.
        Array_PendingWriteOwner = record->owner;
        return true;
    }

    // A miss raises nothing here: the error state is filled, the result reads as real 0 and false
    // tells the caller.
    SetIndexError(index, record != nullptr ? record->length : 0);
    ReleaseOld(result);
    RValue_InitReal(result, 0.0);
    return false;
}

bool RValue_IsAccessor(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && value->obj != nullptr && g_accessorHooks.isAccessor != nullptr &&
           g_accessorHooks.isAccessor(value->obj);
}

// Also serves plain values, which are simply assigned, so callers need not test for an accessor
// first.
void Accessor_Get(RValue* result, const RValue* value, ZQObjectBase* self, int32_t index) {
    if (RValue_IsAccessor(value) && g_accessorHooks.get != nullptr) {
        g_accessorHooks.get(result, value->obj, self, index);
        return;
    }
    RValue_Assign(result, value);
}

void RValue_SetOrCallSetter(RValue* cell, const RValue* source, ZQObjectBase* self, int32_t index) {
    if (RValue_IsAccessor(cell)) {
        // Without a set hook the store is dropped and the cell keeps its accessor.
        if (g_accessorHooks.set != nullptr) g_accessorHooks.set(cell->obj, source, self, index);
        return;
    }
    if (cell != source) RValue_Assign(cell, source);
}

// The hooks are copied, so the caller's struct need not stay alive; null removes them all.
void Accessor_SetHooks(const AccessorHooks* hooks) { g_accessorHooks = hooks != nullptr ? *hooks : AccessorHooks{}; }

// Refers to the live hooks, so a later Accessor_SetHooks shows through a reference already held.
const AccessorHooks& Accessor_Hooks() { return g_accessorHooks; }
