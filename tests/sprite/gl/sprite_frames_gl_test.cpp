// Frames read back from their texture pages on the OpenGL device: trimmed
// entries rebuilt into whole frames, blocks moved back into the frame, pages
// of another format refused, and read-back bitmaps given to a sprite of
// their own that draws the same picture.
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_copy.h"
#include "tests/gfx/gl/runner_gl_fixture.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace {

// A 16 x 16 frame, transparent except a 10 x 12 block at (3, 4) whose colour
// changes with the position.
databuild::Image BlockFrame() {
    databuild::Image image{16, 16, std::vector<uint8_t>(16 * 16 * 4, 0)};
    for (int y = 4; y < 16; ++y) {
        for (int x = 3; x < 13; ++x) {
            uint8_t* p = image.rgba.data() + (size_t(y) * 16 + size_t(x)) * 4;
            p[0] = uint8_t(x * 20);
            p[1] = uint8_t(y * 15);
            p[2] = uint8_t(200 - x * 10);
            p[3] = 255;
        }
    }
    return image;
}

uint32_t BitmapPixel(const CBitmap32& b, int x, int y) { return b.pixels.pixels[size_t(y) * size_t(b.width) + size_t(x)]; }

std::vector<std::string> g_raised;

class SpriteFramesGlTest : public RunnerGlTest {
protected:
    void SetUp() override {
        RunnerGlTest::SetUp();
        if (!started_) return;
        databuild::Sprite s;
        s.name = "spr_block";
        s.frames = {BlockFrame()};
        s.transparent = true;
        sprite = LoadOneSprite(s, 32, &file_);
        ASSERT_NE(sprite, nullptr);
        g_raised.clear();
        Core_SetRaiseErrorHook([](const char* message) { g_raised.emplace_back(message); });
    }

    void TearDown() override {
        Core_SetRaiseErrorHook(nullptr);
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        RunnerGlTest::TearDown();
    }

    std::vector<uint8_t> file_;
    CSprite* sprite = nullptr;
};

