// The room the sequence benchmarks play: one layer of sequence elements,
// each with a playing instance of the sequence, made once and kept for the
// process (the collector never runs there).
#pragma once

#include <cstdint>
#include <memory>

#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"
#include "runner/core/room.h"
#include "runner/room/layer.h"
#include "runner/room/room.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/vm_init.h"

// Memory, clock, the script runtime's member names and a game speed of 60;
// once per process.
inline void SequenceBench_Init() {
    static bool ready = [] {
        MemoryManager_Init();
        Platform_InitClock();
        VM_Init();
        static const SequenceServices services{[] { return 60.0; }, [] { return 60.0; }, nullptr, nullptr, nullptr};
        Sequence_SetServices(&services);
        return true;
    }();
    (void)ready;
}

// A new looping sequence of the length, played one frame a step.
inline CSequence* SequenceBench_LoopingSequence(float length) {
    CSequence* sequence = SequenceManager::CreateSequence();
    sequence->loopmode = SEQUENCE_LOOP;
    sequence->length = length;
    sequence->playbackSpeed = 1;
    sequence->playbackSpeedType = SEQUENCE_SPEED_PER_FRAME;
    return sequence;
}

// A new instance track of one keyframe from 0 to length whose key makes an
// instance of object 0; the key through key when asked.
inline CSequenceInstanceTrack* SequenceBench_InstanceTrack(float length, CInstanceTrackKey** keyOut = nullptr) {
    auto* track = new CSequenceInstanceTrack();
    auto* key = new CInstanceTrackKey();
    key->channel = 0;
    key->objectIndex = 0;
    auto channels = std::make_unique<KeyChannelMap>(1);
    channels->Insert(0, key);
    track->Store()->AddKeyframe(0, length, false, false, channels);
    if (keyOut != nullptr) *keyOut = key;
    return track;
}

// A room of `count` elements playing the sequence, element i from head
// i % length, each given to place (may be null) before it joins the room;
// the room becomes the current one and gets its first update.
inline CRoom* SequenceBench_Room(const CSequence* sequence, int32_t count,
                                 void (*place)(LayerSequenceElement*, int32_t)) {
    auto* room = new CRoom();
    RoomLayer* layer = room->CreateLayer(0, "Sequences", LAYER_CLASS_ROOM);
    const int32_t length = sequence->length > 0 ? int32_t(sequence->length) : 1;
    for (int32_t i = 0; i < count; ++i) {
        auto* element = static_cast<LayerSequenceElement*>(ElementPool_Alloc(LAYER_ELEMENT_SEQUENCE));
        element->sequence = sequence->index;
        if (place != nullptr) place(element, i);
        room->AddElement(layer, element, false);
        CSequenceInstance* instance = SequenceManager::CreateInstance();
        instance->sequenceIndex = sequence->index;
        instance->headPosition = float(i % length);
        element->sequenceInstanceId = instance->id;
        element->instantiated = true;
        room->AddSequenceElementId(element->id);
    }
    Room_Current = room;
    SequenceManager::UpdateRoom(room);
    return room;
}
