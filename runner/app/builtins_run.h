// Registration of the run built-ins (game_end, game_restart, game_change,
// game_get_speed, game_set_speed) with the built-in registry.
#pragma once

// Adds the run built-ins in table order. Start-up only, with the "Game.."
// family.
void Builtins_Run_Register();
