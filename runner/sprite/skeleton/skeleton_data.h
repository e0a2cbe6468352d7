// Skeleton data: the setup pose and everything a skeleton is made from,
// read once and shared read-only by every skeleton made from it. Bones
// (parents first), slots, skins with the default skin, event data and
// animations, each in file order.
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/animation.h"
#include "runner/sprite/skeleton/color.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton/skin.h"

namespace skel {

// How a bone takes its parent's transform; the numbers are those the sprite
// information reports as "transform_mode".
enum class TransformMode : int32_t {
    Normal = 0, OnlyTranslation = 1, NoRotationOrReflection = 2, NoScale = 3, NoScaleOrReflection = 4,
};

// Slot blending; the numbers are those reported as "blend_mode".
enum class BlendMode : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

class BoneData : public KitObject {
public:
    int32_t index = 0;
    KitString name;
    BoneData* parent = nullptr;
    float length = 0, x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    TransformMode transformMode = TransformMode::Normal;
};

class SlotData : public KitObject {
public:
    int32_t index = 0;
    KitString name;
    BoneData* boneData = nullptr;
    Color color;
    bool hasDarkColor = false;
    Color darkColor{0, 0, 0, 1};
    bool hasAttachmentName = false;
    KitString attachmentName;  // the setup attachment
    BlendMode blendMode = BlendMode::Normal;
};

class EventData : public KitObject {
public:
    KitString name;
    int32_t intValue = 0;
    float floatValue = 0;
    KitString stringValue;
};

class SkeletonData : public KitObject {
public:
    SkeletonData() = default;
    // Frees everything: animations, skins (and with them the attachments no
    // one else holds), events, slots and bones.
    ~SkeletonData();
    SkeletonData(const SkeletonData&) = delete;
    SkeletonData& operator=(const SkeletonData&) = delete;

    // Lookups by name: the first of the name, or null.
    BoneData* FindBone(std::string_view name) const;
    SlotData* FindSlot(std::string_view name) const;
    Skin* FindSkin(std::string_view name) const;
    EventData* FindEvent(std::string_view name) const;
    Animation* FindAnimation(std::string_view name) const;

    KitString version;  // "skeleton"."spine"
    KitVector<BoneData*> bones;
    KitVector<SlotData*> slots;
    KitVector<Skin*> skins;
    Skin* defaultSkin = nullptr;  // one of skins, or null
    KitVector<EventData*> events;
    KitVector<Animation*> animations;
};

}  // namespace skel
