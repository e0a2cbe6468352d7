// The texture table on the null device: slots and their reuse, pages decoded
// on first use to the pixels that were encoded, the fallback placeholder, and
// the quads the drawing members write into the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/image_decode.h"
#include "tests/gfx/fallback_image.h"
#include "tests/gfx/gfx_test_support.h"
#include "tools/databuild/databuild_images.h"

namespace {

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

// A width x height image whose pixel (x, y) is (x * 16, y * 16, 200, 255).
databuild::Image Gradient(int w, int h) {
    databuild::Image image{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* p = image.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            p[0] = uint8_t(x * 16);
            p[1] = uint8_t(y * 16);
            p[2] = 200;
            p[3] = 255;
        }
    }
    return image;
}

class TextureTableTest : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        GR_SetDepth(0);
        Draw_SetCornerIds(false);
        Draw_SetAlpha(1);
    }
    void TearDown() override {
        GR_FlushVerts();
        EmbeddedImage_Clear();
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }

    // A game-data page of an image: the encoded bytes live as long as the test.
    int32_t Page(const databuild::Image& image) {
        blobs_.push_back(databuild::EncodePng(image));
        return GR_Texture_CreatePage(blobs_.back().data(), blobs_.back().size(), false);
    }

    // The vertices drawn since the last call.
    std::vector<V24> Drawn() {
        GR_FlushVerts();
        std::vector<V24> out;
        for (const NullGfxDraw& d : device->Draws()) {
            const size_t n = d.vertices.size() / sizeof(V24);
            const size_t at = out.size();
            out.resize(at + n);
            std::memcpy(out.data() + at, d.vertices.data(), n * sizeof(V24));
        }
        device->ClearRecord();
        return out;
    }

    std::vector<std::vector<uint8_t>> blobs_;
};

TEST_F(TextureTableTest, FreedRunTimeSlotIsReusedLowestFirst) {
    const uint32_t pixels[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF};
    const int32_t a = GR_Texture_Create(2, 2, pixels, sizeof pixels, TEXFMT_RGBA8, 0);
    const int32_t b = GR_Texture_Create(2, 2, pixels, sizeof pixels, TEXFMT_RGBA8, 0);
    ASSERT_GE(a, 0);
    ASSERT_EQ(b, a + 1);
    GR_Texture_Unload(a);
    EXPECT_EQ(GR_Texture_GetEntry(a), nullptr);
    EXPECT_EQ(GR_Texture_Create(2, 2, pixels, sizeof pixels, TEXFMT_RGBA8, 0), a);
}

TEST_F(TextureTableTest, PageDecodesOnFirstUseToTheEncodedPixelsAndAgainAfterUnload) {
    const databuild::Image image = Gradient(5, 3);
    const int32_t id = Page(image);
    TextureEntry* e = GR_Texture_GetEntry(id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->texture, nullptr) << "nothing is decoded before first use";
    EXPECT_EQ(e->width, 5);
    EXPECT_EQ(e->height, 3);
    e->dataIndex = 0;  // as the TXTR reader marks its pages

    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_NE(GR_Texture_Get(id, false, false, false, true), nullptr);
        ASSERT_NE(e->texture, nullptr);
        EXPECT_EQ(e->texture->pixels, image.rgba);
        EXPECT_FLOAT_EQ(e->texelWidth, 1.0f / 5.0f);
        GR_Texture_Unload(id);
        EXPECT_EQ(GR_Texture_GetEntry(id), e) << "a page keeps its slot";
        EXPECT_EQ(e->texture, nullptr);
    }
}

TEST_F(TextureTableTest, UnreadablePageKeepsItsIdAndDrawsNothing) {
    const uint8_t junk[16] = {1, 2, 3, 4};
    const int32_t id = GR_Texture_CreatePage(junk, sizeof junk, false);
    ASSERT_NE(GR_Texture_GetEntry(id), nullptr);
    EXPECT_EQ(GR_Texture_Get(id, false, false, false, true), nullptr);
    EXPECT_FALSE(GR_Texture_DrawSimple(id, 0, 0));
}

