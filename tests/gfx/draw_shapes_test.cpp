// Tests of the shape drawers, read back from the vertices the null device
// recorded: counts, primitive kinds, positions with the draw offset and the
// whole-number nudge, colours, and the primitive builder's limits and
// texture values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gfx_test_support.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/gfx/texture_value.h"
#include "runner/gfx/texture_table.h"
#include "tests/support/call_registered.h"

namespace {

// The part the two recorded layouts share, reduced to what the tests compare; z and texture
// coordinates are dropped when Drawn() fills it.
struct Vertex {
    float x, y;
    uint32_t colour;
};

struct Draw {
    GfxPrimitiveTopology topology;
    uint32_t stride;
    std::vector<Vertex> vertices;
};

class DrawShapes : public NullDeviceTest {
protected:
    // Static because the raise-error hook is a plain function pointer: its lambda cannot capture
    // the fixture. The list therefore outlives each test, and SetUp has to clear it.
    static inline std::vector<std::string> raised;

    void SetUp() override {
        // The base goes first, since it creates the device and resets the render states. The draw
        // settings after it are process-wide, so each is given a known value here; with a zero
        // offset, recorded positions equal the arguments passed.
        NullDeviceTest::SetUp();
        raised.clear();
        Core_SetRaiseErrorHook([](const char* text) { raised.emplace_back(text); });
        Draw_SetOffset(0.0f, 0.0f);
        Draw_SetCirclePrecision(24);
        Draw_SetColour(0xFFFFFF);
        Draw_SetAlpha(1.0f);
    }
    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        Draw_SetOffset(1.0f, 1.0f);
        NullDeviceTest::TearDown();
    }

    // The draws made since the last call, with their vertices.
    std::vector<Draw> Drawn() {
        // Shapes wait in the batch until it is flushed, so without this the newest ones would be
        // missing from the record.
        GR_FlushVerts();
        std::vector<Draw> result;
        for (const NullGfxDraw& d : device->Draws()) {
            Draw draw{d.topology, d.stride, {}};
            // A stride of 0 would never advance, hence the check, and a trailing partial vertex is
            // left out.
            for (size_t at = 0; d.stride != 0 && at + d.stride <= d.vertices.size(); at += d.stride) {
                const uint8_t* v = d.vertices.data() + at;
                Vertex out{};
                // The stride tells the layouts apart. With 16 bytes the position comes first and
                // the colour sits at 12, after z; with 24 bytes the texture coordinates come
                // first, the colour is at 8 and the position at 12.
                if (d.stride == 16) {
                    std::memcpy(&out.x, v, 8);
                    std::memcpy(&out.colour, v + 12, 4);
                } else {
                    std::memcpy(&out.colour, v + 8, 4);
                    std::memcpy(&out.x, v + 12, 8);
                }
                draw.vertices.push_back(out);
            }
            result.push_back(draw);
        }
        // Clearing the record makes the next call return only newer draws, which tests that call
        // this several times rely on.
        device->ClearRecord();
        return result;
    }
};

TEST_F(DrawShapes, CirclePrecision) {
    // Pairs of requested and kept precision. Values drop to a multiple of 4 and stay within 4 to
    // 64: 63 becomes 60, 7 becomes 4, 65 becomes 64 and -5 becomes 4.
    const int cases[][2] = {{3, 4}, {7, 4}, {63, 60}, {64, 64}, {65, 64}, {-5, 4}, {24, 24}};
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c[0]);
        EXPECT_EQ(Draw_GetCirclePrecision(), c[1]) << c[0];
    }
    Draw_SetCirclePrecision(4);
    // With four steps, entry 1 is a quarter turn. The cosine of the float nearest to half pi is
    // tiny but not 0, so the expected value is computed the same way instead of being written as
    // 0.
    EXPECT_FLOAT_EQ(Draw_CircleCos()[1], std::cos(3.1415927f / 2.0f));
    EXPECT_FLOAT_EQ(Draw_CircleSin()[1], 1.0f);
}

