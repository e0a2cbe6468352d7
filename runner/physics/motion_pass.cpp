/*
 * Walks the current room's active instances once, taking each unskipped one through friction and
 * gravity, its path step and then its speed. Skipped instances stay in place.
 */
#include "runner/physics/motion_pass.h"

#include "runner/core/room.h"
#include "runner/object/event.h"
#include "runner/object/event_lists.h"
#include "runner/room/room.h"

namespace {

constexpr int32_t kEndOfPath = 8;  // other event

}  // namespace

void Motion_Pass() {
    CRoom* room = Room_Current;
    // A room with a physics world steps the world instead.
    if (room == nullptr || room->physicsWorld) return;
    const int64_t stamp = Event_TakePass();
    for (CInstance* instance = room->activeInstances.first; instance != nullptr;) {
        // Read before the event runs, so the walk doesn't depend on this instance's link
        // afterwards.
        CInstance* next = instance->roomNext;
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) == 0) {
            instance->ApplyFrictionGravity();
            const bool followsPath = instance->pathTimeline != nullptr && instance->pathTimeline->pathIndex >= 0;
            // AdvancePath comes before the stamp test, so an instance newer than this pass still
            // advances but gets no event.
            if (followsPath && instance->AdvancePath() && instance->creationStamp <= stamp) {
                Perform_Event(instance, instance, EVENT_OTHER, kEndOfPath);
            }
            instance->SetPosition(instance->x + instance->hspeed, instance->y + instance->vspeed);
        }
        instance = next;
    }
}
