// Start-up wiring of the extension packages: the name lookup and calls by
// id for the runtime, and the initialisation and finalisation passes of the
// game's start and end.
#pragma once

// Installs the extension lookup of Function_FindByName, the extension call
// hooks, the services the runner interface record reaches above the
// extension area (message box, sprite downloads) and the two run services.
// Early start-up.
void Runner_ConnectExtensions();
