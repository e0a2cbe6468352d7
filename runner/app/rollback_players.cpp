// The players of a rollback game: their records, their objects in the room
// with the "player_*" variables, and the structs of the rollback events.
#include "runner/app/rollback_players.h"

#include <string>
#include <vector>

#include "runner/app/rollback_game.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/room.h"
#include "runner/object/event.h"
#include "runner/object/object_type.h"
#include "runner/rollback/state_reader.h"
#include "runner/room/builtins_sprite_surface.h"
#include "runner/room/room.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace rollback_players {
namespace {

// Creates the object of each player in a rollback game and fills in what game code reads about
// that player. Rollback_CreatePlayerObjects walks the player ids held in the shared context, finds
// the layer through Rollback_PlayerLayer and hands each id to CreatePlayerObject. That makes the
// instance, records its id in the context, sets the "player_*" variables and then fires the
// pre-create and create events, so both events can already read the variables. The player records
// come from Rollback_AddPlayerInfo, and Rollback_AddPlayerInfoFields turns them into fields on an
// instance or struct.
constexpr int32_t kEventPreCreate = 14;
constexpr int32_t kEventCreate = 0;
constexpr const char* kDefaultLayer = "Instances";

// The player's preferences decoded into a value; undefined without any.
RValue DecodedPrefs(int32_t player) {
    const RollbackContext& c = Rollback_Context();
    const auto prefs = c.playerPrefs.find(player);
    // A record with set at 0 counts the same as no record, so its bytes are not decoded.
    if (prefs == c.playerPrefs.end() || prefs->second.set == 0) {
        RValue value{};
        RValue_InitUndefined(&value);
        return value;
    }
    return Rollback_DecodePrefs(prefs->second);
}

// Sets the "player_*" variables of a new player object.
void SetPlayerVariables(CInstance* instance, int32_t player) {
    const RollbackContext& c = Rollback_Context();
    Rollback_AddPlayerInfoFields(instance, player);
    instance->AddIntByName("player_id", player, 0);
    // With localPlayer at 0, player 0 gets true and player 1 false. While localPlayer is -1, as
    // after a reset, no valid player id matches.
    instance->AddBoolByName("player_local", player == c.localPlayer, 0);
    RValue prefs = DecodedPrefs(player);
    instance->AddRValueByName("player_prefs", &prefs, 0);
    RValue_Free(&prefs);
}

// The instance of an id while it lives and is not destroyed.
CInstance* Live(int32_t id) {
    CInstance* instance = Instance_FindById(id);
    // A destroyed instance can still be found by its id, so the flag is tested as well. Callers
    // get null in both cases.
    if (instance == nullptr || (instance->instanceFlags & INSTANCE_FLAG_DESTROYED) != 0) return nullptr;
    return instance;
}

void CreatePlayerObject(int32_t player, RoomLayer* layer) {
    RollbackContext& c = Rollback_Context();
    Core_DebugPrintf("Creating player object for player %d.\n", player);
    // -1 means no player object was defined. That is no error: the game may create its own, so
    // only a hint is logged.
    if (c.playerObject == -1) {
        Core_DebugPrintf(
            "If player objects are created manually, make sure they are managed or multiplayer may not work "
            "correctly.\n");
        return;
    }
    if (!Object_Exists(c.playerObject) || Room_Current == nullptr) {
        Core_DebugPrintf("Could not find the provided player object: %d.\n", c.playerObject);
        return;
    }
    CInstance* instance = Room_Current->CreateInstanceOnLayer(0, 0, layer, c.playerObject);
    if (instance == nullptr) return;
    // The id is kept because the pointer may no longer be valid once an event has run.
    const int32_t id = instance->id;
    if ((instance->instanceFlags & INSTANCE_FLAG_MANAGED) == 0)
        VM_RaiseError("Player objects must be managed when running multiplayer games.");
    // Recorded before the events, so game code running in them already finds this player's
    // instance id in the context.
    c.playerInstances[player] = id;
    SetPlayerVariables(instance, player);
    // The events run game code: the instance is found again by id after each.
    Perform_Event(instance, instance, kEventPreCreate, 0);
    instance = Live(id);
    // If the pre-create event destroyed the instance, it gets neither the created flag nor the
    // create event.
    if (instance == nullptr) return;
    instance->instanceFlags |= INSTANCE_FLAG_CREATED;
    Perform_Event(instance, instance, kEventCreate, 0);
}

}  // namespace
}  // namespace rollback_players

using namespace rollback_players;

