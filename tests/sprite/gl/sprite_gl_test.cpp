// Sprites drawn headless on the OpenGL device and read back: a sprite of
// several frames read from written game data, drawn at positions, scales,
// turns, tints and alphas through the draw_sprite family's operations.
#include <cmath>
#include <string>

#include "runner/gfx/draw_colour.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gl/runner_gl_fixture.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr uint32_t kBlack = Rgba(0, 0, 0);

databuild::Image Solid(int size, uint8_t r, uint8_t g, uint8_t b) { return SolidImage(size, size, r, g, b); }

class SpriteGlTest : public RunnerGlTest {
protected:
    void SetUp() override {
        RunnerGlTest::SetUp();
        if (!started_) return;
        // Frames: red, green, blue, white; 4 x 4 each.
        databuild::Sprite s;
        s.name = "spr_dots";
        s.frames = {Solid(4, 255, 0, 0), Solid(4, 0, 255, 0), Solid(4, 0, 0, 255), Solid(4, 255, 255, 255)};
        sprite = LoadOneSprite(s, 16, &file_);
        ASSERT_NE(sprite, nullptr);
        Draw_SetAlpha(1);
        ASSERT_TRUE(GR_BeginFrame());
        GR_Clear(kBlack, 1.0f, 0, 1);
    }

    void TearDown() override {
        if (started_) {
            GR_FlushVerts();
            GR_EndFrame(false);
        }
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        RunnerGlTest::TearDown();
    }

    static uint32_t Pixel(int x, int y) {
        GR_FlushVerts();
        uint32_t pixel = 0;
        EXPECT_TRUE(GR_GetPixel(x, y, &pixel));
        return pixel;
    }

    std::vector<uint8_t> file_;
    CSprite* sprite = nullptr;
};

TEST_F(SpriteGlTest, FramesLandWherePlacedScaledAndTurned) {
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    sprite->DrawSimple(0, 2, 2);                          // red at 2..5
    sprite->Draw(1, 12, 2, 2, 2, 0, 0xFFFFFF, 1);         // green at 12..19, 2..9
    sprite->Draw(2, 4, 20, 1, 1, 90, 0xFFFFFF, 1);        // blue turned up: 4..7, 16..19
    sprite->Draw(-1, 28, 14, -1, 1, 0, 0xFFFFFF, 1);      // white mirrored: 24..27
    sprite->DrawStretched(0, 22, 20, 8, 2, 0xFFFFFF, 1);  // red stretched: 22..29, 20..21
    const Probe probes[] = {
        {2, 2, Rgba(255, 0, 0)},       {5, 5, Rgba(255, 0, 0)},     {6, 5, kBlack},
        {12, 2, Rgba(0, 255, 0)},      {19, 9, Rgba(0, 255, 0)},    {20, 9, kBlack},
        {4, 16, Rgba(0, 0, 255)},      {7, 19, Rgba(0, 0, 255)},    {5, 20, kBlack},
        {24, 14, Rgba(255, 255, 255)}, {27, 17, Rgba(255, 255, 255)}, {28, 14, kBlack},
        {22, 20, Rgba(255, 0, 0)},     {29, 21, Rgba(255, 0, 0)},   {29, 22, kBlack},
    };
    for (const Probe& p : probes) EXPECT_TRUE(Near(Pixel(p.x, p.y), p.colour)) << p.x << "," << p.y;
}

TEST_F(SpriteGlTest, TintAndAlphaBlendOverWhatIsThere) {
    // White tinted red (0xBBGGRR) is red; blue over green at half alpha mixes.
    sprite->Draw(3, 0, 0, 1, 1, 0, 0x0000FF, 1);
    sprite->Draw(1, 8, 0, 1, 1, 0, 0xFFFFFF, 1);
    sprite->Draw(2, 8, 0, 1, 1, 0, 0xFFFFFF, 0.5f);
    sprite->DrawPart(3, 1, 1, 2, 2, 16, 0, 1, 1, 0x00FF00, 1);
    const uint32_t tinted = Pixel(1, 1);
    EXPECT_TRUE(Near(tinted & 0xFFFFFF, 0x0000FF)) << std::hex << tinted;
    const uint32_t mixed = Pixel(9, 1);
    EXPECT_NEAR(int(mixed & 0xFF), 0, 2);
    EXPECT_NEAR(int((mixed >> 8) & 0xFF), 128, 3);
    EXPECT_NEAR(int((mixed >> 16) & 0xFF), 128, 3);
    // The part: a 2 x 2 green square at 16..17, nothing beyond.
    EXPECT_TRUE(Near(Pixel(17, 1) & 0xFFFFFF, 0x00FF00));
    EXPECT_TRUE(Near(Pixel(18, 1), kBlack));
}

// A page drawn keeps only its encoded image; flushed, it is decoded again and
// draws the same pixels.
TEST_F(SpriteGlTest, DrawnPageKeepsItsImageAndDrawsAgainAfterAFlush) {
    const TexturePageEntry* frame = sprite->GetTPE(0);
    ASSERT_NE(frame, nullptr);
    sprite->DrawSimple(0, 2, 2);
    EXPECT_TRUE(Near(Pixel(3, 3), Rgba(255, 0, 0)));
    TextureEntry* page = GR_Texture_GetEntry(frame->textureId);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->texture, nullptr);
    ASSERT_NE(page->blob, nullptr);
    EXPECT_TRUE(page->texture->pixels.empty());
    EXPECT_EQ(page->texture->pixels.capacity(), 0u);

    GR_Texture_Flush(page->texture);
    EXPECT_EQ(page->texture->d3d, nullptr);
    GR_Clear(kBlack, 1.0f, 0, 1);
    sprite->DrawSimple(1, 2, 2);
    sprite->DrawSimple(0, 10, 2);
    EXPECT_TRUE(Near(Pixel(3, 3), Rgba(0, 255, 0)));
    EXPECT_TRUE(Near(Pixel(11, 3), Rgba(255, 0, 0)));
    EXPECT_TRUE(page->texture->pixels.empty());
}

// The simple instance form draws with the current draw alpha; its index is
// truncated toward zero and wrapped.
TEST_F(SpriteGlTest, SimpleInstanceFormTakesTheDrawAlpha) {
    Draw_SetAlpha(0.5f);
    sprite->DrawSimpleInstance(0.9f, 2, 2);
    sprite->DrawSimpleInstance(-1.5f, 10, 2);  // truncated to -1: the last frame
    Draw_SetAlpha(1);
    const uint32_t half = Pixel(3, 3);
    EXPECT_NEAR(int(half & 0xFF), 128, 3);
    EXPECT_NEAR(int((half >> 8) & 0xFF), 0, 2);
    const uint32_t white = Pixel(11, 3);
    EXPECT_NEAR(int(white & 0xFF), 128, 3);
    EXPECT_NEAR(int((white >> 16) & 0xFF), 128, 3);
}

}  // namespace
