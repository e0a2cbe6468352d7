// Animation state data and the tracks of an animation state: setting,
// clearing, updating, and the delivery of what happened to the listener.
#include "runner/sprite/skeleton/animation_state.h"

#include <algorithm>
#include <cmath>

#include "runner/sprite/skeleton/skeleton_data.h"

namespace skel {

// Keeps each track as a linked list of entries, the current one first and older ones behind it
// through mixingFrom, with mix durations looked up by animation pair. Setting, clearing and
// updating change these lists first and queue what happened; Drain then tells the listener.
// Entries taken off a list wait in leaving_ until delivery ends, because queued items still point
// to them. A call made from inside the listener adds to the same queue, which the outer Drain
// works through. After Drain returns false the state is deleted, so no member may be touched.
float AnimationStateData::CheckedMix(float duration) {
    return std::isfinite(duration) && duration > 0 ? duration : 0;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
    if (from == nullptr || to == nullptr) return;
    // A stored 0 is still an entry of its own, so the pair then cuts at once instead of using the
    // default mix.
    mixes_[MixKey{from, to}] = CheckedMix(duration);
}

bool AnimationStateData::SetMix(std::string_view fromName, std::string_view toName, float duration) {
    const Animation* from = skeletonData.FindAnimation(fromName);
    const Animation* to = skeletonData.FindAnimation(toName);
    if (from == nullptr || to == nullptr) return false;
    SetMix(from, to, duration);
    return true;
}

float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
    // The key is ordered: a mix set from A to B does not serve B to A.
    const auto it = mixes_.find(MixKey{from, to});
    return it != mixes_.end() ? it->second : defaultMix_;
}

float TrackEntry::MixWeight() const {
    // Written as a negated comparison so that a NaN duration also gives 1. With mixTime 0.1 and
    // mixDuration 0.4 the weight is 0.25; a mixTime moved below 0 by hand gives 0.
    if (!(mixDuration > 0)) return 1;
    const float w = mixTime / mixDuration;
    if (!(w < 1)) return 1;
    return w > 0 ? w : 0;
}

AnimationState::AnimationState(const AnimationStateData& data) : data(data) {}

// No entry is freed twice: those in leaving_ are off their track, and ReleaseChain has cut their
// mixingFrom links.
AnimationState::~AnimationState() {
    auto freeChain = [](TrackEntry* entry) {
        while (entry != nullptr) {
            TrackEntry* from = entry->mixingFrom;
            delete entry;
            entry = from;
        }
    };
    for (TrackEntry* entry : tracks_) freeChain(entry);
    for (TrackEntry* entry : leaving_) delete entry;
}

void AnimationState::Dispose(AnimationState* state) {
    if (state == nullptr) return;
    if (state->draining_) {
        // Drain is still looping over this object's members further up the stack, so it does the
        // delete itself once the listener returns.
        state->disposeRequested_ = true;
        return;
    }
    delete state;
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
    if (track < 0 || track >= TrackCount()) return nullptr;
    return tracks_[size_t(track)];
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
    return SetEntry(track, animation, loop, 0, true);
}

TrackEntry* AnimationState::SetAnimation(int32_t track, std::string_view name, bool loop) {
    return SetEntry(track, data.skeletonData.FindAnimation(name), loop, 0, true);
}

TrackEntry* AnimationState::SetEmptyAnimation(int32_t track, float mixDuration) {
    return SetEntry(track, &empty_, false, AnimationStateData::CheckedMix(mixDuration), false);
}

