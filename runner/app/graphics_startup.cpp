// The graphics device's wiring into start-up, the frame and shutdown: the
// OpenGL backend over the active window, the host values the device reads
// from the window state and the main loop, and the run services that begin
// and present frames.
#include "runner/room/surface.h"
#include "runner/app/graphics_startup.h"

#include <cstring>

#include "platform/gfx/gfx_platform.h"
#include "platform/gfx/gl/gl_device.h"
#include "runner/debug/debug_overlay_state.h"
#include "runner/imgui/imgui_layer.h"
#include "platform/window/window_platform.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/app/window_position.h"
#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/light_table.h"
#include "runner/gfx/present.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/shader.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/vector_cache.h"
#include "runner/gfx/vertex_buffer.h"
#include "runner/room/room_draw.h"
#include "runner/room/viewport_records.h"
#include "runner/window/shared_runner_block.h"
#include "runner/window/window.h"
#include "runner/window/window_display.h"

namespace {

bool g_started = false;
bool g_nullWindowDevice = false;
// The presenter paces to a whole number of frames per second; the frame
// timer keeps the game speed as a real, so the frame passes it on.
int32_t g_presenterSpeed = 60;

bool WindowMinimised() {
    return g_MainWindow.minimized;
}

// The device reads and writes the one copy of each window value, the block
// that a parent runner hands to its child; the reset countdown and pacing
// switches are the main loop's.
GraphicsHost MakeHost() {
    GraphicsHost host;
    SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    host.clientWidth = &block.clientWidth;
    host.clientHeight = &block.clientHeight;
    host.hasFocus = &block.hasFocus;
    host.fullscreen = &block.fullscreen;
    host.exclusiveFullscreen = &block.inExclusiveFullscreen;
    host.borderlessFullscreen = &block.borderlessFullscreenEnabled;
    host.windowsShown = &block.presentedFrames;
    host.savedWindowedWidth = &block.savedWindowedWidth;
    host.savedWindowedHeight = &block.savedWindowedHeight;
    host.resetCounter = &g_RunFrame.graphicsResetCountdown;
    host.sizeRequestWidth = &PendingCanvasSize.width;
    host.sizeRequestHeight = &PendingCanvasSize.height;
    host.positionRequestX = &WindowDeferredPositionX;
    host.positionRequestY = &WindowDeferredPositionY;
    host.resizeRequest = &WindowCentreAfterReset;
    host.timingMethod = &g_RunFrame.timingMethod;
    host.gameSpeed = &g_presenterSpeed;
    host.framePacing = &g_RunFrame.pacingEnabled;
    host.windowMinimised = WindowMinimised;
    host.freeAllSurfaces = GR_Surface_FreeAll;
    host.freeAllVertexBuffers = VertexBuffer_ReleaseAllGPU;
    // The presenter's pacing waits run the jobs left to the main thread.
    host.runIdleWork = [](int64_t budgetUs) {
        return g_pJobManager ? g_pJobManager->RunWhileWaiting(budgetUs) : budgetUs;
    };
    // A new screen size: a windowed game's client area follows it, as a
    // script's window resize does.
    host.screenSizeChanged = Window_SetSize;
    host.fitToMonitors = Window_FitToMonitors;
    // The debug overlay's frame brackets every drawn frame; at its end the
    // runner's ImGui windows (the overlay, the dialog windows) are drawn over
    // the finished picture.
    host.overlayFrameStart = DebugOverlay_StartFrame;
    host.overlayFrameDraw = DebugOverlay_EndFrame;
    host.resetFrameTimeStats = DebugOverlay_InitGraphics;
    host.roomSize = [](int32_t* width, int32_t* height) {
        if (Room_Current == nullptr) return false;
        *width = Room_Current->width;
        *height = Room_Current->height;
        return true;
    };
    return host;
}

void BeginFrame() {
    GR_BeginFrame();
}

// The frame is shown only when the main loop asks to wait for the vertical
// blank (no room switch pending, drawing on); otherwise it is only paced.
void Present(bool waitForVerticalBlank, int32_t swapInterval) {
    g_SyncInterval = swapInterval;
    g_presenterSpeed = g_RunFrame.frameFps > 0 ? g_RunFrame.frameFps : 60;
    GR_EndFrame(waitForVerticalBlank);
}

bool VsyncEnabled() {
    return g_Sync;
}

float RefreshRate() {
    const float rate = GR_GetRefreshRate();
    return rate > 0.0f ? rate : 60.0f;
}

void ContinueReset() {
    GR_ApplyWindowSize();
}
// The reset answers the window's request and applies its pending size.
void ResetGraphics() {
    DisplayResetRequest = 0;
    GR_Graphics_Reset();
    PendingCanvasUserRequest = false;
}

void InstallServices() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.beginGraphicsFrame, standIns.beginGraphicsFrame, BeginFrame);
    Run_InstallService(s.present, standIns.present, Present);
    Run_InstallService(s.vsyncEnabled, standIns.vsyncEnabled, VsyncEnabled);
    Run_InstallService(s.displayRefreshRate, standIns.displayRefreshRate, RefreshRate);
    Run_InstallService(s.continueGraphicsReset, standIns.continueGraphicsReset, ContinueReset);
    Run_InstallService(s.resetGraphics, standIns.resetGraphics, ResetGraphics);
    // Size changes of the window reach the back buffer once it exists.
    // Screenshots read the part of the window that shows the game.
    DrawWindowQueries drawQueries;
    drawQueries.letterboxRect = Window_GetLetterboxRect;
    drawQueries.clientWidth = [] { return g_pSharedRunnerBlock->clientWidth; };
    drawQueries.clientHeight = [] { return g_pSharedRunnerBlock->clientHeight; };
    drawQueries.mapToView = [](float x, float y, int32_t* pixelX, int32_t* pixelY) {
        View_RoomToWindow(Room_GetCurrentView(), x, y, pixelX, pixelY);
    };
    Draw_SetWindowQueries(drawQueries);
    WindowRunnerHooks windowHooks = Window_GetRunnerHooks();
    windowHooks.swapChainExists = [] { return g_pDevice != nullptr && GR_GetSwapChain() != nullptr; };
    Window_SetRunnerHooks(windowHooks);
}

