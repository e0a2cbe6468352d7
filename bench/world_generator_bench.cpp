// The cave generator's cost in the real runner on the game's data: a whole
// generation of a biome (the generation room from its first step to the
// room change into the biome, the 65 steps of pause included) and the
// slowest single step of it, which is one band of the heavy stages, set
// against the 16.7 ms frame of the game's 60 steps a second. Frames run on
// the null window with the harness's fake clock, so no pacing wait counts.
// Arguments: 1 for biome_1 (a coarse grid as large as the world, ten steps
// of large-hall smoothing), 2 for biome_2 (coarse cells of 5 by 5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <time.h>

#include "bench/bench_game_run.h"
#include "game/game_code.h"
#include "runner/core/platform.h"

VNL_VAR(room);
VNL_FUNC(room_goto);
VNL_FUNC(variable_global_set);
VNL_FUNC(instance_exists);

namespace {

// The calling thread's processor time in milliseconds: a step's own cost,
// which other work on a busy machine does not inflate.
double ThreadMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

int32_t Room() {
    vnl::Frame f("world_generator_bench", nullptr, nullptr);
    return vnl::Get(f, vnl_var_room).Int();
}

void Generation(benchmark::State& state) {
    const int32_t biome = int32_t(state.range(0));
    const std::string name = "biome_" + std::to_string(biome);
    BenchGameRun run(Game_DescriptorInit);
    RunnerHarness& harness = run.harness;
    if (!run.StartOnNullDevice(GAME_DATA_FILE)) {
        state.SkipWithError("the game's data does not start");
        return;
    }
    double slowest = 0, slowestCpu = 0;
    int64_t slowestAt = 0;
    int64_t steps = 0;
    // One generation from the request to the room change; false when it
    // could not run. Steps are timed only when `record` is set.
    const auto generate = [&](bool record) {
        {
            vnl::Frame f("world_generator_bench", nullptr, nullptr);
            vnl::Call(f, vnl_fn_variable_global_set, "selected_biome", name);
            vnl::Call(f, vnl_fn_variable_global_set, "target_room",
                      game::AssetRef(game::AssetType::Room, biome - 1));
            vnl::Call(f, vnl_fn_room_goto, game::AssetRef(game::AssetType::Room, game::rm_generation));
        }
        for (int32_t wait = 0; Room() != game::rm_generation; ++wait) {
            if (wait > 10 || harness.StepFrames(1) != 1) return false;
        }
        int64_t step = 0;
        while (Room() == game::rm_generation) {
            const int64_t start = Platform_TimeMicroseconds();
            const double startCpu = ThreadMilliseconds();
            if (harness.StepFrames(1) != 1) return false;
            if (record) {
                slowest = std::max(slowest, double(Platform_TimeMicroseconds() - start) / 1000);
                const double cpu = ThreadMilliseconds() - startCpu;
                if (cpu > slowestCpu) slowestCpu = cpu, slowestAt = step;
                ++steps;
            }
            ++step;
        }
        return true;
    };
    // The transition controller finishes its blend in the biome room before
    // the next request can be made (the biome room's level controller has
    // taken the grid into its tile map and freed it).
    const auto settle = [&harness] {
        vnl::Frame f("world_generator_bench", nullptr, nullptr);
        const vnl::Value controller = game::AssetRef(game::AssetType::Object, game::obj_transition);
        while (vnl::Call(f, vnl_fn_instance_exists, controller).Bool()) {
            if (harness.StepFrames(1) != 1) break;
        }
    };
    // A first generation outside the timing: the first frames of a room
    // load the texture pages they draw from, once per run.
    if (!generate(false)) {
        state.SkipWithError("the generation does not run");
        return;
    }
    settle();
    for (auto _ : state) {
        if (!generate(true)) {
            state.SkipWithError("the generation does not run");
            return;
        }
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    state.counters["slowest_step_ms"] = slowest;
    state.counters["slowest_step_cpu_ms"] = slowestCpu;
    state.counters["slowest_step_at"] = double(slowestAt);
    state.counters["frame_budget_ms"] = 1000.0 / 60;
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
}
BENCHMARK(Generation)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
