// Vector sprite drawing on the null device, read from the recorded draws:
// the colour transform, vertex counts with and without anti-aliasing
// fringes, frame wrapping, the vertex limits, fills that draw nothing, the
// stencil states of clip masks and the states a frame restores, the
// textures plain vertices carry under a game shader, textured fills, and
// the ways the sprite drawing reaches both vector kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vector_cache.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/vector_render.h"
#include "runner/vm/function_registry.h"
#include "tests/gfx/prepared_shader.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/vector_draw_support.h"
#include "tests/support/call_registered.h"

namespace vector_draw_tests {

namespace {

using namespace vector_draw_support;

// A quarter is exact in a float, and it differs from 0, so a vertex whose z was left unset can't
// pass the depth check.
constexpr float kDepth = 0.25f;

// Runs a test against the null device with the drawing builtins registered and caching off. A test
// builds a sprite, draws it, then calls Take or TakeVertices to read what reached the device. Both
// empty the record, so what a draw leaves unread shows up in the next call.
class VectorDrawTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        // The registry is emptied before the drawing builtins go in, since the switches are looked
        // up there by name.
        Function_FreeAll();
        Builtins_Draw_Register();
        // View and viewport are both 64 x 48, so world units are pixels and the positions the
        // tests expect can be read straight from the sprite's arguments. The culling test relies
        // on this size too.
        GR_SetView2D(0, 0, 64, 48, 0);
        GR_SetViewport(0, 0, 64, 48);
        GR_SetDepth(kDepth);
        // The direct path: what the batch receives.
        VectorCache_SetLimit(0);
        // Whatever the set-up drew or logged is dropped here, so counts of draws and log lines
        // start from zero in the test body.
        Take();
        lines.clear();
    }

    // The anti-aliasing switches outlive a test, so they go back to off and level 1 here. This
    // must come before Function_FreeAll, because Switch finds the builtins through the registry.
    void TearDown() override {
        Switch("draw_enable_swf_aa", 0);
        Switch("draw_enable_svg_aa", 0);
        Switch("draw_set_swf_aa_level", 1);
        Switch("draw_set_svg_aa_level", 1);
        Function_FreeAll();
        VectorCache_Reset();
        SpriteNullDeviceTest::TearDown();
    }

    // Sets a drawing option as a game would, through the registered builtin. It works between
    // Builtins_Draw_Register in SetUp and Function_FreeAll in TearDown.
    static void Switch(const char* builtin, double value) { CallRegisteredReal(builtin, {value}); }

    // The draws since the last call (the batch flushed first).
    std::vector<NullGfxDraw> Take() {
        // Vertices still waiting in the batch are not yet in the device's record. Without the
        // flush they would be missing here and turn up in the next call instead.
        GR_FlushVerts();
        // The copy has to be made before ClearRecord empties the device's own list.
        std::vector<NullGfxDraw> draws = device->Draws();
        device->ClearRecord();
        return draws;
    }

