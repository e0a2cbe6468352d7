// Fuzz target for the skeleton JSON reader: the input is the JSON text, read
// on a fixed atlas that has the regions the fixture figure names. What is
// read is walked whole, its skins are combined into one (sharing their
// attachments) and everything is disposed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"

namespace {

const char kAtlas[] =
    "figure.png\nsize: 64, 64\nbody\nbounds: 2, 2, 20, 12\nrotate: 90\nface\nbounds: 24, 2, 16, 16\n"
    "offsets: 2, 1, 20, 18\nlimb\nbounds: 2, 24, 30, 10\nr\nbounds: 0, 0, 8, 8\nm\nbounds: 8, 8, 8, 8\n";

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
    skeleton.reset();
    sink = sink + combined.Entries().size();
    return 0;
}
