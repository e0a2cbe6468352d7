// The display state the device files share: the device and swap chain they
// own, the back buffer, the flags the swap chain was made with, and the
// frame bookkeeping. Main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/gfx/gfx_device.h"

struct GRDisplayState {
    std::unique_ptr<GfxDevice> device;
    GfxFeatureLevel featureLevel = GfxFeatureLevel::Level_9_1;
    bool ready = false;

    std::unique_ptr<GfxSwapChain> swapChain;
    uint64_t swapChainMonitor = 0;
    bool legacyApi = false;
    bool swapChainVSync = false;
    uint32_t swapChainFlags = 0;
    bool recreateRequested = false;
    GfxTexture2D* backBuffer = nullptr;  // owned by the swap chain
    std::unique_ptr<GfxRenderTargetView> backBufferView;
    int swapChainWidth = 0;
    int swapChainHeight = 0;
    int backBufferWidth = 0;  // the requested back-buffer size
    int backBufferHeight = 0;
    bool tearingSupported = false;

    uint32_t screenFlags = 0;
    uint32_t sampleSupportMask = 0;  // bits 2, 4, 8, 16
    int multisampleLevel = 0;

    int displayWidth = 0;
    int displayHeight = 0;
    GfxRect monitorRect;

    bool frameBegun = false;
    uint64_t framesBegun = 0;
    int frameParity = 0;
    int64_t presentDurationUs = 0;
    bool verbose = false;
};

// The one display state.
GRDisplayState& GR_Display();

// Logs a verbose line (only with verbose swap-chain logging on).
void GR_LogVerbose(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Releases the swap chain with its back-buffer view, forgetting its monitor,
// legacy flag, vsync and flags.
void GR_ReleaseSwapChain();
// Releases every object made on the device (the device stays).
void GR_ReleaseDeviceObjects();
// Makes the white texture, engine target, built-in pairs and shader objects
// on a new device and marks every state for sending.
void GR_CreateDeviceObjects();
