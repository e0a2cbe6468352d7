// Collision queries through the registered built-ins in a room of 10,000
// instances run by the harness: place_meeting and collision_rectangle per
// second on the index path (an object target, searched in the tree) and on
// the walk path (an instance-id target, tested directly). The probe moves
// over the room between queries. Work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "bench/crowd_room.h"

namespace {

constexpr int32_t kCount = 10000;
constexpr int32_t kProbeId = 100001 + kCount;

void Quiet(const char*) {}

// Runs one built-in with the probe as self; walk: an instance id as target.
void Queries(benchmark::State& state, const char* name, bool walk) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(CrowdRoom_FillDescriptor);
    HarnessOptions options;
    options.gameData = CrowdRoom(kCount, false, true);
    RunnerHarness harness;
    CInstance* probe = nullptr;
    BuiltinFunction body = nullptr;
    if (harness.Start(options)) {
        probe = Instance_FindById(kProbeId);
        body = RegisteredBuiltin(name);
    }
    if (probe == nullptr || body == nullptr) {
        state.SkipWithError("the harness did not start the room");
    } else {
        const bool rectangle = name[0] == 'c';
        int64_t hits = 0;
        int32_t next = 0;
        for (auto _ : state) {
            const int32_t i = next++ % kCount;
            const double x = double((i * 53) % 2000), y = double((i * 29) % 2000);
            const double target = walk ? double(100001 + (i * 7) % kCount) : 0.0;
            RValue args[7];
            RValue_InitReal(&args[0], x);
            RValue_InitReal(&args[1], y);
            int argc = 3;
            if (rectangle) {
                RValue_InitReal(&args[2], x + 16);
                RValue_InitReal(&args[3], y + 16);
                RValue_InitReal(&args[4], target);
                RValue_InitBool(&args[5], false);
                RValue_InitBool(&args[6], true);
                argc = 7;
            } else {
                RValue_InitReal(&args[2], target);
            }
            RValue result{};
            RValue_InitUndefined(&result);
            body(result, probe, probe, argc, args);
            hits += RValue_Kind(&result) == VALUE_REF ? (RValue_RefIndex(&result) >= 0 ? 1 : 0)
                                                      : (RValue_AsReal(&result) > 0 ? 1 : 0);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["hit_rate"] = double(hits) / double(state.iterations());
    }
    if (harness.Running()) harness.Stop();
    GameFile_SetDescriptorInit(nullptr);
    Console_SetStdoutSink(previous);
}

void BM_PlaceMeetingIndex(benchmark::State& state) { Queries(state, "place_meeting", false); }
void BM_PlaceMeetingWalk(benchmark::State& state) { Queries(state, "place_meeting", true); }
void BM_CollisionRectangleIndex(benchmark::State& state) { Queries(state, "collision_rectangle", false); }
void BM_CollisionRectangleWalk(benchmark::State& state) { Queries(state, "collision_rectangle", true); }

BENCHMARK(BM_PlaceMeetingIndex);
BENCHMARK(BM_PlaceMeetingWalk);
BENCHMARK(BM_CollisionRectangleIndex);
BENCHMARK(BM_CollisionRectangleWalk);

}  // namespace
