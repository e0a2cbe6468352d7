// The input layer's place in a run: its handlers in the window's table and
// the window's pointer table handed to it, its hooks into the window and the
// message pump, and its per-frame services. Main thread only.
#pragma once

// Installs the window's input handlers, the pointer table, the input hooks
// and the frame's input services. Early start-up, before the window opens.
void Runner_ConnectInput();

// PrepareGame's gamepad step: the game-controller backend (SDL's, else the
// null one with a log line) and the XInput and DirectInput layers over it.
bool Runner_StartGamepads();
