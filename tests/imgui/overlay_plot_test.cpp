// The overlay's plot module: plot units mapped to pixels for given limits,
// segments clipped to the plot rectangle (also in the draw list a line
// writes), a full scrolling buffer read from its offset in time order,
// legend entries in series order with their colours, colour maps, fitting
// and the next item's fill. Plots are drawn in an ImGui context of the
// test's own.
#include "runner/imgui/overlay_plot.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace overlay_plot_test {

// One ImGui frame with one window, in a context of its own; the previous
// context (the runner's, when one exists) is current again afterwards.
class PlotFrame : public ::testing::Test {
protected:
    // The current context is saved first because the fixture switches to its own. CreateContext
    // leaves an already current context in place, so the new one has to be made current explicitly
    // before GetIO is called, or the settings below would land in the other context.
    void SetUp() override {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        // A null name keeps ImGui from reading or writing a settings file, so window positions
        // from an earlier run can't leak into a test.
        io.IniFilename = nullptr;
        // With no platform backend to fill these in, NewFrame needs a display size and a positive
        // time step set by hand.
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        // Asking for the pixels builds the font atlas, which has to exist before the first
        // NewFrame. The pixels themselves are not used, as nothing is uploaded to a device.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        // The plot context is reached without a handle, so one left by an earlier user is dropped
        // first and the test starts with fresh plots and records.
        OverlayPlot_DestroyContext();
        OverlayPlot_CreateContext();
    }
    // The plot context goes first, while the ImGui context it was used with is still alive and
    // current. Destroying the current ImGui context leaves none current, so the saved one is put
    // back last, even if it is null.
    void TearDown() override {
        OverlayPlot_DestroyContext();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }
    // Runs body inside a 600 x 400 window of one frame.
    void Frame(const std::function<void()>& body) {
        ImGui::NewFrame();
        // Position and size apply to the next Begin, so they must be set before it. Pinning the
        // window at the origin makes the plot layout independent of ImGui's default placement.
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("plots");
        // A failing ASSERT inside body returns from body alone. End and Render still run, and so
        // does the rest of the test after Frame.
        body();
        ImGui::End();
        ImGui::Render();
    }
    // The vertices the draw list gained while body ran.
    std::vector<ImVec2> VerticesOf(const std::function<void()>& body) {
        // Needs a current window, so this is called from inside a Frame body. The start is kept as
        // an index, not a pointer, because the vertex buffer may move when it grows.
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const int before = draw->VtxBuffer.Size;
        body();
        std::vector<ImVec2> out;
        for (int i = before; i < draw->VtxBuffer.Size; ++i) out.push_back(draw->VtxBuffer[i].pos);
        return out;
    }

    ImGuiContext* previous_ = nullptr;
    ImGuiContext* context_ = nullptr;
};

// The rectangle is 200 pixels on each side, so x maps to 100 + x / 10 * 200 and y to 250 - y / 100
// * 200. For (-5, 200) that gives 0 and -150: Map extrapolates and does not clamp, leaving
// clipping to a separate step.
TEST(OverlayPlotMath, PointsMapToPixelsForTheLimits) {
    OverlayPlotTransform t;
    t.rectMin = ImVec2(100, 50);
    t.rectMax = ImVec2(300, 250);
    t.xMin = 0, t.xMax = 10, t.yMin = 0, t.yMax = 100;
    struct Case {
        double x, y, px, py;
    };
    const Case cases[] = {
        {0, 0, 100, 250},    // bottom left
        {10, 100, 300, 50},  // top right: y grows upwards
        {5, 50, 200, 150},   // centre
        {-5, 200, 0, -150},  // outside maps outside
    };
    for (const Case& c : cases) {
        double px = 0, py = 0;
        t.Map(c.x, c.y, &px, &py);
        EXPECT_DOUBLE_EQ(px, c.px) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(py, c.py) << c.x << "," << c.y;
    }
}

