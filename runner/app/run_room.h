// Room switching and the game's start, end and restart. Built-ins and the
// error reporter only store a request; the frame carries it out after
// present, so rooms change and the game ends only at a frame's end. Main
// thread only.
#pragma once

#include <cstdint>
#include <optional>

// Room-switch requests; a value of 0 or more asks for that room.
constexpr int32_t ROOM_REQUEST_NONE = -1;
constexpr int32_t ROOM_REQUEST_GAME_END = -100;
constexpr int32_t ROOM_REQUEST_RESTART = -200;
constexpr int32_t ROOM_REQUEST_LOAD = -300;
constexpr int32_t ROOM_REQUEST_FATAL = -400;

// The current room and the pending request.
struct RunRoomState {
    int32_t request = ROOM_REQUEST_NONE;
    int32_t currentRoom = -1;  // -1: no room
    bool roomStarted = false;  // a room has started in this run
    // The game's end (or a fatal error) was asked for; it stays set while the
    // end events run with no request pending.
    bool gameEnding = false;
};

extern RunRoomState g_RunRoom;

// Stores a request for the end of the frame (room_goto and kin, game_load,
// the error reporter).
void Run_RequestRoomSwitch(int32_t request);
// True while the game is ending (game end or fatal error requested).
bool Run_IsGameEnding();
// True when the room index is in the game's room order.
bool Run_RoomInOrder(int32_t room);

// Carries out the pending request at the end of a frame; true when the game
// ends (the running flag is then cleared).
bool Run_HandleRoomSwitch();
// Ends the current room and starts room n (any room of the game, in the
// room order or not).
void Run_SwitchRoom(int32_t room);
// Ends the current room (nothing without one); its end events see no
// pending request.
void Run_EndRoom(bool gameEnding);
// Makes room n current and starts it.
void Run_StartRoom(int32_t room, bool gameStart);
// Starts the game, or restarts it: the game-wide set-up, then the first room
// (or the room already requested). False when the extensions fail to start.
bool Run_StartGame(bool restart);
// Ends the game: the current room with its game-end events, every room, the
// extensions and the game-wide state, then a full collection.
void Run_EndGame();

// game_end: sets the exit code when one is given, runs the game-end code
// list, requests the game's end and prints "###game_end###<code>". A call
// from inside that list only sets the code; once the game is ending, further
// calls change nothing.
void Command_GameEnd(std::optional<int32_t> exitCode);
// game_restart: requests a restart at the end of the frame.
void Command_GameRestart();
// The window's game end on close: game_end with the code, then the quit.
void Run_WindowGameEnd(int32_t exitCode);
