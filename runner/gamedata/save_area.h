// The save area: the per-user folder where the game's files are written,
// named after the game's folder name from the game-data header. On Linux it
// lies under $XDG_DATA_HOME (default ~/.local/share), or under
// $XDG_CONFIG_HOME (default ~/.config) when the header asks for the roaming
// area. Main thread only.
#pragma once

#include <string>

// The save-area prefix, ending in "/", computed once the game's folder name
// is known and then cached; "" before that, or when no home folder is known.
const char* Platform_GetSaveDirectory();
// Forgets the cached prefix (a relaunch runs another game; tests).
void Platform_ResetSaveDirectory();
// The game's folder name as one safe path part: separators and control
// characters become "_", and a name of only "." or ".." becomes "_".
std::string SaveArea_SafeFolderName(const char* name);
