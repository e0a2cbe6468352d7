// A block of values that a built-in owns for the length of a call (the
// arguments it builds for a callback and the callback's result), released
// when the block goes out of scope, also when the callback raises an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"

// n values, each undefined at first.
struct OwnedValues {
    explicit OwnedValues(int32_t n) : values(static_cast<size_t>(n)) {
        for (RValue& value : values) RValue_InitUndefined(&value);
    }
    ~OwnedValues() {
        for (RValue& value : values) RValue_Free(&value);
    }
    OwnedValues(const OwnedValues&) = delete;
    OwnedValues& operator=(const OwnedValues&) = delete;
    std::vector<RValue> values;
};
