// The rollback frame step of a sync test: a room of 100 managed instances
// (the crowd room's decorations with an empty Step event), each holding 10
// number variables, stepped once per iteration by the engine's frame step
// with the engine's listener, as a running sync-test game does every frame:
// the first run's update and save, the load of the frame before, the re-run's
// update and save, the two checksums, the draw and the collector's step, on
// the null device. Frame steps per second; `state_bytes`: a saved state's
// size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_game_run.h"
#include "bench/crowd_room.h"
#include "runner/app/rollback_game.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/rollback/sync_test_backend.h"
#include "runner/vm/code_variable.h"

namespace {

constexpr int32_t kInstances = 100;
constexpr int32_t kVariables = 10;

void BM_RollbackSyncTestStep(benchmark::State& state) {
    BenchGameRun run(CrowdRoom_FillDescriptor);
    HarnessOptions options;
    options.gameData = CrowdRoom(kInstances, true, false, false, true);
    if (!run.StartOnNullDevice(options)) {
        state.SkipWithError("the runner did not start");
        return;
    }
    std::vector<int32_t> slots;
    for (int32_t v = 0; v < kVariables; ++v)
        slots.push_back(Variable_FindOrAddName(("var" + std::to_string(v)).c_str()));
    for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext) {
        for (int32_t v = 0; v < kVariables; ++v) i->AddReal(slots[size_t(v)], i->x * v + i->id, 0);
    }
    if (!Rollback_CreateGame(1, ROLLBACK_SESSION_SYNC_TEST)) {
        state.SkipWithError("the sync test did not start");
        return;
    }
    // The start and the first frames, which are not checked.
    for (int32_t frame = 0; frame < 3; ++frame) Rollback_Step();
    for (auto _ : state) Rollback_Step();
    state.SetItemsProcessed(int64_t(state.iterations()));
    const auto* backend = static_cast<const SyncTestBackend*>(Rollback_Context().session->CurrentBackend());
    state.counters["state_bytes"] = double(backend->Frames().GetLastSavedFrame().stateSize);
    Rollback_EndGame();
    Rollback_Step();
}
BENCHMARK(BM_RollbackSyncTestStep)->Unit(benchmark::kMicrosecond);

}  // namespace
