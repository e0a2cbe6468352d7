// Connecting the objects area to the frame, the room switch and the sprites.
#include "runner/app/object_startup.h"

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "runner/app/frame_timer.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_ops.h"
#include "runner/dialog/dialog.h"
#include "runner/net/async_queue.h"
#include "runner/room/camera.h"
#include "runner/room/layer_effects.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/object/event_passes.h"
#include "runner/object/instance_binding.h"
#include "runner/object/object_services.h"
#include "runner/object/timeline.h"
#include "runner/sequence/sequence_events.h"
#include "runner/sequence/sequence_playback.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_sequence.h"
#include "runner/vm/variable_access.h"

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

// The frame sequence of the instance's sprite, or null.
const ZQObjectBase* FrameSequenceOf(const CInstance* instance, const CSprite** sprite) {
    *sprite = Sprite_Get(instance->spriteIndex);
    return *sprite != nullptr ? Sprite_FrameSequence(**sprite) : nullptr;
}

// An instance whose sprite has a frame sequence: an image_index that a
// script moved away from the frame at the head puts the head there first
// (without events); then the head advances by image_speed, the head speed
// and the sequence's speed, with events.
void AdvanceFrameSequence(CInstance* instance, const CSprite& sprite, const ZQObjectBase* frames) {
    const SpriteSequenceHooks& hooks = Sprite_SequenceHooks();
    const int32_t keys = hooks.frameKeyCount(frames);
    float head = instance->sequenceHead;
    float direction = 1.0f;
    float frame = 0.0f;
    const float imageNumber = float(instance->GetImageNumber());
    if (keys > 0 && imageNumber != 0.0f && hooks.moveFrameHead(frames, head, &head, &direction, &frame) &&
        std::fabs(double(instance->imageIndex) - double(frame)) > Math_Epsilon) {
        const float turns = instance->imageIndex / imageNumber;
        const float position = (turns - std::floor(turns)) * float(keys);
        Instance_SetSequenceHead(instance, hooks.frameHeadAt(frames, position), false);
    }
    float speed = Sprite_GetPlaybackSpeed(sprite);
    if (Sprite_GetPlaybackSpeedType(sprite) == 0) {
        const double fps = g_FrameTimer.GetFPS();
        speed = fps != 0.0 ? float(double(speed) / fps) : 0.0f;
    }
    Instance_SetSequenceHead(instance,
                             instance->sequenceHead + instance->imageSpeed * instance->sequenceHeadSpeed * speed, true);
}

// The instance's own image animation of one step: through the sprite's
// frame sequence when it has one; else by the sprite's speed (per game
// frame, or per second at the game speed), wrapped by the frame count with
// the wrapped amount kept for draw_self, the animation-end event at each
// wrap and every step for an instance without frames.
void AdvanceImage(CInstance* instance) {
    const CSprite* sprite = nullptr;
    if (const ZQObjectBase* frames = FrameSequenceOf(instance, &sprite)) {
        AdvanceFrameSequence(instance, *sprite, frames);
        return;
    }
    if (sprite == nullptr) {
        instance->imageIndex += instance->imageSpeed;
    } else if (sprite->playbackSpeedType == 1) {
        instance->imageIndex += instance->imageSpeed * sprite->playbackSpeed;
    } else {
        const double fps = g_FrameTimer.GetFPS();
        if (fps != 0.0) instance->imageIndex += float(sprite->playbackSpeed / fps) * instance->imageSpeed;
    }
    const float frames = float(instance->GetImageNumber());
    if (frames == 0.0f) {
        Perform_Event(instance, instance, 7, 7);
        return;
    }
    const float index = instance->imageIndex;
    if (index < frames && index >= 0.0f) return;
    float wrapped = std::fmod(index, frames);
    if (wrapped < 0.0f) wrapped += frames;
    instance->imageWrapCarry += index - wrapped;
    instance->imageIndex = wrapped;
    Perform_Event(instance, instance, 7, 7);
}

