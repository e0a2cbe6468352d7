// Fuzz target for the skeleton JSON reader: the input is the JSON text, read
// on a fixed atlas that has the regions the fixture figure names. What is
// read is walked whole, posed (every skin, every animation at a few times,
// looping and not, every attachment in world space), driven by an animation
// state (a few animations mixed on two tracks, the mixes taken from the
// animations' durations), its bounding boxes tested and the drawn triangles
// clipped by its clipping attachments; its skins are combined into one
// (sharing their attachments) and everything is disposed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include <vector>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_clipping.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"

namespace {

const char kAtlas[] =
    "figure.png\nsize: 64, 64\nbody\nbounds: 2, 2, 20, 12\nrotate: 90\nface\nbounds: 24, 2, 16, 16\n"
    "offsets: 2, 1, 20, 18\nlimb\nbounds: 2, 24, 30, 10\nr\nbounds: 0, 0, 8, 8\nm\nbounds: 8, 8, 8, 8\n";

size_t g_told = 0;

void CountCall(skel::AnimationState*, skel::EventType, skel::TrackEntry* entry, const skel::Event* event) {
    g_told = g_told + size_t(entry->trackIndex) + (event != nullptr ? event->stringValue.size() : 0);
}

// The state on the data: up to four animations one after another on two
// tracks, mixed, updated and applied; then the bounds and the clipping of
// what the pose shows.
void DriveState(const skel::SkeletonData& data) {
    const size_t animations = std::min<size_t>(data.animations.size(), 4);
    if (animations == 0) return;
    skel::Skeleton skeleton(data);
    if (!data.skins.empty()) skeleton.SetSkin(data.skins.back());
    skel::AnimationStateData mixes(data);
    for (size_t i = 0; i < animations; ++i) {
        for (size_t j = 0; j < animations; ++j) {
            mixes.SetMix(data.animations[i], data.animations[j], data.animations[j]->duration / 2);
        }
    }
    skel::AnimationStatePtr state(new skel::AnimationState(mixes));
    state->listener = CountCall;
    for (int step = 0; step < 12; ++step) {
        const skel::Animation* a = data.animations[size_t(step) % animations];
        if (step % 3 == 0) state->SetAnimation(step % 2, a, step % 4 == 0);
        if (step == 7) state->SetEmptyAnimation(1, a->duration);
        if (step == 10) state->ClearTrack(0);
        state->Update(step == 5 ? 1e9f : 0.1f);
        state->Apply(skeleton);
    }
    skeleton.UpdateWorldTransform();
    skel::SkeletonBounds bounds;
    bounds.Update(skeleton, true);
    g_told = g_told + size_t(bounds.ContainsPoint(0, 0) + bounds.IntersectsSegment(-50, -50, 50, 50));
    skel::SkeletonClipping clipper;
    std::vector<float> world, uvs;
    for (const skel::Slot* slot : skeleton.drawOrder) {
        const skel::Attachment* att = slot->GetAttachment();
        if (att != nullptr && att->Type() == skel::AttachmentType::Clipping) {
            clipper.ClipStart(skeleton, *slot, static_cast<const skel::ClippingAttachment*>(att));
            continue;
        }
        if (att != nullptr && att->Type() == skel::AttachmentType::Mesh && clipper.IsClipping()) {
            const auto* mesh = static_cast<const skel::MeshAttachment*>(att);
            world.resize(size_t(mesh->worldVerticesLength));
            mesh->ComputeWorldVertices(*slot, skeleton, world.data());
            uvs.assign(world.size(), 0.5f);
            clipper.ClipTriangles(world.data(), mesh->VertexCount(), mesh->triangles.data(),
                                  int32_t(mesh->triangles.size()), uvs.data());
            g_told = g_told + clipper.ClippedTriangles().size();
        }
        clipper.ClipEnd(*slot);
    }
    clipper.ClipEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<skel::Atlas> atlas(skel::Atlas::Create(kAtlas, std::strlen(kAtlas), "", nullptr));
    if (!atlas) return 0;
    skel::SkeletonJson json(atlas.get());
    std::unique_ptr<skel::SkeletonData> skeleton(json.ReadSkeletonData(reinterpret_cast<const char*>(data), size));
    if (!skeleton) return 0;
    volatile size_t sink = 0;
    for (const skel::BoneData* b : skeleton->bones) sink = sink + b->name.size() + (b->parent ? 1 : 0);
    for (const skel::SlotData* s : skeleton->slots) sink = sink + s->boneData->name.size();
    skel::Skin combined("combined");
    for (const skel::Skin* skin : skeleton->skins) {
        combined.AddSkin(*skin);
        for (const skel::SkinEntry& e : skin->Entries()) {
            sink = sink + size_t(e.slotIndex) + e.attachment->Name().size();
            if (e.attachment->Type() == skel::AttachmentType::Mesh) {
                const auto* mesh = static_cast<const skel::MeshAttachment*>(e.attachment);
                for (int32_t t : mesh->triangles) sink = sink + size_t(t);
                sink = sink + mesh->uvs.size();
            }
        }
    }
    for (const skel::Animation* a : skeleton->animations) {
        for (const skel::Timeline* t : a->timelines) sink = sink + size_t(t->FrameCount());
    }
    {
        skel::Skeleton posed(*skeleton);
        std::vector<float> world;
        skel::KitVector<const skel::Event*> events;
        // A few skins and animations: posing each with each would make the
        // target's own cost grow with their product.
        const size_t skins = std::min<size_t>(skeleton->skins.size(), 4);
        const size_t animations = std::min<size_t>(skeleton->animations.size(), 8);
        for (size_t s = 0; s <= skins; ++s) {
            posed.SetSkin(s < skins ? skeleton->skins[s] : nullptr);
            for (size_t i = 0; i < animations; ++i) {
                const skel::Animation* a = skeleton->animations[i];
                events.clear();
                for (float t : {-1.0f, 0.0f, 0.37f, 1.5f, 1e9f}) {
                    skel::Animation_Apply(*a, posed, t - 0.5f, t, t > 1, &events, 0.5f, skel::MixBase::Current);
                    skel::Animation_Apply(*a, posed, -1, t, false, &events, 1, skel::MixBase::Setup);
                }
            }
            posed.UpdateWorldTransform();
            for (const skel::Slot* slot : posed.drawOrder) {
                const skel::Attachment* att = slot->GetAttachment();
                if (att == nullptr) continue;
                if (att->Type() == skel::AttachmentType::Region) {
                    float corners[8];
                    static_cast<const skel::RegionAttachment*>(att)->ComputeWorldVertices(*slot->bone, corners);
                    sink = sink + size_t(corners[0] == corners[0]);
                } else if (att->Type() != skel::AttachmentType::Point && att->Type() != skel::AttachmentType::Path) {
                    const auto* v = static_cast<const skel::VertexAttachment*>(att);
                    world.resize(size_t(v->worldVerticesLength));
                    v->ComputeWorldVertices(*slot, posed, world.data());
                }
            }
            posed.SetToSetupPose();
        }
        sink = sink + events.size();
    }
    DriveState(*skeleton);
    skeleton.reset();
    sink = sink + combined.Entries().size();
    return 0;
}
