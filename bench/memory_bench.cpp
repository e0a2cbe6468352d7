// Pool allocation against plain malloc for small sizes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "runner/core/memory_manager.h"

namespace {

// Measures two allocation patterns, each once through the pool and once through malloc with the
// same sizes. The single pattern frees a block right after taking it, while the batch pattern
// holds 1024 blocks before freeing them. The pool variants call MemoryManager_Init before their
// loop, so set-up is not timed.
void BM_PoolAllocFree(benchmark::State& state) {
    MemoryManager_Init();
    size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager_Free(p);
    }
}

void BM_MallocFree(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    for (auto _ : state) {
        void* p = std::malloc(size);
        // Letting the pointer escape keeps the compiler from removing the unused malloc and free
        // pair.
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}

// Many live blocks at once, freed in allocation order.
void BM_PoolBatch(benchmark::State& state) {
    MemoryManager_Init();
    size_t size = size_t(state.range(0));
    // The pointer table is allocated before the loop, so its own cost stays out of the timing.
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
        for (auto& b : blocks) b = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        for (void* b : blocks) MemoryManager_Free(b);
    }
    // One item is a block allocated and freed.
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}

void BM_MallocBatch(benchmark::State& state) {
    size_t size = size_t(state.range(0));
    std::vector<void*> blocks(1024);
    for (auto _ : state) {
        for (auto& b : blocks) {
            b = std::malloc(size);
            benchmark::DoNotOptimize(b);
        }
        for (void* b : blocks) std::free(b);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 1024);
}

}  // namespace

BENCHMARK(BM_PoolAllocFree)->Arg(8)->Arg(16)->Arg(64)->Arg(256)->Arg(512);
BENCHMARK(BM_MallocFree)->Arg(8)->Arg(16)->Arg(64)->Arg(256)->Arg(512);
BENCHMARK(BM_PoolBatch)->Arg(16)->Arg(128);
BENCHMARK(BM_MallocBatch)->Arg(16)->Arg(128);
