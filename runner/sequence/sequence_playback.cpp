// The sequence update of each step and of the room drawing, the loop-mode
// rule, and pausing, resuming and detaching a sequence instance.
#include "runner/sequence/sequence_playback.h"

#include <cmath>

#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sound/audio_wrappers.h"

namespace {

// x wrapped into [0, length) in single precision; unchanged when already
// inside, and for a length that is not above 0.
float WrapInto(float x, float length) {
    // Written as a negated comparison so that a NaN length is also left alone.
    if (!(length > 0.0f) || (x >= 0.0f && x < length)) return x;
    // fmod keeps the sign of x, hence the added length and the second fmod. With length 10, -3
    // gives -3, then 7, then 7; 23 gives 3, then 13, then 3.
    return std::fmod(std::fmod(x, length) + length, length);
}

// The first update's pass: the objects and emitters of the instance's
// tracks. The objects' create events may take the element or the instance
// away: false then, and the update stops.
bool InstantiateTracks(LayerSequenceElement* element, CSequenceInstance* instance) {
    // Ids and serial are noted before any create event runs, because afterwards neither pointer
    // may be read until it has been looked up again.
    const int32_t elementId = element->id;
    const int32_t instanceId = instance->id;
    const uint32_t serial = instance->serial;
    const int32_t layerId = element->layer != nullptr ? element->layer->id : -1;
    bool ranGameCode = false;
    if (CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex)) {
        SequencePathPush pushSequence(sequence);
        ranGameCode = instance->CreateTrackInstances(sequence->firstTrack, -1, -1, layerId);
    }
    if (ranGameCode) {
        instance = SequenceManager::GetInstance(instanceId, serial);
        // The order matters: the element's address is confirmed through the room before its
        // sequenceInstanceId is read, as the element may be gone.
        if (instance == nullptr || Room_Current == nullptr || Room_Current->FindElementById(elementId) != element ||
            element->sequenceInstanceId != instanceId) {
            return false;
        }
    }
    // Looked up afresh, since the create events may have destroyed the sequence or changed the
    // instance's index.
    if (CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex)) {
        SequencePathPush pushSequence(sequence);
        instance->CreateAudioEmitters(sequence->firstTrack);
    }
    instance->tracksInstantiated = true;
    return true;
}

// A finished instance lets its objects go and stops its voices; an
// emitter's bus other than the main one loses its emitters.
void StopFinished(CSequenceInstance* instance) {
    // Unlike the teardown, this keeps the object ids in the track map, so the same objects can be
    // attached again later.
    instance->AttachTrackInstances(false);
    AudioBusStruct* mainBus = AudioBus_GetMain();
    instance->audioVoices.ForEach([mainBus](TrackPathCell<SequenceAudioVoice>& cell) {
        SequenceAudioVoice& entry = cell.value;
        if (entry.voice >= 0) Audio_SoundStop(entry.voice);
        AudioBusStruct* bus = Audio_EmitterGetBus(entry.emitter);
        if (bus != nullptr && bus != mainBus) Audio_BusClearEmitters(bus);
        // The emitter stays in the entry; only the voice is forgotten.
        entry.voice = -1;
    });
}

}  // namespace

