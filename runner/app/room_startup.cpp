// Connecting the rooms area to the frame and the room switch.
#include "runner/app/room_startup.h"

#include "runner/app/frame_timer.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_state.h"
#include "runner/room/room.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/app/run_services.h"
#include "runner/room/room_instances.h"

namespace {

void ReleaseCarried(bool restart) { Room_ReleaseCarriedInstances(); }

// What the room, speed and view variables read of the running game.
const RuntimeVariableHooks kRuntimeVariableHooks = {
    .debugMode = nullptr,
    .currentRoom = [] { return g_RunRoom.currentRoom; },
    .firstRoom = Room_First,
    .lastRoom = Room_Last,
    .gotoRoom = Command_RoomGoto,
    .gameSpeed = [] { return g_FrameTimer.GetFPS(); },
    .setGameSpeed = [](double speed) { g_FrameTimer.SetFPS(speed); },
    .fps = [] { return double(g_RunFrame.fps); },
    .fpsReal = nullptr,
    .viewCurrent = [] { return g_RunState.viewCurrent; },
};

// Points an entry at the real service unless something (a test's probe)
// has already replaced its stand-in.
template <typename F>
void Install(F& entry, F standIn, F real) {
    if (entry == standIn) entry = real;
}

}  // namespace

void Runner_ConnectRooms() {
    Command_ResetGameEndCode();
    RuntimeVariables_SetHooks(&kRuntimeVariableHooks);
    RunServices& s = Run_Services();
    const RunServices current = s;
    Run_ResetServices();
    const RunServices standIns = s;
    s = current;
    Install(s.sizeRoomTable, standIns.sizeRoomTable, Room_SizeStoredRooms);
    Install(s.startRoom, standIns.startRoom, Room_Start);
    Install(s.endRoom, standIns.endRoom, Room_End);
    Install(s.freeRooms, standIns.freeRooms, Room_FreeStoredRooms);
    Install(s.releaseCarriedInstances, standIns.releaseCarriedInstances, ReleaseCarried);
    Install(s.roomName, standIns.roomName, Room_GetName);
    Install(s.freeDestroyedInstances, standIns.freeDestroyedInstances, Room_ProcessDestroyedCurrent);
    // Destroyed instances are freed after every phase, with the other
    // changes deferred during it.
    Install(s.applyLayerMoves, standIns.applyLayerMoves, Room_ProcessDestroyedCurrent);
}
