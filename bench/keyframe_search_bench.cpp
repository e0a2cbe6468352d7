// The per-step search of a keyframe store (the keyframes the play head met)
// over stores of 10, 1,000 and 100,000 keyframes, playing once, looping
// across the end and ping-ponging; the allocations counter counts what the
// memory manager handed out during the timed loop (0: the search allocates
// nothing).
#include <benchmark/benchmark.h>

#include <memory>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/sequence/keyframe_store.h"

namespace {

// A store of n keyframes one frame apart, each lasting half a frame; made
// once per size and kept for the process (the collector never runs here).
const KeyFrameStoreBase& StoreOf(int32_t n) {
    static CKeyFrameStore<CBoolTrackKey>* stores[3] = {};
    const int slot = n <= 10 ? 0 : n <= 1000 ? 1 : 2;
    if (stores[slot] == nullptr) {
        MemoryManager_Init();
        Platform_InitClock();
        auto* store = new CKeyFrameStore<CBoolTrackKey>();
        for (int32_t i = 0; i < n; ++i) {
            auto none = std::make_unique<KeyChannelMap>(1);
            store->AddKeyframe(float(i), 0.5f, false, false, none);
        }
        stores[slot] = store;
    }
    return *stores[slot];
}

void Search(benchmark::State& state, int32_t loopMode) {
    const auto n = int32_t(state.range(0));
    const KeyFrameStoreBase& store = StoreOf(n);
    const float length = float(n);
    float head = 0;
    int32_t found = 0;
    const int64_t allocationsBefore = MemoryManager_AllocationCount();
    for (auto _ : state) {
        int32_t starts[2];
        int32_t ends[2];
        // Two frames a step; the loop wraps across the end.
        const float next = head + 2 > length ? head + 2 - length : head + 2;
        found += store.FindKeyframesInRange(loopMode, 0.5f, length, head, next, 1, starts, ends, true,
                                            next < head) ? 1 : 0;
        benchmark::DoNotOptimize(starts);
        benchmark::DoNotOptimize(ends);
        head = next;
    }
    state.counters["allocations"] = double(MemoryManager_AllocationCount() - allocationsBefore);
    state.counters["found_share"] = double(found) / double(state.iterations());
}

void BM_KeyframeSearch_Once(benchmark::State& state) { Search(state, 0); }
void BM_KeyframeSearch_Loop(benchmark::State& state) { Search(state, 1); }
void BM_KeyframeSearch_PingPong(benchmark::State& state) { Search(state, 2); }

}  // namespace

BENCHMARK(BM_KeyframeSearch_Once)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_KeyframeSearch_Loop)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK(BM_KeyframeSearch_PingPong)->Arg(10)->Arg(1000)->Arg(100000);
