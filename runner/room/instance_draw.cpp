// The default instance draw over the sprite drawing operations.
#include "runner/room/instance_draw.h"

#include <cmath>

#include "runner/core/instance.h"
#include "runner/sprite/sprite.h"

CInstance* g_DrawingInstance = nullptr;

void DrawInstance(CSprite* sprite, CInstance* instance) {
    if (sprite == nullptr || instance == nullptr || sprite->frameCount < 1) return;
    const float frame = std::floor(instance->GetImageIndex());
    sprite->Draw(frame, instance->x, instance->y, instance->imageXScale, instance->imageYScale,
                 instance->imageAngle, instance->imageBlend, instance->imageAlpha);
}

void DrawInstanceSimple(CSprite* sprite, CInstance* instance) {
    if (sprite == nullptr || instance == nullptr || sprite->frameCount < 1) return;
    const float frame = std::trunc(instance->GetImageIndex());
    // Not DrawSimple: that one takes the current draw alpha, this draw is opaque.
    sprite->Draw(frame, instance->x, instance->y, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}
