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
#include "runner/sequence/anim_curve.h"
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
    // Puts a track in the place of a sub-track, as CSequence::ReplaceTrack.
    void ReplaceSubTrack(CSequenceBaseTrack* old, CSequenceBaseTrack* track);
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
    // subType from the name, compared without letter case, by the table of
    // property names (first match; no name or an unlisted one gives 0).
    void SetSubTypeFromName();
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

// What a parameter track's evaluation writes: a number, or for a colour
// track the packed colour 0xAABBGGRR (red in the low byte).
union ParameterValue {
    float real;
    uint32_t colour;
};

// The store at the end of the track's link chain; a chain that comes back to
// a track already on it counts as no link for the track (reported once per
// track on the debug console).
IKeyframeStore* SequenceTrack_ResolveKeyframeStore(CSequenceBaseTrack* track);
// The last track of the chain by the same rule (the track itself when it
// has no link); walked, when given, is raised by the links followed.
CSequenceBaseTrack* SequenceTrack_ResolveLinkEnd(CSequenceBaseTrack* track, uint64_t* walked = nullptr);
// The parameter evaluation of the track at the end of the link chain; a
// chain ending at a track that is not a parameter track gives no value
// (false, nothing written).
bool SequenceTrack_EvaluateThroughLinks(CSequenceBaseTrack* track, int32_t channel, float position, float length,
                                        ParameterValue* out);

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

// The most channels a parameter track bakes; a channel outside 0 up to this
// has no value.
constexpr int32_t PARAMETER_TRACK_MAX_CHANNELS = 256;

// One channel's bake row: the samples baked from the keyframes, in keyframe
// order (never sorted). The array's size is the row's capacity; it doubles
// when full, from 1, and never shrinks.
struct ParameterBakeRow {
    int32_t sampleCount = -1;  // -1: the row exists but was never baked
    std::vector<CurveSample> samples;
};

// The base of the tracks that drive one numeric property of their parent:
// each channel is baked from the keyframes (constants and curves) into a
// row of (position, value) samples, and evaluated by a search of that row.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    // The value of a channel at a position of a sequence of the length;
    // rebakes first when the row is missing or empty or the store changed.
    // False (out untouched) when there is no value.
    virtual bool EvaluateChannel(int32_t channel, float position, float length, float* out);
    // The value the track gives its property: no value for a disabled track
    // or one without keyframes. A colour track packs its four channels.
    virtual bool Evaluate(int32_t channel, float position, float length, ParameterValue* out);
    // Rebuilds a channel's row from the keyframes (of the store at the end
    // of the link chain). A colour track differs in three points: a channel
    // without a key of its own takes the first key of the keyframe also for
    // a constant, constants close one frame earlier, and curve values
    // 0..255 become fractions.
    virtual void BakeChannel(int32_t channel, float length);
    virtual bool IsStoreChangedSince(int32_t /*stamp*/) { return false; }
    virtual int32_t GetStoreChangeStamp() { return -1; }

    // Appends a zeroed sample to a baked row and answers it; null for a
    // channel without a row.
    CurveSample* AddBakeSample(int32_t channel);
    int32_t RowCount() const { return int32_t(bakeRows.size()); }
    // -1 for a row never baked or a channel without a row.
    int32_t RowSampleCount(int32_t channel) const;
    int32_t RowCapacity(int32_t channel) const;
    // The row's samples (RowSampleCount of them), or null.
    const CurveSample* RowSamples(int32_t channel) const;

    int32_t interpolation = 0;
    // The counter's value when the store was last asked for a change; the
    // track's own changeStamp is the store stamp its rows were baked from.
    // Kept apart from refreshedStamp, which any IsChangedSince of the track
    // moves without asking the store.
    int32_t storeCheckedStamp = refreshedStamp;

protected:
    // The row grows to the channel and empties; false for a channel out of
    // range.
    bool StartRow(int32_t channel);
    // The evaluation of the filled row: the sample search, with the
    // interpolation when it is on.
    bool EvaluateRow(int32_t channel, float position, float* out) const;
    // Rebakes when needed, as EvaluateChannel's first steps; the row's
    // sample count after it (0 for none).
    int32_t PrepareRow(int32_t channel, float length);

    std::vector<ParameterBakeRow> bakeRows;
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
    // The integral of the baked channel from a to b (stepwise or linear by
    // the interpolation; before the first sample its value, after the last
    // the last value), never below 0; 0 when b <= a. False (out untouched)
    // without out, for a disabled track, one without keyframes of its own,
    // or a channel without samples.
    bool IntegrateChannel(int32_t channel, float from, float to, float length, float* out);
    bool IsStoreChangedSince(int32_t stamp) override { return SequenceTrack_IsStoreChangedSince(store, stamp); }
    int32_t GetStoreChangeStamp() override { return SequenceTrack_StoreChangeStamp(store); }
};
class CSequenceColorTrack : public CSequenceKeyedTrack<CSequenceParameterTrack, CColorTrackKey, 4> {
public:
    CSequenceColorTrack() { InitStruct(); }
    void InitStruct() override;
    bool IsStoreChangedSince(int32_t stamp) override { return SequenceTrack_IsStoreChangedSince(store, stamp); }
    int32_t GetStoreChangeStamp() override { return SequenceTrack_StoreChangeStamp(store); }
    // The channel argument is not used: channels 0 to 3 (alpha, red, green,
    // blue) are packed into out->colour.
    bool Evaluate(int32_t channel, float position, float length, ParameterValue* out) override;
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
    bool IsStoreChangedSince(int32_t stamp) override { return SequenceTrack_IsStoreChangedSince(store, stamp); }
    int32_t GetStoreChangeStamp() override { return SequenceTrack_StoreChangeStamp(store); }
    // Channel i is parameter i of the bus table (subType 34) or of the
    // effect's table: before the first sample the parameter's default,
    // integer parameters rounded down, channel 0 never interpolated. No
    // value without the parameter (no effect yet, or a channel past the
    // table).
    bool EvaluateChannel(int32_t channel, float position, float length, float* out) override;

    AudioEffectStruct* effect = nullptr;  // the effect the track drives
};

template <typename Base, typename Key, int32_t TypeCode>
CSequenceKeyedTrack<Base, Key, TypeCode>::CSequenceKeyedTrack() {
    this->type = TypeCode;
    store = new CKeyFrameStore<Key>();
    GC_WriteBarrier(this, store);
}