TEST_F(SpriteFramesGlTest, TrimmedEntryReadsBackAsTheWholeFrame) {
    TexturePageEntry* e = sprite->frames[0];
    ASSERT_EQ((std::vector<int>{e->targetX, e->targetY, e->targetWidth, e->targetHeight}),
              (std::vector<int>{3, 4, 10, 12}));
    const databuild::Image expected = BlockFrame();
    std::unique_ptr<CBitmap32> b(GenerateBitmapDataForFrame(*sprite, 0));
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->width, 16);
    ASSERT_EQ(b->height, 16);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t want;
            std::memcpy(&want, expected.rgba.data() + (size_t(y) * 16 + size_t(x)) * 4, 4);
            ASSERT_EQ(BitmapPixel(*b, x, y), want) << x << "," << y;
        }
    }

    // A block that would reach past the frame is moved back inside it.
    e->targetX = 10;
    b.reset(GenerateBitmapDataForFrame(*sprite, 0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(BitmapPixel(*b, 5, 4) >> 24, 0u);
    EXPECT_EQ(BitmapPixel(*b, 6, 4) >> 24, 255u);
    EXPECT_EQ(BitmapPixel(*b, 15, 4) >> 24, 255u);
    e->targetX = 3;

    // A page holding the frame at half size (the entry's source 5 x 6 for a
    // 10 x 12 target) is scaled back up by nearest neighbour.
    e->sourceWidth = 5;
    e->sourceHeight = 6;
    b.reset(GenerateBitmapDataForFrame(*sprite, 0));
    ASSERT_NE(b, nullptr);
    auto frameAt = [&expected](int x, int y) {
        uint32_t v;
        std::memcpy(&v, expected.rgba.data() + (size_t(y) * 16 + size_t(x)) * 4, 4);
        return v;
    };
    struct Probe {
        int x, y, fromX, fromY;
    };
    for (const Probe& p : {Probe{6, 8, 3, 4}, Probe{7, 9, 3, 4}, Probe{8, 8, 4, 4}, Probe{15, 19, 7, 9}}) {
        EXPECT_EQ(BitmapPixel(*b, p.x, p.y), frameAt(p.fromX, p.fromY)) << p.x << "," << p.y;
    }
    EXPECT_EQ(BitmapPixel(*b, 5, 8) >> 24, 0u);
    e->sourceWidth = 10;
    e->sourceHeight = 12;

    EXPECT_EQ(GenerateBitmapDataForFrame(*sprite, 1), nullptr);  // out of range
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(SpriteFramesGlTest, PageOfAnotherFormatIsRefused) {
    const std::vector<uint8_t> alpha(16 * 16, 255);
    const int32_t id = GR_Texture_Create(16, 16, alpha.data(), alpha.size(), TEXFMT_R8, 0);
    ASSERT_GE(id, 0);
    TexturePageEntry entry{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, int16_t(id)};
    CSprite other;
    other.frameCount = 1;
    other.frames = {&entry};
    EXPECT_EQ(GenerateBitmapDataForFrame(other, 0), nullptr);
    EXPECT_EQ(g_raised, (std::vector<std::string>{"GenerateBitmapDataForFrame() - can't use texture with format "
                                                  "surface_r8unorm, must be surface_rgba8unorm"}));
    EXPECT_FALSE(other.GenerateBitmaps());
    other.frames.clear();
    GR_Texture_Unload(id);
}

// Read back, handed to a sprite without entries and given textures and
// entries of its own at start-up, the frames draw what the original draws;
// the original keeps its game-data entries.
TEST_F(SpriteFramesGlTest, ReadBackFramesDrawTheSamePicture) {
    TexturePageEntry* const original = sprite->frames[0];
    ASSERT_TRUE(sprite->GenerateBitmaps());
    auto* copy = new CSprite;
    copy->width = copy->height = 16;
    copy->frameCount = 1;
    copy->bitmaps = sprite->bitmaps;
    sprite->bitmaps.clear();
    copy->ComputeCullRadius();
    Sprite_Add(copy, "spr_copy");
    Sprite_InitTextures();
    EXPECT_EQ(sprite->frames[0], original);
    EXPECT_EQ(sprite->ownsFrameEntries, 0);
    EXPECT_TRUE(sprite->textures.empty());
    ASSERT_EQ(copy->frameEntryCount, 1);
    ASSERT_EQ(copy->textures.size(), 1u);

    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    sprite->DrawSimple(0, 0, 0);
    copy->DrawSimple(0, 16, 0);
    GR_FlushVerts();
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            uint32_t a = 0, b = 0;
            ASSERT_TRUE(GR_GetPixel(x, y, &a));
            ASSERT_TRUE(GR_GetPixel(x + 16, y, &b));
            ASSERT_TRUE(Near(b, a)) << x << "," << y;
        }
    }
    uint32_t inside = 0;
    ASSERT_TRUE(GR_GetPixel(16 + 5, 6, &inside));
    EXPECT_TRUE(Near(inside, Rgba(100, 90, 150))) << std::hex << inside;
    GR_EndFrame(false);
    // Made again, the textures and entries replace the old ones.
    copy->CreateFrameTextures(false, false);
    copy->BuildFrameEntries();
    EXPECT_EQ(copy->frameEntryCount, 1);
    EXPECT_EQ(copy->frames[0]->textureId, copy->textures[0]);
    // The bitmap's bytes taken as texture data of the sprite's format.
    const int32_t before = copy->textures[0];
    copy->CreateFrameTextures(true, false);
    ASSERT_GE(copy->textures[0], 0);
    const TextureEntry* page = GR_Texture_GetEntry(copy->textures[0]);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 16);
    EXPECT_TRUE(before == copy->textures[0] || GR_Texture_GetEntry(before) == nullptr ||
                !GR_Texture_GetEntry(before)->inUse);
    std::unique_ptr<CBitmap32> saved(copy->GetFrameImage(0));
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(BitmapPixel(*saved, 5, 6), BitmapPixel(*copy->bitmaps[0], 5, 6));
    EXPECT_EQ(copy->GetFrameImage(1), nullptr);
}

// A duplicate of a game-data sprite reads its frames back into bitmaps and
// gets textures and entries of its own: it draws the same picture after the
// source's page is unloaded, while the source then draws nothing of it.
TEST_F(SpriteFramesGlTest, DuplicateKeepsDrawingAfterTheSourcePageGoes) {
    const int32_t copyIndex = Sprite_Duplicate(0);
    ASSERT_EQ(copyIndex, 1);
    const CSprite* copy = Sprite_Get(copyIndex);
    ASSERT_EQ(copy->bitmaps.size(), 1u);
    ASSERT_EQ(copy->textures.size(), 1u);
    EXPECT_EQ(copy->ownsFrameEntries, 1);
    EXPECT_NE(copy->frames[0], sprite->frames[0]);
    EXPECT_EQ(copy->frames[0]->textureId, copy->textures[0]);
    EXPECT_STREQ(copy->name, "__newsprite1");

    // The source's page goes; the copy's own texture stays.
    GR_Texture_Flush(GR_Texture_GetEntry(sprite->frames[0]->textureId)->texture);
    ASSERT_TRUE(GR_BeginFrame());
    GR_Clear(Rgba(0, 0, 0), 1.0f, 0, 1);
    Sprite_Get(copyIndex)->DrawSimple(0, 0, 0);
    GR_FlushVerts();
    uint32_t inside = 0, outside = 0;
    ASSERT_TRUE(GR_GetPixel(5, 6, &inside));
    ASSERT_TRUE(GR_GetPixel(1, 1, &outside));
    EXPECT_TRUE(Near(inside, Rgba(100, 90, 150))) << std::hex << inside;
    EXPECT_TRUE(Near(outside, Rgba(0, 0, 0))) << std::hex << outside;
    GR_EndFrame(false);
    EXPECT_TRUE(g_raised.empty());
}

}  // namespace
