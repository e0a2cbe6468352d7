// The frame sequence of a sprite made from a definition, and the hooks
// through which the sprite reader reads a sprite's sequence block and the
// sprite's speed rows and sprite_get_info read its frame sequence.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/object.h"
#include "runner/core/value_array.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_chunk.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/sprite_definition.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/code_variable.h"

namespace {

// A channel map holding one key on channel 0.
std::unique_ptr<KeyChannelMap> ChannelZero(CTrackKeyBase* key) {
    // The key's own channel number and its index in the map are both 0 and have to agree; the map
    // is sized for this one entry.
    key->channel = 0;
    auto map = std::make_unique<KeyChannelMap>(1);
    map->Insert(0, key);
    return map;
}

// Consecutive messages of one frame become one keyframe; a later group at a
// frame already taken is dropped.
void AddMessages(CSequence* sequence, const std::vector<SpriteDefMessage>& messages) {
    // groups and keys run in parallel, one entry per run of equal frames. Messages at frames 0, 0,
    // 5, 0 give three groups with keys 0, 5, 0; the first holds two texts, and the last loses to
    // the first because its frame is taken.
    std::vector<std::vector<std::string>> groups;
    std::vector<float> keys;
    for (size_t i = 0; i < messages.size();) {
        const double frame = messages[i].frame;
        groups.emplace_back();
        keys.push_back(SpriteDefinition_Float(frame));
        // Each group takes at least its first message, whatever its frame.
        do {
            // A message without text still takes its place in the group, as an empty string.
            groups.back().push_back(messages[i].text.value_or(""));
            ++i;
        } while (i < messages.size() && messages[i].frame == frame);
    }
    // The order holds indices into keys, and so into groups as well. An index may come up only
    // once, because the group's texts are moved out when its key is made.
    for (size_t g : KeyframeStore_AddingOrder(keys)) {
        auto* key = new CMessageEventKey();
        key->events = std::move(groups[g]);
        std::unique_ptr<KeyChannelMap> channels = ChannelZero(key);
        sequence->messageEventKeyframes->AddKeyframe(keys[g], 0, false, false, channels);
    }
}

void AddFrames(KeyFrameStoreBase* store, const CSprite& sprite, const std::vector<SpriteDefFrameInfo>& frameInfos) {
    // Gives the store one keyframe with a single key on channel 0: the image shown from position
    // on, for length frames.
    auto add = [store](int32_t image, float position, float length) {
        auto* key = new CSpriteFramesTrackKey();
        key->imageIndex = image;
        std::unique_ptr<KeyChannelMap> channels = ChannelZero(key);
        store->AddKeyframe(position, length, false, false, channels);
    };
    // Given frame timings replace the default keyframes entirely; the two are never mixed in one
    // track.
    if (!frameInfos.empty()) {
        std::vector<float> keys;
        // The positions are made float before they are ordered, so the order is worked out on the
        // same values the keyframes get.
        for (const SpriteDefFrameInfo& info : frameInfos) keys.push_back(SpriteDefinition_Float(info.frame));
        for (size_t i : KeyframeStore_AddingOrder(keys)) {
            add(frameInfos[i].imageIndex, keys[i], SpriteDefinition_Float(frameInfos[i].duration));
        }
        return;
    }
    // Without timings each image lasts one frame: a sprite of 3 frames gets keys at 0, 1 and 2,
    // each of length 1. A frame count of zero or less adds none.
    for (int32_t k = 0; k < sprite.frameCount; ++k) add(k, float(k), 1);
}

// The cast is unchecked: the hooks must be given an object that really is a CSequence.
const CSequence* SequenceOf(const ZQObjectBase* object) { return static_cast<const CSequence*>(object); }

float Speed(const ZQObjectBase* sequence) { return SequenceOf(sequence)->playbackSpeed; }
int32_t SpeedType(const ZQObjectBase* sequence) { return SequenceOf(sequence)->playbackSpeedType; }
void SetSpeed(ZQObjectBase* sequence, float speed, int32_t type) {
    auto* s = static_cast<CSequence*>(sequence);
    s->playbackSpeed = speed;
    s->playbackSpeedType = type;
}

ZQObjectBase* NewStruct() {
    return ZQObjectBase_Alloc(Object_DefaultCapacity(), int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
}

// An array of the structs (the real 0 for none), sized once.
void ArrayOf(RValue* out, const std::vector<ZQObjectBase*>& structs) {
    if (structs.empty()) {
        RValue_InitReal(out, 0);
        return;
    }
    RValue_InitUndefined(out);
    // Runs from the last index down so that the first write already gives the array its full
    // length. For 3 structs i is 2, 1, 0; testing before the decrement ends the loop without using
    // a wrapped unsigned index.
    for (size_t i = structs.size(); i-- > 0;) {
        RValue* slot = Array_GetElementForWriteWithOwner(out, int32_t(i));
        if (slot != nullptr) RValue_AssignObject(slot, structs[i]);
        // Done once per element lookup, even when no slot came back, so that the owner stack stays
        // balanced.
        OwnerStack_Pop(1);
    }
}

// Turns the sequence back into lists of structs. An output is left untouched when its source is
// absent: messages without a message store, frameInfo without a first track.
void Info(const ZQObjectBase* object, RValue* messages, RValue* frameInfo) {
    const CSequence* sequence = SequenceOf(object);
    const int32_t frame = Variable_FindOrAddName("frame");
    // The structs are held by nothing until they are in their array: no
    // collection runs while they are made.
    if (const KeyFrameStoreBase* store = sequence->messageEventKeyframes) {
        const int32_t message = Variable_FindOrAddName("message");
        std::vector<ZQObjectBase*> structs;
        for (int32_t i = 0; i < store->GetKeyframeCount(); ++i) {
            const KeyframeBase* keyframe = store->GetKeyframe(i);
            const auto* key = static_cast<const CMessageEventKey*>(keyframe->GetFirstKey());
            if (key == nullptr) continue;
            // Undoes the grouping of AddMessages: a keyframe at 5 with two texts gives two
            // structs, both with frame 5.
            for (const std::string& text : key->events) {
                ZQObjectBase* entry = NewStruct();
                entry->AddReal(frame, keyframe->key, 0);
                entry->AddString(message, text.c_str(), 0);
                structs.push_back(entry);
            }
        }
        ArrayOf(messages, structs);
    }
    CSequenceBaseTrack* track = sequence->firstTrack;
    if (track == nullptr) return;
    const auto* store = static_cast<const KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
    // The keys may be read as sprite-frames keys only if the track at the end of the links has
    // this type. For another type the loop below is skipped and frameInfo becomes the real 0.
    const bool frames = SequenceTrack_ResolveLinkEnd(track)->type == CSequenceSpriteFramesTrack::kTypeCode;
    std::vector<ZQObjectBase*> structs;
    const int32_t duration = Variable_FindOrAddName("duration");
    const int32_t image = Variable_FindOrAddName("image_index");
    for (int32_t i = 0; frames && store != nullptr && i < store->GetKeyframeCount(); ++i) {
        const KeyframeBase* keyframe = store->GetKeyframe(i);
        const auto* key = static_cast<const CSpriteFramesTrackKey*>(keyframe->GetFirstKey());
        if (key == nullptr) continue;
        ZQObjectBase* entry = NewStruct();
        entry->AddReal(frame, keyframe->key, 0);
        entry->AddReal(duration, keyframe->length, 0);
        entry->AddReal(image, key->imageIndex, 0);
        structs.push_back(entry);
    }
    ArrayOf(frameInfo, structs);
}

ZQObjectBase* ReadBlock(const uint8_t* file, size_t fileSize, uint64_t offset, LoadBudget* budget,
                        std::string* error) {
    return Sequence_ReadBlock(file, fileSize, offset, budget, error);
}

void Origin(const ZQObjectBase* sequence, float* x, float* y) {
    *x = SequenceOf(sequence)->xorigin;
    *y = SequenceOf(sequence)->yorigin;
}

// The keyframe store of the sequence's frames track (the store of the end
// of its links, which holds that end's keys), or null when its first track
// does not end at a sprite-frames track.
const KeyFrameStoreBase* FramesStore(const CSequence& sequence) {
    CSequenceBaseTrack* track = sequence.firstTrack;
    // The type is tested at the end of the links, not on the first track itself, since that end's
    // keys are the ones callers cast to CSpriteFramesTrackKey.
    if (track == nullptr || SequenceTrack_ResolveLinkEnd(track)->type != CSequenceSpriteFramesTrack::kTypeCode) {
        return nullptr;
    }
    return static_cast<const KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track));
}