TEST_F(DrawShapes, CurvedShapesAtPrecision24) {
    struct Case {
        const char* name;
        void (*draw)();
        GfxPrimitiveTopology topology;
        uint32_t stride;
        size_t count;
    };
    // The counts follow from 24 steps. A filled circle is 24 triangles, 72 vertices, and its
    // outline 24 points plus one to close it. The round rectangle has four steps more: 28
    // triangles make 84 vertices, and its outline has 28 + 1 points.
    const Case cases[] = {
        {"filled circle", [] { Draw_CircleCurrentColour(50, 50, 10, false); }, GfxPrimitiveTopology::TriangleList, 16,
         72},
        {"outlined circle", [] { Draw_CircleCurrentColour(50, 50, 10, true); }, GfxPrimitiveTopology::LineStrip, 16,
         25},
        {"filled round rectangle", [] { Draw_RoundRectCurrentColour(0, 0, 40, 30, 10, 10, false); },
         GfxPrimitiveTopology::TriangleList, 24, 84},
        {"outlined round rectangle", [] { Draw_RoundRectCurrentColour(0, 0, 40, 30, 10, 10, true); },
         GfxPrimitiveTopology::LineStrip, 24, 29},
    };
    for (const Case& c : cases) {
        c.draw();
        const std::vector<Draw> draws = Drawn();
        // An assertion that stops the test, because draws[0] is read next.
        ASSERT_EQ(draws.size(), 1u) << c.name;
        EXPECT_EQ(draws[0].topology, c.topology) << c.name;
        EXPECT_EQ(draws[0].stride, c.stride) << c.name;
        EXPECT_EQ(draws[0].vertices.size(), c.count) << c.name;
    }
}

TEST_F(DrawShapes, CircleRunsFromTheRightClockwiseWithCentreColour) {
    // Half alpha becomes 0x7F in the top byte of the colour: 0.5 * 255 is 127.5, and the fraction
    // is cut off.
    Draw_SetAlpha(0.5f);
    Draw_CircleColour(50, 50, 10, 0x0000FF, 0x00FF00, false);
    const std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<Vertex>& v = draws[0].vertices;
    EXPECT_EQ(v[0].x, 50.0f);
    EXPECT_EQ(v[0].colour, 0x7F0000FFu);
    EXPECT_FLOAT_EQ(v[1].x, 60.0f);
    EXPECT_FLOAT_EQ(v[1].y, 50.0f);
    EXPECT_GT(v[2].y, 50.0f);  // y down: the next point lies below
    EXPECT_EQ(v[1].colour, 0x7F00FF00u);
    // The last triangle ends on the rim point the first one started from, so the circle closes
    // without a gap.
    EXPECT_FLOAT_EQ(v.back().x, 60.0f);
}

TEST_F(DrawShapes, ReversedRectangleIsOrdered) {
    // The corners are passed bottom right first. The colours belong to the places after ordering,
    // not to the arguments' corners: 0x11 lands at (0, 0) and 0x33 at (10, 10).
    Draw_Rectangle(10, 10, 0, 0, 0x11, 0x22, 0x33, 0x44, false);
    const std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<Vertex>& v = draws[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[0].colour, 0xFF000011u);
    EXPECT_EQ(v[2].x, 10.0f);
    EXPECT_EQ(v[2].y, 10.0f);
    EXPECT_EQ(v[2].colour, 0xFF000033u);
    EXPECT_EQ(v[4].colour, 0xFF000044u);
}

TEST_F(DrawShapes, OutlineRectangleLightsItsCorners) {
    Draw_RectCurrentColour(0, 0, 10, 10, true);
    const std::vector<Draw> draws = Drawn();
    // The four corner points are a separate draw because a point list cannot share a batch with
    // the five-point closed strip.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].topology, GfxPrimitiveTopology::LineStrip);
    EXPECT_EQ(draws[0].vertices.size(), 5u);
    EXPECT_EQ(draws[1].topology, GfxPrimitiveTopology::PointList);
    EXPECT_EQ(draws[1].vertices.size(), 4u);
}

