// The default instance draw over the sprite drawing operations.
#include "runner/room/instance_draw.h"

#include "runner/core/instance.h"
#include "runner/sprite/sprite.h"


void DrawInstance(CSprite* sprite, CInstance* instance) {
    // A sprite with no frames is skipped like a null argument, so the sprite's drawing code never
    // gets an image index with no frame to pick.
    if (sprite == nullptr || instance == nullptr || sprite->frameCount < 1) return;
    sprite->DrawInstance(instance->GetImageIndex(), instance->x, instance->y, instance->imageXScale,
                         instance->imageYScale, instance->imageAngle, instance->imageBlend, instance->imageAlpha);
}

// The layer walk takes this path only for instances flagged INSTANCE_FLAG_SIMPLE_DRAW; the
// instance's scales, angle, blend and alpha are not read, so changes to them don't show.
void DrawInstanceSimple(CSprite* sprite, CInstance* instance) {
    if (sprite == nullptr || instance == nullptr || sprite->frameCount < 1) return;
    sprite->DrawSimpleInstance(instance->GetImageIndex(), instance->x, instance->y);
}
