// Text in a frame on the null device, with the built-in font (9 wide, line
// height 20): a wrapped text within its frame plus 2 pixels touches no
// stencil state; one past it is drawn between two frame quads whose
// depth-stencil, colour-write and alpha-test states follow the clip level
// step by step, nested levels take the next stencil number, and every path
// leaves the nine clip states, the font, draw colour and alpha as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_frame.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture_table.h"
#include "tests/text/text_test_support.h"

namespace text_frame_tests {

namespace {

// What one draw ran with, of the states a clip level sets.
struct DrawStates {
    bool stencil = false;
    GfxComparison func = GfxComparison::Always;
    GfxStencilOp pass = GfxStencilOp::Keep;
    uint32_t ref = 0;
    uint8_t colourWrite = 0;
    GfxDepthWriteMask depthWrite = GfxDepthWriteMask::All;
    bool alphaTest = false;
    bool quad = false;  // a 4-vertex strip: a frame quad

    bool operator==(const DrawStates& o) const {
        return stencil == o.stencil && func == o.func && pass == o.pass && ref == o.ref &&
               colourWrite == o.colourWrite && depthWrite == o.depthWrite && alphaTest == o.alphaTest &&
               quad == o.quad;
    }
};

std::ostream& operator<<(std::ostream& out, const DrawStates& s) {
    return out << "{stencil " << s.stencil << " func " << int(s.func) << " pass " << int(s.pass) << " ref " << s.ref
               << " write " << int(s.colourWrite) << " depth " << int(s.depthWrite) << " alpha " << s.alphaTest
               << " quad " << s.quad << "}";
}

constexpr GfxDepthWriteMask kNoDepth = GfxDepthWriteMask::Zero, kDepth = GfxDepthWriteMask::All;

// The frame quad marking level n; the text drawn inside it (less or equal
// for the outermost level, equal inside another); the quad taking level n
// off again.
DrawStates Mark(uint32_t n) {
    return {true, GfxComparison::Greater, GfxStencilOp::Replace, n, 0, kNoDepth, true, true};
}
DrawStates Text(uint32_t n, bool outermost) {
    return {true,     outermost ? GfxComparison::LessEqual : GfxComparison::Equal,
            GfxStencilOp::Incr, n, uint8_t(outermost ? 0xF : 0), outermost ? kDepth : kNoDepth, false, false};
}
DrawStates Unmark(uint32_t n) {
    return {true, GfxComparison::Equal, GfxStencilOp::Zero, n, 0, kNoDepth, true, true};
}

class TextFrameTest : public TextDeviceTest {
protected:
    void SetUp() override {
        TextDeviceTest::SetUp();
        RenderStateManager::SetRenderState(RS_ZWRITEENABLE, 1);
        GR_FlushVerts();
        device->ClearRecord();
    }

    // The clip states each draw since the last call ran with; a run of text
    // draws with the same states counts once.
    std::vector<DrawStates> Trace() {
        GR_FlushVerts();
        std::vector<DrawStates> out;
        for (const NullGfxDraw& d : device->Draws()) {
            DrawStates s;
            s.stencil = d.depthStencil.stencilEnable;
            s.func = d.depthStencil.frontFace.stencilFunc;
            s.pass = d.depthStencil.frontFace.stencilPassOp;
            s.ref = d.stencilRef;
            s.colourWrite = d.blend.renderTarget[0].renderTargetWriteMask;
            s.depthWrite = d.depthStencil.depthWriteMask;
            int32_t alphaTest = 0;
            if (d.psConstants[0].size() >= 20) std::memcpy(&alphaTest, d.psConstants[0].data() + 16, 4);
            s.alphaTest = alphaTest != 0;
            s.quad = d.topology == GfxPrimitiveTopology::TriangleStrip && d.vertexCount == 4;
            if (!s.stencil) {
                s.func = GfxComparison::Always;
                s.pass = GfxStencilOp::Keep;
                s.ref = 0;
            }
            if (out.empty() || !(out.back() == s) || s.quad) out.push_back(s);
        }
        device->ClearRecord();
        return out;
    }

    static std::vector<uint32_t> ClipStates() {
        std::vector<uint32_t> values;
        for (int state : kTextClipStates) values.push_back(RenderStateManager::GetRenderState(state));
        return values;
    }

