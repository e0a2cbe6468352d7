// Connecting the debug overlay to the run.
#include "runner/app/debug_overlay_startup.h"

#include "runner/debug/debug_overlay_state.h"
#include "runner/dialog/dialog_windows.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/imgui/builtins_debug_views.h"
#include "runner/imgui/debug_overlay.h"
#include "runner/imgui/debug_views.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/input/gamepad.h"
#include "runner/input/input_events.h"
#include "runner/input/input_hooks.h"
#include "runner/ui/flex_panel.h"
#include "runner/ui/flex_panel_struct.h"
#include "runner/vm/console.h"

namespace {

// The game's keyboard and mouse events wait while a dialog window or the
// open overlay has them.
bool WantKeyboard() {
    return DialogWindows_WantKeyboard() || DebugOverlay_WantsKeyboard();
}
bool WantMouse() {
    return DialogWindows_WantMouse() || DebugOverlay_WantsMouse();
}

// The overlay navigates with the runner's own pad table.
int32_t PadSlots() {
    return Gamepad_Count();
}
bool PadConnected(int32_t slot) {
    const Gamepad* pad = Gamepad_Get(slot);
    // A slot for which Gamepad_Get gives null counts as not connected; the two readers below
    // answer false and 0.0 for it.
    return pad != nullptr && pad->IsConnected();
}
bool PadButton(int32_t slot, int32_t input) {
    const Gamepad* pad = Gamepad_Get(slot);
    return pad != nullptr && pad->ButtonDown(input);
}
float PadAxis(int32_t slot, int32_t input) {
    const Gamepad* pad = Gamepad_Get(slot);
    return pad != nullptr ? pad->AxisValue(input) : 0.0f;
}

// The FlexPanel window's tree lives in the flex panel node table.
YGNodeRef FlexCreateNode() {
    return FlexPanel_CreateNode(nullptr);
}
void FlexDeleteTree(YGNodeRef node) {
    FlexPanel_DeleteNode(node, true);
}
const char* FlexLastStyleError() {
    // Hands out the string's own buffer, not a copy, so the pointer is good only while that string
    // lives unchanged.
    return FlexPanel_LastStyleError().c_str();
}

}  // namespace

// Creation, deletion and the style error go through the wrappers above, which fix an argument or
// convert the result; the other three hooks point straight at flex panel functions.
FlexPanelViewHooks Runner_FlexPanelViewHooks() {
    FlexPanelViewHooks flex;
    flex.createNode = FlexCreateNode;
    flex.nodeById = FlexPanel_NodeById;
    flex.nodeId = FlexPanel_GetNodeId;
    flex.deleteTree = FlexDeleteTree;
    flex.structToNode = FlexPanel_StructToNode;
    flex.lastStyleError = FlexLastStyleError;
    return flex;
}

void Runner_ApplyDebugOverlayOptions() {
    g_DebugOverlayFlags = g_CommandLineOptions.debugOverlayMasks[0];
    g_DebugOverlayCollapsed = g_CommandLineOptions.debugOverlayMasks[1];
}

void Runner_ConnectDebugOverlay() {
    DebugOverlay_Install();
    DebugOverlayPadReader pads;
    pads.slotCount = PadSlots;
    pads.connected = PadConnected;
    pads.button = PadButton;
    pads.axis = PadAxis;
    DebugOverlay_SetPadReader(pads);
    FlexPanelView_SetHooks(Runner_FlexPanelViewHooks());
    Console_SetOutputCallback(DebugOverlay_LogHook);
    // Copy, change one entry, write back: starting from an empty InputHooks would drop hooks set
    // earlier. The event hooks below are handled the same way for the same reason.
    InputHooks hooks = IO_GetHooks();
    hooks.debugOverlayChar = DebugOverlay_AddInputCharacter;
    IO_SetHooks(hooks);
    InputEventHooks eventHooks = IO_GetEventHooks();
    // Both gates ask the dialog windows as well as the overlay. Pointing them at the overlay alone
    // would let game events through while a dialog holds the keyboard or mouse.
    eventHooks.overlayWantsKeyboard = WantKeyboard;
    eventHooks.overlayWantsMouse = WantMouse;
    IO_SetEventHooks(eventHooks);
}

void Runner_ResetDebugOverlay() {
    // Cleared only while it is still the overlay's own hook, so an output callback installed by
    // other code in the meantime stays.
    if (Console_OutputCallback() == DebugOverlay_LogHook) Console_SetOutputCallback(nullptr);
    DebugOverlay_ResetState();
    DebugOverlay_ResetWindows();
    DebugViews_Reset();
    Builtins_DebugViews_Reset();
    DebugOverlay_SetPadReader(DebugOverlayPadReader{});
}
