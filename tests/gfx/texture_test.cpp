// Textures on the null device: creation and the zero-filled CPU pixels, the
// copy into them with edge extension, mip chains by mip mode, the stage
// bindings and the render-target stack with its refusals, and release.
#include <cstring>

#include "runner/gfx/render_state.h"
#include "tests/gfx/device_test_support.h"

namespace {

using TextureTest = RunnerDeviceTest;

// Rows are taken as packed, width pixels of four bytes each, so with width 4 the pixel (1, 2)
// starts at byte (2 * 4 + 1) * 4 = 36. The copy needs no alignment, and nothing is bounds-checked:
// x and y must lie inside the image.
uint32_t Pixel(const std::vector<uint8_t>& bytes, int width, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + (size_t(y) * width + x) * 4, 4);
    return value;
}

TEST_F(TextureTest, CreationFlagsDecidePixelsSizeAndKind) {
    Start();
    struct Case {
        const char* name;
        int width, height;
        uint32_t flags;
        int wantWidth, wantHeight, wantMips;
        size_t pixelBytes;
        uint32_t wantFlags;
    };
    // Each texture is asked for a mip hint of 3. Targets and depth textures come back with a hint
    // of 0 and no CPU pixels. Only the textures with CPU pixels are clamped, here from 20000 to
    // 16384. A zero width also zeroes the height, yet the hint survives.
    const Case cases[] = {
        {"plain", 8, 4, 0, 8, 4, 3, 8 * 4 * 4, 0},
        {"clamped to the maximum size", 20000, 2, 0, 16384, 2, 3, 16384 * 2 * 4, 0},
        {"render target keeps its size", 20000, 2, TEXCREATE_RENDER_TARGET, 20000, 2, 0, 0, 0},
        {"depth", 8, 4, TEXCREATE_DEPTH, 8, 4, 0, 0, GPUTEX_DEPTH},
        {"target with the depth bit is a target", 8, 4, TEXCREATE_RENDER_TARGET | TEXCREATE_DEPTH, 8, 4, 0, 0, 0},
        {"marked and kept", 8, 4, TEXCREATE_MARK_MIPS | TEXCREATE_KEEP_ON_FLUSH, 8, 4, 3, 8 * 4 * 4,
         GPUTEX_MARKED_FOR_MIPS | GPUTEX_KEEP_ON_FLUSH},
        {"empty", 0, 4, 0, 0, 0, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPUTexture* t = GPUTexture_Create(c.width, c.height, 3, c.flags, TEXFMT_RGBA8);
        EXPECT_EQ(t->width, c.wantWidth);
        EXPECT_EQ(t->height, c.wantHeight);
        EXPECT_EQ(t->mipHint, c.wantMips);
        EXPECT_EQ(t->pixels.size(), c.pixelBytes);
        // Compared whole rather than bit by bit, so a stray extra flag fails too.
        EXPECT_EQ(t->flags, c.wantFlags);
        // Pixels nobody wrote are zero, not whatever the allocator held.
        for (uint8_t b : t->pixels) ASSERT_EQ(b, 0);
        GR_Texture_Release(t);
    }
}

TEST_F(TextureTest, UnwrittenPlainTextureUploadsZeros) {
    Start();
    // R32F takes four bytes a pixel like RGBA8, hence the 4 * 4 * 4 = 64 bytes expected back from
    // the device.
    GPUTexture* t = GPUTexture_Create(4, 4, 0, 0, TEXFMT_R32F);
    GPUTexture_MakeReady(t, false, 0);
    ASSERT_NE(t->d3d, nullptr);
    std::vector<uint8_t> level = Device().Contents(t->d3d->texture.get(), 0);
    ASSERT_EQ(level.size(), 4u * 4u * 4u);
    for (uint8_t b : level) EXPECT_EQ(b, 0);
    GR_Texture_Release(t);
}

TEST_F(TextureTest, CopySurfaceExtendsTheImageByOnePixel) {
    Start();
    GPUTexture* t = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
    const uint32_t src[4] = {0x11, 0x22, 0x33, 0x44};  // 2 x 2
    ASSERT_TRUE(Graphics::CopySurface(t, 2, 2, src, sizeof src, TEXFMT_RGBA8));
    // Column 2 repeats column 1 and row 2 repeats row 1, so the corner (2, 2) gets 0x44. The
    // extension stops after one pixel: column 3 and row 3 keep the zeros they were created with.
    const uint32_t want[4][4] = {
        {0x11, 0x22, 0x22, 0}, {0x33, 0x44, 0x44, 0}, {0x33, 0x44, 0x44, 0}, {0, 0, 0, 0}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(Pixel(t->pixels, 4, x, y), want[y][x]) << x << "," << y;
    }
    EXPECT_FALSE(Graphics::CopySurface(t, 2, 2, src, sizeof src, TEXFMT_R32F));
    EXPECT_TRUE(Logged("Graphics::CopySurface - source buffer does not match format of destination texture"));
    // A 2 x 2 image of four-byte pixels needs 16 bytes, so 8 are refused.
    EXPECT_FALSE(Graphics::CopySurface(t, 2, 2, src, 8, TEXFMT_RGBA8));
    EXPECT_TRUE(Logged("Graphics::CopySurface - source buffer does not have enough data for specified width/height"));
    // A resident texture gets the whole block at once.
    GPUTexture_MakeReady(t, false, 0);
    // Cleared after the texture is made resident, so the count below covers the second copy alone.
    Device().ClearRecord();
    ASSERT_TRUE(Graphics::CopySurface(t, 2, 2, src, sizeof src, TEXFMT_RGBA8));
    EXPECT_EQ(Device().CountOf(NullGfxCall::UpdateSubresource), 1u);
    GR_Texture_Release(t);
}

TEST_F(TextureTest, MipChainFollowsMipModeMarkAndHint) {
    Start();
    struct Step {
        int mode;
        uint32_t levels;
    };
    struct Case {
        const char* name;
        bool marked;
        int hint;
        std::vector<Step> steps;
    };
    // Mode 0 gives one level, mode 1 a chain for any texture, mode 2 a chain only for a marked
    // one. A hint of 3 means three levels below the base, 4 in all. Without a hint the chain runs
    // down to 1 x 1: 64, 32, 16, 8, 4, 2, 1 is 7 levels. Mode -1 after mode 1 still shows those 7.
    const Case cases[] = {
        {"marked, hint 3", true, 3, {{2, 4}, {0, 1}, {1, 4}}},
        {"not marked, hint 3", false, 3, {{2, 1}, {1, 4}, {2, 1}}},
        {"not marked, no hint", false, 0, {{1, 7}, {-1, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GPUTexture* t = GPUTexture_Create(64, 64, c.hint, c.marked ? TEXCREATE_MARK_MIPS : 0, TEXFMT_RGBA8);
        for (const Step& s : c.steps) {
            // The steps share one texture, so a change of mode has to replace a chain that is
            // already on the device. Their order within a case therefore matters.
            GPUTexture_MakeReady(t, true, s.mode);
            ASSERT_NE(t->d3d, nullptr);
            EXPECT_EQ(t->d3d->desc.mipLevels, s.levels) << "mode " << s.mode;
            EXPECT_EQ((t->flags & GPUTEX_HAS_MIPS) != 0, s.levels > 1);
        }
        GR_Texture_Release(t);
    }
}

TEST_F(TextureTest, ThinImageMipsAverageNeighbourPairs) {
    Start();
    GPUTexture* t = GPUTexture_Create(256, 1, 0, 0, TEXFMT_RGBA8);
    for (int x = 0; x < 256; ++x) {
        uint8_t* p = t->pixels.data() + x * 4;
        p[0] = uint8_t(x);
        p[1] = uint8_t(255 - x);
        p[2] = uint8_t(x * 3);
        p[3] = uint8_t(x | 1);  // odd alphas show the two truncated halves
    }
    GPUTexture_MakeReady(t, false, 1);
    ASSERT_NE(t->d3d, nullptr);
    // Widths 256, 128 and so on down to 1 make nine levels; the height is 1 throughout, so only
    // horizontal neighbours can be averaged.
    ASSERT_EQ(t->d3d->desc.mipLevels, 9u);
    // Each level is checked against the one above it, not against the base, because the rounding
    // losses add up on the way down.
    std::vector<uint8_t> previous = t->pixels;
    for (uint32_t level = 1; level < 9; ++level) {
        std::vector<uint8_t> bytes = Device().Contents(t->d3d->texture.get(), level);
        uint32_t width = 256u >> level;
        ASSERT_EQ(bytes.size(), size_t(width) * 4) << "level " << level;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* a = previous.data() + 2 * x * 4;
            const uint8_t* b = a + 4;
            // The sum must be wider than a byte: pixels 84 and 85 hold 252 and 255 in the third
            // channel, which add to 507 and halve to 253.
            for (int c = 0; c < 3; ++c) ASSERT_EQ(bytes[x * 4 + c], (a[c] + b[c]) / 2);
            // Alpha is halved before adding. Pixels 0 and 1 both have alpha 1, which gives 0 + 0 =
            // 0, where the colour formula would give 1.
            ASSERT_EQ(bytes[x * 4 + 3], a[3] / 2 + b[3] / 2);
        }
        previous = bytes;
    }
    GR_Texture_Release(t);
}

TEST_F(TextureTest, RenderTargetStackLimitsAndRefusals) {
    Start();
    GPUTexture* surface = GPUTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8);
    EXPECT_FALSE(GR_SetRenderTarget(4, surface, nullptr));

    // At level 0 a target may be bound as a texture.
    ASSERT_TRUE(GR_SetRenderTarget(0, surface, nullptr));
    GR_SetTexture(1, surface);
    EXPECT_EQ(GR_GetStageTexture(1), surface);
    GR_SetTexture(1, nullptr);

    // Above level 0 the depth slot (the colour texture itself) is found first.
    ASSERT_TRUE(GR_PushRenderTargets());
    // The log is emptied before each refusal so that a match can only come from the call that
    // follows.
    lines.clear();
    GR_SetTexture(1, surface);
    EXPECT_EQ(GR_GetStageTexture(1), nullptr);
    EXPECT_TRUE(Logged("Trying to set texture that is also bound as depth buffer - bailing..."));
    // A depth texture of its own takes the surface out of the depth slot, so the next bind gets
    // past that check and meets the one for colour targets, which has a different message.
    GPUTexture* depth = GPUTexture_Create(8, 8, 0, TEXCREATE_DEPTH, TEXFMT_DEPTH24_STENCIL8);
    ASSERT_TRUE(GR_SetRenderTarget(0, surface, depth));
    lines.clear();
    GR_SetTexture(1, surface);
    EXPECT_TRUE(Logged("Trying to set texture that is also bound as surface - bailing..."));

    // Freeing a current target is refused with a runtime error.
    lines.clear();
    // The refused release leaves the surface alive and bound, so it still has to be released at
    // the end of the test.
    GR_Texture_Release(surface);
    EXPECT_TRUE(Logged("Cannot free this surface - call surface_reset_target before calling surface_free"));
    EXPECT_EQ(GR_GetRenderTargetSlot(0), surface);

    // Levels 1 to 8 exist; a ninth push is refused.
    int pushes = 0;
    while (GR_PushRenderTargets()) ++pushes;
    EXPECT_EQ(GR_RenderTargetLevel(), 8);
    // The earlier push already reached level 1, so seven more succeed and the next one ends the
    // loop.
    EXPECT_EQ(pushes, 7);
    while (GR_RenderTargetLevel() > 0) GR_PopRenderTargets();
    // Popping at level 0 reports success and stays at level 0.
    EXPECT_TRUE(GR_PopRenderTargets());
    EXPECT_EQ(GR_RenderTargetLevel(), 0);
    // The surface has been the level 0 target since the start of the test; it must be unbound here
    // or its release would be refused again.
    ASSERT_TRUE(GR_SetRenderTarget(0, nullptr, nullptr));
    GR_Texture_Release(surface);
    GR_Texture_Release(depth);
}

// The last frame's picture, drawn from as a texture, becomes the next
// frame's target: a state saved and restored while drawing into it (as a
// background layer's fill does) leaves it unbound, quietly.
TEST_F(TextureTest, AStateRestoreDoesNotBindBackATextureThatBecameTheTarget) {
    Start();
    GPUTexture* surface = GPUTexture_Create(8, 8, 0, TEXCREATE_RENDER_TARGET, TEXFMT_RGBA8);
    GR_SetTexture(0, surface);
    ASSERT_TRUE(GR_PushRenderTargets());
    ASSERT_TRUE(GR_SetRenderTarget(0, surface, nullptr));
    // Becoming the target already takes the texture off its stage, before any state is saved.
    EXPECT_EQ(GR_GetStageTexture(0), nullptr);
    lines.clear();
    RenderStateManager::PushState();
    // A different texture is bound so that restoring the state has a change to undo on this stage.
    GR_SetTexture(0, GR_WhiteTexture());
    RenderStateManager::PopState(true);
    // Both refusal messages end in this word, so neither the depth nor the colour check may have
    // fired.
    EXPECT_FALSE(Logged("bailing")) << "nothing tries to bind the target";
    EXPECT_EQ(GR_GetStageTexture(0), nullptr);
    // The surface is a target only on the pushed level, so popping it is enough to allow the
    // release.
    GR_PopRenderTargets();
    GR_Texture_Release(surface);
}

TEST_F(TextureTest, EngineTargetMayBeFreedWhileBound) {
    Start();
    GR_BeginFrame();
    ASSERT_EQ(GR_GetRenderTargetSlot(0), GR_EngineTarget());
    lines.clear();
    // Unlike an ordinary surface, the engine target is released while current, and both its slot
    // and the global pointer are cleared.
    GR_Texture_Release(GR_EngineTarget());
    EXPECT_EQ(GR_EngineTarget(), nullptr);
    EXPECT_EQ(GR_GetRenderTargetSlot(0), nullptr);
    EXPECT_FALSE(Logged("Cannot free this surface"));
    // Made again before the frame that began with it is ended.
    GR_CreateEngineTarget();
    GR_EndFrame(false);
}

TEST_F(TextureTest, FlushDropsDeviceObjectsAndBindingMakesThemAgain) {
    Start();
    GPUTexture* t = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
    // Zeroed so that the counts below start from this test's own binds.
    GR_ResetTextureSwapCount();
    GR_SetTexture(0, t);
    EXPECT_TRUE(t->flags & GPUTEX_RESIDENT);
    EXPECT_EQ(GR_TextureSwapCount(), 1);
    GR_SetTexture(0, t);  // already bound: nothing
    EXPECT_EQ(GR_TextureSwapCount(), 1);
    GR_Texture_Flush(t);
    EXPECT_EQ(t->d3d, nullptr);
    EXPECT_FALSE(t->flags & GPUTEX_RESIDENT);
    // The stage forgot the flushed texture, so binding it again makes it.
    GR_SetTexture(0, t);
    EXPECT_NE(t->d3d, nullptr);
    EXPECT_EQ(GR_GetStageTexture(0), t);
    // Releasing it unbinds the stage, which then shows the white texture.
    GR_Texture_Release(t);
    EXPECT_EQ(GR_GetStageTexture(0), nullptr);

    GPUTexture* kept = GPUTexture_Create(4, 4, 0, TEXCREATE_KEEP_ON_FLUSH, TEXFMT_RGBA8);
    GPUTexture* dropped = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
    GPUTexture_MakeReady(kept, false, 0);
    GPUTexture_MakeReady(dropped, false, 0);
    // False spares textures created with the keep flag; true drops their device objects as well.
    // Either way the textures themselves survive and still need releasing.
    GR_Texture_FlushAll(false);
    EXPECT_NE(kept->d3d, nullptr);
    EXPECT_EQ(dropped->d3d, nullptr);
    GR_Texture_FlushAll(true);
    EXPECT_EQ(kept->d3d, nullptr);
    GR_Texture_Release(kept);
    GR_Texture_Release(dropped);
}

TEST_F(TextureTest, UploadRectSendsTheClippedRectangle) {
    Start();
    GPUTexture* t = GPUTexture_Create(8, 8, 0, 0, TEXFMT_RGBA8);
    EXPECT_TRUE(GR_UploadRect(t, 0, 0, 4, 4));  // not resident: nothing to send
    GPUTexture_MakeReady(t, false, 0);
    // Changes only the CPU copy, 8 * 8 * 4 = 256 bytes holding 0 to 255. The device still has the
    // zeros from the first upload, which shows exactly what the next call sends.
    for (size_t i = 0; i < t->pixels.size(); ++i) t->pixels[i] = uint8_t(i);
    Device().ClearRecord();
    // Columns 6 to 10 are cut to 6 to 8 and rows -2 to 2 to 0 to 2, leaving a 2 x 2 box with
    // exclusive right and bottom edges.
    ASSERT_TRUE(GR_UploadRect(t, 6, -2, 4, 4));
    ASSERT_EQ(Device().Uploads().size(), 1u);
    const NullGfxUpload& up = Device().Uploads()[0];
    EXPECT_TRUE(up.hasBox);
    EXPECT_EQ(up.box.left, 6u);
    EXPECT_EQ(up.box.right, 8u);
    EXPECT_EQ(up.box.top, 0u);
    EXPECT_EQ(up.box.bottom, 2u);
    std::vector<uint8_t> level = Device().Contents(t->d3d->texture.get(), 0);
    EXPECT_EQ(Pixel(level, 8, 7, 1), Pixel(t->pixels, 8, 7, 1));
    // Pixel (5, 1) lies just left of the box: its CPU bytes are 52 to 55, but the device keeps its
    // zeros.
    EXPECT_EQ(Pixel(level, 8, 5, 1), 0u);
    GR_Texture_Release(t);
}

}  // namespace
