// The choice shared by max and min, the built-ins and the direct calls: the
// position of the value with the largest (smallest) real value.
#pragma once

#include <cstdint>

// Position among n >= 1 values read by readReal(i) in order: a later value
// replaces the choice only when strictly larger (largest) or smaller, so the
// first wins ties and a NaN first value stays chosen.
template <typename ReadReal>
int32_t Math_PickExtreme(int32_t n, bool largest, ReadReal readReal) {
    int32_t chosen = 0;
    double best = readReal(0);
    for (int32_t i = 1; i < n; ++i) {
        const double v = readReal(i);
        if (largest ? v > best : v < best) {
            best = v;
            chosen = i;
        }
    }
    return chosen;
}
