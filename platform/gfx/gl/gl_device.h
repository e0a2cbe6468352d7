// The OpenGL 3.3 core backend's factory. OpenGL itself stays inside this
// folder; callers see only the GfxDevice contract.
#pragma once

#include <memory>

#include "platform/gfx/gfx_device.h"

class WindowBackend;

// Choices for an OpenGL device.
struct GlGfxOptions {
    // Uses the vertex epilogue (y and z rewritten in every vertex shader and
    // the front face reversed) even when the driver offers clip control; for
    // tests of that path.
    bool forceNoClipControl = false;
};

// Makes a device in an OpenGL 3.3 core context created on the window's open
// window (WindowBackend::CreateGLContext); null, with a log line giving the
// reason, when there is no window or no such context. The window must stay
// open while the device lives.
std::unique_ptr<GfxDevice> GlGfx_CreateDevice(WindowBackend& window,
                                              const GlGfxOptions& options = {});

// A GfxDeviceFactory over the active window backend (window_platform.h).
std::unique_ptr<GfxDevice> GlGfx_CreateDeviceForActiveWindow();