namespace SequenceManager {

void UpdateRoom(CRoom* room) {
    if (room == nullptr) return;
    // The message events and moments heads cross are delivered after every
    // element is updated.
    Sequence_ClearPendingEvents();
    // Walks by index, reading the size again and finding the element by id each turn, because
    // Update can run create events that change the list.
    for (size_t i = 0; i < room->sequenceElementIds.size(); ++i) {
        LayerElement* element = room->FindElementById(room->sequenceElementIds[i]);
        if (element != nullptr && element->Kind() == LAYER_ELEMENT_SEQUENCE) {
            Update(static_cast<LayerSequenceElement*>(element), false);
        }
    }
    Sequence_DispatchMessageEvents();
    Sequence_DispatchMomentEvents();
}

void Update(LayerSequenceElement* element, bool drawPass) {
    if (element == nullptr) return;
    CSequenceInstance* instance = GetInstance(element->sequenceInstanceId);
    if (instance == nullptr) return;
    // A non-zero changeMask forces an evaluation even in the draw pass or while paused or
    // finished. With no change, the draw pass has nothing to do.
    if (element->changeMask == 0) {
        if (drawPass) return;
        // A paused instance whose tracks are not yet instantiated goes on once, to get its objects
        // and emitters and a first evaluation; its head does not move.
        if ((instance->paused && instance->tracksInstantiated) || instance->finished) return;
    }
    const double gameSpeed = Sequence_GameSpeed();
    instance->wrapped = false;
    // After false, element and instance may no longer exist, so nothing of them is touched.
    if (!instance->tracksInstantiated && !InstantiateTracks(element, instance)) return;
    CSequence* sequence = GetSequence(instance->sequenceIndex);
    if (sequence == nullptr) return;
    SequencePathPush pushSequence(sequence);
    // Saved before the step, so that the tracks are evaluated with both the old and the new head.
    instance->previousHead = instance->headPosition;
    if (!drawPass && !instance->paused && !instance->finished) {
        float speed = sequence->playbackSpeed;
        // A speed of 30 per second at game speed 60 moves the head 0.5 each step; with speedScale
        // 2 and direction -1 the step is -1.
        if (sequence->playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) speed = float(double(speed) / gameSpeed);
        const float step = instance->speedScale * instance->headDirection * speed;
        instance->headPosition = step + instance->headPosition;
    }
    // Also runs when the head was not advanced, so a position set outside the sequence is brought
    // back before the tracks are evaluated.
    const SequenceWrap wrap = Sequence_WrapHeadPosition(*sequence, &instance->headPosition, &instance->headDirection);
    instance->wrapped = wrap.wrapped;
    Matrix4 root;
    SequenceElement_RootMatrix(*element, *sequence, &root);
    EvaluateTracks(element, sequence, instance, &instance->activeTracks, instance, &root, nullptr, sequence->firstTrack,
                   instance->headPosition, instance->previousHead, instance->headDirection, false);
    // finished still holds the previous update's result here, so the step that reaches the end
    // collects its events too.
    if (!drawPass && !instance->paused && !instance->finished) {
        Sequence_CollectMessageEvents(instance, sequence, element->id, gameSpeed);
        Sequence_CollectMomentEvents(instance, sequence, element->id, gameSpeed);
    }
    if (wrap.finished) StopFinished(instance);
    // Worked out anew each update: a finished play-once instance whose head is set back inside the
    // sequence, with its changeMask set, stops being finished and advances again from the next
    // step.
    instance->finished = wrap.finished;
    element->changeMask = 0;
}

}  // namespace SequenceManager

SequenceWrap Sequence_WrapHeadPosition(const CSequence& sequence, float* head, float* direction) {
    SequenceWrap result;
    const float length = sequence.length;
    float& h = *head;
    switch (sequence.loopmode) {
        case SEQUENCE_PLAY_ONCE:
            // An end counts only when the head is moving towards it: at 0 with direction 1 the
            // sequence is just starting, not finished. With length 60, a head of 60.5 going
            // forward is held at 60 and finished.
            if (h <= 0.0f) {
                h = 0.0f;
                result.finished = result.wrapped = *direction < 0.0f;
            } else if (h >= length) {
                h = length;
                result.finished = result.wrapped = *direction > 0.0f;
            }
            break;
        case SEQUENCE_LOOP:
            // The length itself is already outside: with length 60, a head of 60 becomes 0, 61.5
            // becomes 1.5 and -2 becomes 58.
            if (h < 0.0f || h >= length) {
                result.wrapped = true;
                h = WrapInto(h, length);
            }
            break;
        case SEQUENCE_PING_PONG:
            if (!(h < 0.0f || h >= length)) break;
            result.wrapped = true;
            // A sequence of no length has nothing to reflect in: the head
            // stays, as in loop mode.
            if (!(length > 0.0f)) break;
            // Passing the start is a reflection about 0: -5 becomes 5, with no end passed, so the
            // direction turns forward.
            if (h < 0.0f) h = -h;
            {
                // The count of ends passed, kept as a float: its parity is
                // read without converting a number that may exceed int32.
                const float turns = std::trunc(h / length);
                h = WrapInto(h, length);
                // An odd count means the head is on a way back. With length 60, 65 has passed one
                // end and wraps to 5, giving 55 and direction -1; 125 has passed two and gives 5
                // and direction 1.
                if (std::fmod(turns, 2.0f) == 1.0f) {
                    h = length - h;
                    *direction = -1.0f;
                } else {
                    *direction = 1.0f;
                }
            }
            break;
        default:
            break;
    }
    return result;
}

