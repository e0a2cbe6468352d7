// Sequences, sequence instances and evaluation nodes: construction, marking
// and the main-thread work before a sequence instance is freed.
#include "runner/sequence/sequence.h"

#include <cstring>
#include <unordered_set>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_struct.h"
#include "runner/sequence/sequence_track.h"
#include "runner/sound/audio_wrappers.h"
#include "runner/vm/script_object.h"

namespace {

void MarkIfSet(ZQObjectBase* object, ZQObjectBase* owner) {
    if (object != nullptr) GC_MarkObject(object, false, owner);
}

// Stores an object link with the write barrier.
template <typename T>
void SetLink(ZQObjectBase* owner, T*& field, T* target) {
    // Pointers to collected objects are stored through here so that the collector learns of the
    // new reference; a plain assignment could leave the target unmarked while still in use.
    // Clearing a link needs no barrier.
    field = target;
    if (target != nullptr) GC_WriteBarrier(owner, target);
}

}  // namespace

const char* const kSequenceEventMembers[8] = {
    "event_create",     "event_destroy",    "event_clean_up",      "event_step",
    "event_step_begin", "event_step_end",   "event_async_system",  "event_broadcast_message",
};

CSequence::CSequence() {
    objectKind = OBJECT_KIND_SEQUENCE;
    SequenceStruct_Setup(this, SequenceStruct::Sequence);
    for (const char* member : kSequenceEventMembers) AddRealByName(member, -1, PROPERTY_ALL);
    // Both stores are collected objects that stay alive through Mark, so no destructor has to
    // delete them.
    SetLink(this, messageEventKeyframes, new CKeyFrameStore<CMessageEventKey>());
    SetLink(this, momentKeyframes, new CKeyFrameStore<CMomentEventKey>());
}

// When the base class returns false the links are skipped. A collected object newly referenced by
// a sequence has to be added here, or it can be freed while the sequence still points to it.
bool CSequence::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    MarkIfSet(messageEventKeyframes, this);
    MarkIfSet(momentKeyframes, this);
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->nextSibling) {
        GC_MarkObject(track, false, this);
    }
    return true;
}

CSequenceInstance::CSequenceInstance() {
    objectKind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceStruct_Setup(this, SequenceStruct::SequenceInstance);
}

bool CSequenceInstance::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    // The sequence is held by table index, not by pointer, so it is looked up at each marking; an
    // index that finds nothing marks nothing.
    MarkIfSet(SequenceManager::GetSequence(sequenceIndex), this);
    MarkIfSet(activeTracks, this);
    trackInstances.ForEach([this](const TrackPathCell<SequenceTrackInstance>& cell) {
        // Entries hold instance ids, which can outlive their instance. Negative ids are passed
        // over, and an id that is no longer found gives null, which MarkIfSet ignores.
        if (cell.value.instanceId >= 0) MarkIfSet(Instance_FindById(cell.value.instanceId), this);
    });
    return true;
}

// Voices stop before their emitter is freed. Emptying the map afterwards makes a second call find
// nothing to stop or free.
void CSequenceInstance::ClearWeakRefs() {
    audioVoices.ForEach([](const TrackPathCell<SequenceAudioVoice>& cell) {
        if (cell.value.voice >= 0) Audio_SoundStop(cell.value.voice);
        if (Audio_EmitterExists(cell.value.emitter)) Audio_EmitterFree(cell.value.emitter);
    });
    audioVoices.Free();
    CSequenceBaseClass::ClearWeakRefs();
}

void CSequenceInstance::SetActiveTracks(TrackEvalNode* node) { SetLink(this, activeTracks, node); }

TrackEvalNode::TrackEvalNode() {
    objectKind = OBJECT_KIND_EVAL_NODE;
    // Every word of the shared values starts 0, the nested sequence's
    // pointer among them.
    std::memset(&values.typeValues, 0, sizeof values.typeValues);
    SequenceStruct_Setup(this, SequenceStruct::EvalNode);
}

