// Connecting the debug overlay to the run.
#pragma once

#include "runner/imgui/flex_panel_view.h"

// The overlay's state words from the command line and the options file.
void Runner_ApplyDebugOverlayOptions();
// The overlay's frame steps, console log, typed characters, input capture
// and fps_real. Called once the input and dialog windows are connected.
void Runner_ConnectDebugOverlay();
// The overlay's state back at its start (the run is over).
void Runner_ResetDebugOverlay();
// The FlexPanel window's hooks onto the flex panel node table.
FlexPanelViewHooks Runner_FlexPanelViewHooks();
