// Connects the rollback library to the window.
#include "runner/app/rollback_startup.h"

#include "runner/rollback/rollback_log.h"
#include "runner/window/window.h"

void Runner_ConnectRollback() { Rollback_Hooks().messageBox = Platform_MessageBoxTitled; }
