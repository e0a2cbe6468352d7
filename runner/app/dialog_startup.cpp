// Connecting the dialog windows and their ImGui layer to the run.
#include "runner/app/dialog_startup.h"

#include "runner/dialog/dialog_windows.h"
#include "runner/imgui/imgui_layer.h"
#include "runner/window/window.h"

void Runner_ConnectDialogWindows() {
    Window_SetEventObserver(ImGuiLayer_OnWindowEvent);
    DialogWindows_Install();
    // The debug overlay's start-up installs the capture of the keyboard and
    // mouse for both.
}
