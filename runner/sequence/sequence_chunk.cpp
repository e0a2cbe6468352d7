// The SEQN chunk: a word the reader skips, the slot count N and N file
// offsets of sequence records (0: an empty slot). A sequence record holds
// its scalar fields, then four sections, each a count and its entries:
// message-event keyframes, track records, event-function entries and moment
// keyframes. A track record holds its model name, name, subType, traits and
// evaluateOnce, the counts of its tags, own curves and sub-tracks, those
// entries, the sub-track records, and (aligned to 4 from the file start)
// the keyframe section of its type. Records have no lengths: they are walked
// front to back.
#include "runner/sequence/sequence_chunk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/load_budget.h"
#include "runner/gamedata/game_data_file.h"
#include "runner/sequence/anim_curve.h"
#include "runner/sequence/anim_curve_internal.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/function_registry.h"

namespace {

constexpr uint32_t kKeyframeHead = 20;  // frame, length, stretch, disabled, channel count
constexpr uint32_t kTrackHead = 32;
// Sub-tracks nest no deeper than this: each level is a call, and the
// collector's marking walks the tree the same way.
constexpr int32_t kMaxTrackDepth = 256;
// A keyframe stored this little below the sequence's end is taken at it.
constexpr float kEndSnap = 0.0002f;

std::optional<std::string> Copy(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

// The record's header fields and its channel count.
struct KeyframeHead {
    float frame = 0;
    float length = 0;
    int32_t stretch = 0;
    int32_t disabled = 0;
    int32_t channels = 0;
};

bool ReadHead(SequenceCursor& c, uint32_t entrySize, KeyframeHead* head) {
    return c.F32(&head->frame, "keyframe position") && c.F32(&head->length, "keyframe length") &&
           c.S32(&head->stretch, "keyframe stretch flag") &&
           c.S32(&head->disabled, "keyframe disabled flag") &&
           c.Count(&head->channels, entrySize, "keyframe channel count");
}

// Message and moment keyframes have no length, and one stored a hair below
// the end of the sequence is at the end.
float EventFrame(float frame, float length) {
    return length > frame && frame > length - kEndSnap ? length : frame;
}

// A keyframe read, not yet in its store.
struct PendingKeyframe {
    float frame = 0;
    KeyframeHead head;
    std::unique_ptr<KeyChannelMap> channels;
};

// The table curves the keys of an accepted keyframe name are referenced
// from the store.
void BarrierTableCurves(KeyFrameStoreBase* store, const KeyChannelMap& channels) {
    channels.ForEach([store](const IntHashMapSlot& slot) {
        const auto* key =
            dynamic_cast<const CurveReference*>(static_cast<CTrackKeyBase*>(slot.value));
        if (key == nullptr) return;
        if (CAnimCurve* curve = AnimCurveManager::GetCurve(key->curveIndex)) {
            GC_WriteBarrier(store, curve);
        }
    });
}

// Adds a section's keyframes to the store in position order, so that each
// one is appended: a store shifts what lies above a new keyframe, and a
// section stored backwards would cost its square. What the store holds
// already (the keyframes of a track linked to it) is charged as searched.
// A keyframe at a position taken is refused, its map released here.
bool AddKeyframes(KeyFrameStoreBase* store, std::vector<PendingKeyframe>& pending,
                  SequenceCursor& c) {
    std::vector<float> frames;
    frames.reserve(pending.size());
    for (const PendingKeyframe& p : pending) frames.push_back(p.frame);
    for (size_t i : KeyframeStore_AddingOrder(frames)) {
        PendingKeyframe& p = pending[i];
        const int32_t count = store->GetKeyframeCount();
        const KeyframeBase* last = store->GetKeyframe(count - 1);
        if (last != nullptr && !(p.frame > last->key) && !c.Charge(uint64_t(count))) return false;
        const KeyChannelMap* kept = p.channels.get();
        if (store->AddKeyframe(p.frame, p.head.length, p.head.stretch != 0, p.head.disabled != 0,
                               p.channels)) {
            BarrierTableCurves(store, *kept);
        }
    }
    return true;
}

// The sequence's own keyframes (message events and moments): each entry a
// channel word and what readEntry reads into a new key of the store's class.
template <typename Key, typename ReadEntry>
bool ReadEventKeyframes(CSequence* sequence, CKeyFrameStore<Key>* store, SequenceCursor& c,
                        const char* what, ReadEntry readEntry) {
    int32_t count = 0;
    if (!c.Count(&count, kKeyframeHead, what)) return false;
    // Grown as keyframes are read (and charged), not sized by the count.
    std::vector<PendingKeyframe> pending;
    for (int32_t k = 0; k < count; ++k) {
        PendingKeyframe& p = pending.emplace_back();
        if (!ReadHead(c, 8, &p.head)) return false;
        p.frame = EventFrame(p.head.frame, sequence->length);
        p.head.length = 0;
        p.channels = std::make_unique<KeyChannelMap>(1);
        for (int32_t e = 0; e < p.head.channels; ++e) {
            int32_t channel = 0;
            if (!c.S32(&channel, "event channel")) return false;
            auto* key = new Key();
            key->channel = channel;
            p.channels->Insert(channel, key);
            if (!readEntry(key)) return false;
        }
    }
    return AddKeyframes(store, pending, c);
}

bool ReadMessageKeyframes(CSequence* sequence, SequenceCursor& c) {
    return ReadEventKeyframes(sequence, sequence->messageEventKeyframes, c,
                              "message keyframe count", [&c](CMessageEventKey* key) {
                                  int32_t messages = 0;
                                  if (!c.Count(&messages, 4, "message count")) return false;
                                  key->events.reserve(size_t(messages));
                                  for (int32_t m = 0; m < messages; ++m) {
                                      const char* text = nullptr;
                                      if (!c.Text(&text, "message")) return false;
                                      key->events.emplace_back(text != nullptr ? text : "");
                                  }
                                  return true;
                              });
}

// n = 0: no name follows; any positive n: one name word.
bool ReadMomentKeyframes(CSequence* sequence, SequenceCursor& c) {
    return ReadEventKeyframes(sequence, sequence->momentKeyframes, c, "moment keyframe count",
                              [&c](CMomentEventKey* key) {
                                  int32_t named = 0;
                                  if (!c.S32(&named, "moment name count")) return false;
                                  if (named <= 0) return true;
                                  const char* name = nullptr;
                                  if (!c.Text(&name, "moment function name")) return false;
                                  key->functionName = Copy(name);
                                  return true;
                              });
}

bool ReadEventFunctions(CSequence* sequence, SequenceCursor& c) {
    int32_t count = 0;
    if (!c.Count(&count, 8, "event function count")) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t event = 0;
        const char* name = nullptr;
        if (!c.S32(&event, "event id") || !c.Text(&name, "event function name")) return false;
        if (event == -1 || name == nullptr || name[0] == '\0') continue;
        int32_t callable = -1;
        if (!Function_FindByName(name, &callable)) continue;
        sequence->eventFunctions.Insert(event, reinterpret_cast<void*>(intptr_t(callable)));
    }
    return true;
}

// ---- Keyframes of the track types.

// The payload of each key class after its channel word.
bool ReadPayload(CGraphicTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->spriteIndex, "sprite index");
}
bool ReadPayload(CAudioTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->soundIndex, "sound index") && c.S32(&k->emitterIndex, "emitter index") &&
           c.S32(&k->playbackMode, "playback mode");
}
bool ReadPayload(CRealTrackKey* k, SequenceCursor& c) {
    return c.F32(&k->value, "value") && c.S32(&k->usesEmbeddedCurve, "embedded curve flag") &&
           c.S32(&k->curveIndex, "curve index");
}
bool ReadPayload(CColorTrackKey* k, SequenceCursor& c) {
    return c.U32(&k->colour, "colour") && c.S32(&k->usesEmbeddedCurve, "embedded curve flag") &&
           c.S32(&k->curveIndex, "curve index");
}
bool ReadPayload(CAudioEffectTrackKey* k, SequenceCursor& c) {
    return c.F32(&k->value, "value") && c.S32(&k->usesEmbeddedCurve, "embedded curve flag") &&
           c.S32(&k->curveIndex, "curve index");
}
bool ReadPayload(CBoolTrackKey* k, SequenceCursor& c) {
    int32_t word = 0;
    if (!c.S32(&word, "bool value")) return false;
    k->value = (word & 0xFF) != 0;
    return true;
}
bool ReadPayload(CStringTrackKey* k, SequenceCursor& c) {
    const char* text = nullptr;
    if (!c.Text(&text, "string value")) return false;
    k->value = Copy(text);
    return true;
}
bool ReadPayload(CSequenceTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->sequence, "sequence index");
}
bool ReadPayload(CSpriteFramesTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->imageIndex, "image index");
}
bool ReadPayload(CInstanceTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->objectIndex, "object index");
}
bool ReadPayload(CParticleTrackKey* k, SequenceCursor& c) {
    return c.S32(&k->particleSystemIndex, "particle system index");
}
bool ReadPayload(CTextTrackKey* k, SequenceCursor& c) {
    const char* text = nullptr;
    int32_t wrap = 0;
    if (!c.Text(&text, "text") || !c.S32(&wrap, "text wrap") ||
        !c.S32(&k->alignment, "text alignment") || !c.S32(&k->fontIndex, "font index") ||
        !c.S32(&k->wrapMode, "text wrap mode") || !c.S32(&k->origin, "text origin")) {
        return false;
    }
    k->text = Copy(text);
    k->wrap = wrap == 1;
    return true;
}

