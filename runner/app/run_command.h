// The instance commands behind the instance, room and game built-ins and
// the direct calls of compiled code: making an instance at a depth or on a
// layer with its pre-create and create events, destroying one once,
// changing its object, requesting a room change, snapping to a grid, and
// finding and counting instances. Errors are raised as runtime errors.
// Main thread only.
#pragma once

#include <cstdint>

struct CInstance;
struct ZQObjectBase;

// Makes an instance of object at (x, y) at depth (or on a layer given by id
// or by name) in the current room and sends its pre-create and create
// events; null without a room, for an object that is not loaded, or for a
// layer the room does not have. owner: the sequence instance that made it.
// initial: a struct whose members the instance receives between the two
// events (Instance_RebindStructMethods), or null.
CInstance* Command_CreateInstanceDepth(int32_t object, float x, float y, int32_t depth, ZQObjectBase* owner,
                                       ZQObjectBase* initial = nullptr);
CInstance* Command_CreateInstanceLayer(int32_t object, float x, float y, int32_t layerId, ZQObjectBase* owner,
                                       ZQObjectBase* initial = nullptr);
CInstance* Command_CreateInstanceLayerName(int32_t object, float x, float y, const char* layerName,
                                           ZQObjectBase* owner, ZQObjectBase* initial = nullptr);
// instance_copy: a new instance with the caller's whole state under a new
// id, registered with the current room, with the pre-create and create
// events when events is set. Null without a room or for a caller that is
// not an instance ("instance_copy : source is not an instance").
CInstance* Command_InstanceCopy(CInstance* source, bool events);
// Destroys an instance once: its destroy and clean-up events, then the
// destroyed mark; it is freed at the end of the phase. In rollback mode a
// managed instance is instead marked pending, stamped with the current
// frame; the room completes it once the confirmed frame reaches the stamp.
void Instance_Destroy(CInstance* instance);
// The same at once in any mode (no deferral): the destroy event when
// destroyEvent is set, the clean-up event and the destroyed mark.
void Instance_DestroyNow(CInstance* instance, bool destroyEvent);
// instance_destroy: destroys, as Instance_Destroy does, every instance the
// target (-1 self, -2 other, -3 all, an object, an id) names that is
// neither destroyed nor deactivated; without destroyEvent only the
// clean-up event runs.
void Instance_DestroyCall(int32_t target, CInstance* self, CInstance* other, bool destroyEvent);
// instance_exists for a target number: -1 and -2 test the caller and other,
// anything else whether the target names an instance that is neither
// destroyed, deactivated nor waiting for a delayed destroy.
bool Instance_ExistsCall(int32_t target, CInstance* self, CInstance* other);
// instance_change: binds the instance to another object, with the destroy,
// clean-up, pre-create and create events when events is set.
void Command_InstanceChange(CInstance* instance, int32_t object, bool events);
// position_destroy: destroys every instance of the room whose mask holds
// the point (precise), once each.
void Command_PositionDestroy(float x, float y);
// position_change: changes every instance of the room whose mask holds the
// point (precise) into the object, as instance_change does; an unknown
// object raises "Asking to change into non-existing object: <object>".
void Command_PositionChange(float x, float y, int32_t object, bool events);
// room_goto and its next / previous forms: request a room change at the
// end of the frame; a room that does not exist ends the game.
void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
// Runs the game's game-end code list (self and other the global object),
// at most once per run; game_end calls it before requesting the end.
void Command_RunGameEndCode();
// Whether the game-end code list is running now.
bool Command_GameEndCodeRunning();
// Lets the list run again (the start of a run).
void Command_ResetGameEndCode();
// move_snap: rounds x to a multiple of h and y of v (ties to even).
void Command_MoveSnap(CInstance* instance, float h, float v);
// The instance of target (-3 all, an object with its descendants) nearest
// to or furthest from (x, y); the first met wins a tie; null for none.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
// The number of live instances of target (-3 all, an instance id, or an
// object with its descendants, counting changes not yet applied).
int32_t Command_InstanceNumber(int32_t target);
