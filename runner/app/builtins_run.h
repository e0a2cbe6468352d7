// The run built-ins (game control, the scheduler and the position commands)
// as rows for the game family's table, and the rows of game_get_speed and
// game_set_speed for the miscellaneous family.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// game_end, game_restart, game_change, sleep, scheduler_resolution_set,
// scheduler_resolution_get, position_destroy, position_change and the room
// family: room_goto, room_goto_previous, room_goto_next, room_previous,
// room_next and room_restart.
std::span<const BuiltinRow> Builtins_RunRows();
// game_set_speed and game_get_speed.
std::span<const BuiltinRow> Builtins_GameSpeedRows();
// game_end as compiled game code calls it directly: the first argument, when
// given, is the exit code (see Command_GameEnd).
void Game_End(int argc, RValue* args);
