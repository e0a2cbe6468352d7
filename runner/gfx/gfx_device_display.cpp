// Device creation and release: the device through the device layer, the
// display made at start-up (device, swap chain, default textures, built-in
// shaders and states), device loss and rebuild, shutdown, and the host
// values the device code reads.
#include <cstdarg>
#include <cstdio>

#include "platform/gfx/gfx_platform.h"
#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/viewport.h"

namespace {

// The one display record, which the other device files reach through GR_Display.
GRDisplayState g_display;

// Private values behind host entries left null.
struct PrivateHostValues {
    // The request and saved sizes start at -1, meaning none, so nothing is pending until somebody
    // writes them.
    int32_t clientWidth = 640, clientHeight = 480;
    uint8_t hasFocus = 1, fullscreen = 0, exclusive = 0, borderless = 0;
    int32_t windowsShown = 0;
    int32_t savedWidth = -1, savedHeight = -1;
    int32_t resetCounter = 0;
    int32_t requestWidth = -1, requestHeight = -1, requestX = -1, requestY = -1;
    bool resizeRequest = false;
    int32_t timingMethod = 0;
    int32_t gameSpeed = 60;
    bool framePacing = true;
} g_private;

// After FillHost every value pointer here is set and can be read without a test. The call entries
// may still be null and are tested before each use.
GraphicsHost g_host;

template <typename T>
void Pick(T*& slot, T* given, T* fallback) {
    slot = given ? given : fallback;
}

// Kept as given, nulls included, so a caller can tell a wired entry from a private one.
GraphicsHost g_installedHost;

// Decides every entry afresh, so a second host does not inherit from the first: a value it leaves
// null goes back to the private one, with whatever was last written there. Values are not copied
// between the two places. A new value entry needs a private field and a Pick line here, or it
// stays null.
void FillHost(const GraphicsHost& given) {
    g_installedHost = given;
    PrivateHostValues& p = g_private;
    Pick(g_host.clientWidth, given.clientWidth, &p.clientWidth);
    Pick(g_host.clientHeight, given.clientHeight, &p.clientHeight);
    Pick(g_host.hasFocus, given.hasFocus, &p.hasFocus);
    Pick(g_host.fullscreen, given.fullscreen, &p.fullscreen);
    Pick(g_host.exclusiveFullscreen, given.exclusiveFullscreen, &p.exclusive);
    Pick(g_host.borderlessFullscreen, given.borderlessFullscreen, &p.borderless);
    Pick(g_host.windowsShown, given.windowsShown, &p.windowsShown);
    Pick(g_host.savedWindowedWidth, given.savedWindowedWidth, &p.savedWidth);
    Pick(g_host.savedWindowedHeight, given.savedWindowedHeight, &p.savedHeight);
    Pick(g_host.resetCounter, given.resetCounter, &p.resetCounter);
    Pick(g_host.sizeRequestWidth, given.sizeRequestWidth, &p.requestWidth);
    Pick(g_host.sizeRequestHeight, given.sizeRequestHeight, &p.requestHeight);
    Pick(g_host.positionRequestX, given.positionRequestX, &p.requestX);
    Pick(g_host.positionRequestY, given.positionRequestY, &p.requestY);
    Pick(g_host.resizeRequest, given.resizeRequest, &p.resizeRequest);
    Pick(g_host.timingMethod, given.timingMethod, &p.timingMethod);
    Pick(g_host.gameSpeed, given.gameSpeed, &p.gameSpeed);
    Pick(g_host.framePacing, given.framePacing, &p.framePacing);
    g_host.windowMinimised = given.windowMinimised;
    g_host.windowSizeUpdate = given.windowSizeUpdate;
    g_host.freeAllSurfaces = given.freeAllSurfaces;
    g_host.freeAllVertexBuffers = given.freeAllVertexBuffers;
    g_host.overlayFrameStart = given.overlayFrameStart;
    g_host.overlayFrameDraw = given.overlayFrameDraw;
    g_host.resetFrameTimeStats = given.resetFrameTimeStats;
    g_host.runIdleWork = given.runIdleWork;
    g_host.roomSize = given.roomSize;
    g_host.screenSizeChanged = given.screenSizeChanged;
    g_host.fitToMonitors = given.fitToMonitors;
}

// The host starts with every value private.
const bool g_hostFilled = (FillHost(GraphicsHost{}), true);

void FreeSurfaces() {
    if (g_host.freeAllSurfaces) g_host.freeAllSurfaces();
}

}  // namespace

GRDisplayState& GR_Display() { return g_display; }

void GR_SetHost(const GraphicsHost& host) { FillHost(host); }
const GraphicsHost& GR_InstalledHost() { return g_installedHost; }

const GraphicsHost& GR_Host() {
    (void)g_hostFilled;
    return g_host;
}

