// Variables by name: the global variable built-ins, the get, set and exists
// built-ins over structs and instance targets, variable_get_hash, and the
// target resolution the struct built-ins share.
#include "runner/vm/builtins_variable.h"

#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/object.h"
#include "runner/core/owner_scope.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/instance_places.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vm_error.h"

namespace {

bool IsInstance(const ZQObjectBase* object) {
    return object && object->objectKind == OBJECT_KIND_INSTANCE;
}

bool IsStructValue(const RValue* value) {
    return RValue_Kind(value) == VALUE_OBJECT && value->obj;
}

RValue MakeUndefined() {
    RValue value{};
    RValue_InitUndefined(&value);
    return value;
}

// A missing argument reads as undefined, as the argument readers take it.
const RValue* ArgumentAt(const RValue* args, int32_t argc, int32_t index) {
    static const RValue kUndefined = MakeUndefined();
    return index >= 0 && index < argc ? &args[index] : &kUndefined;
}

// Destroyed, deactivated and pending-destroy instances hold nothing for the
// exists tests.
bool IsSkippedInstance(const ZQObjectBase* object) {
    return IsInstance(object) &&
           (static_cast<const CInstance*>(object)->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0;
}

// Unset never reaches script code: a failed or empty read is undefined.
void UnsetToUndefined(RValue& result) {
    if (RValue_Kind(&result) == VALUE_UNSET) RValue_InitUndefined(&result);
}

// The index of a built-in variable name, or -1.
int32_t BuiltInIndex(const char* name) {
    return Variable_BuiltIn_Find(name);
}

bool IsInstanceBuiltIn(int32_t index) {
    return index >= 0 && index < Variable_BuiltIn_FirstGlobal();
}

// Reads a slot of an object into result as the get built-ins do: the whole
// value, undefined when missing.
void ReadSlot(RValue& result, ZQObjectBase* object, int32_t slot) {
    if (object && slot >= 0)
        Variable_GetFromObject(object, slot, ARRAY_NO_INDEX, &result, false, false);
    UnsetToUndefined(result);
}

// The global object's view of a name, for the global built-ins: an instance
// built-in reads as unset; a global built-in through its getter; else the
// member the name finds (none: unset).
constexpr const char* kInternalNameMessage = "illegal to use internal names (names that start with @@)";

void ReadGlobalByName(RValue& result, const char* name) {
    // Internal members of the global object (its link to the object
    // container) are not handed to scripts.
    if (VariableName_IsInternal(name)) return;
    ZQObjectBase* global = GC_GlobalObject();
    int32_t index = BuiltInIndex(name);
    if (!global || IsInstanceBuiltIn(index)) return;
    if (index >= 0) {
        Variable_GetBuiltIn(global, index, ARRAY_NO_INDEX, &result);
        return;
    }
    int32_t slot = Variable_FindName(name);
    if (slot >= 0) Variable_GetFromObject(global, slot, ARRAY_NO_INDEX, &result, false, false);
}

// The slot a set built-in writes, after the name checks.
int32_t SlotForSet(const char* name, const char* emptyMessage) {
    VariableName_CheckForSet(name, emptyMessage);
    return Variable_FindOrAddName(name);
}

// The store of set_pre and set_post. An own member of a struct or instance
// (not a built-in) takes the value in place, so that set_post reads exactly
// the cell it then overwrites; anything else goes through the ordinary read
// and write of a slot.
void SetWithOldValue(ZQObjectBase* target, int32_t slot, const RValue* value, RValue* oldValue) {
    if (target != GC_GlobalObject() && slot > Variable_BuiltIn_FirstGlobal()) {
        OwnerScope owner(target);
        RValue* cell = ZQObjectBase_GetOrCreateMember(target, slot);
        if (oldValue) RValue_Assign(oldValue, cell);
        Array_SetElement(cell, value, target, ARRAY_NO_INDEX);
        return;
    }
    if (oldValue) Variable_GetFromObject(target, slot, ARRAY_NO_INDEX, oldValue, false, false);
    Variable_SetOnObject(target, slot, ARRAY_NO_INDEX, value);
}

}  // namespace

ZQObjectBase* VariableTarget_Resolve(const RValue* args, int32_t argc, int32_t index,
                                     CInstance* self, CInstance* other) {
    const RValue* value = ArgumentAt(args, argc, index);
    if (IsStructValue(value)) return value->obj;
    int32_t target = Arg_GetInt32(args, argc, index);
    switch (target) {
        case TARGET_SELF:
            return self;
        case TARGET_OTHER:
            return other;
        case TARGET_ALL:
            return InstancePlaces_FirstActive();
        case TARGET_GLOBAL:
            return GC_GlobalObject();
        default:
            break;
    }
    if (target < 0) return nullptr;
    if (target < TARGET_INSTANCE_ID_BASE) return Variable_GetFirstOfObject(target);
    return Instance_FindById(target);
}

bool VariableTarget_HasSlot(ZQObjectBase* object, int32_t slot) {
    if (!object || slot < 0 || VariableTarget_IsInternalMember(object, slot)) return false;
    // The installed instance lookup may be missing; built-in instance
    // variables exist on every instance, and members are tested here.
    if (IsInstance(object) && slot < VARIABLE_ID_BUILTIN_LIMIT && IsInstanceBuiltIn(slot))
        return true;
    for (ZQObjectBase* link = object; link; link = link->prototype) {
        const RValue* cell = link->FindMember(slot);
        if (cell) return RValue_Kind(cell) != VALUE_UNSET;
    }
    return false;
}

bool VariableTarget_AnyHasSlot(const RValue* args, int32_t argc, int32_t index, CInstance* self,
                               CInstance* other, int32_t slot) {
    const RValue* value = ArgumentAt(args, argc, index);
    if (IsStructValue(value)) return VariableTarget_HasSlot(value->obj, slot);
    int32_t target = Arg_GetInt32(args, argc, index);
    if (slot < 0) return false;
    auto holds = [slot](ZQObjectBase* object) {
        return !IsSkippedInstance(object) && VariableTarget_HasSlot(object, slot);
    };
    switch (target) {
        case TARGET_SELF:
            return holds(self);
        case TARGET_OTHER:
            return holds(other);
        case TARGET_GLOBAL:
            return holds(GC_GlobalObject());
        default:
            break;
    }
    if (target < 0 && target != TARGET_ALL) return false;
    if (target >= TARGET_INSTANCE_ID_BASE) return holds(Instance_FindById(target));
    for (CInstance* instance : InstancePlaces_Collect(target, true)) {
        if (holds(instance)) return true;
    }
    return false;
}

bool VariableName_IsInternal(const char* name) {
    return std::strncmp(name, "@@", 2) == 0;
}

bool VariableTarget_IsInternalMember(const ZQObjectBase* target, int32_t slot) {
    return target != nullptr && slot >= 0 && target == GC_GlobalObject() &&
           VariableName_IsInternal(Variable_NameOf(nullptr, slot));
}

bool VariableTarget_RefuseInternalMember(const ZQObjectBase* target, int32_t slot) {
    if (!VariableTarget_IsInternalMember(target, slot)) return false;
    VM_RaiseError("%s", kInternalNameMessage);
    return true;
}

void VariableName_CheckForSet(const char* name, const char* emptyMessage) {
    if (VariableName_IsInternal(name)) {
        VM_RaiseError("%s", kInternalNameMessage);
    } else if (*name == '\0') {
        VM_RaiseError("%s", emptyMessage);
    }
}

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    bool exists = false;
    if (BuiltInIndex(name) >= 0 || Variable_FindName(name) >= 0) {
        RValue read{};
        RValue_InitUnset(&read);
        ReadGlobalByName(read, name);
        exists = RValue_Kind(&read) != VALUE_UNSET;
        RValue_Free(&read);
    }
    RValue_InitBool(&result, exists);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    RValue_InitUnset(&result);
    ReadGlobalByName(result, name);
    UnsetToUndefined(result);
}

