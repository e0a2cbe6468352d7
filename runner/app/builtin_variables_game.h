// The game-identity and folder variables: game_id, game_display_name,
// game_project_name, game_save_id, working_directory, temp_directory,
// cache_directory and program_directory (all read-only).
#pragma once

// Registers the eight variables in their fixed order. The gameIdentity
// registrar of the built-in variable registry.
void Runner_RegisterGameIdentityVariables();
