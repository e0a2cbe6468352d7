// A biome room's frame while the net swings, on the OpenGL device (Mesa's
// llvmpipe in an offscreen window asked for 1920 by 1080; the size it got is
// reported): the game's own code and data, started in the generation room
// and run into rm_biome_1, the keeper's net hand kept swinging by a press
// every swing, so that each frame draws the brush stroke and the mesh with
// a full 16-step trail besides the cave and its lights. Reported per real
// second: frames, and the room drawing in milliseconds per frame. One pixel
// is read back after each frame so that the device has finished it.
#include <benchmark/benchmark.h>

#include "bench/bench_game_data.h"
#include "bench/bench_game_run.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/input/input_messages.h"

VNL_VAR(room);
VNL_VAR(brush_active);
VNL_GLOBAL(net_energy_current);
VNL_FUNC(window_set_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(instance_find);
VNL_FUNC(instance_exists);
VNL_FUNC(instance_destroy);

namespace {

constexpr int32_t kWidth = 1920, kHeight = 1080;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("net_swing_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
vnl::Value Object(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }

bool InCave() {
    vnl::Frame f("net_swing_bench", nullptr, nullptr);
    return vnl::Get(f, vnl_var_room).Int() == game::rm_biome_1 &&
           vnl::Call(f, vnl_fn_instance_exists, Object(game::obj_player)).Bool();
}

void BM_NetSwingFrame(benchmark::State& state) {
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
    for (int32_t i = 0; i < 3000 && !InCave(); ++i) harness.StepFrames(1);
    if (!InCave()) {
        state.SkipWithError("the cave did not start");
        return;
    }
    harness.StepFrames(60);
    Call(vnl_fn_instance_destroy, {Object(game::obj_ui)});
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
        state.counters["window_width"] = Call(vnl_fn_window_get_width, {}).Real();
        state.counters["window_height"] = Call(vnl_fn_window_get_height, {}).Real();
        vnl::Frame f("net_swing_bench", nullptr, nullptr);
        state.counters["stroke_at_end"] = vnl::GetOn(f, hand, vnl_var_brush_active).Bool() ? 1 : 0;
    }
}

}  // namespace

BENCHMARK(BM_NetSwingFrame)->Iterations(120)->Unit(benchmark::kMillisecond)->UseRealTime();