template <typename Key>
constexpr bool kCurveKey = std::is_base_of_v<CurveReference, Key>;

// The entry size of a key class: the channel word and the payload.
template <typename Key>
constexpr uint32_t EntrySize() {
    if constexpr (kCurveKey<Key> || std::is_same_v<Key, CAudioTrackKey>) return 16;
    if constexpr (std::is_same_v<Key, CTextTrackKey>) return 28;
    return 8;
}

// The store the track's keyframes go to: the one at the end of its link
// chain when that track is of the same type, else its own. A link to a
// track of another type would put keys of one class in a store of another.
KeyFrameStoreBase* TargetStore(CSequenceBaseTrack* track, SequenceCursor& c) {
    uint64_t walked = 0;
    CSequenceBaseTrack* end = SequenceTrack_ResolveLinkEnd(track, &walked);
    // Each link followed is work done for this track; a file whose tracks
    // link along long chains runs the budget out.
    if (!c.Charge(4 * walked)) return nullptr;
    if (end == nullptr || end->type != track->type || end->GetKeyframeStore() == nullptr) {
        end = track;
    }
    return static_cast<KeyFrameStoreBase*>(end->GetKeyframeStore());
}

template <typename Key>
bool ReadKeyframes(CSequenceBaseTrack* track, SequenceCursor& c) {
    c.AlignTo4();
    KeyFrameStoreBase* store = TargetStore(track, c);
    if (store == nullptr) return false;
    if constexpr (kCurveKey<Key>) {
        // The interpolation is the track's own, whichever store it uses.
        auto* parameters = static_cast<CSequenceParameterTrack*>(track);
        if (!c.S32(&parameters->interpolation, "interpolation")) return false;
    }
    int32_t count = 0;
    if (!c.Count(&count, kKeyframeHead, "keyframe count")) return false;
    std::vector<PendingKeyframe> pending;
    for (int32_t k = 0; k < count; ++k) {
        PendingKeyframe& p = pending.emplace_back();
        if (!ReadHead(c, EntrySize<Key>(), &p.head)) return false;
        p.frame = p.head.frame;
        p.channels = std::make_unique<KeyChannelMap>(1);
        for (int32_t e = 0; e < p.head.channels; ++e) {
            int32_t channel = 0;
            if (!c.S32(&channel, "channel")) return false;
            auto* key = new Key();
            key->channel = channel;
            p.channels->Insert(channel, key);
            if (!ReadPayload(key, c)) return false;
            if constexpr (kCurveKey<Key>) {
                if (key->usesEmbeddedCurve != 0) {
                    CAnimCurve* curve = AnimCurve_Read(c, false);
                    if (curve == nullptr) return false;
                    key->SetEmbeddedCurve(curve);
                }
            }
        }
    }
    return AddKeyframes(store, pending, c);
}