int32_t FrameKeyCount(const ZQObjectBase* sequence) {
    const KeyFrameStoreBase* store = FramesStore(*SequenceOf(sequence));
    return store != nullptr ? store->GetKeyframeCount() : 0;
}

// Maps a position counted in keyframes to a head position in the sequence. With keyframes at 0
// (length 2) and 2 (length 4), position 1.25 picks the second and gives 2 + 0.25 * 4 = 3.
float FrameHeadAt(const ZQObjectBase* object, float position) {
    const KeyFrameStoreBase* store = FramesStore(*SequenceOf(object));
    const int32_t count = store != nullptr ? store->GetKeyframeCount() : 0;
    // Also keeps NaN and infinities away from the floor and index arithmetic below.
    if (count == 0 || !std::isfinite(position)) return 0.0f;
    // Rounding down rather than toward zero keeps the fraction from going negative: -0.25 gives
    // whole -1 and fraction 0.75, which is then applied to keyframe 0.
    const float whole = std::floor(position);
    const float fraction = position - whole;
    // Compared as floats: the key index is converted only once it is known
    // to lie within the keyframes.
    const int32_t index = whole < 0.0f ? 0 : whole >= float(count) ? count - 1 : int32_t(whole);
    const KeyframeBase* keyframe = store->GetKeyframe(index);
    return keyframe->key + fraction * keyframe->length;
}

