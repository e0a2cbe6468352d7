// The SDL2 capture back end: SDL's recording devices by name, each opened
// with a queue that SDL's audio thread fills and the capture thread drains.
#pragma once

#include "runner/audio/device/al_capture_backend.h"

// The back end's table, for PlatformAudio_InstallCapture.
const ALCaptureBackend& SdlCapture_Backend();
