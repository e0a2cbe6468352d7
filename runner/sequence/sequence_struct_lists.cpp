// The array-valued properties of the sequence structs: track lists, the
// keyframes of a store and the channels of a keyframe, read as fresh arrays
// and written by their assignment rules.
#include "runner/sequence/sequence_struct_lists.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sequence/struct_accessors.h"

namespace {

// Writes one array element or answer; a null object becomes undefined, so that a list keeps its
// positions.
void InitObjectValue(RValue* out, ZQObjectBase* object) {
    if (object != nullptr) {
        RValue_InitObject(out, object);
    } else {
        RValue_InitUndefined(out);
    }
}

// Track lists

// The list a sequence or a track holds.
struct TrackListOf {
    // Must be a sequence or a track: the methods below test only for the sequence kind and cast
    // everything else to a track.
    CSequenceBaseClass* owner;

    CSequenceBaseTrack* First() const {
        if (owner->objectKind == OBJECT_KIND_SEQUENCE) return static_cast<CSequence*>(owner)->firstTrack;
        return static_cast<CSequenceBaseTrack*>(owner)->firstChild;
    }
    void Add(CSequenceBaseTrack* track) const {
        if (owner->objectKind == OBJECT_KIND_SEQUENCE) {
            static_cast<CSequence*>(owner)->AddTrack(track, true);
        } else {
            static_cast<CSequenceBaseTrack*>(owner)->AddSubTrack(track, true);
        }
    }
    void Remove(CSequenceBaseTrack* track) const {
        if (owner->objectKind == OBJECT_KIND_SEQUENCE) {
            static_cast<CSequence*>(owner)->RemoveTrack(track);
        } else {
            static_cast<CSequenceBaseTrack*>(owner)->RemoveSubTrack(track);
        }
    }
    void Replace(CSequenceBaseTrack* old, CSequenceBaseTrack* track) const {
        if (owner->objectKind == OBJECT_KIND_SEQUENCE) {
            static_cast<CSequence*>(owner)->ReplaceTrack(old, track);
        } else {
            static_cast<CSequenceBaseTrack*>(owner)->ReplaceSubTrack(old, track);
        }
    }
};

// Copies the links into a vector, so that a caller can change the list while going through its
// tracks. A null first gives an empty vector.
std::vector<CSequenceBaseTrack*> TracksFrom(CSequenceBaseTrack* first) {
    std::vector<CSequenceBaseTrack*> tracks;
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->nextSibling) tracks.push_back(track);
    return tracks;
}

// Serves both as the test and as the conversion: null means that the value holds no track.
CSequenceBaseTrack* TrackOf(const RValue* value) {
    return static_cast<CSequenceBaseTrack*>(Accessor_ObjectOfKind(value, OBJECT_KIND_SEQUENCE_TRACK));
}

constexpr ListTexts kTrackTexts{"tracks", "a track"};

// Keyframes

void RaiseInvalidKeyframe(const ListTexts& texts, int32_t) {
    // The entry number is not used, so the message names the property but not the position of the
    // bad element.
    VM_RaiseError("Invalid value found in keyframe array passed to %s property", texts.property);
}

// Channels

void RaiseNotAChannel(const ListTexts&, int32_t entry) {
    VM_RaiseError("Entry %d in array passed to channels property is not an keyframe channel", entry);
}

// The third member replaces the message for a bad element, here by one that gives the entry's
// number.
constexpr ListTexts kChannelTexts{"channels", "a keyframe channel", RaiseNotAChannel};

}  // namespace

RValue* SequenceStruct_ReadTracks(RValue* result, CSequenceBaseTrack* first, const RValue* index) {
    // The tracks are copied once, which gives both the count and direct access by position; the
    // list itself can only be walked from its head.
    const std::vector<CSequenceBaseTrack*> tracks = TracksFrom(first);
    return Accessor_ReadList(
        result, tracks.size(), index, [&tracks](size_t at, RValue* out) { InitObjectValue(out, tracks[at]); },
        ListRangeText::Index);
}

