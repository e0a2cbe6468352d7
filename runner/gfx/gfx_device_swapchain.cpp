// The swap chain and the window it presents to: creation, the decision to
// rebuild rather than resize it, and the resets of the window and back
// buffer that the main loop asks for.
#include <algorithm>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/gfx/present.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/viewport.h"

namespace {

// What the settings ask for, as opposed to the host's exclusiveFullscreen, where CreateSwapChain
// records what was really obtained.
bool ExclusiveWanted() {
    const GraphicsHost& h = GR_Host();
    return *h.fullscreen && !*h.borderlessFullscreen;
}

uint32_t BufferFlags(uint32_t screenFlags) {
    GRDisplayState& d = GR_Display();
    uint32_t flags = GFX_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    // Tearing needs every one of these at once: not in exclusive fullscreen, no legacy present,
    // allowed, supported by the adapter, and vsync off.
    if (!*GR_Host().exclusiveFullscreen && !(screenFlags & SCREEN_FLAG_LEGACY_PRESENT) && GR_TearingAllowed() &&
        d.tearingSupported && !g_Sync)
        flags |= GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    return flags;
}

void Report(GfxResult hr, const char* call) {
    // Status codes that count as success, such as an occluded window, pass silently. The file and
    // line given are those of this helper, so the call text is what identifies the failing call.
    if (GfxFailed(hr)) GR_ReportHResult(hr, call, __FILE__, __LINE__);
}

// Finds the output the window is on and the display size.
GfxOutput* FindOutput() {
    GRDisplayState& d = GR_Display();
    GfxOutput* output = nullptr;
    // Takes output 0 of the adapter. Without one, the first display of the window code supplies
    // the size and rectangle: a 1280x1024 display at x 1920, y 0 gives {1920, 0, 3200, 1024}. With
    // no display either, the old values stay.
    if (GfxFailed(g_pDevice->Adapter().EnumOutputs(0, &output)) || !output) {
        GR_LogVerbose("No DXGI output found; using the primary screen size\n");
        std::vector<DisplayInfo> displays = PlatformWindow_Backend().GetDisplays();
        if (!displays.empty()) {
            const DisplayInfo& p = displays[0];
            d.displayWidth = p.width;
            d.displayHeight = p.height;
            d.monitorRect = {p.x, p.y, p.x + p.width, p.y + p.height};
        }
        return nullptr;
    }
    GfxOutputDesc desc;
    if (GfxSucceeded(output->GetDesc(&desc))) {
        d.monitorRect = desc.desktopCoordinates;
        d.displayWidth = desc.desktopCoordinates.right - desc.desktopCoordinates.left;
        d.displayHeight = desc.desktopCoordinates.bottom - desc.desktopCoordinates.top;
        // Remembered so that GR_NeedsSwapChainRecreate can tell when the window has moved to
        // another monitor.
        d.swapChainMonitor = desc.monitor;
        GR_LogVerbose("Restricting swap chain to output 0 (monitor %llu)\n",
                      static_cast<unsigned long long>(desc.monitor));
    }
    return output;
}

// Binds the new back buffer alone, sets the viewport to it and clears it.
void BindBackBuffer() {
    GRDisplayState& d = GR_Display();
    GfxResult hr = d.swapChain->GetBuffer(0, &d.backBuffer);
    if (GfxFailed(hr) || !d.backBuffer) {
        Report(hr, "g_SwapChain->GetBuffer");
        d.backBuffer = nullptr;
        return;
    }
    hr = g_pDevice->CreateRenderTargetView(d.backBuffer, nullptr, &d.backBufferView);
    if (GfxFailed(hr)) {
        Report(hr, "GR_D3D_Device->CreateRenderTargetView");
        return;
    }
    const GfxTexture2DDesc& desc = d.backBuffer->Desc();
    // The size is read from the buffer itself and replaces the requested one that CreateSwapChain
    // stored beforehand.
    d.swapChainWidth = int(desc.width);
    d.swapChainHeight = int(desc.height);
    GR_SetBackBufferView(d.backBufferView.get(), d.swapChainWidth, d.swapChainHeight);
    GfxViewport vp{0, 0, float(desc.width), float(desc.height), 0, 1};
    g_pContext->RSSetViewports(1, &vp);
    GR_LogVerbose("Setting viewport to %d by %d\n\n", d.swapChainWidth, d.swapChainHeight);
    GfxRenderTargetView* views[1] = {d.backBufferView.get()};
    g_pContext->OMSetRenderTargets(1, views, nullptr);
    const float black[4] = {0, 0, 0, 1};
    g_pContext->ClearRenderTargetView(d.backBufferView.get(), black);
    GR_ResetFrameStatistics();
    *GR_Host().sizeRequestWidth = -1;
    *GR_Host().sizeRequestHeight = -1;
}

// Drops every hold on the back buffer, first the binding and the shared view pointer, then the
// view itself. DXGI refuses to resize buffers that are still referenced, so this has to come
// before ResizeBuffers.
void ForgetBackBuffer() {
    GRDisplayState& d = GR_Display();
    g_pContext->OMSetRenderTargets(0, nullptr, nullptr);
    GR_SetBackBufferView(nullptr, 0, 0);
    d.backBufferView.reset();
    d.backBuffer = nullptr;
}

}  // namespace

