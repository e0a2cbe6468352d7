// Applying an animation state to a skeleton: the mixing of each track's
// chain of entries. A property that some entry of the chain keys (a bone
// channel, a slot colour, deform values) starts from its setup value; then
// each entry, from the oldest the chain mixes from to the current one,
// blends it toward its own value, or toward the setup value where it does
// not key it (or is before its first key), with weight 1 for the oldest and
// the entry's mix weight for each later one. Attachments, the draw order,
// event keys and completion come from the current entry only. What only
// entries that left since the last apply keyed returns to its setup value.
#include <algorithm>
#include <cassert>
#include <cmath>

#include "runner/sprite/skeleton/animation_apply.h"
#include "runner/sprite/skeleton/animation_state.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"

namespace skel {

struct AnimationMixer {
    AnimationState& state;
    Skeleton& skeleton;

    // Notes what a timeline keys in bones and slots, listing each bone and
    // slot the first time it is keyed.
    void MarkChain(const Timeline& t, bool* drawOrder) {
        bool onBone = false;
        int32_t target = 0;
        uint8_t channels = 0;
        if (t.times.empty()) return;
        if (!Timeline_Keys(t, &onBone, &target, &channels)) {
            if (t.Kind() == TimelineKind::DrawOrder) *drawOrder = true;
            return;
        }
        KitVector<uint8_t>& bits = onBone ? state.chainBones_ : state.chainSlots_;
        if (bits[size_t(target)] == 0) (onBone ? state.touchedBones_ : state.touchedSlots_).push_back(target);
        bits[size_t(target)] |= channels;
    }

    // Notes what a timeline of the entry keys at its time: nothing before
    // its first key, and deform values only of the slot's attachment.
    void MarkEntry(const Timeline& t, float time) {
        bool onBone = false;
        int32_t target = 0;
        uint8_t channels = 0;
        if (t.times.empty() || time < t.times[0]) return;
        if (!Timeline_Keys(t, &onBone, &target, &channels)) return;
        if (t.Kind() == TimelineKind::Deform &&
            skeleton.slots[size_t(target)]->GetAttachment() != static_cast<const DeformTimeline&>(t).attachment) {
            return;
        }
        (onBone ? state.entryBones_ : state.entrySlots_)[size_t(target)] |= channels;
    }

    static bool Blends(const Timeline& t) {
        switch (t.Kind()) {
        case TimelineKind::Attachment:
        case TimelineKind::DrawOrder:
        case TimelineKind::Event: return false;
        default: return true;
        }
    }

    static float TimeOf(const TrackEntry& e) { return Animation_TimeAt(*e.animation, e.trackTime, e.loop); }

