// Binding instances to object types and the changes that wait for the end of
// a phase: the pending object-change list (instance_change) and the pending
// activation set, which the main loop applies between phases. Also the
// instance id counter and the least room-list operations the passes need.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct CInstance;
struct CRoom;
struct RoomInstanceList;

// Installs the instance record's binding and teardown hooks.
void Instance_InstallBindingHooks();

// Instances whose object changed this phase, in order of change.
const std::vector<CInstance*>& Instance_PendingObjectChanges();
// Applies every pending object change and empties the list.
void Instance_ApplyPendingObjectChanges();
// Instances whose list membership changes at the end of the phase, in
// order of entry.
const std::vector<CInstance*>& Instance_PendingActivations();
void Instance_AddPendingActivation(CInstance* instance);
// Moves the pending instances between the room's active and deactivated
// lists as their deactivated flags say, and empties the set.
void CRoom_ApplyActivationChanges(CRoom* room);
// Takes a dying instance out of the pending lists.
void Run_ForgetObject(CInstance* instance);
// Takes an instance out of the pending lists, its physics body, the spatial
// tree and its object types' lists: the teardown of an instance record, and
// what a room does to an instance it lets go.
void Instance_Detach(CInstance* instance);

// The instance id counter: the next id is last + 1. Ids start above 100000.
int32_t Instance_NextId();
void Instance_SetLastId(int32_t id);
int32_t Instance_LastId();

// Appends to / unlinks from a room instance list through the room links; an
// instance that is not in the list is left alone.
void RoomList_Append(RoomInstanceList& list, CInstance* instance);
void RoomList_Unlink(RoomInstanceList& list, CInstance* instance);

// Appends the instance to the room's active list and enters it in the id map.
void CRoom_AddInstance(CRoom* room, CInstance* instance);
// Unlinks the instance from the list its in-deactivated-list flag names and
// removes it from the id map.
void CRoom_UnlinkInstance(CRoom* room, CInstance* instance);
// Makes an instance of an object at (x, y) with a new id in the room (no
// event is sent). Null without a room.
CInstance* Instance_CreateInRoom(CRoom* room, float x, float y, int32_t objectIndex);
