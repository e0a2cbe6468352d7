// Skeletons, their bones' world transforms, slots and skins.
#include "runner/sprite/skeleton/skeleton.h"

#include <atomic>
#include <cmath>
#include <memory>

#include "runner/sprite/skeleton/skin.h"

namespace skel {
namespace {

// Relaxed order is enough because the flag stands alone and publishes no other data between
// threads.
std::atomic<bool> g_yDown{false};

constexpr float kDegRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadDeg = 180.0f / 3.14159265358979323846f;

}  // namespace

void Bone_SetYDown(bool yDown) { g_yDown.store(yDown, std::memory_order_relaxed); }

bool Bone_IsYDown() { return g_yDown.load(std::memory_order_relaxed); }

// Resets the local pose only; the world matrix and position stay as they were until
// UpdateWorldTransform runs.
void Bone::SetToSetupPose() {
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

// The columns (a, c) and (b, d) are the bone's x and y axes in world space. The angle is in
// degrees: a = 0, c = 1 gives 90.
float Bone::WorldRotationX() const { return std::atan2(c, a) * kRadDeg; }

float Bone::WorldRotationY() const { return std::atan2(d, b) * kRadDeg; }

float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }

float Bone::WorldScaleY() const { return std::sqrt(b * b + d * d); }

// Inverts LocalToWorld. With a = 2, d = 4, b = c = 0 and the bone at (10, 0), the point (14, 8)
// gives det 8 and local (2, 2).
void Bone::WorldToLocal(float wx, float wy, float* lx, float* ly) const {
    const float det = a * d - b * c;
    const float px = wx - worldX, py = wy - worldY;
    // A bone scaled to zero along an axis has no inverse; the result is then (0, 0) instead of a
    // division by zero.
    if (det == 0) {
        *lx = *ly = 0;
        return;
    }
    *lx = (px * d - py * b) / det;
    *ly = (py * a - px * c) / det;
}

void Bone::LocalToWorld(float lx, float ly, float* wx, float* wy) const {
    *wx = a * lx + b * ly + worldX;
    *wy = c * lx + d * ly + worldY;
}

void Slot::SetAttachment(Attachment* attachment) {
    if (attachment == attachment_) return;
    attachment_ = attachment;
    // The deform values belong to the attachment being replaced and would not fit another. Setting
    // the same attachment again returns earlier and keeps them.
    deform.clear();
}

void Slot::SetToSetupColor() {
    color = data.color;
    if (data.hasDarkColor) darkColor = data.darkColor;
}

Skeleton::Skeleton(const SkeletonData& data) : data(data) {
    bones.reserve(data.bones.size());
    for (const BoneData* bd : data.bones) {
        // Looks the parent up among the bones made so far, so the data must list each parent
        // before its children. UpdateWorldTransform relies on the same order.
        Bone* parent = bd->parent ? bones[size_t(bd->parent->index)] : nullptr;
        // The unique_ptr owns the bone until the list has it, in case push_back throws.
        auto bone = std::make_unique<Bone>(*bd, parent);
        bones.push_back(bone.get());
        bone.release();
    }
    slots.reserve(data.slots.size());
    for (const SlotData* sd : data.slots) {
        auto slot = std::make_unique<Slot>(*sd, bones[size_t(sd->boneData->index)]);
        slots.push_back(slot.get());
        slot.release();
    }
    drawOrder = slots;
    SetToSetupPose();
}

Skeleton::~Skeleton() {
    // Slots go first because they were built on the bones. The draw order holds the same slot
    // pointers and is not deleted separately.
    for (Slot* s : slots) delete s;
    for (Bone* b : bones) delete b;
}

// One pass suffices because parents precede children, so each parent's world values are already
// current. Call it after changing any local pose, or the world values stay stale.
void Skeleton::UpdateWorldTransform() {
    // The y direction is read once, so a whole pass uses one setting. Y down is done by negating
    // the vertical scale.
    const float sx = scaleX, sy = Bone_IsYDown() ? -scaleY : scaleY;
    for (Bone* bone : bones) {
        const float r = bone->rotation;
        // The local x axis lies at rotation + shearX and the y axis at rotation + 90 + shearY.
        // Rotation 90 with scale 1 and no shear gives la = 0, lc = 1, lb = -1, ld = 0.
        const float la = std::cos((r + bone->shearX) * kDegRad) * bone->scaleX;
        const float lb = std::cos((r + 90 + bone->shearY) * kDegRad) * bone->scaleY;
        const float lc = std::sin((r + bone->shearX) * kDegRad) * bone->scaleX;
        const float ld = std::sin((r + 90 + bone->shearY) * kDegRad) * bone->scaleY;
        const Bone* p = bone->parent;
        if (p == nullptr) {
            bone->a = la * sx;
            bone->b = lb * sx;
            bone->c = lc * sy;
            bone->d = ld * sy;
            // Only roots add the skeleton's own scale and position here; children receive both
            // through the parent. A root at x = 10 with sx = 2 and skeleton x = 5 lands at 25.
            bone->worldX = bone->x * sx + x;
            bone->worldY = bone->y * sy + y;
            continue;
        }
        bone->worldX = p->a * bone->x + p->b * bone->y + p->worldX;
        bone->worldY = p->c * bone->x + p->d * bone->y + p->worldY;
        // Such a bone still follows its parent's position, but its axes ignore the parent's
        // rotation and scale. The skeleton's scale is applied directly, since it no longer arrives
        // through the parent's matrix.
        if (bone->data.transformMode == TransformMode::OnlyTranslation) {
            bone->a = la * sx;
            bone->b = lb * sx;
            bone->c = lc * sy;
            bone->d = ld * sy;
        } else {
            bone->a = p->a * la + p->b * lc;
            bone->b = p->a * lb + p->b * ld;
            bone->c = p->c * la + p->d * lc;
            bone->d = p->c * lb + p->d * ld;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void Skeleton::SetBonesToSetupPose() {
    for (Bone* bone : bones) bone->SetToSetupPose();
}

void Skeleton::SetSlotsToSetupPose() {
    drawOrder = slots;
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i]->SetToSetupColor();
        SetSlotToSetupAttachment(int32_t(i));
    }
}

void Skeleton::SetSlotToSetupAttachment(int32_t slotIndex) {
    Slot* slot = slots[size_t(slotIndex)];
    const SlotData& sd = slot->data;
    // A slot without a setup name is emptied, and so is one whose name is in neither the current
    // nor the default skin.
    slot->SetAttachment(sd.hasAttachmentName ? GetAttachment(slotIndex, sd.attachmentName) : nullptr);
}

// Replacing a skin swaps only slots still showing an attachment of the old one, by the same entry
// name; where the new skin lacks that name the old attachment stays. With no skin before, slots
// take their setup names from the new skin. A null skin leaves all slots as they are.
void Skeleton::SetSkin(Skin* skin) {
    if (skin == skin_) return;
    if (skin != nullptr) {
        if (skin_ != nullptr) {
            for (const SkinEntry& e : skin_->Entries()) {
                Slot* slot = slots[size_t(e.slotIndex)];
                if (slot->GetAttachment() != e.attachment) continue;
                if (Attachment* replacement = skin->GetAttachment(e.slotIndex, e.name)) slot->SetAttachment(replacement);
            }
        } else {
            for (size_t i = 0; i < slots.size(); ++i) {
                const SlotData& sd = slots[i]->data;
                if (!sd.hasAttachmentName) continue;
                if (Attachment* a = skin->GetAttachment(int32_t(i), sd.attachmentName)) slots[i]->SetAttachment(a);
            }
        }
    }
    // Set last, since the loop above still needs the old skin's entries.
    skin_ = skin;
}

// An unknown name returns false and leaves the current skin in place.
bool Skeleton::SetSkin(std::string_view name) {
    Skin* skin = data.FindSkin(name);
    if (skin == nullptr) return false;
    SetSkin(skin);
    return true;
}

Bone* Skeleton::FindBone(std::string_view name) const {
    for (Bone* bone : bones) {
        if (bone->data.name == name) return bone;
    }
    return nullptr;
}

int32_t Skeleton::FindSlotIndex(std::string_view name) const {
    for (size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->data.name == name) return int32_t(i);
    }
    return -1;
}

Slot* Skeleton::FindSlot(std::string_view name) const {
    const int32_t i = FindSlotIndex(name);
    return i < 0 ? nullptr : slots[size_t(i)];
}

// The current skin wins and the default skin fills its gaps, so a skin need only hold what
// differs. The result is null when neither has the name for that slot.
Attachment* Skeleton::GetAttachment(int32_t slotIndex, std::string_view name) const {
    if (skin_ != nullptr) {
        if (Attachment* a = skin_->GetAttachment(slotIndex, name)) return a;
    }
    return data.defaultSkin ? data.defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

}  // namespace skel
