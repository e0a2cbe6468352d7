// The built-ins that name and call scripts. They belong to the resource
// family, whose registration table lists them in its fixed order.
#pragma once

#include "runner/vm/function_registry.h"

// script_exists(value): real 1 when the script reference or id names a
// present script, else 0.
void F_ScriptExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// script_get_name(value): a method value's name (a method over a script
// takes the script's name), "<undefined>" for a negative index, a built-in's
// registered name, "<unknown>" for another index below 100000, else the
// script's name without "vnl_Script_".
void F_ScriptGetName(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// script_execute(function, arguments...): calls a method value, script or
// built-in with the remaining arguments; "Trying to execute non-existing
// script." for any other id.
void F_ScriptExecute(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// script_execute_ext(function, [array], [offset], [count]): as script_execute
// with the array's elements from offset (0..length), at most count of them.
void F_ScriptExecuteExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
