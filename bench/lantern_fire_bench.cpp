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

#include "bench/bench_game_data.h"
#include "bench/bench_game_run.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/gfx_device.h"
#include "runner/input/input_messages.h"

VNL_VAR(room);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(state);
VNL_VAR(timer);
VNL_GLOBAL(scr_get_orbital_laser_from_pool);
VNL_GLOBAL(net_energy_current);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);
VNL_FUNC(variable_global_set);

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

bool InLitCave() {
    vnl::Frame f("lantern_fire_bench", nullptr, nullptr);
    return vnl::Get(f, vnl_var_room).Int() == game::rm_biome_1 &&
           vnl::Call(f, vnl_fn_instance_exists, Object(game::obj_hand_laser)).Bool();
}

void BM_LanternFiringFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameShape shape;
    shape.roomOrder = {6, 0, 1, 2, 3, 7, 4, 5, 9, 8};
    shape.windowWidth = kWidth;
    shape.windowHeight = kHeight;
    shape.sizeable = true;
    if (!BenchGameData(shape, &options.gameData)) {
        state.SkipWithError("no game data");
        return;
    }
    BenchGameRun run(Game_DescriptorInit);
    RunnerHarness& harness = run.harness;
    if (!run.StartOnGl(options)) {
        state.SkipWithError("the runner did not start on the OpenGL device");
        return;
    }
    Call(vnl_fn_window_set_size, {kWidth, kHeight});
    for (int32_t i = 0; i < 3000 && !InLitCave(); ++i) {
        Call(vnl_fn_variable_global_set, {"has_light", 1});
        harness.StepFrames(1);
    }
    if (!InLitCave()) {
        state.SkipWithError("the cave did not start with the lantern");
        return;
    }
    harness.StepFrames(90);
    Call(vnl_fn_instance_destroy, {Object(game::obj_ui)});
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
        state.counters["window_width"] = Call(vnl_fn_window_get_width, {}).Real();
        state.counters["window_height"] = Call(vnl_fn_window_get_height, {}).Real();
    }
}

}  // namespace

BENCHMARK(BM_LanternFiringFrame)->Iterations(60)->Unit(benchmark::kMillisecond)->UseRealTime();
