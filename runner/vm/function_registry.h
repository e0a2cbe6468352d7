// The built-in function registry: every built-in that game code can call,
// registered once by name; its position is the built-in index that compiled
// code calls it by. Also the name lookup over scripts, extension functions
// and built-ins that link resolution uses. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/builtin_row.h"
#include "runner/core/rvalue.h"

struct CInstance;

// Appends a built-in; argc is the registered argument count (-1: any). The
// name is kept, not copied (registrars pass literals). A name already
// registered is refused: the error is raised and the registry keeps its one
// entry (false). The fourth argument is not used.
bool Function_Add(const char* name, BuiltinFunction function, int32_t argc, bool unused = false);
// Replaces the function of the entry the name finds; nothing when unknown.
void Function_Replace(const char* name, BuiltinFunction function);
// Calls a built-in registered with registeredArgc arguments (-1: any) the way
// every dispatch of the registry does. A call with fewer values than the
// registered count gets undefined in the places left out, while the count it
// is told stays the count given: no built-in reads past the values of its
// call, and those that decide by the count they receive still do. What the
// built-in writes into the values given stays with the caller's values.
void Function_Invoke(BuiltinFunction function, int32_t registeredArgc, RValue& result, CInstance* self,
                     CInstance* other, int32_t argc, RValue* args);
// The callable id of a name: 100000 + index for a script of the loaded script
// list, 500000 + index for an extension function, else the built-in index.
// False with -1 for a null, empty or unknown name.
bool Function_FindByName(const char* name, int32_t* id);
// The fields of entry index; false (outputs untouched) outside the table.
bool Function_GetInfo(int32_t index, const char** name, BuiltinFunction* function, int32_t* argc);
// Number of registered entries.
int32_t Function_Count();
// Empties the registry (shutdown).
void Function_FreeAll();

// Installs the checked (true) or unchecked (false) implementations of
// ds_grid_get, ds_grid_set and the vertex writers.
void Function_SelectReleaseMode(bool checked);
// Installs what Function_SelectReleaseMode calls to swap those families'
// functions (null: nothing); the families live above the registry.
void Function_SetReleaseModeHook(void (*select)(bool checked));
// The installed swap, or null.
using ReleaseModeHook = void (*)(bool checked);
ReleaseModeHook Function_ReleaseModeHook();
// The flag last given to Function_SelectReleaseMode (true at start).
bool Function_CheckedBuiltins();

// Lookups of the loaded script list and of the extension functions, installed
// by those layers: an index, or -1 when the name is not theirs.
using CallableIndexLookup = int32_t (*)(const char* name);
void Function_SetScriptLookup(CallableIndexLookup lookup);
void Function_SetExtensionLookup(CallableIndexLookup lookup);
