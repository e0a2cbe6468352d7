// Connecting the debugger link to the main loop, the servers, the error path
// and the window.
#pragma once

// Installs the link's per-frame service and the paused and waiting answers
// in the run services (into their stand-ins only), the servers' debugger
// hooks, the link's hooks for mouse, window and message pump, and the main
// loop's pacing flag. Early start-up, after the network.
void Runner_ConnectDebugLink();
