// The per-(type, sub-event) lists of objects that have an event, and the
// collision pair table; both are built at game start and read-only after.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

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
int32_t Object_CollisionPairCount();
// Number of objects with at least one collision event (full mode only).
int32_t Object_PhysicsObjectCount();
// Whether the general chunk's feature mask asks for the full pair table
// (bit 57); set by the game loader.
void Object_SetFeatureMask(uint64_t mask);