    // Joins the vertices of the draws since the last call in draw order. Draw boundaries are lost,
    // so tests that check strides, textures or states use Take instead.
    std::vector<VectorVertex> TakeVertices() {
        std::vector<VectorVertex> out;
        for (const NullGfxDraw& d : Take()) {
            const std::vector<VectorVertex> v = VerticesOf(d);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }

    // Counts whole-line matches, so the expected text must include its trailing newline.
    static size_t Logged(const char* line) { return size_t(std::count(lines.begin(), lines.end(), line)); }
};

// Multipliers are fixed point with 256 as one, and the channels are held to 0..255 after the
// addend. Halving red 0xC8 gives 200 * 128 / 256 = 100, or 0x64. Red 0x10 plus 300 is 316, which
// ends at 255, and green 255 minus 300 is -45, which ends at 0.
TEST(VectorColour, TransformOfTintMultipliersAndAddends) {
    struct Case {
        const char* name;
        // Colours hold red in the lowest byte and alpha in the highest, so 0x7FFFFFFF is a white
        // tint with alpha 127.
        uint32_t tint;
        // Index 0 is red, 1 green, 2 blue and 3 alpha, here and in the addends.
        int32_t multiply[4];
        int32_t add[4];
        uint32_t colour, expected;
    };
    // Each case moves one thing away from identity, except the black tint, which takes all three
    // colour channels to 0 and leaves alpha alone.
    const Case cases[] = {
        {"identity", 0xFFFFFFFFu, {256, 256, 256, 256}, {0, 0, 0, 0}, 0x80C84020u, 0x80C84020u},
        {"multiplier 128 halves red", 0xFFFFFFFFu, {128, 256, 256, 256}, {0, 0, 0, 0}, 0xFF0000C8u, 0xFF000064u},
        {"addend 300 saturates", 0xFFFFFFFFu, {256, 256, 256, 256}, {300, 0, 0, 0}, 0xFF000010u, 0xFF0000FFu},
        {"negative addend holds at 0", 0xFFFFFFFFu, {256, 256, 256, 256}, {0, -300, 0, 0}, 0xFF00FF00u, 0xFF000000u},
        {"tint alpha 127", 0x7FFFFFFFu, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFF000000u, 0x7F000000u},
        {"black tint", 0xFF000000u, {256, 256, 256, 256}, {0, 0, 0, 0}, 0xFFFFFFFFu, 0xFF000000u},
        {"huge multiplier saturates", 0xFFFFFFFFu, {INT32_MAX, 256, 256, 256}, {0, 0, 0, 0}, 0xFF000001u,
         0xFF0000FFu},
        {"negative multiplier holds at 0", 0xFFFFFFFFu, {-256, 256, 256, 256}, {0, 0, 0, 0}, 0xFF0000FFu,
         0xFF000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VectorColourTransform t = VectorColour_Transform(c.tint, c.multiply, c.add);
        EXPECT_EQ(VectorColour_Apply(t, c.colour), c.expected);
    }
    // A textured fill's colour is the effective multiplier plus the addend.
    const int32_t half[4] = {128, 256, 256, 256}, add[4] = {0, 0, -56, 300};
    // There is no fill colour to scale, so the numbers are used directly: red 128 + 0 = 0x80,
    // green 256 held to 0xFF, blue 256 - 56 = 200 = 0xC8, alpha 256 + 300 held to 0xFF. Red is 128
    // here, not the 127 that scaling 255 by a half would give.
    EXPECT_EQ(VectorColour_TexturedFill(VectorColour_Transform(0xFFFFFFFFu, half, add)), 0xFFC8FF80u);
}

TEST_F(VectorDrawTest, SolidShapeWithoutFringesAndAnItemsColourTransform) {
    CSprite s;
    const int32_t shape = AddShapeItem(s, SolidSquare(0xFF3366C8u, 0xFF00FF00u, 40));
    SWFDisplayItem item = Place(shape, 1);
    // Only red's multiplier and green's addend change, so an addend or multiplier applied to the
    // wrong channel would show up in blue or alpha.
    item.colourMultiply[0] = 128;
    item.colourAdd[1] = 300;
    AddSwfFrame(s, {item});
    s.DrawSWFFrame(0, 0, 0, 10, 12, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<NullGfxDraw> draws = Take();
    // Fill and outline share one vertex format and one set of states, so the batch sends them as a
    // single draw.
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].stride, uint32_t(VERTEX_FORMAT_POS_COLOUR)) << "no game shader: untextured";
    const std::vector<VectorVertex> v = VerticesOf(draws[0]);
    ASSERT_EQ(v.size(), 3u * (2 + 1)) << "two fill triangles and one outline triangle, no fringes";
    // Fill: red 200 halved, green 0x66 + 300 saturated, blue and alpha kept.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(v[i].colour, 0xFF33FF64u) << i;
    // Outline: green 0xFF + 300 still 255, red 0 halved.
    for (size_t i = 6; i < 9; ++i) EXPECT_EQ(v[i].colour, 0xFF00FF00u) << i;
    // Triangle (0, 1, 2) of the square at (10, 12), at the current depth.
    EXPECT_FLOAT_EQ(v[0].x, 10);
    // The square's side is 40 units, and the matrix from Place makes a unit a pixel at scale 1.
    // Vertex 1 is therefore at x 10 + 40 = 50 and vertex 2 at y 12 + 40 = 52.
    EXPECT_FLOAT_EQ(v[0].y, 12);
    EXPECT_FLOAT_EQ(v[1].x, 50);
    EXPECT_FLOAT_EQ(v[2].y, 52);
    EXPECT_FLOAT_EQ(v[2].z, kDepth);
}

// A fringe is a strip along a fill edge whose inner side has the fill's alpha and whose outer side
// has alpha 0. The outer points are the edge's vertices moved by their offsets times the
// anti-aliasing level, so the level sets how wide the fade is.
TEST_F(VectorDrawTest, AntiAliasedVectorSpriteFringesFadeToZeroAtTheirLevel) {
    for (const float level : {1.0f, 0.5f}) {
        SCOPED_TRACE(level);
        CSprite s;
        MakeVectorSprite(s, SolidSquare(0xFFFFFFFFu, 0xFFFFFFFFu, 20), 20, 20);
        // Line index -1 gives the mesh no outline, which leaves only fringe and fill vertices to
        // count: 24 + 6 = 30.
        s.vectorFrames[0]->subshapes[0].meshes[0].line = -1;
        Switch("draw_enable_svg_aa", 1);
        Switch("draw_set_svg_aa_level", level);
        // The last argument is the alpha: 0.5 of 255 comes out as 127, the value expected of the
        // fill and the inner fringe vertices.
        s.DrawVectorFrame(0, 0, 0, 10, 10, 1, 1, 0, 0xFFFFFF, 0.5f);
        const std::vector<VectorVertex> v = TakeVertices();
        ASSERT_EQ(v.size(), 4u * 6 + 2 * 3) << "four fringe edges of two triangles, then the fill";
        for (size_t e = 0; e < 4; ++e) {
            // The six vertices of one edge's two triangles. Fringes come before the fill, so edge
            // e starts at vertex e * 6 and the fill starts at 24.
            const VectorVertex* q = &v[e * 6];
            // (inner i0, inner i1, fringe i0), (fringe i0, inner i1, fringe i1).
            EXPECT_EQ(ColourByte(q[0].colour, 3), 127u);
            EXPECT_EQ(ColourByte(q[1].colour, 3), 127u);
            EXPECT_EQ(ColourByte(q[2].colour, 3), 0u);
            EXPECT_EQ(ColourByte(q[3].colour, 3), 0u);
            EXPECT_EQ(ColourByte(q[5].colour, 3), 0u);
            EXPECT_EQ(q[2].colour & 0xFFFFFF, q[0].colour & 0xFFFFFF) << "the fringe keeps the colour";
        }
        // Edge (0, 1): vertex 0 at (10, 10), its offset (-1, -1) one pixel
        // at scale 1 times the level.
        EXPECT_FLOAT_EQ(v[0].x, 10);
        // At level 0.5 the offset of -1 moves the outer point to 10 - 0.5 = 9.5, and at level 1 to
        // 9.
        EXPECT_FLOAT_EQ(v[2].x, 10 - level);
        EXPECT_FLOAT_EQ(v[2].y, 10 - level);
        for (size_t i = 24; i < v.size(); ++i) EXPECT_EQ(v[i].colour, 0x7FFFFFFFu);
    }
}

// Frame numbers are taken modulo the three frames with a result that is not negative: -4 + 6 = 2
// and 7 - 6 = 1. The plain C++ remainder of -4 by 3 is -1, which would index before the first
// frame.
TEST_F(VectorDrawTest, SwfFrameNumbersWrapByTheTimeline) {
    CSprite s;
    const uint32_t colours[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // Each frame gets a shape of its own colour, so the colour of the first vertex tells which
    // frame was drawn.
    for (uint32_t c : colours) AddSwfFrame(s, {Place(AddShapeItem(s, SolidSquare(c, c, 4)), 1)});
    const struct {
        int32_t frame, shown;
    } cases[] = {{-1, 2}, {3, 0}, {-4, 2}, {1, 1}, {7, 1}};
    for (const auto& c : cases) {
        s.DrawSWFFrame(c.frame, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        const std::vector<VectorVertex> v = TakeVertices();
        ASSERT_FALSE(v.empty()) << c.frame;
        EXPECT_EQ(v[0].colour, colours[c.shown]) << c.frame;
    }
}

// The first mesh is pushed past one limit at a time and the second stays normal, so the test shows
// both what happens to the oversized mesh and that the subshape carries on after it.
TEST_F(VectorDrawTest, MeshesPastTheVertexLimitsAreSkippedOrCut) {
    // The smallest size past the limit, so a comparison that is off by one is caught.
    constexpr size_t kOver = VECTOR_SCRATCH_POINTS + 1;
    struct Case {
        const char* name;
        bool antiAlias;
        void (*shape)(VectorMesh* m);
        // Null means that the case must log nothing at all.
        const char* message;
        // What the oversized mesh still draws. It is 0 when the mesh is skipped whole, outline
        // included, and 9 when its two fill triangles and its outline triangle still draw.
        size_t firstMeshVertices;
    };
    const Case cases[] = {
        {"too many fill vertices", false, [](VectorMesh* m) { m->A.resize(kOver); }, "SWF/Vector subshape has too many verts!!\n", 0},
        {"too many fringe offsets", true, [](VectorMesh* m) { m->H.resize(kOver); },
         "SWF/Vector subshape has too many aa verts!!\n", 0},
        {"too many fringe offsets, anti-aliasing off", false, [](VectorMesh* m) { m->H.resize(kOver); }, nullptr,
         3 * 3},
        {"too many outline vertices are cut", false, [](VectorMesh* m) { m->E.resize(kOver); }, nullptr, 3 * 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto shape = ShapeOf({Square(0, 0, 10), Square(0, -1, 10)}, {0xFF000000u});
        shape->subshapes[0].fills.push_back(SolidFill(0xFFFFFFFFu));
        // Only the array's size changes. The triangles still index the original points at its
        // front, which is why the cut outline draws in full. The edit has to come before the shape
        // is moved into the sprite.
        c.shape(&shape->subshapes[0].meshes[0]);
        CSprite s;
        AddSwfFrame(s, {Place(AddShapeItem(s, std::move(shape)), 1)});
        // Set in both directions, because the switch keeps its value from the case before.
        Switch("draw_enable_swf_aa", c.antiAlias ? 1 : 0);
        // Cleared once per case and not per draw, so the count after the second draw is 2, which
        // shows that the message is repeated.
        lines.clear();
        for (int draw = 1; draw <= 2; ++draw) {
            s.DrawSWFFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
            // The second mesh has no outline: 6 fill vertices, plus 4 edges of 6 fringe vertices
            // when anti-aliasing is on, 30 in all.
            const size_t secondMesh = c.antiAlias ? 4 * 6 + 2 * 3 : 2 * 3;
            EXPECT_EQ(TakeVertices().size(), c.firstMeshVertices + secondMesh) << "the rest of the shape draws";
            if (c.message != nullptr) {
                EXPECT_EQ(Logged(c.message), size_t(draw)) << "once per draw";
            } else {
                EXPECT_TRUE(lines.empty());
            }
        }
    }
}

TEST_F(VectorDrawTest, VectorSpriteRampAndBitmapFillsWithoutTexturesDrawOnlyTheirOutlines) {
    // The meshes name fills 0 and 1, so the order in which the fills are pushed below decides
    // which square is the gradient and which the bitmap. Both outlines use line colour 0.
    auto shape = ShapeOf({Square(0, 0, 10), Square(1, 0, 10)}, {0xFF0000FFu});
    auto gradient = std::make_unique<VectorFill>();
    gradient->kind = VECTOR_FILL_GRADIENT;  // no baked colours, no page entry, no ramp
    auto bitmap = std::make_unique<VectorFill>();
    bitmap->kind = VECTOR_FILL_BITMAP;  // no dictionary in a vector sprite
    shape->subshapes[0].fills.push_back(std::move(gradient));
    shape->subshapes[0].fills.push_back(std::move(bitmap));
    CSprite s;
    MakeVectorSprite(s, std::move(shape), 10, 10);
    s.DrawVectorFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const std::vector<VectorVertex> v = TakeVertices();
    ASSERT_EQ(v.size(), 2u * 3) << "the two outlines only";
    for (const VectorVertex& d : v) EXPECT_EQ(d.colour, 0xFF0000FFu);
}

// The stencil states a draw ran with.
struct StencilStep {
    // With this false, ExpectSteps does not compare the function, the operation or the reference.
    bool enable;
    GfxComparison function;
    GfxStencilOp pass;
    uint32_t reference;
    bool coloursWritten;
    size_t vertices;
};

// Compares recorded draws with the expected steps one by one, in order. A wrong number of draws
// ends this helper before anything is indexed, but the calling test goes on.
void ExpectSteps(const std::vector<NullGfxDraw>& draws, const std::vector<StencilStep>& steps) {
    ASSERT_EQ(draws.size(), steps.size());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        const NullGfxDraw& d = draws[i];
        const StencilStep& s = steps[i];
        EXPECT_EQ(d.depthStencil.stencilEnable, s.enable);
        EXPECT_EQ(VerticesOf(d).size(), s.vertices);
        // Any non-zero write mask counts as writing colours, so a partial mask such as the 0x7 set
        // by the clip test passes as well.
        EXPECT_EQ(d.blend.renderTarget[0].renderTargetWriteMask != 0, s.coloursWritten);
        if (!s.enable) continue;
        EXPECT_EQ(d.depthStencil.frontFace.stencilFunc, s.function);
        EXPECT_EQ(d.depthStencil.frontFace.stencilPassOp, s.pass);
        EXPECT_EQ(d.stencilRef, s.reference);
        // A mask must leave no trace but the stencil: with colours off, depth writes have to be
        // off too, or the mask would hide items drawn later.
        if (!s.coloursWritten) {
            EXPECT_EQ(d.depthStencil.depthWriteMask, GfxDepthWriteMask::Zero);
        }
    }
}

// A mask adds 1 to the stencil where it covers, items inside draw where the stencil equals the
// number of open masks, and drawing the mask again subtracts the 1. A mask covers the depths after
// its own up to and including its clip depth.
TEST_F(VectorDrawTest, ClipMasksWriteTheStencilAndTakeItBackAndTheFrameRestoresItsStates) {
    constexpr auto Always = GfxComparison::Always, Equal = GfxComparison::Equal;
    constexpr auto Incr = GfxStencilOp::Incr, Decr = GfxStencilOp::Decr, Keep = GfxStencilOp::Keep;
    // The mask is one triangle's outline (3 vertices), the items whole
    // squares (9 vertices).
    CSprite s;
    // Fill index -1 leaves the mask only its outline triangle, so its draws are told from the
    // items' by vertex count.
    auto mask = ShapeOf({Square(-1, 0, 10)}, {0xFFFFFFFFu});
    const int32_t maskIndex = AddShapeItem(s, std::move(mask));
    const int32_t item = AddShapeItem(s, SolidSquare(0xFF808080u, 0xFF808080u, 10));
    AddSwfFrame(s, {Place(maskIndex, 2, 4), Place(item, 3), Place(item, 4), Place(item, 5)});
    AddSwfFrame(s, {Place(maskIndex, 1, 10), Place(maskIndex, 2, 5), Place(item, 3), Place(item, 6)});

    const int samplers[2] = {SS_ADDRESSU, SS_ADDRESSV};
    const int states[6] = {RS_STENCILREF, RS_STENCILENABLE, RS_STENCILFUNC, RS_STENCILPASS, RS_COLORWRITEENABLE,
                           RS_ZWRITEENABLE};
    // Two sampler values, then six render states in the order of the array above. The reference 6
    // also shows up in the first mask's draw: that draw compares with Always, so the old reference
    // is left standing until the items need theirs.
    const uint32_t before[8] = {0, 1, 6, 0, 4, 2, 0x7, 1};
    for (int i = 0; i < 2; ++i) RenderStateManager::SetSamplerState(0, samplers[i], before[i]);
    for (int i = 0; i < 6; ++i) RenderStateManager::SetRenderState(states[i], before[2 + i]);
    // Drops anything the state changes flushed, so that the first recorded draw is the frame's
    // first mask.
    Take();

    // One clip: depths 3 and 4 inside it (drawn as one batch), 5 after it.
    s.DrawSWFFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    ExpectSteps(Take(), {{true, Always, Incr, 6, false, 3},
                         {true, Equal, Keep, 1, true, 18},
                         {true, Always, Decr, 1, false, 3},
                         {false, Always, Keep, 0, true, 9}});
    // The frame has to put back what it found, or its stencil and write settings would leak into
    // whatever is drawn next.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RenderStateManager::GetSamplerState(0, samplers[i]), before[i]) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[2 + i]) << i;

    // Two nested clips: depth 3 under both, depth 6 under the outer only; the
    // outer one is taken off after the last item.
    s.DrawSWFFrame(1, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    // The inner mask ends at depth 5, so it is taken off before the item at depth 6, and the
    // reference falls from 2 to 1. The first step has reference 6 again because the previous frame
    // restored it.
    ExpectSteps(Take(), {{true, Always, Incr, 6, false, 3},
                         {true, Always, Incr, 1, false, 3},
                         {true, Equal, Keep, 2, true, 9},
                         {true, Always, Decr, 2, false, 3},
                         {true, Equal, Keep, 1, true, 9},
                         {true, Always, Decr, 1, false, 3}});
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RenderStateManager::GetSamplerState(0, samplers[i]), before[i]) << i;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RenderStateManager::GetRenderState(states[i]), before[2 + i]) << i;
}

// Solid fills have no texture of their own, but a game shader may sample one, so the vertices
// switch to the textured format and carry one fixed coordinate. That is the corner of the sprite's
// first page entry, or (0, 0) on the white texture when there is none.
TEST_F(VectorDrawTest, PlainVerticesUnderAGameShaderCarryTheSpritesTexture) {
    PreparedShader shader("u_Other");
    ASSERT_TRUE(shader.ok);
    // The white texture must exist before the case table is built, since the table stores its
    // pointer.
    GR_Texture_CreateWhite();
    ASSERT_NE(GR_WhiteTexture(), nullptr);
    std::vector<uint8_t> pixels(16 * 16 * 4, 255);
    const int32_t page = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    ASSERT_GE(page, 0);
    // The entry starts at (4, 2) on a 16 x 16 page, so the expected coordinates are 4 / 16 = 0.25
    // and 2 / 16 = 0.125.
    TexturePageEntry entry{4, 2, 8, 8, 0, 0, 8, 8, 8, 8, int16_t(page)};
    struct Case {
        const char* name;
        bool swf, shader, withEntry;
        GPUTexture* texture;
        float u, v;
    };
    GPUTexture* pageTexture = GR_Texture_GetD3D(page);
    const Case cases[] = {
        {"SWF without page entries: white", true, true, false, GR_WhiteTexture(), 0, 0},
        {"vector sprite without page entries: white", false, true, false, GR_WhiteTexture(), 0, 0},
        {"SWF: first page entry's corner", true, true, true, pageTexture, 4.0f / 16, 2.0f / 16},
        {"vector sprite: first page entry's corner", false, true, true, pageTexture, 4.0f / 16, 2.0f / 16},
        {"no game shader: untextured", true, false, true, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.shader) {
            shader.Apply();
        } else {
            // Removes the shader that the previous case applied, since the shader state carries
            // over from one case to the next.
            Shader_SetPending(nullptr);
            Shader_Apply();
        }
        Take();
        CSprite s;
        if (c.withEntry) s.frames = {&entry};
        if (c.swf) {
            AddSwfFrame(s, {Place(AddShapeItem(s, SolidSquare(0xFF00FF00u, 0xFF00FF00u, 4)), 1)});
            s.DrawSWFFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        } else {
            MakeVectorSprite(s, SolidSquare(0xFF00FF00u, 0xFF00FF00u, 4), 4, 4);
            s.DrawVectorFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
        }
        const std::vector<NullGfxDraw> draws = Take();
        // The entry is a local of the test, so the sprite lets go of it before its own destruction
        // and before the ASSERT below can leave the function.
        s.frames.clear();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].stride, uint32_t(c.texture != nullptr ? VERTEX_FORMAT_TEX_COLOUR_POS : VERTEX_FORMAT_POS_COLOUR));
        // Untextured vertices do not read the unit, which keeps whatever
        // was bound before.
        if (c.texture != nullptr) {
            EXPECT_EQ(draws[0].textures[0], ResourceId(c.texture));
        }
        // All vertices share the one coordinate. For the untextured case VerticesOf leaves u and v
        // at 0, which matches the zeros in the table.
        for (const VectorVertex& d : VerticesOf(draws[0])) {
            EXPECT_FLOAT_EQ(d.u, c.u);
            EXPECT_FLOAT_EQ(d.v, c.v);
            EXPECT_EQ(d.colour, 0xFF00FF00u);
        }
    }
    GR_Texture_Unload(page);
}