// ClipSegment moves the end points in place and returns whether part of the segment is left. The
// hard rejection is the segment from (-20, 10) to (10, -20): its bounding box overlaps the
// rectangle, yet at x = 0 it is already at y = -10, so comparing the ends with the edges is not
// enough. Ends that are NaN or infinite reject the whole segment, while a huge finite one is still
// clipped.
TEST(OverlayPlotMath, SegmentsAreClippedToTheRectangle) {
    const ImVec2 min(0, 0), max(100, 50);
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        bool inside;
        double cx0, cy0, cx1, cy1;
    };
    const Case cases[] = {
        {"inside stays", 10, 10, 90, 40, true, 10, 10, 90, 40},
        {"past the right edge", 50, 25, 150, 25, true, 50, 25, 100, 25},
        {"through both sides", -50, 10, 150, 10, true, 0, 10, 100, 10},
        {"across the top", 20, -50, 20, 30, true, 20, 0, 20, 30},
        {"diagonal through a corner", -10, -10, 10, 10, true, 0, 0, 10, 10},
        {"wholly outside", 120, 10, 150, 40, false, 0, 0, 0, 0},
        {"misses the corner", -20, 10, 10, -20, false, 0, 0, 0, 0},
        {"a far end stays finite", 50, 25, 50, 1e300, true, 50, 25, 50, 50},
        {"not a number", 10, NAN, 20, 20, false, 0, 0, 0, 0},
        {"infinite", 10, 10, INFINITY, 20, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(OverlayPlot_ClipSegment(min, max, &x0, &y0, &x1, &y1), c.inside) << c.what;
        // After a rejection the coordinates carry no promise, so the zeros in the table are
        // fillers and are not compared.
        if (!c.inside) continue;
        EXPECT_NEAR(x0, c.cx0, 1e-9) << c.what;
        EXPECT_NEAR(y0, c.cy0, 1e-9) << c.what;
        EXPECT_NEAR(x1, c.cx1, 1e-9) << c.what;
        EXPECT_NEAR(y1, c.cy1, 1e-9) << c.what;
    }
}

// Of 2500 points, the first 2000 fill the buffer and the last 500 overwrite slots 0 to 499. The
// oldest survivor is then point 500 in slot 500, which is where offset points. Reading wraps at
// the end: At(1499) is slot 1999, and At(1500) is slot 0, holding point 2000.
TEST(OverlayPlotMath, AFullScrollingBufferReadsFromItsOffsetInTimeOrder) {
    OverlayScrollingBuffer buffer(2000);
    for (int i = 0; i < 1500; ++i) buffer.AddPoint(float(i), float(i % 7));
    EXPECT_EQ(buffer.offset, 0) << "appends until full";
    for (int i = 1500; i < 2500; ++i) buffer.AddPoint(float(i), float(i % 7));
    ASSERT_EQ(buffer.data.size(), 2000u);
    EXPECT_EQ(buffer.offset, 500);

    OverlayPlotSeries series;
    series.kind = OverlayPlotSeries::Kind::Pairs;
    // The series borrows the buffer's storage, so it must be read before Erase empties it. x and y
    // are interleaved in one array of ImVec2, hence two start pointers and a stride in bytes of a
    // whole ImVec2.
    series.xs = &buffer.data[0].x;
    series.ys = &buffer.data[0].y;
    series.count = int32_t(buffer.data.size());
    series.offset = buffer.offset;
    series.stride = int32_t(sizeof(ImVec2));
    for (int32_t i = 0; i < series.count; ++i) {
        const OverlayPlotPoint p = series.At(i);
        ASSERT_EQ(p.x, 500.0 + i) << i;
        ASSERT_EQ(p.y, double((500 + i) % 7)) << i;
    }
    buffer.Erase();
    EXPECT_TRUE(buffer.data.empty());
    EXPECT_EQ(buffer.offset, 0);

    // Values at even x steps from the offset too.
    const double values[] = {10, 20, 30, 40};
    OverlayPlotSeries stepped;
    stepped.kind = OverlayPlotSeries::Kind::Values;
    stepped.values = values;
    stepped.count = 4;
    // The offset rotates the values but not the x positions: At(0) is (100, 20), and At(3) wraps
    // to values[0], giving (106, 10).
    stepped.offset = 1;
    stepped.stride = int32_t(sizeof(double));
    stepped.xScale = 2;
    stepped.xStart = 100;
    const double expectY[] = {20, 30, 40, 10};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(stepped.At(i).x, 100.0 + 2 * i);
        EXPECT_EQ(stepped.At(i).y, expectY[i]);
    }
}

