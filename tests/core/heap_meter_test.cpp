// The heap meter that the readers' cost tests use (tests/support/heap_peak.h):
// once the memory manager's pools are on, as after any runner start in the
// process, small blocks made during a measure still count, in the sanitizer
// builds and elsewhere alike, and the pools serve again afterwards.
#include <gtest/gtest.h>

#include <vector>

#include "runner/core/memory_manager.h"
#include "tests/support/heap_peak.h"

namespace {

TEST(HeapMeter, CountsSmallBlocksWhilePoolsAreOn) {
    MemoryManager_Init();
    const struct {
        size_t size;
        int32_t count;
    } cases[] = {{8, 500}, {40, 300}, {200, 100}, {512, 40}, {4000, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<void*> kept;
        const heap_peak::Figures figures = heap_peak::Measure([&] {
            for (int32_t i = 0; i < c.count; ++i) kept.push_back(MemoryManager_Alloc(c.size, __FILE__, __LINE__, false));
        });
        for (void* p : kept) MemoryManager_Free(p);
        // The vector's own blocks and the headers come on top; a fresh pool
        // chunk (128 KiB and more) would not fit.
        EXPECT_GE(figures.peakBytes, int64_t(c.size) * c.count);
        EXPECT_LE(figures.peakBytes, int64_t(c.size + 64) * c.count + 8192);
        EXPECT_GE(figures.allocations, c.count);
    }
    EXPECT_FALSE(MemoryManager_PoolsHeldOff());
    void* cell = MemoryManager_Alloc(40, __FILE__, __LINE__, false);
    EXPECT_TRUE(MemoryManager_IsPoolCell(cell));
    MemoryManager_Free(cell);
}

}  // namespace
