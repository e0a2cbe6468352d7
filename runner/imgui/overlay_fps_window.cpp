// The FPS window: the bars' history, the title-bar strip and the plot.
#include "runner/imgui/overlay_fps_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "runner/core/run_clock.h"

namespace {

constexpr int32_t kHistoryPoints = 2000;
constexpr uint32_t kWhite = 0xffffffffu;
// The strip starts at the next multiple of this past the title text and
// leaves this much room at the right for the title-bar buttons.
constexpr int32_t kStripStep = 75;
// The strip's width in microseconds when the debug area has none set.
constexpr double kDefaultStripScale = 66666.664;
constexpr float kPlotHeight = 200.0f;
constexpr float kWidthOfGameWindow = 0.8f;
// A frame faster than this may raise the plot's y maximum.
constexpr double kRaiseBelowSeconds = 1.0 / 30.0;

// A bar's end; one still open lasts until now.
int64_t BarEnd(const DebugOverlayTimer& bar, int64_t now) {
    return bar.end >= bar.start ? bar.end : now;
}

double BarSeconds(const DebugOverlayTimer& bar, int64_t now) {
    return double(BarEnd(bar, now) - bar.start) / 1000000.0;
}

}  // namespace

void VNFPSWindow::ColormapEntries(const DebugOverlayTimer* bars, int32_t count,
                                  uint32_t (&entries)[kColormapSize]) {
    for (uint32_t& entry : entries) entry = kWhite;
    for (int32_t i = 1; i < count && i < kColormapSize; ++i) entries[i] = bars[i].colour;
    // The entry after the last bar is white already; with a full map of bars
    // it would lie past the map's end and is not written.
}

void VNFPSWindow::AddFrame(const DebugOverlayTimer* bars, int32_t count, float deltaTime,
                           int64_t now) {
    if (count <= 0) return;
    if (history.empty() || count != historyBars) {
        history.clear();
        history.reserve(size_t(count));
        for (int32_t i = 0; i < count; ++i) history.emplace_back(kHistoryPoints);
        historyBars = count;
        if (colormap < 0 || OverlayPlot_GetColormapSize(colormap) == 0) {
            colormap = OverlayPlot_GetColormapIndex("FPS");
            if (colormap < 0) {
                uint32_t entries[kColormapSize];
                ColormapEntries(bars, count, entries);
                colormap = OverlayPlot_AddColormap("FPS", entries, kColormapSize);
            }
        }
    }
    accumulatedTime += deltaTime;
    history[0].AddPoint(accumulatedTime, float(BarSeconds(bars[0], now)));
    double sum = 0.0;
    for (int32_t i = 1; i < count; ++i) {
        sum += BarSeconds(bars[i], now);
        history[size_t(i)].AddPoint(accumulatedTime, float(sum));
    }
    if (sum > 0.0 && sum < kRaiseBelowSeconds)
        yMax = std::max(yMax, std::pow(10.0, std::ceil(std::log10(sum))));
}

void VNFPSWindow::Draw() {
    if (framesToSkip > 0) {
        --framesToSkip;
        return;
    }
    const DebugOverlayTimer* bars = DebugOverlay_Timers();
    const int32_t count = DebugOverlay_TimerCount();
    const int64_t now = Run_Now();
    AddFrame(bars, count, ImGui::GetIO().DeltaTime, now);

    char titleText[256];
    std::snprintf(titleText, sizeof titleText, "FPS - tswaps=%d, vbatches=%d, %dfps###%s",
                  g_DebugOverlayCounters.textureSwaps, g_DebugOverlayCounters.vertexBatches,
                  int(DebugOverlay_FrameRate()), title.get());
    ImGui::SetNextWindowSize(ImVec2(ImGui::GetIO().DisplaySize.x * kWidthOfGameWindow, 0.0f),
                             ImGuiCond_FirstUseEver);
    // It first appears five frames after the others: it does not take the
    // keyboard from a text field being typed into.
    const bool expanded = ImGui::Begin(titleText, &open, ImGuiWindowFlags_NoFocusOnAppearing);
    DrawTimingStrip(bars, count, now);
    if (expanded) DrawPlot(bars, count);
    EndWindow();
    ImGui::End();
}