RValue Rollback_DecodePrefs(const PlayerPrefsRecord& record) {
    // The stored size is capped at the array's length, so a record stating more bytes than it
    // holds never makes the decoder read past the end.
    const uint32_t size = record.size < sizeof record.bytes ? record.size : uint32_t(sizeof record.bytes);
    RValue value{};
    if (!Rollback_DecodeValue(record.bytes, size, &value)) {
        // A failed decode may leave a partly built value. It is freed before being set to
        // undefined, so callers get either a full value or undefined.
        RValue_Free(&value);
        RValue_InitUndefined(&value);
    }
    return value;
}

void Rollback_AddPlayerInfoFields(ZQObjectBase* object, int32_t player) {
    const RollbackContext& c = Rollback_Context();
    const auto found = c.playerInfo.find(player);
    const RollbackPlayerInfo* info = found != c.playerInfo.end() ? &found->second : nullptr;
    std::string name;
    if (info != nullptr) {
        // Without a record, a name is made up only where the players are known to be local: player
        // 0 becomes "local player 0". Otherwise a missing record is an error.
        name = info->name;
    } else if (c.numPlayers == 1 || c.sessionType == ROLLBACK_SESSION_SYNC_TEST) {
        name = "local player " + std::to_string(player);
    } else {
        VM_RaiseError("Failed to get user info for player_id %d.", player);
    }
    object->AddStringByName("player_name", name.c_str(), 0);
    object->AddStringByName("player_avatar_url", info != nullptr ? info->avatarUrl.c_str() : "", 0);
    object->AddIntByName("player_avatar_sprite", info != nullptr ? info->avatarSprite : -1, 0);
    // Only a record marked as guest gives "Guest". A player without a record is a "User", with
    // sprite -1 and empty address and user id.
    object->AddStringByName("player_type", info != nullptr && info->guest ? "Guest" : "User", 0);
    object->AddStringByName("player_user_id", info != nullptr ? info->userId.c_str() : "", 0);
}

// Nothing holds the new struct yet. Rollback_PerformStartEvent fills its fields and then passes it
// to Rollback_SetEventParam, which keeps it alive.
ZQObjectBase* Rollback_NewEventStruct() {
    RValue value{};
    Value_NewStruct(&value);
    return value.obj;
}

RoomLayer* Rollback_PlayerLayer() {
    const RollbackContext& c = Rollback_Context();
    const char* name = c.playerLayer.empty() ? kDefaultLayer : c.playerLayer.c_str();
    // With no current room the layer stays null and takes the same error path as a missing layer.
    RoomLayer* layer = Room_Current != nullptr ? Room_Current->FindLayerByName(name) : nullptr;
    if (layer == nullptr) {
        VM_RaiseError(
            "Could not get the layer to create players. You should pass layer name to the rollback_define_player "
            "function or create Instances layer.");
    }
    return layer;
}

void Rollback_CreatePlayerObjectOnLayer(int32_t player) {
    RoomLayer* layer = Rollback_PlayerLayer();
    if (layer != nullptr) CreatePlayerObject(player, layer);
}

void Rollback_CreatePlayerObjects() {
    const RollbackContext& c = Rollback_Context();
    Core_DebugPrintf("Creating %d player objects in room.\n", int32_t(c.playerInstances.size()));
    // Checked once up front, so a missing layer is reported before any object is made, even when
    // there are no players.
    if (Rollback_PlayerLayer() == nullptr) return;
    // Copied first: the create events run game code that may change the map.
    std::vector<int32_t> players;
    for (const auto& entry : c.playerInstances) players.push_back(entry.first);
    // The loop runs over the copied ids, so a player added by an event during the loop is not
    // visited here.
    for (int32_t player : players) {
        // Found again for each player: game code may have removed the layer.
        RoomLayer* layer = Rollback_PlayerLayer();
        if (layer == nullptr) return;
        CreatePlayerObject(player, layer);
    }
}

void Rollback_AddPlayerInfo(int32_t player, bool guest) {
    // Indexing makes the record if it is new, or reuses the old one, which is why each field is
    // set again. Player 1 added as a guest becomes "player 1" and later shows as "Guest".
    RollbackPlayerInfo& info = Rollback_Context().playerInfo[player];
    info.playerId = player;
    info.name = "player " + std::to_string(player);
    info.avatarUrl.clear();
    info.status = "JOINED";
    info.guest = guest;
    info.userId.clear();
    const int32_t sprite = Sprite_NewSlot();
    Sprite_FillPlaceholder(sprite);
    info.avatarSprite = sprite;
}
