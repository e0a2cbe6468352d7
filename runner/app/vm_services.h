// The start-up step "VM Init": gives the script runtime's error path what it
// needs of start-up (command-line switches, game options, the quit request,
// the exit code and shutdown) and starts the runtime. Main thread.
#pragma once

// Installs the runtime's runner hooks, then VM_Init, then the asset-name hook
// of value text. Called by the start-up sequence once per pass.
void Runner_InitVM();
// The last shutdown step of a pass: the asset-name hook removed, VM_Shutdown
// and the runner hooks removed.
void Runner_ShutdownVM();
