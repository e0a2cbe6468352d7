// Read-back and writes on the null device: rectangles partly outside the
// texture, depth buffers (the stencil bits survive a depth write), row-wise
// writes, the rectangle copy, format support and the viewport's scissor.
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "tests/gfx/device_test_support.h"

namespace {

using ReadbackTest = RunnerDeviceTest;

// Reads one 32-bit pixel from a block whose rows follow each other without padding: with width 10,
// pixel (3, 2) starts at byte (2 * 10 + 3) * 4 = 92. The bytes are copied out, so the block needs
// no particular alignment.
uint32_t At(const void* block, int width, int x, int y) {
    uint32_t value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(block) + (size_t(y) * width + x) * 4, 4);
    return value;
}

// An RGBA8 texture whose pixel (x, y) holds 0xFF000000 | y << 8 | x.
GPUTexture* Numbered(int w, int h) {
    GPUTexture* t = GPUTexture_Create(w, h, 0, 0, TEXFMT_RGBA8);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The full top byte keeps even pixel (0, 0) different from the zeros that stand for
            // "outside". Coordinates must stay below 256 or x would run into y's byte.
            uint32_t v = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
            std::memcpy(t->pixels.data() + (size_t(y) * w + x) * 4, &v, 4);
        }
    }
    return t;
}

TEST_F(ReadbackTest, RectanglesOutsideTheTextureReadAsZero) {
    Start();
    GPUTexture* t = Numbered(16, 16);
    // Starting at (-5, -5), block pixel (5, 5) is texture pixel (0, 0), and block pixel (9, 9) is
    // texture pixel (4, 4), 0xFF000404. Everything left of or above (5, 5) lies outside.
    void* block = Graphics::ReadTexturePixels(t, -5, -5, 10, 10);
    ASSERT_NE(block, nullptr);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            uint32_t want = x < 5 || y < 5 ? 0u : 0xFF000000u | uint32_t(y - 5) << 8 | uint32_t(x - 5);
            ASSERT_EQ(At(block, 10, x, y), want) << x << "," << y;
        }
    }
    // The block belongs to the caller and goes back through the memory manager.
    MemoryManager_Free(block);
    block = Graphics::ReadTexturePixels(t, 12, 14, 8, 8);
    ASSERT_NE(block, nullptr);
    // Block pixel (3, 1) is 12 + 3, 14 + 1, the texture's last pixel (15, 15); one step further
    // right is x = 16 and reads as zero.
    EXPECT_EQ(At(block, 8, 3, 1), 0xFF000000u | 15u << 8 | 15u);
    EXPECT_EQ(At(block, 8, 4, 1), 0u);
    MemoryManager_Free(block);
    // A rectangle that only touches an edge shares no pixel with the texture: the first starts at
    // x = 16, the second ends at -4 + 4 = 0. Both give null and not a block of zeros, so there is
    // nothing to free.
    EXPECT_EQ(Graphics::ReadTexturePixels(t, 16, 0, 4, 4), nullptr);
    EXPECT_EQ(Graphics::ReadTexturePixels(t, -4, 0, 4, 4), nullptr);
    GR_Texture_Release(t);
}

