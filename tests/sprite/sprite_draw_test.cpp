// Sprite drawing on the null device: which frame a position picks, culling
// against the view, the refusals and messages, and the bounded frame index
// of skeleton sprites drawn through the bitmap path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/rvalue.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/builtins_sprite.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace {

class SpriteDrawTest : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
        // Four solid 8 x 8 frames of different colours, origin at the centre.
        databuild::Sprite s;
        s.name = "four";
        s.originX = s.originY = 4;
        for (int f = 0; f < 4; ++f) {
            databuild::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
            for (size_t i = 0; i < 64; ++i) image.rgba[i * 4] = uint8_t(f * 60);
            s.frames.push_back(image);
        }
        sprite = LoadOneSprite(s, 0, &file_);
        ASSERT_NE(sprite, nullptr);
        GR_SetView2D(0, 0, 64, 48, 0);
        GR_SetDepth(0);
        Sprite_SetCulling(true);
        Draw_SetAlpha(1);
        Drawn();
        lines.clear();
    }


    // The frame a drawn quad shows, found by its texture coordinates.
    int FrameOf(const std::vector<V24>& v) { return SpriteNullDeviceTest::FrameOf(sprite, v); }

    std::vector<uint8_t> file_;
    CSprite* sprite = nullptr;
};

TEST_F(SpriteDrawTest, PositionPicksTheFrame) {
    struct Case {
        float subimg;
        int frame;
    };
    for (const Case c : {Case{-1, 3}, Case{4.7f, 0}, Case{-0.5f, 3}, Case{2.2f, 2}, Case{9, 1}}) {
        SCOPED_TRACE(c.subimg);
        sprite->Draw(c.subimg, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
        std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(FrameOf(v), c.frame);
        sprite->DrawSimple(c.subimg, 32, 24);
        v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(FrameOf(v), c.frame);
    }
    // With a sequence a negative position draws nothing.
    const uint8_t block[4] = {};
    sprite->sequence = block;
    sprite->Draw(-1, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    sprite->sequence = nullptr;
}

// The instance forms: the full one takes the floor of the index, the simple
// one truncates it toward zero (and ignores a sequence); each reports a
// refused frame with its own number.
TEST_F(SpriteDrawTest, InstanceFormsPickTheirFrameAndNumberTheirRefusals) {
    struct Case {
        float index;
        int full, simple;
    };
    const uint8_t block[4] = {};
    sprite->sequence = block;
    for (const Case c : {Case{-1.5f, 2, 3}, Case{-0.5f, 3, 0}, Case{2.7f, 2, 2}, Case{5, 1, 1}}) {
        SCOPED_TRACE(c.index);
        sprite->DrawInstance(c.index, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
        std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(FrameOf(v), c.full);
        sprite->DrawSimpleInstance(c.index, 32, 24);
        v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(FrameOf(v), c.simple);
    }
    sprite->sequence = nullptr;

    const int16_t page = sprite->frames[0]->textureId;
    sprite->frames[0]->textureId = 30000;
    lines.clear();
    sprite->DrawInstance(0, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
    sprite->DrawSimpleInstance(0, 32, 24);
    sprite->frames[0]->textureId = page;
    EXPECT_TRUE(Drawn().empty());
    EXPECT_TRUE(Logged("Error attempting to draw sprite (3) four\n"));
    EXPECT_TRUE(Logged("Error attempting to draw sprite (9) four\n"));
}

TEST_F(SpriteDrawTest, NegativeSubImageFromAnInstanceIsItsImageIndex) {
    Function_FreeAll();
    Builtins_Draw_Register();
    Builtins_Sprite_Install();
    Builtins_SpriteGame_Register();
    CInstance instance(0, 0, 100001, -1, false);
    instance.imageIndex = 2;
    struct Case {
        const char* builtin;
        CInstance* self;
        double subimg;
        int frame;
    };
    for (const Case c : {Case{"draw_sprite", &instance, -1, 2}, Case{"draw_sprite_ext", &instance, -1, 2},
                         Case{"draw_sprite", &instance, 1, 1}, Case{"draw_sprite", nullptr, -1, 3}}) {
        SCOPED_TRACE(std::string(c.builtin) + " " + std::to_string(c.subimg));
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(c.builtin, &index));
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Function_GetInfo(index, &name, &function, &argc));
        std::vector<RValue> args = RealArguments({0, c.subimg, 32, 24, 1, 1, 0, 0xFFFFFF, 1});
        args.resize(size_t(argc));
        RValue result{};
        RValue_InitUndefined(&result);
        CInstance* const before = g_DrawingInstance;
        function(result, c.self, c.self, argc, args.data());
        EXPECT_EQ(g_DrawingInstance, before);  // put back after the draw
        const std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(FrameOf(v), c.frame);
    }
    Function_FreeAll();
}

TEST_F(SpriteDrawTest, SimpleDrawIsUntransformedWhiteWithTheDrawAlpha) {
    Draw_SetAlpha(0.5f);
    sprite->DrawSimple(0, 10, 10);
    Draw_SetAlpha(1);
    const std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 6);
    EXPECT_FLOAT_EQ(v[0].y, 6);
    EXPECT_FLOAT_EQ(v[2].x, 14);
    EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);
}

TEST_F(SpriteDrawTest, NegativeScaleMirrorsAboutTheOrigin) {
    sprite->Draw(0, 32, 24, -1, 1, 0, 0xFFFFFF, 1);
    const std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].x, 36);  // the frame's left edge lands right of the origin
    EXPECT_FLOAT_EQ(v[1].x, 28);
}

