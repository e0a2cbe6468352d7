// The overlay's plots, drawn on ImGui's draw lists: a plot of a given size
// with its frame and plot backgrounds, axis labels and a few ticks, axis
// limits given every frame or fitted to the data, a legend in one corner,
// and line series read from (x, y) pairs (from a write offset, the way a
// scrolling buffer keeps them), from values at even x steps, or from a
// getter. Series take their colours from the automatic sequence or from a
// named colour map pushed around them; lines are clipped to the plot
// rectangle. Plots take no input: no panning, zooming or highlighting.
//
// Use, inside an ImGui window of the begun frame (main thread):
//   if (OverlayPlot_BeginPlot("##id", ImVec2(-1, 200))) {
//       OverlayPlot_SetupAxes(...); OverlayPlot_SetupAxesLimits(...);
//       OverlayPlot_SetupLegend(...);
//       OverlayPlot_PlotLine(...);  // the first item ends the set-up
//       OverlayPlot_EndPlot();
//   }
// Data is read at the call that plots it and not kept.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <string>
#include <vector>

// Makes the plot state (the automatic colour sequence is map 0); again does
// nothing. Needs no ImGui context.
void OverlayPlot_CreateContext();
// Drops every plot, item and colour map (tests).
void OverlayPlot_DestroyContext();

// A point in plot units.
struct OverlayPlotPoint {
    double x = 0.0;
    double y = 0.0;
};

// The (x, y) history of a scrolling line: points are appended until the
// buffer holds maxSize of them; after that each new point overwrites the one
// at offset, which moves on by one (modulo maxSize), so offset is always the
// oldest point.
struct OverlayScrollingBuffer {
    explicit OverlayScrollingBuffer(int32_t maxSize = 2000);
    void AddPoint(float x, float y);
    void Erase();

    int32_t maxSize;
    int32_t offset = 0;
    std::vector<ImVec2> data;
};

// Where a series reads its points: count points; point i is element
// (offset + i) modulo count of its source.
using OverlayPlotGetter = OverlayPlotPoint (*)(int32_t index, void* user);
struct OverlayPlotSeries {
    enum class Kind { Pairs, Values, Getter };
    Kind kind = Kind::Pairs;
    int32_t count = 0;
    int32_t offset = 0;
    int32_t stride = 0;              // bytes between elements (Pairs, Values)
    const float* xs = nullptr;       // Pairs
    const float* ys = nullptr;       // Pairs
    const double* values = nullptr;  // Values: x = xStart + i * xScale
    double xScale = 1.0;
    double xStart = 0.0;
    OverlayPlotGetter getter = nullptr;  // Getter: called with the element index
    void* user = nullptr;

    // Point i, 0 <= i < count, in the order the line draws them.
    OverlayPlotPoint At(int32_t i) const;
};

// The mapping from plot units to pixels for a plot rectangle and limits: x
// grows to the right, y upwards (so ymax is the rectangle's top).
struct OverlayPlotTransform {
    ImVec2 rectMin, rectMax;
    double xMin = 0.0, xMax = 1.0, yMin = 0.0, yMax = 1.0;
    // The pixel of a point, in double precision (far points stay finite
    // until clipped).
    void Map(double x, double y, double* px, double* py) const;
};

// Clips the segment (x0, y0)-(x1, y1) to the rectangle; false when nothing
// of it lies inside. Non-finite ends give false.
bool OverlayPlot_ClipSegment(const ImVec2& rectMin, const ImVec2& rectMax, double* x0, double* y0,
                             double* x1, double* y1);

enum OverlayPlotAxis { OverlayPlotAxis_X = 0, OverlayPlotAxis_Y = 1 };
// Axis flags: AutoFit fits the axis to the data of the previous frame's
// items (limits given with SetupAxisLimits win over it).
enum OverlayPlotAxisFlags : uint32_t {
    OverlayPlotAxisFlags_None = 0,
    OverlayPlotAxisFlags_AutoFit = 1u << 0,
};
// The legend's corner inside the plot rectangle; Horizontal lays its entries
// out in one row (else in one column).
enum class OverlayPlotLocation { NorthWest, NorthEast };
enum OverlayPlotLegendFlags : uint32_t {
    OverlayPlotLegendFlags_None = 0,
    OverlayPlotLegendFlags_Horizontal = 1u << 0,
};
// The plot's style colours.
enum OverlayPlotCol { OverlayPlotCol_FrameBg = 0, OverlayPlotCol_PlotBg, OverlayPlotCol_COUNT };
// An automatic colour: the series takes the next colour of the current map.
constexpr float OVERLAY_PLOT_AUTO = -1.0f;
inline ImVec4 OverlayPlot_AutoColour() {
    return ImVec4(0.0f, 0.0f, 0.0f, OVERLAY_PLOT_AUTO);
}

