// Skeletons: one posable copy of skeleton data. Bones carry their local pose
// and the world transform computed from it; slots carry their colour,
// attachment and deform values; the draw order lists the slots as drawn.
// The data is shared and read only; a skeleton belongs to one user (one
// thread at a time).
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/color.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton/skeleton_data.h"

namespace skel {

class Attachment;
class Skin;

// The y-down switch of the whole kit: while on, world y grows downwards
// (the root's y scale is negated). The runner sets it before drawing.
void Bone_SetYDown(bool yDown);
bool Bone_IsYDown();

class Bone : public KitObject {
public:
    Bone(const BoneData& data, Bone* parent) : data(data), parent(parent) { SetToSetupPose(); }

    const BoneData& data;
    Bone* parent;
    // The local pose (the applied pose: there are no constraints).
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, shearX = 0, shearY = 0;
    // The world transform: the matrix (a b; c d) and the position.
    float a = 1, b = 0, c = 0, d = 1, worldX = 0, worldY = 0;

    void SetToSetupPose();
    // The world rotation of the x and y axes in degrees, and the world scale.
    float WorldRotationX() const;
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
    // A world point in the bone's space and back.
    void WorldToLocal(float wx, float wy, float* lx, float* ly) const;
    void LocalToWorld(float lx, float ly, float* wx, float* wy) const;
};

class Slot : public KitObject {
public:
    Slot(const SlotData& data, Bone* bone) : data(data), bone(bone) { SetToSetupColor(); }

    const SlotData& data;
    Bone* bone;
    Color color;
    Color darkColor{0, 0, 0, 1};  // used when data.hasDarkColor
    // Deform values of the current attachment (empty: none).
    KitVector<float> deform;

    Attachment* GetAttachment() const { return attachment_; }
    // Sets the attachment (not held: skins and their data keep it); a
    // change clears the deform values.
    void SetAttachment(Attachment* attachment);
    // Colour and dark colour from the data.
    void SetToSetupColor();

private:
    Attachment* attachment_ = nullptr;
};

class Skeleton : public KitObject {
public:
    // Bones and slots in data order, in the setup pose, no skin.
    explicit Skeleton(const SkeletonData& data);
    ~Skeleton();
    Skeleton(const Skeleton&) = delete;
    Skeleton& operator=(const Skeleton&) = delete;

    const SkeletonData& data;
    KitVector<Bone*> bones;  // owned
    KitVector<Slot*> slots;  // owned
    KitVector<Slot*> drawOrder;
    float x = 0, y = 0, scaleX = 1, scaleY = 1;
    // The colour the whole skeleton is tinted by (white: none).
    Color color;

    // Computes every bone's world transform, parents first.
    void UpdateWorldTransform();
    // Bones, slots (colours and setup attachments) and draw order to setup.
    void SetToSetupPose();
    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    // One slot's setup attachment (through the skins), or none.
    void SetSlotToSetupAttachment(int32_t slotIndex);

    Skin* GetSkin() const { return skin_; }
    // Sets the skin (null: none). From no skin, each slot's setup
    // attachment that the new skin has is attached; from another skin,
    // every slot attachment that came from it is swapped for the new skin's
    // attachment of the same name where it has one.
    void SetSkin(Skin* skin);
    // False, the skin unchanged, when no skin has the name.
    bool SetSkin(std::string_view name);

    Bone* FindBone(std::string_view name) const;
    Slot* FindSlot(std::string_view name) const;
    int32_t FindSlotIndex(std::string_view name) const;
    // The attachment of a slot and name: in the current skin, then in the
    // default skin; null when neither has it.
    Attachment* GetAttachment(int32_t slotIndex, std::string_view name) const;

private:
    Skin* skin_ = nullptr;
};

}  // namespace skel
