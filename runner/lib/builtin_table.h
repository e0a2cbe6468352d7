// The row shape of the library's built-in tables and the loop that enters a
// table into the registry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/vm/function_registry.h"

using LibBuiltinEntry = BuiltinRow;

// Enters every row in table order. Start-up only.
template <size_t N>
void LibBuiltins_AddAll(const LibBuiltinEntry (&table)[N]) {
    for (const LibBuiltinEntry& entry : table) Function_Add(entry.name, entry.function, entry.argc);
}
