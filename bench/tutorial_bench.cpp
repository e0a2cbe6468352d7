// One Step of the hub tutorial on the game's data, on the null device: the
// route searched breadth-first on the hub's 160 by 90 grid from above the
// keeper to the step's goal, smoothed, and sampled at 32 points. The keeper
// stands at the new game's spawn on the tower's gallery; the argument is the
// tutorial's step (1: the skill tree's entry below, 2: the pier's end far to
// the right, 3: the well). Reported: the Step's time and its share of a
// 60-frame second's frame (16.7 ms), in percent, both in wall-clock time.
#include <benchmark/benchmark.h>

#include "bench/bench_game_run.h"
#include "runner/core/platform.h"
#include "game/game_code.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(smooth_points_count);
VNL_FUNC(instance_find);
VNL_FUNC(room_goto);
VNL_FUNC(variable_global_set);

namespace {

constexpr double kFrameMs = 1000.0 / 60;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("tutorial_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

vnl::Value First(int32_t object) {
    return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
}

void BM_TutorialStep(benchmark::State& state) {
    BenchGameRun run(Game_DescriptorInit);
    if (!run.StartOnNullDevice(GAME_DATA_FILE)) {
        state.SkipWithError("the runner did not start on the game's data");
        return;
    }
    Call(vnl_fn_variable_global_set, {"tutorial_completed", false});
    Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, game::rm_lighthouse)});
    run.harness.StepFrames(3);
    const vnl::Value tutorial = First(game::obj_tutorial);
    const vnl::Value keeper = First(game::obj_player);
    if (tutorial.Real() == -4 || keeper.Real() == -4) {
        state.SkipWithError("no tutorial or no keeper in the hub");
        return;
    }
    Call(vnl_fn_variable_global_set, {"tutorial_step", double(state.range(0))});
    vnl::Frame f("tutorial_bench", nullptr, nullptr);
    vnl::SetOn(f, keeper, vnl_var_x, 1080);
    vnl::SetOn(f, keeper, vnl_var_y, 600);
    int64_t microseconds = 0;
    for (auto _ : state) {
        const int64_t start = Platform_TimeMicroseconds();
        vnl::With(f, tutorial, [&] { vnl_Object_obj_tutorial_Step_0(f.self, f.other); });
        microseconds += Platform_TimeMicroseconds() - start;
    }
    if (vnl::GetOn(f, tutorial, vnl_var_smooth_points_count).Real() != 32) {
        state.SkipWithError("no route was found");
        return;
    }
    const double ms = double(microseconds) / 1000.0 / double(state.iterations());
    state.counters["step_ms"] = ms;
    state.counters["frame_pct"] = ms / kFrameMs * 100;
}

}  // namespace

BENCHMARK(BM_TutorialStep)->ArgName("step")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
