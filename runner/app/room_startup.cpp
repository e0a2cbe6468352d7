// Connecting the rooms area to the frame and the room switch.
#include "runner/debug/debug_overlay_state.h"
#include "runner/app/room_startup.h"

#include "runner/window/window_display.h"

#include "runner/app/frame_timer.h"
#include "runner/app/game_save.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_room.h"
#include "runner/app/run_state.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/room/layer_effects.h"
#include "runner/room/room.h"
#include "runner/vm/runtime_variable_hooks.h"
#include "runner/app/run_services.h"
#include "runner/input/input_state.h"
#include "runner/room/room_draw.h"
#include "runner/room/room_elements.h"
#include "runner/room/room_instances.h"
#include "runner/object/object_services.h"
#include "runner/app/window_position.h"
#include "runner/input/virtual_keys.h"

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
    .fpsReal = DebugOverlay_FrameRate,
    .viewCurrent = Room_GetCurrentView,
};

// What the room drawing asks of the main loop.
const RoomDrawHooks kRoomDrawHooks = {
    .processPendingChanges = Run_ProcessPendingChanges,
    .windowColour = Window_GetColour,
    .letterboxRect = Window_GetLetterboxRect,
    .guiInverse = Input_SetTransform,
    .cursorSprite = [] { return g_RunState.cursorSprite; },
    .mouseWindowPosition =
        [](int32_t* x, int32_t* y) {
            *x = Input_DeviceRawX(0);
            *y = Input_DeviceRawY(0);
        },
};

void UpdateLayers() {
    if (Room_Current != nullptr) Room_Current->UpdateLayers(g_FrameTimer.GetFPS());
    Room_StepParticleElements();
}

}  // namespace

void Runner_ConnectRooms() {
    Command_ResetGameEndCode();
    RuntimeVariables_SetHooks(&kRuntimeVariableHooks);
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.sizeRoomTable, standIns.sizeRoomTable, Room_SizeStoredRooms);
    Game_InstallSavedGames();
    Run_InstallService(s.startRoom, standIns.startRoom, Room_Start);
    Run_InstallService(s.endRoom, standIns.endRoom, Room_End);
    Run_InstallService(s.freeRooms, standIns.freeRooms, Room_FreeStoredRooms);
    Run_InstallService(s.startEffects, standIns.startEffects, EffectsManager_Init);
    Run_InstallService(s.endEffects, standIns.endEffects, EffectsManager_Shutdown);
    Run_InstallService(s.releaseCarriedInstances, standIns.releaseCarriedInstances, ReleaseCarried);
    Run_InstallService(s.roomName, standIns.roomName, Room_GetName);
    Run_InstallService(s.freeDestroyedInstances, standIns.freeDestroyedInstances,
                       Room_ProcessDestroyedCurrent);
    // After every phase: instances whose depth changed move layers, then
    // (as its own step) destroyed instances are freed, and elements removed
    // during the phase leave their layers.
    Run_InstallService(s.applyLayerMoves, standIns.applyLayerMoves, Room_ApplyLayerMoves);
    Run_InstallService(s.applyLayerElementRemovals, standIns.applyLayerElementRemovals,
                       Room_ApplyLayerElementRemovals);
    // Layers scroll and animate once a step, after the instances' images.
    Run_InstallService(s.updatePhases[RUN_PHASE_LAYERS], standIns.updatePhases[RUN_PHASE_LAYERS], UpdateLayers);
    // The instance side of `depth` and `layer`, and what removed elements
    // do to their instances.
    ObjectServices objects = Object_Services();
    objects.reportedLayer = Room_ReportedLayer;
    objects.moveToLayer = Room_MoveInstanceToLayer;
    objects.onUILayer = Room_InstanceOnUILayer;
    objects.depthChanged = Room_QueueDepthChange;
    Object_SetServices(&objects);
    RoomElementServices elements = Room_ElementServices();
    elements.destroyInstance = Instance_Destroy;
    elements.finishDelayedDestroy = Instance_DestroyNow;
    Room_SetElementServices(&elements);
    Room_SetDrawHooks(&kRoomDrawHooks);
    RoomDraw_Reset();
    Run_InstallService(s.drawRoom, standIns.drawRoom, Room_DrawFrame);
}
