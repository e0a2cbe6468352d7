// Which slots of a skeleton lie under a point (skeleton_find_slot): the
// regions, bounding boxes and meshes the posed skeleton shows, tested in
// skeleton space, the names listed topmost first.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "runner/core/instance.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

// The side of the edge (x1, y1)-(x2, y2) the point lies on: below 0 on one
// side, above on the other.
float Side(float x1, float y1, float x2, float y2, float px, float py) {
    return (y2 - y1) * (px - x1) - (x2 - x1) * (py - y1);
}

// Inside the convex ring: the point on the same side, strictly, of every
// edge (the closing one too). Either winding counts: a skeleton drawn
// mirrored (a negative scale) turns every ring the other way round.
bool InsideRing(const float* v, int32_t count, float px, float py) {
    if (count < 3) return false;
    bool below = true, above = true;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t k = (i + 1) % count;
        const float side = Side(v[2 * i], v[2 * i + 1], v[2 * k], v[2 * k + 1], px, py);
        below = below && side < 0;
        above = above && side > 0;
    }
    return below || above;
}

bool SlotHit(const skel::Slot& slot, const skel::Skeleton& skeleton, float px, float py, std::vector<float>* world) {
    const skel::Attachment* attachment = slot.GetAttachment();
    switch (attachment->Type()) {
        case skel::AttachmentType::Region: {
            world->assign(2 * skel::kRegionCorners, 0.0f);
            static_cast<const skel::RegionAttachment*>(attachment)->ComputeWorldVertices(*slot.bone, world->data());
            return InsideRing(world->data(), skel::kRegionCorners, px, py);
        }
        case skel::AttachmentType::BoundingBox: {
            const auto* box = static_cast<const skel::BoundingBoxAttachment*>(attachment);
            world->assign(size_t(std::max(box->worldVerticesLength, 0)), 0.0f);
            box->ComputeWorldVertices(slot, skeleton, world->data());
            return InsideRing(world->data(), box->VertexCount(), px, py);
        }
        case skel::AttachmentType::Mesh: return SkeletonSpriteData::PointInMesh(slot, skeleton, px, py);
        default: return false;
    }
}

}  // namespace

bool SkeletonSpriteData::PointInMesh(const skel::Slot& slot, const skel::Skeleton& skeleton, float px, float py) {
    const skel::Attachment* attachment = slot.GetAttachment();
    if (attachment == nullptr || attachment->Type() != skel::AttachmentType::Mesh) return false;
    const auto* mesh = static_cast<const skel::MeshAttachment*>(attachment);
    std::vector<float> world(size_t(std::max(mesh->worldVerticesLength, 0)));
    mesh->ComputeWorldVertices(slot, skeleton, world.data());
    const int32_t vertices = mesh->VertexCount();
    for (size_t t = 0; t + 2 < mesh->triangles.size(); t += 3) {
        float ring[6];
        bool valid = true;
        for (int c = 0; c < 3; ++c) {
            const int32_t k = mesh->triangles[t + size_t(c)];
            if (k < 0 || k >= vertices) valid = false;
            ring[2 * c] = valid ? world[2 * size_t(k)] : 0.0f;
            ring[2 * c + 1] = valid ? world[2 * size_t(k) + 1] : 0.0f;
        }
        if (valid && InsideRing(ring, 3, px, py)) return true;
    }
    return false;
}

std::vector<std::string> Skeleton_SlotsAtPoint(const skel::Skeleton& skeleton, float px, float py) {
    std::vector<float> world;
    std::vector<const skel::Slot*> hits;
    for (const skel::Slot* slot : skeleton.drawOrder) {
        if (slot->GetAttachment() != nullptr && SlotHit(*slot, skeleton, px, py, &world)) hits.push_back(slot);
    }
    std::vector<std::string> names;
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) names.emplace_back(std::string_view((*it)->data.name));
    return names;
}

void SkeletonSpriteData::FindSlotsAtPoint(CInstance* instance, const char* animation, const char* skin, float frame,
                                          float xscale, float yscale, float angle, float px, float py,
                                          int32_t list) {
    std::vector<std::string> names;
    skel::Bone_SetYDown(true);
    SkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    SkeletonInstance* temporary = own == nullptr ? SkeletonInstance::Create(this) : nullptr;
    SkeletonInstance* record = own != nullptr ? own : temporary;
    {
        SkeletonBusy busy(record);
        if (own != nullptr) {
            if (animation != nullptr) record->SetAnimation(animation, true, nullptr);
            if (skin != nullptr) record->SetSkinByName(skin);
        } else {
            record->SetAnimation(animation, true, nullptr);
            record->SetSkinByName(skin);
            record->dirty = true;
        }
        // Posing performs the instance's Other 58, which may release the
        // record; the instance itself is not used after it. The instance's
        // own skeleton is posed on its behalf, as its drawing would, so the
        // event keys this pose passes reach it (once: its drawing at the
        // same frame delivers none again) instead of being stepped over.
        {
            DrawingInstanceScope drawing(own != nullptr ? instance : g_DrawingInstance);
            record->Pose(frame, xscale, yscale, angle, instance, nullptr);
        }
        if (!busy.Released() && record->skeleton != nullptr) names = Skeleton_SlotsAtPoint(*record->skeleton, px, py);
    }
    SkeletonInstance::Release(temporary);
    Skeleton_FillList(list, names);
}

bool CSprite::FindSkeletonSlots(CInstance* instance, float x, float y, int32_t list) const {
    if (type != SPRITE_TYPE_SKELETON || skeletonData == nullptr || instance == nullptr || list < 0) return false;
    const SkeletonInstance* record = instance->GetSkeletonInstance();
    const float frames = record != nullptr ? record->GetTrackFrames(0, this) : 0.0f;
    // The frame the instance's drawing would pose at, the pending advance
    // past the wrap taken in (and used up), so that the drawing does not
    // pose once more from the wrapped frame through a whole pass.
    const float frame = Wrap_ImageIndex(instance->GetImageIndex() + instance->imageWrapCarry, frames);
    instance->imageWrapCarry = 0;
    skeletonData->FindSlotsAtPoint(instance, nullptr, nullptr, frame, instance->imageXScale, instance->imageYScale,
                                   instance->imageAngle, x - instance->x, y - instance->y, list);
    return true;
}
