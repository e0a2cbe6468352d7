// The pieces of a rollback game shared by the frame step, the listener and
// the built-ins: the rollback events' structs, the start event, the players'
// decoded preferences and information fields, and the players' objects in
// the room. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

struct ZQObjectBase;
struct RoomLayer;
struct PlayerPrefsRecord;

// A new empty struct for a rollback event.
ZQObjectBase* Rollback_NewEventStruct();
// Makes the object (null: none) the data of the last rollback event,
// keeping it alive until the next one.
void Rollback_SetEventParam(ZQObjectBase* object);
// The rollback start event (other 77) on every active instance, with
// "num_players", "player_id", "first_start" and "late_join".
void Rollback_PerformStartEvent(bool firstStart, bool lateJoin);
// A preferences record decoded into a new value (the size held to the
// record's room); undefined when the bytes do not decode.
RValue Rollback_DecodePrefs(const PlayerPrefsRecord& record);
// Adds a player's "player_name", "player_avatar_url", "player_avatar_sprite",
// "player_type" and "player_user_id" to object, from the player's record or,
// without one, "local player N" in a one-player or sync-test game (else the
// user-info error is raised and the name is empty) and empty fields.
void Rollback_AddPlayerInfoFields(ZQObjectBase* object, int32_t player);
// The layer player objects go on (the defined one, or "Instances"); raises
// the layer error and answers null when the room has none.
RoomLayer* Rollback_PlayerLayer();
// Creates the player object of one player on the player layer (the layer
// error raised when there is none).
void Rollback_CreatePlayerObjectOnLayer(int32_t player);
// Creates the player objects of every player of the game, in ascending
// order of player id.
void Rollback_CreatePlayerObjects();
