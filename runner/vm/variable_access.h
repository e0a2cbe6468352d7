// Variable access by slot id: reads and writes through another object, an
// instance id, an object index or a special target (self, other, all,
// noone, global), the built-in variables by index, the instance lookup by id
// or object index, and the names used in access messages. Slot ids below
// 10000 are built-in variables, from 100000 members. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct CInstance;
struct ZQObjectBase;

// Set when a read found no instance for its target; cleared at each
// instance-target read.
extern bool g_VariableInstanceNotFound;

// Releases the cell and makes it a new empty array held by owner (the
// write barrier from owner).
void Variable_MakeEmptyArray(RValue* cell, ZQObjectBase* owner);

// Reads built-in variable index into result (unset first). False for an
// index above 9999 or one with no entry, and where the getter fails.
bool Variable_GetBuiltIn(ZQObjectBase* object, int32_t index, int32_t arrayIndex, RValue* result);
// Reads a slot of an object: the instance built-ins of an instance by index,
// else the own member, else the member along the prototype chain. A missing
// member fails (result unset) unless writeMode asks for it to be made as an
// empty array. writeMode and grow go on to Array_ReadElement.
bool Variable_GetFromObject(ZQObjectBase* object, int32_t slot, int32_t arrayIndex, RValue* result,
                            bool writeMode, bool grow);
// Reads through any value: a struct or instance directly, else the value
// taken as a target. Raises one message on failure.
bool Variable_GetFromValue(const RValue* target, int32_t slot, int32_t arrayIndex, RValue* result,
                           bool writeMode, bool grow);
// Reads through a target value as compiled code does: a number (self and
// other named by -1 and -2) through the instance targets with messages, a
// struct or instance directly without messages; other kinds read nothing.
void Variable_GetFromTarget(const RValue* target, int32_t slot, int32_t arrayIndex, RValue* result,
                            CInstance* self, CInstance* other);
// Variable_GetFromInstanceTarget, raising one message on failure.
bool VM_ReportVariableGetError(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result);
// Reads from the first live instance a target names: -3 the active list, an
// object index its three places, an instance id that instance when it is
// neither destroyed nor pending destruction. Anything else sets the
// instance-not-found flag and fails.
bool Variable_GetFromInstanceTarget(int32_t target, int32_t slot, int32_t arrayIndex,
                                    RValue* result, bool writeMode, bool grow);

// Calls the setter of a built-in index up to 9999 (false when it has none).
bool Variable_SetBuiltIn(ZQObjectBase* object, int32_t index, int32_t arrayIndex,
                         const RValue* value);
// Writes a slot of an object: the managed-object checks of a running rollback
// session, instance built-ins through their setters (an error for read-only
// ones), else the own member (made when missing) or a prototype's accessor
// property.
bool Variable_SetOnObject(ZQObjectBase* object, int32_t slot, int32_t arrayIndex,
                          const RValue* value);
// Writes through any value: a struct or instance directly, else the value
// taken as a target for Variable_SetOnTarget.
void Variable_SetOnValue(const RValue* target, int32_t slot, int32_t arrayIndex,
                         const RValue* value);
// Plain member write into every live instance a target names (-3, an
// instance id, an object index). No built-ins, accessors or managed checks.
// False only for the other negative targets.
bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value);
// A numeric target to Variable_SetOnTargetId, a struct or instance to
// Variable_SetOnObject; other kinds answer false.
bool Variable_SetOnTargetChecked(const RValue* target, int32_t slot, int32_t arrayIndex,
                                 const RValue* value);
// Variable_SetOnObject on every live instance a target names; raises
// "Unable to find any instance ..." when there is none.
bool Variable_SetOnTargetId(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value);

// The instance of an id, or the first live instance of an object index
// (deactivation queue, changed-object list, then its own list); raises and
// answers null when nothing is found.
CInstance* Instance_FindByIdOrObject(int32_t idOrObjectIndex);
// The name of what a target names, for messages ("<unknown_object>" when
// nothing, which also sets the instance-not-found flag).
const char* Variable_TargetName(CInstance* self, CInstance* other, int32_t target, int32_t slot);
