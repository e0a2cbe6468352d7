// The runner's graphics device and its presentation: creating the device
// through the device layer, the swap chain (rebuilt or resized as vsync,
// screen flags, fullscreen and the monitor require), the beginning and end
// of every frame, device loss, window and back-buffer resets, and the
// display queries. Every frame is drawn into the engine render target and
// copied onto the back buffer at its end. Main thread only.
#pragma once

#include <cstdint>

#include "platform/gfx/gfx_device.h"
#include "runner/gfx/gfx_globals.h"

// Screen flags from the game's settings.
constexpr uint32_t SCREEN_FLAG_FULLSCREEN = 0x1;
constexpr uint32_t SCREEN_FLAG_VSYNC = 0x2;
constexpr uint32_t SCREEN_FLAG_INTERPOLATE = 0x8;
constexpr uint32_t SCREEN_FLAG_KEEP_ASPECT = 0x10;
constexpr uint32_t SCREEN_FLAG_SHOW_ONCE = 0x4000;
constexpr uint32_t SCREEN_FLAG_LEGACY_PRESENT = 0x40000;

// What the device needs of the window layer and the main loop. Every
// pointer names the one copy of a value the host keeps (the window state
// record shared with parent and child runners, the main loop's counters);
// entries left null use a private value of the graphics code, so tests and a
// host that has not wired one still work. Calls may be null.
struct GraphicsHost {
    // The window state record.
    int32_t* clientWidth = nullptr;
    int32_t* clientHeight = nullptr;
    uint8_t* hasFocus = nullptr;
    uint8_t* fullscreen = nullptr;
    uint8_t* exclusiveFullscreen = nullptr;
    uint8_t* borderlessFullscreen = nullptr;
    int32_t* windowsShown = nullptr;
    // Windowed client size kept while fullscreen (-1 none).
    int32_t* savedWindowedWidth = nullptr;
    int32_t* savedWindowedHeight = nullptr;
    // The main loop's reset counter: 1 resets at the next frame, above 1
    // counts down while the window size is applied.
    int32_t* resetCounter = nullptr;
    // The client size the next reset applies (-1 none), the position it
    // moves the window to (-1 none) and whether it centres the window.
    int32_t* sizeRequestWidth = nullptr;
    int32_t* sizeRequestHeight = nullptr;
    int32_t* positionRequestX = nullptr;
    int32_t* positionRequestY = nullptr;
    bool* resizeRequest = nullptr;
    // Frame pacing inputs: timing method (0 to 3), game speed (frames per
    // second), the frame-pacing flag.
    int32_t* timingMethod = nullptr;
    int32_t* gameSpeed = nullptr;
    bool* framePacing = nullptr;

    // True while the window is minimised.
    bool (*windowMinimised)() = nullptr;
    // The window code's size bookkeeping after a windowed reset.
    void (*windowSizeUpdate)() = nullptr;
    // Frees every surface and its textures.
    void (*freeAllSurfaces)() = nullptr;
    // Releases the GPU copies of the frozen vertex buffers.
    void (*freeAllVertexBuffers)() = nullptr;
    // Debug overlay: frame start (after the target is bound), frame drawing
    // (before the last flush), and the reset of the frame-time figures.
    void (*overlayFrameStart)() = nullptr;
    void (*overlayFrameDraw)() = nullptr;
    void (*resetFrameTimeStats)() = nullptr;
    // Runs idle work for up to budget microseconds; answers what is left.
    int64_t (*runIdleWork)(int64_t budgetUs) = nullptr;
    // The current room's size; false without a room.
    bool (*roomSize)(int32_t* width, int32_t* height) = nullptr;
    // The screen size changed to width x height (GR_SetScreenSize): the
    // window layer lets a windowed game's client area follow it.
    void (*screenSizeChanged)(int32_t width, int32_t height) = nullptr;
    // Brings a window lying on no monitor back onto the nearest one; the
    // windowed reset calls it last.
    void (*fitToMonitors)() = nullptr;
};

// Installs the host's entries (null entries keep the private values).
void GR_SetHost(const GraphicsHost& host);
// The host in use, every value entry filled.
const GraphicsHost& GR_Host();
// The entries as the host installed them (null where it left one).
const GraphicsHost& GR_InstalledHost();

// Start-up: port size, device, swap chain, states, clear, viewport and view.
// Needs the main window open. False when no display could be made.
bool GR_D3D_Init(int width, int height, uint32_t screenFlags);
// The device, swap chain and device objects.
bool GR_D3D_CreateDisplay(int width, int height, uint32_t screenFlags);
// Creates the device (hardware first, then the software path).
void GR_CreateDevice();
// Creates the swap chain, or resizes it when nothing requires a new one.
void CreateSwapChain(int width, int height, uint32_t screenFlags);
// True when the swap chain must be rebuilt for these screen flags.
bool GR_NeedsSwapChainRecreate(uint32_t screenFlags);

// Binds the engine render target for a new frame; false without a device.
bool GR_BeginFrame();
// Ends the frame: flushes and, with present, copies the target onto the back
// buffer and presents; without, paces only. False without a device.
bool GR_EndFrame(bool present);
// Acts on a failed present or swap-chain result.
void HandleDeviceLost(GfxResult result);
// Rebuilds the device and everything made from it.
void GR_RecreateDevice();
// The main loop's reset: surfaces freed, window and back buffer reset,
// target cleared, states sent again. True.
bool GR_Graphics_Reset();
// Applies a pending window size and back-buffer reset.
void GraphicsResetM();
// While the reset counter counts down: resizes a windowed window to a
// pending size and sets the port size.
void GR_ApplyWindowSize();
// Releases everything made on the device, then the device.
void GR_ReleaseDisplay();
// Shutdown: surfaces, vertex buffers, then the display.
void GR_Shutdown();

// Multisample level (kept only when supported) and vsync for display_reset.
void GR_SetMultisampleLevel(int level);
int GR_GetMultisampleLevel();
void GR_SetVSync(bool on);
// Shader support (always).
bool GR_ShadersSupported();
// Modal-dialog hook (nothing on this device layer).
void GR_PrepareForModalDialog();

// State for the other graphics files.
bool GR_IsGraphicsReady();
GfxFeatureLevel GR_GetFeatureLevel();
// Swap chain and its back buffer (null without one), back-buffer size.
GfxSwapChain* GR_GetSwapChain();
int GR_GetBackBufferWidth();
int GR_GetBackBufferHeight();
// The screen flags the display was last made with.
uint32_t GR_GetScreenFlags();
// Frames begun so far and the parity bit of the current frame.
uint64_t GR_FramesBegun();
int GR_FrameParity();
// Time the last frame's present took, less its pacing wait (microseconds).
int64_t GR_LastPresentDurationUs();
// Verbose swap-chain lines (debug_event "DebugActivation").
void GR_SetVerbose(bool on);
bool GR_IsVerbose();
// Asks the next swap-chain creation to rebuild the chain (tearing switch).
void GR_RequestSwapChainRecreate();

// Display queries: the display size found at the last swap-chain creation
// or reset, the window's client size, the monitor's rectangle and size.
int GR_GetDisplayWidth();
int GR_GetDisplayHeight();
int GR_GetWindowWidth();
int GR_GetWindowHeight();
GfxRect GR_GetMonitorRect();
void GR_GetMonitorSize(int* width, int* height);
// The current room's size (1 x 1 without a room).
void GR_GetRoomSize(int* width, int* height);