bool SequenceTrack_ReadGraphicKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CGraphicTrackKey>(t, c);
}
bool SequenceTrack_ReadAudioKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CAudioTrackKey>(t, c);
}
bool SequenceTrack_ReadRealKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CRealTrackKey>(t, c);
}
bool SequenceTrack_ReadColourKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CColorTrackKey>(t, c);
}
bool SequenceTrack_ReadBoolKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CBoolTrackKey>(t, c);
}
bool SequenceTrack_ReadStringKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CStringTrackKey>(t, c);
}
bool SequenceTrack_ReadSequenceKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CSequenceTrackKey>(t, c);
}
bool SequenceTrack_ReadSpriteFramesKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CSpriteFramesTrackKey>(t, c);
}
bool SequenceTrack_ReadInstanceKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CInstanceTrackKey>(t, c);
}
bool SequenceTrack_ReadTextKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CTextTrackKey>(t, c);
}
bool SequenceTrack_ReadParticleKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CParticleTrackKey>(t, c);
}
bool SequenceTrack_ReadAudioEffectKeyframes(CSequenceBaseTrack* t, SequenceCursor& c) {
    return ReadKeyframes<CAudioEffectTrackKey>(t, c);
}

// ---- The track factory.

using KeyframeReader = bool (*)(CSequenceBaseTrack*, SequenceCursor&);

