// The struct built-ins (member names and counts, removal, the by-hash forms,
// struct_foreach, static_get and static_set), the struct-member entry points
// that compiled code calls directly, and the registrar of the whole struct
// and variable group. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "runner/vm/function_registry.h"

struct CInstance;
struct ZQObjectBase;

// result becomes a new array holding the texts, in order (result holds no
// counted value before).
void Array_FromTexts(RValue& result, const std::vector<const char*>& texts);

// Slot id of the hidden member that name lists skip.
constexpr int32_t STRUCT_HIDDEN_SLOT = 99999;

// Appends the names of the target's members that struct_get_names lists,
// in its order (null target: none). The texts live as long as the names.
void Struct_CollectMemberNames(ZQObjectBase* target, std::vector<const char*>* names);

// Sets a named member for compiled code: variable_struct_set without a result.
void Struct_SetByName(CInstance* self, CInstance* other, const RValue* target, const RValue* name,
                      const RValue* value);
// Removes a named own member for compiled code: struct_remove.
void Struct_RemoveByName(const RValue* target, const RValue* name, CInstance* self,
                         CInstance* other);

// variable_instance_get_names / variable_struct_get_names / struct_get_names(target).
void F_StructGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_names_count / variable_struct_names_count / struct_names_count(target).
void F_StructNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_struct_remove / struct_remove(target, name).
void F_StructRemove(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// struct_exists_from_hash, struct_get_from_hash, struct_set_from_hash,
// struct_remove_from_hash: the by-name forms with a slot id from variable_get_hash.
void F_StructExistsFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args);
void F_StructGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StructSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_StructRemoveFromHash(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args);
// struct_foreach(struct, method): calls method(name, value) once per member.
void F_StructForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// static_get(struct, method or script id): the static struct or prototype.
void F_StaticGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// static_set(struct, static struct): makes the second the first's prototype.
void F_StaticSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Adds every variable_*, struct_* and static_* built-in and variable_clone.
// Called by the Misc family's registrar.
void Builtins_Struct_Register();
// The same rows, for the miscellaneous family's table.
std::span<const BuiltinRow> Builtins_StructRows();
