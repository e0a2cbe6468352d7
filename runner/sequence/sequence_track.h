// Tracks: the base track (kind 10) with its tree links, tags and own curves,
// the parameter-track base, and the sixteen track classes with their type
// codes and keyframe stores. Every track takes a serial from a counter that
// starts at 0 and is listed under it in the global track table while it
// lives. Main thread, except the final release on the collector's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/int_hash_map.h"
#include "runner/sequence/keyframe_store.h"
#include "runner/sequence/sequence_base.h"

class CAnimCurve;
class CSequence;
struct AudioBusStruct;
struct AudioEffectStruct;

// Tag kinds; a track holds at most one tag of each.
constexpr int32_t TRACK_TAG_LINK = 0;
constexpr int32_t TRACK_TAG_INVISIBLE = 1;
constexpr int32_t TRACK_TAG_DISABLE = 2;

class CSequenceBaseTrack;

class TrackTag {
public:
    explicit TrackTag(int32_t tagKind) : kind(tagKind) {}
    virtual ~TrackTag() = default;
    int32_t kind;
};

// The track takes its keyframes from the track of a serial.
class TagLink final : public TrackTag {
public:
    explicit TagLink(int32_t linkedSerial) : TrackTag(TRACK_TAG_LINK), serial(linkedSerial) {}
    int32_t serial;
    CSequenceBaseTrack* linkedTrack = nullptr;  // cached at the first resolution
};
class TagInvisible final : public TrackTag {
public:
    TagInvisible() : TrackTag(TRACK_TAG_INVISIBLE) {}
};
class TagDisable final : public TrackTag {
public:
    TagDisable() : TrackTag(TRACK_TAG_DISABLE) {}
};

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    // Kind 10, the next serial, entered in the track table.
    CSequenceBaseTrack();
    ~CSequenceBaseTrack() override;

    // Greys the own curves, the parent, the sub-tracks, the next sibling,
    // the store the track uses (through its links) and the linked track.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    // Main thread, before release: the own curves leave the curve table and
    // the track leaves the track table.
    void ClearWeakRefs() override;

    // Struct "SequenceTrack".
    virtual void InitStruct();
    // The place of the track's store pointer, and the store; null for the
    // tracks without keyframes.
    virtual IKeyframeStore** GetKeyframeStoreSlot() { return nullptr; }
    virtual IKeyframeStore* GetKeyframeStore() { return nullptr; }

    // Puts a track in the sub-track list, at the front or the end, taking it
    // out of the list it is in first; raises "Sequence track has invalid
    // parent" when its parent is neither a track nor a sequence.
    void AddSubTrack(CSequenceBaseTrack* track, bool atEnd);
    // Takes a sub-track out of the list; a track of another owner: nothing.
    void RemoveSubTrack(CSequenceBaseTrack* track);
    // The track named by the link tag (looked up once, then cached); null
    // without a link or while no live track has the serial.
    CSequenceBaseTrack* GetLinkedTrack();
    // The tag of a kind, or null. SetTag replaces the tag of its kind.
    TrackTag* GetTag(int32_t kind) const;
    void SetTag(std::unique_ptr<TrackTag> tag);
    // An own curve, with the write barrier.
    void AppendOwnCurve(CAnimCurve* curve);
    // The keyframes of the store the track uses (through its links); 0
    // without one.
    int32_t GetKeyframeCount();
    // False while the track carries the disable (or invisible) tag.
    bool IsEnabled() const { return GetTag(TRACK_TAG_DISABLE) == nullptr; }
    bool IsVisible() const { return GetTag(TRACK_TAG_INVISIBLE) == nullptr; }

    int32_t serial;
    int32_t type = 0;
    std::optional<std::string> name;
    int32_t subType = 0;
    int32_t traits = 0;  // bit 0: children are not shifted by the origin
    bool evaluateOnce = false;
    std::vector<CAnimCurve*> ownCurves;
    CSequenceBaseClass* parent = nullptr;  // a sequence or a track
    CSequenceBaseTrack* firstChild = nullptr;
    CSequenceBaseTrack* lastChild = nullptr;
    std::unique_ptr<IntHashMap<TrackTag>> tags;  // made at the first tag
    CSequenceBaseTrack* nextSibling = nullptr;
    CSequenceBaseTrack* previousSibling = nullptr;
    bool linkLoopReported = false;
};

// The store at the end of the track's link chain; a chain that comes back to
// a track already on it counts as no link for the track (reported once per
// track on the debug console).
IKeyframeStore* SequenceTrack_ResolveKeyframeStore(CSequenceBaseTrack* track);
// The last track of the chain by the same rule (the track itself when it
// has no link).
CSequenceBaseTrack* SequenceTrack_ResolveLinkEnd(CSequenceBaseTrack* track);
// The parameter evaluation of the track at the end of the link chain; a
// chain ending at a track that is not a parameter track writes nothing.
void SequenceTrack_EvaluateThroughLinks(CSequenceBaseTrack* track, int32_t channel, float position, float length,
                                        float* out);

// A track class with a keyframe store of its key class, made with it.
template <typename Base, typename Key, int32_t TypeCode>
class CSequenceKeyedTrack : public Base {
public:
    static constexpr int32_t kTypeCode = TypeCode;
    CSequenceKeyedTrack();
    IKeyframeStore** GetKeyframeStoreSlot() override { return &store; }
    IKeyframeStore* GetKeyframeStore() override { return store; }
    CKeyFrameStore<Key>* Store() const { return static_cast<CKeyFrameStore<Key>*>(store); }

