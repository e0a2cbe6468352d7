// The track classes: construction with the serial and the track table,
// marking, the release of own curves before the collector frees a track,
// tags and the resolution of links.
#include "runner/sequence/sequence_track.h"

#include <strings.h>

#include "runner/core/log.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/sequence_struct.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sound/audio_bus_struct.h"
#include "runner/sound/audio_effect_struct.h"

namespace {

// The property a parameter track drives, by its name; the first row whose
// name matches without letter case counts.
struct SubTypeName {
    const char* name;
    int32_t subType;
};
// Several names share a number: "image_angle" gives 8 like "rotation", "image_blend" gives 10 like
// "blend_multiply", and the text names come in a camel-case and an underscore spelling. Since
// letter case is ignored, the mix of "texteffect_" and "textEffect_" in the rows makes no
// difference.
constexpr SubTypeName kSubTypeNames[] = {
    {"position", 14},
    {"scale", 15},
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"mask", 12},
    {"subject", 13},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"image_angle", 8},
    {"image_blend", 10},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
    {"texteffect_thickness", 24},
    {"texteffect_coreColour", 25},
    {"texteffect_glowStart", 26},
    {"texteffect_glowEnd", 27},
    {"texteffect_glowColour", 28},
    {"texteffect_outlineDist", 29},
    {"texteffect_outlineColour", 30},
    {"textEffect_shadowSoftness", 31},
    {"textEffect_shadowOffset", 32},
    {"textEffect_shadowColour", 33},
    {"audioEffect_bus", 34},
    {"audioEffect_bitcrusher", 35},
    {"audioEffect_compressor", 36},
    {"audioEffect_delay", 37},
    {"audioEffect_gain", 38},
    {"audioEffect_hishelf", 39},
    {"audioEffect_hpf2", 40},
    {"audioEffect_loshelf", 41},
    {"audioEffect_lpf2", 42},
    {"audioEffect_peakeq", 43},
    {"audioEffect_reverb1", 44},
    {"audioEffect_tremolo", 45},
};

// The map keeps its values as plain pointers, so the cast restores the tag type. TrackTag's
// virtual destructor lets this one function delete every kind of tag.
void ReleaseTag(IntHashMapSlot* slot) { delete static_cast<TrackTag*>(slot->value); }

void MarkIfSet(ZQObjectBase* object, ZQObjectBase* owner) {
    if (object != nullptr) GC_MarkObject(object, false, owner);
}

}  // namespace

// The serial is taken in the initializer list because the table entry made in the body is listed
// under it.
CSequenceBaseTrack::CSequenceBaseTrack() : serial(Sequence_NextTrackSerial()) {
    objectKind = OBJECT_KIND_SEQUENCE_TRACK;
    Sequence_TrackTableAdd(this);
}

// Only the tags go here. Curves and the track table are left to ClearWeakRefs, which runs earlier
// on the main thread, while this destructor may run on the collector's thread.
CSequenceBaseTrack::~CSequenceBaseTrack() {
    if (tags) tags->Clear();
}

// The concrete track classes call InitStruct from their own constructors. A virtual call made
// there runs the version of the class under construction, so a class with an override sets up its
// own struct and the others set up the plain track struct.
void CSequenceBaseTrack::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::Track); }
void CSequenceClipMaskTrack::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::ClipMaskTrack); }
void CSequenceRealTrack::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::RealTrack); }
void CSequenceColorTrack::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::ColourTrack); }
void CSequenceAudioEffectTrack::InitStruct() { SequenceStruct_Setup(this, SequenceStruct::AudioEffectTrack); }

// When the base class answers false, nothing further is followed. The audio and audio-effect
// overrides test this result in the same way before they mark their bus or effect.
bool CSequenceBaseTrack::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    for (CAnimCurve* curve : ownCurves) MarkIfSet(curve, this);
    MarkIfSet(parent, this);
    for (CSequenceBaseTrack* child = firstChild; child != nullptr; child = child->nextSibling) {
        GC_MarkObject(child, false, this);
    }
    // The tracks further along the list are reached through the next one
    // and through the owner's walk of its list.
    MarkIfSet(nextSibling, this);
    // Its own store; the store at the end of a link chain is marked by the
    // chain's last track, reached through the linked track: resolving the
    // whole chain from every track of it would cost its length squared.
    MarkIfSet(GetKeyframeStore(), this);
    // Marking may be the first to resolve the link, and so may fill the tag's cache. It also keeps
    // the cached pointer valid: a linked track stays alive as long as the track that links to it
    // is marked.
    MarkIfSet(GetLinkedTrack(), this);
    return true;
}

