// Animation state: animations playing on numbered tracks of one skeleton,
// each new one mixed in from the one before over a mix duration taken from
// the state data. Updating moves the tracks' times on; applying poses the
// skeleton from them (see animation_mix.cpp for the mixing model). What
// happens to the entries (start, interrupt, end, complete, dispose) and the
// event keys passed reach one listener, always after the operation that
// caused them has finished, so that the listener may set or clear tracks,
// or dispose the state, without touching entries in use.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "runner/sprite/skeleton/animation.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class Skeleton;
class SkeletonData;

// Mix durations between pairs of animations of one skeleton data.
class AnimationStateData : public KitObject {
public:
    explicit AnimationStateData(const SkeletonData& data) : skeletonData(data) {}

    const SkeletonData& skeletonData;

    // The mix used for pairs without one of their own (0 at first).
    float DefaultMix() const { return defaultMix_; }
    void SetDefaultMix(float duration) { defaultMix_ = CheckedMix(duration); }
    // The mix from one animation to another, in seconds. A duration that is
    // not a number, negative or infinite is taken as 0.
    void SetMix(const Animation* from, const Animation* to, float duration);
    // By names: false, nothing set, when the skeleton data lacks either.
    bool SetMix(std::string_view fromName, std::string_view toName, float duration);
    // The mix from one animation to another: its own, else the default.
    float GetMix(const Animation* from, const Animation* to) const;
    // Every pair's own mix, in a fixed order (for copying a state's mixes).
    using MixKey = std::pair<const Animation*, const Animation*>;
    const KitMap<MixKey, float>& Mixes() const { return mixes_; }

    // What every mix duration of the kit is held to.
    static float CheckedMix(float duration);

private:
    float defaultMix_ = 0;
    KitMap<MixKey, float> mixes_;
};

// The listener's event types; the numbers are those the runner sees.
enum class EventType : int32_t { Start = 0, Interrupt = 1, End = 2, Complete = 3, Dispose = 4, Event = 5 };

// One animation on a track. Entries belong to the state; the fields may be
// changed by hand between operations (the runner rewinds times).
class TrackEntry : public KitObject {
public:
    const Animation* animation = nullptr;
    bool loop = false;
    int32_t trackIndex = 0;
    // Seconds since the entry started, times its time scale.
    float trackTime = 0;
    float timeScale = 1;
    // Seconds since the entry started mixing in, and how long the mix runs.
    float mixTime = 0;
    float mixDuration = 0;
    // The entry this one mixes from (it and its own chain leave once this
    // entry's mix is complete), or null.
    TrackEntry* mixingFrom = nullptr;
    // The track time at which the entry was last applied (-1: never).
    float trackLast = -1;

    // The entry's weight in the mix: min(1, mixTime / mixDuration), 1 when
    // the duration is 0 (or not a number).
    float MixWeight() const;

private:
    friend class AnimationState;
    uint64_t serial_ = 0;
};

class AnimationState;

// The listener: the state, what happened, the entry and, for event keys,
// the event key (its own int, float and string; its data gives the name
// and the data's values). The entry is valid during the call only.
using AnimationStateListener = void (*)(AnimationState* state, EventType type, TrackEntry* entry,
                                        const Event* event);

// The tracks of one skeleton. Made on state data that outlives it; free it
// with AnimationState::Dispose (or through AnimationStatePtr).
class AnimationState : public KitObject {
public:
    explicit AnimationState(const AnimationStateData& data);
    AnimationState(const AnimationState&) = delete;
    AnimationState& operator=(const AnimationState&) = delete;

    // Frees the state and its entries, delivering nothing more. Called from
    // inside the state's own listener, the state goes once the listener
    // returns (the operation delivering stops there).
    static void Dispose(AnimationState* state);

    // Track indices run from 0 below this.
    static constexpr int32_t kMaxTracks = 4096;
    // A track keeps at most this many entries mixing behind its current one;
    // older ones leave (ended and disposed) when a new one is set.
    static constexpr int32_t kMaxMixChain = 64;

