// Connecting the rooms area to the frame and the room switch.
#include "runner/app/room_startup.h"

#include "runner/app/frame_timer.h"
#include "runner/app/game_file.h"
#include "runner/app/options.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_state.h"
#include "runner/room/room.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/app/run_services.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_instances.h"

namespace {

void ReleaseCarried(bool restart) { Room_ReleaseCarriedInstances(); }

// What the room, speed and view variables read of the running game.
const RuntimeVariableHooks kRuntimeVariableHooks = {
    .debugMode = [] { return (GameFile_Header().quiet & 1) == 0; },
    .currentRoom = [] { return g_RunRoom.currentRoom; },
    .firstRoom = Room_First,
    .lastRoom = Room_Last,
    .gotoRoom = Command_RoomGoto,
    .gameSpeed = [] { return g_FrameTimer.GetFPS(); },
    .setGameSpeed = [](double speed) { g_FrameTimer.SetFPS(speed); },
    .fps = [] { return double(g_RunFrame.fps); },
    .fpsReal = nullptr,
    .viewCurrent = Room_GetCurrentView,
};

// What the room drawing asks of the main loop.
const RoomDrawHooks kRoomDrawHooks = {
    .processPendingChanges = Run_ProcessPendingChanges,
    .windowColour = [] { return g_GameOptions.windowColour; },
};

}  // namespace

void Runner_ConnectRooms() {
    Command_ResetGameEndCode();
    RuntimeVariables_SetHooks(&kRuntimeVariableHooks);
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.sizeRoomTable, standIns.sizeRoomTable, Room_SizeStoredRooms);
    Run_InstallService(s.startRoom, standIns.startRoom, Room_Start);
    Run_InstallService(s.endRoom, standIns.endRoom, Room_End);
    Run_InstallService(s.freeRooms, standIns.freeRooms, Room_FreeStoredRooms);
    Run_InstallService(s.releaseCarriedInstances, standIns.releaseCarriedInstances, ReleaseCarried);
    Run_InstallService(s.roomName, standIns.roomName, Room_GetName);
    Run_InstallService(s.freeDestroyedInstances, standIns.freeDestroyedInstances,
                       Room_ProcessDestroyedCurrent);
    // Destroyed instances are freed after every phase, with the other
    // changes deferred during it.
    Run_InstallService(s.applyLayerMoves, standIns.applyLayerMoves, Room_ProcessDestroyedCurrent);
    Room_SetDrawHooks(&kRoomDrawHooks);
    RoomDraw_Reset();
    Run_InstallService(s.drawRoom, standIns.drawRoom, Room_DrawFrame);
}
