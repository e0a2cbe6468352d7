// The ZQObjectBase record: construction and destruction, member lookup along
// the prototype chain, marking, release of members and weak references.
#include "runner/core/object.h"

#include <cstring>

#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/core/value_cell.h"

namespace {

bool HoldsStringOrArray(const RValue* value) {
    uint32_t kind = RValue_Kind(value);
    return kind == VALUE_STRING || kind == VALUE_ARRAY;
}

// The upper bits of the slot choose the 32-bit word and the low five the bit: slot 70 lands in
// word 2 (70 >> 5), bit 6 (70 & 31). Unregistered objects (slot -1) and slots at or beyond
// bitCount are ignored, so the array is never written outside its range.
void SetLiveBit(uint32_t* liveBits, int32_t bitCount, int32_t slot) {
    if (slot >= 0 && slot < bitCount) liveBits[slot >> 5] |= 1u << (slot & 31);
}

// Holds the objects whose weakRefCount is above zero: AddWeakRef enters an object with its first
// weak reference, and whatever brings the count back to zero must take it out. Built on first use
// and never deleted, so objects destroyed during program exit can still remove themselves.
ObjectHashSet& WeakRefTargets() {
    static ObjectHashSet* targets = [] {
        auto* set = new ObjectHashSet{};
        set->Init();
        return set;
    }();
    return *targets;
}

}  // namespace

const ObjectHashSet& Object_WeakRefTargets() { return WeakRefTargets(); }

ZQObjectBase::ZQObjectBase(int32_t hint, int32_t memberKind)
    : capacityHint(hint),
      largestCapacityHint(hint),
      birthStamp(GC_State().collectionNumber),
      defaultMemberKind(memberKind) {}

ZQObjectBase::~ZQObjectBase() {
    if (slot >= 0) GC_ForgetObject(this);
    ReleaseMembers(false, nullptr);
    // The set is keyed by address, so the entry has to go before this memory can be reused for
    // another object.
    if (weakRefCount > 0) WeakRefTargets().Remove(this);
    MemoryManager_Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
    prototype = nullptr;
}

// Expects the map to exist already; both callers create it before their lookup.
RValue* ZQObjectBase::NewMember(int32_t memberSlot) {
    RValue* cell = ValueCell_Alloc();
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = static_cast<uint32_t>(defaultMemberKind);
    VarMap_Insert(members, memberSlot, cell);
    return cell;
}

// A hit on the prototype chain returns the prototype's own cell, so writing through it changes the
// value for every object sharing that prototype. Only when the whole chain lacks the slot is a
// cell made, and then on this object.
RValue* ZQObjectBase::GetVariableRef(int32_t memberSlot) {
    if (members == nullptr) {
        members = VarMap_Create();
        mapCreatedMarker = 0;
    }
    RValue* cell = VarMap_Find(members, memberSlot);
    // The nearest object wins. The chain must end in null, because a missing slot is searched for
    // to its very end.
    for (ZQObjectBase* link = prototype; cell == nullptr && link != nullptr; link = link->prototype) {
        if (link->members != nullptr) cell = VarMap_Find(link->members, memberSlot);
    }
    if (cell == nullptr) cell = NewMember(memberSlot);

    // An accessor property is read through its getter into a temporary.
    if (cell->kind == VALUE_OBJECT && cell->obj != nullptr && cell->obj->objectKind == OBJECT_KIND_PROPERTY) {
        // The getter runs for this object even when the property was found on a prototype. Writes
        // to the temporary do not reach the member; if the allocation fails, the property cell
        // itself is returned.
        auto* temporary = static_cast<RValue*>(Nursery_Alloc(sizeof(RValue)));
        if (temporary != nullptr) {
            temporary->flags = 0;
            RValue_InitUndefined(temporary);
            Array_ReadElement(temporary, cell, this, ARRAY_NO_INDEX, false, false);
            return temporary;
        }
    }
    return cell;
}

