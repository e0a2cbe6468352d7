// What a sequence instance makes for its tracks: the object instances of
// instance tracks (and the overrides that replace them) and the audio
// emitters of audio tracks, each kept under the track path of its key.
// The walk over the track tree runs no game code: it lists the keys first,
// and the instances are made afterwards, key by key, with the instance's
// life checked again after every create or destroy event.
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sound/audio_wrappers.h"

namespace {

// The first replacement read as an instance id rather than an object index.
constexpr int32_t kFirstReplacementInstanceId = 10000;
// The object filter that overrides every key.
constexpr int32_t kEveryObject = -3;
// Track types of a clip mask's two parts.
constexpr int32_t kClipMaskMask = 9;
constexpr int32_t kClipMaskSubject = 10;

struct WalkBudget : SequenceWalkBudget {
    WalkBudget() : SequenceWalkBudget("instantiation") {}
};

// Calls visit(key) for every key of the class Key in the store's keyframes,
// in key order and within a keyframe in cell order, with the keyframe on
// the path stack. Each keyframe and each key visited spends the budget.
template <typename Key, typename Visit>
void ForEachKey(IKeyframeStore* store, WalkBudget& budget, Visit&& visit) {
    const auto* keyframes = dynamic_cast<const KeyFrameStoreBase*>(store);
    if (keyframes == nullptr) return;
    for (int32_t i = 0; i < keyframes->GetKeyframeCount(); ++i) {
        if (!budget.Take()) return;
        KeyframeBase* keyframe = keyframes->GetKeyframe(i);
        if (keyframe == nullptr || !keyframe->channels) continue;
        SequencePathPush pushKeyframe(keyframe);
        keyframe->channels->ForEach([&](const IntHashMapSlot& slot) {
            if (budget.left == 0) return;
            if (auto* key = dynamic_cast<Key*>(static_cast<CTrackKeyBase*>(slot.value))) {
                if (budget.Take()) visit(key);
            }
        });
    }
}

// Walks the tracks from first along their siblings, each on the path
// stack: visit(track); for a sequence track, the same walk over every
// sequence its keys name that exists, with the key and the sequence on the
// stack (a sequence already on the stack is passed over: a sequence that
// keys itself, directly or through others, is walked once); then the
// walk over the track's sub-tracks. Each track visited spends the budget.
template <typename Visit>
void WalkTracks(CSequenceBaseTrack* first, Visit& visit, WalkBudget& budget) {
    for (CSequenceBaseTrack* track = first; track != nullptr; track = track->nextSibling) {
        if (!budget.Take()) return;
        SequencePathPush pushTrack(track);
        visit(track);
        if (auto* sequences = dynamic_cast<CSequenceSequenceTrack*>(track)) {
            ForEachKey<CSequenceTrackKey>(sequences->GetKeyframeStore(), budget, [&](CSequenceTrackKey* key) {
                if (key->sequence == -1) return;
                if (Sequence_ActiveCount() >= SEQUENCE_MOST_PATH_DEPTH) {
                    budget.Report();
                    return;
                }
                SequencePathPush pushKey(key);
                CSequence* nested = SequenceManager::GetSequence(key->sequence);
                if (nested == nullptr || Sequence_ActiveContains(nested)) return;
                SequencePathPush pushSequence(nested);
                WalkTracks(nested->firstTrack, visit, budget);
            });
        }
        WalkTracks(track->firstChild, visit, budget);
    }
}

// An instance-track key met by the walk, with the object it names as read
// then.
struct InstanceKey {
    TrackPath path;
    CInstanceTrackKey* key;
    int32_t objectIndex;
};

std::vector<InstanceKey> ListInstanceKeys(CSequenceBaseTrack* first) {
    std::vector<InstanceKey> keys;
    WalkBudget budget;
    auto visit = [&keys, &budget](CSequenceBaseTrack* track) {
        auto* instances = dynamic_cast<CSequenceInstanceTrack*>(track);
        if (instances == nullptr) return;
        ForEachKey<CInstanceTrackKey>(instances->GetKeyframeStore(), budget, [&keys](CInstanceTrackKey* key) {
            if (key->objectIndex == -1) return;
            SequencePathPush pushKey(key);
            keys.push_back(InstanceKey{Sequence_ActivePath(), key, key->objectIndex});
        });
    };
    WalkTracks(first, visit, budget);
    return keys;
}

// The sequence instance a pass works for, found again after game code.
struct PassOwner {
    int32_t id;
    uint32_t serial;
    CSequenceInstance* Get() const { return SequenceManager::GetInstance(id, serial); }
};

// Makes an instance of the object at (0, 0) owned by the sequence instance:
// at depth 0, or on the layer. The path stack is set aside while its events
// run.
CInstance* MakeInstance(int32_t object, CSequenceInstance* owner, int32_t layerId) {
    const SequenceServices& services = Sequence_Services();
    SequencePathSuspension aside;
    if (layerId == -1) {
        return services.createInstanceDepth != nullptr ? services.createInstanceDepth(object, 0, 0, 0, owner)
                                                       : nullptr;
    }
    return services.createInstanceLayer != nullptr ? services.createInstanceLayer(object, 0, 0, layerId, owner)
                                                   : nullptr;
}

void DestroyInstance(CInstance* instance) {
    const SequenceServices& services = Sequence_Services();
    if (services.destroyInstance == nullptr) return;
    SequencePathSuspension aside;
    services.destroyInstance(instance);
}

// The override of one key: the instance made for it goes, and the
// replacement is entered, to be made at the next pass (an object index) or
// driven as it is (an instance id). False when the sequence instance did
// not outlive the destroy event.
bool OverrideKey(const PassOwner& owner, const InstanceKey& key, int32_t replacement) {
    CSequenceInstance* self = owner.Get();
    if (self == nullptr) return false;
    TrackPathCell<SequenceTrackInstance>* cell = self->trackInstances.Find(key.path);
    if (cell != nullptr && cell->value.owns && cell->value.instanceId >= 0) {
        if (CInstance* made = Instance_FindById(cell->value.instanceId)) {
            DestroyInstance(made);
            self = owner.Get();
            if (self == nullptr) return false;
        }
        cell = self->trackInstances.Find(key.path);
    }
    if (cell != nullptr) self->trackInstances.Erase(cell);
    SequenceTrackInstance entry{key.key, -1, -1, false};
    if (replacement >= kFirstReplacementInstanceId) {
        entry.instanceId = replacement;
    } else {
        entry.overrideObject = replacement;
        entry.owns = true;
    }
    self->trackInstances.Insert(key.path, entry);
    return true;
}

// Makes the instance a key still lacks: the key's object when it has no
// entry, the override object when its entry waits for one. False when the
// sequence instance did not outlive the create events.
bool MakeMissing(const PassOwner& owner, const InstanceKey& key, int32_t layerId, bool* ranGameCode) {
    CSequenceInstance* self = owner.Get();
    if (self == nullptr) return false;
    const TrackPathCell<SequenceTrackInstance>* cell = self->trackInstances.Find(key.path);
    const bool overridden = cell != nullptr;
    int32_t object = key.objectIndex;
    if (overridden) {
        if (cell->value.overrideObject == -1 || cell->value.instanceId != -1) return true;
        object = cell->value.overrideObject;
    }
    *ranGameCode = true;
    CInstance* made = MakeInstance(object, self, layerId);
    self = owner.Get();
    if (self == nullptr) return false;
    if (made == nullptr) return true;
    // The create event may have changed the map: the entry is found again.
    TrackPathCell<SequenceTrackInstance>* now = self->trackInstances.Find(key.path);
    if (overridden && now != nullptr) {
        now->value.instanceId = made->id;
    } else {
        self->trackInstances.Insert(key.path,
                                    SequenceTrackInstance{key.key, overridden ? object : -1, made->id, true});
    }
    GC_WriteBarrier(self, made);
    return true;
}

// One emitter per audio key path the walk meets that has none yet.
void CreateAudioEmittersWithin(CSequenceInstance* self, CSequenceBaseTrack* firstTrack, WalkBudget& budget) {
    auto visit = [self, &budget](CSequenceBaseTrack* track) {
        if (auto* audio = dynamic_cast<CSequenceAudioTrack*>(track)) {
            ForEachKey<CAudioTrackKey>(audio->GetKeyframeStore(), budget, [self](CAudioTrackKey* key) {
                if (key->soundIndex == -1) return;
                SequencePathPush pushKey(key);
                const TrackPath path = Sequence_ActivePath();
                if (self->audioVoices.Find(path) != nullptr) return;
                const int32_t emitter = Audio_EmitterCreate();
                if (Audio_EmitterExists(emitter)) self->audioVoices.Insert(path, SequenceAudioVoice{-1, 1, emitter});
            });
        } else if (dynamic_cast<CSequenceClipMaskTrack*>(track) != nullptr) {
            // The mask and the subject first; the sub-track walk meets them
            // again under the same paths and makes nothing more.
            for (const int32_t part : {kClipMaskMask, kClipMaskSubject}) {
                CSequenceBaseTrack* from = track->firstChild;
                while (from != nullptr && from->type != part) from = from->nextSibling;
                CreateAudioEmittersWithin(self, from, budget);
            }
        }
    };
    WalkTracks(firstTrack, visit, budget);
}

}  // namespace

bool CSequenceInstance::CreateTrackInstances(CSequenceBaseTrack* firstTrack, int32_t objectFilter,
                                             int32_t replacement, int32_t layerId) {
    const std::vector<InstanceKey> keys = ListInstanceKeys(firstTrack);
    // From here on game code runs: this instance is reached only through
    // its slot and serial.
    const PassOwner owner{id, serial};
    bool ranGameCode = false;
    for (const InstanceKey& key : keys) {
        if (objectFilter == kEveryObject || objectFilter == key.objectIndex) {
            ranGameCode = true;
            if (!OverrideKey(owner, key, replacement)) break;
        } else if (!MakeMissing(owner, key, layerId, &ranGameCode)) {
            break;
        }
    }
    return ranGameCode;
}

void CSequenceInstance::CreateAudioEmitters(CSequenceBaseTrack* firstTrack) {
    WalkBudget budget;
    CreateAudioEmittersWithin(this, firstTrack, budget);
}
