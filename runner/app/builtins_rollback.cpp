// The rollback built-ins: the definitions made before a game (manual start,
// late join, preferences, the player object, the inputs), the game's
// creation, start and end, each player's inputs and information, the
// preferences, and the rollback_* variables. The state is the process's
// RollbackContext (rollback_game.h).
#include "runner/app/builtins_rollback.h"

#include <cstring>
#include <string>
#include <vector>

#include "runner/app/rollback_game.h"
#include "runner/app/rollback_players.h"
#include "runner/app/run_frame.h"
#include "runner/core/arguments.h"
#include "runner/core/builtin_row.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/object.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/gamedata/command_line.h"
#include "runner/physics/spatial_index.h"
#include "runner/lib/random.h"
#include "runner/rollback/input_definitions.h"
#include "runner/rollback/state_writer.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/vm_call.h"
#include "runner/vm/vm_error.h"

namespace builtins_rollback {
namespace {

// Host names that resolve nowhere: nothing in this runner connects to them.
constexpr const char* kDefaultApiHost = "api.rollback.invalid";
constexpr const char* kDefaultFrontendHost = "play.rollback.invalid";

// The front-end host is kept, as the command line names it, but never read.
std::string g_frontendHost = kDefaultFrontendHost;

RollbackContext& Context() { return Rollback_Context(); }

// True only for a multiplayer session that isn't connected. A sync test or a single-player game
// never counts as unconnected, so chat and the preference built-ins don't hold those back.
bool MultiplayerNotConnected() {
    const RollbackContext& c = Context();
    return c.sessionType == ROLLBACK_SESSION_MULTIPLAYER && !c.connected;
}

// Raises the refusal of a definition once a game was created; true then.
bool RefusedAfterCreation(const char* name) {
    // VM_RaiseError can return to its caller, so raising the error alone stops nothing. A caller
    // must return when this gives true, or it would change a definition the created game already
    // uses.
    if (!Context().created) return false;
    VM_RaiseError("%s must be called before rollback_create_game and rollback_join_game.", name);
    return true;
}

// The value encoded into a record; false (with the error raised) when the
// encoding does not fit, and the record is then left as it was.
bool EncodePrefs(const RValue* value, PlayerPrefsRecord* record) {
    // The size is tested before the record is touched. Clearing it first would lose the old
    // preferences when the new value is too large.
    const std::vector<uint8_t> bytes = Rollback_EncodeValue(value);
    if (bytes.size() > sizeof record->bytes) {
        VM_RaiseError("rollback preferences must encode to at most 800 bytes, got %d.", int32_t(bytes.size()));
        return false;
    }
    *record = PlayerPrefsRecord{};
    // The record was zeroed just above, so a short value written over a longer one leaves none of
    // the old bytes behind size.
    record->size = uint32_t(bytes.size());
    // This flag, not the size, tells the readers that preferences exist, so a value with an empty
    // encoding still counts as set.
    record->set = 1;
    // An empty vector may give a null data pointer, which memcpy must not receive even for a
    // length of 0.
    if (!bytes.empty()) std::memcpy(record->bytes, bytes.data(), bytes.size());
    return true;
}

void DecodePrefs(const PlayerPrefsRecord& record, RValue& result) {
    RValue value = Rollback_DecodePrefs(record);
    // The old contents of the result are released before the assignment, which would otherwise
    // overwrite them unreleased. The record itself is only read and can be decoded again.
    RValue_Free(&result);
    result = value;
}

void F_UseManualStart(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (RefusedAfterCreation("rollback_use_manual_start")) return;
    Context().manualStart = true;
}

void F_UseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*) {
    if (RefusedAfterCreation("rollback_use_late_join")) return;
    Context().allowLateJoin = true;
}

void F_Chat(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (MultiplayerNotConnected()) {
        VM_RaiseError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                      "rollback_game_info event.");
    }
    Arg_GetString(args, argc, 0);
    if (argc > 1) Arg_GetInt32(args, argc, 1);
}

