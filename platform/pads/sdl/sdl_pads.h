// The SDL2 game-controller backend: Xbox-family controllers through
// SDL_GameController as XInput pads, every other one through SDL_Joystick
// as a DirectInput device.
#pragma once

#include <memory>

#include "platform/pads/pads_backend.h"

// Starts SDL's joystick and game-controller subsystems; null (with a log
// line) when they cannot start.
std::unique_ptr<PadsBackend> SdlPads_CreateBackend();
