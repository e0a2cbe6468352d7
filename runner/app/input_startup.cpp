// Connects the input layer to the window, the message pump and the frame.
// The window owns the pointer table; the input layer reads and writes it
// through IO_SetPointerTable, so both see one table.
#include "runner/app/input_startup.h"

#include "runner/app/process_services.h"
#include "runner/app/run_services.h"
#include "runner/app/window.h"
#include "runner/app/window_input.h"
#include "runner/input/input_events.h"
#include "runner/input/input_hooks.h"
#include "runner/input/input_messages.h"
#include "runner/input/input_state.h"
#include "runner/input/virtual_keys.h"

namespace {

void WindowClientSize(int32_t* width, int32_t* height) {
    WindowBackend* window = g_MainWindow.mainWindow;
    const WindowPoint size = window ? window->GetClientSize() : WindowPoint{};
    *width = window ? size.x : 0;
    *height = window ? size.y : 0;
}

// The window's table copies the input layer's handlers; the two rows it has
// beyond them (gamepad slots, device changes) belong to the gamepads.
WindowInputHandlers MakeWindowHandlers() {
    const InputWindowHandlers& input = Input_WindowHandlers();
    WindowInputHandlers handlers = Window_GetInputHandlers();
    handlers.onKeyDown = input.onKeyDown;
    handlers.onKeyUp = input.onKeyUp;
    handlers.onChar = input.onChar;
    handlers.onMouseButtonDown = input.onMouseButtonDown;
    handlers.onMouseButtonUp = input.onMouseButtonUp;
    handlers.onMouseMove = input.onMouseMove;
    handlers.onWheelAmounts = input.onWheelAmounts;
    handlers.onWheelUp = input.onWheelUp;
    handlers.onWheelDown = input.onWheelDown;
    handlers.clearKeyboardState = input.clearKeyboardState;
    handlers.clearMouseDevice = input.clearMouseDevice;
    handlers.onPointerDevice = input.onPointerDevice;
    return handlers;
}

}  // namespace

void Runner_ConnectInput() {
    Window_SetInputHandlers(MakeWindowHandlers());
    IO_SetPointerTable(g_PointerSlots);

    InputHooks hooks = IO_GetHooks();
    hooks.processMessages = Platform_ProcessMessages;
    hooks.windowSize = WindowClientSize;
    IO_SetHooks(hooks);

    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.copyPointerState, standIns.copyPointerState, IO_TakePointerSnapshot);
    Run_InstallService(s.updateInput, standIns.updateInput, IO_Update);
    Run_InstallService(s.endFrameInput, standIns.endFrameInput, VirtualKey_Draw);
    Run_InstallService(s.clearInput, standIns.clearInput, IO_ClearAll);
    Run_InstallService(s.updatePhases[RUN_PHASE_KEYBOARD], standIns.updatePhases[RUN_PHASE_KEYBOARD],
                       Event_KeyboardDispatch);
    Run_InstallService(s.updatePhases[RUN_PHASE_MOUSE], standIns.updatePhases[RUN_PHASE_MOUSE],
                       Event_MouseDispatch);
    InputEventHooks eventHooks = IO_GetEventHooks();
    eventHooks.windowVisible = [] { return g_MainWindow.visible; };
    IO_SetEventHooks(eventHooks);
}
