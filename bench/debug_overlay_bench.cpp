// One frame's debug-overlay work on the null device: the frame start, the
// main loop's five bars and the frame end; the time column is per frame.
// Closed, the cost every frame pays (and no heap block asked for:
// "allocations_per_frame" stays 0); open with the FPS window, an ImGui frame
// drawn into the batch (the null device's record of the draws allocates);
// open with the FPS window's plot and the console window over a full log
// (10,240 bytes of lines), the CPU time of the frame from start to end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "bench/gfx_rig.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/imgui_layer.h"

namespace {

std::atomic<int64_t> g_allocations{0};

void OverlayFrame() {
    DebugOverlay_StartFrame();
    DebugOverlay_BeginTimer(0xff804040, "TimingWait");
    DebugOverlay_EndTimer();
    DebugOverlay_BeginTimer(0xff0000ff, "Update");
    DebugOverlay_EndTimer();
    DebugOverlay_BeginTimer(0xffff0000, "Garbage Collector");
    DebugOverlay_EndTimer();
    DebugOverlay_BeginTimer(0xff00ff00, "IO&Quova");
    DebugOverlay_EndTimer();
    DebugOverlay_BeginTimer(0xff00ffff, "Draw");
    DebugOverlay_EndTimer();
    DebugOverlay_EndFrame();
}

// What the overlay shows: nothing, the FPS window, or the FPS window with
// the console over a full log.
enum class Shown { Closed, Fps, FpsAndConsole };

void RunFrames(benchmark::State& state, Shown shown) {
    BatchRig rig;
    if (!rig.Open(false)) {
        state.SkipWithError("no device");
        return;
    }
    DebugOverlay_ResetState();
    DebugOverlay_Install();
    g_DebugOverlayFlags = shown == Shown::Closed ? 0 : DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_FPS;
    if (shown == Shown::FpsAndConsole) {
        g_DebugOverlayFlags |= DEBUG_WINDOW_LOG;
        char line[96];
        for (int i = 0; i < 400; ++i) {
            std::snprintf(line, sizeof line, "line %d of the log, as show_debug_message leaves it\n", i);
            DebugOverlay_LogHook(line);
        }
    }
    // The first frames make the context, the windows and the atlas texture;
    // the FPS window draws from its sixth frame on.
    for (int i = 0; i < 8; ++i) OverlayFrame();
    rig.EndFrame();
    const int64_t before = g_allocations.load();
    int64_t frames = 0;
    for (auto _ : state) {
        OverlayFrame();
        rig.EndFrame();
        ++frames;
    }
    state.counters["allocations_per_frame"] =
        double(g_allocations.load() - before) / double(frames > 0 ? frames : 1);
    ImGuiLayer_Shutdown();
    ImGuiLayer_ClearDrawers();
    DebugOverlay_ResetState();
    DebugOverlay_ResetWindows();
    rig.Close();
}

void BM_OverlayFrameClosed(benchmark::State& state) {
    RunFrames(state, Shown::Closed);
}
void BM_OverlayFrameOpenWithFps(benchmark::State& state) {
    RunFrames(state, Shown::Fps);
}
void BM_OverlayFrameFpsAndConsoleFullLog(benchmark::State& state) {
    RunFrames(state, Shown::FpsAndConsole);
}

BENCHMARK(BM_OverlayFrameClosed);
BENCHMARK(BM_OverlayFrameOpenWithFps);
BENCHMARK(BM_OverlayFrameFpsAndConsoleFullLog);

}  // namespace

void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size > 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, size_t) noexcept {
    std::free(block);
}