// Text beyond 1023 characters is cut off. It is printed through "%s" so that a percent sign in the
// finished text is not read as a format again.
void GR_LogVerbose(const char* format, ...) {
    if (!g_display.verbose) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Core_OutputPrintf("%s", text);
}

// Tries the hardware driver with all seven feature levels, then without the newest one, and turns
// to the software driver only when that fails. Only the last result is reported, so a hardware
// failure followed by a working software device counts as success.
void GR_CreateDevice() {
    g_DeviceRemovedReported = false;
    static const GfxFeatureLevel kLevels[] = {
        GfxFeatureLevel::Level_11_1, GfxFeatureLevel::Level_11_0, GfxFeatureLevel::Level_10_1,
        GfxFeatureLevel::Level_10_0, GfxFeatureLevel::Level_9_3,  GfxFeatureLevel::Level_9_2,
        GfxFeatureLevel::Level_9_1,
    };
    static const GfxDriverType kDrivers[] = {GfxDriverType::Hardware, GfxDriverType::Warp};
    GfxResult hr = GFX_E_FAIL;
    GfxDriverType used = GfxDriverType::Hardware;
    for (GfxDriverType driver : kDrivers) {
        hr = PlatformGfx_CreateDevice(driver, kLevels, 7, &g_display.device, &g_display.featureLevel);
        // A runtime without the newest level refuses the list that names it.
        if (hr == GFX_E_INVALIDARG)
            hr = PlatformGfx_CreateDevice(driver, kLevels + 1, 6, &g_display.device, &g_display.featureLevel);
        used = driver;
        if (GfxSucceeded(hr)) break;
    }
    GR_ReportHResult(hr, "", __FILE__, __LINE__);
    // Both pointers are left null on failure; the start-up and release code tests them to skip
    // work that needs a device.
    if (GfxFailed(hr) || !g_display.device) {
        g_display.device.reset();
        g_pDevice = nullptr;
        g_pContext = nullptr;
        return;
    }
    // Borrowed from g_display.device, so both must be set to null wherever that device is reset.
    g_pDevice = g_display.device.get();
    g_pContext = &g_pDevice->ImmediateContext();
    Core_OutputPrintf(used == GfxDriverType::Hardware ? "DirectX11: Using hardware device\n"
                                                      : "DirectX11: Using warp device\n");
}

bool GR_D3D_Init(int width, int height, uint32_t screenFlags) {
    GR_SetPortSize(width, height);
    bool ok = GR_D3D_CreateDisplay(width, height, screenFlags);
    Matrix4 identity = Matrix_Identity();
    GR_SetMatrix(MATRIX_WORLD, identity);
    RenderStateManager::SetDefaults();
    // Without a device only the matrix, the default states, the clear call and the view are gone
    // through.
    if (g_pDevice) {
        g_BaseTextureStage = 0;
        GR_D3D_ResetStateBlock();
        RenderStateManager::SetRenderState(RS_BLENDENABLE, 1);
        GR_SetTexture(0, nullptr);
        RenderStateManager::SetTextureInterpolation((screenFlags & SCREEN_FLAG_INTERPOLATE) != 0);
        GR_FlushVerts();
        RenderStateManager::ApplyAll();
    }
    GR_Clear(0, 1.0f, 0, 7);
    // Uses the back buffer's size, not the arguments, because a fullscreen start replaces the
    // requested size with the monitor's.
    if (g_pDevice) GR_SetViewport(0, 0, g_display.backBufferWidth, g_display.backBufferHeight);
    GR_SetView2D(0, 0, float(g_display.backBufferWidth), float(g_display.backBufferHeight), 0);
    if (g_host.resetFrameTimeStats) g_host.resetFrameTimeStats();
    return ok;
}

