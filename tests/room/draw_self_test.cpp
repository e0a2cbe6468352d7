// draw_self draws the instance's own frame: its image index plus the pending
// frame offset, which is taken once, so a second call in the same event draws
// the frame it left. The drawing instance is the instance for the draw and
// none afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/viewport.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/room/instance_draw.h"
#include "runner/sprite/sprite.h"
#include "tests/sprite/sprite_draw_support.h"
#include "tests/sprite/sprite_test_data.h"
#include "tools/databuild/databuild.h"

namespace {

class DrawSelf : public SpriteNullDeviceTest {
protected:
    void SetUp() override {
        SpriteNullDeviceTest::SetUp();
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
        Drawn();
    }

    // The frame of the one quad drawn since the last call; -1 when nothing
    // or something else was drawn.
    int DrawnFrame() {
        const std::vector<V24> v = Drawn();
        return v.size() == 6 ? FrameOf(sprite_, v) : -1;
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