void VNFPSWindow::DrawTimingStrip(const DebugOverlayTimer* bars, int32_t count, int64_t now) {
    const ImVec2 pos = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    const ImVec2 titleSize = ImGui::CalcTextSize(ImGui::GetCurrentWindow()->Name, nullptr, true);
    const int32_t offset = ((int32_t(titleSize.x) + kStripStep) / kStripStep) * kStripStep;
    const auto width = int32_t(size.x - float(kStripStep) - float(offset));
    if (width <= 0 || count <= 0) return;
    const float x0 = pos.x + float(offset);
    const float top = pos.y + ImGui::GetStyle().FramePadding.y;
    const float bottom = top + float(int32_t(titleSize.y));
    const int64_t scaleUs = DebugOverlay_TimerScale();
    const double scale = scaleUs > 0 ? double(scaleUs) : kDefaultStripScale;
    const int64_t frameStart = DebugOverlay_FrameStartTime();

    ImDrawList* draw = ImGui::GetWindowDrawList();
    // Over the title bar, collapsed or not.
    draw->PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), false);
    for (int32_t i = 1; i < count; ++i) {
        const DebugOverlayTimer& bar = bars[i];
        const auto left = float(double(bar.start - frameStart) / scale * width);
        const auto right = float(double(BarEnd(bar, now) - frameStart) / scale * width);
        draw->AddRectFilled(ImVec2(x0 + left, top), ImVec2(x0 + right, bottom), bar.colour);
    }
    const int32_t quarter = width / 4;
    for (int32_t k = 0; k <= 4; ++k) {
        const float x = x0 + float(k * quarter);
        draw->AddLine(ImVec2(x, top), ImVec2(x, bottom), kWhite, 1.0f);
    }
    draw->PopClipRect();
}

void VNFPSWindow::DrawPlot(const DebugOverlayTimer* bars, int32_t count) {
    ImGui::BeginGroup();
    ImGui::Checkbox("Stacked", &stacked);
    ImGui::SameLine();
    ImGui::TextUnformatted("       ");
    ImGui::SameLine();
    ImGui::SliderFloat("History", &historyLength, 1.0f, 30.0f, "%.1f s");
    ImGui::EndGroup();

    const ImVec4 background(0.2f, 0.2f, 0.2f, g_DebugOverlayAlpha);
    OverlayPlot_PushStyleColor(OverlayPlotCol_FrameBg, background);
    OverlayPlot_PushStyleColor(OverlayPlotCol_PlotBg, background);
    if (OverlayPlot_BeginPlot("##Scrolling", ImVec2(-1.0f, kPlotHeight))) {
        OverlayPlot_SetupLegend(OverlayPlotLocation::NorthEast, OverlayPlotLegendFlags_Horizontal);
        OverlayPlot_SetupAxes(nullptr, nullptr);
        OverlayPlot_SetupAxesLimits(accumulatedTime - historyLength, accumulatedTime, 0.0, yMax);
        OverlayPlot_SetNextFillStyle(OverlayPlot_AutoColour(), 0.5f);
        const auto line = [](const char* name, const OverlayScrollingBuffer& buffer) {
            if (buffer.data.empty()) return;
            OverlayPlot_PlotLine(name, &buffer.data[0].x, &buffer.data[0].y,
                                 int32_t(buffer.data.size()), buffer.offset,
                                 int32_t(sizeof(ImVec2)));
        };
        const int32_t lines = std::min(count, int32_t(history.size()));
        if (stacked) {
            OverlayPlot_PushColormap(colormap);
            for (int32_t i = 1; i < lines; ++i) {
                // One line per bar, also where bars share a name.
                char label[160];
                std::snprintf(label, sizeof label, "%s##%d",
                              bars[i].name != nullptr ? bars[i].name : "", i);
                line(label, history[size_t(i)]);
            }
            OverlayPlot_PopColormap();
        }
        if (!history.empty()) line("FrameTime", history[0]);
        OverlayPlot_EndPlot();
    }
    OverlayPlot_PopStyleColor(2);
}
