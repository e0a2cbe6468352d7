// This platform's start-up, shutdown and registration hooks: nothing to do.
#include "runner/app/platform_hooks.h"

void Platform_EarlyInitHook() {}
void Platform_ShutdownHook() {}
void Platform_RegisterHook() {}