RValue* ZQObjectBase::GetOwnVariableRef(int32_t memberSlot) { return ZQObjectBase_GetOrCreateMember(this, memberSlot); }

// Neither walks the prototype chain nor runs a getter: a property cell comes back as it is, which
// lets a caller replace it.
RValue* ZQObjectBase_GetOrCreateMember(ZQObjectBase* object, int32_t memberSlot) {
    if (object->members == nullptr) {
        object->members = VarMap_Create();
        object->mapCreatedMarker = 0;
    }
    RValue* cell = VarMap_Find(object->members, memberSlot);
    return cell != nullptr ? cell : object->NewMember(memberSlot);
}

RValue* ZQObjectBase::CallGetVariableRef(ZQObjectBase* object, int32_t memberSlot) {
    return object->GetVariableRef(memberSlot);
}

RValue* ZQObjectBase::CallGetOwnVariableRef(ZQObjectBase* object, int32_t memberSlot) {
    return object->GetOwnVariableRef(memberSlot);
}

RValue* ZQObjectBase::FindMember(int32_t memberSlot) const {
    return members != nullptr ? VarMap_Find(members, memberSlot) : nullptr;
}

void ZQObjectBase::MarkReferences() {
    if (prototype != nullptr) GC_MarkObject(prototype, false, this);
    GC_MarkMemberValues(members, this);
    // The list holds plain pointers that ClearWeakRefs later writes through, so the weak reference
    // objects must stay alive as long as their target does.
    for (uint32_t i = 0; i < weakRefCount; ++i) GC_MarkObject(weakRefs[i], false, this);
}

bool ZQObjectBase::Mark(uint32_t* liveBits, int32_t bitCount) {
    GCCollector& gc = GC_State();
    // With markingGeneration 1, an object of generation 3 is skipped unless markForce is set. The
    // force covers a single call and is used up even when the object turns out to be marked
    // already.
    if (!gc.markForce && generation > gc.markingGeneration) return false;
    gc.markForce = false;
    if (markStamp >= gc.collectionNumber) return false;
    // Stamped before the references are followed, so an object reached again through a cycle stops
    // at the test above.
    markStamp = gc.collectionNumber;
    ++gc.markedCount;
    flags &= ~OBJECT_FLAG_DISPOSED;
    SetLiveBit(liveBits, bitCount, slot);
    MarkReferences();
    return true;
}

// Ignores generations and leaves markForce and markedCount alone. It shares the stamp with Mark,
// so a later Mark in the same collection returns false and does not grey this object's references.
bool ZQObjectBase::MarkSelf(uint32_t* liveBits, int32_t bitCount) {
    GCCollector& gc = GC_State();
    if (markStamp >= gc.collectionNumber) return false;
    markStamp = gc.collectionNumber;
    SetLiveBit(liveBits, bitCount, slot);
    return true;
}

void ZQObjectBase::MarkShallow(uint32_t* liveBits, int32_t bitCount) {
    if (prototype != nullptr) prototype->MarkSelf(liveBits, bitCount);
    if (members == nullptr) return;
    for (int32_t i = 0; i < members->capacity; ++i) {
        const VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        uint32_t kind = RValue_Kind(entry.cell);
        if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && entry.cell->obj != nullptr) {
            entry.cell->obj->MarkSelf(liveBits, bitCount);
        }
    }
}

void Object_ReleaseMemberCell(RValue* cell, DecrefQueue* queue) {
    RValue_Free(cell);
    // Clears the stale payload before the cell is handed on for reuse.
    RValue_InitUndefined(cell);
    if (queue != nullptr) {
        queue->PushCell(cell);
    } else {
        ValueCell_Release(cell);
    }
}