    void ApplyTrack(int32_t track, TrackEntry* current) {
        KitVector<TrackEntry*>& chain = state.chain_;
        chain.clear();
        for (TrackEntry* e = current; e != nullptr; e = e->mixingFrom) chain.push_back(e);
        std::reverse(chain.begin(), chain.end());

        bool drawOrder = false;
        for (const TrackEntry* e : chain) {
            for (const Timeline* t : e->animation->timelines) MarkChain(*t, &drawOrder);
        }
        for (const auto& [retiredTrack, animation] : state.retired_) {
            if (retiredTrack != track) continue;
            for (const Timeline* t : animation->timelines) MarkChain(*t, &drawOrder);
        }
        for (int32_t b : state.touchedBones_) Bone_MixToSetup(*skeleton.bones[size_t(b)], state.chainBones_[size_t(b)], 1);
        for (int32_t s : state.touchedSlots_) Slot_MixToSetup(*skeleton.slots[size_t(s)], state.chainSlots_[size_t(s)], 1);

        // Attachments and the draw order: the current entry's keys (before
        // its first key the setup's), the setup's where only older entries
        // key them.
        const float currentTime = TimeOf(*current);
        bool currentDrawOrder = false;
        for (const Timeline* t : current->animation->timelines) {
            if (t->times.empty()) continue;
            if (t->Kind() == TimelineKind::Attachment) {
                state.entrySlots_[size_t(static_cast<const AttachmentTimeline*>(t)->slot)] |= kSlotAttachment;
            } else if (t->Kind() == TimelineKind::DrawOrder) {
                currentDrawOrder = true;
            }
        }
        for (int32_t s : state.touchedSlots_) {
            if ((state.chainSlots_[size_t(s)] & kSlotAttachment) && !(state.entrySlots_[size_t(s)] & kSlotAttachment)) {
                skeleton.SetSlotToSetupAttachment(s);
            }
            state.entrySlots_[size_t(s)] = 0;
        }
        if (drawOrder && !currentDrawOrder) skeleton.drawOrder = skeleton.slots;
        for (const Timeline* t : current->animation->timelines) {
            if (!Blends(*t) && t->Kind() != TimelineKind::Event) Timeline_Apply(*t, skeleton, currentTime, 1, MixBase::Setup);
        }

        for (size_t k = 0; k < chain.size(); ++k) {
            const TrackEntry& e = *chain[k];
            const float weight = k == 0 ? 1 : e.MixWeight();
            if (weight <= 0) continue;
            const float time = TimeOf(e);
            for (const Timeline* t : e.animation->timelines) MarkEntry(*t, time);
            // What the chain keys and this entry does not goes back toward
            // the setup value (the oldest entry starts there already).
            for (int32_t b : state.touchedBones_) {
                const uint8_t rest = state.chainBones_[size_t(b)] & ~state.entryBones_[size_t(b)];
                if (k > 0 && rest != 0) Bone_MixToSetup(*skeleton.bones[size_t(b)], rest, weight);
                state.entryBones_[size_t(b)] = 0;
            }
            for (int32_t s : state.touchedSlots_) {
                const uint8_t rest = state.chainSlots_[size_t(s)] & ~state.entrySlots_[size_t(s)] & ~kSlotAttachment;
                if (k > 0 && rest != 0) Slot_MixToSetup(*skeleton.slots[size_t(s)], rest, weight);
                state.entrySlots_[size_t(s)] = 0;
            }
            for (const Timeline* t : e.animation->timelines) {
                if (Blends(*t) && !t->times.empty() && time >= t->times[0]) {
                    Timeline_Apply(*t, skeleton, time, weight, MixBase::Current);
                }
            }
        }

        QueueEvents(current);
        for (TrackEntry* e : chain) e->trackLast = e->trackTime;
        for (int32_t b : state.touchedBones_) state.chainBones_[size_t(b)] = 0;
        for (int32_t s : state.touchedSlots_) state.chainSlots_[size_t(s)] = 0;
        state.touchedBones_.clear();
        state.touchedSlots_.clear();
    }

    // The current entry's event keys since its last application and its
    // completion, in time order: keys up to the end, complete, the keys
    // from the start of the next loop.
    void QueueEvents(TrackEntry* current) {
        KitVector<const Event*>& events = state.events_;
        events.clear();
        const Animation& animation = *current->animation;
        const float last = current->trackLast, time = current->trackTime, duration = animation.duration;
        const size_t beforeEnd = Animation_GatherEvents(animation, last, time, current->loop, &events);
        bool complete = false;
        if (time > last && std::isfinite(time)) {
            if (current->loop && duration > 0) {
                complete = std::floor(time / duration) > std::floor(std::max(last, 0.0f) / duration);
            } else {
                complete = time >= duration && last < duration;
            }
        }
        for (size_t i = 0; i < events.size(); ++i) {
            if (i == beforeEnd && complete) state.Queue(EventType::Complete, current);
            state.Queue(EventType::Event, current, events[i]);
        }
        if (beforeEnd == events.size() && complete) state.Queue(EventType::Complete, current);
    }
};

bool AnimationState::Apply(Skeleton& skeleton) {
    assert(&skeleton.data == &data.skeletonData && "a state poses skeletons of its own data");
    chainBones_.resize(skeleton.bones.size(), 0);
    entryBones_.resize(skeleton.bones.size(), 0);
    chainSlots_.resize(skeleton.slots.size(), 0);
    entrySlots_.resize(skeleton.slots.size(), 0);
    AnimationMixer mixer{*this, skeleton};
    for (size_t track = 0; track < tracks_.size(); ++track) {
        if (tracks_[track] != nullptr) mixer.ApplyTrack(int32_t(track), tracks_[track]);
    }
    retired_.clear();
    return Drain();
}

}  // namespace skel
