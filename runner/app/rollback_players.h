// The pieces of a rollback game shared by the frame step and the listener:
// the rollback events' structs, the start event, and the players' objects
// in the room. Main thread only.
#pragma once

#include <cstdint>

struct ZQObjectBase;
struct RoomLayer;

// A new empty struct for a rollback event.
ZQObjectBase* Rollback_NewEventStruct();
// Makes the object (null: none) the data of the last rollback event,
// keeping it alive until the next one.
void Rollback_SetEventParam(ZQObjectBase* object);
// The rollback start event (other 77) on every active instance, with
// "num_players", "player_id", "first_start" and "late_join".
void Rollback_PerformStartEvent(bool firstStart, bool lateJoin);
// The layer player objects go on (the defined one, or "Instances"); raises
// the layer error and answers null when the room has none.
RoomLayer* Rollback_PlayerLayer();
// Creates the player object of one player on the player layer (the layer
// error raised when there is none).
void Rollback_CreatePlayerObjectOnLayer(int32_t player);
// Creates the player objects of every player of the game, in ascending
// order of player id.
void Rollback_CreatePlayerObjects();