    const AnimationStateData& data;
    // The renderer's pointer, not used by the kit.
    void* rendererObject = nullptr;
    AnimationStateListener listener = nullptr;

    // The number of tracks (one more than the highest track ever set).
    int32_t TrackCount() const { return int32_t(tracks_.size()); }
    // The entry playing on a track, or null (none, or no such track).
    TrackEntry* GetCurrent(int32_t track) const;
    // Plays an animation on a track (from its start), mixing from the
    // entry there over the state data's mix from its animation; the older
    // chain stays behind it. Setting a track beyond the last adds tracks.
    // Null for a track outside 0 .. kMaxTracks - 1 or a null animation, and
    // when the listener (told start and interrupt) cleared the new entry.
    TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
    // By name: null when the skeleton data has no animation of the name.
    TrackEntry* SetAnimation(int32_t track, std::string_view name, bool loop);
    // Plays the empty animation (no timelines, duration 0) on a track,
    // mixing from the entry there over the duration given: the properties
    // the older entries key return to their setup values.
    TrackEntry* SetEmptyAnimation(int32_t track, float mixDuration);
    // Takes every entry off a track at once (each ended and disposed); the
    // pose stays as it is.
    void ClearTrack(int32_t track);
    // The animation of no timelines that SetEmptyAnimation plays.
    const Animation& EmptyAnimation() const { return empty_; }

    // Moves every entry's track time on by seconds times its time scale and
    // every mix time by seconds; an entry whose mix is complete lets go of
    // the entries it mixed from. Seconds that are negative, infinite or not
    // a number count as 0 (times are moved back by hand). False when the
    // listener disposed the state.
    bool Update(float seconds);
    // Poses the skeleton from the tracks, in index order, and delivers the
    // event keys and completions passed since each entry's last
    // application. False when the listener disposed the state.
    bool Apply(Skeleton& skeleton);

private:
    friend struct AnimationMixer;
    struct Queued {
        EventType type;
        TrackEntry* entry;
        const Event* event;
    };

    ~AnimationState();

    TrackEntry* SetEntry(int32_t track, const Animation* animation, bool loop, float mixDuration, bool dataMix);
    // Takes entry's chain (the entries it mixes from) off it, each ended and
    // disposed, newest first; with retire, their animations are kept for
    // the next apply (see retired_).
    void ReleaseChain(TrackEntry* entry, bool retire = false);
    void Queue(EventType type, TrackEntry* entry, const Event* event = nullptr);
    // Delivers what is queued to the listener, then frees the entries that
    // left. Inside the listener it does nothing (the outer delivery goes on
    // with what was added). False when the state was disposed: the caller
    // returns at once.
    bool Drain();
    TrackEntry* FindEntry(int32_t track, uint64_t serial) const;

    Animation empty_{"<empty>"};
    KitVector<TrackEntry*> tracks_;
    KitVector<Queued> queue_;
    KitVector<TrackEntry*> leaving_;
    // Animations of entries that left because the mix from them was
    // complete, by track, until the next apply: it last showed them at a
    // weight below 1, so it takes what only they key to the setup values.
    KitVector<std::pair<int32_t, const Animation*>> retired_;
    uint64_t nextSerial_ = 1;
    bool draining_ = false;
    bool disposeRequested_ = false;

    // Scratch of the mixing, kept to reuse its memory.
    KitVector<TrackEntry*> chain_;
    KitVector<uint8_t> chainBones_, chainSlots_, entryBones_, entrySlots_;
    KitVector<int32_t> touchedBones_, touchedSlots_;
    KitVector<const Event*> events_;
};

struct AnimationStateDisposer {
    void operator()(AnimationState* state) const { AnimationState::Dispose(state); }
};
using AnimationStatePtr = std::unique_ptr<AnimationState, AnimationStateDisposer>;

}  // namespace skel
