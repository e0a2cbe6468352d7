// The runner hooks of the script runtime's error path.
#include "runner/app/vm_services.h"

#include "runner/app/process_services.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/asset/asset_lookup.h"
#include "runner/core/run_clock.h"
#include "runner/debug/debug_link.h"
#include "runner/core/value_hooks.h"
#include "runner/dialog/error_dialog.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/options.h"
#include "runner/net/debug_service.h"
#include "runner/object/event_names.h"
#include "runner/object/object_type.h"
#include "runner/object/timeline.h"
#include "runner/vm/script_object.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vm_exec.h"
#include "runner/vm/vm_init.h"

namespace {

// This and the option getters below read the options at each call, so the constant hook table
// follows a command line parsed again for a later run.
bool Headless() {
    return g_CommandLineOptions.headless;
}
bool HideErrors() {
    return !g_CommandLineOptions.showErrors;
}
bool JsonErrors() {
    return g_CommandLineOptions.jsonErrors;
}
bool AbortOnAllErrors() {
    return g_GameOptions.errorReportSwitch;
}
bool CodeExecutionOff() {
    return !g_CommandLineOptions.codeExecution;
}
void StoreExitCode(int32_t code) {
    g_Runner.exitCode = code;
}

// Global scripts stop once game_end has been asked for.
bool GameEnding() {
    // Only a requested game end counts: the ROOM_REQUEST_FATAL that EndGameAfterError makes does
    // not turn this true.
    return g_RunRoom.request == ROOM_REQUEST_GAME_END;
}
// Looks the service up at call time, so one installed after Runner_InitVM is still the one called.
void ClearInput() {
    Run_Services().clearInput();
}
// The game ends at the end of the frame, and the main loop is asked to stop.
void EndGameAfterError() {
    Run_RequestRoomSwitch(ROOM_REQUEST_FATAL);
    Run_PostQuit();
}
const char* RoomName() {
    return Run_Services().roomName(g_RunRoom.currentRoom);
}

const VMRunnerHooks kRunnerHooks = {
    .headless = Headless,
    .hideErrors = HideErrors,
    .jsonErrors = JsonErrors,
    .abortOnAllErrors = AbortOnAllErrors,
    .codeExecutionOff = CodeExecutionOff,
    .gameEnding = GameEnding,
    .clearInput = ClearInput,
    .endGameAfterError = EndGameAfterError,
    .showErrorDialog = ErrorDialog_ShowReport,
    .roomName = RoomName,
    .objectName = Object_GetName,
    .eventName = Event_GetDisplayName,
    .timelineName = Timeline_GetName,
    .storeExitCode = StoreExitCode,
    .shutdown = Runner_Shutdown,
    .exitProcess = nullptr,
    .holdForDebugger = Debug_HoldForError,
};

bool ByteCodeTrace() {
    return g_CommandLineOptions.byteCodeTrace;
}

// debuggerPresent asks only whether a debug server exists, while debuggerActive asks for a
// connection, so the first can be true without the second.
const VMInterpreterHooks kInterpreterHooks = {
    .byteCodeTrace = ByteCodeTrace,
    .pumpMessages = Platform_ProcessMessages,
    .debuggerPresent = [] { return Debug_Server() != nullptr; },
    .debuggerActive = Debug_IsConnected,
    .now = Run_Now,
    .serviceDebugger = Debug_Update,
    .pausedLoop = [] { Debug_RunPausedLoop(); },
};

}  // namespace

void Runner_InitVM() {
    // Both hook tables go in before VM_Init, so the runtime can already reach the runner while it
    // initialises.
    VM_SetRunnerHooks(&kRunnerHooks);
    VM_SetInterpreterHooks(&kInterpreterHooks);
    VM_Init();
    ScriptObject_InstallValueHooks();
    // Value text names asset references once the runtime's own hooks are in.
    Asset_InstallValueHooks();
}

void Runner_ShutdownVM() {
    // Works on a copy of the current hooks and clears assetName alone, before the runtime goes
    // down, so value text made during VM_Shutdown no longer looks up assets.
    ValueHooks hooks = Value_Hooks();
    hooks.assetName = nullptr;
    Value_SetHooks(&hooks);
    VM_Shutdown();
    // The hooks are taken out only after VM_Shutdown, which may still call them. The error state
    // is reset last, so a later start in the same process does not inherit it.
    VM_SetInterpreterHooks(nullptr);
    VM_SetRunnerHooks(nullptr);
    VM_ResetErrorState();
}
