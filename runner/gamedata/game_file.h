// The loaded game-data file and what start-up keeps of it: the memory (kept
// for the whole run, asset readers point into it), the header, the string
// table and the small lists that the chunk walk keeps for later passes.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/gamedata/game_data_file.h"
#include "runner/gamedata/game_header.h"

struct GameDescriptor;
class IniFile;

// Takes a copy of bytes as the game data, replacing any data held; the
// loader then does not read the file (embedded data, tests). False when the
// copy cannot be allocated.
bool GameFile_SetMemory(const void* data, size_t size);
// Takes over a block of size + 1 bytes from MemoryManager_Alloc as the game
// data (no copy), replacing any data held.
void GameFile_TakeMemory(uint8_t* block, size_t size);
// The game data in memory (null when none) and its size.
const uint8_t* GameFile_Data();
size_t GameFile_Size();

// Start-up's part in reading the header, which the game data knows only by
// these hooks: registering every built-in once the pre-scan has read the
// first header (InitVNLFunctions), and taking a GEN8 header's game speed (the
// frame timer). Start-up installs them (Startup_InstallGameFileHooks) before
// the pre-scan; a hook left null is a step skipped.
struct GameFileHooks {
    void (*registerBuiltins)() = nullptr;
    void (*setGameSpeed)(float framesPerSecond) = nullptr;
    // Reads the EXTN chunk (its error recorded in file) and loads what it
    // names.
    bool (*loadExtensions)(const uint8_t* chunk, uint32_t size, GameDataFile& file) = nullptr;
};
void GameFile_SetHooks(const GameFileHooks& hooks);
// The installed hooks (members null where none is installed).
const GameFileHooks& GameFile_Hooks();

// First walk over the loaded data, before the window exists: checks the
// container, keeps the string table, reads the header and registers every
// built-in (the registerBuiltins hook). False, with GameFile_LastError set and
// nothing further read, for a file whose container, chunks or header are bad.
bool GameFile_PreScan(const uint8_t* data, size_t size);

// Chunk readers called from the chunk walk (and the pre-scan for STRG). Each
// returns its own answer; a malformed chunk records an error in file.
bool GameFile_ReadGEN8(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool GameFile_LoadSTRG(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool GameFile_LoadGLOB(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool GameFile_LoadVNEN(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool GameFile_LoadFEAT(const uint8_t* chunk, uint32_t size, GameDataFile& file);
bool GameFile_KeepTPAG(const uint8_t* chunk, uint32_t size, GameDataFile& file);

// The header as last read (defaults before any header).
const GameHeader& GameFile_Header();
// The string table: its count and string index (null outside the table or
// for an entry of offset 0).
int32_t GameFile_StringCount();
const char* GameFile_GetString(int32_t index);
// The code indices of the global scripts (GLOB), run once at start.
const std::vector<uint32_t>& GameFile_GlobalScripts();
// The code indices of the game-end code list (VNEN).
const std::vector<uint32_t>& GameFile_GameEndCode();
// The feature names (FEAT).
const std::vector<const char*>& GameFile_Features();
// The texture-page chunk kept for the texture reader (null when none).
const uint8_t* GameFile_TexturePages(uint32_t* size);

// The compiled code's descriptor, from RunnerLoadGame until GameFile_Free.
GameDescriptor* GameFile_Descriptor();
void GameFile_SetDescriptor(GameDescriptor* descriptor);
// The resolved game-data path ("" before RunnerLoadGame).
const char* GameFile_Path();
void GameFile_SetPath(const char* path);
// The first game-data path this process loaded, kept across passes; set from
// the current path once data has been read.
const char* GameFile_FirstPath();
void GameFile_KeepFirstPath();

// The "options.ini" record read beside the game data (null when none); the
// game file owns what it is given.
const IniFile* GameFile_Ini();
void GameFile_KeepIni(IniFile* ini);

// Why the last pre-scan or chunk walk failed ("" after a success).
const char* GameFile_LastError();
// Records the error of a load step (logged on the output console as
// "Failed to load the game data: ...").
void GameFile_ReportError(const GameDataFile& file);
void GameFile_ClearError();

// Shutdown step: frees the game data, the header's lists, the debug side
// file's tables, the "options.ini" record and the descriptor. The first
// game-data path of the process is kept.
void GameFile_Free();
