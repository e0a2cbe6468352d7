// The gc_* built-ins that let scripts steer the collector, as a table of
// name, argument count and function for the built-in registry to register.
#pragma once

#include <cstdint>

#include "runner/core/builtin_row.h"

// The gc_* built-ins in registration order, and their number.
extern const BuiltinRow GC_Builtins[];
extern const int32_t GC_BuiltinCount;