bool GR_D3D_CreateDisplay(int width, int height, uint32_t screenFlags) {
    // Fullscreen is exclusive unless the host has asked for borderless. The requested size is
    // saved before it is overwritten: 800 x 600 on a 1920 x 1080 monitor saves 800 x 600 and makes
    // the client area 1920 x 1080.
    bool wanted = (screenFlags & SCREEN_FLAG_FULLSCREEN) != 0;
    if (!wanted) {
        *g_host.fullscreen = 0;
        *g_host.exclusiveFullscreen = 0;
    } else {
        *g_host.fullscreen = 1;
        *g_host.exclusiveFullscreen = *g_host.borderlessFullscreen ? 0 : 1;
        *g_host.savedWindowedWidth = width;
        *g_host.savedWindowedHeight = height;
        GfxRect monitor = GR_GetMonitorRect();
        width = monitor.right - monitor.left;
        height = monitor.bottom - monitor.top;
        *g_host.clientWidth = width;
        *g_host.clientHeight = height;
    }
    // Multisampling starts off, since the supported levels are only measured further down.
    g_display.multisampleLevel = 0;
    g_Sync = (screenFlags & SCREEN_FLAG_VSYNC) != 0;

    // The order matters: the swap chain and device objects are made on the device, and the texture
    // limit follows from the feature level that creation found.
    GR_CreateDevice();
    CreateSwapChain(width, height, screenFlags);
    GR_SetMaxTextureSize(g_display.featureLevel);
    GR_CreateDeviceObjects();
    // Kept because GR_RecreateDevice and HandleDeviceLost rebuild the chain with the same flags.
    g_display.screenFlags = screenFlags;

    g_display.sampleSupportMask = 0;
    if (g_pDevice) {
        // A sample count is kept only when both the colour and the depth format support it. Each
        // count is a single bit, so the counts themselves form the mask: 2, 4 and 8 give 14.
        for (uint32_t samples : {2u, 4u, 8u, 16u}) {
            uint32_t colour = 0, depth = 0;
            g_pDevice->CheckMultisampleQualityLevels(GfxFormat::R8G8B8A8_UNORM, samples, &colour);
            g_pDevice->CheckMultisampleQualityLevels(GfxFormat::D24_UNORM_S8_UINT, samples, &depth);
            if (colour > 0 && depth > 0) g_display.sampleSupportMask |= samples;
        }
    }
    GraphicsResetM();
    return true;
}

// Run after every device creation. All states are marked dirty because a new device knows none of
// those sent to the old one, and ready is set last, once everything is in place. Without a device
// ready stays as it was.
void GR_CreateDeviceObjects() {
    if (!g_pDevice) return;
    GR_Texture_ResetDefaults();
    GR_VertexBuilder_Init();
    Shader_RecreateAll();
    GR_D3D_SetAllDirty();
    g_display.ready = true;
}

// Unbinds the targets and drops the back buffer's view before the chain, as both hold on to its
// buffer. The back buffer's width and height are left alone, because GR_RecreateDevice reads them
// afterwards to make the new chain.
void GR_ReleaseSwapChain() {
    if (g_pContext) g_pContext->OMSetRenderTargets(0, nullptr, nullptr);
    GR_SetBackBufferView(nullptr, 0, 0);
    g_display.backBufferView.reset();
    g_display.backBuffer = nullptr;
    g_display.swapChain.reset();
    g_display.swapChainMonitor = 0;
    g_display.legacyApi = false;
    g_display.swapChainVSync = false;
    g_display.swapChainFlags = 0;
}

// Must run while the device still exists; both callers reset the device only afterwards.
void GR_ReleaseDeviceObjects() {
    GR_Texture_ReleaseDefaults();
    GR_Texture_FlushAll(true);
    GR_ForgetStageTextures();
    GR_VertexBuilder_Release();
    Shader_ReleaseAll();
    GR_D3D_ReleaseStates();
}

// With a device present, the defaults, vertex builder and states are released here and again by
// GR_ReleaseDeviceObjects, so those three routines must bear being called twice in a row.
void GR_ReleaseDisplay() {
    GR_Texture_ReleaseDefaults();
    GR_VertexBuilder_Release();
    GR_D3D_ReleaseStates();
    GR_ReleaseSwapChain();
    if (g_display.device) {
        // Direct3D 11 puts off destroying objects that are still bound or queued; unbinding and
        // flushing lets them go before the device does.
        g_pContext->OMSetRenderTargets(0, nullptr, nullptr);
        g_pContext->Flush();
        FreeSurfaces();
        GR_ReleaseDeviceObjects();
        g_display.device.reset();
    }
    g_pDevice = nullptr;
    g_pContext = nullptr;
    g_display.ready = false;
    // A frame begun and never ended (a game stopped before its first frame
    // was shown) must not carry over: the next display's first frame binds
    // its own engine target.
    g_display.frameBegun = false;
    // Nor the pacing of the last frames: on a clock that starts again (a new
    // run in the same process) the next first frame would sleep until this
    // display's next present was due, and every reading of the clock (such
    // as the seed randomize takes from it) would move with it.
    GR_ResetPacingTimeline();
}

// Surfaces and vertex buffers live on the device and so go first. GR_ReleaseDisplay asks the host
// to free the surfaces again if there is a device, so that call must accept having nothing left to
// free.
void GR_Shutdown() {
    FreeSurfaces();
    if (g_host.freeAllVertexBuffers) g_host.freeAllVertexBuffers();
    GR_ReleaseDisplay();
}