// Compares the live swap chain with the current settings; true means that resizing is not enough.
// Without a swap chain it answers false, since CreateSwapChain then makes one anyway.
bool GR_NeedsSwapChainRecreate(uint32_t screenFlags) {
    GRDisplayState& d = GR_Display();
    if (!d.swapChain) return false;
    if (g_Sync != d.swapChainVSync) {
        Core_OutputPrintf("VSync setting changed (was: %d, want: %d) - need to recreate swap chain\n",
                          int(d.swapChainVSync), int(g_Sync));
        return true;
    }
    if (screenFlags != d.swapChainFlags) {
        Core_OutputPrintf("Screen flags changed (was: 0x%08X, want: 0x%08X) - need to recreate swap chain\n",
                          d.swapChainFlags, screenFlags);
        return true;
    }
    bool exclusive = ExclusiveWanted();
    bool current = false;
    // The real state is asked for, not a remembered one. If exclusive fullscreen was refused or
    // lost while still wanted, the mismatch forces a rebuild, and so another attempt, at the next
    // CreateSwapChain.
    d.swapChain->GetFullscreenState(&current);
    if (current != exclusive) {
        Core_OutputPrintf("Fullscreen state changed (was: %d, want: %d) - need to recreate swap chain\n",
                          int(current), int(exclusive));
        return true;
    }
    // A chain made by the fallback in CreateSwapChain also counts as legacy. When neither reason
    // for legacy holds, it is rebuilt at the next call, which tries the normal path again.
    bool needLegacy = exclusive || (screenFlags & SCREEN_FLAG_LEGACY_PRESENT);
    if (needLegacy != d.legacyApi) {
        Core_OutputPrintf("Swapchain API type changed (was legacy: %d, need legacy: %d) - need to recreate swap chain\n",
                          int(d.legacyApi), int(needLegacy));
        return true;
    }
    GfxOutput* output = nullptr;
    GfxResult hr = d.swapChain->GetContainingOutput(&output);
    // This one error asks for a rebuild; any other failure below keeps the chain, as nothing shows
    // that the monitor changed.
    if (hr == GFX_ERROR_NOT_CURRENTLY_AVAILABLE) {
        Core_OutputPrintf("Swap chain output not currently available (window spanning monitors?) - will recreate\n");
        return true;
    }
    if (GfxFailed(hr) || !output) {
        Core_OutputPrintf("Warning: GetContainingOutput failed with HRESULT 0x%08X\n", uint32_t(hr));
        return false;
    }
    GfxOutputDesc desc;
    return GfxSucceeded(output->GetDesc(&desc)) && desc.monitor != d.swapChainMonitor;
}

