// What every area knows of the debug overlay: its two state words (which
// say whether it is open and which of its windows are), its scale, alpha
// and gamepad settings, the frame's timing bars, the frame rate, the
// drawn-frame counter, the answers whether it takes the keyboard or the
// mouse, and its copy of the console log. The overlay's windows and its
// ImGui frame live in the ImGui layer above, which installs its frame steps
// here (DebugOverlay_SetFrameHooks). Main thread, but for the log.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

// Bit 30 of g_DebugOverlayFlags: the overlay is open. The other bits: which
// windows are open (g_DebugOverlayCollapsed: which are collapsed).
constexpr uint32_t DEBUG_OVERLAY_OPEN = 0x40000000;
constexpr uint32_t DEBUG_WINDOW_FPS = 0x2;
constexpr uint32_t DEBUG_WINDOW_LOG = 0x4;
constexpr uint32_t DEBUG_WINDOW_AUDIO = 0x10;
constexpr uint32_t DEBUG_WINDOW_TEXTURE_GROUPS = 0x80;
constexpr uint32_t DEBUG_WINDOW_DEBUG_VIEW = 0x100;
constexpr uint32_t DEBUG_WINDOW_MEMORY = 0x200;
constexpr uint32_t DEBUG_WINDOW_TEXTURE = 0x400;
constexpr uint32_t DEBUG_WINDOW_FLEX_PANEL = 0x1000;

extern uint32_t g_DebugOverlayFlags;
extern uint32_t g_DebugOverlayCollapsed;
extern float g_DebugOverlayScale;           // 0.5 ... 4.0
extern float g_DebugOverlayAlpha;           // window background alpha, 0.0 ... 1.0
extern bool g_DebugOverlayGamepad;          // gamepads may navigate the overlay
extern int32_t g_DebugOverlayGamepadIndex;  // the slot that navigates; -1 every slot

// True while bit 30 is set.
inline bool DebugOverlay_IsOpen() {
    return (g_DebugOverlayFlags & DEBUG_OVERLAY_OPEN) != 0;
}
// Everything back at its start value (a new run in the process).
void DebugOverlay_ResetState();

// One timing bar of a frame. Times are microseconds of the run clock;
// colour is 0xAABBGGRR.
struct DebugOverlayTimer {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;  // the caller's literal
};
// The bars a frame records, "Total" (always bar 0) counted.
constexpr int32_t DEBUG_OVERLAY_MAX_TIMERS = 1024;
constexpr uint32_t DEBUG_OVERLAY_TOTAL_COLOUR = 0xff000080;

// The bars of the current (or last) frame and their count.
const DebugOverlayTimer* DebugOverlay_Timers();
int32_t DebugOverlay_TimerCount();
// The bars still open.
int32_t DebugOverlay_TimerDepth();
// The full width of the timing bars, microseconds (set by InitGraphics).
int64_t DebugOverlay_TimerScale();
// When the current (or last) frame started, microseconds of the run clock.
int64_t DebugOverlay_FrameStartTime();

// The ImGui layer's part of a frame's start (context, windows, NewFrame)
// and of its end (drawing the windows and rendering). Either may be null.
struct DebugOverlayFrameHooks {
    void (*startFrame)() = nullptr;
    void (*endFrame)() = nullptr;
};
void DebugOverlay_SetFrameHooks(const DebugOverlayFrameHooks& hooks);

// The start of a drawn frame: bars reset, the per-frame graphics counters
// zeroed, the ImGui layer's start, then "Total" opened.
void DebugOverlay_StartFrame();
// The end of a drawn frame: "Total" closed, the frame rate taken, the
// drawn-frame counter advanced, the ImGui layer's end (the open overlay
// drawn).
void DebugOverlay_EndFrame();
// True between StartFrame and EndFrame.
bool DebugOverlay_FrameOpen();
// Graphics set-up: the bars' scale, the bar stack emptied, no frame open.
void DebugOverlay_InitGraphics();
// Graphics release: nothing to free.
void DebugOverlay_ReleaseGraphics();

// The frame rate of the last frame ended (frames per second; fps_real).
double DebugOverlay_FrameRate();
// Drawn frames ended so far, counted from 0.
int32_t DebugOverlay_DrawnFrames();

// The per-frame graphics counters the graphics device advances.
struct DebugOverlayCounters {
    int32_t textureSwaps = 0;
    int32_t vertexBatches = 0;
    int32_t allocatedVertices = 0;
};
extern DebugOverlayCounters g_DebugOverlayCounters;

// What the ImGui layer answered at its last frame: the open overlay takes
// the keyboard (a text field has it) or holds the mouse.
void DebugOverlay_SetWants(bool keyboard, bool mouse);
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();

// The overlay's copy of the console log, at most this many bytes.
constexpr size_t DEBUG_OVERLAY_LOG_LIMIT = 10240;
// Appends a console line to the log; past the limit whole lines are dropped
// from the front. Any thread.
void DebugOverlay_LogHook(const char* text);
// The log (a copy) and its emptying. Any thread.
std::string DebugOverlay_LogText();
void DebugOverlay_ClearLog();
// The lock of the log, for the window that shows it.
std::mutex& DebugOverlay_LogMutex();
// The log itself, read only while holding its lock.
const std::string& DebugOverlay_LogTextLocked();