void F_UsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (RefusedAfterCreation("rollback_use_player_prefs")) return;
    RollbackContext& c = Context();
    // Preferences are switched on before the argument is encoded. A call without an argument, or
    // with a value that is too large, therefore leaves them on with the earlier defaults.
    c.usePrefs = true;
    if (argc > 0) EncodePrefs(&args[0], &c.defaultPrefs);
}

// Encodes the value once, then stores it in one of two places: the context's defaults while there
// is no session to take it, or the session itself. A running game refuses the call before anything
// is encoded.
void F_SetPlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    if (!c.usePrefs) VM_RaiseError("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (c.running) {
        VM_RaiseError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    PlayerPrefsRecord record;
    // A call without an argument stores an encoded undefined, so the record is still marked as
    // set.
    const RValue undefined = [] {
        RValue value{};
        RValue_InitUndefined(&value);
        return value;
    }();
    if (!EncodePrefs(argc > 0 ? &args[0] : &undefined, &record)) return;
    // The null test is needed besides the connection test: before a game is created there may be
    // no session whatever the type says, and the call below would go through a null pointer.
    if (MultiplayerNotConnected() || c.session == nullptr) {
        c.defaultPrefs = record;
        return;
    }
    if (c.session->SetPlayerPrefs(record.bytes, int32_t(record.size)) != RollbackResult::Ok)
        VM_RaiseError("rollback_set_player_prefs failed to set the preferences.");
}

// Looks in two places. The local player's own defaults answer while a multiplayer game is
// unconnected; otherwise the answer comes from the per-player records. When neither holds a set
// record, the result is left as the caller passed it.
void F_GetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    if (!c.usePrefs) VM_RaiseError("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    // Without an argument the local player is meant.
    const int32_t player = argc > 0 ? Arg_GetInt32(args, argc, 0) : c.localPlayer;
    if (MultiplayerNotConnected() && player == c.localPlayer && c.defaultPrefs.set != 0) {
        DecodePrefs(c.defaultPrefs, result);
        return;
    }
    const auto found = c.playerPrefs.find(player);
    if (found != c.playerPrefs.end() && found->second.set != 0) DecodePrefs(found->second, result);
}

void F_DefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    const int32_t object = Arg_GetInt32(args, argc, 0);
    // Once a game is created, only the object already defined is accepted. With object 5 defined,
    // a call with 5 passes and may still change the layer, while a call with 6 is refused.
    if (c.created && object != c.playerObject) {
        VM_RaiseError("rollback_define_player must be called before rollback_create_game and rollback_join_game.");
        return;
    }
    // The layer is taken only from a string. A second argument of another kind is ignored and the
    // earlier layer stays.
    if (argc > 1 && RValue_Kind(&args[1]) == VALUE_STRING) c.playerLayer = Arg_GetString(args, argc, 1);
    c.playerObject = object;
}

void F_DefineInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (RefusedAfterCreation("rollback_define_input")) return;
    ZQObjectBase* definition = argc > 0 ? RValue_AsObject(&args[0]) : nullptr;
    // An argument that yields no object is ignored without an error, and the definitions stay as
    // they were.
    if (definition != nullptr) Rollback_DefineInput(definition);
}

void F_DefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (RefusedAfterCreation("rollback_define_mock_input")) return;
    // The definition is the second argument here. The first, a number, is read only when there is
    // a definition to go with it.
    ZQObjectBase* definition = argc > 1 ? RValue_AsObject(&args[1]) : nullptr;
    if (definition != nullptr) Rollback_DefineMockInput(Arg_GetInt32(args, argc, 0), definition);
}

void F_DefineInputFrameDelay(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    c.frameDelay = Arg_GetInt32(args, argc, 0);
    // The context keeps the value with or without a session. A session that already exists must
    // also be told here, since it would not otherwise learn of the change from this call.
    if (c.session != nullptr) c.session->SetFrameDelay(c.frameDelay);
}

