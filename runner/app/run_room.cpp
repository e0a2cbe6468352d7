// Room switching, game end, restart and the game's start and end.
#include "runner/app/run_room.h"

#include <algorithm>
#include <cstdio>

#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_services.h"
#include "runner/core/gc.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_value.h"
#include "runner/debug/debug_link.h"
#include "runner/gamedata/game_file.h"
#include "runner/input/virtual_keys.h"
#include "runner/net/debug_service.h"
#include "runner/room/gif_writer.h"
#include "runner/room/room.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"

// Keeps asking for a room change apart from carrying it out: calls made during a frame only write
// g_RunRoom.request, and Run_HandleRoomSwitch later turns that value into a switch, load, restart
// or the end of the main loop. A switch is Run_EndRoom then Run_StartRoom; a restart is
// Run_EndGame then Run_StartGame, which starts the first room itself. The gameEnding flag outlasts
// the request, which is hidden or cleared around room events.
RunRoomState g_RunRoom;

namespace {

void ResetCursor() {
    MainWindowState& window = g_MainWindow;
    window.cursorKind = 0;
    window.currentCursor = CursorKind::Arrow;
    if (window.mainWindow) window.mainWindow->SetCursor(CursorKind::Arrow);
}

}  // namespace

// There is one slot, so the latest request replaces an earlier one, but it does not lower
// gameEnding once that is raised.
void Run_RequestRoomSwitch(int32_t request) {
    g_RunRoom.request = request;
    if (request == ROOM_REQUEST_GAME_END || request == ROOM_REQUEST_FATAL) g_RunRoom.gameEnding = true;
}

bool Run_IsGameEnding() {
    return g_RunRoom.gameEnding || g_RunRoom.request == ROOM_REQUEST_GAME_END ||
           g_RunRoom.request == ROOM_REQUEST_FATAL;
}

bool Run_RoomInOrder(int32_t room) {
    if (room < 0) return false;
    const std::vector<int32_t>& order = Room_Order();
    return std::find(order.begin(), order.end(), room) != order.end();
}

bool Run_HandleRoomSwitch() {
    RunServices& s = Run_Services();
    switch (g_RunRoom.request) {
        case ROOM_REQUEST_NONE:
            return false;
        case ROOM_REQUEST_GAME_END:
        case ROOM_REQUEST_FATAL:
            g_Runner.running = false;
            return true;
        case ROOM_REQUEST_LOAD:
            g_RunRoom.request = ROOM_REQUEST_NONE;
            s.clearInput();
            s.loadGame();
            return false;
        case ROOM_REQUEST_RESTART:
            if (GameFile_Header().quiet == 0) s.debuggerEvent(DEBUG_EVENT_GAME, "Game restarted");
            // Run_EndRoom inside this call puts the request back to -200, which Run_StartGame
            // cannot find in the room order, so it takes the first room. The data structures are
            // freed only afterwards because the game-end events may still use them.
            Run_EndGame();
            DS_FreeAll();
            s.repostGamepads();
            s.refreshDebuggerWatches();
            Run_StartGame(true);
            Debug_ReapplyBreakpoints();
            return false;
        default:
            Run_SwitchRoom(g_RunRoom.request);
            return false;
    }
}

void Run_SwitchRoom(int32_t room) {
    RunServices& s = Run_Services();
    if (GameFile_Header().quiet == 0) {
        char text[512];
        std::snprintf(text, sizeof text, "Room switch from %s to %s",
                      s.roomName(g_RunRoom.currentRoom), s.roomName(room));
        s.debuggerEvent(DEBUG_EVENT_GAME, text);
    }
    Run_EndRoom(false);
    Run_StartRoom(room, false);
}

void Run_EndRoom(bool gameEnding) {
    if (g_RunRoom.currentRoom < 0) return;
    Run_ProcessPendingChanges();
    // The end events run as if nothing were requested, so that they are
    // all dispatched; the request is carried out afterwards.
    const int32_t saved = g_RunRoom.request;
    g_RunRoom.request = ROOM_REQUEST_NONE;
    Run_Services().endRoom(g_RunRoom.currentRoom, gameEnding);
    // A room asked for by the end events is overwritten here: with 3 saved and a room_goto to 5 in
    // an end event, room 3 still starts.
    g_RunRoom.request = saved;
    VirtualKey_ClearAll();
}

