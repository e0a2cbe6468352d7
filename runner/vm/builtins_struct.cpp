// The struct built-ins: member names and counts, removal, the by-hash forms,
// struct_foreach and the static-struct pair, the member entry points of
// compiled code, and the registration table of the struct and variable group.
#include "runner/vm/builtins_struct.h"

#include <cstring>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/owned_values.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_array.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/builtins_variable.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/variable_access.h"
#include "runner/vm/variable_clone.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace {

// IsUnknownName compares text with this, so it has to stay the same as what Variable_NameOf
// answers for a slot it cannot name. Otherwise nameless slots would turn up in the name lists and
// counts.
constexpr const char* kUnknownVariable = "<unknown variable>";

bool IsUnknownName(int32_t slot) {
    return std::strcmp(Variable_NameOf(nullptr, slot), kUnknownVariable) == 0;
}

// Removes an own member by slot: value released, cell recycled, entry gone.
// The prototype chain is never touched. False when there is no such member.
bool RemoveOwnMember(ZQObjectBase* object, int32_t slot) {
    // Callers may pass a failed lookup straight in: a slot of -1, a null object or an object
    // without a member map all end here with false.
    if (!object || !object->members || slot < 0) return false;
    // The cell is fetched before its entry goes, since the map could not find it afterwards. It is
    // released only once the map no longer refers to it.
    RValue* cell = VarMap_Find(object->members, slot);
    if (!cell) return false;
    VarMap_Remove(object->members, slot);
    Object_ReleaseMemberCell(cell, nullptr);
    return true;
}

// The removal by name: the built-in index of the name when the map holds
// it, else the name's member slot.
void RemoveByName(ZQObjectBase* object, const char* name) {
    if (!object || !object->members) return;
    // A name that is no built-in gives -1 here, which RemoveOwnMember turns down, so control falls
    // through to the lookup by member name.
    if (RemoveOwnMember(object, Variable_BuiltIn_Find(name))) return;
    const int32_t slot = Variable_FindName(name);
    // This raises an error for "@@" names on the global object and stops the removal. On other
    // targets such a name is treated like any other.
    if (VariableTarget_RefuseInternalMember(object, slot)) return;
    RemoveOwnMember(object, slot);
}

}  // namespace

void Array_FromTexts(RValue& result, const std::vector<const char*>& texts) {
    // With no texts the index of the last element would be -1, so the empty array is built by hand
    // instead of through Array_GetElementForWrite.
    if (texts.empty()) {
        ValueArray* record = ValueArray_Create();
        result.arr = record;
        result.flags = 0;
        result.kind = VALUE_ARRAY;
        // The collector has to learn of the new record. It is reported under the object on top of
        // the owner stack, or under the global object when that stack is empty.
        ZQObjectBase* owner = OwnerStack_Top();
        GC_WriteBarrier(owner ? owner : GC_GlobalObject(), record->owner);
        return;
    }
    // The last element first, so that the array is sized once.
    Array_GetElementForWrite(&result, int32_t(texts.size()) - 1);
    // For three texts the call above asks for index 2, then this loop fills 0, 1 and 2. An index
    // for which no element is returned is skipped.
    for (size_t i = 0; i < texts.size(); ++i) {
        if (RValue* element = Array_GetElementForWrite(&result, int32_t(i)))
            Value_SetString(element, texts[i]);
    }
}

void Struct_SetByName(CInstance* self, CInstance* other, const RValue* target, const RValue* name,
                      const RValue* value) {
    // Bit copies: built-ins borrow their arguments.
    RValue args[3] = {*target, *name, *value};
    RValue result{};
    RValue_InitUndefined(&result);
    F_VariableSet(result, self, other, 3, args);
    // Only the local result is freed. The entries of args are bit copies that share the caller's
    // references, so freeing them would release values the caller still holds.
    RValue_Free(&result);
}

void Struct_RemoveByName(const RValue* target, const RValue* name, CInstance* self,
                         CInstance* other) {
    // Bit copies again, borrowed for the call and not freed here.
    RValue args[2] = {*target, *name};
    RValue result{};
    RValue_InitUndefined(&result);
    F_StructRemove(result, self, other, 2, args);
    RValue_Free(&result);
}

void Struct_CollectMemberNames(ZQObjectBase* target, std::vector<const char*>* names) {
    const VarMap* map = target ? target->members : nullptr;
    // Entries lie scattered over the table, so the walk covers the capacity and not the member
    // count. The names come out in table order. Only own members are seen, as the prototype is not
    // followed.
    for (int32_t i = 0; map && i < map->capacity; ++i) {
        const VarMapEntry& entry = map->entries[i];
        // The hash is tested first because 0 marks a free entry, whose cell must not be read.
        if (entry.hash == 0 || RValue_Kind(entry.cell) == VALUE_UNSET ||
            entry.slot == STRUCT_HIDDEN_SLOT)
            continue;
        if (IsUnknownName(entry.slot) || VariableTarget_IsInternalMember(target, entry.slot)) continue;
        names->push_back(Variable_NameOf(nullptr, entry.slot));
    }
}