// Gradients map shape units -16384..16384 onto 0..1, so 10 becomes 10 / 32768 + 0.5. Bitmaps
// divide by the texture's size, so 10 on the 4 x 2 texture becomes 2.5 and 5. Those lie outside
// 0..1, where wrapping and clamping differ.
TEST_F(VectorDrawTest, TexturedFillsMapShapePositionsOntoTheirTextures) {
    std::vector<uint8_t> pixels(4 * 2 * 4, 255);
    const int32_t own = GR_Texture_Create(4, 2, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
    ASSERT_GE(own, 0);
    struct Case {
        const char* name;
        uint32_t kind, fillMode;
        // With -1 the bitmap uses its own texture. Entry 3 does not exist because the sprite has
        // no page entries.
        int32_t bitmapPageEntry;  // -2: a gradient with its own ramp
        bool drawn;
        GfxTextureAddress address;
        float u, v;  // at the square's corner (10, 10)
    };
    const Case cases[] = {
        {"linear ramp", VECTOR_FILL_GRADIENT, 0, -2, true, GfxTextureAddress::Clamp, 10.0f / 32768 + 0.5f,
         10.0f / 32768 + 0.5f},
        {"own bitmap, fill mode 0 wraps", VECTOR_FILL_BITMAP, 0, -1, true, GfxTextureAddress::Wrap, 10.0f / 4,
         10.0f / 2},
        {"own bitmap, fill mode 2 wraps", VECTOR_FILL_BITMAP, 2, -1, true, GfxTextureAddress::Wrap, 10.0f / 4,
         10.0f / 2},
        {"own bitmap, fill mode 1 clamps", VECTOR_FILL_BITMAP, 1, -1, true, GfxTextureAddress::Clamp, 10.0f / 4,
         10.0f / 2},
        {"bitmap by a page entry that is not there", VECTOR_FILL_BITMAP, 0, 3, false, GfxTextureAddress::Wrap, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSprite s;
        SWFItem bitmap;
        bitmap.kind = SWF_ITEM_BITMAP;
        bitmap.bitmap.textureId = own;
        bitmap.bitmap.pageEntry = c.bitmapPageEntry;
        // The bitmap takes dictionary index 0, which the fill refers to below. The shape is added
        // after it and gets index 1.
        s.swfShapes.push_back(std::move(bitmap));
        // The textured square, then a solid one the same subshape draws
        // after it unless a missing page entry ends the subshape.
        auto shape = ShapeOf({Square(0, -1, 10), Square(1, -1, 10)}, {});
        auto fill = std::make_unique<VectorFill>();
        fill->kind = c.kind;
        fill->fillMode = c.fillMode;
        fill->dictionaryIndex = 0;
        if (c.kind == VECTOR_FILL_GRADIENT) {
            fill->stops = {{0, 0xFF0000FFu}, {255, 0xFFFF0000u}};
            // The ramp is made from the stops, so they must be set first.
            VectorFill_MakeRamp(fill.get());
        }
        // Read here because the fill is moved into the shape on the next line, after which the
        // pointer is null.
        GPUTexture* expected = c.kind == VECTOR_FILL_GRADIENT ? fill->rampTexture : GR_Texture_GetD3D(own);
        shape->subshapes[0].fills.push_back(std::move(fill));
        shape->subshapes[0].fills.push_back(SolidFill(0xFFFFFFFFu));
        AddSwfFrame(s, {Place(AddShapeItem(s, std::move(shape)), 1)});
        s.DrawSWFFrame(0, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
        const std::vector<NullGfxDraw> draws = Take();
        if (!c.drawn) {
            EXPECT_TRUE(draws.empty());
            s.swfShapes[0].bitmap.textureId = -1;  // the test's, not the sprite's
            continue;
        }
        // The solid square has another vertex format and no texture, so it can't share a batch
        // with the textured one.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_EQ(draws[0].textures[0], ResourceId(expected));
        EXPECT_EQ(draws[0].samplers[0].addressU, c.address);
        EXPECT_EQ(draws[0].samplers[0].addressV, c.address);
        const std::vector<VectorVertex> v = VerticesOf(draws[0]);
        ASSERT_EQ(v.size(), 6u);
        // Triangle (0, 1, 2): its third corner is (10, 10); one colour, the
        // effective multipliers (alpha 128) over no addends.
        EXPECT_FLOAT_EQ(v[2].u, c.u);
        EXPECT_FLOAT_EQ(v[2].v, c.v);
        // Alpha 0.5 of the multiplier 256 is 128, or 0x80, where a solid fill would get 127.
        EXPECT_EQ(v[2].colour, 0x80FFFFFFu);
        EXPECT_EQ(draws[1].stride, uint32_t(VERTEX_FORMAT_POS_COLOUR));
        // The texture is shared by the cases and belongs to the test, so the sprite gives it up
        // before it is destroyed. The unload after the loop then frees it once.
        s.swfShapes[0].bitmap.textureId = -1;
    }
    GR_Texture_Unload(own);
}

// Runs the same calls on a sprite of each kind, so the general drawing entry points must treat the
// two alike: 9 vertices per square drawn, and the same positions.
TEST_F(VectorDrawTest, SpriteDrawingReachesBothVectorKinds) {
    CSprite vector;
    MakeVectorSprite(vector, SolidSquare(0xFF0000FFu, 0xFF0000FFu, 10), 10, 10);
    // The square's far corner is about 14.14 from the origin, so a radius of 15 covers it. At
    // (500, 500) the circle is far outside the 64 x 48 view.
    vector.cullRadius = 15;
    CSprite swf;
    AddSwfFrame(swf, {Place(AddShapeItem(swf, SolidSquare(0xFF0000FFu, 0xFF0000FFu, 10)), 1)});
    // AddSwfFrame does not set a size, unlike MakeVectorSprite. Stretching and tiling need it to
    // work out their scale and step.
    swf.width = swf.height = 10;
    swf.cullRadius = 15;
    for (CSprite* s : {&vector, &swf}) {
        SCOPED_TRACE(s->type);
        s->Draw(0, 20, 20, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(TakeVertices().size(), 9u);
        s->Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);
        EXPECT_TRUE(TakeVertices().empty()) << "culled";
        s->DrawSimple(0, 20, 20);
        EXPECT_EQ(TakeVertices().size(), 9u);
        s->DrawStretched(0, 5, 6, 20, 30, 0xFFFFFF, 1);
        std::vector<VectorVertex> v = TakeVertices();
        ASSERT_EQ(v.size(), 9u);
        // The scales are 20 / 10 = 2 and 30 / 10 = 3, which puts the far corner at 5 + 20 = 25 and
        // 6 + 30 = 36.
        EXPECT_FLOAT_EQ(v[2].x, 25) << "scaled to the width asked for";
        EXPECT_FLOAT_EQ(v[2].y, 36);
        // Tiles of 10 x 10 over a 30 x 20 area from (3, 4): columns at -7, 3,
        // 13, 23 and rows at -6, 4, 14.
        s->DrawTiled(0, 3, 4, 1, 1, true, true, 0, 0, 30, 20, 0xFFFFFF, 1);
        v = TakeVertices();
        // Four columns by three rows. Tiling steps back from the position until the area's left
        // and top edges are covered, and stops once 23 + 10 and 14 + 10 pass 30 and 20. Tile 11 is
        // the last one, at (23, 14).
        ASSERT_EQ(v.size(), 9u * 4 * 3);
        EXPECT_FLOAT_EQ(v[0].x, -7);
        EXPECT_FLOAT_EQ(v[0].y, -6);
        EXPECT_FLOAT_EQ(v[9 * 11].x, 23);
        EXPECT_FLOAT_EQ(v[9 * 11].y, 14);
        // An axis that is not tiled draws one tile at the position.
        s->DrawTiled(0, 3, 4, 1, 1, true, false, 0, 0, 30, 20, 0xFFFFFF, 1);
        v = TakeVertices();
        ASSERT_EQ(v.size(), 9u * 4);
        EXPECT_FLOAT_EQ(v[0].y, 4);
        // A tile of width 0 would never advance across the area, so the call has to return without
        // drawing.
        s->DrawTiled(0, 3, 4, 0, 1, true, true, 0, 0, 30, 20, 0xFFFFFF, 1);
        EXPECT_TRUE(TakeVertices().empty()) << "scale 0";
    }
}

}  // namespace

}  // namespace vector_draw_tests
