// The graphics device's place in a run: made on the main window at the
// start-up step "Init Graphics", driven by the frame's begin and present
// services, and released at shutdown. A window backend that opens no real
// window (the null backend of unit tests) gets no device at all unless asked
// for the null device, and every step then does nothing. Main thread only.
#pragma once

#include <cstdint>

// Makes the device on the main window with the window's client size and the
// header's option word as screen flags, and points the frame's graphics
// services at it. True, with or without a device (without a real window no
// device is made; a backend that cannot start falls back to the null
// device); false only when the display could not be made.
bool Runner_StartGraphics(uint32_t screenFlags);
// The start-up step "Start Frame": the first frame is begun. Nothing
// without a device.
void Runner_GraphicsStartFrame();
// Shutdown: every texture, shader object and render target, then the device
// and its swap chain; the device layer's backend is forgotten.
void Runner_ShutdownGraphics();
// Gives a window of the null backend the null graphics device (with its
// record of draws) instead of none; off at start. Harness runs that watch
// the drawing.
void Runner_SetNullWindowDevice(bool on);
// True while the runner holds a device.
bool Runner_HasGraphicsDevice();
