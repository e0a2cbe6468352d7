// The shape of a built-in function and of one row of a built-in table, so
// that every area, the runtime core included, can export its table.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct CInstance;

// A built-in: writes its result (preset to undefined by the caller); the
// arguments are borrowed from the caller.
using BuiltinFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// One row of a built-in table: the name, the registered argument count (-1:
// any number) and the body.
struct BuiltinRow {
    const char* name;
    int32_t argc;
    BuiltinFunction function;
};