TEST_F(SpriteDrawTest, CullingDropsSpritesWhollyOutsideTheView) {
    struct Case {
        float x, y, scale;
        bool culling;
        bool drawn;
    };
    const Case cases[] = {
        {32, 24, 1, true, true},     // inside
        {-5, 24, 1, true, true},     // the sphere (radius 6) touches the left edge
        {-6, 24, 1, true, true},     // ... only just: its edge lies on the view's
        {-7, 24, 1, true, false},    // wholly left of the view
        {70, 24, 1, true, true},     // just touching the right edge
        {70.5f, 24, 1, true, false},
        {32, -6, 1, true, true},     // just touching the top edge
        {32, 54.5f, 1, true, false},
        {-7, 24, 4, true, true},     // a larger scale grows the sphere
        {500, 500, std::nanf(""), true, true},  // a NaN scale leaves nothing to cull by
        {500, 500, 1, true, false},  // far away
        {500, 500, 1, false, true},  // culling off draws anything
    };
    // The same decisions with the world matrix moving every sprite by
    // (16, 8) and each drawn that much nearer the origin: a moved world
    // takes the product, the identity skips it, and the sums here are exact.
    for (const bool moved : {false, true}) {
        Matrix4 world = Matrix_Identity();
        if (moved) {
            world.m[3][0] = 16;
            world.m[3][1] = 8;
        }
        GR_SetMatrix(MATRIX_WORLD, world);
        const float dx = moved ? 16.0f : 0.0f, dy = moved ? 8.0f : 0.0f;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " scale " << c.scale << (moved ? " moved" : ""));
            Sprite_SetCulling(c.culling);
            sprite->Draw(0, c.x - dx, c.y - dy, c.scale, c.scale, 0, 0xFFFFFF, 1);
            EXPECT_EQ(!Drawn().empty(), c.drawn);
            if (c.scale == 1) {
                sprite->DrawSimple(0, c.x - dx, c.y - dy);
                EXPECT_EQ(!Drawn().empty(), c.drawn);
            }
        }
    }
    GR_SetMatrix(MATRIX_WORLD, Matrix_Identity());
}

TEST_F(SpriteDrawTest, MissingEntryIsReportedOnceAndDrawsNothing) {
    TexturePageEntry* kept = sprite->frames[1];
    sprite->frames[1] = nullptr;
    sprite->Draw(1, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
    sprite->frames[1] = kept;
    EXPECT_TRUE(Drawn().empty());
    int reports = 0;
    for (const std::string& line : lines) {
        reports += line.find("Error: Texture page for four is not loaded") != std::string::npos;
        EXPECT_EQ(line.find("Error attempting"), std::string::npos);
    }
    EXPECT_EQ(reports, 1);
}

TEST_F(SpriteDrawTest, RefusalsAndEmptyDraws) {
    // A zero-size stretch or a sprite of no frames draws nothing and says nothing.
    sprite->DrawStretched(0, 0, 0, 0, 10, 0xFFFFFF, 1);
    CSprite none;
    none.Draw(0, 32, 24, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_TRUE(lines.empty());

    // Frames held as textures only: DrawPos draws and says nothing, the
    // other forms draw the whole texture.
    auto* own = new CSprite;
    own->bitmaps.push_back(new CBitmap32(2, 2, 0xFFFFFF));
    own->frameCount = 1;
    own->width = own->height = 2;
    own->ComputeCullRadius();
    Sprite_Add(own, nullptr);
    EXPECT_STREQ(own->name, "__newsprite1");
    own->CreateFrameTextures(false, false);
    ASSERT_EQ(own->textures.size(), 1u);
    EXPECT_NE(GR_Texture_GetEntry(own->textures[0]), nullptr);
    own->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    own->DrawStretched(0, 10, 10, 8, 4, 0xFFFFFF, 1);
    const std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[2].x - v[0].x, 8);
    EXPECT_TRUE(lines.empty());
    // Start-up gives such frames entries of their own, which every form
    // draws through.
    Sprite_InitTextures();
    ASSERT_EQ(own->frameEntryCount, 1);
    EXPECT_EQ(own->frames[0]->textureId, own->textures[0]);
    own->DrawPos(0, 0, 0, 1, 0, 1, 1, 0, 1, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 6u);

    // Nine-slice sprites refuse the part, general, pos and tiled forms.
    sprite->SetNineSlice(new CNineSliceData);
    sprite->nineSlice->enabled = 1;
    sprite->DrawPart(0, 0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_TRUE(Logged("nine-slice drawing enabled"));
}

// A skeleton's frame count is 2^31 - 1 while it has one entry per atlas
// page; drawn through the bitmap path the frame index stays within the pages.
TEST_F(SpriteDrawTest, SkeletonThroughTheBitmapPathStaysWithinItsPages) {
    sprite->type = SPRITE_TYPE_SKELETON;
    sprite->frameCount = SPRITE_SKELETON_FRAME_COUNT;
    sprite->frames.resize(2);
    sprite->DrawStretched(5, 0, 0, 16, 16, 0xFFFFFF, 1);
    sprite->DrawTiled(123456789, 0, 0, 1, 1, true, true, 0, 0, 64, 48, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_EQ(sprite->GetTPE(7), nullptr);
    sprite->DrawStretched(1, 0, 0, 16, 16, 0xFFFFFF, 1);
    EXPECT_EQ(Drawn().size(), 6u);
    // Skeletons are not culled, and their own drawing is not the bitmap one.
    sprite->Draw(0, 5000, 5000, 1, 1, 0, 0xFFFFFF, 1);
    EXPECT_TRUE(Drawn().empty());
}

}  // namespace