// Brings the swap chain to the given size: resizes it when the settings still match, otherwise
// destroys it and makes a new one. Either way it ends in BindBackBuffer, unless the device was
// removed or no chain could be made.
void CreateSwapChain(int width, int height, uint32_t screenFlags) {
    GRDisplayState& d = GR_Display();
    const GraphicsHost& host = GR_Host();
    // Stored before the early returns, so the requested size is kept even with no device or a
    // minimised window.
    d.backBufferWidth = width;
    d.backBufferHeight = height;
    d.swapChainWidth = width;
    d.swapChainHeight = height;
    if (!g_pDevice) return;
    if (host.windowMinimised && host.windowMinimised()) {
        GR_LogVerbose("Not recreating swapchain as current window is minimised\n");
        return;
    }
    if (width < 1 || height < 1) {
        Core_OutputPrintf("Not recreating swapchain as requested dimensions (%d) by (%d) are invalid\n", width, height);
        return;
    }
    bool legacyPresent = (screenFlags & SCREEN_FLAG_LEGACY_PRESENT) != 0;
    // The flip model needs at least two buffers; the discard effect used for legacy present makes
    // do with one.
    uint32_t bufferCount = legacyPresent ? 1 : 2;
    if (d.swapChain) {
        bool recreate = GR_NeedsSwapChainRecreate(screenFlags) || d.recreateRequested;
        // Cleared whichever way the decision went, so one request causes one rebuild at most.
        d.recreateRequested = false;
        if (!recreate) {
            ForgetBackBuffer();
            GR_LogVerbose("Resizing swap chain to %d by %d...\n", width, height);
            uint32_t flags = BufferFlags(screenFlags);
            GfxResult hr = d.swapChain->ResizeBuffers(bufferCount, uint32_t(width), uint32_t(height),
                                                      GfxFormat::B8G8R8A8_UNORM, flags);
            if (!ExclusiveWanted()) {
                d.swapChain->SetFullscreenState(false, nullptr);
                *host.exclusiveFullscreen = 0;
            } else {
                // An occluded result is a success code, so it is tested by name and treated as not
                // having reached fullscreen.
                GfxResult fs = d.swapChain->SetFullscreenState(true, nullptr);
                if (GfxFailed(fs) || fs == GFX_STATUS_OCCLUDED) {
                    Core_OutputPrintf("Couldn't set app to fullscreen (HRESULT: 0x%08X). Will try again later...\n",
                                      uint32_t(fs));
                    *host.exclusiveFullscreen = 0;
                } else {
                    Core_OutputPrintf("Successfully set fullscreen state during resize\n");
                    *host.exclusiveFullscreen = 1;
                }
                // Changing the fullscreen state calls for the buffers to be resized again
                // afterwards. The result of this second call replaces the first one in the checks
                // below.
                hr = d.swapChain->ResizeBuffers(bufferCount, uint32_t(width), uint32_t(height),
                                                GfxFormat::B8G8R8A8_UNORM, flags);
            }
            // The old chain is of no use once the device is gone, so recreation takes over and
            // nothing of the chain is recorded or bound here.
            if (hr == GFX_ERROR_DEVICE_REMOVED) {
                GR_RecreateDevice();
                return;
            }
            Report(hr, "g_SwapChain->ResizeBuffers");
            d.swapChainVSync = g_Sync;
            d.swapChainFlags = screenFlags;
            BindBackBuffer();
            return;
        }
        GR_LogVerbose("Destroying swap chain for recreation\n");
        // DXGI does not allow a swap chain to be released while it is fullscreen, so it goes back
        // to windowed first.
        bool inFullscreen = false;
        d.swapChain->GetFullscreenState(&inFullscreen);
        if (inFullscreen) {
            GR_LogVerbose("Exiting fullscreen before destroying swap chain\n");
            d.swapChain->SetFullscreenState(false, nullptr);
        }
        ForgetBackBuffer();
        // Direct3D 11 destroys objects lazily; flushing once the view is gone lets the old buffers
        // really go before a new chain is made for the same window.
        g_pContext->Flush();
        GR_ReleaseSwapChain();
    }

    // The only unbinding when there was no chain before; after a rebuild it finds nothing left to
    // drop.
    ForgetBackBuffer();
    g_pContext->Flush();
    GfxAdapter& adapter = g_pDevice->Adapter();
    GfxAdapterDesc adapterDesc;
    Report(adapter.GetDesc(&adapterDesc), "pDXGIAdapter->GetDesc");

    // Asked anew for each chain, and before BufferFlags below, which reads it.
    d.tearingSupported = false;
    if (legacyPresent) {
        Core_OutputPrintf("DXGI_FEATURE_PRESENT_ALLOW_TEARING is not supported when using DXGI_SWAP_EFFECT_DISCARD - "
                          "frame rate may be capped to monitor refresh rate\n");
    } else {
        bool tearing = false;
        d.tearingSupported = GfxSucceeded(adapter.CheckTearingSupport(&tearing)) && tearing;
        GR_LogVerbose("Tearing is %ssupported\n", d.tearingSupported ? "" : "not ");
    }
    // Runs after the old chain is released, because that release forgets the monitor recorded
    // here.
    GfxOutput* output = FindOutput();

    bool exclusive = ExclusiveWanted();
    // Two separate matters: this picks the creation call, while legacyPresent picks the swap
    // effect. Exclusive fullscreen without legacy present therefore takes the legacy call but
    // still flips between two buffers.
    bool legacy = exclusive || legacyPresent;
    GfxSwapChainDesc desc;
    desc.width = uint32_t(width);
    desc.height = uint32_t(height);
    desc.format = GfxFormat::B8G8R8A8_UNORM;
    desc.bufferCount = bufferCount;
    desc.swapEffect = legacyPresent ? GfxSwapEffect::Discard : GfxSwapEffect::FlipSequential;
    desc.flags = GFX_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
    if (!legacy && (BufferFlags(screenFlags) & GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING)) {
        Core_OutputPrintf("Adding DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING to swap chain flags\n");
        desc.flags |= GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING;
    }
    *host.exclusiveFullscreen = 0;
    GfxResult hr;
    if (legacy) {
        // Exclusive fullscreen is asked for after creation; a device that
        // cannot give it keeps the window as it is.
        hr = adapter.CreateSwapChain(desc, nullptr, &d.swapChain);
        Report(hr, "pDXGIFactory->CreateSwapChain (legacy fallback)");
        if (GfxSucceeded(hr) && exclusive) {
            GfxResult fs = d.swapChain->SetFullscreenState(true, output);
            if (GfxSucceeded(fs) && fs != GFX_STATUS_OCCLUDED) {
                Core_OutputPrintf("Successfully entered fullscreen via SetFullscreenState\n");
                *host.exclusiveFullscreen = 1;
            } else {
                Core_OutputPrintf("Couldn't set app to fullscreen (HRESULT: 0x%08X). Will try again later...\n",
                                  uint32_t(fs));
            }
        }
        d.legacyApi = true;
    } else {
        hr = adapter.CreateSwapChain(desc, output, &d.swapChain);
        d.legacyApi = false;
        if (GfxFailed(hr)) {
            Core_OutputPrintf("CreateSwapChainForHwnd failed with HRESULT 0x%08X, falling back to legacy "
                              "CreateSwapChain API\n",
                              uint32_t(hr));
            // The second attempt asks for less: no tearing and no restriction to one output.
            desc.flags &= ~GFX_SWAP_CHAIN_FLAG_ALLOW_TEARING;
            hr = adapter.CreateSwapChain(desc, nullptr, &d.swapChain);
            Report(hr, "pDXGIFactory1->CreateSwapChain (fallback after CreateSwapChainForHwnd failure)");
            d.legacyApi = true;
        }
    }
    // Without a chain, the recorded vsync and screen flags are left alone and no back buffer is
    // bound.
    if (!d.swapChain) return;
    // Keeps DXGI from switching to fullscreen by itself on Alt+Enter, so the state changes through
    // the settings.
    adapter.MakeWindowAssociation(GFX_MWA_NO_ALT_ENTER);
    // The values this chain was made with, against which GR_NeedsSwapChainRecreate compares later
    // settings.
    d.swapChainVSync = g_Sync;
    d.swapChainFlags = screenFlags;
    BindBackBuffer();
}
