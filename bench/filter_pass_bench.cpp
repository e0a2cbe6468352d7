// Whole frames of a 1280 x 720 room with two layer filters, on the OpenGL
// device (Mesa's llvmpipe in an offscreen window), against the same frames
// without them: a blue background, a sprite on a layer that a single-layer
// tint filter (a sampler parameter naming a sprite, premultiplied) draws
// through a pooled surface, and an effect layer whose whole-picture
// inversion draws the picture into a pooled surface and copies it back.
// Argument 1: the filters from the room data; 0: the same room without
// them. The fake clock takes the pacing waits away; one pixel is read back
// after each frame so the device has finished it. Reported: frames per
// second (per real second, the driver's threads do the work).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/vm/console.h"
#include "tests/room/filter_game.h"

namespace {

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

void BM_FilterFrames(benchmark::State& state) {
    const ConsoleTextHook previousSink = Console_SetStdoutSink(Quiet);
    Log_SetSink(QuietLog, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window) {
        state.SkipWithError("no offscreen window");
        return;
    }
    PlatformWindow_Install(std::move(window));
    Run_ResetServices();
    HarnessOptions options;
    options.gameData = databuild::Build(filter_game::Game(state.range(0) != 0, {}, 1280, 720));
    RunnerHarness harness;
    if (!harness.Start(options) || !g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        state.SkipWithError("the runner did not start on the OpenGL device");
    } else {
        harness.StepFrames(10);
        int64_t frames = 0;
        for (auto _ : state) {
            if (harness.StepFrames(1) != 1) {
                state.SkipWithError("the game ended");
                break;
            }
            void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
            benchmark::DoNotOptimize(pixel);
            MemoryManager_Free(pixel);
            ++frames;
        }
        state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    }
    harness.Stop();
    Run_ResetServices();
    PlatformWindow_Install(nullptr);
    Log_SetSink(nullptr, nullptr);
    Console_SetStdoutSink(previousSink);
}

}  // namespace

BENCHMARK(BM_FilterFrames)
    ->ArgName("filters")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
