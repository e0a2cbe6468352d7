// Variable access by slot id through objects, values and targets.
#include "runner/vm/variable_access.h"

#include <cstring>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/owner_scope.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_error.h"

// Resolves slot reads and writes from a target to a concrete object, then to a built-in handler or
// a member cell. Reads through an object or instance narrow down to Variable_GetFromObject;
// checked writes narrow down to Variable_SetOnObject, while Variable_SetOnTarget stores straight
// into members. Details of a failed read travel beside the bool result in two shared globals,
// ArrayIndexError and the flag below, from which the message is chosen. The entry points that
// report read errors therefore clear them before reading, because a leftover value would select
// the wrong message.
bool g_VariableInstanceNotFound = false;

namespace {

// Null answers false, so callers can test the pointer and its kind in one step before casting to
// CInstance.
bool IsInstance(const ZQObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE;
}

// Both upper bounds must hold: slots from Variable_BuiltIn_FirstGlobal() up to the limit are not
// instance built-ins and take the member path. The same slot number on a struct takes that path
// too.
bool IsInstanceBuiltIn(const ZQObjectBase* object, int32_t slot) {
    return slot >= 0 && slot < VARIABLE_ID_BUILTIN_LIMIT && slot < Variable_BuiltIn_FirstGlobal() &&
           IsInstance(object);
}

void SetUnset(RValue* result) {
    RValue_Free(result);
    RValue_InitUnset(result);
}

// The kinds accepted as a target number by Variable_GetFromTarget and Variable_SetOnTargetChecked,
// which turn other non-object kinds away before TargetOf could convert them.
bool IsNumericKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
           kind == VALUE_REF;
}

// The int32 target a non-object value stands for.
int32_t TargetOf(const RValue* value) {
    switch (RValue_Kind(value)) {
        case VALUE_INT32:
        case VALUE_REF:
            // Keeps only the low 32 bits of the 64-bit payload, so 0x0000000400000005 gives 5.
            return int32_t(uint32_t(uint64_t(value->v64)));
        case VALUE_REAL:
            return Real_TruncateToInt32(value->real);
        default:
            // Int64 and bool end here, and so do other kinds coming from Variable_GetFromValue and
            // Variable_SetOnValue, which do not ask IsNumericKind first.
            return RValue_ToInt32(value);
    }
}

// The instance of an id unless it is destroyed or waiting to be.
CInstance* FindNotDestroyed(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    // An instance can still be found by id while one of these flags is set, so the lookup alone is
    // not enough.
    if (!instance ||
        (instance->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DELAYED_DESTROY)) != 0)
        return nullptr;
    return instance;
}

// The one message of a failed read through a target.
void RaiseGetFailure(int32_t target, int32_t slot, int32_t arrayIndex) {
    // The index error is tested first: it means that an element read was reached, so the bad index
    // is the more exact cause to report.
    if (ArrayIndexError.raised) {
        VM_RaiseError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", ArrayIndexError.index,
                      ArrayIndexError.length, target, slot, slot, arrayIndex);
    } else if (g_VariableInstanceNotFound) {
        VM_RaiseError("Unable to find any instance for object index '%d' name '%s'", target,
                      InstancePlaces_ObjectNameOrNull(target));
    } else {
        VM_RaiseError("Variable Get %d (%d, %d)", target, slot, arrayIndex);
    }
}

// The read of a non-object value taken as a target.
bool GetFromTargetId(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result,
                     bool writeMode, bool grow) {
    if (target == TARGET_GLOBAL)
        return Variable_GetGlobal(slot, arrayIndex, result, writeMode, grow);
    // Reading through noone succeeds with undefined, so the caller raises no message.
    if (target == TARGET_NOONE) {
        RValue_Free(result);
        RValue_InitUndefined(result);
        return true;
    }
    if (target == TARGET_ALL) {
        // Only the first active instance is read. With none active the not-found flag stays clear,
        // so RaiseGetFailure falls to its general "Variable Get" text.
        CInstance* first = InstancePlaces_FirstActive();
        return first && Variable_GetFromObject(first, slot, arrayIndex, result, writeMode, grow);
    }
    // The remaining negative targets include self and other, which cannot be resolved here because
    // neither instance is passed in.
    if (target < 0) return false;
    if (target < TARGET_INSTANCE_ID_BASE) {
        CInstance* first = Variable_GetFirstOfObject(target);
        if (!first) {
            // Set by hand because this path does not go through Variable_GetFromInstanceTarget,
            // which sets it otherwise.
            g_VariableInstanceNotFound = true;
            return false;
        }
        return Variable_GetFromObject(first, slot, arrayIndex, result, writeMode, grow);
    }
    // A vanished instance id reads as nothing without an error: the caller's
    // value stays.
    CInstance* instance = FindNotDestroyed(target);
    if (!instance) return true;
    return Variable_GetFromObject(instance, slot, arrayIndex, result, writeMode, grow);
}