bool SequenceElement_RootMatrix(const LayerSequenceElement& element, const CSequence& sequence, Matrix4* out) {
    const float layerX = element.layer != nullptr ? element.layer->xoffset : 0.0f;
    const float layerY = element.layer != nullptr ? element.layer->yoffset : 0.0f;
    // False tells the caller that the matrix is the identity; it is filled in either way.
    if (sequence.xorigin == 0.0f && sequence.yorigin == 0.0f && element.x == 0.0f && element.y == 0.0f &&
        element.angle == 0.0f && element.xscale == 1.0f && element.yscale == 1.0f && layerX == 0.0f &&
        layerY == 0.0f) {
        *out = Matrix_Identity();
        return false;
    }
    Matrix4 rotation;
    Matrix_BuildRotationZ(&rotation, element.angle);
    // The origin is moved to zero before scaling and rotation, so both act about it; the position
    // and the layer's offset come last and are neither scaled nor turned.
    Matrix4 m = Matrix_Translation(-sequence.xorigin, -sequence.yorigin);
    Matrix_Product(&m, m, Matrix_Scaling(element.xscale, element.yscale));
    Matrix_Product(&m, m, rotation);
    Matrix_Product(&m, m, Matrix_Translation(element.x + layerX, element.y + layerY));
    *out = m;
    return true;
}

void CSequenceInstance::AttachTrackInstances(bool attach) {
    trackInstances.ForEach([this, attach](const TrackPathCell<SequenceTrackInstance>& cell) {
        if (cell.value.instanceId < 0) return;
        CInstance* instance = Instance_FindById(cell.value.instanceId);
        if (instance == nullptr) return;
        if (attach) {
            instance->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE;
            instance->owningSequence = this;
            // The object now refers to the sequence instance, and the collector has to be told of
            // a new reference; detaching only drops one.
            GC_WriteBarrier(instance, this);
        } else {
            // INSTANCE_FLAG_CREATED_BY_SEQUENCE is kept, since the object is only detached;
            // ReleaseObjectInstances clears both flags.
            instance->instanceFlags &= ~INSTANCE_FLAG_IN_SEQUENCE;
            instance->owningSequence = nullptr;
        }
    });
}

void CSequenceInstance::Pause() {
    if (paused) return;
    paused = true;
    audioVoices.ForEach([](const TrackPathCell<SequenceAudioVoice>& cell) {
        const int32_t voice = cell.value.voice;
        if (voice >= 0 && !Audio_SoundIsPaused(voice)) Audio_SoundPause(voice);
    });
    AttachTrackInstances(false);
}

void CSequenceInstance::Play() {
    if (!paused) return;
    paused = false;
    audioVoices.ForEach([](const TrackPathCell<SequenceAudioVoice>& cell) {
        const int32_t voice = cell.value.voice;
        // Pause keeps no record of which voices it paused, so every voice found paused is resumed.
        if (voice >= 0 && Audio_SoundIsPaused(voice)) Audio_SoundResume(voice);
    });
}
