// Connecting the sequence manager to the rooms' sequence elements and to the
// main loop's instance destroy.
#include "runner/app/sequence_startup.h"

#include "runner/app/run_command.h"
#include "runner/core/gc.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sprite_definition.h"

namespace {

// A sequence element's instance: playing the element's sequence from its
// head position, at its speed scale when the sequence exists.
int32_t NewInstance(int32_t sequence, float headPosition, float speedScale) {
    CSequenceInstance* instance = SequenceManager::CreateInstance();
    instance->sequenceIndex = sequence;
    instance->headPosition = headPosition;
    if (CSequence* played = SequenceManager::GetSequence(sequence)) {
        GC_WriteBarrier(instance, played);
        instance->speedScale = speedScale;
    }
    return instance->id;
}

void DestroyInstance(int32_t id) { SequenceManager::DestroyInstance(SequenceManager::GetInstance(id)); }

}  // namespace

void Runner_ConnectSequences() {
    RoomElementServices elements = Room_ElementServices();
    elements.sequenceNewInstance = NewInstance;
    elements.sequenceDestroyInstance = DestroyInstance;
    elements.addRoomSequences = SequenceManager::AddRoomSequences;
    Room_SetElementServices(&elements);
    SequenceManager_SetInstanceDestroyer(Instance_Destroy);
    SpriteFrameSequence_InstallHooks();
}