// Begins a plot at the cursor: size as for ImGui items (x or y <= 0: the
// available width or height less its magnitude). The title's text after
// "##" is only its id; a title starting with "##" is not shown. False when
// the window skips its items or the plot is clipped away: then no EndPlot.
bool OverlayPlot_BeginPlot(const char* titleId, const ImVec2& size);
// Ends the plot begun (draws the legend, keeps the fit for the next frame).
void OverlayPlot_EndPlot();

// Set-up, between BeginPlot and the first item; later calls change nothing.
// Axis labels (null or "" for none) and flags.
void OverlayPlot_SetupAxes(const char* xLabel, const char* yLabel, uint32_t xFlags = 0,
                           uint32_t yFlags = 0);
// Limits applied this frame (a plot keeps no limits of its own: give them
// every frame). min > max are swapped; equal limits are widened by 0.5 each
// way; non-finite limits are ignored.
void OverlayPlot_SetupAxisLimits(OverlayPlotAxis axis, double min, double max);
void OverlayPlot_SetupAxesLimits(double xMin, double xMax, double yMin, double yMax);
void OverlayPlot_SetupLegend(OverlayPlotLocation location, uint32_t flags = 0);

// Colours of the plots begun from now on until popped.
void OverlayPlot_PushStyleColor(OverlayPlotCol which, const ImVec4& colour);
void OverlayPlot_PopStyleColor(int32_t count = 1);

// Registers a qualitative colour map (entries 0xAABBGGRR) under a name and
// answers its id; -1 for an empty map or a name already taken.
int32_t OverlayPlot_AddColormap(const char* name, const ImU32* colours, int32_t count);
// The id of the map with the name, or -1.
int32_t OverlayPlot_GetColormapIndex(const char* name);
// Its entry count (0 for no such map) and entry i modulo that count.
int32_t OverlayPlot_GetColormapSize(int32_t id);
ImU32 OverlayPlot_GetColormapColour(int32_t id, int32_t index);
// The map automatic colours come from until popped (an unknown id: map 0).
void OverlayPlot_PushColormap(int32_t id);
void OverlayPlot_PopColormap(int32_t count = 1);

// The fill of the next item only: its colour (automatic: the item's own)
// and alpha (negative: the colour's own). Lines draw no fill; the item keeps
// it (OverlayPlotItem::fillColour).
void OverlayPlot_SetNextFillStyle(const ImVec4& colour = OverlayPlot_AutoColour(),
                                  float alpha = OVERLAY_PLOT_AUTO);

// A series of the plot. The label's text before "##" is its legend name
// ("##..." labels have no legend entry); the whole label is its id within
// the plot. An item first seen takes its colour from the current colour map
// at the plot's next automatic index, and keeps it.
void OverlayPlot_PlotLine(const char* label, const OverlayPlotSeries& series);
// (x, y) pairs from the write offset (a scrolling buffer's points).
void OverlayPlot_PlotLine(const char* label, const float* xs, const float* ys, int32_t count,
                          int32_t offset = 0, int32_t stride = int32_t(sizeof(float)));
// Values at x = xStart + i * xScale.
void OverlayPlot_PlotLine(const char* label, const double* values, int32_t count,
                          double xScale = 1.0, double xStart = 0.0, int32_t offset = 0,
                          int32_t stride = int32_t(sizeof(double)));
// Points from a getter, called for index 0 ... count - 1 in order.
void OverlayPlot_PlotLineG(const char* label, OverlayPlotGetter getter, void* user, int32_t count);

// The pixel of a point in the plot being drawn (ends its set-up).
ImVec2 OverlayPlot_PlotToPixels(double x, double y);

// What a plot drew at its last EndPlot, for tests and tools.
struct OverlayPlotItem {
    std::string label;  // the whole label
    std::string name;   // its text before "##"
    ImU32 colour = 0;
    ImU32 fillColour = 0;
};
struct OverlayPlotLineRecord {
    const OverlayPlotItem* item = nullptr;
    ImU32 colour = 0;
    int32_t points = 0;    // points read
    int32_t segments = 0;  // segments drawn (some part inside the rectangle)
};
struct OverlayPlotLegendEntry {
    const OverlayPlotItem* item = nullptr;
    ImVec2 min, max;  // the entry's rectangle
};
struct OverlayPlotRecord {
    std::string title;
    int32_t frame = -1;  // ImGui's frame count at EndPlot
    ImVec2 frameMin, frameMax;
    OverlayPlotTransform transform;              // the plot rectangle and the limits used
    std::vector<OverlayPlotLineRecord> lines;    // in the order plotted
    std::vector<OverlayPlotLegendEntry> legend;  // one per item, in series order
    std::vector<double> xTicks, yTicks;
};
// The last record of the plot with the title (as given to BeginPlot), or
// null.
const OverlayPlotRecord* OverlayPlot_Record(const char* titleId);