TEST_F(ReadbackTest, DepthWriteKeepsStencilBits) {
    Start();
    GPUTexture* depth = GPUTexture_Create(2, 2, 0, TEXCREATE_DEPTH, TEXFMT_DEPTH24_STENCIL8);
    GPUTexture_MakeReady(depth, false, -1);
    ASSERT_NE(depth->d3d, nullptr);
    // Give every texel stencil bits through a staging copy.
    GfxTexture2DDesc desc = depth->d3d->desc;
    // The rest of the description stays that of the depth texture, because CopyResource needs
    // equal size and format. A staging texture may not have bind flags.
    desc.usage = GfxUsage::Staging;
    desc.bindFlags = 0;
    desc.cpuAccessFlags = GFX_CPU_ACCESS_WRITE;
    std::unique_ptr<GfxTexture2D> staging;
    ASSERT_EQ(g_pDevice->CreateTexture2D(desc, nullptr, &staging), GFX_OK);
    GfxMappedSubresource mapped;
    ASSERT_EQ(g_pContext->Map(staging.get(), 0, GfxMap::Write, 0, &mapped), GFX_OK);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // The stencil is the top byte of a texel and the depth the lower 24 bits. The values
            // 0xA0 to 0xA3 differ per texel, so a write that mixed up texels would show.
            uint32_t texel = uint32_t(0xA0 + y * 2 + x) << 24;
            // Rows are stepped by the mapped pitch, which may be larger than the 8 bytes two
            // texels take.
            std::memcpy(static_cast<uint8_t*>(mapped.data) + y * mapped.rowPitch + x * 4, &texel, 4);
        }
    }
    g_pContext->Unmap(staging.get(), 0);
    ASSERT_EQ(g_pContext->CopyResource(depth->d3d->texture.get(), staging.get()), GFX_OK);

    const float depths[4] = {0.0f, 0.5f, 1.0f, 2.0f};
    ASSERT_TRUE(GR_WriteDepthPixels(depths, depth));
    std::vector<uint8_t> texels = Device().Contents(depth->d3d->texture.get(), 0);
    // Depth is scaled by 0xFFFFFF and cut to a whole number: 0.5 * 16777215 = 8388607.5 becomes
    // 8388607. The 2.0 is clamped to 1.0 and gives 0xFFFFFF. The top bytes are those of the
    // staging copy.
    const uint32_t want[4] = {0xA0000000u, 0xA1000000u | 8388607u, 0xA2FFFFFFu, 0xA3FFFFFFu};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(At(texels.data(), 2, i % 2, i / 2), want[i]) << i;

    float* back = GR_ReadDepthPixels(depth);
    ASSERT_NE(back, nullptr);
    EXPECT_FLOAT_EQ(back[0], 0.0f);
    // 8388607 / 16777215 falls just short of one half, hence a tolerance; the clamped 2.0 comes
    // back as 1.0.
    EXPECT_NEAR(back[1], 0.5f, 1e-6);
    EXPECT_FLOAT_EQ(back[2], 1.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);
    MemoryManager_Free(back);

    // A multisampled depth texture can be neither read nor written.
    depth->samples = 4;
    EXPECT_EQ(GR_ReadDepthPixels(depth), nullptr);
    EXPECT_FALSE(GR_WriteDepthPixels(depths, depth));
    // Only the entry's sample count was changed, never the device texture, so it is put back
    // before the release.
    depth->samples = 1;
    staging.reset();
    GR_Texture_Release(depth);
}

TEST_F(ReadbackTest, DepthWriteNeedsFeatureLevelTenOne) {
    // The factory must be in place before Start, which creates the device through it.
    PlatformGfx_SetFactory(
        [] {
            NullGfxOptions options;
            options.featureLevel = GfxFeatureLevel::Level_10_0;
            auto device = NullGfx_CreateDevice(options);
            // The plain pointer has to be taken before the move below gives the device away.
            lastDevice = device.get();
            return std::unique_ptr<GfxDevice>(std::move(device));
        },
        "null-10.0");
    Start();
    EXPECT_EQ(GR_GetFeatureLevel(), GfxFeatureLevel::Level_10_0);
    EXPECT_EQ(GR_GetMaxTextureSize(), 8192);
    GPUTexture* depth = GPUTexture_Create(2, 2, 0, TEXCREATE_DEPTH, TEXFMT_DEPTH24_STENCIL8);
    const float depths[4] = {};
    EXPECT_FALSE(GR_WriteDepthPixels(depths, depth));
    GR_Texture_Release(depth);
}

TEST_F(ReadbackTest, WritesAreCutAtTheTextureEdges) {
    Start();
    GPUTexture* t = GPUTexture_Create(4, 4, 0, 0, TEXFMT_RGBA8);
    std::vector<uint32_t> block(6 * 3);
    // Pixel (x, y) of the 6 by 3 block holds 0x100 + y * 6 + x, so the place a texel came from can
    // be read off its value.
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0x100u + uint32_t(i);
    // Made resident before the record is cleared, so that uploads from creating the texture do not
    // count as part of the write.
    GPUTexture_MakeReady(t, false, -1);
    Device().ClearRecord();
    GR_WriteTexturePixels(block.data(), t, 6, 3);
    EXPECT_EQ(Device().Uploads().size(), 3u);  // one per row once cut
    std::vector<uint8_t> level = Device().Contents(t->d3d->texture.get(), 0);
    // Four of the six columns fit, but source rows are still six pixels apart: texel (3, 2) holds
    // 0x100 + 15. Row 3 lies below the block and stays zero.
    EXPECT_EQ(At(level.data(), 4, 3, 2), 0x100u + 2 * 6 + 3);
    EXPECT_EQ(At(level.data(), 4, 0, 3), 0u);
    Device().ClearRecord();
    GR_WriteTexturePixels(block.data(), t, 2, 2);
    // A block that fits whole goes up in one piece.
    EXPECT_EQ(Device().Uploads().size(), 1u);
    GR_Texture_Release(t);
}