void ZQObjectBase::ReleaseMembers(bool keepSmallMap, DecrefQueue* queue) {
    if (members == nullptr) return;
    for (int32_t i = 0; i < members->capacity; ++i) {
        VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        Object_ReleaseMemberCell(entry.cell, queue);
        if (keepSmallMap) {
            entry = VarMapEntry{nullptr, 0, 0};
            --members->count;
        }
    }
    // With keepSmallMap a map of capacity 8 survives with count 0, while one of 16 is destroyed
    // despite the flag.
    if (!keepSmallMap || members->capacity > VARMAP_INITIAL_CAPACITY) {
        VarMap_Destroy(members);
        members = nullptr;
    }
}

void ZQObjectBase::ReleaseMembersDeferred(bool keepSmallMap, DecrefQueue* queue) {
    if (queue == nullptr) {
        ReleaseMembers(keepSmallMap, nullptr);
        return;
    }
    if (members == nullptr) return;
    for (int32_t i = 0; i < members->capacity; ++i) {
        VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        // Strings and arrays are shared with live values: their counts
        // change only on the main thread, which recycles the cell afterwards.
        if (HoldsStringOrArray(entry.cell)) {
            // The payload stays untouched here; from now on the queue holds the cell, and the map
            // must drop it without releasing it.
            queue->Push(entry.cell, true);
        } else {
            Object_ReleaseMemberCell(entry.cell, queue);
        }
        if (keepSmallMap) {
            entry = VarMapEntry{nullptr, 0, 0};
            --members->count;
        }
    }
    if (!keepSmallMap || members->capacity > VARMAP_INITIAL_CAPACITY) {
        VarMap_Destroy(members);
        members = nullptr;
    }
}

void ZQObjectBase::Free(bool keepSmallMap) {
    ClearWeakRefs();
    ReleaseMembers(keepSmallMap, nullptr);
    prototype = nullptr;
}

// Leaves the weak reference list and the shared target set as they are, so ClearWeakRefs has to be
// called separately on the main thread.
void ZQObjectBase::FreeDeferred(bool keepSmallMap, DecrefQueue* queue) {
    ReleaseMembersDeferred(keepSmallMap, queue);
    prototype = nullptr;
}

void ZQObjectBase::ClearWeakRefs() {
    if (weakRefCount > 0) WeakRefTargets().Remove(this);
    for (uint32_t i = 0; i < weakRefCount; ++i) weakRefs[i]->target = nullptr;
    MemoryManager_Free(weakRefs);
    weakRefs = nullptr;
    weakRefCount = 0;
}

// Looks at own members only; a dispose method inherited from the prototype is not found.
RValue* ZQObjectBase::GetDisposeMember() {
    int32_t disposeSlot = GC_State().disposeSlot;
    if (!GC_RunnerIsRunning() || disposeSlot < 0) return nullptr;
    RValue* cell = FindMember(disposeSlot);
    return cell != nullptr && RValue_Kind(cell) == VALUE_OBJECT ? cell : nullptr;
}

// Grows the list by one entry per call and does not check for duplicates. When the allocation
// fails, the list, the count and the target set stay unchanged.
void ZQObjectBase::AddWeakRef(CWeakRef* weakRef) {
    auto* list = static_cast<CWeakRef**>(MemoryManager_Realloc(
        weakRefs, (static_cast<size_t>(weakRefCount) + 1) * sizeof(CWeakRef*), __FILE__, __LINE__, false));
    if (list == nullptr) return;
    weakRefs = list;
    // Tested before the count rises, so the object enters the set exactly on its first weak
    // reference.
    if (weakRefCount == 0) WeakRefTargets().Insert(this, this);
    weakRefs[weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

void ZQObjectBase::RemoveWeakRef(CWeakRef* weakRef) {
    for (uint32_t i = 0; i < weakRefCount; ++i) {
        if (weakRefs[i] != weakRef) continue;
        // Order is not kept: removing A from A, B, C leaves C, B. At most one entry goes per call,
        // and the storage is not shrunk.
        weakRefs[i] = weakRefs[weakRefCount - 1];
        if (--weakRefCount == 0) WeakRefTargets().Remove(this);
        return;
    }
}
