// One overlay frame (start to end) with every window open on the null
// device: the frame start, the main loop's five bars and the frame end, in
// which the Audio, Memory, Texture Groups, Texture and FlexPanel windows
// draw (the flex panel's tree laid out, a texture of the table shown over
// its checkerboard) beside the core's own; the time column is per frame.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/gfx_rig.h"
#include "runner/app/debug_overlay_startup.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/texture_table.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/imgui/texture_view.h"
#include "runner/ui/flex_panel.h"

namespace {

constexpr uint32_t kEveryWindow = DEBUG_WINDOW_FPS | DEBUG_WINDOW_LOG | DEBUG_WINDOW_AUDIO | DEBUG_WINDOW_MEMORY |
                                  DEBUG_WINDOW_TEXTURE_GROUPS | DEBUG_WINDOW_TEXTURE | DEBUG_WINDOW_FLEX_PANEL |
                                  DEBUG_WINDOW_DEBUG_VIEW;

void OverlayFrame() {
    DebugOverlay_StartFrame();
    for (const char* bar : {"TimingWait", "Update", "Garbage Collector", "IO&Quova", "Draw"}) {
        DebugOverlay_BeginTimer(0xff0000ff, bar);
        DebugOverlay_EndTimer();
    }
    DebugOverlay_EndFrame();
}

void BM_OverlayFrameEveryWindowOpen(benchmark::State& state) {
    BatchRig rig;
    // The overlay's own cost: the device keeps no copy of the vertices.
    NullGfxOptions options;
    options.recordVertices = false;
    if (!rig.Open(false, options)) {
        state.SkipWithError("no device");
        return;
    }
    FlexPanel_Init();
    FlexPanelView_SetHooks(Runner_FlexPanelViewHooks());
    std::vector<uint8_t> pixels(128 * 128 * 4, 0x80);
    const int32_t texture = GR_Texture_Create(128, 128, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    DebugOverlay_ResetState();
    DebugOverlay_Install();
    g_DebugOverlayFlags = DEBUG_OVERLAY_OPEN | kEveryWindow;
    // The first frames make the context, the windows and the atlas texture.
    for (int i = 0; i < 3; ++i) OverlayFrame();
    if (auto* view = dynamic_cast<VNTextureView*>(DebugOverlay_FindWindow("Texture"))) view->textureIndex = texture;
    rig.EndFrame();
    for (auto _ : state) {
        OverlayFrame();
        rig.EndFrame();
    }
    ImGuiLayer_Shutdown();
    ImGuiLayer_ClearDrawers();
    DebugOverlay_ResetState();
    GR_Texture_FreeAll();
    FlexPanelView_SetHooks(FlexPanelViewHooks{});
    FlexPanel_Shutdown();
    rig.Close();
}

BENCHMARK(BM_OverlayFrameEveryWindowOpen);

}  // namespace
