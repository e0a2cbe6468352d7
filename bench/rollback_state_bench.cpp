// Rollback saved states: the whole state (frame, room, instance records,
// inputs, random state) of a room of 500 managed instances (the crowd room's
// decorations, each with its 8 x 8 mask), each holding 20 variables (twelve
// numbers, seven strings and one array all of them share), saved once per
// iteration as the session saves after every frame, and loaded back into the
// room it was saved from as a rollback does: states per second, and the
// state's size (`state_bytes`).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_game_run.h"
#include "bench/crowd_room.h"
#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/rollback/state_reader.h"
#include "runner/rollback/state_save.h"
#include "runner/vm/code_variable.h"

namespace {

constexpr int32_t kInstances = 500;
constexpr int32_t kNumbers = 12;
constexpr int32_t kStrings = 7;

// The runner in the room, every instance given its variables.
class MatchRun {
public:
    MatchRun() : run_(nullptr) {
        HarnessOptions options;
        options.gameData = CrowdRoom(kInstances, false, false, false, true);
        started_ = run_.StartOnNullDevice(options);
        if (!started_) return;
        std::vector<int32_t> slots;
        for (int32_t v = 0; v < kNumbers + kStrings + 1; ++v)
            slots.push_back(Variable_FindOrAddName(("var" + std::to_string(v)).c_str()));
        RValue shared{};
        const double numbers[] = {1, 2, 3, 4, 5, 6, 7, 8};
        Array_FromReals(&shared, numbers, 8);
        for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext) {
            for (int32_t v = 0; v < kNumbers; ++v) i->AddReal(slots[size_t(v)], i->x * v + i->id, 0);
            for (int32_t v = 0; v < kStrings; ++v)
                i->AddString(slots[size_t(kNumbers + v)], v % 2 ? "lantern" : "butterfly net", 0);
            i->AddRValue(slots.back(), &shared, 0);
        }
        RValue_Free(&shared);
    }
    bool Started() const { return started_; }

private:
    BenchGameRun run_;
    bool started_ = false;
};

void BM_RollbackSaveState(benchmark::State& state) {
    MatchRun run;
    if (!run.Started()) {
        state.SkipWithError("the runner did not start");
        return;
    }
    const uint8_t inputs[2] = {};
    int32_t size = 0;
    for (auto _ : state) {
        uint8_t* bytes = nullptr;
        int32_t* ids = nullptr;
        int32_t count = 0;
        Rollback_SaveGameState(1, 0, inputs, 2, &bytes, &size, &ids, &count);
        benchmark::DoNotOptimize(bytes);
        MemoryManager_Free(bytes);
        MemoryManager_Free(ids);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["state_bytes"] = double(size);
}
BENCHMARK(BM_RollbackSaveState)->Unit(benchmark::kMicrosecond);

void BM_RollbackLoadState(benchmark::State& state) {
    MatchRun run;
    if (!run.Started()) {
        state.SkipWithError("the runner did not start");
        return;
    }
    uint8_t inputs[2] = {};
    uint8_t* bytes = nullptr;
    int32_t* ids = nullptr;
    int32_t size = 0, count = 0;
    Rollback_SaveGameState(1, 0, inputs, 2, &bytes, &size, &ids, &count);
    for (auto _ : state) {
        int64_t frame = 0;
        if (!Rollback_LoadGameState(bytes, size, ids + 1, count, inputs, 2, &frame)) {
            state.SkipWithError("the state did not load");
            break;
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
    state.counters["state_bytes"] = double(size);
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
}
BENCHMARK(BM_RollbackLoadState)->Unit(benchmark::kMicrosecond);

}  // namespace
