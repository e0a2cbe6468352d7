// The instance's skeletons (CInstance::GetSkeletonInstance and the
// collision skeleton's getter): the draw skeleton of a skeleton sprite and the
// collision skeleton of a skeleton mask, each dropped as soon as its sprite
// is no skeleton sprite or carries other skeleton data (a record never
// outlives the data it borrows), and what the objects area asks of them.
#include <utility>

#include "runner/core/instance.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace instance_skeleton {

// The sprite's valid skeleton record, or null.
const SkeletonSpriteData* SkeletonOf(const CSprite* sprite) {
    if (sprite == nullptr || sprite->type != SPRITE_TYPE_SKELETON) return nullptr;
    const SkeletonSpriteData* data = sprite->skeletonData;
    return data != nullptr && data->IsValid() ? data : nullptr;
}

// The record in the slot when it still belongs to the data, else the slot
// emptied (the old record freed) and, with data, a new record.
SkeletonInstance* Refresh(void** slot, const SkeletonSpriteData* data) {
    auto* record = static_cast<SkeletonInstance*>(*slot);
    if (record != nullptr && data != nullptr && record->dataSerial == data->serial) return record;
    *slot = nullptr;
    SkeletonInstance::Release(record);
    if (data == nullptr) return nullptr;
    record = SkeletonInstance::Create(data);
    *slot = record;
    return record;
}

}  // namespace instance_skeleton

SkeletonInstance* CInstance::GetSkeletonInstance() {
    const SkeletonSpriteData* data = instance_skeleton::SkeletonOf(Sprite_Get(spriteIndex));
    if (data == nullptr && spriteSkeleton == nullptr) return nullptr;
    return instance_skeleton::Refresh(&spriteSkeleton, data);
}

SkeletonInstance* Instance_GetMaskSkeleton(CInstance* instance) {
    if (instance == nullptr) return nullptr;
    const CSprite* mask = instance->maskIndex >= 0 ? Sprite_Get(instance->maskIndex) : nullptr;
    const SkeletonSpriteData* data =
        mask != nullptr && mask->collisionKind == 3 ? instance_skeleton::SkeletonOf(mask) : nullptr;
    if (data == nullptr && instance->maskSkeleton == nullptr) return nullptr;
    return instance_skeleton::Refresh(&instance->maskSkeleton, data);
}

void Instance_RebuildSkeleton(CInstance* instance) {
    SkeletonInstance* old = static_cast<SkeletonInstance*>(instance->spriteSkeleton);
    instance->spriteSkeleton = nullptr;
    SkeletonInstance::Release(old);
    instance->GetSkeletonInstance();
}

void Instance_FreeSkeletons(CInstance* instance) {
    for (void** slot : {&instance->spriteSkeleton, &instance->maskSkeleton}) {
        auto* record = static_cast<SkeletonInstance*>(*slot);
        *slot = nullptr;
        SkeletonInstance::Release(record);
    }
}

void Instance_CopySkeletons(CInstance* instance, const CInstance* source) {
    Instance_FreeSkeletons(instance);
    // The source's records are checked against their sprites first: one
    // whose data went is not copied.
    auto* from = const_cast<CInstance*>(source);
    const SkeletonInstance* draw = from->GetSkeletonInstance();
    const SkeletonInstance* mask = Instance_GetMaskSkeleton(from);
    for (auto [slot, record] : {std::pair{&instance->spriteSkeleton, draw}, std::pair{&instance->maskSkeleton, mask}}) {
        if (record == nullptr) continue;
        auto* copy = new SkeletonInstance();
        copy->Copy(*record);
        *slot = copy;
    }
}

bool Instance_SkeletonFrameCount(CInstance* instance, float* frames) {
    const CSprite* sprite = Sprite_Get(instance->spriteIndex);
    const SkeletonInstance* record = instance->GetSkeletonInstance();
    if (record == nullptr) return false;
    *frames = record->GetTrackFrames(0, sprite);
    return true;
}

void Instance_ScaleSkeletonFrame(CInstance* instance, float factor) {
    if (SkeletonInstance* record = instance->GetSkeletonInstance()) record->currentFrame *= factor;
}

int32_t Skeleton_SpriteFrameCount(const CSprite* sprite) {
    if (instance_skeleton::SkeletonOf(sprite) == nullptr) return 1;
    const float frames = float(double(Skeleton_FirstAnimationDuration(sprite)) * Skeleton_SpriteFrameRate(sprite));
    return frames >= 0 && frames < 2147483647.0f ? int32_t(frames) : 0;
}
