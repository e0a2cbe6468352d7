// A biome room's frame while the net swings, on the OpenGL device (Mesa's
// llvmpipe in an offscreen window asked for 1920 by 1080; the size it got is
// reported): the game's own code and data, started in the generation room
// and run into rm_biome_1, the keeper's net hand kept swinging by a press
// every swing, so that each frame draws the brush stroke and the mesh with
// a full 16-step trail besides the cave and its lights. Reported per real
// second: frames, and the room drawing in milliseconds per frame. One pixel
// is read back after each frame so that the device has finished it.
#include <benchmark/benchmark.h>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/input/input_messages.h"

VNL_VAR(brush_active);
VNL_GLOBAL(net_energy_current);
VNL_FUNC(instance_find);

namespace {

using bench_start::kHeight;
using bench_start::kWidth;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("net_swing_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
using bench_start::Object;

void BM_NetSwingFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    if (const char* why = bench_start::StartInCave(run, options, game::obj_player, 60)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    const vnl::Value hand = Call(vnl_fn_instance_find, {Object(game::obj_hand_net), 0});
    IO_OnMouseMove(kWidth / 2 + 200, kHeight / 2);
    // Presses between frames, each seen by the next idle step; the pool
    // kept full so that every press swings.
    bool down = false;
    const auto press = [&] {
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        if (down) {
            IO_OnMouseButtonUp(1, kWidth / 2 + 200, kHeight / 2);
        } else {
            IO_OnMouseButtonDown(1, kWidth / 2 + 200, kHeight / 2);
        }
        down = !down;
    };
    for (int32_t i = 0; i < 20; ++i) {
        press();
        harness.StepFrames(1);
    }
    const int64_t frames = BenchTimedFrames(state, harness, press);
    if (frames > 0) {
        bench_start::CountWindow(state);
        vnl::Frame f("net_swing_bench", nullptr, nullptr);
        state.counters["stroke_at_end"] = vnl::GetOn(f, hand, vnl_var_brush_active).Bool() ? 1 : 0;
    }
}

}  // namespace

BENCHMARK(BM_NetSwingFrame)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