TEST_F(TextureTableTest, ExternalPageIsLentTheFallbackImageOnlyWhenThereIsOne) {
    const int32_t external = GR_Texture_CreatePage(nullptr, 0, false);
    EXPECT_EQ(GR_Texture_Get(external, false, false, false, true), nullptr);

    // An EMBI chunk naming an entry on a decodable page as the fallback.
    const int32_t page = Page(Gradient(4, 4));
    InstallFallbackImage(page);

    TextureEntry* e = GR_Texture_Get(external, false, false, false, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->placeholder, 1);
    EXPECT_EQ(e->texture, GR_Texture_GetEntry(page)->texture);
    EXPECT_EQ(GR_Texture_GetD3D(external), nullptr) << "a placeholder is no texture of its own";
    // Freeing the owner takes the borrowed pointer with it.
    GR_Texture_GetEntry(page)->dataIndex = -1;
    GR_Texture_Unload(page);
    EXPECT_EQ(e->texture, nullptr);
}

TEST_F(TextureTableTest, EmbeddedImageChunkRefusesOtherVersionsAndBadOffsets) {
    std::vector<uint8_t> file(32, 0);
    const int32_t version2[2] = {2, 0};
    std::memcpy(file.data() + 8, version2, 8);
    std::string error;
    EXPECT_FALSE(EmbeddedImage_LoadChunk(file.data(), file.size(), file.data() + 8, 8, &error));
    EXPECT_TRUE(error.empty()) << "a refused version is no file error";

    const int32_t hostile[4] = {1, 1, 0, 0x7FFFFFF0};
    std::memcpy(file.data() + 8, hostile, sizeof hostile);
    EXPECT_FALSE(EmbeddedImage_LoadChunk(file.data(), file.size(), file.data() + 8, 16, &error));
    EXPECT_FALSE(error.empty());
    const int32_t tooMany[2] = {1, 1000};
    std::memcpy(file.data() + 8, tooMany, sizeof tooMany);
    error.clear();
    EXPECT_FALSE(EmbeddedImage_LoadChunk(file.data(), file.size(), file.data() + 8, 16, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(TextureTableTest, EntryQuadIsTheTrimmedImagePlacedByOriginScaledAndTurned) {
    const int32_t id = Page(Gradient(16, 16));
    // A 4 x 2 trimmed image at (2, 3) of a 10 x 10 frame, at (8, 4) on the page.
    TexturePageEntry entry{8, 4, 4, 2, 2, 3, 4, 2, 10, 10, int16_t(id)};
    ASSERT_TRUE(GR_Texture_DrawTPE(&entry, 5, 5, 100, 50, 2, 1, 0, 0x336699, 0.5f));
    std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Corners top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const float xs[6] = {94, 102, 102, 102, 94, 94}, ys[6] = {48, 48, 50, 50, 50, 48};
    const float us[6] = {0.5f, 0.75f, 0.75f, 0.75f, 0.5f, 0.5f}, vs[6] = {0.25f, 0.25f, 0.375f, 0.375f, 0.375f, 0.25f};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(v[size_t(i)].x, xs[i]);
        EXPECT_FLOAT_EQ(v[size_t(i)].y, ys[i]);
        EXPECT_FLOAT_EQ(v[size_t(i)].u, us[i]);
        EXPECT_FLOAT_EQ(v[size_t(i)].v, vs[i]);
        EXPECT_EQ(v[size_t(i)].colour, 0x7F336699u);
    }

    // A quarter turn anticlockwise: the local right edge points up the screen.
    ASSERT_TRUE(GR_Texture_DrawTPE(&entry, 2, 3, 0, 0, 1, 1, float(M_PI / 2), 0xFFFFFF, 1));
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_NEAR(v[1].x, 0, 1e-5);
    EXPECT_NEAR(v[1].y, -4, 1e-5);
    EXPECT_NEAR(v[4].x, 2, 1e-5);
    EXPECT_NEAR(v[4].y, 0, 1e-5);
}

TEST_F(TextureTableTest, ZeroSizesBecomeDrawableAndStaySo) {
    const int32_t id = Page(Gradient(4, 4));
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 0, 4, 4, 4, int16_t(id)};
    ASSERT_TRUE(GR_Texture_DrawTPE(&entry, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(entry.targetWidth, 1);
    std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[1].x - v[0].x, 1);

    const int32_t target = GR_Texture_CreateTarget(0, 0, false, false, TEXFMT_RGBA8);
    TextureEntry* e = GR_Texture_GetEntry(target);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(GR_Texture_Draw(target, 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_EQ(e->width, 8);
    EXPECT_EQ(e->height, 8);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[2].x, 8);
    EXPECT_FLOAT_EQ(v[2].u, 1);
}

TEST_F(TextureTableTest, PartOfAnEntryIsClippedToItsTrimmedImage) {
    const int32_t id = Page(Gradient(16, 16));
    TexturePageEntry entry{0, 0, 8, 8, 4, 4, 8, 8, 16, 16, int16_t(id)};
    // Wholly inside the transparent margin: nothing drawn, still a success.
    ASSERT_TRUE(GR_Texture_DrawPartTPE(&entry, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
    // A part from (2, 2) of size 6 x 6: the visible part starts at frame (4, 4).
    ASSERT_TRUE(GR_Texture_DrawPartTPE(&entry, 2, 2, 6, 6, 10, 10, 1, 1, 0, 0xFFFFFF, 1));
    std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 12);
    EXPECT_FLOAT_EQ(v[0].y, 12);
    EXPECT_FLOAT_EQ(v[2].x, 16);
    EXPECT_FLOAT_EQ(v[2].y, 16);
    EXPECT_FLOAT_EQ(v[0].u, 0);
    EXPECT_FLOAT_EQ(v[2].u, 4.0f / 16.0f);
}

TEST_F(TextureTableTest, GeneralDrawsStampCornerIdsAndRoundTheirAlpha) {
    const int32_t id = Page(Gradient(4, 4));
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(id)};
    Draw_SetCornerIds(true);
    ASSERT_TRUE(GR_Texture_DrawGeneralTPE(&entry, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x010101, 0x010101, 0x010101,
                                          0x010101, 0.5f));
    Draw_SetCornerIds(false);
    std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    // Rounded: 127.5 becomes 128. Corners 0 to 3 carry 0, red, blue, both.
    EXPECT_EQ(v[0].colour, 0x80000100u);
    EXPECT_EQ(v[1].colour, 0x80000101u);
    EXPECT_EQ(v[2].colour, 0x80010100u);
    EXPECT_EQ(v[4].colour, 0x80010101u);
}

TEST_F(TextureTableTest, TiledDraws) {
    const int32_t id = Page(Gradient(4, 4));
    TexturePageEntry entry{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(id)};
    // Neither axis tiled: one quad, unturned.
    ASSERT_TRUE(GR_Texture_DrawTiledTPE(&entry, 0, 0, 3, 3, 1, 1, false, false, 0xFFFFFF, 1));
    EXPECT_EQ(Drawn().size(), 6u);
    // A whole texture with a negative scale is refused.
    EXPECT_FALSE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, -1, 1, true, true, 0, 0, 16, 16, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
    // Across a 16 x 8 region from x = 1: columns from -3, four rows of fans.
    ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 1, 0, 1, 1, true, false, 0, 0, 16, 8, 0xFFFFFF, 1));
    const std::vector<V24> v = Drawn();
    EXPECT_EQ(v.size(), 5u * 6u) << "fans arrive as triangle lists";
    EXPECT_FLOAT_EQ(v[0].x, -3);
    // Over a view: a horizontal band of tiles covering the cull rectangle.
    GR_SetCullRect(0, 0, 16, 16, 0);
    ASSERT_TRUE(GR_Texture_DrawTiledTPE(&entry, 0, 0, 2, 5, 1, 1, true, false, 0xFFFFFF, 1));
    const std::vector<V24> band = Drawn();
    ASSERT_FALSE(band.empty());
    float left = 1e9f, right = -1e9f;
    for (const V24& q : band) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        EXPECT_TRUE(q.y == 5 || q.y == 9);
    }
    EXPECT_LE(left, 0);
    EXPECT_GE(right, 16);
    // A region or a scale that would need millions of tiles draws nothing.
    ASSERT_TRUE(GR_Texture_DrawTiled(id, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 1e30f, 1e30f, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
    ASSERT_TRUE(GR_Texture_DrawTiledTPE(&entry, 0, 0, 0, 0, 0.0002f, 0.0002f, true, true, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
}

// The global texture scale halves scaled pages when they are decoded; their
// texture coordinates stay measured against the page's own size, so entries
// on them cover the same part of the image.
TEST_F(TextureTableTest, GlobalScaleHalvesScaledPagesOnly) {
    const databuild::Image image = Gradient(8, 4);
    blobs_.push_back(databuild::EncodePng(image));
    const int32_t scaled = GR_Texture_CreatePage(blobs_.back().data(), blobs_.back().size(), true);
    const int32_t plain = GR_Texture_CreatePage(blobs_.back().data(), blobs_.back().size(), false);
    g_TextureGlobalScale = 2;
    TextureEntry* s = GR_Texture_Get(scaled, false, false, false, true);
    TextureEntry* p = GR_Texture_Get(plain, false, false, false, true);
    g_TextureGlobalScale = 1;
    ASSERT_NE(s, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(s->texture->width, 4);
    EXPECT_EQ(s->actualWidth, 4);
    EXPECT_EQ(s->width, 8);
    EXPECT_FLOAT_EQ(s->texelWidth, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(GR_Texture_GetUVWidth(scaled), 1.0f);
    EXPECT_EQ(p->texture->width, 8);
    // The box filter averages each 2 x 2 block: red of columns 0 and 1.
    EXPECT_EQ(s->texture->pixels[0], (0 + 16) / 2);
}

// Run-time textures from raw pixels or from an encoded image.
// Raw pixels wider than the device takes keep their top-left part, row by
// row, instead of running on into the next row.
TEST_F(TextureTableTest, RawPixelsWiderThanTheMaximumKeepTheirTopLeftPart) {
    const int previous = GR_GetMaxTextureSize();
    GR_SetMaxTextureSize(GfxFeatureLevel::Level_9_1);
    const int limit = GR_GetMaxTextureSize();
    const int w = limit + 52, h = 3;
    std::vector<uint32_t> pixels(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels[size_t(y) * w + x] = 0xFF000000u | uint32_t(y << 16) | uint32_t(x);
    }
    const int32_t id = GR_Texture_Create(w, h, pixels.data(), pixels.size() * 4, TEXFMT_RGBA8, 0);
    GR_SetMaxTextureSize(previous >= 16384 ? GfxFeatureLevel::Level_11_0
                         : previous >= 8192 ? GfxFeatureLevel::Level_10_0
                         : previous >= 4096 ? GfxFeatureLevel::Level_9_3
                                            : GfxFeatureLevel::Level_9_1);
    ASSERT_GE(id, 0);
    GPUTexture* t = GR_Texture_GetD3D(id);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->width, limit);
    ASSERT_EQ(t->height, h);
    for (int y = 0; y < h; ++y) {
        for (int x : {0, limit - 1}) {
            uint32_t got = 0;
            std::memcpy(&got, t->pixels.data() + (size_t(y) * limit + x) * 4, 4);
            EXPECT_EQ(got, pixels[size_t(y) * w + x]) << x << "," << y;
        }
    }
}

// A page's decoded pixels live only until its upload; flushed, it is decoded
// again from the image it keeps.
TEST_F(TextureTableTest, PagePixelsGoOnceUploadedAndComeBackFromTheImage) {
    const databuild::Image image = Gradient(5, 3);
    const int32_t id = Page(image);
    TextureEntry* e = GR_Texture_Get(id, false, false, false, true);
    ASSERT_NE(e, nullptr);
    GPUTexture* t = e->texture;
    ASSERT_NE(t, nullptr);
    const int64_t tracked = MemoryManager_TrackedBytes();
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        device->ClearRecord();
        GR_SetTexture(0, t);
        ASSERT_NE(t->d3d, nullptr);
        EXPECT_TRUE(t->pixels.empty());
        EXPECT_EQ(t->pixels.capacity(), 0u);
        EXPECT_EQ(MemoryManager_TrackedBytes(), tracked) << "the decoded block is freed";
        GR_SetTexture(0, nullptr);
        GR_Texture_Flush(t);
        EXPECT_EQ(t->d3d, nullptr);
    }
    EXPECT_EQ(e->texture, t);
    EXPECT_EQ(e->blob, blobs_.back().data());
}

TEST_F(TextureTableTest, RunTimeTexturesFromPixelsOrEncodedBytes) {
    const databuild::Image image = Gradient(3, 2);
    const int32_t raw = GR_Texture_Create(3, 2, image.rgba.data(), image.rgba.size(), TEXFMT_RGBA8, 0);
    int32_t encoded = -1, junk = -1;
    {
        const std::vector<uint8_t> png = databuild::EncodePng(image);
        encoded = GR_Texture_Create(3, 2, png.data(), png.size(), TEXFMT_RGBA8, 0);
        junk = GR_Texture_Create(3, 2, png.data(), 5, TEXFMT_RGBA8, 0);
    }
    ASSERT_GE(raw, 0);
    ASSERT_GE(encoded, 0);
    EXPECT_EQ(junk, -1);
    EXPECT_EQ(GR_Texture_GetD3D(raw)->pixels, image.rgba);
    // The encoded copy is kept, so the caller's bytes may go.
    EXPECT_EQ(GR_Texture_GetD3D(encoded)->pixels, image.rgba);
    EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
}

}  // namespace
