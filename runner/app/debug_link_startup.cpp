// Connecting the debugger link to the main loop, the servers and the window.
#include "runner/app/debug_link_startup.h"

#include "runner/app/debug_commands.h"
#include "runner/app/debug_game_data.h"
#include "runner/app/process_services.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_services.h"
#include "runner/app/window_position.h"
#include "runner/core/instance.h"
#include "runner/debug/debug_link.h"
#include "runner/input/input_messages.h"
#include "runner/net/debug_service.h"
#include "runner/net/network_events.h"
#include "runner/window/window.h"
#include "runner/window/window_display.h"

namespace {

// Gives the debugger code its connections by installing function pointers in three places: the run
// services, the network hooks and the link's own hooks. Once Runner_ConnectDebugLink has run,
// control comes back through those pointers: server events reach the debug handlers, while the
// link gets at the window, the mouse and the message pump through its hooks, some of which are the
// small adapters defined ahead of that function.
void WindowToRoom(int32_t windowX, int32_t windowY, int32_t* roomX, int32_t* roomY) {
    Window_PositionToRoom(windowX, windowY, roomX, roomY, true);
}

bool QuitRequested() { return g_Runner.quitReceived; }

// Here bringing the window to the front is showing and raising it.
void BringWindowToFront() {
    WindowBackend* window = g_MainWindow.mainWindow;
    // The null test comes first, so the fullscreen state is queried only when there is a window.
    if (window == nullptr || Window_IsFullscreen()) return;
    window->ShowWindow();
    window->Raise();
}

}  // namespace

void Runner_ConnectDebugLink() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.debugUpdate, standIns.debugUpdate, Debug_Update);
    Run_InstallService(s.debuggerPaused, standIns.debuggerPaused, Debug_IsPaused);
    Run_InstallService(s.debuggerWaiting, standIns.debuggerWaiting, Debug_IsWaiting);

    // Starts from the current hooks and writes the changed copy back, so entries other than these
    // three keep what was set before.
    NetworkHooks hooks = Network_Hooks();
    hooks.debugPacket = Debug_OnClientPacket;
    hooks.debuggerConnected = Debug_OnClientLogin;
    hooks.debuggerDisconnected = Debug_OnClientDisconnect;
    Network_SetHooks(&hooks);

    DebugLinkHooks link{};
    link.mouseLeftDown = IO_LiveMouseLeft;
    link.windowToRoom = WindowToRoom;
    link.processMessages = Platform_ProcessMessages;
    link.quitRequested = QuitRequested;
    link.bringWindowToFront = BringWindowToFront;
    // Wraps the member call as a hook; instance is dereferenced directly, so it must not be null.
    link.collisionPoint = [](CInstance* instance, float x, float y, bool precise) {
        return instance->CollisionPoint(x, y, precise);
    };
    Debug_SetLinkHooks(&link);
    Debug_SetFramePacingFlag(&g_RunFrame.pacingEnabled);
    Debug_InstallGameDataEntries();
    Debug_InstallCommandEntries();
}
