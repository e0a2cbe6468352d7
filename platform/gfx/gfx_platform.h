// Selection of the graphics backend and device creation. The runner creates
// its device here; the backend is the one installed at start-up (the OpenGL
// backend in the real runner), and when it cannot make a device the null
// device is made instead, with a log line, so drawing code never meets a
// missing device.
#pragma once

#include <memory>

#include "platform/gfx/gfx_device.h"

// Makes a device of the backend, or null (after logging why).
using GfxDeviceFactory = std::unique_ptr<GfxDevice> (*)();

// Installs the factory that PlatformGfx_CreateDevice tries first (null: only
// the null device). name is for log lines and must outlive the process.
// Main thread.
void PlatformGfx_SetFactory(GfxDeviceFactory factory, const char* name);

// Creates a device at the first of the asked feature levels it can give
// (`obtained` receives it when not null). The installed backend is tried; when
// it gives no device the null device is used. GFX_E_INVALIDARG without
// levels; GFX_ERROR_UNSUPPORTED when no asked level can be given. Main thread.
GfxResult PlatformGfx_CreateDevice(GfxDriverType driver, const GfxFeatureLevel* levels,
                                   uint32_t levelCount, std::unique_ptr<GfxDevice>* device,
                                   GfxFeatureLevel* obtained);