void F_DefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    c.extraLatency = Arg_GetInt32(args, argc, 0);
    if (c.session != nullptr) c.session->SetExtraLatency(c.extraLatency);
}

void F_CreateGame(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // The mode is entered before the arguments are looked at, so a call that fails further down
    // has entered it too.
    Rollback_EnterMultiplayerMode();
    // This only warns: an unmanaged caller still gets its game.
    if (self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE &&
        (self->instanceFlags & INSTANCE_FLAG_MANAGED) == 0)
        Core_DebugPrintf("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const std::string frontend = Rollback_CommandLineValue("frontend_env");
    // A missing option and one with nothing after its "=" both read as empty, and the host then
    // stays as it was.
    if (!frontend.empty()) g_frontendHost = frontend;
    const int32_t players = Arg_GetInt32(args, argc, 0);
    if (players < 1 || players > 4) {
        VM_RaiseError("rollback_create_game, number of players set to %d but must be in the range 1 to 4.", players);
    }
    // A sync test is the default, also when the second argument is true. Only a false second
    // argument selects a real session: with a count of 1 it is single-player, with any other count
    // multiplayer.
    int32_t type = ROLLBACK_SESSION_SYNC_TEST;
    if (argc > 1 && !Arg_GetBool(args, argc, 1))
        type = players == 1 ? ROLLBACK_SESSION_SINGLE : ROLLBACK_SESSION_MULTIPLAYER;
    if (argc > 2) Arg_GetString(args, argc, 2);
    // A count the range error let through is held to what a session takes;
    // a multiplayer game, which starts none here, keeps it as it is.
    const bool multiplayer = type == ROLLBACK_SESSION_MULTIPLAYER;
    // A sync test asked for 6 players gets 4 and one asked for 0 gets 1, while a multiplayer
    // request for 6 passes on 6.
    const int32_t held = multiplayer ? players : players < 1 ? 1 : players > 4 ? 4 : players;
    if (Rollback_CreateGame(held, type)) return;
    // Creation has failed at this point, and the session type decides which reason the script is
    // told.
    if (multiplayer) {
        VM_RaiseError("Multiplayer rollback is only supported in the corvex target.");
    } else {
        VM_RaiseError("rollback_create_game failed to set the default player preferences.");
    }
}

void F_JoinGame(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The answer is false on every call, set before anything else; multiplayer mode is entered all
    // the same.
    RValue_InitBool(&result, false);
    Rollback_EnterMultiplayerMode();
    Core_DebugPrintf("Warning: You can only join multiplayer games in the corvex target.\n");
}

void F_StartGame(RValue&, CInstance*, CInstance*, int, RValue*) {
    RollbackContext& c = Context();
    // Without a session, or with the game already running, the call does nothing, so a script may
    // repeat it. The running flag isn't set here; the start is left to the session.
    if (c.session != nullptr && !c.running) c.session->StartGame();
}

void F_LeaveGame(RValue&, CInstance*, CInstance*, int, RValue*) {
    // This flag belongs to the virtual machine's rollback state and is separate from the context's
    // running flag, which the get built-ins test. It is lowered before the game is ended.
    g_RollbackState.running = false;
    SpatialTree_IncludeManaged();
    Rollback_EndGame();
    // Without a frame step of its own (a joined game, a refused multiplayer
    // one) nothing would reset the game: it is reset now.
    if (!Run_HasFrameStepOverride()) Rollback_ResetGame();
}

// The player a get built-in reads: its argument, or the caller's
// "player_id" (0 after the error when it has none).
int32_t PlayerArgument(CInstance* self, int argc, RValue* args, const char* name) {
    // An argument takes precedence, and the instance is then not searched, so a call that passes
    // the player works from an instance without "player_id".
    if (argc > 0) return Arg_GetInt32(args, argc, 0);
    const RValue* member = self != nullptr ? self->FindMemberByName("player_id") : nullptr;
    if (member == nullptr) {
        VM_RaiseError("Could not find player_id on this instance, you need to pass it in to %s().", name);
        return 0;
    }
    return Real_ClampToInt32(RValue_AsReal(member));
}

void F_GetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const RollbackContext& c = Context();
    // Tested before the player is worked out, so an early call raises this error and not one about
    // a lacking "player_id".
    if (!c.running) {
        VM_RaiseError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int32_t player = PlayerArgument(self, argc, args, "rollback_get_input");
    // The second argument is true only in a sync test. The player number isn't checked against the
    // player count here, unlike in rollback_get_info.
    Rollback_GetInput(player, c.sessionType == ROLLBACK_SESSION_SYNC_TEST, &result);
}

void F_GetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    const RollbackContext& c = Context();
    if (!c.running) {
        VM_RaiseError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    const int32_t player = PlayerArgument(self, argc, args, "rollback_get_info");
    // The old result is released first, since making the struct replaces it.
    RValue_Free(&result);
    Value_NewStruct(&result);
    ZQObjectBase* info = result.obj;
    // With 2 players the valid numbers are 0 and 1. A call with 2 raises the error, and if that
    // returns, the script is left with an empty struct because the fields are added only below.
    if (player < 0 || player >= c.numPlayers) {
        VM_RaiseError("Info player_id %d is out of range.", player);
        return;
    }
    Rollback_AddPlayerInfoFields(info, player);
}

void F_UseRandomInput(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    RollbackContext& c = Context();
    c.randomInput = Arg_GetBool(args, argc, 0);
    if (c.session != nullptr) c.session->SetRandomInput(c.randomInput);
}

void F_DisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // A call without an argument turns the display on.
    Context().displayEvents = argc > 0 ? Arg_GetBool(args, argc, 0) : true;
}