template <typename Track>
CSequenceBaseTrack* Make() {
    return new Track();
}

struct TrackModel {
    const char* name;  // after the two-character prefix
    CSequenceBaseTrack* (*make)();
    KeyframeReader keyframes;  // null: the type has none
};

const TrackModel kTrackModels[] = {
    {"GraphicTrack", Make<CSequenceGraphicTrack>, SequenceTrack_ReadGraphicKeyframes},
    {"AudioTrack", Make<CSequenceAudioTrack>, SequenceTrack_ReadAudioKeyframes},
    {"RealTrack", Make<CSequenceRealTrack>, SequenceTrack_ReadRealKeyframes},
    {"ColourTrack", Make<CSequenceColorTrack>, SequenceTrack_ReadColourKeyframes},
    {"BoolTrack", Make<CSequenceBoolTrack>, SequenceTrack_ReadBoolKeyframes},
    {"StringTrack", Make<CSequenceStringTrack>, SequenceTrack_ReadStringKeyframes},
    {"SequenceTrack", Make<CSequenceSequenceTrack>, SequenceTrack_ReadSequenceKeyframes},
    {"ClipMaskTrack", Make<CSequenceClipMaskTrack>, nullptr},
    {"ClipMask_Mask", Make<CSequenceClipMask_MaskTrack>, nullptr},
    {"ClipMask_Subject", Make<CSequenceClipMask_SubjectTrack>, nullptr},
    {"GroupTrack", Make<CSequenceGroupTrack>, nullptr},
    {"SpriteFramesTrack", Make<CSequenceSpriteFramesTrack>,
     SequenceTrack_ReadSpriteFramesKeyframes},
    {"InstanceTrack", Make<CSequenceInstanceTrack>, SequenceTrack_ReadInstanceKeyframes},
    {"TextTrack", Make<CSequenceTextTrack>, SequenceTrack_ReadTextKeyframes},
    {"ParticleTrack", Make<CSequenceParticleTrack>, SequenceTrack_ReadParticleKeyframes},
    {"AudioEffectTrack", Make<CSequenceAudioEffectTrack>, SequenceTrack_ReadAudioEffectKeyframes},
};

const TrackModel* FindModel(const char* modelName) {
    if (modelName == nullptr || modelName[0] == '\0' || modelName[1] == '\0') return nullptr;
    for (const TrackModel& model : kTrackModels) {
        if (std::strcmp(modelName + 2, model.name) == 0) return &model;
    }
    return nullptr;
}

bool ReadTags(CSequenceBaseTrack* track, int32_t count, SequenceCursor& c) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t kind = 0;
        if (!c.U32(&kind, "tag kind")) return false;
        switch (kind) {
            case TRACK_TAG_LINK: {
                int32_t serial = 0;
                if (!c.S32(&serial, "linked track")) return false;
                track->SetTag(std::make_unique<TagLink>(serial));
                break;
            }
            case TRACK_TAG_INVISIBLE:
                track->SetTag(std::make_unique<TagInvisible>());
                break;
            case TRACK_TAG_DISABLE:
                track->SetTag(std::make_unique<TagDisable>());
                break;
            default:
                break;  // a kind this runner does not know is its one word
        }
    }
    return true;
}

bool ReadOwnCurves(CSequenceBaseTrack* track, int32_t count, SequenceCursor& c) {
    for (int32_t i = 0; i < count; ++i) {
        const char* model = nullptr;
        if (!c.Text(&model, "own curve model name")) return false;
        if (model == nullptr || std::strcmp(model, "VNAnimCurve") != 0) continue;
        CAnimCurve* curve = AnimCurve_Read(c, true);
        if (curve == nullptr) return false;
        track->AppendOwnCurve(curve);
    }
    return true;
}

}  // namespace

// ---- The cursor.