TEST_F(PlotFrame, ALineLandsOnThePixelsOfItsLimitsAndIsClippedAtTheEdge) {
    Frame([&] {
        ASSERT_TRUE(OverlayPlot_BeginPlot("##lines", ImVec2(-1, 200)));
        // Limits are set before PlotToPixels is asked for positions, since the mapping depends on
        // them.
        OverlayPlot_SetupAxesLimits(0, 10, 0, 100);
        const ImVec2 origin = OverlayPlot_PlotToPixels(0, 0);
        const ImVec2 corner = OverlayPlot_PlotToPixels(10, 100);
        const ImVec2 middle = OverlayPlot_PlotToPixels(5, 50);
        EXPECT_FLOAT_EQ(middle.x, (origin.x + corner.x) / 2);
        EXPECT_FLOAT_EQ(middle.y, (origin.y + corner.y) / 2);
        EXPECT_LT(corner.y, origin.y) << "y grows upwards";

        // A line from the origin far past the top right: every vertex it
        // writes stays in the plot rectangle (within the anti-aliased
        // fringe, up to 1.5 pixels across the line).
        constexpr float kFringe = 2.5f;
        const float xs[] = {0, 5, 50};
        const float ys[] = {0, 50, 1e9f};
        const std::vector<ImVec2> vertices =
            VerticesOf([&] { OverlayPlot_PlotLine("up", xs, ys, 3); });
        ASSERT_FALSE(vertices.empty());
        for (const ImVec2& v : vertices) {
            EXPECT_GE(v.x, origin.x - kFringe);
            EXPECT_LE(v.x, corner.x + kFringe);
            EXPECT_GE(v.y, corner.y - kFringe);
            EXPECT_LE(v.y, origin.y + kFringe);
        }
        // A line wholly outside draws nothing.
        const float outX[] = {20, 30};
        const float outY[] = {50, 50};
        // The call still leaves an entry in the record, with no segments, which is why three lines
        // are counted below.
        EXPECT_TRUE(VerticesOf([&] { OverlayPlot_PlotLine("out", outX, outY, 2); }).empty());
        // A point that is not a number breaks the line.
        const float gapX[] = {1, 2, 3, 4};
        const float gapY[] = {10, NAN, 10, 10};
        OverlayPlot_PlotLine("gap", gapX, gapY, 4);
        OverlayPlot_EndPlot();
    });
    const OverlayPlotRecord* record = OverlayPlot_Record("##lines");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->lines.size(), 3u);
    EXPECT_EQ(record->lines[0].segments, 2);
    EXPECT_EQ(record->lines[1].segments, 0);
    EXPECT_EQ(record->lines[2].points, 4);
    // A segment needs both ends finite. The NaN at index 1 spoils the pairs 0-1 and 1-2, leaving
    // 2-3, while the point count stays at 4.
    EXPECT_EQ(record->lines[2].segments, 1);
    // The limits stay as given, although the first line reaches x = 50 and y = 1e9.
    EXPECT_EQ(record->transform.xMax, 10);
    EXPECT_EQ(record->transform.yMax, 100);
    EXPECT_FALSE(record->xTicks.empty());
    EXPECT_FALSE(record->yTicks.empty());
    for (double tick : record->yTicks) {
        EXPECT_GE(tick, 0);
        EXPECT_LE(tick, 100);
    }
}

