// The lit biome room's frame on the OpenGL device (Mesa's llvmpipe in an
// offscreen window asked for 1920 by 1080) while the lantern fires and two
// orbital beams show, beside lit_biome_bench's frame of the same room: the
// game's own code and data, started in the generation room and run into
// rm_biome_1 with the keeper carrying the lantern, the right button held
// with the mouse to the keeper's right, and two beams kept active over the
// view. Reported per real second: frames, and the room drawing in
// milliseconds per frame. One pixel is read back after each frame so that
// the device has finished it.
#include <benchmark/benchmark.h>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/gfx_device.h"

VNL_VAR(state);

namespace {

void BM_LanternFiringFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    // The light granted on every step of the way, so that the keeper
    // enters the cave carrying the lantern.
    if (const char* why = bench_start::StartInCave(run, options, game::obj_hand_laser, 90, bench_start::GrantLight)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    int64_t frames = 0;
    vnl::Value lantern;
    {
        const bench_start::LanternFiring firing(harness, bench_start::kWidth, bench_start::kHeight);
        lantern = firing.Lantern();
        frames = BenchTimedFrames(state, harness, [&] { firing.Keep(); });
    }
    if (frames > 0) {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        state.counters["lantern_state"] = vnl::GetOn(f, lantern, vnl_var_state).Real();
        bench_start::CountWindow(state);
    }
}

}  // namespace

BENCHMARK(BM_LanternFiringFrame)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
