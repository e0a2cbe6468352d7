// Time-source passes over n call_later sources under the call_later root,
// all due in every frame: fired once and removed, or looping and kept. The
// time per source stays flat as n grows (a pass is linear in the root's
// children).
#include <benchmark/benchmark.h>

#include "runner/core/rvalue.h"
#include "runner/time/time_source.h"
#include "runner/vm/function_registry.h"

namespace {

void Nothing(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_InitUndefined(&result);
}

RValue Callee() {
    int32_t index = -1;
    if (!Function_FindByName("bench_nothing", &index)) {
        Function_Add("bench_nothing", Nothing, -1);
        Function_FindByName("bench_nothing", &index);
    }
    return RValue_MakeReal(index);
}

void BM_CallLaterPass(benchmark::State& state) {
    const int64_t count = state.range(0);
    const RValue callee = Callee();
    TimeSources_CreateBuiltins();
    for (auto _ : state) {
        CTimeSource* root = TimeSource_CallLaterRoot();
        for (int64_t i = 0; i < count; ++i) root->AddSelfDestructing(1, TIME_SOURCE_FRAMES, &callee, false);
        TimeSources_Step(16666);
        benchmark::DoNotOptimize(root->children.size());
    }
    TimeSources_Shutdown();
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_CallLaterPass)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

void BM_CallLaterLoopingPass(benchmark::State& state) {
    const int64_t count = state.range(0);
    const RValue callee = Callee();
    TimeSources_CreateBuiltins();
    CTimeSource* root = TimeSource_CallLaterRoot();
    for (int64_t i = 0; i < count; ++i) root->AddSelfDestructing(1, TIME_SOURCE_FRAMES, &callee, true);
    for (auto _ : state) {
        TimeSources_Step(16666);
        benchmark::DoNotOptimize(root->children.size());
    }
    TimeSources_Shutdown();
    state.SetItemsProcessed(state.iterations() * count);
    state.SetComplexityN(count);
}
BENCHMARK(BM_CallLaterLoopingPass)->RangeMultiplier(10)->Range(100, 10000)->Complexity(benchmark::oN);

}  // namespace