// Hands the shared list assignment three actions: a test for one item, a store at one position and
// a replacement of the whole list. The test comes first, so the other two can use TrackOf without
// looking for null.
void SequenceStruct_WriteTracks(CSequenceBaseClass* owner, const RValue* value, const RValue* index) {
    const TrackListOf list{owner};
    size_t size = 0;
    // Counted before anything is changed; storeAt compares against this same number to tell an
    // append from a replacement.
    for (CSequenceBaseTrack* track = list.First(); track != nullptr; track = track->nextSibling) ++size;
    auto accepts = [](const RValue* item) { return TrackOf(item) != nullptr; };
    auto storeAt = [&list, size](size_t at, const RValue* item) {
        CSequenceBaseTrack* track = TrackOf(item);
        // With three tracks, index 3 equals size and appends, while index 1 follows one link from
        // the head and replaces the second track.
        if (at == size) {
            list.Add(track);
            return;
        }
        CSequenceBaseTrack* old = list.First();
        // Relies on at being less than size here; a larger position would run off the end of the
        // siblings.
        for (size_t i = 0; i < at; ++i) old = old->nextSibling;
        list.Replace(old, track);
    };
    auto replaceAll = [&list](const RValue* items, int32_t count) {
        // Goes through a copy, because removing a track may change the nextSibling that a direct
        // walk would read next. The old list is emptied first, so a track in both lists is added
        // anew and takes its place from the array: A, B, C assigned [C, A] ends as C, A.
        for (CSequenceBaseTrack* track : TracksFrom(list.First())) list.Remove(track);
        for (int32_t i = 0; i < count; ++i) list.Add(TrackOf(&items[i]));
    };
    Accessor_WriteList(size, value, index, kTrackTexts, accepts, storeAt, replaceAll);
}

RValue* SequenceStruct_ReadKeyframes(RValue* result, IKeyframeStore* store, const RValue* index) {
    if (store == nullptr) {
        // Without a store there is nothing to index, so an index is refused and only a plain read
        // gets the -1.
        if (Accessor_RefuseIndex(index)) return result;
        return Accessor_AnswerReal(result, -1);
    }
    // The cast is unchecked: a store passed in here must derive from KeyFrameStoreBase. The same
    // holds for the write below.
    auto* keyframes = static_cast<KeyFrameStoreBase*>(store);
    return Accessor_ReadList(
        result, size_t(keyframes->GetKeyframeCount()), index,
        [keyframes](size_t at, RValue* out) { InitObjectValue(out, keyframes->GetKeyframe(int32_t(at))); },
        ListRangeText::Index);
}

// The store must not be null; SetEventKeyframes tests for that before calling.
void SequenceStruct_WriteKeyframes(IKeyframeStore* store, const char* property, const RValue* value,
                                   const RValue* index) {
    auto* keyframes = static_cast<KeyFrameStoreBase*>(store);
    const ListTexts texts{property, "a keyframe", RaiseInvalidKeyframe};
    // Joins two tests, that the value is a keyframe and that its key class is the store's. Both
    // failures give null and so the same message, and the actions below share this one rule.
    auto keyframeOf = [keyframes](const RValue* item) -> KeyframeBase* {
        auto* keyframe = static_cast<KeyframeBase*>(Accessor_ObjectOfKind(item, OBJECT_KIND_KEYFRAME));
        return keyframe != nullptr && keyframes->HoldsKeyClassOf(keyframe) ? keyframe : nullptr;
    };
    auto accepts = [&keyframeOf](const RValue* item) { return keyframeOf(item) != nullptr; };
    auto storeAt = [keyframes, &keyframeOf](size_t at, const RValue* item) {
        keyframes->SetKeyframeAt(int32_t(at), keyframeOf(item));
    };
    auto replaceAll = [keyframes, &keyframeOf](const RValue* items, int32_t count) {
        // The whole list is converted before the store is touched, and is then handed over in one
        // call in array order.
        std::vector<KeyframeBase*> list(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) list[size_t(i)] = keyframeOf(&items[i]);
        keyframes->AssignKeyframes(list.data(), count);
    };
    Accessor_WriteList(size_t(keyframes->GetKeyframeCount()), value, index, texts, accepts, storeAt, replaceAll);
}

