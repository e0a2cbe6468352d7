// Whole frames of a 1280 x 720 room with two layer filters, on the OpenGL
// device (Mesa's llvmpipe in an offscreen window), against the same frames
// without them: a blue background, a sprite on a layer that a single-layer
// tint filter (a sampler parameter naming a sprite, premultiplied) draws
// through a pooled surface, and an effect layer whose whole-picture
// inversion draws the picture into a pooled surface and copies it back.
// Argument 1: the filters from the room data; 0: the same room without
// them. The fake clock takes the pacing waits away; one pixel is read back
// after each frame so the device has finished it. Reported: frames per
// second (per real second, the driver's threads do the work) and the room's
// drawing in milliseconds per frame.
#include <benchmark/benchmark.h>

#include "bench/bench_game_run.h"
#include "tests/room/filter_game.h"

namespace {

void BM_FilterFrames(benchmark::State& state) {
    BenchGameRun run(nullptr);
    HarnessOptions options;
    options.gameData = databuild::Build(filter_game::Game(state.range(0) != 0, {}, 1280, 720));
    if (!run.StartOnGl(options)) {
        state.SkipWithError("the runner did not start on the OpenGL device");
        return;
    }
    run.harness.StepFrames(10);
    BenchTimedFrames(state, run.harness);
}

}  // namespace

BENCHMARK(BM_FilterFrames)
    ->ArgName("filters")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