void F_SyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RollbackContext& c = Context();
    // The result starts as false so that a call without a session has an answer; only a sync that
    // returns Ok turns it to true.
    RValue_InitBool(&result, false);
    if (c.session == nullptr) return;
    const bool synced = c.session->SyncOnFrame(false) == RollbackResult::Ok;
    // The request is cleared whether or not the sync succeeded. Without a session the function has
    // already returned and the request stays pending.
    c.userSyncRequest = false;
    RValue_InitBool(&result, synced);
}

// The counts are those given to the function registry. Handlers with optional arguments still test
// argc themselves, as a count of 1 here doesn't mean that args[0] is there.
const BuiltinRow kRows[] = {
    {"rollback_use_manual_start", 0, F_UseManualStart},
    {"rollback_use_late_join", 0, F_UseLateJoin},
    {"rollback_chat", 2, F_Chat},
    {"rollback_use_player_prefs", 1, F_UsePlayerPrefs},
    {"rollback_set_player_prefs", 1, F_SetPlayerPrefs},
    {"rollback_get_player_prefs", 1, F_GetPlayerPrefs},
    {"rollback_define_player", 1, F_DefinePlayer},
    {"rollback_define_input", 1, F_DefineInput},
    {"rollback_define_mock_input", 1, F_DefineMockInput},
    {"rollback_define_input_frame_delay", 1, F_DefineInputFrameDelay},
    {"rollback_define_extra_network_latency", 1, F_DefineExtraNetworkLatency},
    {"rollback_create_game", 1, F_CreateGame},
    {"rollback_join_game", 1, F_JoinGame},
    {"rollback_start_game", 1, F_StartGame},
    {"rollback_leave_game", 1, F_LeaveGame},
    {"rollback_get_input", 1, F_GetInput},
    {"rollback_get_info", 1, F_GetInfo},
    {"rollback_use_random_input", 1, F_UseRandomInput},
    {"rollback_display_events", 1, F_DisplayEvents},
    {"rollback_sync_on_frame", 1, F_SyncOnFrame},
};

