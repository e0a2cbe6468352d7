// SkeletonInstance's lifecycle: made on a sprite's data, freed (at once or
// once the operation running game code returns), copied, and its skin.
#include "runner/sprite/skeleton_instance.h"

#include <string_view>

#include "runner/core/log.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skin.h"
#include "runner/sprite/skeleton_skin_object.h"
#include "runner/sprite/skeleton_sprite.h"

// Guards nest, and only the last one to end frees the record. With two of them busy_ is 2; a
// Release in between just sets released_, the inner guard leaves 1 and the outer one reaches 0 and
// deletes. Once a guard has gone out of scope the record may no longer exist, so Released() has to
// be asked while it still stands.
SkeletonBusy::~SkeletonBusy() {
    if (--record_->busy_ == 0 && record_->released_) delete record_;
}

SkeletonInstance* SkeletonInstance::Create(const SkeletonSpriteData* spriteData) {
    auto* record = new SkeletonInstance();
    record->Init(spriteData);
    return record;
}

// Callers must treat the pointer as gone in both cases, since a busy record lives only until its
// outermost SkeletonBusy ends.
void SkeletonInstance::Release(SkeletonInstance* record) {
    if (record == nullptr) return;
    if (record->busy_ > 0) {
        record->released_ = true;
        return;
    }
    delete record;
}

// Works on a new record and on a used one, because Free finds null pointers or real objects. busy_
// and released_ are left alone, so a guard still standing on the record counts correctly. Without
// valid sprite data the record stays empty, with a null skeleton, which the other methods have to
// test for.
void SkeletonInstance::Init(const SkeletonSpriteData* spriteData) {
    Free();
    currentFrame = lastEventFrame = angle = 0;
    direction = 0;
    drawCollision = dirty = false;
    currentAnimation = nullptr;
    skeletonData = nullptr;
    dataSerial = 0;
    if (spriteData == nullptr || !spriteData->IsValid()) return;
    dataSerial = spriteData->serial;
    Attach(spriteData->skeletonData);
}

// Overwrites the owned pointers without freeing them, so the record must be cleared first. The
// order matters: the state is built on stateData, and SetSkinByName returns early unless both
// skeletonData and skeleton are set.
void SkeletonInstance::Attach(const skel::SkeletonData* data) {
    skeletonData = data;
    if (data == nullptr) return;
    skeleton = new skel::Skeleton(*data);
    stateData = new skel::AnimationStateData(*data);
    state = new skel::AnimationState(*stateData);
    state->rendererObject = this;
    state->listener = SkeletonInstance_OnAnimationEvent;
    if (!data->animations.empty()) SetAnimation(nullptr, true, nullptr);
    SetSkinByName(nullptr);
    bounds = new skel::SkeletonBounds();
    rotatedBounds = new skel::SkeletonBounds();
}

void SkeletonInstance::DropSkin() {
    if (skin == nullptr) return;
    // The skeleton lets go of the skin before the hold is given up, so it never points at a skin
    // this record no longer keeps alive.
    if (skeleton != nullptr) skeleton->SetSkin(static_cast<skel::Skin*>(nullptr));
    CSkeletonSkin::Drop(skin);
    skin = nullptr;
}

// Goes from users to what they use: the skin while the skeleton still exists, the state before its
// stateData, the skeleton before the run-time attachments its slots may show. Pointers are nulled
// and lists emptied, so a second call, such as the destructor's, does nothing.
void SkeletonInstance::Free() {
    DropSkin();
    if (state != nullptr) {
        skel::AnimationState::Dispose(state);
        state = nullptr;
    }
    delete stateData;
    stateData = nullptr;
    delete rotatedBounds;
    delete bounds;
    delete skeleton;
    rotatedBounds = bounds = nullptr;
    skeleton = nullptr;
    // Both lists run in parallel, so each attachment is disposed together with the atlas at its
    // own index.
    for (size_t i = 0; i < customAttachments.size(); ++i) {
        skel::Attachment_Dispose(customAttachments[i]);
        SkeletonCustom_DisposeAtlas(customAtlases[i]);
    }
    customAtlases.clear();
    customAttachments.clear();
    customCount = 0;
}

void SkeletonInstance::SetSkinByName(const char* name) {
    DropSkin();
    if (skeleton == nullptr || skeletonData == nullptr) return;
    std::string_view wanted = name != nullptr ? std::string_view(name) : std::string_view();
    // A null name with no named default skin changes nothing further: the skeleton keeps its skin,
    // or has none if a held object was just dropped.
    if (name == nullptr) {
        const skel::Skin* fallback = skeletonData->defaultSkin;
        if (fallback == nullptr || fallback->Name().empty()) return;
        wanted = fallback->Name();
    }
    const skel::Skin* current = skeleton->GetSkin();
    // Returning here keeps the slots' present attachments, which the reset below would replace.
    // After a held object was dropped the skin is null, so this test cannot match.
    if (current != nullptr && std::string_view(current->Name()) == wanted) return;
    skeleton->SetSkin(wanted);
    Skeleton_ResetSlots(skeleton);
}

