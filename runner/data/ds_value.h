// What every data-structure container shares: the slot rule by which it
// stores script values, the proxy through which the collector sees the
// values it holds, the marks of nested ds_map and ds_list values, and the
// destruction of marked nested structures.
#pragma once

#include <cstdint>

#include "runner/core/object.h"
#include "runner/core/rvalue.h"

// Kind-word bits of a stored real that stands for a nested ds_map / ds_list.
constexpr uint32_t DS_MARK_MAP = 1u << 31;
constexpr uint32_t DS_MARK_LIST = 1u << 30;

// A copy of the value with the marks of its kind word dropped (a plain real
// for a marked value); nothing is referenced, so it is not released.
inline RValue Ds_Unmarked(const RValue* value) {
    RValue plain = *value;
    plain.kind &= VALUE_KIND_MASK;
    return plain;
}

// Assigns a stored value to a result with the whole top byte of the kind
// word (the marks among it) cleared, so marks never leave their container.
inline void Ds_AssignUnmarked(RValue* result, const RValue* value) {
    RValue_Assign(result, value);
    result->kind &= VALUE_KIND_MASK;
}

// True for the kinds the collector follows: array, struct or method, accessor.
bool Ds_IsCollectable(const RValue* value);

// The collector's view of one container: kept alive through the object
// container while its structure holds it, it greys every value the
// structure holds. Made on the first collectable value; main thread.
struct DS_GCProxy : ZQObjectBase {
    // A registered proxy of the structure kind (1 to 6) for the record.
    DS_GCProxy(int32_t kind, void* record);

    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    int32_t structureKind;  // -1 once its structure let it go
    void* structure;
};

// Makes the container's proxy when it has none and one of the values
// (either may be null) is collectable. Main thread for collectable values.
void DsProxy_Ensure(DS_GCProxy*& proxy, int32_t kind, void* record, const RValue* first,
                    const RValue* second);
// Lets the container's proxy go (the collector frees it later); null after.
void DsProxy_Release(DS_GCProxy*& proxy);

// Stores a value into a slot by the slot rule: the old payload released,
// kind word (marks included), flags and payload copied, the write barrier
// run from the proxy (which may be null).
void Ds_StoreValue(RValue* slot, const RValue* value, DS_GCProxy* proxy);
// Releases a slot's payload and leaves the real 0 there.
void Ds_ClearSlot(RValue* slot);

// Destroys every nested structure that the marked values of a ds_map or
// ds_list record reach, each one exactly once also when the structures hold
// each other or themselves: the group is gathered first, every slot of it
// nulled, then each is freed. The record itself (being cleared) is spared.
// Holds "DsMutex". Values that name no live structure are skipped.
void Ds_DestroyNested(int32_t kind, const void* record);
// Destroys the structure of a table slot together with the nested
// structures it marks (as Ds_DestroyNested). False when the slot is free.
bool Ds_DestroyWithNested(int32_t kind, int32_t index);

// Destroys every structure of every kind (lists and maps with "DsMutex"
// held): at shutdown, when game_change hands over, and before a restart.
void DS_FreeAll();
