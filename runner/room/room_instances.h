// Running rooms and their instances: building a room from its asset with its
// instances, the creation walk, freeing destroyed instances at the end of a
// phase, tearing a room down, the instances carried between rooms, and the
// stored rooms (the current room and every persistent room left). Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/object/instance_binding.h"
#include "runner/room/room.h"

// Takes an instance out of the room entirely: its layer, the id map, its
// object's lists, the room's list and the object container; the collector
// frees it once nothing else refers to it.
void Room_RemoveInstance(CRoom* room, CInstance* instance);

// Gives the instance the layer flags of the layer's class and its id (null:
// on no layer). The spatial index keeps one tree per class: a change of
// class queues the instance's box, so that its entry moves to its new tree
// at the next refresh.
void Room_SetInstanceLayer(CInstance* instance, const RoomLayer* layer);

// Counts an instance just marked destroyed, so the next freeing pass walks
// the lists; the count of instances waiting to be freed.
void Room_CountDestroyed();
int32_t Room_DestroyedCount();
// Counts an instance just marked for a delayed destroy, so the freeing pass
// looks for pending instances whose frame has been confirmed.
void Room_CountDelayedDestroy();

// The instances carried from the room being left into the next one.
const std::vector<CInstance*>& Room_CarriedInstances();

// True once the first room of the order has been built from its asset.
bool Room_FirstRoomEntered();
// Makes the next entry of the first room its first again (a new load).
void Room_ResetFirstRoomEntered();

// Runs the pre-create and create events with the instances' codes, in the
// room's creation order, then frees the order.
void Room_RunCreation(CRoom* room);

// The room change steps the main loop calls: the stored-room table sized to
// the room table; entering room `index` (built from its asset, or the stored
// persistent room) with its start events; leaving the current room with its
// end events (persistent rooms are stored, others torn down); freeing every
// stored room; dropping the carried instances.
void Room_SizeStoredRooms();
void Room_Start(int32_t index, bool gameStart);
void Room_End(int32_t index, bool gameEnding);
void Room_FreeStoredRooms();
void Room_ReleaseCarriedInstances();
// The stored room of an index, or null.
CRoom* Room_GetStored(int32_t index);
// The stored-room table as saved games replace it: its slot count; a slot's
// room taken out (null when empty), its views' camera links cleared; a room
// put into a slot (the table grows to hold it); the table cut or grown to a
// count (slots past it must be empty).
int32_t Room_StoredCount();
std::unique_ptr<CRoom> Room_TakeStored(int32_t index);
void Room_PutStored(int32_t index, std::unique_ptr<CRoom> room);
void Room_ResizeStored(int32_t count);

// Frees the destroyed instances of the current room (after a phase).
void Room_ProcessDestroyedCurrent();

// Destroyed instances freed in one step above which the spatial index is
// dropped before freeing and rebuilt once afterwards.
constexpr int32_t ROOM_SPATIAL_MASS_FREE = 250;
// Hands a new room instance to the spatial index (its box and entry).
void Room_SpatialInstanceCreated(CInstance* instance);
// The index rebuild of a room made or cleared: rebuilt with reset, and the
// query for all instances forgotten.
void Room_SpatialRebuild();
