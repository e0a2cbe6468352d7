// The platform layer's hooks into start-up, shutdown and the registration of
// the platform family. This desktop platform has nothing to add at any of
// them; they are called where a platform with work would do it.
#pragma once

// Late in early start-up, after the temporary folder and the high-score
// table are set up.
void Platform_EarlyInitHook();
// Last in the runner's shutdown.
void Platform_ShutdownHook();
// First in the platform family's registration.
void Platform_RegisterHook();
