// Keyframes and keyframe stores. A keyframe (kind 15) marks a position on a
// sequence's timeline and holds one track key per channel in a map from
// channel to key; a store (kind 14) keeps a track's or a sequence's
// keyframes sorted by position. Both are collected objects: a store refers
// to its keyframes and a keyframe to its keys, and neither frees them. The
// typed classes exist once per key class. Main thread, except the final
// release on the collector's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "runner/core/int_hash_map.h"
#include "runner/sequence/sequence_base.h"
#include "runner/sequence/track_key.h"

// A keyframe's channel map: channel number to key. The keyframe owns the
// map, not the keys.
using KeyChannelMap = IntHashMap<CTrackKeyBase>;

class KeyframeBase : public CSequenceBaseClass {
public:
    // Kind 15, struct "SequenceKeyframe", key and length 0, both flags clear,
    // an empty channel map of one cell.
    KeyframeBase();
    ~KeyframeBase() override;

    // Greys every key of the channel map.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Raises the stamp to the newest key that changed since it.
    void RefreshChangeStamp() override;
    // The first key of the channel map in cell order, or null.
    CTrackKeyBase* GetFirstKey() const;
    // The map becomes the keyframe's (the empty one is released); a write
    // barrier for each key.
    void AdoptChannels(std::unique_ptr<KeyChannelMap> map);
    // Announces every key of the channel map to the collector as referenced
    // by the keyframe.
    void WriteBarrierChannels();
    // Whether a key is of the keyframe's key class.
    virtual bool TakesKey(const CTrackKeyBase* key) const = 0;
    // The key goes under the channel number (replacing one there), which
    // becomes its own, with the write barrier.
    void SetChannelKey(int32_t channel, CTrackKeyBase* key);

    float key = 0;     // position on the timeline, in frames
    float length = 0;  // covers key to key + length, both included
    bool stretch = false;
    bool disabled = false;
    std::unique_ptr<KeyChannelMap> channels;
};

// Raises the keyframe's stamp to the curve of the table slot when that curve
// exists and changed since `old`.
void Keyframe_TakeCurveStamp(KeyframeBase* keyframe, int32_t curveIndex, int32_t old);

template <typename T>
class Keyframe final : public KeyframeBase {
public:
    // The key of a channel, or null.
    T* GetKey(int32_t channel) const { return static_cast<T*>(channels->Get(channel)); }
    bool TakesKey(const CTrackKeyBase* key) const override { return dynamic_cast<const T*>(key) != nullptr; }

    // Real and audio-effect keyframes follow only the curves their keys
    // name by index (not the keys' own stamps, not embedded curves); the
    // others follow their keys.
    void RefreshChangeStamp() override {
        if constexpr (std::is_same_v<T, CRealTrackKey> || std::is_same_v<T, CAudioEffectTrackKey>) {
            const int32_t old = changeStamp;
            channels->ForEach([this, old](const IntHashMapSlot& slot) {
                Keyframe_TakeCurveStamp(this, static_cast<T*>(slot.value)->curveIndex, old);
            });
        } else {
            KeyframeBase::RefreshChangeStamp();
        }
    }
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    // Kind 14, the plain-struct set-up in place, class name
    // "SequenceKeyframeStore", no keyframes.
    IKeyframeStore();

    virtual int32_t GetKeyframeCount() const = 0;
    // The keyframes the play head met between two positions, as up to two
    // segments of indexes, each visited from starts[s] towards ends[s]; a
    // segment holding nothing keeps -1 in both. loopMode 0 plays once, 1
    // loops, 2 ping-pongs (any other finds nothing); a direction above 0 is
    // forward. In ping-pong a move shorter than 0.99 / stepFactor counts as
    // a turn at an end. closeEnds includes the sequence's ends 0 and length;
    // wrapped says the head wrapped or turned during the step. True when a
    // segment holds keyframes. Allocates nothing.
    virtual bool FindKeyframesInRange(int32_t loopMode, float stepFactor, float length, float from, float to,
                                      float direction, int32_t starts[2], int32_t ends[2], bool closeEnds,
                                      bool wrapped) const = 0;
};