// Moves the head and reports the image there. False means there is no sprite-frames track: head
// and direction have been updated by then, but frame is not written. True with frame -1 means the
// track has no key at the head.
bool MoveFrameHead(const ZQObjectBase* object, float to, float* head, float* direction, float* frame) {
    const CSequence& sequence = *SequenceOf(object);
    *head = to;
    // Must come before the lookup, which uses the wrapped head and not the requested position;
    // direction is passed along because wrapping may change it too.
    Sequence_WrapHeadPosition(sequence, head, direction);
    const KeyFrameStoreBase* store = FramesStore(sequence);
    if (store == nullptr) return false;
    *frame = -1.0f;
    const int32_t index = store->FindKeyframeAt(*head, sequence.length);
    // The lookup may find no keyframe, so both the keyframe and its first key are tested before
    // the image is read.
    const KeyframeBase* keyframe = store->GetKeyframe(index);
    const CTrackKeyBase* key = keyframe != nullptr ? keyframe->GetFirstKey() : nullptr;
    if (key != nullptr) *frame = float(static_cast<const CSpriteFramesTrackKey*>(key)->imageIndex);
    return true;
}

void CollectEvents(const ZQObjectBase* sequence, int32_t id, double divisor, float speedScale, float direction,
                   float from, float to) {
    SpriteSequence_CollectMessageEvents(SequenceOf(sequence), id, divisor, speedScale, direction, from, to);
}

}  // namespace

void SpriteFrameSequence_Build(CSprite* sprite, const std::vector<SpriteDefMessage>& messages,
                               const std::vector<SpriteDefFrameInfo>& frameInfos) {
    // Speed, frame count, origin and size are copied from the sprite here, so they must be set
    // before this call. The length is counted in frames: 4 frames give a sequence of length 4.
    auto* sequence = new CSequence();
    sequence->loopmode = SEQUENCE_LOOP;
    sequence->playbackSpeed = sprite->playbackSpeed;
    sequence->playbackSpeedType = sprite->playbackSpeedType;
    sequence->length = float(sprite->frameCount);
    sequence->xorigin = float(sprite->originX);
    sequence->yorigin = float(sprite->originY);
    sequence->volume = 1;
    sequence->width = float(sprite->width);
    sequence->height = float(sprite->height);
    AddMessages(sequence, messages);
    auto* track = new CSequenceSpriteFramesTrack();
    track->InitStruct();
    // Filled through the same store resolution that the reading hooks use, so they find these keys
    // again.
    AddFrames(static_cast<KeyFrameStoreBase*>(SequenceTrack_ResolveKeyframeStore(track)), *sprite, frameInfos);
    sequence->AddTrack(track, false);
    // Comes last, so the sprite is handed a sequence that already has its messages and its track.
    sprite->SetFrameSequence(sequence);
}

void SpriteFrameSequence_InstallHooks() {
    // Static because the sprite code is given its address, which has to stay valid after this
    // function returns. The entries are matched by position, so they must follow the member order
    // of SpriteSequenceHooks.
    static const SpriteSequenceHooks kHooks{Speed,  SpeedType,     SetSpeed,    Info,         ReadBlock,
                                            Origin, FrameKeyCount, FrameHeadAt, MoveFrameHead, CollectEvents};
    Sprite_SetSequenceHooks(&kHooks);
}