void CSequenceBaseTrack::ClearWeakRefs() {
    // Only curves still in the table are looked at: one that left it may
    // already be freed.
    for (CAnimCurve* curve : ownCurves) {
        if (AnimCurveManager::Contains(curve)) AnimCurveManager::DestroyCurve(curve);
    }
    // The list is emptied so that no pointer to a destroyed curve stays behind for the rest of the
    // release.
    ownCurves.clear();
    Sequence_TrackTableRemove(this);
    CSequenceBaseClass::ClearWeakRefs();
}

// A null curve is still appended and only the barrier is skipped, so readers of ownCurves must
// expect null entries, as Mark does through MarkIfSet.
void CSequenceBaseTrack::AppendOwnCurve(CAnimCurve* curve) {
    ownCurves.push_back(curve);
    if (curve != nullptr) GC_WriteBarrier(this, curve);
}

// The old subType is dropped first, so a renamed track never keeps the number of its former name.
// "Image_Angle" matches the "image_angle" row and gives 8.
void CSequenceBaseTrack::SetSubTypeFromName() {
    subType = 0;
    if (!name) return;
    for (const SubTypeName& row : kSubTypeNames) {
        if (strcasecmp(row.name, name->c_str()) == 0) {
            subType = row.subType;
            return;
        }
    }
}

TrackTag* CSequenceBaseTrack::GetTag(int32_t kind) const { return tags ? tags->Get(kind) : nullptr; }

void CSequenceBaseTrack::SetTag(std::unique_ptr<TrackTag> tag) {
    // A null tag changes nothing, so it can't be used to remove one.
    if (!tag) return;
    if (!tags) {
        tags = std::make_unique<IntHashMap<TrackTag>>(8);
        // The map is given its way of deleting tags before the first tag goes in.
        tags->release = ReleaseTag;
    }
    // The kind is read beforehand because release() empties the pointer, and the order in which
    // call arguments are evaluated is not fixed.
    const int32_t kind = tag->kind;
    tags->Insert(kind, tag.release());
}

CSequenceBaseTrack* CSequenceBaseTrack::GetLinkedTrack() {
    auto* link = static_cast<TagLink*>(GetTag(TRACK_TAG_LINK));
    if (link == nullptr) return nullptr;
    // Only a successful lookup is cached. While no live track has the serial, each call searches
    // again, so a link may name a track that is created later.
    if (link->linkedTrack == nullptr) {
        link->linkedTrack = Sequence_FindTrack(link->serial);
        if (link->linkedTrack != nullptr) GC_WriteBarrier(this, link->linkedTrack);
    }
    return link->linkedTrack;
}

CSequenceBaseTrack* SequenceTrack_ResolveLinkEnd(CSequenceBaseTrack* track, uint64_t* walked) {
    if (track == nullptr) return nullptr;
    // Brent's cycle search: a chain that comes back on itself is found within
    // a few passes over its length, with no memory of the tracks seen.
    CSequenceBaseTrack* end = track;
    // For A->B->C->B the mark starts at A. The step to B uses up the first stretch, so the mark
    // moves to B and the next stretch is 2. C does not match, then B meets the mark and the loop
    // is found. A itself is returned although it lies outside the loop.
    CSequenceBaseTrack* mark = track;
    int32_t power = 1;
    int32_t steps = 0;
    while (CSequenceBaseTrack* next = end->GetLinkedTrack()) {
        end = next;
        if (walked != nullptr) ++*walked;
        // The comparison must come before the mark moves: the other way round the mark would equal
        // end and every chain would look like a loop.
        if (end == mark) {
            if (!track->linkLoopReported) {
                track->linkLoopReported = true;
                Core_DebugPrintf("Sequence track %d (%s) links into a loop of linked tracks: it is treated as not "
                                 "linked\n",
                                 track->serial, track->name ? track->name->c_str() : "");
            }
            return track;
        }
        // Doubling the stretch lets the mark reach the loop and stay there long enough for one
        // full turn, whatever the length of the lead-in.
        if (++steps == power) {
            mark = end;
            power *= 2;
            steps = 0;
        }
    }
    return end;
}

