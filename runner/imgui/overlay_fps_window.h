// The overlay's FPS window: the frame's timing bars as a strip over its
// title bar (1/15 s wide, whether the window is expanded or collapsed) and,
// expanded, their history as a scrolling plot: the frame time alone, or
// stacked, every bar's running sum in the bar's colour. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/overlay_plot.h"

class VNFPSWindow final : public VNDebugWindowBase {
public:
    VNFPSWindow(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}
    void Draw() override;

    // One frame's bars into the history: the history rebuilt for a new bar
    // count (and the "FPS" colour map made once), the accumulated time moved
    // on by deltaTime seconds, the total and the running sums of bars 1 ...
    // n - 1 added, the y maximum raised for a frame under 1/30 s. A bar still
    // open lasts until now (microseconds of the run clock).
    void AddFrame(const DebugOverlayTimer* bars, int32_t count, float deltaTime, int64_t now);

    // The entries of the "FPS" colour map: white, the colour of bars 1 ...
    // count - 1, white after the last bar while that entry is in the map.
    static constexpr int32_t kColormapSize = 1024;
    static void ColormapEntries(const DebugOverlayTimer* bars, int32_t count,
                                uint32_t (&entries)[kColormapSize]);

    std::vector<OverlayScrollingBuffer> history;  // one per bar; bar 0 is "Total"
    double yMax = 0.0;
    float accumulatedTime = 0.0f;
    float historyLength = 10.0f;
    bool stacked = false;
    int32_t framesToSkip = 5;
    int32_t historyBars = 0;
    int32_t colormap = -1;

private:
    void DrawTimingStrip(const DebugOverlayTimer* bars, int32_t count, int64_t now);
    void DrawPlot(const DebugOverlayTimer* bars, int32_t count);
};