// Tears down in the order chain, surfaces, device objects, device, then builds up again at the old
// size and flags. Surfaces are freed and not made again here, so their contents are lost.
void GR_RecreateDevice() {
    GR_ReleaseSwapChain();
    if (g_pContext) {
        g_pContext->OMSetRenderTargets(0, nullptr, nullptr);
        g_pContext->Flush();
    }
    FreeSurfaces();
    GR_ReleaseDeviceObjects();
    g_display.device.reset();
    g_pDevice = nullptr;
    g_pContext = nullptr;
    // Stays false if the new device can't be made, since GR_CreateDeviceObjects then returns
    // early.
    g_display.ready = false;
    GR_CreateDevice();
    CreateSwapChain(g_display.backBufferWidth, g_display.backBufferHeight, g_display.screenFlags);
    GR_CreateDeviceObjects();
}

// Sorts a failed result by how much must be rebuilt. Success and "still drawing" need nothing, and
// a failure not named here is only reported.
void HandleDeviceLost(GfxResult result) {
    if (GfxSucceeded(result)) return;
    // The device itself is gone, and everything made from it is useless.
    if (result == GFX_ERROR_DEVICE_REMOVED || result == GFX_ERROR_DEVICE_RESET) {
        GR_RecreateDevice();
    } else if (result == GFX_ERROR_INVALID_CALL) {
        GR_LogVerbose("HandleDeviceLost calling to CreateSwapChain at size %d %d focus %d\n",
                      g_display.backBufferWidth, g_display.backBufferHeight, int(*g_host.hasFocus));
        // Here the device is still good, so only the chain is made or resized, followed by the
        // engine target.
        CreateSwapChain(g_display.backBufferWidth, g_display.backBufferHeight, g_display.screenFlags);
        GR_RecreateEngineTarget();
    } else if (result != GFX_ERROR_WAS_STILL_DRAWING) {
        GR_ReportHResult(result, "", __FILE__, __LINE__);
    }
}

void GR_SetMultisampleLevel(int level) {
    // The list is needed besides the mask: with a mask of 14, level 6 would pass the bit test
    // although it is no sample count. With that mask 8 is kept, while 16 and 6 both give 0.
    bool supported = level == 2 || level == 4 || level == 8 || level == 16;
    g_display.multisampleLevel =
        level != 0 && supported && (g_display.sampleSupportMask & uint32_t(level)) ? level : 0;
}

int GR_GetMultisampleLevel() { return g_display.multisampleLevel; }
// Only stores the wish; the swap chain is not touched here.
void GR_SetVSync(bool on) { g_Sync = on; }
bool GR_ShadersSupported() { return true; }
void GR_PrepareForModalDialog() {}

bool GR_IsGraphicsReady() { return g_display.ready; }
GfxFeatureLevel GR_GetFeatureLevel() { return g_display.featureLevel; }
// Owned by the display record and gone after GR_ReleaseSwapChain, so fetch it anew instead of
// keeping it.
GfxSwapChain* GR_GetSwapChain() { return g_display.swapChain.get(); }
int GR_GetBackBufferWidth() { return g_display.backBufferWidth; }
int GR_GetBackBufferHeight() { return g_display.backBufferHeight; }
uint32_t GR_GetScreenFlags() { return g_display.screenFlags; }
uint64_t GR_FramesBegun() { return g_display.framesBegun; }
int GR_FrameParity() { return g_display.frameParity; }
int64_t GR_LastPresentDurationUs() { return g_display.presentDurationUs; }
void GR_SetVerbose(bool on) { g_display.verbose = on; }
bool GR_IsVerbose() { return g_display.verbose; }
// Only raises a flag; nothing is rebuilt until the next swap-chain creation.
void GR_RequestSwapChainRecreate() { g_display.recreateRequested = true; }

int GR_GetDisplayWidth() { return g_display.displayWidth; }
int GR_GetDisplayHeight() { return g_display.displayHeight; }
// Read through the host on each call, so a size the window code has just written shows at once.
int GR_GetWindowWidth() { return *g_host.clientWidth; }
int GR_GetWindowHeight() { return *g_host.clientHeight; }

// An empty rectangle counts as unknown. The answer then starts at 0, 0 with the display size, and
// a side that is not known either becomes 1024 or 768, so the result always has a positive size.
GfxRect GR_GetMonitorRect() {
    const GfxRect& r = g_display.monitorRect;
    if (r.right > r.left && r.bottom > r.top) return r;
    return {0, 0, g_display.displayWidth > 0 ? g_display.displayWidth : 1024,
            g_display.displayHeight > 0 ? g_display.displayHeight : 768};
}

// Either pointer may be null when only one side is wanted.
void GR_GetMonitorSize(int* width, int* height) {
    GfxRect r = GR_GetMonitorRect();
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
}

void GR_GetRoomSize(int* width, int* height) {
    int32_t w = 1, h = 1;
    // Set back to 1 on a false answer too, in case the host wrote to them before giving up. Unlike
    // GR_GetMonitorSize, both output pointers must be valid.
    if (!g_host.roomSize || !g_host.roomSize(&w, &h)) w = h = 1;
    *width = w;
    *height = h;
}
