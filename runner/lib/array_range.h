// The offset and length convention of the array and string built-ins: which
// elements a call visits, in which direction, and the bounds warning.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// The elements a call visits: start, start + step, ... (count of them).
struct ArrayRange {
    int32_t start = 0;
    int32_t step = 1;
    int32_t count = 0;

    // The i-th visited index.
    int32_t At(int32_t i) const { return start + i * step; }
    // First index of the contiguous block the walk covers.
    int32_t BlockFirst() const { return step > 0 ? start : start - count + 1; }
};

// Which offsets the bounds check looks at.
enum class ArrayBounds { kNonZeroOffset, kEveryOffset, kNone };

// The range over `length` elements for an offset and a length (a missing
// length is the element count). False (and an empty range) when the checked
// offset lies outside [-length, length) or is NaN.
bool ArrayRange_Make(int32_t length, double offset, double count, ArrayBounds check, ArrayRange* range);

// The range from the call's arguments offsetIndex and offsetIndex + 1 (each
// optional), checked as `check` says. Out of bounds: prints "<name> :: index is not within the array
// bounds.\n" as a warning (to the debug console with toDebugConsole) and
// answers false with an empty range.
bool ArrayRange_Read(const RValue* args, int32_t argc, int32_t offsetIndex, int32_t length, const char* name,
                     ArrayBounds check, bool toDebugConsole, ArrayRange* range);
