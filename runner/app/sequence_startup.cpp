// Connecting the sequence manager to the rooms' sequence elements, the frame
// timer and the main loop's instance commands.
#include "runner/app/sequence_startup.h"

#include "runner/app/frame_timer.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/core/gc.h"
#include "runner/core/room.h"
#include "runner/net/async_queue.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_draw.h"
#include "runner/sequence/sequence_events.h"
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

// The frames counted in the last whole second.
double MeasuredFrameRate() { return double(g_RunFrame.fps); }

CInstance* CreateAtDepth(int32_t object, float x, float y, int32_t depth, ZQObjectBase* owner) {
    return Command_CreateInstanceDepth(object, x, y, depth, owner);
}

CInstance* CreateOnLayer(int32_t object, float x, float y, int32_t layerId, ZQObjectBase* owner) {
    return Command_CreateInstanceLayer(object, x, y, layerId, owner);
}

// The create event at an element's instantiation, the clean-up event at its
// removal.
void CallInstanceEvent(int32_t id, int32_t event) {
    SequenceManager::CallInstanceEvent(SequenceManager::GetInstance(id), event, 0);
}

// The asynchronous events' calls of the current room's sequences.
void CallRoomSequenceEvents(int32_t eventType, int32_t subEvent) {
    SequenceManager::CallRoomSequenceEvents(Room_Current, eventType, subEvent);
}

// The sprite events of the step, after the step events.
void DeliverSpriteEvents() {
    Sprite_DispatchMessageEvents();
    SpriteSequence_ClearMessageEvents();
}

}  // namespace

void Runner_ConnectSequences() {
    RoomElementServices elements = Room_ElementServices();
    elements.sequenceNewInstance = NewInstance;
    elements.sequenceDestroyInstance = DestroyInstance;
    elements.addRoomSequences = SequenceManager::AddRoomSequences;
    elements.sequenceUpdate = SequenceManager::Update;
    elements.drawSequence = Layer_DrawSequence;
    elements.sequenceCallInstanceEvent = CallInstanceEvent;
    Room_SetElementServices(&elements);
    AsyncHooks async = Async_Hooks();
    async.roomSequenceEvents = CallRoomSequenceEvents;
    Async_SetHooks(&async);
    RunServices& run = Run_Services();
    Run_InstallService(run.updatePhases[RUN_PHASE_BROADCASTS], Run_StandInServices().updatePhases[RUN_PHASE_BROADCASTS],
                       DeliverSpriteEvents);
    const SequenceServices services{GameSpeed, MeasuredFrameRate, CreateAtDepth, CreateOnLayer, Instance_Destroy};
    Sequence_SetServices(&services);
    SpriteFrameSequence_InstallHooks();
}
