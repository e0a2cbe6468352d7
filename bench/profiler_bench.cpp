// The profiler's cost to the code it measures: one sample opened and closed
// under a profiled frame (on the platform clock, as the runner outside tests
// reads it), and a sampling site while profiling is off, which is one flag
// test on the way in and one on the way out.
#include <benchmark/benchmark.h>

#include "runner/debug/profiler.h"

namespace {

// A profiler on the platform clock inside a profiled frame, writing no dump.
void StartProfiledFrame(Profiler& profiler) {
    Profiler_SetHooks(nullptr);
    profiler.Init("bench_profile.txt", 0);
    profiler.dumpEnabled = false;
    profiler.FrameBegin();
}

void BM_SamplePair(benchmark::State& state) {
    Profiler profiler;
    StartProfiledFrame(profiler);
    for (auto _ : state) {
        profiler.BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_SPRITE_DRAW);
        profiler.EndSample();
    }
    benchmark::DoNotOptimize(profiler.nodes[1].calls);
    profiler.FrameEnd();
    profiler.Shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SamplePair);

// The same pair under a tree of 64 siblings: the lookup walks the current
// node's children.
void BM_SamplePairAmongSiblings(benchmark::State& state) {
    Profiler profiler;
    StartProfiledFrame(profiler);
    for (int32_t id = 0; id < 64; ++id) {
        profiler.BeginSample(PROFILE_CATEGORY_CODE, id);
        profiler.EndSample();
    }
    int32_t id = 0;
    for (auto _ : state) {
        profiler.BeginSample(PROFILE_CATEGORY_CODE, id);
        profiler.EndSample();
        id = (id + 1) & 63;
    }
    profiler.FrameEnd();
    profiler.Shutdown();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SamplePairAmongSiblings);

void BM_SiteWhileOff(benchmark::State& state) {
    g_ProfilerActive = false;
    int64_t work = 0;
    for (auto _ : state) {
        ProfilerScope site(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_SPRITE_DRAW);
        benchmark::DoNotOptimize(++work);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiteWhileOff);

}  // namespace
