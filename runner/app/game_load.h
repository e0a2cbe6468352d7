// The game-loading steps of start-up, in the order start-up calls them:
// RunnerLoadGame, GameFile_PreScan (game_file.h), Runner_InitGraphics,
// LoadGameData, PrepareGame. Main thread only.
#pragma once

class HookListing;

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/gamedata/game_data_file.h"

struct GameDescriptor;

// Fills the descriptor from the compiled game code; installed by the game.
using GameDescriptorInit = void (*)(GameDescriptor* descriptor);
// Installs the descriptor filler (null: no compiled code, no descriptor).
void GameFile_SetDescriptorInit(GameDescriptorInit init);

// Resolves the game-data path (from "-game"; embedded data; the file chooser),
// reads "options.ini", the debug side file and the whole game-data file.
// False when there is no game data: the message "Unable to find game!!: %s"
// has been shown and start-up must end the process with exit code 1.
bool RunnerLoadGame();

// A reader of one chunk kind: gets the chunk data, its size and the file.
// Its answer is its own (the walk goes on either way); a malformed chunk is
// reported with file.Fail, which ends the walk and fails the load.
using ChunkLoader = bool (*)(const uint8_t* chunk, uint32_t size, GameDataFile& file);
// The loader registered for a tag; null for a tag the runner does not know.
// Tags that are known but not read here have a loader that does nothing.
ChunkLoader GameFile_FindChunkLoader(uint32_t tag);
// One kind of the chunk table: its tag, its reader, and whether that reader
// reads the chunk's bytes (false for the kinds the walk skips, whose reader
// is still a stand-in, or that are only reported).
struct ChunkKind {
    uint32_t tag;
    ChunkLoader loader;
    bool reads;
};
// Every kind of the chunk table, in table order.
std::vector<ChunkKind> GameFile_ChunkKinds();
// Notes every chunk kind whose reader is still a stand-in that accepts the
// chunk unread ("ChunkReader.<tag>"), with the area that reads it. Start-up
// listing.
void GameFile_ListPendingChunks(HookListing& listing);

// Walks every chunk and hands it to its reader, with the variable links set
// up before and resolved after. True when every chunk was known and well
// formed; on false GameFile_LastError says why.
bool GameFile_LoadChunks(const uint8_t* data, size_t size);
// Logs "LoadGameData()" and runs the chunk walk over the loaded data.
bool LoadGameData();

// Prepares audio, the game, scripts, time lines, objects, rooms and
// sequences after loading; false (after its message) when a step fails.
bool PrepareGame();
// Starts the graphics back end on the main window and creates the tile-set
// and sprite textures; false when the back end did not start.
bool Runner_InitGraphics();

// The open-file dialog that asks for a game file when none is given; the
// chosen path (UTF-8, owned by the caller) or null when cancelled.
char* GameFile_ChooseFile();
