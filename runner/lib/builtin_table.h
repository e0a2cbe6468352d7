// The row shape of the library's built-in tables and the loop that enters a
// table into the registry.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/vm/function_registry.h"

struct LibBuiltinEntry {
    const char* name;
    int32_t argc;
    BuiltinFunction function;
};

// Enters every row in table order. Start-up only.
template <size_t N>
void LibBuiltins_AddAll(const LibBuiltinEntry (&table)[N]) {
    for (const LibBuiltinEntry& entry : table) Function_Add(entry.name, entry.function, entry.argc);
}
