// SkeletonSpriteData: its lifetime and the pose half of its drawing path.
#include "runner/sprite/skeleton_sprite.h"

#include "runner/core/instance.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_clipping.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"

namespace {

uint64_t g_nextSerial = 1;

}  // namespace

SkeletonSpriteData::SkeletonSpriteData() : serial(g_nextSerial++) {}

SkeletonSpriteData::~SkeletonSpriteData() {
    delete clipper;
    // Attachments point into the atlas's regions: the data goes first.
    delete skeletonData;
    delete json;
    delete atlas;
}

float Skeleton_FirstAnimationDuration(const CSprite* sprite) {
    if (sprite == nullptr || sprite->type != SPRITE_TYPE_SKELETON) return 0;
    const SkeletonSpriteData* data = sprite->skeletonData;
    if (data == nullptr || !data->IsValid() || data->skeletonData->animations.empty()) return 0;
    return data->skeletonData->animations[0]->duration;
}

void SkeletonSpriteData::DrawInstance(float frame, float, float, float xscale, float yscale, float angle, uint32_t,
                                      float, CSprite* sprite) {
    CInstance* instance = g_DrawingInstance;
    if (instance == nullptr) return;
    SkeletonInstance* skeleton = instance->GetSkeletonInstance();
    if (skeleton == nullptr || skeleton->skeleton == nullptr || Sprite_Get(instance->spriteIndex) != sprite) return;
    skeleton->Pose(frame, xscale, yscale, angle, instance, sprite);
}