bool IsManagedInstance(ZQObjectBase* object) {
    if (!IsInstance(object)) return false;
    const InstancePlaceHooks& hooks = InstancePlaces_Hooks();
    // Without the hook no instance counts as managed, and ManagedWriteRefused then lets every
    // write through.
    return hooks.objectManaged && hooks.objectManaged(static_cast<CInstance*>(object)->objectIndex);
}

// The rollback session's rules for managed instances; true when the write
// must not happen (after raising).
bool ManagedWriteRefused(ZQObjectBase* object, int32_t slot, const RValue* value) {
    if (!g_RollbackState.running || !IsManagedInstance(object)) return false;
    auto* instance = static_cast<CInstance*>(object);
    const char* objectName = InstancePlaces_ObjectNameOrNull(instance->objectIndex);
    const char* slotName = Variable_NameOf(nullptr, slot);
    // Read-only mode refuses a write whatever the value is, so it is settled before the value is
    // looked at.
    if (g_RollbackState.readOnlyLevel > 0) {
        VM_RaiseError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                      slotName, objectName,
                      g_RollbackState.readOnlyReason ? g_RollbackState.readOnlyReason : "");
        return true;
    }
    if (RValue_Kind(value) == VALUE_REF) {
        CInstance* referenced = Instance_FindById(RValue_RefIndex(value));
        // A reference whose instance is not found passes, as does one to an instance carrying the
        // managed flag.
        if (referenced && (referenced->instanceFlags & INSTANCE_FLAG_MANAGED) == 0) {
            VM_RaiseError(
                "Writing reference to unmanaged object '%s' to variable '%s' in managed object "
                "'%s'.",
                InstancePlaces_ObjectNameOrNull(referenced->objectIndex), slotName, objectName);
            return true;
        }
    }
    return false;
}

// The cell a member write goes to: the own member, a prototype's accessor
// property (so that its setter runs), else a new own member.
RValue* CellForWrite(ZQObjectBase* object, int32_t slot) {
    if (RValue* own = object->FindMember(slot)) return own;
    // The nearest link that has the slot decides. If it holds an accessor, that cell is returned;
    // if it holds a plain 5, the search stops, the write makes an own member and the prototype
    // keeps its 5.
    for (ZQObjectBase* link = object->prototype; link; link = link->prototype) {
        RValue* inherited = link->FindMember(slot);
        if (!inherited) continue;
        if (RValue_Kind(inherited) == VALUE_OBJECT && inherited->obj &&
            inherited->obj->objectKind == OBJECT_KIND_PROPERTY)
            return inherited;
        break;
    }
    return ZQObjectBase_GetOrCreateMember(object, slot);
}

// A plain member write, as the target writes do it.
void StoreMember(ZQObjectBase* object, int32_t slot, int32_t arrayIndex, const RValue* value) {
    OwnerScope owner(object);
    // Unlike CellForWrite this does not look at the prototype chain: a slot missing on the object
    // itself becomes an own member at once.
    RValue* cell = ZQObjectBase_GetOrCreateMember(object, slot);
    Array_SetElement(cell, value, object, arrayIndex);
}

}  // namespace

void Variable_MakeEmptyArray(RValue* cell, ZQObjectBase* owner) { Array_MakeEmpty(cell, owner); }

bool Variable_GetBuiltIn(ZQObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result) {
    // Done before the checks, so a refused index or a missing getter also leaves result unset
    // instead of holding the caller's old value.
    SetUnset(result);
    if (index < 0 || index >= VARIABLE_ID_BUILTIN_LIMIT) return false;
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
    if (!entry || !entry->getter) return false;
    return entry->getter(object, arrayIndex, result);
}