    IKeyframeStore* store = nullptr;
};

// A track class without keyframes.
template <int32_t TypeCode>
class CSequencePlainTrack : public CSequenceBaseTrack {
public:
    static constexpr int32_t kTypeCode = TypeCode;
    CSequencePlainTrack() { type = TypeCode; }
};

// One baked sample of a parameter channel.
struct ParameterSample {
    float time;
    float value;
};

// The base of the tracks that drive one numeric property of their parent.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    // The evaluation entry points; they do nothing until parameter tracks
    // are evaluated.
    virtual float EvaluateChannel(int32_t /*channel*/, float /*position*/) { return 0; }
    virtual void Evaluate(int32_t /*channel*/, float /*position*/, float /*length*/, float* /*out*/) {}
    virtual void BakeChannel(int32_t /*channel*/, float /*length*/) {}
    virtual bool IsStoreChangedSince(int32_t /*stamp*/) { return false; }
    virtual int32_t GetStoreChangeStamp() { return -1; }

    int32_t interpolation = 0;
    std::vector<std::vector<ParameterSample>> bakedChannels;  // none until baked
};

class CSequenceGraphicTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CGraphicTrackKey, 1> {
public:
    CSequenceGraphicTrack() { InitStruct(); }
};
class CSequenceAudioTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CAudioTrackKey, 2> {
public:
    CSequenceAudioTrack() { InitStruct(); }
    // As every track, and the bus.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void SetBus(AudioBusStruct* newBus);
    AudioBusStruct* bus = nullptr;  // made when an audio-effect sub-track needs one
};
// The store's change since a stamp, and its stamp without a refresh (-1
// without a store).
bool SequenceTrack_IsStoreChangedSince(IKeyframeStore* store, int32_t stamp);
int32_t SequenceTrack_StoreChangeStamp(const IKeyframeStore* store);

class CSequenceRealTrack : public CSequenceKeyedTrack<CSequenceParameterTrack, CRealTrackKey, 3> {
public:
    CSequenceRealTrack() { InitStruct(); }
    void InitStruct() override;
    bool IsStoreChangedSince(int32_t stamp) override { return SequenceTrack_IsStoreChangedSince(store, stamp); }
    int32_t GetStoreChangeStamp() override { return SequenceTrack_StoreChangeStamp(store); }
};
class CSequenceColorTrack : public CSequenceKeyedTrack<CSequenceParameterTrack, CColorTrackKey, 4> {
public:
    CSequenceColorTrack() { InitStruct(); }
    void InitStruct() override;
    bool IsStoreChangedSince(int32_t stamp) override { return SequenceTrack_IsStoreChangedSince(store, stamp); }
    int32_t GetStoreChangeStamp() override { return SequenceTrack_StoreChangeStamp(store); }
};
class CSequenceBoolTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CBoolTrackKey, 5> {
public:
    CSequenceBoolTrack() { InitStruct(); }
};
class CSequenceStringTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CStringTrackKey, 6> {
public:
    CSequenceStringTrack() { InitStruct(); }
};
class CSequenceSequenceTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CSequenceTrackKey, 7> {
public:
    CSequenceSequenceTrack() { InitStruct(); }
};
// Its mask and subject are sub-tracks of types 9 and 10.
class CSequenceClipMaskTrack : public CSequencePlainTrack<8> {
public:
    CSequenceClipMaskTrack() { InitStruct(); }
    void InitStruct() override;
};
class CSequenceClipMask_MaskTrack : public CSequencePlainTrack<9> {
public:
    CSequenceClipMask_MaskTrack() { InitStruct(); }
};
class CSequenceClipMask_SubjectTrack : public CSequencePlainTrack<10> {
public:
    CSequenceClipMask_SubjectTrack() { InitStruct(); }
};
class CSequenceGroupTrack : public CSequencePlainTrack<11> {
public:
    CSequenceGroupTrack() { InitStruct(); }
};
class CSequenceSpriteFramesTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CSpriteFramesTrackKey, 13> {
public:
    CSequenceSpriteFramesTrack() { InitStruct(); }
    // The image index at a position, fractional: it advances from the active
    // keyframe's image toward the next keyframe's; -1 when neither has one.
    float GetFrameAt(float position) const;
};
class CSequenceInstanceTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CInstanceTrackKey, 14> {
public:
    CSequenceInstanceTrack() { InitStruct(); }
};
class CSequenceTextTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CTextTrackKey, 17> {
public:
    CSequenceTextTrack() { InitStruct(); }
};
class CSequenceParticleTrack : public CSequenceKeyedTrack<CSequenceBaseTrack, CParticleTrackKey, 18> {
public:
    CSequenceParticleTrack() { InitStruct(); }
};
class CSequenceAudioEffectTrack
    : public CSequenceKeyedTrack<CSequenceParameterTrack, CAudioEffectTrackKey, 19> {
public:
    CSequenceAudioEffectTrack() { InitStruct(); }
    void InitStruct() override;
    // As every track, and the effect.
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void SetEffect(AudioEffectStruct* newEffect);
    AudioEffectStruct* effect = nullptr;  // the effect the track drives
};

template <typename Base, typename Key, int32_t TypeCode>
CSequenceKeyedTrack<Base, Key, TypeCode>::CSequenceKeyedTrack() {
    this->type = TypeCode;
    store = new CKeyFrameStore<Key>();
    GC_WriteBarrier(this, store);
}