void F_StructGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    std::vector<const char*> names;
    Struct_CollectMemberNames(target, &names);
    // A target that resolves to nothing leaves the list empty, so the script gets an empty array
    // and no error.
    Array_FromTexts(result, names);
}

void F_StructNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    // The count stays -1 when there is no target, which tells that case apart from a struct
    // without members, whose count is 0.
    int32_t count = -1;
    if (target) {
        count = 0;
        const VarMap* map = target->members;
        for (int32_t i = 0; map && i < map->capacity; ++i) {
            const VarMapEntry& entry = map->entries[i];
            if (entry.hash == 0 || RValue_Kind(entry.cell) == VALUE_UNSET ||
                IsUnknownName(entry.slot) || VariableTarget_IsInternalMember(target, entry.slot))
                continue;
            ++count;
        }
    }
    RValue_InitRealFromInt(&result, count);
}

void F_StructRemove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    const char* name = Arg_GetString(args, argc, 1);
    RemoveByName(target, name);
}

void F_StructExistsFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args) {
    int32_t slot = Arg_GetInt32(args, argc, 1);
    // The target is not resolved to one object first: for an object index or "all", the answer is
    // true as soon as one matching instance has the slot. The get, set and remove forms work on a
    // single resolved target.
    RValue_InitBool(&result, VariableTarget_AnyHasSlot(args, argc, 0, self, other, slot));
}

void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    int32_t slot = Arg_GetInt32(args, argc, 1);
    // Set before the checks, so that each early return below hands back undefined. Reading an
    // internal member is refused silently this way, while setting or removing one raises an error.
    RValue_InitUndefined(&result);
    if (!target || slot < 0 || VariableTarget_IsInternalMember(target, slot)) return;
    Variable_GetFromObject(target, slot, ARRAY_NO_INDEX, &result, false, false);
    // The read may leave the result unset, a kind that script code is not meant to see.
    if (RValue_Kind(&result) == VALUE_UNSET) RValue_InitUndefined(&result);
}

void F_StructSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                         RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    int32_t slot = Arg_GetInt32(args, argc, 1);
    // No name has a negative slot, so such a member could never be read,
    // listed or removed again (-1 is the dispose member's hash).
    if (!target || slot < 0 || argc < 3 || VariableTarget_RefuseInternalMember(target, slot)) return;
    Variable_SetOnObject(target, slot, ARRAY_NO_INDEX, &args[2]);
}

void F_StructRemoveFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args) {
    ZQObjectBase* target = VariableTarget_Resolve(args, argc, 0, self, other);
    int32_t slot = Arg_GetInt32(args, argc, 1);
    // A null target or negative slot passes this test without an error and is then turned down by
    // RemoveOwnMember.
    if (VariableTarget_RefuseInternalMember(target, slot)) return;
    RemoveOwnMember(target, slot);
}

void F_StructForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    // The struct itself is required here. Numeric targets such as self or an instance id, which
    // the other built-ins resolve, raise the error.
    if (argc < 1 || RValue_Kind(&args[0]) != VALUE_OBJECT || !args[0].obj) {
        VM_RaiseError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    ZQObjectBase* object = args[0].obj;
    const RValue* method = Arg_GetMethod(args, argc, 1, self, other);
    if (!method) return;
    // Counts the occupied entries met so far, which lets the loop stop before the end of the
    // table. With two members at entries 1 and 4 of 8, and a callback that leaves the map alone,
    // visited reaches 2 at entry 4 and the loop ends at i = 5.
    int32_t visited = 0;
    // The map is read again for every entry: the callback may add or remove
    // members, which can grow the map or free cells.
    for (int32_t i = 0;; ++i) {
        const VarMap* map = object->members;
        if (!map || i >= map->capacity || visited >= map->count) break;
        // Copied by value, because a reference into the table could dangle once the callback makes
        // the map grow.
        const VarMapEntry entry = map->entries[i];
        if (entry.hash == 0) continue;
        // Counted before the internal test, since map->count includes the internal members too.
        ++visited;
        if (VariableTarget_IsInternalMember(object, entry.slot)) continue;
        // Each call gets three values of its own: the name, the member's value and a place for
        // what the method returns. Only the first two are passed as arguments, and the returned
        // value is ignored.
        OwnedValues call(3);
        RValue* name = &call.values[0];
        RValue* value = &call.values[1];
        RValue* scratch = &call.values[2];
        Value_SetString(name, Variable_NameOf(nullptr, entry.slot));
        // A counted copy: the callback may remove this very member, which
        // would release the value while the call still reads it.
        RValue_CopyConstruct(value, entry.cell);
        Method_Invoke(self, other, scratch, method, 2, call.values.data());
    }
    RValue_InitUndefined(&result);
}

