// The member-setting API, member access by name and the variable tests, with
// the name lookups that the code layer installs.
#include "runner/core/object.h"

#include "runner/core/gc.h"
#include "runner/core/object_slots.h"
#include "runner/core/shared_string.h"
#include "runner/core/var_map.h"

namespace {

// Turns member names into slots through installed hooks and writes typed values into the cells of
// those slots. The by-name setters resolve through findOrAddName and pass the slot on, while
// lookups and tests use findName. Setters that fill a cell directly get it from PrepareMember,
// which drops the old payload; they then write value and kind, and the flags last. AddRValue and
// AddString skip that step and leave the old payload to the assignment. Until Object_SetNameHooks
// has run, names resolve to -1, and the by-name calls answer null or false.
ObjectNameHooks g_nameHooks{};
// The constructors of the core kinds read this when an object is made, so a change does not reach
// those already built.
int32_t g_defaultCapacity = 0;

// Returns -1 for a null name or a missing hook; callers take a negative slot as "no member".
int32_t SlotToAdd(const char* name) {
    if (name == nullptr || g_nameHooks.findOrAddName == nullptr) return -1;
    return g_nameHooks.findOrAddName(name);
}

int32_t SlotToFind(const char* name) {
    if (name == nullptr || g_nameHooks.findName == nullptr) return -1;
    return g_nameHooks.findName(name);
}

// Releases the old payload before a typed store (the kind is replaced).
void ReleaseOld(RValue* cell) {
    if (RValue_NeedsRelease(cell)) RValue_Free(cell);
}

}  // namespace

// The table is copied, so the caller's struct need not outlive the call. Null puts the empty table
// back.
void Object_SetNameHooks(const ObjectNameHooks* hooks) { g_nameHooks = hooks != nullptr ? *hooks : ObjectNameHooks{}; }

const ObjectNameHooks& Object_NameHooks() { return g_nameHooks; }

void Object_SetDefaultCapacity(int32_t capacity) { g_defaultCapacity = capacity; }

int32_t Object_DefaultCapacity() { return g_defaultCapacity; }

// May create the cell, and does not ask IsExtensible here as the Add calls do.
RValue* ZQObjectBase::GetOrCreateMemberByName(const char* name) {
    int32_t memberSlot = SlotToAdd(name);
    return memberSlot >= 0 ? ZQObjectBase_GetOrCreateMember(this, memberSlot) : nullptr;
}

RValue* ZQObjectBase::FindMemberByName(const char* name) const {
    int32_t memberSlot = SlotToFind(name);
    return memberSlot >= 0 ? FindMember(memberSlot) : nullptr;
}

bool ZQObjectBase::HasMemberByName(const char* name) const {
    const RValue* cell = FindMemberByName(name);
    // A cell can exist and still be unset; that counts as not having the member.
    return cell != nullptr && RValue_Kind(cell) != VALUE_UNSET;
}

bool ZQObjectBase::HasVariable(const char* name) { return HasVariableById(SlotToFind(name)); }

bool ZQObjectBase::HasVariableById(int32_t memberSlot) {
    if (memberSlot < 0) return false;
    if (objectKind == OBJECT_KIND_INSTANCE) {
        // Instances are answered by the hook alone, without the prototype walk below; with no hook
        // the answer is false.
        return g_nameHooks.instanceHasVariable != nullptr && g_nameHooks.instanceHasVariable(this, memberSlot);
    }
    for (ZQObjectBase* link = this; link != nullptr; link = link->prototype) {
        const RValue* cell = link->FindMember(memberSlot);
        // The nearest link that has a cell decides, even when that cell is unset. If the object's
        // own cell is unset and its prototype holds 5 in the same slot, the result is false.
        if (cell != nullptr) return RValue_Kind(cell) != VALUE_UNSET;
    }
    return false;
}

// The checks come before the lookup, so a refused write creates no cell. The returned cell has
// lost its payload but still carries its old kind, so the caller must write both before anything
// reads it.
RValue* ZQObjectBase::PrepareMember(int32_t memberSlot) {
    if (!IsExtensible() || memberSlot < 0) return nullptr;
    RValue* cell = ZQObjectBase_GetOrCreateMember(this, memberSlot);
    ReleaseOld(cell);
    return cell;
}

