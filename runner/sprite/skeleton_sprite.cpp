// SkeletonSpriteData: its lifetime and its setup-pose box.
#include "runner/sprite/skeleton_sprite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_clipping.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/sprite.h"

namespace {

uint64_t g_nextSerial = 1;

}  // namespace

SkeletonSpriteData::SkeletonSpriteData() : serial(g_nextSerial++) {}

SkeletonSpriteData::~SkeletonSpriteData() { Free(); }

void SkeletonSpriteData::Free() {
    // Attachments point into the atlas's regions: the data goes first.
    delete skeletonData;
    skeletonData = nullptr;
    delete json;
    json = nullptr;
    delete clipper;
    clipper = nullptr;
    if (atlas != nullptr) {
        SkeletonPagesFreeing freeing;
        delete atlas;
        atlas = nullptr;
    }
}

namespace {

// Widens the box by one point; each bound truncated to a whole number.
void Extend(float x, float y, float* box) {
    box[0] = std::trunc(std::min(box[0], x));
    box[1] = std::trunc(std::min(box[1], y));
    box[2] = std::trunc(std::max(box[2], x));
    box[3] = std::trunc(std::max(box[3], y));
}

// The box of what the skeleton's slots show; false when they show no region
// or mesh.
bool AttachmentBox(const skel::Skeleton& skeleton, float* box) {
    bool any = false;
    std::vector<float> world;
    for (const skel::Slot* slot : skeleton.slots) {
        const skel::Attachment* a = slot->GetAttachment();
        if (a == nullptr) continue;
        if (a->Type() == skel::AttachmentType::Region) {
            world.assign(2 * skel::kRegionCorners, 0.0f);
            static_cast<const skel::RegionAttachment*>(a)->ComputeWorldVertices(*slot->bone, world.data());
        } else if (a->Type() == skel::AttachmentType::Mesh) {
            const auto* mesh = static_cast<const skel::MeshAttachment*>(a);
            world.assign(size_t(std::max(mesh->worldVerticesLength, 0)), 0.0f);
            mesh->ComputeWorldVertices(*slot, skeleton, world.data());
        } else {
            continue;
        }
        for (size_t i = 0; i + 1 < world.size(); i += 2) Extend(world[i], world[i + 1], box);
        any = true;
    }
    return any;
}

}  // namespace

bool SkeletonSpriteData::SetupBounds(float* left, float* top, float* right, float* bottom) const {
    *left = *top = *right = *bottom = 0;
    if (!IsValid()) return false;
    // The runner poses its skeletons with y pointing down; the box is taken
    // the same way, so top stays above bottom.
    const bool yDown = skel::Bone_IsYDown();
    skel::Bone_SetYDown(true);
    float box[4] = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    {
        skel::Skeleton skeleton(*skeletonData);
        skeleton.SetToSetupPose();
        skeleton.UpdateWorldTransform();
        any = AttachmentBox(skeleton, box);
        for (size_t i = 0; !any && i < skeletonData->skins.size(); ++i) {
            skeleton.SetSkin(skeletonData->skins[i]);
            skeleton.SetSlotsToSetupPose();
            any = AttachmentBox(skeleton, box);
        }
    }
    skel::Bone_SetYDown(yDown);
    if (!any) return false;
    *left = box[0];
    *top = box[1];
    *right = box[2];
    *bottom = box[3];
    return true;
}

float Skeleton_FirstAnimationDuration(const CSprite* sprite) {
    if (sprite == nullptr || sprite->type != SPRITE_TYPE_SKELETON) return 0;
    const SkeletonSpriteData* data = sprite->skeletonData;
    if (data == nullptr || !data->IsValid() || data->skeletonData->animations.empty()) return 0;
    return data->skeletonData->animations[0]->duration;
}
