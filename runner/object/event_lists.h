// The per-(type, sub-event) lists of objects that have an event, and the
// collision pair table; both are built at game start and read-only after.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/instance.h"
#include "runner/object/object_type.h"

// Number of sub-events that have a list for every event type.
constexpr int32_t EVENT_LIST_SUB_COUNT = 256;

// Fills the event object lists (ascending object index), then the pair table.
void Object_CreateEventLists();
// Marks colliding objects and fills the collision pair table; logs its timing.
void CreateColPairs();
// Frees the lists and empties the pair table.
void Object_FreeEventLists();
// The objects that have event (type, subEvent); empty outside the lists.
const std::vector<int32_t>& Object_EventList(int32_t type, int32_t subEvent);
// The collision pair table: one key per pair, (larger << 32) | smaller.
bool Object_HasCollisionPair(int32_t a, int32_t b);
// The objects paired with the object in the table, each once, in the order
// their pairs were entered (an object paired with itself lists itself).
const std::vector<int32_t>& Object_CollisionPartners(int32_t object);
int32_t Object_CollisionPairCount();
// Number of objects with at least one collision event (full mode only).
int32_t Object_PhysicsObjectCount();
// Whether the general chunk's feature mask asks for the full pair table
// (bit 57); set by the game loader.
void Object_SetFeatureMask(uint64_t mask);

// A sender's pass number: the counter's value, which is then advanced.
inline int64_t Event_TakePass() {
    return g_EventPassCounter++;
}

// Instances a sender with pass number pass leaves out: deactivated or
// destroyed ones, and those created (or stamped) after the pass began.
inline bool Event_InstanceSkipped(const CInstance* instance, int64_t pass) {
    return (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0 ||
           instance->creationStamp > pass;
}

// Calls f(instance) for every own instance, not skipped by pass, of each
// object in the list of (type, subEvent), in ascending object index; with
// skipUI also leaves out instances on a UI layer. The next node is taken
// before f runs, since f may run an event.
template <typename F>
void Event_ForEachListed(int32_t type, int32_t subEvent, int64_t pass, bool skipUI, F&& f) {
    for (int32_t index : Object_EventList(type, subEvent)) {
        const ObjectType* object = ObjectType_Find(index);
        if (object == nullptr) continue;
        for (const SLinkedList::Node* node = object->ownInstances.Head(); node != nullptr;) {
            const SLinkedList::Node* next = node->next;
            CInstance* instance = node->item;
            if (!Event_InstanceSkipped(instance, pass) &&
                !(skipUI && (instance->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0))
                f(instance);
            node = next;
        }
    }
}
