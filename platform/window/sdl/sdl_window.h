// The SDL2 window backend's factory. SDL itself stays inside this folder;
// callers see only the WindowBackend contract.
#pragma once

#include <memory>

#include "platform/window/window_backend.h"

// Starts SDL's video subsystem and returns the SDL backend, or null (with a
// log line giving SDL's reason) when SDL cannot start; usable as a
// WindowBackendFactory. With SDL_VIDEODRIVER=offscreen it runs without a
// display.
std::unique_ptr<WindowBackend> SdlWindow_CreateBackend();