TEST_F(DrawShapes, DrawOffset) {
    // With an offset of 1 the filled rectangle still starts at 0, while its right edge becomes 10
    // + 1 + 0.01 = 11.01. The line simply moves by 1 at both ends.
    Draw_SetOffset(1.0f, 1.0f);
    Draw_RectCurrentColour(0, 0, 10, 10, false);
    Draw_LinePrim(0, 0, 10, 0);
    std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 2u);
    float minX = 1e9f, maxX = -1e9f;
    for (const Vertex& v : draws[0].vertices) {
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
    }
    EXPECT_EQ(minX, 0.0f);
    EXPECT_FLOAT_EQ(maxX, 11.01f);
    EXPECT_EQ(draws[1].vertices[0].x, 1.0f);
    EXPECT_EQ(draws[1].vertices[0].y, 1.0f);
    EXPECT_EQ(draws[1].vertices[1].x, 11.0f);

    // Without an offset the far corner stays at exactly 10, with no 0.01 added.
    Draw_SetOffset(0.0f, 0.0f);
    Draw_RectCurrentColour(0, 0, 10, 10, false);
    draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices[2].x, 10.0f);
    EXPECT_EQ(draws[0].vertices[2].y, 10.0f);
}

TEST_F(DrawShapes, ZeroLengthLinesAndArrowsDrawNothing) {
    Draw_LineWidth(5, 5, 5, 5, 4);
    Draw_LineWidthColour(5, 5, 5, 5, 4, 0xFF, 0xFF00);
    Draw_Arrow(5, 5, 5, 5, 8);
    EXPECT_TRUE(Drawn().empty());

    // Half of the width 4 lies on each side of the line, which puts the first vertex at y = 2.
    // Vertices 0 and 1 carry the start and end colours.
    Draw_LineWidthColour(0, 0, 10, 0, 4, 0xFF, 0xFF00);
    std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 6u);
    EXPECT_EQ(draws[0].vertices[0].y, 2.0f);
    EXPECT_EQ(draws[0].vertices[0].colour, 0xFF0000FFu);
    EXPECT_EQ(draws[0].vertices[1].colour, 0xFF00FF00u);

    // A head longer than the line is cut to the line's length: its base lies
    // at the start.
    Draw_Arrow(0, 0, 10, 0, 30);
    draws = Drawn();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[1].vertices[0].x, 0.0f);
    EXPECT_EQ(draws[1].vertices[1].x, 10.0f);
}

TEST_F(DrawShapes, Healthbar) {
    const uint32_t back = 0x101010, low = 0x0000FF, mid = 0x00FFFF, high = 0x00FF00;
    struct Case {
        float amount;
        size_t draws;         // background, border, bar, bar border (outlines are two draws)
        uint32_t barColour;   // 0: no bar
        float barRight;
    };
    // Each outlined rectangle adds two draws to its fill, so the background alone gives 3 and a
    // bar brings 6. Amounts of 0 or less have no bar, and 150 is held at 100.
    const Case cases[] = {{0, 3, 0, 0}, {-5, 3, 0, 0}, {50, 6, mid, 50}, {100, 6, high, 100}, {150, 6, high, 100}};
    for (const Case& c : cases) {
        Draw_Healthbar(0, 0, 100, 10, c.amount, back, low, mid, high, 0, true, true);
        const std::vector<Draw> draws = Drawn();
        // Background and bar are filled lists that join when they follow
        // each other; outlines break them.
        EXPECT_EQ(draws.size(), c.draws) << c.amount;
        EXPECT_EQ(draws[0].vertices[0].colour, 0xFF000000u | back) << c.amount;
        // The size check keeps draws[3], the bar's fill, in range when the count expectation above
        // has failed without ending the test.
        if (c.barColour == 0 || draws.size() < 4) continue;
        const std::vector<Vertex>& bar = draws[3].vertices;
        EXPECT_EQ(bar[0].colour, 0xFF000000u | c.barColour) << c.amount;
        EXPECT_EQ(bar[1].x, c.barRight) << c.amount;
    }
}