IKeyframeStore* SequenceTrack_ResolveKeyframeStore(CSequenceBaseTrack* track) {
    CSequenceBaseTrack* end = SequenceTrack_ResolveLinkEnd(track);
    return end != nullptr ? end->GetKeyframeStore() : nullptr;
}

bool CSequenceAudioTrack::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseTrack::Mark(liveBits, bitCount)) return false;
    MarkIfSet(bus, this);
    return true;
}

// Null detaches the bus and needs no barrier, as there is no new reference for the collector to
// learn of.
void CSequenceAudioTrack::SetBus(AudioBusStruct* newBus) {
    bus = newBus;
    if (newBus != nullptr) GC_WriteBarrier(this, newBus);
}

bool CSequenceAudioEffectTrack::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseTrack::Mark(liveBits, bitCount)) return false;
    MarkIfSet(effect, this);
    return true;
}

void CSequenceAudioEffectTrack::SetEffect(AudioEffectStruct* newEffect) {
    effect = newEffect;
    if (newEffect != nullptr) GC_WriteBarrier(this, newEffect);
}

int32_t CSequenceBaseTrack::GetKeyframeCount() {
    IKeyframeStore* store = SequenceTrack_ResolveKeyframeStore(this);
    return store != nullptr ? store->GetKeyframeCount() : 0;
}

bool SequenceTrack_EvaluateThroughLinks(CSequenceBaseTrack* track, int32_t channel, float position, float length,
                                        ParameterValue* out) {
    CSequenceBaseTrack* end = SequenceTrack_ResolveLinkEnd(track);
    // Only parameter tracks evaluate channels; the classes that derive from
    // the parameter base are the real, colour and audio-effect tracks.
    if (end == nullptr) return false;
    // The cast below relies on these codes alone, which the keyed track constructors write into
    // type. A new class derived from the parameter base must be added here or it gives no value
    // through this function.
    if (end->type == CSequenceRealTrack::kTypeCode || end->type == CSequenceColorTrack::kTypeCode ||
        end->type == CSequenceAudioEffectTrack::kTypeCode) {
        return static_cast<CSequenceParameterTrack*>(end)->Evaluate(channel, position, length, out);
    }
    return false;
}

bool SequenceTrack_IsStoreChangedSince(IKeyframeStore* store, int32_t stamp) {
    return store != nullptr && store->IsChangedSince(stamp);
}

int32_t SequenceTrack_StoreChangeStamp(const IKeyframeStore* store) {
    return store != nullptr ? store->changeStamp : -1;
}

// With keyframes at 10 (image 2) and 20 (image 5), position 15 gives 2 + 5/10 * 3 = 3.5.
float CSequenceSpriteFramesTrack::GetFrameAt(float position) const {
    const CKeyFrameStore<CSpriteFramesTrackKey>* frames = Store();
    if (frames == nullptr) return -1;
    const int32_t r = frames->FindKeyframeAt(position);
    if (r < 0) return -1;
    const KeyframeBase* active = frames->GetKeyframe(r);
    const KeyframeBase* next = frames->GetKeyframe(r + 1);
    auto image = [](const KeyframeBase* keyframe) -> const CSpriteFramesTrackKey* {
        return keyframe != nullptr ? static_cast<const CSpriteFramesTrackKey*>(keyframe->GetFirstKey()) : nullptr;
    };
    const CSpriteFramesTrackKey* here = image(active);
    const CSpriteFramesTrackKey* there = image(next);
    if (here == nullptr && there == nullptr) return -1;
    // Only the next keyframe has an image, so its index is given as it is, without blending.
    if (here == nullptr) return float(there->imageIndex);
    const float from = float(here->imageIndex);
    if (there != nullptr) {
        return from + (position - active->key) / (next->key - active->key) * (float(there->imageIndex) - from);
    }
    // Without a following image the frame advances by one over the keyframe's length: key 10,
    // length 4 and image 2 give 2.5 at position 12. A zero length counts as 1, which keeps the
    // division below from being by zero.
    float end = active->key + active->length;
    if (end == active->key) end = active->key + 1;
    return from + (position - active->key) / (end - active->key);
}
