// Selection of the game-controller backend: the one active backend of the
// process. Until one is installed the null backend is active, so callers
// never meet a missing backend.
#pragma once

#include <memory>

#include "platform/pads/pads_backend.h"

// Makes a backend; null when it cannot start (the factory logs why).
using PadsBackendFactory = std::unique_ptr<PadsBackend> (*)();

// The active backend; the null backend until one is installed. Main thread.
PadsBackend& PlatformPads_Backend();
// True once a backend has been installed or started (tests install theirs).
bool PlatformPads_IsInstalled();
// Makes the given backend the active one (null: back to the built-in null
// backend, not installed). The previous backend is destroyed.
void PlatformPads_Install(std::unique_ptr<PadsBackend> backend);
// Starts a backend with the factory and installs it; when the factory gives
// nothing, logs a line and installs a fresh null backend.
PadsBackend& PlatformPads_Start(PadsBackendFactory factory, const char* name);
