// Connecting the sequence manager to the rooms' sequence elements, the frame
// timer and the main loop's instance commands.
#include "runner/app/sequence_startup.h"

#include "runner/app/frame_timer.h"
#include "runner/app/run_command.h"
#include "runner/core/gc.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sequence/sequence_services.h"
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

double GameSpeed() { return g_FrameTimer.GetFPS(); }

CInstance* CreateAtDepth(int32_t object, float x, float y, int32_t depth, ZQObjectBase* owner) {
    return Command_CreateInstanceDepth(object, x, y, depth, owner);
}

CInstance* CreateOnLayer(int32_t object, float x, float y, int32_t layerId, ZQObjectBase* owner) {
    return Command_CreateInstanceLayer(object, x, y, layerId, owner);
}

}  // namespace

void Runner_ConnectSequences() {
    RoomElementServices elements = Room_ElementServices();
    elements.sequenceNewInstance = NewInstance;
    elements.sequenceDestroyInstance = DestroyInstance;
    elements.addRoomSequences = SequenceManager::AddRoomSequences;
    elements.sequenceUpdate = SequenceManager::Update;
    Room_SetElementServices(&elements);
    const SequenceServices services{GameSpeed, CreateAtDepth, CreateOnLayer, Instance_Destroy};
    Sequence_SetServices(&services);
    SpriteFrameSequence_InstallHooks();
}
