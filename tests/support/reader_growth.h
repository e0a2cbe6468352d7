// The check of the readers' growth tests: a reader is read at n and at 4n
// (read(n) makes the input of about n and reads it) and may take at most
// about four times the heap, the blocks and the load-budget units (its work)
// of the smaller; the figures are printed. Main thread.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "runner/core/load_budget.h"
#include "tests/support/heap_peak.h"

template <typename Read>
void ReaderGrowth_ExpectLinear(const char* name, uint32_t n, Read&& read) {
    const uint32_t sizes[2] = {n, 4 * n};
    const heap_peak::Growth growth = heap_peak::MeasureGrowth([&](int k) {
        const uint64_t before = LoadBudget::TakenOnThisThread();
        read(sizes[k]);
        return LoadBudget::TakenOnThisThread() - before;
    });
    for (int k = 0; k < 2; ++k) {
        std::printf("%s at %u: peak %lld bytes, %lld blocks, %llu budget units\n", name, sizes[k],
                    static_cast<long long>(growth.figures[k].peakBytes),
                    static_cast<long long>(growth.figures[k].allocations),
                    static_cast<unsigned long long>(growth.work[k]));
    }
    std::fflush(stdout);
    EXPECT_LE(growth.figures[1].peakBytes, 6 * growth.figures[0].peakBytes + 65536) << name;
    EXPECT_LE(growth.figures[1].allocations, 6 * growth.figures[0].allocations + 256) << name;
    EXPECT_LE(growth.work[1], 6 * growth.work[0] + 4096) << name;
}
