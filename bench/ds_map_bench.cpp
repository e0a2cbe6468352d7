// ds_map add and find rates with string and real keys at 10, 1000 and
// 100000 entries (default 256 buckets, as the asynchronous-event maps use).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"

namespace {

// Keys made before timing: text keys "key<i>" or the reals i + 0.5.
struct Keys {
    // Owns the keys: whatever the constructor puts here is released by the destructor, so a Keys
    // object must outlive its use in a benchmark.
    std::vector<RValue> values;
    Keys(int64_t count, bool text) {
        values.resize(static_cast<size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            RValue& key = values[static_cast<size_t>(i)];
            key.flags = 0;
            if (text) {
                RValue_InitUndefined(&key);
                Value_SetString(&key, ("key" + std::to_string(i)).c_str());
            } else {
                // The half keeps each real key fractional and distinct: i = 0 gives 0.5, i = 3
                // gives 3.5.
                RValue_InitReal(&key, static_cast<double>(i) + 0.5);
            }
        }
    }
    ~Keys() {
        for (RValue& key : values) RValue_Free(&key);
    }
};

void BM_DsMapAdd(benchmark::State& state, bool text) {
    const Keys keys(state.range(0), text);
    const RValue value = RValue_MakeReal(1.0);
    for (auto _ : state) {
        // A fresh map each iteration means every add meets a new key; the map's construction and
        // destruction are timed too, weighing most on the 10-entry run.
        CDS_Map map;
        for (const RValue& key : keys.values) map.Add(&key, &value);
        benchmark::DoNotOptimize(map.Size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DsMapFind(benchmark::State& state, bool text) {
    const Keys keys(state.range(0), text);
    const RValue value = RValue_MakeReal(1.0);
    // Filled once before the loop, so only lookups are timed. Every lookup is for a key that was
    // added, in insertion order; misses are not measured.
    CDS_Map map;
    for (const RValue& key : keys.values) map.Add(&key, &value);
    for (auto _ : state) {
        for (const RValue& key : keys.values) benchmark::DoNotOptimize(map.Find(&key));
    }
    // One item is one lookup: at 1000 entries each iteration counts 1000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK_CAPTURE(BM_DsMapAdd, string_keys, true)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_DsMapAdd, real_keys, false)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_DsMapFind, string_keys, true)->Arg(10)->Arg(1000)->Arg(100000);
BENCHMARK_CAPTURE(BM_DsMapFind, real_keys, false)->Arg(10)->Arg(1000)->Arg(100000);