    // "Hello" in the built-in font: 45 x 20, wrapped (a word is never cut
    // in wrap mode 0) in a frame of the given size.
    static void DrawHello(int32_t frameWidth, int32_t frameHeight) {
        Text_DrawInFrame("Hello", -1, 0x00FF00, 0.5f, frameWidth, frameHeight, 0, true, 0, 0, 0, 0, nullptr,
                         false);
    }
};

TEST_F(TextFrameTest, WithinTheFramePlusTwoPixelsTheStencilIsLeftAlone) {
    const std::vector<uint32_t> before = ClipStates();
    // 45 wide in a frame of 43, 20 high in one of 18: within 2 pixels.
    DrawHello(43, 18);
    const std::vector<DrawStates> trace = Trace();
    ASSERT_FALSE(trace.empty());
    for (const DrawStates& s : trace) {
        EXPECT_FALSE(s.stencil);
        EXPECT_FALSE(s.quad);
    }
    EXPECT_EQ(ClipStates(), before);
    // Not wrapping, a text far past its frame is not cut either.
    Text_DrawInFrame("Hello", -1, 0xFFFFFF, 1, 5, 5, 0, false, 0, 0, 0, 0, nullptr, false);
    for (const DrawStates& s : Trace()) EXPECT_FALSE(s.stencil);
    EXPECT_EQ(TextClip_Depth(), 0);
}

TEST_F(TextFrameTest, PastTheFrameTheTextIsDrawnBetweenTwoFrameQuads) {
    struct Case {
        int32_t width, height;
    } cases[] = {{42, 18}, {43, 17}};  // one pixel too narrow, one too low
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::vector<uint32_t> before = ClipStates();
        DrawHello(c.width, c.height);
        EXPECT_EQ(Trace(), (std::vector<DrawStates>{Mark(1), Text(1, true), Unmark(1)}));
        EXPECT_EQ(ClipStates(), before);
        EXPECT_EQ(TextClip_Depth(), 0);
    }
    // The frame quads cover the frame plus one pixel, in white, at the 2-D
    // depth, through the current world matrix.
    GR_SetDepth(7);
    const Matrix4 moved = Matrix_Translation(100, 50);
    GR_SetMatrix(MATRIX_WORLD, moved);
    DrawHello(20, 10);
    GR_FlushVerts();
    ASSERT_GE(device->Draws().size(), 3u);
    struct V16 {
        float x, y, z;
        uint32_t colour;
    };
    const NullGfxDraw& quad = device->Draws().front();
    ASSERT_EQ(quad.vertices.size(), 4 * sizeof(V16));
    V16 v[4];
    std::memcpy(v, quad.vertices.data(), sizeof v);
    const float expected[4][2] = {{0, 0}, {0, 11}, {21, 0}, {21, 11}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].x, expected[i][0]);
        EXPECT_EQ(v[i].y, expected[i][1]);
        EXPECT_EQ(v[i].z, 7.0f);
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    }
    Matrix4 world;
    GR_GetMatrix(MATRIX_WORLD, &world);
    EXPECT_EQ(std::memcmp(&world, &moved, sizeof world), 0);
    device->ClearRecord();
}

TEST_F(TextFrameTest, ANestedLevelTakesTheNextStencilNumber) {
    const std::vector<uint32_t> before = ClipStates();
    TextClip_Begin(100, 100);
    EXPECT_EQ(TextClip_Depth(), 1);
    DrawHello(10, 10);
    EXPECT_EQ(TextClip_Depth(), 1);
    TextClip_End(100, 100);
    // The inner level marks 2 inside the outer 1 and draws only where the
    // stencil holds 2, with colour and depth writes off; taking it off
    // applies the list's first entry (the outer level's), so the outer
    // level's own quad then clears its 1.
    EXPECT_EQ(Trace(), (std::vector<DrawStates>{Mark(1), Mark(2), Text(2, false), Unmark(2), Unmark(1)}));
    EXPECT_EQ(ClipStates(), before);
    EXPECT_EQ(TextClip_Depth(), 0);
}

TEST_F(TextFrameTest, TheStatesAScriptSetAreTheSameAfterwards) {
    // Alpha test already on: the frame quads keep the script's alpha test.
    RenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 1);
    RenderStateManager::SetRenderState(RS_ALPHATESTREF, 40);
    RenderStateManager::SetRenderState(RS_ALPHATESTFUNC, 7);
    RenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 0x7);
    RenderStateManager::SetRenderState(RS_STENCILREF, 9);
    const std::vector<uint32_t> before = ClipStates();
    Draw_SetColour(0x123456);
    Draw_SetAlpha(128.0f / 255.0f);
    const uint32_t word = Draw_GetColourWord();
    GR_Text_SetFont(-1);
    DrawHello(10, 10);
    DrawHello(100, 100);
    Text_DrawInFrame(nullptr, -1, 0, 1, 10, 10, 0, true, 0, 0, 0, 0, nullptr, false);
    EXPECT_EQ(ClipStates(), before);
    EXPECT_EQ(Draw_GetColourWord(), word);
    EXPECT_EQ(Draw_GetAlphaByte(), 128u);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    const std::vector<DrawStates> trace = Trace();
    ASSERT_GE(trace.size(), 3u);
    EXPECT_TRUE(trace[0].alphaTest);
    EXPECT_EQ(trace[1].colourWrite, 0x7) << "the text is drawn with the script's colour write mask";
    EXPECT_TRUE(trace[1].alphaTest);
}

}  // namespace

}  // namespace text_frame_tests
