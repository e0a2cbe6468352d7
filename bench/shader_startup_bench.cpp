// The cost of the game's shaders at start-up on the OpenGL device (Mesa in
// an offscreen window): the runner started on the data file the build
// writes, which builds every program of its SHDR chunk as it is read, then
// one rectangle drawn through each program, the first draw of each, and a
// pixel read back so the driver has finished. Reported per run: the start-up
// and the first draws in milliseconds (real time: the driver works on
// threads of its own), and the number of programs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/shader_table.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"

namespace {

// The wall clock: the runner's own clock starts again with each start.
int64_t NowMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

// Calls a registered built-in with real arguments.
void CallReal(const char* name, const std::vector<double>& numbers) {
    int32_t index = -1;
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    if (!Function_FindByName(name, &index) || !Function_GetInfo(index, &found, &function, &argc) || !function) return;
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_InitReal(&args[i], numbers[i]);
    RValue result{};
    RValue_InitUndefined(&result);
    function(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
    RValue_Free(&result);
}

void BM_GameShadersAtStartUp(benchmark::State& state) {
    const ConsoleTextHook previousSink = Console_SetStdoutSink(Quiet);
    Log_SetSink(QuietLog, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window) {
        state.SkipWithError("no offscreen window");
        return;
    }
    PlatformWindow_Install(std::move(window));
    int64_t startMicroseconds = 0, drawMicroseconds = 0, runs = 0, programs = 0;
    for (auto _ : state) {
        Run_ResetServices();
        RunnerHarness harness;
        HarnessOptions options;
        options.gameDataPath = GAME_DATA_FILE;
        const int64_t start = NowMicroseconds();
        if (!harness.Start(options) || !g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
            state.SkipWithError("the runner did not start on the OpenGL device");
            break;
        }
        const int64_t started = NowMicroseconds();
        programs = Shader_Count();
        for (int32_t i = 0; i < programs; ++i) {
            CallReal("shader_set", {double(i)});
            CallReal("draw_rectangle", {0, 0, 7, 7, 0});
            CallReal("shader_reset", {});
        }
        harness.StepFrames(1);
        void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
        benchmark::DoNotOptimize(pixel);
        MemoryManager_Free(pixel);
        const int64_t drawn = NowMicroseconds();
        startMicroseconds += started - start;
        drawMicroseconds += drawn - started;
        ++runs;
        harness.Stop();
    }
    if (runs > 0) {
        state.counters["start_ms"] = double(startMicroseconds) / 1000.0 / double(runs);
        state.counters["first_draws_ms"] = double(drawMicroseconds) / 1000.0 / double(runs);
        state.counters["programs"] = double(programs);
    }
    Run_ResetServices();
    PlatformWindow_Install(nullptr);
    Log_SetSink(nullptr, nullptr);
    Console_SetStdoutSink(previousSink);
}

}  // namespace

BENCHMARK(BM_GameShadersAtStartUp)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
