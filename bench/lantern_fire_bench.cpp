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
#include "runner/input/input_messages.h"

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(state);
VNL_VAR(timer);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_GLOBAL(net_energy_current);
VNL_FUNC(instance_find);
VNL_FUNC(variable_global_set);

namespace {

using bench_start::kHeight;
using bench_start::kWidth;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
using bench_start::Object;

void BM_LanternFiringFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    // The light granted on every step of the way, so that the keeper
    // enters the cave carrying the lantern.
    const char* why = bench_start::StartInCave(run, options, game::obj_hand_laser, 90, [] {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        vnl::Call(f, vnl_fn_variable_global_set, "has_light", 1);
    });
    if (why) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    const vnl::Value lantern = Call(vnl_fn_instance_find, {Object(game::obj_hand_laser), 0});
    double lx = 0, ly = 0;
    {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        lx = vnl::GetOn(f, lantern, vnl_var_x).Real();
        ly = vnl::GetOn(f, lantern, vnl_var_y).Real();
    }
    // The mouse to the right of the window's middle, where the keeper stands;
    // the button held for the whole run.
    IO_OnMouseMove(kWidth * 3 / 4, kHeight / 2);
    IO_OnMouseButtonDown(2, kWidth * 3 / 4, kHeight / 2);
    vnl::Value beams[2];
    {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        for (int32_t i = 0; i < 2; ++i) {
            beams[i] = vnl::CallMethod(f, vnl::GetGlobal(vnl_global_scr_get_orbital_laser_from_pool), lx - 200 + 400 * i,
                                       -64, lx - 100 + 200 * i, ly + 400, 50);
        }
    }
    harness.StepFrames(40);
    const int64_t frames = BenchTimedFrames(state, harness, [&] {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        vnl::SetGlobal(vnl_global_net_energy_current, 100);
        for (const vnl::Value& beam : beams) vnl::SetOn(f, beam, vnl_var_timer, 0.3);
    });
    IO_OnMouseButtonUp(2, kWidth * 3 / 4, kHeight / 2);
    if (frames > 0) {
        vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
        state.counters["lantern_state"] = vnl::GetOn(f, lantern, vnl_var_state).Real();
        bench_start::CountWindow(state);
    }
}

}  // namespace

BENCHMARK(BM_LanternFiringFrame)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
