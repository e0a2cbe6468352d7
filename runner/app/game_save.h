// Saved games: the whole running state (the run state's header, the global
// variables, the cameras, every stored room with its instances, the virtual
// keys) as one byte stream, written at once by game_save and
// game_save_buffer and read back by game_load and game_load_buffer at the
// start of the next frame. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "runner/core/builtin_row.h"

class IBuffer;
class SaveStreamReader;

// The format tag every saved game starts with.
constexpr int32_t GAME_SAVE_TAG = 854;
// The size of the grow buffer game_save writes into.
constexpr int32_t GAME_SAVE_INITIAL_BYTES = 0x20000;

// The 18-field header: the tag, the game id, the current room and the
// pending room request, the transition kind, score, lives and health with
// their show flags and captions, the cursor sprite, the frame counter and
// the draw-event switch.
void GameState_WriteHeader(IBuffer* buffer);
// Reads a header and assigns its fields; false, changing nothing, for
// another tag or a header that does not read whole or names no room of the
// game. The current room is handed back through currentRoom: the rooms'
// reader makes it current.
bool GameState_ReadHeader(SaveStreamReader& in, int32_t* currentRoom);
// The rooms: the stored-room count, the last instance and tile ids, each
// slot's presence flag and room state.
void GameState_WriteRooms(IBuffer* buffer);
// Reads every saved room before anything changes; when all of them read
// whole, the running rooms are torn down (their instances' clean-up events
// run), the saved ones take their slots and the room at currentRoom becomes
// current with its instances registered and placed. False, the rooms as
// they were, otherwise.
bool GameState_ReadRooms(SaveStreamReader& in, int32_t currentRoom);
// The whole stream at the buffer's position.
void GameState_Write(IBuffer* buffer);

// game_save: the stream written into a new grow buffer, whose bytes up to
// the final position become the named file in the save area. False when the
// file could not be written.
bool Game_Save(const char* fileName);
// game_save_buffer: the stream at the buffer's position; false (nothing
// written) for an index that holds no buffer.
bool Game_SaveBuffer(int32_t bufferIndex);
// game_load: the named file (save area first, then the program folder) into
// a buffer queued for the next frame, with the warnings for a null name, a
// missing file and a load already queued.
void Game_Load(const char* fileName);
// game_load_buffer: queues the script's buffer (it stays the script's);
// false with a warning for a bad index or a game_load already queued.
bool Game_LoadBuffer(int32_t bufferIndex);
// The start of a frame's work: performs the queued load, if any, in its
// steps (header, globals, cameras, rooms, virtual keys), each only when the
// one before succeeded; true when it ran to its end. A buffer game_load
// made is freed whatever happens.
bool Game_PerformPendingLoad();
// Whether a load is queued; drops a queued load (freeing a buffer that
// game_load made). For the game's restart and for tests.
bool Game_LoadPending();
void Game_ClearPendingLoad();

// game_save, game_save_buffer, game_load and game_load_buffer.
std::span<const BuiltinRow> Builtins_SavedGameRows();
// Installs the queued load as the frame step's pending load and as the
// load of the -300 room request. Start-up.
void Game_InstallSavedGames();