TEST_F(ReadbackTest, EnginePixelAndRectangleCopy) {
    Start();
    GPUTexture* target = GR_EngineTarget();
    const uint32_t colour = 0x80402010u;
    GR_WriteTexturePixels(&colour, target, 1, 1);
    uint32_t value = 0;
    ASSERT_TRUE(GR_GetPixel(0, 0, &value));
    EXPECT_EQ(value, colour);
    // A read outside the target fails and also sets the output to zero, wiping the colour left
    // from the read before.
    EXPECT_FALSE(GR_GetPixel(-3, 0, &value));
    EXPECT_EQ(value, 0u);

    // The copy draws one quad of the source with texture coordinates of the
    // source rectangle, then puts the matrices and viewport back.
    GPUTexture* source = Numbered(8, 8);
    GR_BeginFrame();
    Matrix4 viewBefore;
    GR_GetMatrix(MATRIX_VIEW, &viewBefore);
    Device().ClearRecord();
    target->CopyRect(10, 20, source, 2, 4, 4, 2);
    // The draw is on the record as soon as CopyRect returns; the caller does not flush.
    ASSERT_EQ(Device().Draws().size(), 1u);
    const NullGfxDraw& draw = Device().Draws()[0];
    EXPECT_EQ(draw.vertexCount, 6u);
    EXPECT_EQ(draw.textures[0], ResourceId(source));
    EXPECT_EQ(draw.renderTargets[0], ResourceId(target));
    ASSERT_EQ(draw.vertices.size(), 6u * 24u);
    // Each vertex is six floats, texture coordinates first and position from index 3. Vertices 0
    // and 2 are opposite corners: u runs from 2 / 8 to (2 + 4) / 8 and v from 4 / 8 to (4 + 2) /
    // 8, while the position runs from (10, 20) to (10 + 4, 20 + 2).
    float first[6], third[6];
    std::memcpy(first, draw.vertices.data(), 24);
    std::memcpy(third, draw.vertices.data() + 2 * 24, 24);
    EXPECT_FLOAT_EQ(first[0], 0.25f);
    EXPECT_FLOAT_EQ(first[1], 0.5f);
    EXPECT_FLOAT_EQ(first[3], 10.0f);
    EXPECT_FLOAT_EQ(first[4], 20.0f);
    EXPECT_FLOAT_EQ(third[0], 0.75f);
    EXPECT_FLOAT_EQ(third[1], 0.75f);
    EXPECT_FLOAT_EQ(third[3], 14.0f);
    EXPECT_FLOAT_EQ(third[4], 22.0f);
    Matrix4 viewAfter;
    GR_GetMatrix(MATRIX_VIEW, &viewAfter);
    EXPECT_EQ(std::memcmp(&viewBefore, &viewAfter, sizeof viewAfter), 0);
    GR_EndFrame(false);
    GR_Texture_Release(source);
}

TEST_F(ReadbackTest, FormatSupportWithAndWithoutDevice) {
    struct Case {
        int format;
        bool supported;
    };
    // Asked before Start, so the answers cannot come from a device. The last row is a number far
    // outside the others and must be refused.
    const Case withoutDevice[] = {{6, true},  {9, true},  {10, true}, {12, true}, {13, true}, {14, true},
                                  {15, true}, {7, false}, {8, false}, {11, false}, {1, false}, {99, false}};
    for (const Case& c : withoutDevice) EXPECT_EQ(GR_Texture_FormatSupported(c.format), c.supported) << c.format;
    Start();
    EXPECT_TRUE(GR_FormatSupported(TEXFMT_RGBA8));
    EXPECT_FALSE(GR_FormatSupported(TEXFMT_DEPTH_NONE));
    uint32_t support = 0;
    g_pDevice->CheckFormatSupport(GfxFormat::B4G4R4A4_UNORM, &support);
    // The expected value comes from the device's own answer, and every bit of the mask has to be
    // present, not just one of them.
    EXPECT_EQ(GR_FormatSupported(TEXFMT_RGBA4), (support & 0xC220u) == 0xC220u);
}

TEST_F(ReadbackTest, ViewportAlsoSetsTheScissor) {
    Start();
    // A different rectangle first, so that a viewport call leaving the scissor alone would be
    // noticed.
    GR_SetScissor(1, 2, 3, 4);
    GR_D3D_SetViewport(5, 6, 30, 20);
    GfxIntRect scissor = GR_GetScissor();
    EXPECT_EQ(scissor.x, 5);
    EXPECT_EQ(scissor.y, 6);
    EXPECT_EQ(scissor.width, 30);
    EXPECT_EQ(scissor.height, 20);
    EXPECT_EQ(g_RememberedViewport.width, 30);
}

}  // namespace
