// Selection of the window backend: the one active backend of the process,
// which the runner's window code talks to. Until a backend is installed the
// null backend is active, so callers never meet a missing backend.
#pragma once

#include <memory>

#include "platform/window/window_backend.h"

// Makes a backend; null when it cannot start (the factory logs why).
using WindowBackendFactory = std::unique_ptr<WindowBackend> (*)();

// The active backend; the null backend until one is installed. Main thread.
WindowBackend& PlatformWindow_Backend();
// True once a backend has been installed or started (tests install theirs).
bool PlatformWindow_IsInstalled();
// Makes the given backend the active one (null: back to the built-in null
// backend, not installed). The previous backend is destroyed.
void PlatformWindow_Install(std::unique_ptr<WindowBackend> backend);
// Starts a backend with the factory and installs it; when the factory gives
// nothing, logs a line and installs a fresh null backend. Returns the active
// backend.
WindowBackend& PlatformWindow_Start(WindowBackendFactory factory, const char* name);