void F_StaticGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* found = nullptr;
    const RValue* value = argc > 0 ? &args[0] : nullptr;
    // A method answers with its static struct and any other object that is not an instance with
    // its prototype. Everything else, instances included, is read as a number and looked up as a
    // script id.
    if (value && RValue_Kind(value) == VALUE_OBJECT && value->obj &&
        value->obj->objectKind != OBJECT_KIND_INSTANCE) {
        ZQObjectBase* object = value->obj;
        found = object->objectKind == OBJECT_KIND_METHOD
                    ? static_cast<CScriptRef*>(object)->staticStruct
                    : object->prototype;
    } else {
        found = VM_GetStaticStruct(Arg_GetInt32(args, argc, 0));
    }
    RValue_InitUndefined(&result);
    // Without a static struct or prototype the result stays undefined.
    if (found) RValue_InitObject(&result, found);
}

void F_StaticSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    ZQObjectBase* object = Arg_GetStruct(args, argc, 0);
    ZQObjectBase* staticStruct = Arg_GetStruct(args, argc, 1);
    // Without a second struct there is nothing to link: keep the prototype.
    if (!object || !staticStruct) return;
    // Walks up from the new prototype to see whether object is already on that chain. If B has A
    // as its prototype, static_set(A, B) goes from B to A, finds A and is refused. Linking them
    // would close a ring, and a member search such as VariableTarget_HasSlot would never end for a
    // missing slot. The first step also catches a struct set as its own prototype.
    for (ZQObjectBase* link = staticStruct; link; link = link->prototype) {
        if (link == object) {
            VM_RaiseError("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    object->prototype = staticStruct;
    // Tells the collector about the link just stored.
    GC_WriteBarrier(object, staticStruct);
}

namespace {

// Several script names share one function, so a change to F_VariableGet shows in
// variable_instance_get, variable_struct_get and struct_get alike. Rows are added in this order,
// so moving one changes the order of registration.
const BuiltinRow kStructBuiltins[] = {
    {"variable_global_exists", 1, F_VariableGlobalExists},
    {"variable_global_get", 1, F_VariableGlobalGet},
    {"variable_global_set", 2, F_VariableGlobalSet},
    {"variable_instance_exists", 2, F_VariableExists},
    {"variable_struct_exists", 2, F_VariableExists},
    {"struct_exists", 2, F_VariableExists},
    {"struct_exists_from_hash", 2, F_StructExistsFromHash},
    {"variable_instance_get", 2, F_VariableGet},
    {"variable_struct_get", 2, F_VariableGet},
    {"struct_get", 2, F_VariableGet},
    {"struct_get_from_hash", 2, F_StructGetFromHash},
    {"variable_instance_set", 3, F_VariableSet},
    {"variable_struct_set", 3, F_VariableSet},
    {"struct_set", 3, F_VariableSet},
    {"struct_set_from_hash", 3, F_StructSetFromHash},
    {"variable_struct_set_pre", 3, F_VariableStructSetPre},
    {"variable_struct_set_post", 3, F_VariableStructSetPost},
    {"variable_instance_get_names", 1, F_StructGetNames},
    {"variable_struct_get_names", 1, F_StructGetNames},
    {"struct_get_names", 1, F_StructGetNames},
    {"variable_instance_names_count", 1, F_StructNamesCount},
    {"variable_struct_names_count", 1, F_StructNamesCount},
    {"struct_names_count", 1, F_StructNamesCount},
    {"variable_struct_remove", 2, F_StructRemove},
    {"struct_remove", 2, F_StructRemove},
    {"struct_remove_from_hash", 2, F_StructRemoveFromHash},
    {"struct_foreach", 2, F_StructForeach},
    {"variable_get_hash", 1, F_VariableGetHash},
    {"variable_clone", -1, F_VariableClone},
    {"static_get", 1, F_StaticGet},
    {"static_set", 2, F_StaticSet},
};

}  // namespace

// The span views the static table without copying it, so it stays valid for as long as the program
// runs.
std::span<const BuiltinRow> Builtins_StructRows() { return kStructBuiltins; }

void Builtins_Struct_Register() {
    for (const BuiltinRow& row : kStructBuiltins) Function_Add(row.name, row.function, row.argc);
}