void F_VariableGlobalSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    const RValue* value = ArgumentAt(args, argc, 1);
    if (VariableName_IsInternal(name)) {
        VM_RaiseError("%s", kInternalNameMessage);
        return;
    }
    int32_t index = BuiltInIndex(name);
    if (index < 0) {
        Variable_SetGlobal(Variable_FindOrAddName(name), ARRAY_NO_INDEX, value);
        return;
    }
    // Instance variables have no global meaning.
    if (IsInstanceBuiltIn(index)) return;
    // A global built-in is changed through its setter: a member of that
    // slot on the global object would never be read by anything.
    ZQObjectBase* global = GC_GlobalObject();
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(index);
    if (!global) return;
    if (!entry || !entry->settable) {
        VM_RaiseError("unable to set built in variable %s\n", Variable_BuiltIn_GetName(index));
        return;
    }
    Variable_SetBuiltIn(global, index, ARRAY_NO_INDEX, value);
}

void F_VariableExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 1);
    int32_t slot = Variable_FindName(name);
    RValue_InitBool(&result, VariableTarget_AnyHasSlot(args, argc, 0, self, other, slot));
}

void F_VariableGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    const char* name = Arg_GetString(args, argc, 1);
    RValue_InitUndefined(&result);
    const int32_t slot = Variable_FindName(name);
    if (!target || VariableTarget_IsInternalMember(target, slot)) return;
    ReadSlot(result, target, slot);
}

void F_VariableSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    const char* name = Arg_GetString(args, argc, 1);
    int32_t slot = SlotForSet(name, "variable_struct_set: illegal to use empty names");
    if (!target || slot < 0) return;
    Variable_SetOnObject(target, slot, ARRAY_NO_INDEX, ArgumentAt(args, argc, 2));
}

void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    const char* name = Arg_GetString(args, argc, 1);
    int32_t slot = SlotForSet(name, "illegal to use empty names");
    const RValue* value = ArgumentAt(args, argc, 2);
    if (target && slot >= 0) SetWithOldValue(target, slot, value, nullptr);
    RValue_CopyConstruct(&result, value);
}

void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int argc,
                             RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    const char* name = Arg_GetString(args, argc, 1);
    int32_t slot = SlotForSet(name, "variable_struct_set: illegal to use empty names");
    if (target && slot >= 0) SetWithOldValue(target, slot, ArgumentAt(args, argc, 2), &result);
    UnsetToUndefined(result);
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Arg_GetString(args, argc, 0);
    int32_t slot = std::strcmp(name, "@@Dispose@@") == 0 ? -1 : Variable_FindOrAddName(name);
    RValue_InitRealFromInt(&result, slot);
}