bool GetCurrentFrame(ZQObjectBase*, int32_t, RValue* result) {
    RValue_InitInt64(result, Context().currentFrame);
    return true;
}

bool GetConfirmedFrame(ZQObjectBase*, int32_t, RValue* result) {
    const RollbackContext& c = Context();
    // The confirmed frame is the session's own count, unlike rollback_current_frame, which the
    // context holds. Without a session it is -1, which can't be mistaken for frame 0.
    RValue_InitInt64(result, c.session != nullptr ? c.session->GetCurrentFrame() : -1);
    return true;
}

bool GetEventId(ZQObjectBase*, int32_t, RValue* result) {
    RValue_InitInt64(result, Context().eventId);
    return true;
}

bool GetEventParam(ZQObjectBase*, int32_t, RValue* result) {
    ZQObjectBase* param = Context().eventParam;
    // Outside an event with a parameter the script reads undefined, so that it never receives an
    // object value with a null pointer.
    if (param == nullptr) {
        RValue_InitUndefined(result);
        return true;
    }
    RValue_InitObject(result, param);
    return true;
}

bool GetGameRunning(ZQObjectBase*, int32_t, RValue* result) {
    // The same flag that rollback_get_input and rollback_get_info test, so a script can read it
    // first to avoid their errors.
    RValue_InitBool(result, Context().running);
    return true;
}

bool GetApiServer(ZQObjectBase*, int32_t, RValue* result) {
    // Read from the command line each time, so that it holds before a game is made too.
    const std::string api = Rollback_CommandLineValue("api_env");
    // The scheme is put in front here, so the option holds the host alone. An option with nothing
    // after its "=" falls back to the default host, as a missing one does.
    Value_SetString(result, ("https://" + (api.empty() ? std::string(kDefaultApiHost) : api)).c_str());
    return true;
}

}  // namespace
}  // namespace builtins_rollback

using namespace builtins_rollback;

void Function_Rollback_Register() {
    for (const BuiltinRow& row : kRows) Function_Add(row.name, row.function, row.argc);
}

void Rollback_RegisterBuiltinVariables() {
    // The null in each of these calls stands where a setter would go, which is what makes the
    // variables read-only.
    Variable_BuiltIn_Add("rollback_current_frame", GetCurrentFrame, nullptr);
    Variable_BuiltIn_Add("rollback_confirmed_frame", GetConfirmedFrame, nullptr);
    Variable_BuiltIn_Add("rollback_event_id", GetEventId, nullptr);
    Variable_BuiltIn_Add("rollback_event_param", GetEventParam, nullptr);
    Variable_BuiltIn_Add("rollback_game_running", GetGameRunning, nullptr);
    Variable_BuiltIn_Add("rollback_api_server", GetApiServer, nullptr);
}

std::string Rollback_CommandLineValue(const char* key) {
    const size_t length = std::strlen(key);
    const int32_t count = CommandLine_GetArgumentCount();
    // Argument 0 is the program, so the search starts at 1.
    for (int32_t i = 1; i < count; ++i) {
        const char* argument = CommandLine_GetArgument(i);
        // Only the beginning is compared, so the key "api_env" also matches an argument
        // "api_env2=x". A new option whose name starts with an existing key can therefore be taken
        // for it when it comes first.
        if (argument == nullptr || std::strncmp(argument, key, length) != 0) continue;
        const char* equals = std::strchr(argument, '=');
        // Only the first "=" divides the argument: "key=a=b" gives "a=b". A matching argument
        // without one is passed over and the search goes on.
        if (equals != nullptr) return equals + 1;
    }
    return std::string();
}

void Rollback_ResetHostNames() {
    // The host outlives a game, and rollback_create_game replaces it only when the option has
    // text, so a name from an earlier run would otherwise stay.
    g_frontendHost = kDefaultFrontendHost;
}