TEST_F(PlotFrame, LegendEntriesFollowTheSeriesOrderInTheirColours) {
    const ImU32 mapColours[] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u};
    const int32_t map = OverlayPlot_AddColormap("Test", mapColours, 3);
    ASSERT_GE(map, 0);
    EXPECT_EQ(OverlayPlot_AddColormap("Test", mapColours, 3), -1) << "a name is taken once";
    EXPECT_EQ(OverlayPlot_AddColormap("Empty", mapColours, 0), -1);
    EXPECT_EQ(OverlayPlot_GetColormapIndex("Test"), map);
    EXPECT_EQ(OverlayPlot_GetColormapIndex("None"), -1);
    EXPECT_EQ(OverlayPlot_GetColormapSize(map), 3);
    // Indices past the end wrap around: 4 modulo 3 is entry 1.
    EXPECT_EQ(OverlayPlot_GetColormapColour(map, 4), mapColours[1]);

    const float xs[] = {0, 1};
    const float ys[] = {0, 1};
    // The second frame shows that a record covers one frame and that items persist: the counts
    // below are for one pass, with no doubling.
    for (int frame = 0; frame < 2; ++frame) {
        Frame([&] {
            ASSERT_TRUE(OverlayPlot_BeginPlot("##legend", ImVec2(-1, 200)));
            OverlayPlot_SetupLegend(OverlayPlotLocation::NorthEast,
                                    OverlayPlotLegendFlags_Horizontal);
            OverlayPlot_PlotLine("first", xs, ys, 2);
            OverlayPlot_PushColormap(map);
            OverlayPlot_PlotLine("second##a", xs, ys, 2);
            // A label with nothing before the ## gets no legend entry but still takes an automatic
            // index. It uses 2, so "third" gets 3, which wraps to entry 0 of the three-colour map.
            OverlayPlot_PlotLine("##hidden", xs, ys, 2);
            OverlayPlot_PlotLine("third", xs, ys, 2);
            OverlayPlot_PopColormap();
            OverlayPlot_PlotLine("first", xs, ys, 2);  // the same item again
            OverlayPlot_EndPlot();
        });
    }
    const OverlayPlotRecord* record = OverlayPlot_Record("##legend");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->legend.size(), 3u);
    const char* names[] = {"first", "second", "third"};
    // The automatic index runs over the plot's items: the first item takes
    // entry 0 of the automatic sequence, the next ones entries 1 ... of the
    // map pushed around them. Colours stay with their items.
    const ImU32 colours[] = {OverlayPlot_GetColormapColour(0, 0), mapColours[1], mapColours[0]};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(record->legend[i].item->name, names[i]);
        EXPECT_EQ(record->legend[i].item->colour, colours[i]) << names[i];
    }
    // North-east, one row: left to right, the last one near the right edge.
    EXPECT_LT(record->legend[0].max.x, record->legend[1].min.x + 0.5f);
    EXPECT_LT(record->legend[1].max.x, record->legend[2].min.x + 0.5f);
    EXPECT_FLOAT_EQ(record->legend[0].min.y, record->legend[2].min.y);
    EXPECT_GT(record->legend[2].max.x, record->transform.rectMax.x - 30);
    EXPECT_LT(record->legend[0].min.y, record->transform.rectMin.y + 30);
    EXPECT_EQ(record->lines.size(), 5u);
    // Plotting a label again adds a line but reuses the item, so five lines share four items and
    // the legend keeps three entries.
    EXPECT_EQ(record->lines[4].item, record->legend[0].item);
}

