// Connecting the objects area to the frame, the room switch and the sprites.
#include "runner/app/object_startup.h"

#include <utility>
#include <vector>

#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/room/camera.h"
#include "runner/object/async_events.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/event_passes.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_services.h"
#include "runner/object/timeline.h"
#include "runner/sprite/sprite.h"

namespace {

bool RoomChangePending() {
    return g_RunRoom.request != ROOM_REQUEST_NONE;
}

int32_t SpriteFrameCount(int32_t index) {
    const CSprite* sprite = Sprite_Get(index);
    return sprite != nullptr ? sprite->frameCount : 0;
}

bool SpriteSize(int32_t index, float* width, float* height, float* xorigin, float* yorigin) {
    const CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return false;
    *width = float(sprite->width);
    *height = float(sprite->height);
    *xorigin = float(sprite->originX);
    *yorigin = float(sprite->originY);
    return true;
}

int64_t DeltaTime() {
    return g_RunFrame.deltaTime;
}

bool RoomHasPhysicsWorld() {
    return Room_Current != nullptr && Room_Current->physicsWorld;
}

void SavePreviousPositions() {
    g_RunFrame.timelineRunning = Object_SavePreviousPositions();
}
void BeginStepEvents() {
    Object_PerformStepEvent(1);
}
void StepEvents() {
    Object_PerformStepEvent(0);
}
void EndStepEvents() {
    Object_PerformStepEvent(2);
}
void ApplyActivationChanges() {
    // Instances that changed list move their element: to the end of its
    // layer when deactivated, to the front when active again.
    std::vector<std::pair<CInstance*, bool>> pending;
    for (CInstance* instance : Instance_PendingActivations()) {
        pending.emplace_back(instance, (instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0);
    }
    CRoom_ApplyActivationChanges(Room_Current);
    if (Room_Current == nullptr) return;
    for (const auto& [instance, wasDeactivated] : pending) {
        if (((instance->instanceFlags & INSTANCE_FLAG_IN_DEACTIVATED_LIST) != 0) != wasDeactivated) {
            Room_Current->RepositionInstanceElement(instance);
        }
    }
}

// After a sprite's masks or box changed, the instances of the current room
// that draw or collide with it take a fresh bounding box.
void SpriteMaskChanged(int32_t sprite) {
    if (Room_Current == nullptr) return;
    for (const RoomInstanceList* list : {&Room_Current->activeInstances, &Room_Current->deactivatedInstances}) {
        for (CInstance* instance = list->first; instance; instance = instance->roomNext) {
            if (instance->spriteIndex == sprite || instance->maskIndex == sprite) Object_MarkBBoxDirty(instance);
        }
    }
}

}  // namespace

void Runner_ConnectObjects() {
    Sprite_SetMaskChangedHook(SpriteMaskChanged);
    EventHooks events{};
    events.roomChangePending = RoomChangePending;
    Event_SetHooks(&events);

    // Other areas may have installed their entries already: only these change.
    ObjectServices services = Object_Services();
    services.spriteIsValid = Sprite_IsValid;
    services.spriteFrameCount = SpriteFrameCount;
    services.spriteSize = SpriteSize;
    services.deltaTime = DeltaTime;
    services.roomHasPhysicsWorld = RoomHasPhysicsWorld;
    services.cameraInverseViewProjection = Camera_InverseViewProjection;
    services.asyncLoadMap = Async_LoadMap;
    Object_SetServices(&services);
    Timeline_InstallServices();

    // Entries that are no longer stand-ins were pointed elsewhere on purpose
    // (a test's probes, say) and are left alone.
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    auto phase = [&](RunUpdatePhase p, void (*service)()) {
        Run_InstallService(s.updatePhases[p], standIns.updatePhases[p], service);
    };
    phase(RUN_PHASE_ADVANCE_IMAGES, SavePreviousPositions);
    phase(RUN_PHASE_BEGIN_STEP, BeginStepEvents);
    phase(RUN_PHASE_TIMELINES, Object_ProcessTimelines);
    phase(RUN_PHASE_ALARMS, Object_ProcessAlarms);
    phase(RUN_PHASE_STEP, StepEvents);
    phase(RUN_PHASE_OUTSIDE, Object_OutsideEvents);
    phase(RUN_PHASE_END_STEP, EndStepEvents);
    phase(RUN_PHASE_ASYNC, Async_ProcessEvents);
    Run_InstallService(s.applyActivationChanges, standIns.applyActivationChanges, ApplyActivationChanges);
    Run_InstallService(s.applyInstanceUpdates, standIns.applyInstanceUpdates,
                       Instance_ApplyPendingObjectChanges);
    Run_InstallService(s.createEventLists, standIns.createEventLists, Object_CreateEventLists);
}