bool Variable_GetFromObject(ZQObjectBase* object, int32_t slot, int32_t arrayIndex, RValue* result,
                            bool writeMode, bool grow) {
    if (!object) return false;
    if (IsInstanceBuiltIn(object, slot))
        return Variable_GetBuiltIn(object, slot, arrayIndex, result);
    // holder is the object whose members contain the cell, and object the one the read was asked
    // of. If a struct lacks the slot and its prototype has it, holder is the prototype, and both
    // are needed below.
    ZQObjectBase* holder = object;
    RValue* cell = object->FindMember(slot);
    for (ZQObjectBase* link = object->prototype; !cell && link; link = link->prototype) {
        cell = link->FindMember(slot);
        holder = link;
    }
    if (!cell) {
        if (!writeMode) {
            SetUnset(result);
            return false;
        }
        // A search that found nothing leaves holder on the last link of the chain, so it is set
        // back: the new member belongs to object, not to a prototype.
        holder = object;
        cell = ZQObjectBase_GetOrCreateMember(object, slot);
        Variable_MakeEmptyArray(cell, object);
    }
    VariableOwnerScope owner(holder);
    return Array_ReadElement(result, cell, object, arrayIndex, writeMode, grow);
}

bool Variable_GetFromValue(const RValue* target, int32_t slot, int32_t arrayIndex, RValue* result,
                           bool writeMode, bool grow) {
    // Both are cleared up front because the message below is picked from them, and an earlier
    // failed read may have left them set.
    ArrayIndexError.raised = 0;
    g_VariableInstanceNotFound = false;
    if (RValue_Kind(target) == VALUE_OBJECT && target->obj) {
        ZQObjectBase* object = target->obj;
        if (Variable_GetFromObject(object, slot, arrayIndex, result, writeMode, grow)) return true;
        if (ArrayIndexError.raised) {
            // There is no target number in this branch, so the message carries the instance's own
            // id, or -1 for anything that is not an instance.
            int32_t id = IsInstance(object) ? static_cast<CInstance*>(object)->id : -1;
            VM_RaiseError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)",
                          ArrayIndexError.index, ArrayIndexError.length, id, slot, slot,
                          arrayIndex);
        } else if (g_VariableInstanceNotFound) {
            int32_t objectIndex =
                IsInstance(object) ? static_cast<CInstance*>(object)->objectIndex : -1;
            VM_RaiseError("Unable to find any instance for object index '%d' name '%s'",
                          objectIndex, InstancePlaces_ObjectNameOrNull(objectIndex));
        } else {
            VM_RaiseError("Unable to get variable %s from object %p\n",
                          Variable_NameOf(nullptr, slot), static_cast<void*>(object));
        }
        return false;
    }
    int32_t targetId = TargetOf(target);
    // True does not promise a new value: for a vanished instance id result is left as it was.
    if (GetFromTargetId(targetId, slot, arrayIndex, result, writeMode, grow)) return true;
    RaiseGetFailure(targetId, slot, arrayIndex);
    return false;
}

void Variable_GetFromTarget(const RValue* target, int32_t slot, int32_t arrayIndex, RValue* result,
                            CInstance* self, CInstance* other) {
    uint32_t kind = RValue_Kind(target);
    if (kind == VALUE_OBJECT) {
        // The answer is dropped, so a missing member shows only as an unset result.
        if (target->obj)
            Variable_GetFromObject(target->obj, slot, arrayIndex, result, false, false);
        return;
    }
    if (!IsNumericKind(kind)) return;
    int32_t targetId = TargetOf(target);
    if (targetId == TARGET_SELF || targetId == TARGET_OTHER) {
        CInstance* named = targetId == TARGET_SELF ? self : other;
        // Code outside any instance (global scripts, struct methods) runs with
        // a plain object as self: read it directly.
        if (named && !IsInstance(named)) {
            Variable_GetFromObject(named, slot, arrayIndex, result, false, false);
            return;
        }
        // Self and other are turned into an id rather than read directly, so the lookup by id
        // applies its test for destroyed instances to them as well. With no instance at all the
        // number stays -1 or -2, which resolves to nothing and ends in the not-found message.
        targetId = named ? named->id : targetId;
    }
    VM_ReportVariableGetError(targetId, slot, arrayIndex, result);
}

bool VM_ReportVariableGetError(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result) {
    // Only the index error needs clearing here; the call below clears the not-found flag itself.
    ArrayIndexError.raised = 0;
    if (Variable_GetFromInstanceTarget(target, slot, arrayIndex, result, false, false)) return true;
    RaiseGetFailure(target, slot, arrayIndex);
    return false;
}