SequenceCursor::SequenceCursor(const uint8_t* file, size_t fileSize, uint64_t start,
                               LoadBudget* budget)
    : at(start), file_(file), size_(file ? fileSize : 0), budget_(budget) {}

bool SequenceCursor::U32(uint32_t* out, const char* what) {
    if (at > size_ || size_ - at < 4) {
        return Fail("the %s at offset %llu lies outside the file", what, (unsigned long long)at);
    }
    if (!Charge(4)) return false;
    *out = ReadLE32(file_ + at);
    at += 4;
    return true;
}

bool SequenceCursor::S32(int32_t* out, const char* what) {
    uint32_t word = 0;
    if (!U32(&word, what)) return false;
    *out = int32_t(word);
    return true;
}

bool SequenceCursor::F32(float* out, const char* what) {
    uint32_t word = 0;
    if (!U32(&word, what)) return false;
    std::memcpy(out, &word, sizeof *out);
    return true;
}

bool SequenceCursor::Text(const char** out, const char* what) {
    uint32_t offset = 0;
    *out = nullptr;
    if (!U32(&offset, what)) return false;
    if (offset == 0) return true;
    const void* end = offset < size_ ? std::memchr(file_ + offset, 0, size_ - offset) : nullptr;
    if (end == nullptr) {
        return Fail("the %s at offset %u lies outside the file or has no end", what, offset);
    }
    // The bytes looked at and copied.
    if (!Charge(uint64_t(static_cast<const uint8_t*>(end) - (file_ + offset)) + 1)) return false;
    *out = reinterpret_cast<const char*>(file_ + offset);
    return true;
}

bool SequenceCursor::Count(int32_t* out, uint32_t itemSize, const char* what) {
    if (!S32(out, what)) return false;
    if (*out < 0) return Fail("negative %s %d", what, *out);
    const uint64_t left = at <= size_ ? size_ - at : 0;
    if (uint64_t(*out) * itemSize > left) {
        return Fail("%s %d: the %llu bytes left in the file cannot hold them", what, *out,
                    (unsigned long long)left);
    }
    return true;
}

bool SequenceCursor::Charge(uint64_t units) {
    if (budget_->Take(units)) return true;
    return Fail("the records reach the same bytes again and again (more than the file can hold)");
}

bool SequenceCursor::Fail(const char* format, ...) {
    if (!problem_.empty()) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    problem_ = text;
    return false;
}

// ---- Records.

CAnimCurve* AnimCurve_Read(SequenceCursor& c, bool enterInTable) {
    const uint64_t start = c.at;
    uint32_t skipped = 0;
    if (!c.U32(&skipped, "curve record")) return nullptr;
    LoadedCurve loaded;
    std::string problem;
    if (!AnimCurve_ReadChannels(c.File(), c.FileSize(), &c.at, &loaded, &problem, c.Budget())) {
        c.Fail("curve at offset %llu: %s", (unsigned long long)start, problem.c_str());
        return nullptr;
    }
    // What the channels took; the skipped word is charged already.
    if (!c.Charge(c.at - start - 4)) return nullptr;
    CAnimCurve* curve = enterInTable ? AnimCurveManager::CreateCurve() : new CAnimCurve();
    AnimCurve_Fill(curve, loaded);
    return curve;
}

CSequenceBaseTrack* SequenceTrack_Create(SequenceCursor& c) {
    const uint64_t start = c.at;
    const char* modelName = nullptr;
    const char* name = nullptr;
    int32_t subType = 0, traits = 0, evaluateOnce = 0, tags = 0, curves = 0, subTracks = 0;
    if (!c.Text(&modelName, "track model name")) return nullptr;
    const TrackModel* model = FindModel(modelName);
    if (model == nullptr) {
        c.Fail("the track at offset %llu has %s model name%s%s", (unsigned long long)start,
               modelName ? "the unknown" : "no", modelName ? " " : "", modelName ? modelName : "");
        return nullptr;
    }
    if (!c.Text(&name, "track name") || !c.S32(&subType, "track subType") ||
        !c.S32(&traits, "track traits") || !c.S32(&evaluateOnce, "track evaluateOnce flag") ||
        !c.Count(&tags, 4, "tag count") || !c.Count(&curves, 4, "own curve count") ||
        !c.Count(&subTracks, kTrackHead, "sub-track count")) {
        return nullptr;
    }
    if (c.depth >= kMaxTrackDepth) {
        c.Fail("the track at offset %llu nests sub-tracks deeper than %d levels",
               (unsigned long long)start, kMaxTrackDepth);
        return nullptr;
    }
    CSequenceBaseTrack* track = model->make();
    track->name = Copy(name);
    track->subType = subType;
    track->traits = traits;
    track->evaluateOnce = evaluateOnce != 0;
    if (!ReadTags(track, tags, c) || !ReadOwnCurves(track, curves, c)) return nullptr;
    ++c.depth;
    for (int32_t i = 0; i < subTracks; ++i) {
        CSequenceBaseTrack* sub = SequenceTrack_Create(c);
        if (sub == nullptr) return nullptr;
        track->AddSubTrack(sub, false);
    }
    --c.depth;
    if (model->keyframes != nullptr && !model->keyframes(track, c)) return nullptr;
    return track;
}