// Limits are settled before the lines of a frame are seen, so auto-fit works from the extents of
// the previous frame. The first plot therefore gets 0 to 1. The second fits x = 50, 60, 70 (start
// 50, step 10) and y from 2 to 8, without padding.
TEST_F(PlotFrame, LimitsFitTheLastFrameGivenOnesWinAndBadOnesAreMended) {
    const double values[] = {2, 8, 5};
    auto plot = [&](bool giveX) {
        Frame([&] {
            ASSERT_TRUE(OverlayPlot_BeginPlot("##fit", ImVec2(-1, 200)));
            OverlayPlot_SetupAxes("frames", "MB", OverlayPlotAxisFlags_AutoFit,
                                  OverlayPlotAxisFlags_AutoFit);
            if (giveX) OverlayPlot_SetupAxisLimits(OverlayPlotAxis_X, 100, 200);
            OverlayPlot_PlotLine("v", values, 3, 10.0, 50.0);
            OverlayPlot_EndPlot();
        });
        // Returned by value, so each result can still be checked after later frames have updated
        // the plot's record.
        return *OverlayPlot_Record("##fit");
    };
    OverlayPlotRecord first = plot(false);
    EXPECT_EQ(first.transform.xMin, 0) << "nothing to fit yet";
    EXPECT_EQ(first.transform.xMax, 1);
    OverlayPlotRecord second = plot(false);
    EXPECT_EQ(second.transform.xMin, 50);
    EXPECT_EQ(second.transform.xMax, 70);
    EXPECT_EQ(second.transform.yMin, 2);
    EXPECT_EQ(second.transform.yMax, 8);
    // Explicit x limits beat the auto-fit flag for that axis alone; y is still fitted.
    OverlayPlotRecord given = plot(true);
    EXPECT_EQ(given.transform.xMin, 100);
    EXPECT_EQ(given.transform.xMax, 200);
    EXPECT_EQ(given.transform.yMax, 8);

    struct Case {
        double min, max, wantMin, wantMax;
    };
    // An empty range is widened by 0.5 on both sides, a reversed one is swapped, and one with a
    // NaN falls back to 0 to 1, not to the limits of the frame before.
    const Case cases[] = {{5, 5, 4.5, 5.5}, {3, 1, 1, 3}, {NAN, 4, 0, 1}};
    for (const Case& c : cases) {
        Frame([&] {
            ASSERT_TRUE(OverlayPlot_BeginPlot("##bad", ImVec2(-1, 100)));
            OverlayPlot_SetupAxesLimits(c.min, c.max, 0, 1);
            OverlayPlot_EndPlot();
        });
        const OverlayPlotRecord* record = OverlayPlot_Record("##bad");
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->transform.xMin, c.wantMin) << c.min << " " << c.max;
        EXPECT_EQ(record->transform.xMax, c.wantMax) << c.min << " " << c.max;
    }
}

TEST_F(PlotFrame, TheNextFillStyleGoesToTheNextItemOnly) {
    const float xs[] = {0, 1};
    Frame([&] {
        ASSERT_TRUE(OverlayPlot_BeginPlot("Titled##fill", ImVec2(-1, 150)));
        OverlayPlot_SetNextFillStyle(OverlayPlot_AutoColour(), 0.5f);
        OverlayPlot_PlotLine("a", xs, xs, 2);
        OverlayPlot_PlotLine("b", xs, xs, 2);
        OverlayPlot_EndPlot();
    });
    const OverlayPlotRecord* record = OverlayPlot_Record("Titled##fill");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->legend.size(), 2u);
    const OverlayPlotItem& a = *record->legend[0].item;
    // The automatic colour resolves to the item's own colour, so the low 24 bits agree. The alpha
    // of 0.5 lands in the top byte, 127.5 rounded up to 128.
    EXPECT_EQ(a.fillColour & 0x00ffffffu, a.colour & 0x00ffffffu);
    EXPECT_EQ(a.fillColour >> 24, 128u);
    // The style was used up by "a", so "b" has a fill of 0.
    EXPECT_EQ(record->legend[1].item->fillColour, 0u);
    // A getter's points, in index order.
    std::vector<int32_t> asked;
    Frame([&] {
        ASSERT_TRUE(OverlayPlot_BeginPlot("##getter", ImVec2(-1, 150)));
        OverlayPlot_PlotLineG(
            "g",
            [](int32_t index, void* user) {
                // The list travels through the user pointer because the lambda captures nothing.
                // The comparison below also fixes that each index is asked for exactly once.
                static_cast<std::vector<int32_t>*>(user)->push_back(index);
                return OverlayPlotPoint{double(index), double(index)};
            },
            &asked, 5);
        OverlayPlot_EndPlot();
    });
    EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

}  // namespace overlay_plot_test
