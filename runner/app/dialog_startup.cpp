// Connecting the dialog windows and their ImGui layer to the run.
#include "runner/app/dialog_startup.h"

#include "runner/dialog/dialog_windows.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/input/input_events.h"
#include "runner/window/window.h"

void Runner_ConnectDialogWindows() {
    Window_SetEventObserver(ImGuiLayer_OnWindowEvent);
    DialogWindows_Install();
    InputEventHooks hooks = IO_GetEventHooks();
    hooks.overlayWantsKeyboard = DialogWindows_WantKeyboard;
    hooks.overlayWantsMouse = DialogWindows_WantMouse;
    IO_SetEventHooks(hooks);
}