bool Variable_GetFromInstanceTarget(int32_t target, int32_t slot, int32_t arrayIndex,
                                    RValue* result, bool writeMode, bool grow) {
    g_VariableInstanceNotFound = false;
    CInstance* instance = nullptr;
    if (target == TARGET_ALL) {
        instance = InstancePlaces_FirstActive();
    } else if (target >= 0 && target < TARGET_INSTANCE_ID_BASE) {
        instance = Variable_GetFirstOfObject(target);
    } else if (target >= TARGET_INSTANCE_ID_BASE) {
        instance = FindNotDestroyed(target);
    }
    // Negative targets other than all match no branch above and arrive here as null. Result is not
    // touched on this path, whereas a missing member unsets it.
    if (!instance) {
        g_VariableInstanceNotFound = true;
        return false;
    }
    return Variable_GetFromObject(instance, slot, arrayIndex, result, writeMode, grow);
}

bool Variable_SetBuiltIn(ZQObjectBase* object, int32_t index, int32_t arrayIndex,
                         const RValue* value) {
    if (index < 0 || index >= VARIABLE_ID_BUILTIN_LIMIT) return false;
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
    // Asks only whether a setter exists; the settable mark is checked by Variable_SetOnObject.
    if (!entry || !entry->setter) return false;
    return entry->setter(object, arrayIndex, value);
}

bool Variable_SetOnObject(ZQObjectBase* object, int32_t slot, int32_t arrayIndex,
                          const RValue* value) {
    if (!object) return false;
    // Comes before the built-in branch so that the session's rules cover built-in slots too. A
    // refused write answers true: it means the write was dealt with, not that the value was
    // stored.
    if (ManagedWriteRefused(object, slot, value)) return true;
    if (IsInstanceBuiltIn(object, slot)) {
        const BuiltinVariable* entry = Variable_BuiltIn_Entry(slot);
        // An entry marked settable must have a setter, since it is called without another test.
        if (entry && entry->settable) return entry->setter(object, arrayIndex, value);
        VM_RaiseError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(slot));
        return false;
    }
    OwnerScope owner(object);
    // The cell may be an accessor held by a prototype. The store below still passes object, the
    // one the write was meant for.
    RValue* cell = CellForWrite(object, slot);
    Array_SetElement(cell, value, object, arrayIndex);
    return true;
}

void Variable_SetOnValue(const RValue* target, int32_t slot, int32_t arrayIndex,
                         const RValue* value) {
    if (RValue_Kind(target) == VALUE_OBJECT) {
        // An object value with a null pointer is ignored without a message.
        if (target->obj) Variable_SetOnObject(target->obj, slot, arrayIndex, value);
        return;
    }
    Variable_SetOnTarget(TargetOf(target), slot, arrayIndex, value);
}

bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value) {
    // Self, other, noone and global are refused here. A valid target that matches no instance
    // still answers true, as the loop simply runs zero times.
    if (target < 0 && target != TARGET_ALL) return false;
    // Collected first: a write may run code that changes the lists.
    for (CInstance* instance : InstancePlaces_Collect(target, false))
        StoreMember(instance, slot, arrayIndex, value);
    return true;
}

bool Variable_SetOnTargetChecked(const RValue* target, int32_t slot, int32_t arrayIndex,
                                 const RValue* value) {
    uint32_t kind = RValue_Kind(target);
    if (kind == VALUE_OBJECT)
        return target->obj && Variable_SetOnObject(target->obj, slot, arrayIndex, value);
    if (!IsNumericKind(kind)) return false;
    return Variable_SetOnTargetId(TargetOf(target), slot, arrayIndex, value);
}

