// Tests of the clear on the null device: whole targets through the device's
// clear calls, smaller viewports through a quad that touches only the
// viewport and leaves the game's states, matrices and targets as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "gfx_test_support.h"

namespace {

// Binds one 16 by 16 colour target and a depth target, under a viewport of the same size. In that
// state GR_Clear uses the device's clear calls; a test shrinks the remembered viewport to get the
// quad instead. The other three colour targets are created but left for the tests to bind.
class ClearTest : public NullDeviceTest {
protected:
    GPUTexture* colour[4] = {};
    GPUTexture* depth = nullptr;

    void SetUp() override {
        NullDeviceTest::SetUp();
        for (GPUTexture*& target : colour) {
            target = GPUTexture_Create(16, 16, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8);
            textures.push_back(target);
        }
        depth = GPUTexture_Create(16, 16, 0, TEXCREATE_DEPTH, TEXFMT_DEPTH24_STENCIL8);
        textures.push_back(depth);
        GR_SetRenderTarget(0, colour[0], depth);
        g_RememberedViewport = GfxIntRect{0, 0, 16, 16};
        // Empties the record, so that the counts in the tests leave out whatever the setup caused.
        device->ClearRecord();
    }

    void TearDown() override {
        // Has to come before the base class tears down: a test may end with targets bound several
        // levels up the stack.
        GR_ResetRenderTargetStack();
        NullDeviceTest::TearDown();
    }
};

TEST_F(ClearTest, FullViewportUsesTheDeviceClears) {
    struct FullCase {
        uint32_t flags;
        size_t colourClears;
        bool depthClear;
        uint32_t depthFlags;
    };
    // Flag 1 asks for colour, 2 for depth and 4 for stencil. So 7 gives a colour clear plus a
    // depth-stencil clear with both device flags, and 0 gives no clear at all.
    const FullCase cases[] = {
        {1, 1, false, 0},
        {2, 0, true, GFX_CLEAR_DEPTH},
        {4, 0, true, GFX_CLEAR_STENCIL},
        {7, 1, true, GFX_CLEAR_DEPTH | GFX_CLEAR_STENCIL},
        {0, 0, false, 0},
    };
    for (const FullCase& c : cases) {
        device->ClearRecord();
        // The colour has alpha in its top byte and red in its lowest: 0x80FF4000 is alpha 128,
        // blue 255, green 64 and red 0, which the device receives as fractions of 255.
        GR_Clear(0x80FF4000u, 0.5f, 3, c.flags);
        size_t colourClears = 0;
        bool depthClear = false;
        for (const NullGfxClear& clear : device->Clears()) {
            if (!clear.depthStencil) {
                ++colourClears;
                EXPECT_EQ(clear.resource, ResourceId(colour[0]));
                EXPECT_FLOAT_EQ(clear.rgba[0], 0.0f);
                EXPECT_FLOAT_EQ(clear.rgba[1], 64.0f / 255.0f);
                EXPECT_FLOAT_EQ(clear.rgba[2], 1.0f);
                EXPECT_FLOAT_EQ(clear.rgba[3], 128.0f / 255.0f);
            } else {
                depthClear = true;
                EXPECT_EQ(clear.flags, c.depthFlags);
                EXPECT_EQ(clear.depth, 0.5f);
                EXPECT_EQ(clear.stencil, 3);
            }
        }
        EXPECT_EQ(colourClears, c.colourClears) << c.flags;
        EXPECT_EQ(depthClear, c.depthClear) << c.flags;
        EXPECT_TRUE(device->Draws().empty());
    }
    // The last case cleared nothing, and the colour is still remembered.
    EXPECT_EQ(GR_LastClearColour(), 0x80FF4000u);
}

TEST_F(ClearTest, FullViewportClearsEveryBoundTarget) {
    // Slot 0 is bound by SetUp, so these three make four targets, and one GR_Clear is expected to
    // clear them in slot order.
    for (int slot = 1; slot < 4; ++slot) GR_SetRenderTarget(slot, colour[slot], nullptr);
    device->ClearRecord();
    GR_Clear(0xFF000000u, 1.0f, 0, 1);
    ASSERT_EQ(device->Clears().size(), 4u);
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(device->Clears()[slot].resource, ResourceId(colour[slot]));
}

TEST_F(ClearTest, WithoutADepthTargetDepthAndStencilDoNothing) {
    // Binding slot 0 again with no depth texture removes the depth target.
    GR_SetRenderTarget(0, colour[0], nullptr);
    device->ClearRecord();
    // Flags 6 are depth and stencil without colour, so nothing is left to clear, and no quad may
    // be drawn in place of the clear.
    GR_Clear(0, 1.0f, 0, 6);
    EXPECT_TRUE(device->Clears().empty());
    EXPECT_TRUE(device->Draws().empty());
}

TEST_F(ClearTest, SmallerViewportDrawsAQuadWithItsOwnStates) {
    // Covers a quarter of the target. A device clear would wipe the rest too, which is why a quad
    // is drawn here.
    g_RememberedViewport = GfxIntRect{0, 0, 8, 8};
    Matrix4 world = Matrix_Identity();
    // A shift of 5 along x serves as a marker: the quad must be drawn without it, and the game's
    // next draw must have it again.
    world.m[3][0] = 5.0f;
    GR_SetMatrix(MATRIX_WORLD, world);
    // Mode 2 shows up as Back in the later draw, whereas the quad must not be culled at all.
    RenderStateManager::SetRenderState(RS_CULLMODE, 2);
    device->ClearRecord();

    GR_Clear(0xFF0000FFu, 0.25f, 9, 7);
    EXPECT_TRUE(device->Clears().empty());
    ASSERT_EQ(device->Draws().size(), 1u);
    const NullGfxDraw& quad = device->Draws()[0];
    EXPECT_EQ(quad.topology, GfxPrimitiveTopology::TriangleStrip);
    EXPECT_EQ(quad.vertexCount, 4u);
    EXPECT_EQ(quad.stride, 16u);
    EXPECT_FALSE(quad.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(quad.blend.renderTarget[0].renderTargetWriteMask, GFX_COLOR_WRITE_ALL);
    EXPECT_EQ(quad.rasterizer.cullMode, GfxCullMode::None);
    EXPECT_TRUE(quad.depthStencil.depthEnable);
    // The test always passes, so the clear depth is written whatever the depth buffer held before.
    EXPECT_EQ(quad.depthStencil.depthFunc, GfxComparison::Always);
    EXPECT_EQ(quad.depthStencil.depthWriteMask, GfxDepthWriteMask::All);
    EXPECT_TRUE(quad.depthStencil.stencilEnable);
    // Replace writes the reference value, here the 9 passed as the clear's stencil.
    EXPECT_EQ(quad.depthStencil.frontFace.stencilPassOp, GfxStencilOp::Replace);
    EXPECT_EQ(quad.stencilRef, 9u);
    EXPECT_EQ(quad.depthTarget, ResourceId(depth));
    // The corners, at the clear depth and colour, under identity matrices.
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        float v[3];
        uint32_t c;
        // A vertex takes 16 bytes: three floats of position, then the packed colour at byte 12.
        std::memcpy(v, quad.vertices.data() + i * 16, 12);
        std::memcpy(&c, quad.vertices.data() + i * 16 + 12, 4);
        EXPECT_EQ(v[0], corners[i][0]);
        EXPECT_EQ(v[1], corners[i][1]);
        EXPECT_EQ(v[2], 0.25f);
        EXPECT_EQ(c, 0xFF0000FFu);
    }
    Matrix4 wvp;
    // The combined matrix is the 64 bytes from byte 128 of the first vertex constant buffer. Its
    // element [3][0] is the shift along x.
    std::memcpy(&wvp, quad.vsConstants[0].data() + 128, 64);
    EXPECT_EQ(wvp.m[3][0], 0.0f);

    // Afterwards the game's states and matrices draw again.
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    std::memset(at, 0, 16);
    GR_FlushVerts();
    ASSERT_EQ(device->Draws().size(), 2u);
    const NullGfxDraw& after = device->Draws()[1];
    // Blending, culling and the depth and stencil switches are those the game had before the
    // clear, not the quad's.
    EXPECT_TRUE(after.blend.renderTarget[0].blendEnable);
    EXPECT_EQ(after.rasterizer.cullMode, GfxCullMode::Back);
    EXPECT_FALSE(after.depthStencil.depthEnable);
    EXPECT_FALSE(after.depthStencil.stencilEnable);
    std::memcpy(&wvp, after.vsConstants[0].data() + 128, 64);
    EXPECT_EQ(wvp.m[3][0], 5.0f);
}

TEST_F(ClearTest, QuadWritesOnlyWhatTheFlagsAsk) {
    g_RememberedViewport = GfxIntRect{2, 2, 8, 8};
    GR_Clear(0, 1.0f, 0, 2);
    ASSERT_EQ(device->Draws().size(), 1u);
    // With flag 2 alone the quad still covers the viewport, but a write mask of 0 leaves the
    // colours untouched.
    EXPECT_EQ(device->Draws()[0].blend.renderTarget[0].renderTargetWriteMask, 0);
    EXPECT_TRUE(device->Draws()[0].depthStencil.depthEnable);
    EXPECT_FALSE(device->Draws()[0].depthStencil.stencilEnable);
}

TEST_F(ClearTest, QuadClearsEachTargetAloneAndRestoresTheTargets) {
    GR_SetRenderTarget(1, colour[1], nullptr);
    g_RememberedViewport = GfxIntRect{0, 0, 4, 4};
    device->ClearRecord();
    GR_Clear(0xFFFFFFFFu, 1.0f, 0, 3);
    ASSERT_EQ(device->Draws().size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // A quad writes to slot 0 only, so the targets are bound there one after the other with
        // slot 1 empty. Two bound targets therefore take two draws.
        EXPECT_EQ(device->Draws()[i].renderTargets[0], ResourceId(colour[i]));
        EXPECT_EQ(device->Draws()[i].renderTargets[1], 0u);
    }
    EXPECT_EQ(device->Draws()[0].depthTarget, ResourceId(depth));
    // The temporary bindings leave no level behind on the stack, and both slots hold the game's
    // targets again.
    EXPECT_EQ(GR_RenderTargetLevel(), 0);
    EXPECT_EQ(GR_GetRenderTargetSlot(0), colour[0]);
    EXPECT_EQ(GR_GetRenderTargetSlot(1), colour[1]);
}

// With every level of the target stack in use the targets are cleared one
// by one on the current level, and its bindings are put back afterwards.
TEST_F(ClearTest, QuadWithTheTargetStackFullPutsTheBindingsBack) {
    // Eight pushes fit and the ninth is refused, so GR_Clear has no free level on which to bind
    // its single targets.
    for (int level = 0; level < 8; ++level) ASSERT_TRUE(GR_PushRenderTargets());
    ASSERT_FALSE(GR_PushRenderTargets());
    // Made after the pushes, so this binding belongs to level 8, the level that the clear must
    // borrow and restore.
    GR_SetRenderTarget(1, colour[1], nullptr);
    g_RememberedViewport = GfxIntRect{0, 0, 4, 4};
    device->ClearRecord();
    GR_Clear(0xFFFFFFFFu, 1.0f, 0, 1);
    ASSERT_EQ(device->Draws().size(), 2u);
    EXPECT_EQ(device->Draws()[1].renderTargets[0], ResourceId(colour[1]));
    EXPECT_EQ(GR_RenderTargetLevel(), 8);
    EXPECT_EQ(GR_GetRenderTargetSlot(0), colour[0]);
    EXPECT_EQ(GR_GetRenderTargetSlot(1), colour[1]);
    // Slots 0 to 3 hold the colour targets, and slot 4 returns the depth target.
    EXPECT_EQ(GR_GetRenderTargetSlot(4), depth);
    // The next draw goes to both targets again.
    void* at = GR_AllocVerts(PRIM_POINTLIST, nullptr, VERTEX_FORMAT_POS_COLOUR, 1);
    std::memset(at, 0, 16);
    GR_FlushVerts();
    // Checks the device as well as the bookkeeping: the slots could read correctly while the last
    // quad's single target was still bound.
    EXPECT_EQ(device->Draws().back().renderTargets[0], ResourceId(colour[0]));
    EXPECT_EQ(device->Draws().back().renderTargets[1], ResourceId(colour[1]));
}

}  // namespace