void Run_StartRoom(int32_t room, bool gameStart) {
    RunServices& s = Run_Services();
    // Cleared before the start events, not after, so that a room they ask for stays pending.
    g_RunRoom.request = ROOM_REQUEST_NONE;
    if (gameStart) s.clearInput();
    s.resetClassicEffects();
    g_RunRoom.currentRoom = room;
    s.startRoom(room, gameStart);
    Run_ProcessPendingChanges();
    g_RunRoom.roomStarted = true;
}

bool Run_StartGame(bool restart) {
    RunServices& s = Run_Services();
    s.startEffects();
    g_pOutputConsole->Output("Done g_EffectsManager.Init()\n");
    s.restoreRenderStateStack();
    g_pOutputConsole->Output("Done RenderStateManager\n");
    s.createEventLists();
    g_pOutputConsole->Output("Done ObjectLists\n");
    if (!s.initializeExtensions()) return false;
    g_pOutputConsole->Output("Done Extension_Initialize\n");

    if (restart) s.prepareRestart();
    s.sizeRoomTable();
    s.releaseCarriedInstances(restart);

    if (!s.debuggerWaiting()) {
        // Also true on a restart whose end events called game_end: Run_EndRoom restored the old
        // request, but gameEnding stayed set, so no room starts.
        if (Run_IsGameEnding()) {
            g_pDebugConsole->Output("Game ended before loading first room\n");
            g_Runner.running = false;
            return true;
        }
        // A room requested before the start is kept when it is in the order; -1, -200 or a room
        // outside the order gives way to the first one.
        if (!Run_RoomInOrder(g_RunRoom.request)) {
            if (Room_Order().empty()) {
                // Nothing could ever be shown: the game ends as one that
                // ended before its first room.
                g_pDebugConsole->Output(
                    "Game ended before loading first room: the room order is empty\n");
                g_Runner.running = false;
                return true;
            }
            g_RunRoom.request = Room_First();
        }
        g_pOutputConsole->Output("About to startroom\n");
        Run_StartRoom(g_RunRoom.request, true);
        // The start events may have asked for another room, which is entered at once. Only one
        // such switch is made here; a further request, or a negative one such as -100, waits for
        // Run_HandleRoomSwitch.
        if (g_RunRoom.request >= 0) Run_SwitchRoom(g_RunRoom.request);
    }
    MemoryManager_ReportStats(nullptr, nullptr, false);
    return true;
}

void Run_EndGame() {
    RunServices& s = Run_Services();
    s.endUILayers();
    Run_EndRoom(true);
    s.freeRooms();
    // The index would otherwise name a freed room; with -1, Run_EndRoom does nothing until a room
    // starts.
    g_RunRoom.currentRoom = -1;
    if (!s.finalizeExtensions()) return;
    ResetCursor();
    s.stopSounds();
    s.resetDrawState();
    s.resetRenderState();
    s.clearSpatialTrees();
    s.endEffects();
    s.clearRealTimeSource();
    // A GIF still open is not carried into the restarted game.
    Gif_FreeAll();
    GC_FrameStep(4);
}

void Command_GameEnd(std::optional<int32_t> exitCode) {
    // The code printed is the code the process ends with, so a later call
    // while the game is ending changes neither.
    if (Run_IsGameEnding()) return;
    if (exitCode) g_Runner.exitCode = *exitCode;
    // A call from the game-end code list only sets the code: the call that
    // runs the list prints the marker once, with the code then in force.
    if (Command_GameEndCodeRunning()) return;
    // Runs before the request is stored, while Run_IsGameEnding is still false; otherwise a nested
    // game_end would return at the first check and its code would be lost. After game_end(3), a
    // list calling game_end(5) leaves exitCode at 5, and the marker prints 5.
    Command_RunGameEndCode();
    Run_RequestRoomSwitch(ROOM_REQUEST_GAME_END);
    g_pOutputConsole->Output("###game_end###%d\n", g_Runner.exitCode);
}

void Command_GameRestart() {
    g_RunRoom.request = ROOM_REQUEST_RESTART;
}

void Run_WindowGameEnd(int32_t exitCode) {
    Command_GameEnd(exitCode);
    // Posted even when the game was already ending and Command_GameEnd changed nothing.
    Window_PostQuit();
}