void SavePreviousPositions() {
    g_RunFrame.timelineRunning = Object_SavePreviousPositions(AdvanceImage);
}
// Each step phase calls the room's sequences' method of that step before
// the instances' events.
void BeginStepEvents() {
    SequenceManager::CallRoomSequenceEvents(Room_Current, 3, 1);
    Object_PerformStepEvent(1);
}
// The layer effects step first, then the sequences of the room with their
// step methods, then the step events.
void StepEvents() {
    EffectsManager_Step();
    SequenceManager::UpdateRoom(Room_Current);
    SequenceManager::CallRoomSequenceEvents(Room_Current, 3, 0);
    Object_PerformStepEvent(0);
}
void EndStepEvents() {
    SequenceManager::CallRoomSequenceEvents(Room_Current, 3, 2);
    Object_PerformStepEvent(2);
}
void PostAsyncEvent(int32_t map, int32_t number) {
    Async_PostEvent(map, number);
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

// RValue_AsObject's lookup of an instance named by a number or reference:
// the id, or the first instance of an object index. Past the int32 range
// nothing can be named.
ZQObjectBase* FindInstanceForValue(int64_t idOrObjectIndex) {
    if (idOrObjectIndex < INT32_MIN || idOrObjectIndex > INT32_MAX) return nullptr;
    return Instance_FindByIdOrObject(int32_t(idOrObjectIndex));
}

// The open dialog's answer joins the requests the dispatch delivers.
void AsyncPhase() {
    Dialog_Poll();
    Async_DispatchEvents();
}

}  // namespace

void Instance_SetSequenceHead(CInstance* instance, float head, bool events) {
    const CSprite* sprite = nullptr;
    const ZQObjectBase* frames = FrameSequenceOf(instance, &sprite);
    if (frames == nullptr) {
        instance->sequenceHead = head;
        return;
    }
    const SpriteSequenceHooks& hooks = Sprite_SequenceHooks();
    const float from = instance->sequenceHead;
    // Instances keep no head direction: the move gives it.
    float direction = head >= from ? 1.0f : -1.0f;
    float frame = -1.0f;
    if (hooks.moveFrameHead(frames, head, &instance->sequenceHead, &direction, &frame)) instance->imageIndex = frame;
    if (events) {
        // The move already gave the direction: the scale carries the speed's
        // sign, so that the collection does not turn it again.
        const float sign = Sprite_GetPlaybackSpeed(*sprite) < 0.0f ? -1.0f : 1.0f;
        const float scale = sign * std::fabs(instance->imageSpeed * instance->sequenceHeadSpeed);
        hooks.collectEvents(frames, instance->id, g_FrameTimer.GetFPS(), scale, direction, from,
                            instance->sequenceHead);
    }
}

void Instance_AdvanceImage(CInstance* instance) { AdvanceImage(instance); }

void Runner_ConnectObjects() {
    RValue_SetInstanceFinder(FindInstanceForValue);
    Sprite_SetMaskChangedHook(SpriteMaskChanged);
    EventHooks events{};
    events.roomChangePending = RoomChangePending;
    Event_SetHooks(&events);

    // Other areas may have installed their entries already: only these change.
    ObjectServices services = Object_Services();
    services.spriteIsValid = Sprite_IsValid;
    services.spriteFrameCount = SpriteFrameCount;
    services.spriteFirstFrameHead = Sprite_FirstFrameHead;
    services.spriteSize = SpriteSize;
    services.deltaTime = DeltaTime;
    services.roomHasPhysicsWorld = RoomHasPhysicsWorld;
    services.cameraInverseViewProjection = Camera_InverseViewProjection;
    services.asyncLoadMap = Async_EventMapIndex;
    services.postAsyncEvent = PostAsyncEvent;
    services.eventDataMap = Event_DataMap;
    services.rebuildSkeleton = Instance_RebuildSkeleton;
    services.freeSkeletons = Instance_FreeSkeletons;
    services.copySkeletons = Instance_CopySkeletons;
    services.skeletonFrameCount = Instance_SkeletonFrameCount;
    services.scaleSkeletonFrame = Instance_ScaleSkeletonFrame;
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
    phase(RUN_PHASE_ASYNC, AsyncPhase);
    Run_InstallService(s.applyActivationChanges, standIns.applyActivationChanges, ApplyActivationChanges);
    Run_InstallService(s.applyInstanceUpdates, standIns.applyInstanceUpdates,
                       Instance_ApplyPendingObjectChanges);
    Run_InstallService(s.createEventLists, standIns.createEventLists, Object_CreateEventLists);
}