// At each game start the set saved by the previous start leaves the stack
// and the current one is saved. The saved set is not restored: the states a
// game starts with are the defaults that the end of the last game set up
// (with the blend operations last sent), and the first start has nothing
// saved at all, where a restoring pop would ask for the zeroed spare entry
// (no blend factors, no colour writes).
void RestoreRenderStateStack() {
    RenderStateManager::DiscardState();
    RenderStateManager::PushState();
}

// The render-state services work with or without a device.
void InstallRenderStateServices() {
    RunServices& s = Run_Services();
    const RunServices standIns = Run_StandInServices();
    Run_InstallService(s.restoreRenderStateStack, standIns.restoreRenderStateStack, RestoreRenderStateStack);
    Run_InstallService(s.resetRenderState, standIns.resetRenderState, RenderStateManager::SetDefaults);
}

}  // namespace

bool Runner_StartGraphics(uint32_t screenFlags) {
    InstallRenderStateServices();
    WindowBackend* window = g_MainWindow.mainWindow;
    // Without a window that can be seen there is nothing to draw in; the
    // frame then runs without a device, unless the null window is to get
    // the null device.
    const bool nullWindow = window && std::strcmp(window->Name(), "null") == 0;
    if (!window || (nullWindow && !g_nullWindowDevice)) {
        Log_Write(LogLevel::Info, "gfx", "no window to draw in: running without a graphics device");
        return true;
    }
    if (nullWindow) {
        PlatformGfx_SetFactory(nullptr, nullptr);
    } else {
        PlatformGfx_SetFactory(GlGfx_CreateDeviceForActiveWindow, "gl");
    }
    GR_SetHost(MakeHost());
    const SharedRunnerBlock& block = *g_pSharedRunnerBlock;
    if (!GR_D3D_Init(block.clientWidth, block.clientHeight, screenFlags)) return false;
    g_started = true;
    if (g_pDevice) InstallServices();
    return true;
}

void Runner_GraphicsStartFrame() {
    if (g_pDevice) GR_BeginFrame();
}

void Runner_ShutdownGraphics() {
    // The states a run sent and the lights it set go with it, whether it had
    // a device or not, so that the next run in the process starts afresh.
    RenderStateManager::ForgetDevice();
    Light_Reset();
    if (!g_started) return;
    g_started = false;
    GR_ResetRenderTargetStack();
    // The ImGui context goes with the device its atlas texture was made on.
    ImGuiLayer_Shutdown();
    DebugOverlay_ReleaseGraphics();
    Shader_FreeAllObjects();
    // The cached vector shapes' buffers go with the device; the next run
    // starts with the cache's start settings.
    VectorCache_Reset();
    GR_Shutdown();
    GR_Texture_FreeAllGPU();
    GR_ResetRenderTargetStack();
    GR_ForgetStageTextures();
    PlatformGfx_SetFactory(nullptr, nullptr);
    GR_SetHost(GraphicsHost{});
}

void Runner_SetNullWindowDevice(bool on) {
    g_nullWindowDevice = on;
}

bool Runner_HasGraphicsDevice() {
    return g_pDevice != nullptr;
}