bool Variable_SetOnTargetId(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value) {
    if (target < 0 && target != TARGET_ALL) return false;
    // The common case, one instance by id, needs no list.
    if (target >= TARGET_INSTANCE_ID_BASE) {
        CInstance* instance = Instance_FindById(target);
        // Finding the id is not enough: the instance must also be live, or the write is reported
        // as having no target.
        if (!instance || !InstancePlaces_IsLive(instance)) {
            VM_RaiseError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return Variable_SetOnObject(instance, slot, arrayIndex, value);
    }
    std::vector<CInstance*> instances = InstancePlaces_Collect(target, true);
    if (instances.empty()) {
        // Instance ids were handled above, so the else branch serves only TARGET_ALL, which has no
        // object name to show.
        if (target >= 0 && target < TARGET_INSTANCE_ID_BASE) {
            VM_RaiseError("Unable to find any instance for object index '%d' name '%s'", target,
                          InstancePlaces_ObjectNameOrNull(target));
        } else {
            VM_RaiseError("Unable to find any instance for object index '%d'", target);
        }
        return false;
    }
    // Holds the answer of the last instance written, not a sum of them: if the first write fails
    // and the last succeeds, the result is true.
    bool result = false;
    for (CInstance* instance : instances)
        result = Variable_SetOnObject(instance, slot, arrayIndex, value);
    return result;
}

CInstance* Instance_FindByIdOrObject(int32_t idOrObjectIndex) {
    const InstancePlaceHooks& hooks = InstancePlaces_Hooks();
    if (idOrObjectIndex >= 0 && idOrObjectIndex < TARGET_INSTANCE_ID_BASE && hooks.objectExists &&
        hooks.objectExists(idOrObjectIndex)) {
        // The object's own list is the gate: the other two places are asked only when it has an
        // instance. With A in that list and B in the deactivation queue, B is returned.
        if (CInstance* first = InstancePlaces_FirstIn(InstancePlace::ObjectList, idOrObjectIndex)) {
            if (CInstance* queued =
                    InstancePlaces_FirstIn(InstancePlace::DeactivationQueue, idOrObjectIndex))
                return queued;
            if (CInstance* changed =
                    InstancePlaces_FirstIn(InstancePlace::Changed, idOrObjectIndex))
                return changed;
            return first;
        }
    }
    // Also reached by an object index whose own list is empty, or by one the hook does not know.
    if (CInstance* instance = Instance_FindById(idOrObjectIndex)) return instance;
    VM_RaiseError("Unable to find any instance for object index '%d' name '%s'", idOrObjectIndex,
                  InstancePlaces_ObjectNameOrNull(idOrObjectIndex));
    return nullptr;
}

const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target, int32_t slot) {
    // These two targets leave the choice to the slot: one flagged as global, or a built-in from
    // the first global one up to the limit, names the global object, and other slots name self.
    if (target == -8 || target == -6) {
        bool global = Variable_GlobalSlotFlag(slot) == 1 ||
                      (slot >= Variable_BuiltIn_FirstGlobal() && slot < VARIABLE_ID_BUILTIN_LIMIT);
        target = global ? TARGET_GLOBAL : TARGET_SELF;
    }
    ZQObjectBase* named = nullptr;
    if (target == TARGET_SELF) {
        named = self;
    } else if (target == TARGET_OTHER) {
        named = other;
    } else if (target == TARGET_ALL) {
        named = InstancePlaces_FirstActive();
    } else if (target == TARGET_GLOBAL) {
        named = GC_GlobalObject();
    } else if (target >= 0 && target < TARGET_INSTANCE_ID_BASE) {
        named = Variable_GetFirstOfObject(target);
    } else if (target >= TARGET_INSTANCE_ID_BASE) {
        // Uses the plain lookup without FindNotDestroyed, so an instance waiting for destruction
        // can still be named in a message.
        named = Instance_FindById(target);
    }
    const char* name = nullptr;
    if (named) {
        if (named->objectKind == OBJECT_KIND_INSTANCE) {
            const InstancePlaceHooks& hooks = InstancePlaces_Hooks();
            int32_t objectIndex = static_cast<CInstance*>(named)->objectIndex;
            name = hooks.objectName ? hooks.objectName(objectIndex) : nullptr;
        } else if (named->objectKind == OBJECT_KIND_SCRIPT_ACCESSOR) {
            name = "accessor";
        } else if (named->objectKind == OBJECT_KIND_METHOD) {
            name = "function";
        } else if (named->className) {
            name = named->className;
            // The prefix has 10 characters and one more is skipped, so "vnl_Script_Foo" gives
            // "Foo". The length test keeps the pointer inside the string; a name of exactly 11
            // characters becomes empty and ends as unknown below.
            if (std::strncmp(name, "vnl_Script", 10) == 0 && std::strlen(name) >= 11) name += 11;
            // Runs on the already shortened name, so a struct marker behind the script prefix is
            // recognised too.
            if (std::strncmp(name, "___struct___", 12) == 0) name = "struct";
        }
    }
    if (!name || !*name) {
        g_VariableInstanceNotFound = true;
        return "<unknown_object>";
    }
    // The text is borrowed, from the hook or from the object's className, and must not be freed by
    // the caller.
    return name;
}
