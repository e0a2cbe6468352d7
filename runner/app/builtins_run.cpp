// Script-facing run built-ins: they read their arguments and hand the work
// to room switching, game change and the frame timer.
#include "runner/app/builtins_run.h"

#include <cstddef>
#include <optional>

#include "runner/app/frame_timer.h"
#include "runner/app/game_change.h"
#include "runner/app/process_services.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/asset/asset_lookup.h"
#include "runner/core/arguments.h"
#include "runner/core/log.h"
#include "runner/core/run_clock.h"
#include "runner/gamedata/options.h"
#include "runner/room/room.h"
#include "runner/vm/function_registry.h"

void Game_End(int argc, RValue* args) {
    // The optional keeps "no exit code given" apart from an exit code of 0.
    std::optional<int32_t> exitCode;
    if (argc > 0) exitCode = Arg_GetInt32(args, argc, 0);
    Command_GameEnd(exitCode);
}

namespace {

// game_get_speed and game_set_speed types.
constexpr int32_t kSpeedFramesPerSecond = 0;
constexpr int32_t kSpeedMicrosecondsPerFrame = 1;

void F_GameEnd(RValue&, CInstance*, CInstance*, int argc, RValue* args) { Game_End(argc, args); }

void F_Sleep(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t milliseconds = Arg_GetInt32(args, argc, 0);
    // Zero and negative times return at once and never reach the sleep.
    if (milliseconds <= 0) return;
    // The count is widened before it is multiplied: 3,000,000 milliseconds become 3,000,000,000
    // microseconds, which is beyond the 2,147,483,647 an int32_t can hold.
    Run_Sleep(int64_t(milliseconds) * 1000, false);
}

void F_SchedulerResolutionSet(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Platform_SetSchedulerResolution(Arg_GetInt32(args, argc, 0));
}

void F_SchedulerResolutionGet(RValue& result, CInstance*, CInstance*, int, RValue*) {
    // The value is asked of the platform at each call; the number given to
    // scheduler_resolution_set isn't kept here.
    RValue_InitReal(&result, double(Platform_GetSchedulerPeriod()));
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    Command_PositionDestroy(Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1));
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The game's options can forbid changing instances. That is tested before any argument is
    // read, and the return is needed in case the error comes back.
    if (!g_GameOptions.instanceChangeAllowed) {
        Core_RaiseError("Calling position_change when it is marked as deprecated");
        return;
    }
    Command_PositionChange(Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1), Arg_GetInt32(args, argc, 2),
                           Arg_GetBool(args, argc, 3));
}

void F_GameRestart(RValue&, CInstance*, CInstance*, int, RValue*) {
    Command_GameRestart();
}

void F_GameChange(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const char* workingFolder = Arg_GetString(args, argc, 0);
    const char* parameters = Arg_GetString(args, argc, 1);
    Run_GameChange(workingFolder, parameters);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t type = Arg_GetInt32(args, argc, 0);
    const double fps = g_FrameTimer.GetFPS();
    // A frame rate and a frame time are reciprocals: 50 frames per second read as 1000000 / 50 =
    // 20000 microseconds. Any type other than 0 gives the frame time, whereas game_set_speed
    // ignores types it doesn't know.
    RValue_InitReal(&result, type == kSpeedFramesPerSecond ? fps : 1000000.0 / fps);
}

// Both units end up as a frame rate, the only form the frame timer is given. Negative values are
// refused; a positive value of an unknown type changes nothing.
void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    const double value = Arg_GetReal(args, argc, 0);
    const int32_t type = Arg_GetInt32(args, argc, 1);
    if (value < 0.0) {
        Core_RaiseError("game_set_speed() - game time can't run backwards");
        return;
    }
    // Zero is handled before the type is looked at, because as a frame time it would be divided by
    // below. It sets a rate of 0 under either type.
    if (value == 0.0) {
        g_FrameTimer.SetFPS(0.0);
    } else if (type == kSpeedFramesPerSecond) {
        g_FrameTimer.SetFPS(value);
    } else if (type == kSpeedMicrosecondsPerFrame) {
        // A frame time of 20000 microseconds becomes 1000000 / 20000 = 50 frames per second.
        g_FrameTimer.SetFPS(1000000.0 / value);
    }
}

// The room argument: a room reference or a number.
int32_t RoomArgument(int argc, RValue* args) {
    // The index comes back without a test that the room exists, so the callers ask Room_Exists
    // before they use it.
    return int32_t(Arg_GetRef(args, argc, 0, int32_t(Asset_RefType(ASSET_ROOM)), false));
}

void F_RoomGoto(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // Unlike RoomArgument, this passes the room count so that the index is checked. A negative
    // answer means there is no room to go to, and the current one stays.
    const int32_t room = Arg_GetRefIndexChecked(args, argc, 0, int32_t(Asset_RefType(ASSET_ROOM)), Room_Count(),
                                                nullptr, false, false);
    if (room < 0) return;
    Command_RoomGoto(room);
}

void F_RoomGotoNext(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoNext(); }

void F_RoomGotoPrevious(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGotoPrevious(); }

// Restarting is a switch to the room that is already current, by the same command as room_goto.
void F_RoomRestart(RValue&, CInstance*, CInstance*, int, RValue*) { Command_RoomGoto(g_RunRoom.currentRoom); }

void F_RoomNext(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t room = RoomArgument(argc, args);
    // The neighbour is looked up only for a room that exists. For any other number the script gets
    // a room reference with index -1 and no error.
    Asset_InitRef(&result, Room_Exists(room) ? Room_Next(room) : -1, ASSET_ROOM);
}

void F_RoomPrevious(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t room = RoomArgument(argc, args);
    Asset_InitRef(&result, Room_Exists(room) ? Room_Previous(room) : -1, ASSET_ROOM);
}

void F_MoveSnap(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    // The calling instance is passed on, as the command acts for it; the two arguments go along as
    // floats.
    Command_MoveSnap(self, Arg_GetFloat(args, argc, 0), Arg_GetFloat(args, argc, 1));
}

using BuiltinEntry = BuiltinRow;

}  // namespace

// game_end is registered with -1 because its exit code is optional; the other rows have a fixed
// count. A handler that starts to read another argument needs its count raised here too.
static const BuiltinEntry kRunBuiltins[] = {
    {"game_end", -1, F_GameEnd},           {"game_restart", 0, F_GameRestart},
    {"game_change", 2, F_GameChange},      {"sleep", 1, F_Sleep},
    {"scheduler_resolution_set", 1, F_SchedulerResolutionSet},
    {"scheduler_resolution_get", 0, F_SchedulerResolutionGet},
    {"position_destroy", 2, F_PositionDestroy},
    {"position_change", 4, F_PositionChange},
    {"room_goto", 1, F_RoomGoto},
    {"room_goto_previous", 0, F_RoomGotoPrevious},
    {"room_goto_next", 0, F_RoomGotoNext},
    {"room_previous", 1, F_RoomPrevious},
    {"room_next", 1, F_RoomNext},
    {"room_restart", 0, F_RoomRestart},
    {"move_snap", 2, F_MoveSnap},
};

// The game-speed pair sits in the miscellaneous family.
static const BuiltinRow kSpeedBuiltins[] = {
    {"game_set_speed", 2, F_GameSetSpeed},
    {"game_get_speed", 2, F_GameGetSpeed},
};

// The span views a static table, so the family that registers these rows may keep it.
std::span<const BuiltinRow> Builtins_GameSpeedRows() { return kSpeedBuiltins; }

std::span<const BuiltinRow> Builtins_RunRows() { return kRunBuiltins; }
