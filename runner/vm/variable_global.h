// Global variables: the members of the global object, the global-slot flags
// that mark which member slots are globals, reads and writes by slot id, and
// the save and load of all of them into a buffer. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

class IBuffer;

// Makes the global-slot flags 10000 zero bytes.
void Variable_Global_Init();
// The flag byte of a member slot (1: a global variable); 0 outside the array.
uint8_t Variable_GlobalSlotFlag(int32_t slot);
// Sets the flag byte of a member slot (the flags grow to hold it).
void Variable_SetGlobalSlotFlag(int32_t slot, uint8_t flag);
// Length of the flag array.
int32_t Variable_GlobalSlotFlagCount();
// Frees the flags (shutdown).
void Variable_Global_FreeFlags();

// Reads a global: the global object's own member (made when missing, with
// writeMode made into an array). An unset global named like a built-in
// function reads as a method over that built-in. False without a global
// object or with one made without variable storage.
bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* result, bool writeMode,
                        bool grow);
// Stores into the global object's own member (made when missing with flags 7),
// keeping the cell's flags.
void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value);

// Writes the global count, the flags and every global (slot id and value)
// as 32-bit integers and serialised values.
void Variable_Global_Save(IBuffer* buffer);
// Reads what Variable_Global_Save wrote. A different global count raises
// "Save game format has changed" and answers false, changing nothing.
// Without includeObjects, struct and accessor values are skipped.
bool Variable_Global_Load(IBuffer* buffer, bool includeObjects);

// Turns an unset value into a method value over the built-in function of
// the slot's name; false when the slot names no built-in function.
bool Variable_MethodForBuiltinName(int32_t slot, RValue* result);
