// The overlay's plots on ImGui draw lists: set-up, layout, ticks, lines
// clipped to the plot rectangle, colour maps and the legend.
#include "runner/imgui/overlay_plot.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "runner/core/int_hash_map.h"

namespace {

// Space between the frame and what it holds, between a label and its
// neighbour, and inside the legend (pixels).
constexpr float kFramePadding = 10.0f;
constexpr float kLabelPadding = 5.0f;
constexpr float kLegendPadding = 10.0f;
constexpr float kLegendInner = 5.0f;
constexpr float kLegendSpacing = 5.0f;
constexpr float kLineWeight = 1.0f;
// About how many pixels apart ticks are.
constexpr float kXTickPixels = 90.0f;
constexpr float kYTickPixels = 45.0f;
constexpr int32_t kMaxTicks = 32;

// The automatic colour sequence (0xAABBGGRR).
constexpr ImU32 kAutoColours[] = {
    0xffb4771f, 0xff0e7fff, 0xff2ca02c, 0xff2827d6, 0xffbd6794,
    0xff4b568c, 0xffc277e3, 0xff7f7f7f, 0xff22bdbc, 0xffcfbe17,
};

struct Colormap {
    std::string name;
    std::vector<ImU32> colours;
};

// The range starts inverted (min above max), which stands for no data: Valid() is false until a
// finite value arrives, and the first one becomes both ends. Adding 3, then 7, then NaN leaves 3
// ... 7, since non-finite values are skipped.
struct Extent {
    double min = INFINITY;
    double max = -INFINITY;
    bool Valid() const { return min <= max; }
    void Add(double v) {
        if (!std::isfinite(v)) return;
        min = std::min(min, v);
        max = std::max(max, v);
    }
};

// One axis as the set-up calls describe it. It is remade by each BeginPlot, so labels, flags and
// limits last for one frame only; min and max count only while hasLimits is true.
struct AxisSetup {
    std::string label;
    uint32_t flags = 0;
    bool hasLimits = false;
    double min = 0.0, max = 1.0;
};

// A plot's state across frames: its items (with their colours), its next
// automatic colour index, the data extent of its last frame and its record.
struct PlotState {
    ImGuiID id = 0;
    // Held by pointer so that an item keeps its address while the vector grows: itemsById, shown,
    // the line records and the legend entries all hold raw pointers to these items.
    std::vector<std::unique_ptr<OverlayPlotItem>> items;
    // A quick way into items by label hash. It owns nothing, and two labels may share a hash, so a
    // hit must still be checked against the label.
    IntHashMap<OverlayPlotItem> itemsById;
    int32_t nextColour = 0;
    Extent fitted[2];
    OverlayPlotRecord record;
    // This frame's items already in the legend.
    std::vector<const OverlayPlotItem*> shown;
};

// The plot being drawn.
struct CurrentPlot {
    // Set by BeginPlot and null again after EndPlot. The states are held by pointer in
    // PlotContext::plots, so this stays valid when that vector grows.
    PlotState* state = nullptr;
    ImRect frame;
    std::string title;  // shown part
    AxisSetup axes[2];
    OverlayPlotLocation legendLocation = OverlayPlotLocation::NorthWest;
    uint32_t legendFlags = 0;
    bool setupDone = false;
    OverlayPlotTransform transform;
    // Gathered from the points as they are plotted and handed to PlotState::fitted at EndPlot, so
    // the layout of this frame never depends on it.
    Extent extent[2];
    ImU32 frameBg = 0, plotBg = 0;
};

struct PlotContext {
    bool made = false;
    std::vector<Colormap> colormaps;
    std::vector<int32_t> colormapStack;
    std::vector<std::pair<OverlayPlotCol, ImVec4>> styleStack;
    std::vector<std::unique_ptr<PlotState>> plots;
    bool inPlot = false;
    CurrentPlot current;
    bool hasNextFill = false;
    // The visible stretch of the line being drawn (kept for its room).
    std::vector<ImVec2> run;
    ImVec4 nextFill;
    float nextFillAlpha = OVERLAY_PLOT_AUTO;
};

PlotContext g_plot;

// The map on top of the stack, or map 0 when nothing is pushed. PushColormap stores only ids that
// exist, so the answer needs no check here.
int32_t CurrentColormap() {
    return g_plot.colormapStack.empty() ? 0 : g_plot.colormapStack.back();
}

// Finds the state of a plot by its ImGui id, or makes an empty one. States are not dropped when a
// plot is no longer drawn, only by DestroyContext, so a plot that comes back finds its item
// colours again.
PlotState* StateFor(ImGuiID id) {
    for (const auto& plot : g_plot.plots) {
        if (plot->id == id) return plot.get();
    }
    g_plot.plots.push_back(std::make_unique<PlotState>());
    g_plot.plots.back()->id = id;
    return g_plot.plots.back().get();
}

ImU32 StyleColour(OverlayPlotCol which) {
    // Searched from the top, so that the innermost push of a colour wins over earlier pushes of
    // the same one.
    for (auto it = g_plot.styleStack.rbegin(); it != g_plot.styleStack.rend(); ++it) {
        if (it->first == which) return ImGui::ColorConvertFloat4ToU32(it->second);
    }
    if (which == OverlayPlotCol_FrameBg) return ImGui::GetColorU32(ImGuiCol_FrameBg);
    return IM_COL32(0, 0, 0, 128);
}

// Limits of an axis this frame: given, else fitted to the last frame's
// data, else 0 ... 1.
void ResolveLimits(const AxisSetup& axis, const Extent& fitted, double* min, double* max) {
    *min = 0.0;
    *max = 1.0;
    if (axis.hasLimits) {
        *min = axis.min;
        *max = axis.max;
    } else if ((axis.flags & OverlayPlotAxisFlags_AutoFit) != 0 && fitted.Valid()) {
        *min = fitted.min;
        *max = fitted.max;
    }
    // Given limits may come in either order: 10 and 2 become 2 and 10.
    if (*max < *min) std::swap(*min, *max);
    // Map divides by max - min, so a single value needs some width around it: limits 5 and 5
    // become 4.5 and 5.5.
    if (*max - *min <= 0.0) {
        *min -= 0.5;
        *max += 0.5;
    }
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
void Ticks(double min, double max, float pixels, float spacing, std::vector<double>* out) {
    out->clear();
    const double range = max - min;
    // The negated test also turns away NaN, which an ordinary range <= 0 test would let through to
    // the logarithm.
    if (!(range > 0.0) || !std::isfinite(range)) return;
    // At least two intervals are asked for, so a very small plot still gets a usable step.
    const double wanted = std::max(2.0, double(pixels / spacing));
    const double raw = range / wanted;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    // Rounds the raw step to a handy one. For 0.3 ... 9.7 over 450 pixels at 90 each, wanted is 5,
    // raw is 1.88, magnitude is 1, and norm 1.88 picks a step of 2; the ticks are then 2, 4, 6 and
    // 8.
    const double step = (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * magnitude;
    if (!(step > 0.0) || !std::isfinite(step)) return;
    // The first multiple of the step at or above min, so ticks sit on round values and not on the
    // limits themselves.
    const double first = std::ceil(min / step) * step;
    for (int32_t k = 0; k < kMaxTicks; ++k) {
        // Computed from k each time and not by adding step to the last tick, so that rounding
        // errors don't pile up along the axis.
        double v = first + k * step;
        // The small allowance keeps a tick that belongs exactly on max but was rounded a hair
        // above it.
        if (v > max + step * 1e-9) break;
        // A tick near zero becomes exactly 0, or its label could read like 1e-17. With min -0.3
        // and step 1 the ceil gives negative zero, which "%g" would print as "-0".
        if (std::fabs(v) < step * 1e-9) v = 0.0;
        out->push_back(v);
    }
}

void TickText(double value, char* text, size_t size) {
    std::snprintf(text, size, "%g", value);
}

// Lays the plot out, draws its frame, backgrounds, ticks and labels, and
// clips what follows to the plot rectangle.
void FinishSetup() {
    CurrentPlot& plot = g_plot.current;
    // PlotLine, PlotToPixels and EndPlot all call this, and the first call does the work. That
    // fixes the limits for the frame, which is why the Setup functions check setupDone. It also
    // means the clip rectangle is pushed once per plot, to match the single pop in EndPlot.
    if (plot.setupDone) return;
    plot.setupDone = true;
    OverlayPlotTransform& t = plot.transform;
    ResolveLimits(plot.axes[0], plot.state->fitted[0], &t.xMin, &t.xMax);
    ResolveLimits(plot.axes[1], plot.state->fitted[1], &t.yMin, &t.yMax);

    const float textHeight = ImGui::GetTextLineHeight();
    const ImRect& frame = plot.frame;
    OverlayPlotRecord& record = plot.state->record;
    // The y ticks come first, spaced by the whole frame height, because the width of their labels
    // decides where the plot rectangle starts. The x ticks have to wait until that rectangle's
    // width is known.
    Ticks(t.yMin, t.yMax, frame.GetHeight(), kYTickPixels, &record.yTicks);
    char text[64];
    float yLabelWidth = 0.0f;
    for (double v : record.yTicks) {
        TickText(v, text, sizeof text);
        yLabelWidth = std::max(yLabelWidth, ImGui::CalcTextSize(text).x);
    }
    // The title and the y axis label share one row above the plot, the label at the left and the
    // title centred, so either of them reserves it.
    const bool header = !plot.title.empty() || !plot.axes[1].label.empty();
    const bool xLabel = !plot.axes[0].label.empty();
    // For a frame from (0, 0) to (400, 300) with text 13 high, y tick labels 20 wide and both a
    // header and an x label, the plot rectangle runs from (35, 28) to (390, 254).
    ImVec2 min(frame.Min.x + kFramePadding + yLabelWidth + kLabelPadding,
               frame.Min.y + kFramePadding + (header ? textHeight + kLabelPadding : 0.0f));
    ImVec2 max(frame.Max.x - kFramePadding, frame.Max.y - kFramePadding - textHeight -
                                                kLabelPadding -
                                                (xLabel ? textHeight + kLabelPadding : 0.0f));
    // A frame smaller than its labels would turn the rectangle inside out; it is kept at least one
    // pixel wide and high, so Map still grows to the right and upwards.
    max.x = std::max(max.x, min.x + 1.0f);
    max.y = std::max(max.y, min.y + 1.0f);
    t.rectMin = min;
    t.rectMax = max;
    Ticks(t.xMin, t.xMax, max.x - min.x, kXTickPixels, &record.xTicks);

    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    draw->AddRectFilled(frame.Min, frame.Max, plot.frameBg, style.FrameRounding);
    draw->AddRectFilled(min, max, plot.plotBg);
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    const ImU32 gridColour = ImGui::GetColorU32(ImGuiCol_Text, 0.25f);
    for (double v : record.xTicks) {
        double px = 0, py = 0;
        // Only px is of use here; yMin just fills the other coordinate. The y ticks below do the
        // same with xMin.
        t.Map(v, t.yMin, &px, &py);
        const float x = float(px);
        draw->AddLine(ImVec2(x, min.y), ImVec2(x, max.y), gridColour);
        TickText(v, text, sizeof text);
        const float w = ImGui::CalcTextSize(text).x;
        draw->AddText(ImVec2(x - w / 2, max.y + kLabelPadding), textColour, text);
    }
    for (double v : record.yTicks) {
        double px = 0, py = 0;
        t.Map(t.xMin, v, &px, &py);
        const float y = float(py);
        draw->AddLine(ImVec2(min.x, y), ImVec2(max.x, y), gridColour);
        TickText(v, text, sizeof text);
        const float w = ImGui::CalcTextSize(text).x;
        draw->AddText(ImVec2(min.x - kLabelPadding - w, y - textHeight / 2), textColour, text);
    }
    draw->AddRect(min, max, ImGui::GetColorU32(ImGuiCol_Border));
    if (!plot.axes[1].label.empty()) {
        draw->AddText(ImVec2(frame.Min.x + kFramePadding, frame.Min.y + kFramePadding), textColour,
                      plot.axes[1].label.c_str());
    }
    if (!plot.title.empty()) {
        const float w = ImGui::CalcTextSize(plot.title.c_str()).x;
        draw->AddText(ImVec2((frame.Min.x + frame.Max.x - w) / 2, frame.Min.y + kFramePadding),
                      textColour, plot.title.c_str());
    }
    if (xLabel) {
        const float w = ImGui::CalcTextSize(plot.axes[0].label.c_str()).x;
        draw->AddText(
            ImVec2((min.x + max.x - w) / 2, max.y + kLabelPadding + textHeight + kLabelPadding),
            textColour, plot.axes[0].label.c_str());
    }
    // Pushed last, because the tick and axis labels above lie outside the plot rectangle and would
    // be cut away. Lines and the legend are drawn under this clip until EndPlot pops it.
    draw->PushClipRect(min, max, true);
}

// Finds the current plot's item for a label, or makes one. The hash map answers the usual case;
// the scan of all items serves new labels and labels whose hash is taken by another.
OverlayPlotItem* ItemFor(const char* label) {
    PlotState& state = *g_plot.current.state;
    const auto key = int32_t(ImHashStr(label, 0, state.id));
    if (OverlayPlotItem* item = state.itemsById.Get(key)) {
        // The same hash doesn't prove the same label, so the text decides.
        if (item->label == label) return item;
    }
    // A new item (or one whose id another label shares: found by label).
    for (const auto& item : state.items) {
        if (item->label == label) return item.get();
    }
    auto item = std::make_unique<OverlayPlotItem>();
    item->label = label;
    const char* end = ImGui::FindRenderedTextEnd(label);
    item->name.assign(label, end);
    // Runs only when the item is made, so pushing another map later doesn't recolour it. The index
    // is the plot's and is shared by all maps: after two items from map 0, a third made under
    // another map takes that map's entry 2.
    item->colour = OverlayPlot_GetColormapColour(CurrentColormap(), state.nextColour++);
    OverlayPlotItem* raw = item.get();
    state.items.push_back(std::move(item));
    // The first label keeps a shared key. A later label with the same hash stays out of the map
    // and is found by the scan each time.
    if (state.itemsById.Get(key) == nullptr) state.itemsById.Insert(key, raw);
    return raw;
}

// Lays out and draws the legend in two passes over the record: the first measures the entries,
// because the box must be sized and drawn before its contents, and the second places them. EndPlot
// calls it after the lines, so it covers them.
void DrawLegend() {
    CurrentPlot& plot = g_plot.current;
    OverlayPlotRecord& record = plot.state->record;
    record.legend.clear();
    for (const OverlayPlotItem* item : plot.state->shown) {
        // Items with an empty name, such as those labelled "##x", get no entry; if none is left,
        // no box is drawn.
        if (!item->name.empty()) record.legend.push_back({item, ImVec2(), ImVec2()});
    }
    if (record.legend.empty()) return;
    const float textHeight = ImGui::GetTextLineHeight();
    const bool horizontal = (plot.legendFlags & OverlayPlotLegendFlags_Horizontal) != 0;
    // Entry sizes: an icon of the text height, a gap and the name.
    float width = 0.0f, height = 0.0f;
    for (OverlayPlotLegendEntry& entry : record.legend) {
        const float w = textHeight + kLegendInner + ImGui::CalcTextSize(entry.item->name.c_str()).x;
        // Holds the entry's size for now; the second pass reads it back and replaces it with the
        // real corner.
        entry.max = ImVec2(w, textHeight);
        if (horizontal) {
            width += w + (width > 0.0f ? kLegendSpacing : 0.0f);
            height = textHeight;
        } else {
            width = std::max(width, w);
            // The gap goes only between entries: two rows of text 13 high give 13 + 5 + 13 = 31,
            // and the box adds 5 on each side for 41.
            height += textHeight + (height > 0.0f ? kLegendSpacing : 0.0f);
        }
    }
    const OverlayPlotTransform& t = plot.transform;
    const float boxWidth = width + 2 * kLegendInner;
    const float boxHeight = height + 2 * kLegendInner;
    const float left = plot.legendLocation == OverlayPlotLocation::NorthEast
                           ? t.rectMax.x - kLegendPadding - boxWidth
                           : t.rectMin.x + kLegendPadding;
    const ImVec2 boxMin(left, t.rectMin.y + kLegendPadding);
    const ImVec2 boxMax(boxMin.x + boxWidth, boxMin.y + boxHeight);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(boxMin, boxMax, ImGui::GetColorU32(ImGuiCol_PopupBg, 0.6f));
    draw->AddRect(boxMin, boxMax, ImGui::GetColorU32(ImGuiCol_Border));
    ImVec2 at(boxMin.x + kLegendInner, boxMin.y + kLegendInner);
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    for (OverlayPlotLegendEntry& entry : record.legend) {
        const ImVec2 size = entry.max;
        entry.min = at;
        entry.max = ImVec2(at.x + size.x, at.y + size.y);
        const float inset = textHeight * 0.2f;
        draw->AddRectFilled(ImVec2(at.x + inset, at.y + inset),
                            ImVec2(at.x + textHeight - inset, at.y + textHeight - inset),
                            entry.item->colour);
        draw->AddText(ImVec2(at.x + textHeight + kLegendInner, at.y), textColour,
                      entry.item->name.c_str());
        if (horizontal) {
            at.x += size.x + kLegendSpacing;
        } else {
            at.y += size.y + kLegendSpacing;
        }
    }
}

}  // namespace

void OverlayPlot_CreateContext() {
    if (g_plot.made) return;
    g_plot.made = true;
    // This has to be the first map pushed: id 0 is the fallback for an empty stack and for unknown
    // ids.
    g_plot.colormaps.push_back(
        {"Default", std::vector<ImU32>(std::begin(kAutoColours), std::end(kAutoColours))});
}

void OverlayPlot_DestroyContext() {
    // Frees the items and records as well, so pointers got from OverlayPlot_Record end here.
    g_plot = PlotContext();
}

// A size of zero or less becomes 1, since AddPoint takes the offset modulo maxSize and writes to
// the element at offset.
OverlayScrollingBuffer::OverlayScrollingBuffer(int32_t size) : maxSize(size > 0 ? size : 1) {
    data.reserve(size_t(maxSize));
}

// While the buffer fills, offset stays 0 and the oldest point is element 0. With maxSize 3, adding
// A, B, C and then D puts D over A and moves offset to 1; reading from offset gives B, C, D.
void OverlayScrollingBuffer::AddPoint(float x, float y) {
    if (int32_t(data.size()) < maxSize) {
        data.emplace_back(x, y);
    } else {
        data[size_t(offset)] = ImVec2(x, y);
        offset = (offset + 1) % maxSize;
    }
}

void OverlayScrollingBuffer::Erase() {
    data.clear();
    offset = 0;
}

OverlayPlotPoint OverlayPlotSeries::At(int32_t i) const {
    // Summed in 64 bits so that a large offset plus i can't overflow before the modulo. A count of
    // zero or less skips the modulo, which would divide by zero.
    const int32_t index = count > 0 ? int32_t((int64_t(offset) + i) % count) : 0;
    // The remainder of a negative number is negative in C++, so a negative offset counts back from
    // the end: offset -1 with count 5 starts at element 4.
    const int32_t element = index < 0 ? index + count : index;
    switch (kind) {
        case Kind::Pairs: {
            // The stride is in bytes and serves both arrays, so xs and ys may point at the two
            // halves of one array of ImVec2 with a stride of sizeof(ImVec2).
            const auto* xBytes =
                reinterpret_cast<const uint8_t*>(xs) + size_t(element) * size_t(stride);
            const auto* yBytes =
                reinterpret_cast<const uint8_t*>(ys) + size_t(element) * size_t(stride);
            return {*reinterpret_cast<const float*>(xBytes),
                    *reinterpret_cast<const float*>(yBytes)};
        }
        case Kind::Values: {
            const auto* bytes =
                reinterpret_cast<const uint8_t*>(values) + size_t(element) * size_t(stride);
            // x follows i and not the element, so it rises evenly from xStart even when the offset
            // makes the values wrap around.
            return {xStart + double(i) * xScale, *reinterpret_cast<const double*>(bytes)};
        }
        case Kind::Getter:
            return getter(element, user);
    }
    return {};
}

// With a rectangle from (100, 50) to (300, 150) and limits 0 ... 10 on both axes, (5, 10) lands at
// (200, 50) and (5, 0) at (200, 150). Points outside the limits give pixels outside the rectangle;
// nothing is clamped here.
void OverlayPlotTransform::Map(double x, double y, double* px, double* py) const {
    *px = rectMin.x + (x - xMin) * (double(rectMax.x) - rectMin.x) / (xMax - xMin);
    *py = rectMax.y - (y - yMin) * (double(rectMax.y) - rectMin.y) / (yMax - yMin);
}

bool OverlayPlot_ClipSegment(const ImVec2& rectMin, const ImVec2& rectMax, double* x0, double* y0,
                             double* x1, double* y1) {
    if (!std::isfinite(*x0) || !std::isfinite(*y0) || !std::isfinite(*x1) || !std::isfinite(*y1))
        return false;
    // Liang-Barsky: the part of the segment's parameter range inside every
    // edge.
    const double dx = *x1 - *x0, dy = *y1 - *y0;
    // One pair per edge, in the order left, right, top, bottom. q is the start's distance inside
    // the edge, negative when it is outside; p is how fast the segment moves towards the edge,
    // negative when it is coming in through it.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {*x0 - rectMin.x, rectMax.x - *x0, *y0 - rectMin.y, rectMax.y - *y0};
    double t0 = 0.0, t1 = 1.0;
    for (int k = 0; k < 4; ++k) {
        // The segment runs parallel to this edge, so it is either wholly on the outer side or not
        // limited by the edge at all.
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double r = q[k] / p[k];
        // Entering edges raise t0 and leaving edges lower t1. In a rectangle 0 ... 100, the
        // segment (-50, 50)-(150, 50) enters at 0.25 and leaves at 0.75, which gives (0, 50)-(100,
        // 50). Once the two would cross, nothing is inside.
        if (p[k] < 0.0) {
            if (r > t1) return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0) return false;
            t1 = std::min(t1, r);
        }
    }
    // The start is copied because *x0 and *y0 are overwritten before the new end is worked out
    // from them.
    const double sx = *x0, sy = *y0;
    *x0 = sx + t0 * dx;
    *y0 = sy + t0 * dy;
    *x1 = sx + t1 * dx;
    *y1 = sy + t1 * dy;
    return true;
}

bool OverlayPlot_BeginPlot(const char* titleId, const ImVec2& size) {
    assert(!g_plot.inPlot && "a plot is begun already");
    OverlayPlot_CreateContext();
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Both early returns come before the current plot is touched and leave inPlot false, which is
    // why the caller must not call EndPlot after a false answer.
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(titleId);
    const ImVec2 frameSize = ImGui::CalcItemSize(size, 400.0f, 300.0f);
    const ImRect frame(window->DC.CursorPos, ImVec2(window->DC.CursorPos.x + frameSize.x,
                                                    window->DC.CursorPos.y + frameSize.y));
    // Takes up the layout space before the clipping test, so the items that follow don't move when
    // the plot is scrolled out of view.
    ImGui::ItemSize(frame);
    if (!ImGui::ItemAdd(frame, id)) return false;

    CurrentPlot& plot = g_plot.current;
    // Clears the last plot's set-up, its setupDone flag and its extents. What has to outlive the
    // frame is in the PlotState.
    plot = CurrentPlot{};
    plot.state = StateFor(id);
    plot.frame = frame;
    const char* end = ImGui::FindRenderedTextEnd(titleId);
    plot.title.assign(titleId, end);
    // The colours are read now, so popping them before EndPlot doesn't change this plot.
    plot.frameBg = StyleColour(OverlayPlotCol_FrameBg);
    plot.plotBg = StyleColour(OverlayPlotCol_PlotBg);
    OverlayPlotRecord& record = plot.state->record;
    record.title = titleId;
    record.lines.clear();
    record.legend.clear();
    record.frameMin = frame.Min;
    record.frameMax = frame.Max;
    plot.state->shown.clear();
    g_plot.inPlot = true;
    return true;
}

void OverlayPlot_EndPlot() {
    assert(g_plot.inPlot && "EndPlot without a begun plot");
    if (!g_plot.inPlot) return;
    // A plot without items hasn't been laid out yet. This draws its empty frame and pushes the
    // clip rectangle that is popped below.
    FinishSetup();
    CurrentPlot& plot = g_plot.current;
    DrawLegend();
    ImGui::GetWindowDrawList()->PopClipRect();
    PlotState& state = *plot.state;
    // Replaces the old extent and doesn't merge with it, so an auto-fitted axis can shrink again,
    // one frame behind the data. If no finite value was plotted, the extent is invalid and the
    // next frame shows 0 ... 1.
    state.fitted[0] = plot.extent[0];
    state.fitted[1] = plot.extent[1];
    state.record.transform = plot.transform;
    state.record.frame = ImGui::GetFrameCount();
    g_plot.inPlot = false;
    // A fill set but not used by any line of this plot must not reach the next plot.
    g_plot.hasNextFill = false;
    plot.state = nullptr;
}

void OverlayPlot_SetupAxes(const char* xLabel, const char* yLabel, uint32_t xFlags,
                           uint32_t yFlags) {
    CurrentPlot& plot = g_plot.current;
    if (!g_plot.inPlot || plot.setupDone) return;
    plot.axes[0].label = xLabel != nullptr ? xLabel : "";
    plot.axes[1].label = yLabel != nullptr ? yLabel : "";
    plot.axes[0].flags = xFlags;
    plot.axes[1].flags = yFlags;
}

void OverlayPlot_SetupAxisLimits(OverlayPlotAxis axis, double min, double max) {
    CurrentPlot& plot = g_plot.current;
    // A non-finite pair is dropped whole, so limits given earlier in the same set-up stay in
    // force.
    if (!g_plot.inPlot || plot.setupDone || !std::isfinite(min) || !std::isfinite(max)) return;
    AxisSetup& setup = plot.axes[axis == OverlayPlotAxis_X ? 0 : 1];
    setup.hasLimits = true;
    setup.min = min;
    setup.max = max;
}

void OverlayPlot_SetupAxesLimits(double xMin, double xMax, double yMin, double yMax) {
    OverlayPlot_SetupAxisLimits(OverlayPlotAxis_X, xMin, xMax);
    OverlayPlot_SetupAxisLimits(OverlayPlotAxis_Y, yMin, yMax);
}

void OverlayPlot_SetupLegend(OverlayPlotLocation location, uint32_t flags) {
    CurrentPlot& plot = g_plot.current;
    if (!g_plot.inPlot || plot.setupDone) return;
    plot.legendLocation = location;
    plot.legendFlags = flags;
}

void OverlayPlot_PushStyleColor(OverlayPlotCol which, const ImVec4& colour) {
    g_plot.styleStack.emplace_back(which, colour);
}

void OverlayPlot_PopStyleColor(int32_t count) {
    for (int32_t i = 0; i < count && !g_plot.styleStack.empty(); ++i) g_plot.styleStack.pop_back();
}

// The id is the map's index in the list. Maps are only ever appended, so an id stays good until
// DestroyContext.
int32_t OverlayPlot_AddColormap(const char* name, const ImU32* colours, int32_t count) {
    OverlayPlot_CreateContext();
    if (name == nullptr || colours == nullptr || count <= 0 ||
        OverlayPlot_GetColormapIndex(name) >= 0)
        return -1;
    g_plot.colormaps.push_back({name, std::vector<ImU32>(colours, colours + count)});
    return int32_t(g_plot.colormaps.size() - 1);
}

int32_t OverlayPlot_GetColormapIndex(const char* name) {
    OverlayPlot_CreateContext();
    for (size_t i = 0; i < g_plot.colormaps.size(); ++i) {
        if (g_plot.colormaps[i].name == name) return int32_t(i);
    }
    return -1;
}

int32_t OverlayPlot_GetColormapSize(int32_t id) {
    OverlayPlot_CreateContext();
    if (id < 0 || id >= int32_t(g_plot.colormaps.size())) return 0;
    return int32_t(g_plot.colormaps[size_t(id)].colours.size());
}

// Never fails: an unknown id falls back to map 0 and the index wraps either way, so in the ten
// default colours 12 gives entry 2 and -1 gives entry 9. The modulo relies on no map being empty,
// which AddColormap sees to.
ImU32 OverlayPlot_GetColormapColour(int32_t id, int32_t index) {
    OverlayPlot_CreateContext();
    if (id < 0 || id >= int32_t(g_plot.colormaps.size())) id = 0;
    const std::vector<ImU32>& colours = g_plot.colormaps[size_t(id)].colours;
    const int32_t size = int32_t(colours.size());
    int32_t entry = index % size;
    if (entry < 0) entry += size;
    return colours[size_t(entry)];
}

void OverlayPlot_PushColormap(int32_t id) {
    OverlayPlot_CreateContext();
    // An unknown id is pushed as 0 and not ignored, so that the caller's matching pop doesn't take
    // off somebody else's map.
    g_plot.colormapStack.push_back(id >= 0 && id < int32_t(g_plot.colormaps.size()) ? id : 0);
}

void OverlayPlot_PopColormap(int32_t count) {
    for (int32_t i = 0; i < count && !g_plot.colormapStack.empty(); ++i)
        g_plot.colormapStack.pop_back();
}

void OverlayPlot_SetNextFillStyle(const ImVec4& colour, float alpha) {
    g_plot.hasNextFill = true;
    g_plot.nextFill = colour;
    g_plot.nextFillAlpha = alpha;
}

// Reads each point once, in drawing order, and for each one widens the extent, maps it to pixels
// and clips the segment from the point before it. The other PlotLine overload forms and PlotLineG
// only fill in a series and end up here.
void OverlayPlot_PlotLine(const char* label, const OverlayPlotSeries& series) {
    assert(g_plot.inPlot && "a line outside a plot");
    if (!g_plot.inPlot) return;
    FinishSetup();
    CurrentPlot& plot = g_plot.current;
    OverlayPlotItem* item = ItemFor(label);
    // The first line after SetNextFillStyle uses the style up. An automatic colour with alpha 0.25
    // gives the item's own colour at a quarter opacity; later lines of the item leave fillColour
    // as it is.
    if (g_plot.hasNextFill) {
        ImVec4 fill = g_plot.nextFill.w == OVERLAY_PLOT_AUTO
                          ? ImGui::ColorConvertU32ToFloat4(item->colour)
                          : g_plot.nextFill;
        if (g_plot.nextFillAlpha >= 0.0f) fill.w = g_plot.nextFillAlpha;
        item->fillColour = ImGui::ColorConvertFloat4ToU32(fill);
        g_plot.hasNextFill = false;
    }
    PlotState& state = *plot.state;
    // A label plotted twice in a frame adds two line records but only one legend entry.
    if (std::find(state.shown.begin(), state.shown.end(), item) == state.shown.end())
        state.shown.push_back(item);

    OverlayPlotLineRecord line;
    line.item = item;
    line.colour = item->colour;
    const OverlayPlotTransform& t = plot.transform;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const int32_t count = std::max(series.count, 0);
    // Visible stretches go to the draw list as one polyline each: a segment
    // clipped at its end, or not drawn at all, ends the stretch.
    std::vector<ImVec2>& run = g_plot.run;
    run.clear();
    const auto flush = [&] {
        if (run.size() >= 2)
            draw->AddPolyline(run.data(), int(run.size()), item->colour, ImDrawFlags_None,
                              kLineWeight);
        run.clear();
    };
    double lastX = 0, lastY = 0;
    bool haveLast = false;
    for (int32_t i = 0; i < count; ++i) {
        const OverlayPlotPoint point = series.At(i);
        // Added before any clipping, so points outside the present limits still widen the next
        // fit. x and y are taken separately: a point whose y is NaN breaks the line but its x
        // still counts.
        plot.extent[0].Add(point.x);
        plot.extent[1].Add(point.y);
        double px = 0, py = 0;
        t.Map(point.x, point.y, &px, &py);
        // A point that is not a number breaks the line.
        if (!std::isfinite(px) || !std::isfinite(py)) {
            flush();
            haveLast = false;
            continue;
        }
        if (haveLast) {
            double x0 = lastX, y0 = lastY, x1 = px, y1 = py;
            if (OverlayPlot_ClipSegment(t.rectMin, t.rectMax, &x0, &y0, &x1, &y1)) {
                const ImVec2 start{float(x0), float(y0)};
                // The segment carries on the run only if it starts exactly where the run ends.
                // After a gap, or when the line comes back in through an edge, a new run has to
                // begin, or the polyline would join the two places.
                if (run.empty() || run.back().x != start.x || run.back().y != start.y) {
                    flush();
                    run.push_back(start);
                }
                run.emplace_back(float(x1), float(y1));
                ++line.segments;
                // The end was moved by the clipping, so the line leaves the rectangle here and the
                // run is complete.
                if (x1 != px || y1 != py) flush();
            } else {
                flush();
            }
        }
        // The unclipped pixel is kept, so that the next segment has its true slope even when this
        // point is outside.
        lastX = px;
        lastY = py;
        haveLast = true;
    }
    flush();
    line.points = count;
    state.record.lines.push_back(line);
}

void OverlayPlot_PlotLine(const char* label, const float* xs, const float* ys, int32_t count,
                          int32_t offset, int32_t stride) {
    OverlayPlotSeries series;
    series.kind = OverlayPlotSeries::Kind::Pairs;
    series.xs = xs;
    series.ys = ys;
    // Null arrays are drawn as an empty series: no point is read, but the item is still made,
    // keeps its colour and shows in the legend.
    series.count = xs != nullptr && ys != nullptr ? count : 0;
    series.offset = offset;
    series.stride = stride;
    OverlayPlot_PlotLine(label, series);
}

void OverlayPlot_PlotLine(const char* label, const double* values, int32_t count, double xScale,
                          double xStart, int32_t offset, int32_t stride) {
    OverlayPlotSeries series;
    series.kind = OverlayPlotSeries::Kind::Values;
    series.values = values;
    series.count = values != nullptr ? count : 0;
    series.xScale = xScale;
    series.xStart = xStart;
    series.offset = offset;
    series.stride = stride;
    OverlayPlot_PlotLine(label, series);
}

void OverlayPlot_PlotLineG(const char* label, OverlayPlotGetter getter, void* user, int32_t count) {
    OverlayPlotSeries series;
    series.kind = OverlayPlotSeries::Kind::Getter;
    series.getter = getter;
    series.user = user;
    // The offset stays 0, so the element index passed to the getter is simply the point's number.
    series.count = getter != nullptr ? count : 0;
    OverlayPlot_PlotLine(label, series);
}

// The answer isn't clipped and may lie outside the plot rectangle. Without a begun plot it is (0,
// 0).
ImVec2 OverlayPlot_PlotToPixels(double x, double y) {
    if (!g_plot.inPlot) return ImVec2();
    FinishSetup();
    double px = 0, py = 0;
    g_plot.current.transform.Map(x, y, &px, &py);
    return ImVec2(float(px), float(py));
}

const OverlayPlotRecord* OverlayPlot_Record(const char* titleId) {
    const OverlayPlotRecord* best = nullptr;
    for (const auto& plot : g_plot.plots) {
        const OverlayPlotRecord& record = plot->record;
        // A frame below zero marks a plot that was begun but has never reached EndPlot.
        if (record.frame < 0 || record.title != titleId) continue;
        // Plots in different windows may have the same title but different ids; the one drawn last
        // wins, and on a tie the one whose state was made first.
        if (best == nullptr || record.frame > best->frame) best = &record;
    }
    return best;
}