RValue* ZQObjectBase::AddRValue(int32_t memberSlot, const RValue* value, uint32_t propertyFlags) {
    if (!IsExtensible() || memberSlot < 0) return nullptr;
    RValue* cell = ZQObjectBase_GetOrCreateMember(this, memberSlot);
    // The assignment takes its references and barriers against this object
    // and reports an array or struct dropped for undefined.
    OwnerStack_Push(this);
    RValue_Assign(cell, value);
    OwnerStack_Pop(1);
    // Set after the assignment, so that the flags asked for are the ones that stay.
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddReal(int32_t memberSlot, double value, uint32_t propertyFlags) {
    RValue* cell = PrepareMember(memberSlot);
    if (cell == nullptr) return nullptr;
    RValue_InitReal(cell, value);
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddInt(int32_t memberSlot, int32_t value, uint32_t propertyFlags) {
    // Script integers set this way are stored as reals: 7 becomes 7.0. A double holds every 32-bit
    // integer exactly. AddInt64 is the call that keeps an integer kind.
    return AddReal(memberSlot, static_cast<double>(value), propertyFlags);
}

RValue* ZQObjectBase::AddBool(int32_t memberSlot, bool value, uint32_t propertyFlags) {
    RValue* cell = PrepareMember(memberSlot);
    if (cell == nullptr) return nullptr;
    RValue_InitBool(cell, value);
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddInt64(int32_t memberSlot, int64_t value, uint32_t propertyFlags) {
    RValue* cell = PrepareMember(memberSlot);
    if (cell == nullptr) return nullptr;
    RValue_InitInt64(cell, value);
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddString(int32_t memberSlot, const char* text, uint32_t propertyFlags) {
    if (!IsExtensible() || memberSlot < 0) return nullptr;
    RValue* cell = ZQObjectBase_GetOrCreateMember(this, memberSlot);
    // text may be this member's own string: Value_SetString copies it before
    // it releases the old payload.
    Value_SetString(cell, text);
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddObject(int32_t memberSlot, ZQObjectBase* object, uint32_t propertyFlags) {
    RValue* cell = PrepareMember(memberSlot);
    if (cell == nullptr) return nullptr;
    RValue_InitObject(cell, object);
    cell->flags = propertyFlags;
    // The cell now leads from this object to another collected one, so the barrier is told
    // directly; AddRValue gets the same effect through the owner stack.
    GC_WriteBarrier(this, object);
    return cell;
}

// Stores the 64 bits as they are. No reference is taken and no write barrier runs here.
RValue* ZQObjectBase::AddRef(int32_t memberSlot, int64_t payload, uint32_t propertyFlags) {
    RValue* cell = PrepareMember(memberSlot);
    if (cell == nullptr) return nullptr;
    cell->v64 = payload;
    cell->kind = VALUE_REF;
    cell->flags = propertyFlags;
    return cell;
}

RValue* ZQObjectBase::AddRValueByName(const char* name, const RValue* value, uint32_t propertyFlags) {
    // IsExtensible is asked before the name is resolved, so a write that would be refused does not
    // add a name to the table. The slot version asks again because it can also be called on its
    // own. The other by-name setters follow the same order.
    return IsExtensible() ? AddRValue(SlotToAdd(name), value, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddRealByName(const char* name, double value, uint32_t propertyFlags) {
    return IsExtensible() ? AddReal(SlotToAdd(name), value, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddIntByName(const char* name, int32_t value, uint32_t propertyFlags) {
    return IsExtensible() ? AddInt(SlotToAdd(name), value, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddBoolByName(const char* name, bool value, uint32_t propertyFlags) {
    return IsExtensible() ? AddBool(SlotToAdd(name), value, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddInt64ByName(const char* name, int64_t value, uint32_t propertyFlags) {
    return IsExtensible() ? AddInt64(SlotToAdd(name), value, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddStringByName(const char* name, const char* text, uint32_t propertyFlags) {
    return IsExtensible() ? AddString(SlotToAdd(name), text, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddObjectByName(const char* name, ZQObjectBase* object, uint32_t propertyFlags) {
    return IsExtensible() ? AddObject(SlotToAdd(name), object, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddRefByName(const char* name, int64_t payload, uint32_t propertyFlags) {
    return IsExtensible() ? AddRef(SlotToAdd(name), payload, propertyFlags) : nullptr;
}

RValue* ZQObjectBase::AddPointerByName(const char* name, void* pointer, uint32_t propertyFlags) {
    // There is no slot version for pointers, so the cell is prepared here. It is null for an
    // object that is not extensible, a null name or a missing hook.
    RValue* cell = IsExtensible() ? PrepareMember(SlotToAdd(name)) : nullptr;
    if (cell == nullptr) return nullptr;
    cell->ptr = pointer;
    cell->kind = VALUE_PTR;
    cell->flags = propertyFlags;
    return cell;
}

std::vector<int32_t> Object_MemberSlots(const ZQObjectBase* object) {
    std::vector<int32_t> slots;
    const VarMap* map = object != nullptr ? object->members : nullptr;
    // Walks the whole capacity, since used entries may have gaps between them; a null object or
    // map gives an empty list.
    for (int32_t i = 0; map != nullptr && i < map->capacity; ++i) {
        const VarMapEntry& entry = map->entries[i];
        // Entries with hash 0 are passed over, as are unset cells. A map of capacity 8 with three
        // used entries, one of them unset, gives two slots.
        if (entry.hash != 0 && entry.cell != nullptr && RValue_Kind(entry.cell) != VALUE_UNSET) slots.push_back(entry.slot);
    }
    return slots;
}
