// Registration of the run built-ins (game_end, game_restart, game_change)
// with the built-in registry, and the rows of game_get_speed and
// game_set_speed for the miscellaneous family.
#pragma once

#include <span>

#include "runner/vm/function_registry.h"

// Adds the run built-ins in table order. Start-up only, with the "Game.."
// family.
void Builtins_Run_Register();
// game_set_speed and game_get_speed.
std::span<const BuiltinRow> Builtins_GameSpeedRows();
