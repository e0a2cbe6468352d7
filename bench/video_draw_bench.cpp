// video_draw's frames per second on a 1280 x 720 clip on the OpenGL device
// (the null device where no context can be made): each iteration reads the
// next frame (demux and rawvideo decode through libav, the libswscale
// conversion to B, G, R, X), copies it to R, G, B, A rows and uploads it to
// the video's surface. The clip loops; the clock is moved to the frame's end
// so that every draw reads a new frame. The GL driver's work leaves the
// calling thread, so rates are per real second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/gfx_rig.h"
#include "platform/video/libav/libav_reader.h"
#include "runner/app/buffer_startup.h"
#include "runner/data/ds_value.h"
#include "runner/gfx/texture_table.h"
#include "runner/net/async_queue.h"
#include "runner/room/surface.h"
#include "runner/video/video_player.h"
#include "tests/support/video_clips.h"

namespace {

void BM_VideoDraw1280x720(benchmark::State& state) {
    BatchRig rig;
    if (!rig.Open(true) && !rig.Open(false)) {
        state.SkipWithError("no graphics device");
        return;
    }
    Runner_ConnectBufferSurfaces();
    PlatformVideo_Install(&PlatformVideo_LibavBackend());
    const std::string path = std::filesystem::temp_directory_path() / "vandrel_video_bench.nut";
    VideoClipShape shape;
    shape.width = 1280;
    shape.height = 720;
    shape.fps = 30;
    shape.frames = 30;
    shape.audio = false;
    if (!VideoClip_Write(path, shape)) {
        state.SkipWithError("the clip could not be written");
        rig.Close();
        return;
    }
    Video_Open(path.c_str());
    VideoPlayer* player = Video_Player();
    if (player == nullptr || player->state != VIDEO_STATE_PLAYING) {
        state.SkipWithError("the clip did not open");
    } else {
        player->loop = true;
        int64_t frames = 0;
        for (auto _ : state) {
            player->clock = player->frameEnd;
            const VideoDrawResult drawn = Video_Draw();
            benchmark::DoNotOptimize(drawn.surface);
            ++frames;
            rig.EndFrame();
        }
        state.SetItemsProcessed(frames);
        state.counters["fps"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    }
    Video_Shutdown();
    Async_Shutdown();
    DS_FreeAll();
    Surface_ResetAll();
    rig.Close();
    GR_Texture_FreeAll();
    std::filesystem::remove(path);
}
BENCHMARK(BM_VideoDraw1280x720)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