TrackEntry* AnimationState::SetEntry(int32_t track, const Animation* animation, bool loop, float mixDuration,
                                     bool dataMix) {
    if (animation == nullptr || track < 0 || track >= kMaxTracks) return nullptr;
    // Skipped tracks are filled with null; setting track 3 first leaves 0 to 2 empty.
    if (track >= TrackCount()) tracks_.resize(size_t(track) + 1, nullptr);
    TrackEntry* current = tracks_[size_t(track)];
    auto entry = std::make_unique<TrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    entry->trackIndex = track;
    entry->mixDuration = current == nullptr ? 0 : dataMix ? data.GetMix(current->animation, animation) : mixDuration;
    entry->mixingFrom = current;
    entry->serial_ = nextSerial_++;
    TrackEntry* added = entry.release();
    tracks_[size_t(track)] = added;
    if (current != nullptr) {
        // The chain is bounded: with long mixes set again and again, its
        // oldest entries leave rather than grow the work of every apply.
        TrackEntry* keep = added;
        // Stops at the 64th entry behind the new one, or at the oldest if the chain is shorter, in
        // which case ReleaseChain finds nothing to drop.
        for (int32_t n = 0; n < kMaxMixChain && keep->mixingFrom != nullptr; ++n) keep = keep->mixingFrom;
        ReleaseChain(keep);
        Queue(EventType::Interrupt, current);
    }
    Queue(EventType::Start, added);
    // The serial is copied before Drain, since the listener may clear the track and the entry is
    // then freed. Looking it up by serial avoids reading a dead pointer, and still finds the entry
    // if the listener has set another one in front of it.
    const uint64_t serial = added->serial_;
    if (!Drain()) return nullptr;
    return FindEntry(track, serial);
}

void AnimationState::ClearTrack(int32_t track) {
    TrackEntry* current = GetCurrent(track);
    if (current == nullptr) return;
    tracks_[size_t(track)] = nullptr;
    // The pose stays as it is: nothing returns to its setup value.
    std::erase_if(retired_, [track](const auto& r) { return r.first == track; });
    Queue(EventType::End, current);
    Queue(EventType::Dispose, current);
    leaving_.push_back(current);
    ReleaseChain(current);
    Drain();
}

void AnimationState::ReleaseChain(TrackEntry* entry, bool retire) {
    TrackEntry* from = entry->mixingFrom;
    entry->mixingFrom = nullptr;
    while (from != nullptr) {
        const std::pair<int32_t, const Animation*> key{from->trackIndex, from->animation};
        // Each track and animation pair is kept once, however many entries played it.
        if (retire && std::find(retired_.begin(), retired_.end(), key) == retired_.end()) retired_.push_back(key);
        Queue(EventType::End, from);
        Queue(EventType::Dispose, from);
        leaving_.push_back(from);
        TrackEntry* older = from->mixingFrom;
        from->mixingFrom = nullptr;
        from = older;
    }
}

bool AnimationState::Update(float seconds) {
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    for (TrackEntry* current : tracks_) {
        for (TrackEntry* e = current; e != nullptr; e = e->mixingFrom) {
            const float step = seconds * e->timeScale;
            // A step that overflows or is NaN through the time scale is dropped, so trackTime
            // stays usable. The mix time ignores the time scale.
            if (std::isfinite(step)) e->trackTime += step;
            e->mixTime += seconds;
        }
        // An entry whose mix is complete outweighs all it mixes from.
        for (TrackEntry* e = current; e != nullptr && e->mixingFrom != nullptr; e = e->mixingFrom) {
            // Searches from the current entry back and stops at the first complete mix, as
            // releasing its chain removes everything older. A mixDuration of 0 counts as complete
            // on the first update, even one of 0 seconds.
            if (!(e->mixTime < e->mixDuration)) {
                ReleaseChain(e, true);
                break;
            }
        }
    }
    return Drain();
}

void AnimationState::Queue(EventType type, TrackEntry* entry, const Event* event) {
    queue_.push_back(Queued{type, entry, event});
}

bool AnimationState::Drain() {
    // Returning true here lets a nested call finish normally while its events wait their turn.
    if (draining_) return true;
    draining_ = true;
    // By index, each item copied out: the listener may queue more (and the
    // vector move), and entries that leave meanwhile are freed only after.
    for (size_t i = 0; i < queue_.size() && !disposeRequested_; ++i) {
        const Queued item = queue_[i];
        if (listener != nullptr) listener(this, item.type, item.entry, item.event);
    }
    queue_.clear();
    draining_ = false;
    if (disposeRequested_) {
        delete this;
        return false;
    }
    for (TrackEntry* entry : leaving_) delete entry;
    leaving_.clear();
    return true;
}

TrackEntry* AnimationState::FindEntry(int32_t track, uint64_t serial) const {
    for (TrackEntry* e = GetCurrent(track); e != nullptr; e = e->mixingFrom) {
        if (e->serial_ == serial) return e;
    }
    return nullptr;
}

}  // namespace skel
