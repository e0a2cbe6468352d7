// debug_event: the script's door to the runner's developer switches (tracing,
// error handling, presentation) and to its memory and resource reports.
#pragma once

#include <span>

#include "runner/core/builtin_row.h"

// The row of debug_event (any number of arguments), for the miscellaneous
// family.
std::span<const BuiltinRow> Builtins_DebugEventRows();
