// The game's scripts as start-up meets them: the SCPT chunk reader of the
// chunk walk and the script step of PrepareGame. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gamedata/game_data_file.h"

// Reads the SCPT chunk (a count, one file offset per script, 0 for a missing
// one; each entry the name's string offset and the code index) into the
// script list. A count, offset or name outside the data records an error in
// file and loads nothing.
bool GameFile_LoadSCPT(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// Binds the scripts and runs the global scripts of the GLOB chunk in order.
bool GameFile_PrepareScripts();