namespace {

// The name a copy asks for: the skin's, the default skin's when it has
// none, the empty name without a skin.
std::string_view SkinNameOf(const skel::Skeleton& skeleton) {
    const skel::Skin* s = skeleton.GetSkin();
    if (s == nullptr) return {};
    if (!s->Name().empty()) return s->Name();
    const skel::Skin* fallback = skeleton.data.defaultSkin;
    return fallback != nullptr ? std::string_view(fallback->Name()) : std::string_view();
}

// The attachment of a slot and name for a copy: the copy's skin, then any
// skin of the data, then the copy's run-time attachments.
skel::Attachment* FindForCopy(const SkeletonInstance& copy, int32_t slot, std::string_view name) {
    if (const skel::Skin* s = copy.skeleton->GetSkin()) {
        if (skel::Attachment* a = s->GetAttachment(slot, name)) return a;
    }
    for (const skel::Skin* s : copy.skeletonData->skins) {
        if (skel::Attachment* a = s->GetAttachment(slot, name)) return a;
    }
    // The source's run-time attachments belong to the source and are freed with it, so the copy
    // looks for its own by name.
    for (skel::RegionAttachment* a : copy.customAttachments) {
        if (std::string_view(a->Name()) == name) return a;
    }
    return nullptr;
}

}  // namespace

// The steps depend on each other: changing the skin resets the slots, so shown attachments follow
// it, and they follow CopyCustomAttachments because FindForCopy searches its result. The pose
// comes last.
void SkeletonInstance::Copy(const SkeletonInstance& source) {
    dataSerial = source.dataSerial;
    Attach(source.skeletonData);
    if (source.state != nullptr && state != nullptr) {
        const skel::TrackEntry* entry = source.state->GetCurrent(0);
        // The empty animation belongs to the source's state, so it is not handed over; the copy
        // then stays on the first animation Attach started.
        if (entry != nullptr && entry->animation != &source.state->EmptyAnimation()) {
            SetTrackAnimation(entry->animation, 0, true, nullptr);
        }
    }
    if (source.skin != nullptr && skeleton != nullptr) {
        skin = source.skin;
        // The skin object is shared, not duplicated; this hold is the one DropSkin gives back.
        CSkeletonSkin::Hold(skin);
        if (skeleton->GetSkin() != skin->skin) {
            skeleton->SetSkin(skin->skin);
            Skeleton_ResetSlots(skeleton);
        }
    } else if (source.skeleton != nullptr && skeleton != nullptr) {
        const std::string_view name = SkinNameOf(*source.skeleton);
        const skel::Skin* current = skeleton->GetSkin();
        if (current == nullptr || std::string_view(current->Name()) != name) {
            skeleton->SetSkin(name);
            Skeleton_ResetSlots(skeleton);
        }
    }
    CopyCustomAttachments(source);
    if (source.skeleton != nullptr && source.skeletonData != nullptr) {
        for (const skel::SlotData* data : source.skeletonData->slots) {
            // Slot indices fit both skeletons because both are built on the same skeletonData.
            const skel::Attachment* shown = source.skeleton->slots[size_t(data->index)]->GetAttachment();
            if (shown == nullptr) continue;
            const char* attachmentName = shown->Name().c_str();
            if (skeleton == nullptr) {
                Core_OutputPrintf("Skeleton instance invalid - attempting to set attachment \"%s\" on slot \"%s\"\n",
                                  attachmentName, data->name.c_str());
                continue;
            }
            if (skeleton->GetSkin() == nullptr) {
                Core_OutputPrintf(
                    "Skeleton instance has no skin set so cannot set attachment \"%s\" on slot \"%s\"\n",
                    attachmentName, data->name.c_str());
                continue;
            }
            skeleton->slots[size_t(data->index)]->SetAttachment(FindForCopy(*this, data->index, shown->Name()));
        }
    }
    if (source.stateData != nullptr && stateData != nullptr) {
        stateData->SetDefaultMix(source.stateData->DefaultMix());
        // The pairs are animations of that shared data, so they serve as keys here unchanged.
        for (const auto& [pair, duration] : source.stateData->Mixes()) stateData->SetMix(pair.first, pair.second, duration);
    }
    drawCollision = source.drawCollision;
    if (skeleton != nullptr) {
        const float xscale = source.skeleton != nullptr ? source.skeleton->scaleX : 1.0f;
        const float yscale = source.skeleton != nullptr ? source.skeleton->scaleY : 1.0f;
        // The copy's pose is no one's drawing: its event keys reach no
        // instance (and the event suppression is left as it is).
        DrawingInstanceScope quiet(nullptr);
        Pose(source.currentFrame, xscale, yscale, source.angle, nullptr, nullptr);
    }
    direction = 0;
    dirty = false;
}