TEST_F(DrawShapes, PrimitiveBuilder) {
    // One vertex makes no line segment, so nothing may be recorded.
    ASSERT_TRUE(Draw_PrimitiveBegin(PRIM_LINESTRIP, -1));
    Draw_Vertex(1, 1);
    Draw_PrimitiveEnd();
    EXPECT_TRUE(Drawn().empty());

    ASSERT_TRUE(Draw_PrimitiveBegin(PRIM_POINTLIST, -1));
    // Each x holds its index, so a last x of 1000 shows that the first 1001 vertices were kept in
    // order. The alpha given per vertex wins over the fixture's 1.0.
    for (int i = 0; i < DRAW_PRIMITIVE_MAX_VERTICES + 1; ++i) Draw_VertexColour(float(i), 0, 0x0000FF, 0.5f);
    Draw_PrimitiveEnd();
    std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].vertices.size(), 1001u);
    EXPECT_EQ(draws[0].vertices.back().x, 1000.0f);
    EXPECT_EQ(draws[0].vertices[0].colour, 0x7F0000FFu);

    // An end without a new begin draws the same vertices again.
    Draw_PrimitiveEnd();
    EXPECT_EQ(Drawn().size(), 1u);

    // Kind 9 draws nothing. The begin must also discard the points above, as a bare end would draw
    // them again.
    Draw_PrimitiveBegin(9, -1);
    Draw_Vertex(1, 1);
    Draw_PrimitiveEnd();
    EXPECT_TRUE(Drawn().empty());
}

TEST_F(DrawShapes, PrimitiveTextureValues) {
    // A number in the id range that is no ready texture, and numbers above
    // the bound that were never handed out, are refused.
    for (int64_t value : {int64_t(5), int64_t(16384), int64_t(16385 + 999), int64_t(0x7FFF12345678), int64_t(-7)}) {
        raised.clear();
        EXPECT_FALSE(Draw_PrimitiveBegin(PRIM_TRIANGLELIST, value)) << value;
        ASSERT_EQ(raised.size(), 1u) << value;
        EXPECT_EQ(raised[0], "Illegal texture supplied.");
    }
    // A live handle maps texture coordinates onto the entry's image.
    TexturePageEntry entry{};
    entry.sourceX = 16;
    entry.sourceY = 8;
    entry.targetWidth = 32;
    entry.targetHeight = 16;
    entry.textureId = -1;
    const int64_t handle = TextureValue_FromPageEntry(&entry);
    EXPECT_GT(handle, TEXTURE_VALUE_BOUND);
    // Asking again for the same entry gives the same handle, not a second one.
    EXPECT_EQ(TextureValue_FromPageEntry(&entry), handle);
    EXPECT_EQ(TextureValue_PageEntry(handle), &entry);
    raised.clear();
    EXPECT_TRUE(Draw_PrimitiveBegin(PRIM_TRIANGLELIST, handle));
    EXPECT_TRUE(raised.empty());
    // The table hands back the address of the local entry, so it has to forget it before the entry
    // goes out of scope.
    TextureValue_ForgetAll();
    EXPECT_EQ(TextureValue_PageEntry(handle), nullptr);
}

}  // namespace

namespace {

// The two built-ins that read their outline switch as a real above 0.
TEST_F(DrawShapes, RealOutlineSwitches) {
    Builtins_Draw_Register();
    // The last argument is the outline switch. At 0.3 it is above 0 but would round to 0, so it
    // shows which reading is used: the triangle comes out as an outline of three corners plus the
    // return to the first.
    std::vector<RValue> triangle = RealArguments({0, 0, 10, 0, 0, 10, 0.3});
    RValue result = CallRegistered("draw_triangle", triangle);
    std::vector<Draw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].topology, GfxPrimitiveTopology::LineStrip);
    EXPECT_EQ(draws[0].vertices.size(), 4u);

    // The same 0.3 leaves the rectangle filled, as two triangles with six vertices.
    std::vector<RValue> rectangle = RealArguments({0, 0, 10, 10, 0.3});
    result = CallRegistered("draw_rectangle", rectangle);
    draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].topology, GfxPrimitiveTopology::TriangleList);
    EXPECT_EQ(draws[0].vertices.size(), 6u);
    Function_FreeAll();
}

}  // namespace
