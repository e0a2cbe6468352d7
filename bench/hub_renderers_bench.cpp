// The hub's frame on the OpenGL device (Mesa's llvmpipe in an offscreen
// window grown to 1280 by 720): the game's own code and data, started in the
// hub with its six renderers (sky, sun, terrain and its fog of war, grass,
// fog and ocean), the keeper standing on the lighthouse's platform. Case 0
// is the frame as it runs; case 1 frees the terrain's occupancy mask before
// each frame, so that the frame also draws the mask again point by point
// over the hub's 160 by 90 cells: the difference of the two is the mask's
// build. Reported per real second: frames, and the room drawing in
// milliseconds per frame. One pixel is read back after each frame so that
// the device has finished it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_game_start.h"
#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/gfx_device.h"

VNL_VAR(collision_surf);
VNL_FUNC(window_get_width);
VNL_FUNC(instance_find);
VNL_FUNC(instance_destroy);
VNL_FUNC(surface_free);

namespace {

constexpr int32_t kWidth = 1280, kHeight = 720;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("hub_renderers_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}

void BM_HubFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    if (const char* why = bench_start::StartOnGl(run, options, {uint32_t(game::rm_lighthouse)}, kWidth, kHeight)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    harness.StepFrames(1);
    // The interface over the GUI is not the hub's drawing.
    Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_ui)});
    harness.StepFrames(10);
    const vnl::Value renderer =
        Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, game::obj_hub_tile_render), 0});
    if (Call(vnl_fn_window_get_width, {}).Real() != kWidth) {
        state.SkipWithError("the window did not grow to 1280 by 720");
    } else if (renderer.Real() == -4) {
        state.SkipWithError("no terrain renderer in the hub");
    }
    const bool rebuild = state.range(0) != 0;
    BenchTimedFrames(state, harness, [&] {
        if (!rebuild) return;
        vnl::Frame f("hub_renderers_bench", nullptr, nullptr);
        vnl::Call(f, vnl_fn_surface_free, vnl::GetOn(f, renderer, vnl_var_collision_surf));
    });
}

}  // namespace

BENCHMARK(BM_HubFrame)->ArgName("mask_rebuilt")->Arg(0)->Arg(1)->Iterations(200)->Unit(benchmark::kMillisecond)->UseRealTime();
