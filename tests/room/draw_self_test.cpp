// draw_self draws the instance's own frame: its image index plus the pending
// frame offset, which is taken once, so a second call in the same event draws
// the frame it left. The drawing instance is the instance for the draw and
// none afterwards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/room/instance_draw.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace {

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class DrawSelf : public NullDeviceTest {
protected:
    void SetUp() override {
        NullDeviceTest::SetUp();
        // Three 8 x 8 frames of different colours, so that each sits at its
        // own place on the page.
        databuild::Sprite s;
        s.name = "three";
        for (int f = 0; f < 3; ++f) {
            databuild::Image image{8, 8, std::vector<uint8_t>(8 * 8 * 4, 255)};
            for (size_t i = 0; i < 64; ++i) image.rgba[i * 4] = uint8_t(f * 80);
            s.frames.push_back(image);
        }
        databuild::Description d;
        d.sprites = std::vector<databuild::Sprite>{s};
        file_ = databuild::Build(d);
        std::string error;
        ASSERT_TRUE(LoadSpriteData(file_, &error)) << error;
        sprite_ = Sprite_Get(0);
        ASSERT_NE(sprite_, nullptr);
        GR_SetView2D(0, 0, 64, 48, 0);
        GR_SetDepth(0);
        Draw_SetAlpha(1);
        DrawnFrame();
    }

    void TearDown() override {
        DrawnFrame();
        Sprite_FreeAll();
        GR_Texture_FreeAll();
        TexturePage_FreeAll();
        NullDeviceTest::TearDown();
    }

    // The frame of the one quad drawn since the last call, found by its
    // texture coordinates; -1 when nothing or something else was drawn.
    int DrawnFrame() {
        GR_FlushVerts();
        std::vector<V24> v;
        for (const NullGfxDraw& d : device->Draws()) {
            const size_t n = d.vertices.size() / sizeof(V24), at = v.size();
            v.resize(at + n);
            std::memcpy(v.data() + at, d.vertices.data(), n * sizeof(V24));
        }
        device->ClearRecord();
        if (v.size() != 6) return -1;
        for (int f = 0; f < 3; ++f) {
            const TexturePageEntry* e = sprite_->frames[size_t(f)];
            const TextureEntry* t = GR_Texture_GetEntry(e->textureId);
            if (std::fabs(v[0].u - float(e->sourceX) * t->texelWidth) < 1e-6f &&
                std::fabs(v[0].v - float(e->sourceY) * t->texelHeight) < 1e-6f) {
                return f;
            }
        }
        return -1;
    }

    std::vector<uint8_t> file_;
    CSprite* sprite_ = nullptr;
};

TEST_F(DrawSelf, DrawsItsFrameAndTakesThePendingOffsetOnce) {
    CInstance instance(32, 24, 100001, -1, false);
    instance.spriteIndex = 0;
    instance.imageIndex = 1;
    instance.imageWrapCarry = 1.0f;
    CInstance other(0, 0, 100002, -1, false);
    g_DrawingInstance = &other;

    Draw_InstanceSelf(&instance);
    EXPECT_EQ(DrawnFrame(), 2);  // index 1 plus the pending 1
    EXPECT_EQ(instance.imageWrapCarry, 0.0f);
    EXPECT_EQ(g_DrawingInstance, nullptr);  // cleared, not put back

    Draw_InstanceSelf(&instance);
    EXPECT_EQ(DrawnFrame(), 1);

    instance.spriteIndex = 5;  // names no sprite: nothing drawn
    Draw_InstanceSelf(&instance);
    EXPECT_EQ(DrawnFrame(), -1);
}

}  // namespace
