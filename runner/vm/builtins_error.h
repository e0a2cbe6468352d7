// The built-ins of the runtime-error area.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// debug_get_callstack([maximum depth]): an array of one text per linked frame
// from the innermost outwards ("name", or "name:line" with the line counted
// from 1), at most the depth (100 when not given, none when negative), and a
// last element real 0.
void F_DebugGetCallstack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The area's rows (debug_get_callstack), for the miscellaneous family's table.
std::span<const BuiltinRow> Builtins_ErrorRows();
