// Start-up shared by the benchmarks that run a game in process: the runner's
// console and log silenced, a game descriptor installed and the services
// reset before the start; on the OpenGL device an offscreen SDL window
// (llvmpipe unless GALLIUM_DRIVER says otherwise) is installed first and the
// device checked. The end of the run undoes all of it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/vm/console.h"

class BenchGameRun {
public:
    // The game's code, or a sample's, runs under this descriptor.
    explicit BenchGameRun(GameDescriptorInit init) : init_(init) {
        previousSink_ = Console_SetStdoutSink([](const char*) {});
        Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
    }
    ~BenchGameRun() {
        harness.Stop();
        Run_ResetServices();
        GameFile_SetDescriptorInit(nullptr);
        if (window_) PlatformWindow_Install(nullptr);
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
    }
    BenchGameRun(const BenchGameRun&) = delete;
    BenchGameRun& operator=(const BenchGameRun&) = delete;

    // On the null window and graphics device (the game's text library needs
    // a device to compile its shader on), from a data file.
    bool StartOnNullDevice(const char* dataPath) {
        HarnessOptions options;
        options.gameDataPath = dataPath;
        options.nullGraphics = true;
        return Start(options);
    }

    // On the null window and graphics device, with the options given (game
    // data in memory, arguments).
    bool StartOnNullDevice(HarnessOptions options) {
        options.nullGraphics = true;
        return Start(options);
    }

    // On the OpenGL device in an offscreen window; false when the window,
    // the start or the device is not there.
    bool StartOnGl(HarnessOptions options) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("GALLIUM_DRIVER", "llvmpipe", 0);
        std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
        if (!window) return false;
        PlatformWindow_Install(std::move(window));
        window_ = true;
        return Start(options) && g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0;
    }

    RunnerHarness harness;

private:
    bool Start(const HarnessOptions& options) {
        Run_ResetServices();
        GameFile_SetDescriptorInit(init_);
        return harness.Start(options);
    }

    GameDescriptorInit init_;
    ConsoleTextHook previousSink_ = nullptr;
    bool window_ = false;
};

// Times the room's drawing in every frame while it lives (the run services'
// room drawing wrapped), so that a benchmark can report it apart from the
// rest of the frame. One at a time.
class BenchRoomDrawTimer {
public:
    BenchRoomDrawTimer() {
        previous_ = Run_Services().drawRoom;
        microseconds_ = 0;
        Run_Services().drawRoom = Timed;
    }
    ~BenchRoomDrawTimer() { Run_Services().drawRoom = previous_; }
    BenchRoomDrawTimer(const BenchRoomDrawTimer&) = delete;
    BenchRoomDrawTimer& operator=(const BenchRoomDrawTimer&) = delete;

    void Reset() { microseconds_ = 0; }
    double MillisecondsPer(int64_t frames) const { return double(microseconds_) / 1000.0 / double(frames); }

private:
    static void Timed() {
        const int64_t start = Platform_TimeMicroseconds();
        previous_();
        microseconds_ += Platform_TimeMicroseconds() - start;
    }
    static inline void (*previous_)() = nullptr;
    static inline int64_t microseconds_ = 0;
};

// Splits each frame of the running game while it lives: the room's drawing
// and the present (the run services' entries wrapped), each followed by one
// pixel of the engine target read back so that the device's work for it
// (llvmpipe rasterises on its own threads) is inside its time; the update is
// the rest of the frame. One at a time.
class BenchFrameSplit {
public:
    BenchFrameSplit() {
        draw_ = Run_Services().drawRoom;
        present_ = Run_Services().present;
        drawUs_ = presentUs_ = 0;
        Run_Services().drawRoom = TimedDraw;
        Run_Services().present = TimedPresent;
    }
    ~BenchFrameSplit() {
        Run_Services().drawRoom = draw_;
        Run_Services().present = present_;
    }
    BenchFrameSplit(const BenchFrameSplit&) = delete;
    BenchFrameSplit& operator=(const BenchFrameSplit&) = delete;

    // Milliseconds a frame of the drawing and the present over `frames`.
    double DrawMs(int64_t frames) const { return double(drawUs_) / 1000.0 / double(frames); }
    double PresentMs(int64_t frames) const { return double(presentUs_) / 1000.0 / double(frames); }

    // Waits for the device to finish what it was given.
    static void Finish() {
        void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
        benchmark::DoNotOptimize(pixel);
        if (pixel) MemoryManager_Free(pixel);
    }

private:
    static void TimedDraw() {
        const int64_t start = Platform_TimeMicroseconds();
        draw_();
        Finish();
        drawUs_ += Platform_TimeMicroseconds() - start;
    }
    static void TimedPresent(bool waitForVerticalBlank, int32_t swapInterval) {
        const int64_t start = Platform_TimeMicroseconds();
        present_(waitForVerticalBlank, swapInterval);
        Finish();
        presentUs_ += Platform_TimeMicroseconds() - start;
    }
    static inline void (*draw_)() = nullptr;
    static inline void (*present_)(bool, int32_t) = nullptr;
    static inline int64_t drawUs_ = 0, presentUs_ = 0;
};

// Times whole frames of the running game: each iteration runs `before` (when
// given) and one frame, then reads one pixel of the engine target back, so
// that the device's work for the frame is inside the wall time. Reports the
// frames per real second and the room's drawing per frame; answers the frames
// run (0 when the game ended at once).
inline int64_t BenchTimedFrames(benchmark::State& state, RunnerHarness& harness,
                                const std::function<void()>& before = {}) {
    BenchRoomDrawTimer drawing;
    int64_t frames = 0;
    for (auto _ : state) {
        if (before) before();
        if (harness.StepFrames(1) != 1) {
            state.SkipWithError("the game ended");
            break;
        }
        void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
        benchmark::DoNotOptimize(pixel);
        MemoryManager_Free(pixel);
        ++frames;
    }
    if (frames > 0) {
        state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
        state.counters["draw_ms"] = drawing.MillisecondsPer(frames);
    }
    return frames;
}