// What every store's instantiation shares: the sorted keyframe array.
class KeyFrameStoreBase : public IKeyframeStore {
public:
    ~KeyFrameStoreBase() override;

    // Greys every keyframe in index order.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Raises the stamp to the newest keyframe that changed since it.
    void RefreshChangeStamp() override;
    int32_t GetKeyframeCount() const override { return count; }
    bool FindKeyframesInRange(int32_t loopMode, float stepFactor, float length, float from, float to,
                              float direction, int32_t starts[2], int32_t ends[2], bool closeEnds,
                              bool wrapped) const override;
    // One segment: the keyframes the head met between a and b (backward
    // when a > b). A forward move includes the lower end and excludes the
    // upper one unless closeEnds and it equals length; a backward move the
    // reverse, with 0 for length. Only the last keyframe starting at or
    // before the lower end can reach into the segment from before it.
    // start and end are written only when the answer is true.
    bool GetKeyframeIndexRange(float a, float b, int32_t& start, int32_t& end, float direction, bool closeEnds,
                               float length) const;
    // The keyframe active at a position, or -1: key <= position < key +
    // extent, where a stretched keyframe extends to the next key (the last
    // one without bound). The last keyframe also answers at endPosition when
    // it ends exactly there.
    int32_t FindKeyframeAt(float position, float endPosition) const;
    // The same without the end-position case.
    int32_t FindKeyframeAt(float position) const;
    // A keyframe's length: a stretched one lasts to one frame before the
    // next key (or endPosition for the last); 0 outside the store.
    float GetKeyframeLength(int32_t index, float endPosition) const;

    // A new keyframe at its place in key order, holding the channel map
    // (which then leaves the caller's hands); false, changing nothing and
    // leaving the map with the caller, when a keyframe of an equal key is
    // present (a NaN key equals nothing).
    bool AddKeyframe(float key, float length, bool stretch, bool disabled, std::unique_ptr<KeyChannelMap>& channels);
    KeyframeBase* GetKeyframe(int32_t index) const {
        return index >= 0 && index < count ? keyframes[size_t(index)] : nullptr;
    }
    int32_t Capacity() const { return int32_t(keyframes.size()); }
    // Whether a keyframe is of the store's key class.
    virtual bool HoldsKeyClassOf(const KeyframeBase* keyframe) const = 0;
    // The store holds exactly these keyframes, in this order (nothing
    // sorted), the capacity raised to the next power of two of the count
    // when smaller; keyframes that leave are not destroyed. A write barrier
    // for each.
    void AssignKeyframes(KeyframeBase* const* list, int32_t n);
    // Slot index (0 up to the count, which appends) takes the keyframe, the
    // capacity raised to the next power of two of index + 1 when needed.
    void SetKeyframeAt(int32_t index, KeyframeBase* keyframe);

protected:
    virtual KeyframeBase* NewKeyframe() const = 0;

private:
    // The block: capacity entries, the first count set, the rest null. It
    // doubles when full (from 1) and never shrinks.
    std::vector<KeyframeBase*> keyframes;
    int32_t count = 0;
};

// The order in which to add keyframes of these positions to an empty store:
// by position, the first of equal positions only (a store refuses a second
// keyframe at a position it has), then those at NaN, which equal nothing, as
// given. The store keeps the same keyframes as when they are added as given,
// and appends each one in constant time.
std::vector<size_t> KeyframeStore_AddingOrder(const std::vector<float>& keys);

template <typename T>
class CKeyFrameStore final : public KeyFrameStoreBase {
public:
    Keyframe<T>* Get(int32_t index) const { return static_cast<Keyframe<T>*>(GetKeyframe(index)); }
    bool HoldsKeyClassOf(const KeyframeBase* keyframe) const override {
        return dynamic_cast<const Keyframe<T>*>(keyframe) != nullptr;
    }

protected:
    KeyframeBase* NewKeyframe() const override { return new Keyframe<T>(); }
};