bool Sequence_Read(CSequence* sequence, SequenceCursor& c) {
    if (sequence == nullptr) return true;
    const char* name = nullptr;
    int32_t xorigin = 0, yorigin = 0;
    if (!c.Text(&name, "sequence name")) return false;
    sequence->name = Copy(name);
    if (!c.S32(&sequence->loopmode, "loop mode") ||
        !c.F32(&sequence->playbackSpeed, "playback speed") ||
        !c.S32(&sequence->playbackSpeedType, "playback speed type") ||
        !c.F32(&sequence->length, "length") || !c.S32(&xorigin, "x origin") ||
        !c.S32(&yorigin, "y origin") || !c.F32(&sequence->volume, "volume") ||
        !c.F32(&sequence->width, "width") || !c.F32(&sequence->height, "height")) {
        return false;
    }
    sequence->xorigin = float(xorigin);
    sequence->yorigin = float(yorigin);
    if (!ReadMessageKeyframes(sequence, c)) return false;
    int32_t tracks = 0;
    if (!c.Count(&tracks, kTrackHead, "track count")) return false;
    for (int32_t i = 0; i < tracks; ++i) {
        CSequenceBaseTrack* track = SequenceTrack_Create(c);
        if (track == nullptr) return false;
        sequence->AddTrack(track, false);
    }
    return ReadEventFunctions(sequence, c) && ReadMomentKeyframes(sequence, c);
}

namespace {

// The name a failing record gives itself in the message.
std::string RecordName(const uint8_t* file, size_t size, uint64_t offset) {
    const char* name = nullptr;
    LoadBudget budget(size);
    SequenceCursor peek(file, size, offset, &budget);
    if (!peek.Text(&name, "name")) return "unreadable name";
    return name != nullptr ? name : "no name";
}

}  // namespace

bool Sequence_LoadChunk(const uint8_t* chunk, uint32_t size, GameDataFile& file) {
    if (size < 8) return file.Fail("SEQN chunk: %u bytes cannot hold the slot count", size);
    const int32_t count = int32_t(ReadLE32(chunk + 4));
    if (count < 0) return file.Fail("SEQN chunk: negative slot count %d", count);
    if (uint64_t(count) * 4 > size - 8) {
        return file.Fail("SEQN chunk: %d slot offsets do not fit in the chunk's %u bytes", count,
                         size);
    }
    SequenceManager::ResetSequenceTable(count);
    // Records of a well-formed chunk never share bytes: the walk and the
    // texts it copies may take as much as the file holds, twice over.
    LoadBudget budget(uint64_t(file.Size()) * 2);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadLE32(chunk + 8 + 4 * uint32_t(i));
        if (offset == 0) continue;
        auto* sequence = new CSequence();
        SequenceManager::PlaceSequence(i, sequence);
        sequence->fromDataFile = true;
        SequenceCursor cursor(file.Data(), file.Size(), offset, &budget);
        if (!Sequence_Read(sequence, cursor)) {
            return file.Fail("SEQN chunk: sequence %d (%s): %s", i,
                             RecordName(file.Data(), file.Size(), offset).c_str(),
                             cursor.Problem().c_str());
        }
        sequence->index = i;
    }
    return true;
}

CSequence* Sequence_ReadBlock(const uint8_t* file, size_t fileSize, uint64_t offset,
                              LoadBudget* budget, std::string* error) {
    auto* sequence = new CSequence();
    SequenceCursor cursor(file, fileSize, offset, budget);
    if (Sequence_Read(sequence, cursor)) return sequence;
    if (error != nullptr) *error = cursor.Problem();
    // Held by nothing: the collector takes it with what was read into it.
    return nullptr;
}
