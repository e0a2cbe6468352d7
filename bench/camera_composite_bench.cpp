// The camera's composite on the OpenGL device (Mesa's llvmpipe in an
// offscreen window): the game's own code and data, started in the ending
// room (the camera and objects that draw nothing), the window grown to 1920
// by 1080 so that the post pass covers a full-size GUI. Each frame renders
// view 0 into the camera's view surface and draws that surface over the
// whole GUI through the post shader; the second case adds biome 2's
// backdrop under the room, a shader drawn over the whole view. Reported per real second: frames, and
// the room drawing (view pass and GUI pass) in milliseconds per frame. One
// pixel is read back after each frame so that the device has finished it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/view/camera.h"
#include "runner/gfx/gfx_device.h"

VNL_FUNC(window_get_width);
VNL_FUNC(instance_create_depth);

namespace {

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("camera_composite_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

void BM_CameraComposite(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    if (const char* why =
            bench_start::StartOnGl(run, options, {uint32_t(game::rm_ending)}, game::kGuiWidth, game::kGuiHeight)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    if (state.range(0) != 0) {
        // Deeper than every layer but the camera's.
        Call(vnl_fn_instance_create_depth,
             {0, 0, game::kCameraLayerDepth - 1, game::AssetRef(game::AssetType::Object, game::obj_biom_2_bg)});
    }
    harness.StepFrames(10);
    if (Call(vnl_fn_window_get_width, {}).Real() != game::kGuiWidth) {
        state.SkipWithError("the window did not grow to the GUI's size");
    }
    BenchTimedFrames(state, harness);
}

}  // namespace

BENCHMARK(BM_CameraComposite)->ArgName("backdrop")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
