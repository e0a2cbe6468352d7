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
    // The map becomes the keyframe's (the empty one is released); a write
    // barrier for each key.
    void AdoptChannels(std::unique_ptr<KeyChannelMap> map);

    float key = 0;     // position on the timeline, in frames
    float length = 0;  // covers key to key + length, both included
    bool stretch = false;
    bool disabled = false;
    std::unique_ptr<KeyChannelMap> channels;
};

template <typename T>
class Keyframe final : public KeyframeBase {
public:
    // The key of a channel, or null.
    T* GetKey(int32_t channel) const { return static_cast<T*>(channels->Get(channel)); }
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    // Kind 14, the plain-struct set-up in place, class name
    // "SequenceKeyframeStore", no keyframes.
    IKeyframeStore();

    virtual int32_t GetKeyframeCount() const = 0;
};

// What every store's instantiation shares: the sorted keyframe array.
class KeyFrameStoreBase : public IKeyframeStore {
public:
    ~KeyFrameStoreBase() override;

    // Greys every keyframe in index order.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    int32_t GetKeyframeCount() const override { return count; }

    // A new keyframe at its place in key order, holding the channel map
    // (which then leaves the caller's hands); false, changing nothing and
    // leaving the map with the caller, when a keyframe of an equal key is
    // present (a NaN key equals nothing).
    bool AddKeyframe(float key, float length, bool stretch, bool disabled, std::unique_ptr<KeyChannelMap>& channels);
    KeyframeBase* GetKeyframe(int32_t index) const {
        return index >= 0 && index < count ? keyframes[size_t(index)] : nullptr;
    }
    int32_t Capacity() const { return int32_t(keyframes.size()); }

protected:
    virtual KeyframeBase* NewKeyframe() const = 0;

private:
    // The block: capacity entries, the first count set, the rest null. It
    // doubles when full (from 1) and never shrinks.
    std::vector<KeyframeBase*> keyframes;
    int32_t count = 0;
};

template <typename T>
class CKeyFrameStore final : public KeyFrameStoreBase {
public:
    Keyframe<T>* Get(int32_t index) const { return static_cast<Keyframe<T>*>(GetKeyframe(index)); }

protected:
    KeyframeBase* NewKeyframe() const override { return new Keyframe<T>(); }
};
