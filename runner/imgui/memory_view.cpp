// The "Memory" window.
#include "runner/imgui/memory_view.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/imgui/overlay_plot.h"

namespace {

constexpr float kFirstWidth = 500.0f;
constexpr float kFirstHeight = 400.0f;
constexpr double kBytesPerMB = 1048576.0;

// A row of the two-column figures: the label, then the caller's value.
void Label(const char* label) {
    // Leaves the cursor in the second column: the caller must write one value and call NextColumn,
    // or the rows after it shift by a cell.
    ImGui::TextUnformatted(label);
    ImGui::NextColumn();
}

void Bytes(const char* label, int64_t bytes) {
    Label(label);
    // 1572864 bytes read "1572864 (0x00180000) bytes 1.50MB".
    ImGui::Text("%lld (0x%08llx) bytes %.2fMB", static_cast<long long>(bytes), static_cast<unsigned long long>(bytes),
                double(bytes) / kBytesPerMB);
    ImGui::NextColumn();
}

void Count(const char* label, long long value) {
    Label(label);
    ImGui::Text("%lld", value);
    ImGui::NextColumn();
}

constexpr float kGraphHeight = 200.0f;

// Lives on the stack of PlotHistory and points at the caller's entries, so it is good just for the
// duration of that plot call.
struct CountLine {
    const std::vector<uint32_t>* entries;
    double start;
};
OverlayPlotPoint CountPoint(int32_t index, void* user) {
    const CountLine& line = *static_cast<const CountLine*>(user);
    return {line.start + double(index), double((*line.entries)[size_t(index)])};
}

void PlotHistory(const char* name, const std::vector<double>& entries, double start) {
    OverlayPlot_PlotLine(name, entries.data(), int32_t(entries.size()), 1.0, start);
}
// The counts are not doubles and cannot be passed as a plain array like the other overload's, so
// CountPoint converts them one by one, with x rising by 1 per entry from start.
void PlotHistory(const char* name, const std::vector<uint32_t>& entries, double start) {
    CountLine line{&entries, start};
    OverlayPlot_PlotLineG(name, CountPoint, &line, int32_t(entries.size()));
}

// A graph of two histories over the last 1000 frames drawn, each line from
// x = the first of those frames.
template <typename T>
void Graph(const char* title, const char* yLabel, int32_t framesDrawn, const char* firstName,
           const MemoryViewHistory<T>& first, const char* secondName, const MemoryViewHistory<T>& second) {
    if (!OverlayPlot_BeginPlot(title, ImVec2(-1.0f, kGraphHeight))) return;
    // With a history of 1000 frames, 1500 frames drawn give an axis from 500 to 1500; until 1000
    // are drawn it starts at 0.
    const double start = double(std::max(framesDrawn - MEMORY_VIEW_HISTORY_SIZE, 0));
    OverlayPlot_SetupLegend(OverlayPlotLocation::NorthEast, OverlayPlotLegendFlags_Horizontal);
    OverlayPlot_SetupAxes("frames", yLabel, OverlayPlotAxisFlags_AutoFit, OverlayPlotAxisFlags_AutoFit);
    OverlayPlot_SetupAxisLimits(OverlayPlotAxis_X, start, start + MEMORY_VIEW_HISTORY_SIZE);
    PlotHistory(firstName, first.Entries(), start);
    PlotHistory(secondName, second.Entries(), start);
    OverlayPlot_EndPlot();
}

}  // namespace

VNMemoryView::VNMemoryView(const char* titleText, uint32_t bit) : VNDebugWindowBase(titleText, bit) {}

// Runs once per Draw, before anything is shown, and fills both the figures and the histories. It
// does not depend on the window being expanded, so the graphs have no gap after it was collapsed.
void VNMemoryView::Sample() {
    int64_t peak = 0;
    Debug_GetMemoryUsage(&usedBytes_, &poolBytes_, &peak);
    allocatedMB.Add(double(usedBytes_) / kBytesPerMB);
    poolMB.Add(double(poolBytes_) / kBytesPerMB);
    const GCFigures figures = GC_GetFigures();
    // Clamped before the cast: -1 would otherwise turn into 4294967295 and flatten the graph.
    objectsTouched.Add(uint32_t(std::max(figures.objectsTouched, 0)));
    objectsCollected.Add(uint32_t(std::max(figures.objectsCollected, 0)));
}

void VNMemoryView::DrawMemory() {
    ImGui::Columns(2);
    Bytes("Allocated memory", usedBytes_);
    Bytes("Free memory", poolBytes_);
    // Back to one column, so the graph gets the full width of the window.
    ImGui::Columns(1);
    Graph("Memory Graph", "MB", framesDrawn, "alloc", allocatedMB, "free", poolMB);
}

void VNMemoryView::DrawCollector() {
    // Just notes the wish; AfterDraw does the collecting, so no collection runs in the middle of
    // the window's drawing.
    if (ImGui::Button("Force Collection")) collectRequested_ = true;
    DebugOverlay_RememberItemRect("Force Collection");
    ImGui::SameLine();
    GCCollector& gc = GC_State();
    // Changes the collector's own state through the reference, so the "GC Enabled" row below shows
    // the new value in the same frame.
    if (ImGui::Button("Toggle GC")) gc.enabled = !gc.enabled;
    DebugOverlay_RememberItemRect("Toggle GC");
    const GCFigures figures = GC_GetFigures();
    ImGui::Columns(2);
    Label("GC Enabled");
    ImGui::TextUnformatted(gc.enabled ? "true" : "false");
    ImGui::NextColumn();
    Count("Objects Touched", figures.objectsTouched);
    Count("Objects Collected", figures.objectsCollected);
    Count("Traversal Time", figures.traversalTime);
    Count("Collection Time", figures.collectionTime);
    Count("GC Frame", figures.gcFrame);
    Count("Generation Collected", figures.generationCollected);
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) {
        ImGui::Text("Generation %d", g);
        ImGui::NextColumn();
        ImGui::Text("%d", figures.liveObjects[g]);
        ImGui::NextColumn();
    }
    ImGui::Columns(1);
    Graph("GC graph", "num objects", framesDrawn, "touched", objectsTouched, "collected", objectsCollected);
}

void VNMemoryView::Draw() {
    Sample();
    // Applies once per run, so a size the user chooses later is kept.
    ImGui::SetNextWindowSize(ImVec2(kFirstWidth, kFirstHeight), ImGuiCond_Once);
    if (ImGui::Begin("Memory", &open)) {
        ImGui::Columns(1);
        // ImGui shows the text before "##" but uses the whole string as the id.
        if (ImGui::CollapsingHeader("Memory##header", ImGuiTreeNodeFlags_DefaultOpen)) DrawMemory();
        if (ImGui::CollapsingHeader("Garbage Collector##header", ImGuiTreeNodeFlags_DefaultOpen)) DrawCollector();
    }
    EndWindow();
    // ImGui wants End after each Begin, even when Begin answered false for a collapsed window.
    ImGui::End();
    // Counted after the graphs are drawn, so the first Draw still sees 0.
    ++framesDrawn;
}

void VNMemoryView::AfterDraw() {
    if (!collectRequested_) return;
    // Cleared before collecting, so one press gives one collection.
    collectRequested_ = false;
    GC_CollectAll();
}
