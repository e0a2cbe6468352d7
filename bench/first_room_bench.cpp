// Whole frames of the first-room sample with many players: the room holds
// the given number of its player instances (10,000 by default), each
// walking in its step event and drawing its sprite and its marker in its
// draw event, run through the test harness on the OpenGL device in an
// offscreen window. The fake clock takes the pacing waits away, so frames
// run back to back; one pixel is read back after each frame so that the GPU
// has finished it. Reported: frames per second, the update (every event
// pass) and the room drawing in milliseconds per frame, apart, and the
// batches drawn per frame; then the frame's display chain: the application
// surface's pass onto the engine target (part of the drawing), the copy
// onto the back buffer and how many a frame (0 when the window is shown the
// engine target itself), the present, the wait for the device to finish
// the frame (the read-back), and the rest of the frame step.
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
#include "runner/core/platform.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/vm/console.h"
#include "samples/first-room/first_room.h"
#include "samples/first-room/first_room_data.h"

namespace {

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

// The update runs between the pause-event service and the texture-load
// service of the frame step; the drawing is the draw-room service.
struct FrameTimes {
    void (*pauseEvent)() = nullptr;
    void (*textureLoads)() = nullptr;
    void (*drawRoom)() = nullptr;
    int64_t updateStart = -1;
    int64_t updateMicroseconds = 0;
    int64_t drawMicroseconds = 0;
};
FrameTimes g_times;

void PauseEventThenUpdate() {
    g_times.pauseEvent();
    g_times.updateStart = Platform_TimeMicroseconds();
}

void UpdateDoneThenTextureLoads() {
    // A room change ends the update early and skips this service; that
    // frame's update is not counted.
    if (g_times.updateStart >= 0)
        g_times.updateMicroseconds += Platform_TimeMicroseconds() - g_times.updateStart;
    g_times.updateStart = -1;
    g_times.textureLoads();
}

void TimedDrawRoom() {
    const int64_t start = Platform_TimeMicroseconds();
    g_times.drawRoom();
    g_times.drawMicroseconds += Platform_TimeMicroseconds() - start;
}

void WrapServices() {
    RunServices& s = Run_Services();
    g_times = FrameTimes{s.updatePauseEvent, s.processTextureLoads, s.drawRoom};
    s.updatePauseEvent = PauseEventThenUpdate;
    s.processTextureLoads = UpdateDoneThenTextureLoads;
    s.drawRoom = TimedDrawRoom;
}

// The sample with its one player replaced by count players spread over the room.
bool ManyPlayers(int32_t count, HarnessOptions* options) {
    databuild::Description game;
    std::string error;
    if (!first_room::LoadDescription(first_room::SourceFolder() + "/first_room.json", &game,
                                     &error))
        return false;
    databuild::RoomDescription& room = (*game.rooms)[size_t(first_room::kRmFirst)];
    const databuild::RoomInstance model = room.instances.at(0);
    room.instances.clear();
    room.creationOrder.clear();
    databuild::LayerRecord* layer = nullptr;
    for (databuild::LayerRecord& candidate : room.layers) {
        if (candidate.type == databuild::LAYER_TYPE_INSTANCES) layer = &candidate;
    }
    if (!layer) return false;
    layer->instances.clear();
    const int32_t columns = 100;
    const int32_t rows = (count + columns - 1) / columns;
    for (int32_t i = 0; i < count; ++i) {
        databuild::RoomInstance instance = model;
        instance.id = 100001 + i;
        instance.x = 8 + (i % columns) * int32_t(room.width - 16) / columns;
        instance.y = 8 + (i / columns) * int32_t(room.height - 16) / rows;
        room.instances.push_back(instance);
        room.creationOrder.push_back(instance.id);
        layer->instances.push_back(instance.id);
    }
    game.header->lastInstanceId = uint32_t(100001 + count);
    options->gameData = databuild::Build(game);
    return true;
}

void BM_FirstRoomFrames(benchmark::State& state) {
    const ConsoleTextHook previousSink = Console_SetStdoutSink(Quiet);
    Log_SetSink(QuietLog, nullptr);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    HarnessOptions options;
    std::unique_ptr<WindowBackend> window = SdlWindow_CreateBackend();
    if (!window || !ManyPlayers(int32_t(state.range(0)), &options)) {
        state.SkipWithError("no offscreen window or no sample description");
        return;
    }
    PlatformWindow_Install(std::move(window));
    GameFile_SetDescriptorInit(FirstRoom_DescriptorInit);
    Run_ResetServices();
    RunnerHarness harness;
    if (!harness.Start(options) || !g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {
        state.SkipWithError("the runner did not start on the OpenGL device");
    } else {
        WrapServices();
        harness.StepFrames(10);
        g_times.updateMicroseconds = g_times.drawMicroseconds = 0;
        const uint64_t batchesBefore = GR_GetBatchStats().batchesDrawn;
        const GRDisplayChainTimes chainBefore = GR_GetDisplayChainTimes();
        int64_t frames = 0, readbackMicroseconds = 0, frameMicroseconds = 0;
        for (auto _ : state) {
            const int64_t frameStart = Platform_TimeMicroseconds();
            if (harness.StepFrames(1) != 1) {
                state.SkipWithError("the game ended");
                break;
            }
            const int64_t readStart = Platform_TimeMicroseconds();
            void* pixel = GR_ReadEngineTarget(0, 0, 1, 1, nullptr);
            benchmark::DoNotOptimize(pixel);
            MemoryManager_Free(pixel);
            const int64_t end = Platform_TimeMicroseconds();
            readbackMicroseconds += end - readStart;
            frameMicroseconds += end - frameStart;
            ++frames;
        }
        if (frames > 0) {
            const double perFrame = 1.0 / 1000.0 / double(frames);
            state.counters["frames_per_second"] =
                benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
            state.counters["update_ms"] = double(g_times.updateMicroseconds) * perFrame;
            state.counters["draw_ms"] = double(g_times.drawMicroseconds) * perFrame;
            state.counters["batches_per_frame"] =
                double(GR_GetBatchStats().batchesDrawn - batchesBefore) / double(frames);
            // The display chain within the drawing and the frame's end.
            const GRDisplayChainTimes chain = GR_GetDisplayChainTimes();
            state.counters["surface_pass_ms"] = double(chain.surfaceUs - chainBefore.surfaceUs) * perFrame;
            state.counters["copy_pass_ms"] = double(chain.copyUs - chainBefore.copyUs) * perFrame;
            state.counters["present_ms"] = double(chain.presentUs - chainBefore.presentUs) * perFrame;
            state.counters["copies_per_frame"] = double(chain.copies - chainBefore.copies) / double(frames);
            state.counters["finish_wait_ms"] = double(readbackMicroseconds) * perFrame;
            state.counters["rest_ms"] = double(frameMicroseconds - readbackMicroseconds - g_times.updateMicroseconds -
                                               g_times.drawMicroseconds -
                                               (chain.copyUs - chainBefore.copyUs) -
                                               (chain.presentUs - chainBefore.presentUs)) *
                                        perFrame;
        }
    }
    harness.Stop();
    Run_ResetServices();
    GameFile_SetDescriptorInit(nullptr);
    PlatformWindow_Install(nullptr);
    Log_SetSink(nullptr, nullptr);
    Console_SetStdoutSink(previousSink);
}

}  // namespace

BENCHMARK(BM_FirstRoomFrames)
    ->Arg(10000)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
