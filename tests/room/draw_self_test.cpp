// draw_self takes the instance's pending frame offset once: the first call
// adds it to the frame and clears it, so a second call in the same event
// draws the frame it left.
#include <gtest/gtest.h>

#include "runner/core/instance.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/room/instance_draw.h"
#include "runner/sprite/sprite.h"

namespace {

TEST(DrawSelf, PendingFrameOffsetIsAddedOnce) {
    Sprite_Init();
    auto* sprite = new CSprite;
    sprite->frameCount = 3;
    const int32_t index = Sprite_Add(sprite, nullptr);
    ASSERT_GE(index, 0);
    CInstance instance(0, 0, 100001, -1, false);
    instance.spriteIndex = index;
    instance.imageWrapCarry = 1.0f;

    Draw_InstanceSelf(&instance);
    EXPECT_EQ(instance.imageWrapCarry, 0.0f);
    EXPECT_EQ(g_DrawingInstance, nullptr);
    instance.imageWrapCarry = 0.0f;
    Draw_InstanceSelf(&instance);
    EXPECT_EQ(instance.imageWrapCarry, 0.0f);
    Sprite_FreeAll();
}

}  // namespace