RValue* SequenceStruct_ReadChannels(RValue* result, KeyframeBase* keyframe, const RValue* index) {
    const int64_t at = Accessor_IndexOf(index);
    if (Accessor_HasIndex(at)) {
        // The range is tested before narrowing: 4294967296 cast to int32 would be 0 and would
        // answer with channel 0. Outside the range the key is null and the read raises.
        CTrackKeyBase* key = at >= INT32_MIN && at <= INT32_MAX ? keyframe->channels->Get(int32_t(at)) : nullptr;
        if (key == nullptr) {
            VM_RaiseError("Channel with index %d not found in keyframe", int32_t(at));
            return result;
        }
        // The old content of result is released only once a channel was found, and before it is
        // overwritten; after an error result is left as it was.
        RValue_Free(result);
        RValue_InitObject(result, key);
        return result;
    }
    // Map slots come in no useful order, so number and key are collected together and sorted by
    // number. Slots without a key are left out.
    std::vector<std::pair<int32_t, CTrackKeyBase*>> keys;
    keys.reserve(size_t(keyframe->channels->Count()));
    keyframe->channels->ForEach([&keys](const IntHashMapSlot& slot) {
        if (slot.value != nullptr) keys.emplace_back(slot.key, static_cast<CTrackKeyBase*>(slot.value));
    });
    std::sort(keys.begin(), keys.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // Reached only without an index. Positions in this array are not channel numbers: channels 5,
    // 0 and 2 come out at positions 2, 0 and 1, whereas an indexed read of 5 looks up channel 5
    // itself.
    return Accessor_ReadList(result, keys.size(), index,
                             [&keys](size_t i, RValue* out) { InitObjectValue(out, keys[i].second); });
}

void SequenceStruct_WriteChannels(KeyframeBase* keyframe, const RValue* value, const RValue* index) {
    // A key counts as valid only if it is a track key and this keyframe takes its class; both
    // failures are reported alike.
    auto keyOf = [keyframe](const RValue* item) -> CTrackKeyBase* {
        auto* key = static_cast<CTrackKeyBase*>(Accessor_ObjectOfKind(item, OBJECT_KIND_TRACK_KEY));
        return key != nullptr && keyframe->TakesKey(key) ? key : nullptr;
    };
    const int64_t at = Accessor_IndexOf(index);
    if (Accessor_HasIndex(at)) {
        CTrackKeyBase* key = keyOf(value);
        // Tested before SetChannelKey, so a refused value leaves the channels as they were.
        if (key == nullptr) {
            VM_RaiseError("Parameter passed to channels property is not a keyframe channel");
            return;
        }
        // Channel numbers are int32, as the index converts.
        keyframe->SetChannelKey(int32_t(uint32_t(uint64_t(at))), key);
        return;
    }
    // The whole form only: the channel map has no positions to append at.
    auto accepts = [&keyOf](const RValue* item) { return keyOf(item) != nullptr; };
    auto storeAt = [](size_t, const RValue*) {};
    auto replaceAll = [keyframe, &keyOf](const RValue* items, int32_t count) {
        // The map is started afresh, so channels missing from the array do not survive the
        // assignment.
        keyframe->channels->Init(1);
        for (int32_t i = 0; i < count; ++i) {
            CTrackKeyBase* key = keyOf(&items[i]);
            // The key's own number decides where it goes, not its place in the array: keys of
            // channels 4 and 1 fill channels 4 and 1, not 0 and 1.
            keyframe->SetChannelKey(key->channel, key);
        }
    };
    // The index is known to be absent here, since an indexed write has returned above; the size of
    // 0 stands for a list without positions.
    Accessor_WriteList(0, value, index, kChannelTexts, accepts, storeAt, replaceAll);
}
