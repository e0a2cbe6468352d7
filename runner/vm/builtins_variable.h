// The variable built-ins that read, write and test variables by name on
// structs, instances and the global object, and the target resolution the
// struct built-ins share with them. Main thread only.
#pragma once

#include <cstdint>

#include "runner/vm/function_registry.h"

struct CInstance;
struct ZQObjectBase;

// The object a target argument names: a struct value's own object, else the
// argument read as an int32 target (-1 self, -2 other, -3 the room's first
// live instance, -5 the global object, an object index its first live
// instance, an instance id that instance). Null when there is none.
ZQObjectBase* VariableTarget_Resolve(const RValue* args, int32_t argc, int32_t index,
                                     CInstance* self, CInstance* other);
// True when the object holds the slot with a value that is not unset: an
// instance through its built-in instance variables or its members along the
// prototype chain, any other object along its prototype chain. A negative
// slot is never held.
bool VariableTarget_HasSlot(ZQObjectBase* object, int32_t slot);
// The exists test of a target argument: a struct by the slot of its own
// (see VariableTarget_HasSlot); otherwise true when any live instance (or
// self, other, the global object) that the target names holds the slot.
bool VariableTarget_AnyHasSlot(const RValue* args, int32_t argc, int32_t index, CInstance* self,
                               CInstance* other, int32_t slot);

// True for the runtime's internal member names (beginning with "@@").
bool VariableName_IsInternal(const char* name);
// True when the slot names an internal member of the global object (its
// link to the object container among them): scripts never see one, so the
// get built-ins answer undefined, the name lists and struct_foreach pass it
// over and the exists built-ins answer false.
bool VariableTarget_IsInternalMember(const ZQObjectBase* target, int32_t slot);
// For the built-ins that remove or overwrite a member: raises the internal
// name error and answers true for such a member.
bool VariableTarget_RefuseInternalMember(const ZQObjectBase* target, int32_t slot);
// The name checks of the set built-ins: a name beginning with "@@" or an
// empty name raises (emptyMessage for the latter). Raising throws unless
// errors are suppressed; then the caller goes on with the set.
void VariableName_CheckForSet(const char* name, const char* emptyMessage);

// variable_global_exists(name), variable_global_get(name),
// variable_global_set(name, value).
void F_VariableGlobalExists(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args);
void F_VariableGlobalGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_VariableGlobalSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_exists / variable_struct_exists / struct_exists(target, name).
void F_VariableExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_get / variable_struct_get / struct_get(target, name).
void F_VariableGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_instance_set / variable_struct_set / struct_set(target, name, value).
void F_VariableSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// variable_struct_set_pre(target, name, value): the new value.
void F_VariableStructSetPre(RValue& result, CInstance* self, CInstance* other, int argc,
                            RValue* args);
// variable_struct_set_post(target, name, value): the value before the set.
void F_VariableStructSetPost(RValue& result, CInstance* self, CInstance* other, int argc,
                             RValue* args);
// variable_get_hash(name): the slot id of a name (added when new); -1 for
// the dispose member, which scripts may not reach by hash.
void F_VariableGetHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