bool TrackEvalNode::Mark(uint32_t* liveBits, int32_t bitCount) {
    if (!CSequenceBaseClass::Mark(liveBits, bitCount)) return false;
    MarkIfSet(track, this);
    // The union is read as a sequence pointer only for a sequence track. For other types the same
    // bytes hold indices or floats, and marking them would follow a meaningless address.
    if (track != nullptr && track->type == CSequenceSequenceTrack::kTypeCode) {
        MarkIfSet(values.typeValues.sequence.object, this);
    }
    MarkIfSet(nextSibling, this);
    MarkIfSet(parent, this);
    MarkIfSet(firstChild, this);
    return true;
}

void TrackEvalNode::SetTrack(CSequenceBaseTrack* evaluated) { SetLink(this, track, evaluated); }
void TrackEvalNode::SetNextSibling(TrackEvalNode* node) { SetLink(this, nextSibling, node); }
void TrackEvalNode::SetParent(TrackEvalNode* node) { SetLink(this, parent, node); }
void TrackEvalNode::SetFirstChild(TrackEvalNode* node) { SetLink(this, firstChild, node); }
// Writes into storage shared with the other track types, so it belongs only on the node of a
// sequence track; elsewhere it would overwrite that type's values.
void TrackEvalNode::SetNestedSequence(CSequence* nested) { SetLink(this, values.typeValues.sequence.object, nested); }

// Walks depth first with two sets: listed keeps an object index from being returned twice, and
// walked, which starts with this sequence, ends cycles of nested sequences.
std::vector<int32_t> CSequence::GetObjects() {
    std::vector<int32_t> objects;
    std::unordered_set<int32_t> listed;
    std::unordered_set<const CSequence*> walked{this};
    // The tracks still to visit, each continuing along its siblings; the
    // walk keeps its own stack, as tracks nest as deep as scripts make them.
    std::vector<CSequenceBaseTrack*> pending;
    if (firstTrack != nullptr) pending.push_back(firstTrack);
    std::vector<CSequenceBaseTrack*> nested;
    while (!pending.empty()) {
        CSequenceBaseTrack* track = pending.back();
        pending.pop_back();
        nested.clear();
        const auto* store = static_cast<const KeyFrameStoreBase*>(track->GetKeyframeStore());
        // The track's type decides which class the key slots are cast to without a check, so
        // tracks of other types skip the keyframe loop.
        const bool instances = track->type == CSequenceInstanceTrack::kTypeCode;
        const bool sequences = track->type == CSequenceSequenceTrack::kTypeCode;
        for (int32_t k = 0; store != nullptr && (instances || sequences) && k < store->GetKeyframeCount(); ++k) {
            const KeyframeBase* keyframe = store->GetKeyframe(k);
            if (keyframe == nullptr) continue;
            keyframe->channels->ForEach([&](const IntHashMapSlot& slot) {
                if (slot.value == nullptr) return;
                if (instances) {
                    const int32_t object = static_cast<const CInstanceTrackKey*>(slot.value)->objectIndex;
                    // The insert succeeds only the first time, so keys 5, 7, 5 give 5, 7. An index
                    // of -1 is left out.
                    if (object != -1 && listed.insert(object).second) objects.push_back(object);
                    return;
                }
                const CSequence* sequence =
                    SequenceManager::GetSequence(static_cast<const CSequenceTrackKey*>(slot.value)->sequence);
                // A sequence is entered in walked when met, not when visited, so two keys for the
                // same sequence cannot queue it twice. The return leaves only this slot.
                if (sequence == nullptr || !walked.insert(sequence).second) return;
                if (sequence->firstTrack != nullptr) nested.push_back(sequence->firstTrack);
            });
        }
        // Visited in this order: the nested sequences as met, the
        // sub-tracks, then the next sibling.
        if (track->nextSibling != nullptr) pending.push_back(track->nextSibling);
        if (track->firstChild != nullptr) pending.push_back(track->firstChild);
        // The stack pops its last entry first, so everything is pushed in reverse: nested
        // sequences A and B go in as B, A, and A with all below it is finished before B.
        pending.insert(pending.end(), nested.rbegin(), nested.rend());
    }
    return objects;
}
