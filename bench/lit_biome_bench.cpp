// A lit biome room's frame on the OpenGL device (Mesa's llvmpipe in an
// offscreen window asked for 1920 by 1080; the size it got is reported): the game's own code and data,
// started in the generation room and run into rm_biome_1, its 625 by 625
// cell cave drawn by the tile renderer with 8 lights, and 20 light sources
// added around the keeper for the light controller (the keeper's own makes
// 21). Case 0 is the frame as it runs; case 1 frees the tile renderer's mask
// before each frame, so that the frame also builds it again from the tile
// map: the difference of the two is the mask's build. Reported per real
// second: frames, and the room drawing in milliseconds per frame. One pixel
// is read back after each frame so that the device has finished it.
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
VNL_VAR(x);
VNL_VAR(y);
VNL_FUNC(instance_find);
VNL_FUNC(instance_create_depth);
VNL_FUNC(surface_free);

namespace {

constexpr int32_t kLightSources = 20;

vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
    vnl::Frame f("lit_biome_bench", nullptr, nullptr);
    return vnl::CallArgs(f, function, args);
}
using bench_start::Object;

void BM_LitBiomeFrame(benchmark::State& state) {
    HarnessOptions options;
    BenchGameRun run(Game_DescriptorInit);
    if (const char* why = bench_start::StartInCave(run, options, game::obj_player, 90)) {
        state.SkipWithError(why);
        return;
    }
    RunnerHarness& harness = run.harness;
    const vnl::Value player = Call(vnl_fn_instance_find, {Object(game::obj_player), 0});
    const vnl::Value renderer = Call(vnl_fn_instance_find, {Object(game::obj_biom_1_tiles), 0});
    double px = 0, py = 0;
    {
        vnl::Frame f("lit_biome_bench", nullptr, nullptr);
        px = vnl::GetOn(f, player, vnl_var_x).Real();
        py = vnl::GetOn(f, player, vnl_var_y).Real();
    }
    for (int32_t i = 0; i < kLightSources; ++i) {
        Call(vnl_fn_instance_create_depth,
             {px - 300 + 30 * i, py - 150 + 15 * (i % 5), 0, Object(game::obj_light_source)});
    }
    harness.StepFrames(2);
    const bool rebuild = state.range(0) != 0;
    const int64_t frames = BenchTimedFrames(state, harness, [&] {
        if (!rebuild) return;
        vnl::Frame f("lit_biome_bench", nullptr, nullptr);
        vnl::Call(f, vnl_fn_surface_free, vnl::GetOn(f, renderer, vnl_var_collision_surf));
    });
    if (frames > 0) {
        bench_start::CountWindow(state);
    }
}

}  // namespace

BENCHMARK(BM_LitBiomeFrame)
    ->ArgName("mask_rebuilt")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
