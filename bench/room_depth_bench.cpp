// Following instance depth changes on a room's layers: 10,000 instances on
// dynamic layers change depth every frame, each change applied through
// CRoom::UpdateInstanceDepth (small steps move or merge layers, large ones
// re-place the instance). Work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "runner/core/instance.h"
#include "runner/room/room.h"

namespace {

void BM_UpdateInstanceDepth(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    const bool jumps = state.range(1) != 0;
    CRoom room;
    std::vector<std::unique_ptr<CInstance>> instances;
    for (int32_t i = 0; i < count; ++i) {
        instances.push_back(std::make_unique<CInstance>(0.0f, 0.0f, 100001 + i, -1, false));
        instances.back()->depth = float((i * 37) % 400);
        room.AddInstanceAtDepth(instances.back().get());
    }
    uint32_t seed = 1;
    for (auto _ : state) {
        for (auto& instance : instances) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t roll = (seed >> 8) & 0xFFFF;
            const float step = jumps && roll % 4 == 0 ? float(int32_t(roll % 200) - 100) : float(int32_t(roll % 9) - 4);
            float depth = instance->depth + step;
            depth = depth < -500.0f ? -500.0f : depth > 500.0f ? 500.0f : depth;
            instance->depth = depth;
            room.UpdateInstanceDepth(instance.get());
        }
        benchmark::DoNotOptimize(room.layerCount);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["layers"] = double(room.layerCount);
    for (auto& instance : instances) room.RemoveInstanceFromLayer(instance.get());
}
BENCHMARK(BM_UpdateInstanceDepth)->Args({10000, 0})->Args({10000, 1})->Unit(benchmark::kMillisecond);

}  // namespace
