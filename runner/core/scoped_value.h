// A value that a scope owns: undefined to start with and released however
// the scope ends, also when a script error unwinds it.
#pragma once

#include "runner/core/rvalue.h"

class ScopedValue {
public:
    ScopedValue() {
        value.flags = 0;
        RValue_InitUndefined(&value);
    }
    ~ScopedValue() { RValue_Free(&value); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;
    RValue value;
};
