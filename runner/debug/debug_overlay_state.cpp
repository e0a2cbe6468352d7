// The debug overlay's state words, timing bars, frame rate and log copy.
#include "runner/debug/debug_overlay_state.h"

#include "runner/core/run_clock.h"
#include "runner/debug/profiler.h"

// Keeps the debug overlay's settings, the timing of the current frame and a trimmed copy of the
// console log. A frame opens with a "Total" bar, nests further bars on a stack and ends by closing
// "Total", whose length gives the frame rate; beginning a bar while no frame is open starts one.
// Drawing is left to two installed hooks, called at the frame's start and end. A lock guards the
// log alone.
uint32_t g_DebugOverlayFlags = 0;
uint32_t g_DebugOverlayCollapsed = 0;
float g_DebugOverlayScale = 1.0f;
float g_DebugOverlayAlpha = 0.8f;
bool g_DebugOverlayGamepad = true;
int32_t g_DebugOverlayGamepadIndex = -1;
DebugOverlayCounters g_DebugOverlayCounters;

namespace {

// One fifteenth of a second fills the bars' width.
constexpr int64_t kTimerScale = 66666;

struct FrameState {
    DebugOverlayTimer timers[DEBUG_OVERLAY_MAX_TIMERS];
    DebugOverlayTimer* stack[DEBUG_OVERLAY_MAX_TIMERS] = {};
    int32_t count = 0;
    int32_t depth = 0;
    int64_t frameStart = 0;
    bool frameOpen = false;
    int64_t timerScale = kTimerScale;
    double frameRate = 0.0;
    int32_t drawnFrames = 0;
    bool wantsKeyboard = false;
    bool wantsMouse = false;
};

FrameState g_frame;
DebugOverlayFrameHooks g_frameHooks;

std::mutex g_ImGuiTextMutex;
std::string g_logText;

}  // namespace

void DebugOverlay_ResetState() {
    g_DebugOverlayFlags = 0;
    g_DebugOverlayCollapsed = 0;
    g_DebugOverlayScale = 1.0f;
    g_DebugOverlayAlpha = 0.8f;
    g_DebugOverlayGamepad = true;
    g_DebugOverlayGamepadIndex = -1;
    g_DebugOverlayCounters = DebugOverlayCounters{};
    g_frame = FrameState{};
    DebugOverlay_ClearLog();
}

const DebugOverlayTimer* DebugOverlay_Timers() {
    return g_frame.timers;
}
int32_t DebugOverlay_TimerCount() {
    return g_frame.count;
}
int32_t DebugOverlay_TimerDepth() {
    return g_frame.depth;
}
int64_t DebugOverlay_TimerScale() {
    return g_frame.timerScale;
}
int64_t DebugOverlay_FrameStartTime() {
    return g_frame.frameStart;
}

void DebugOverlay_SetFrameHooks(const DebugOverlayFrameHooks& hooks) {
    g_frameHooks = hooks;
}

void DebugOverlay_StartFrame() {
    g_frame.depth = 0;
    // Set before "Total" is begun: BeginTimer starts a frame when none is open and would otherwise
    // call back here without end.
    g_frame.frameOpen = true;
    g_frame.frameStart = Run_Now();
    g_frame.count = 0;
    g_DebugOverlayCounters = DebugOverlayCounters{};
    if (g_frameHooks.startFrame != nullptr) g_frameHooks.startFrame();
    DebugOverlay_BeginTimer(DEBUG_OVERLAY_TOTAL_COLOUR, "Total");
}

void DebugOverlay_BeginTimer(uint32_t colour, const char* name) {
    if (!g_frame.frameOpen) DebugOverlay_StartFrame();
    if (g_frame.count >= DEBUG_OVERLAY_MAX_TIMERS) return;
    DebugOverlayTimer& timer = g_frame.timers[g_frame.count++];
    // Each push also uses up a bar, and both numbers start a frame at 0, so the depth cannot pass
    // the count and the stack needs no check of its own.
    g_frame.stack[g_frame.depth++] = &timer;
    timer.start = Run_Now();
    timer.end = 0;
    timer.colour = colour;
    timer.name = name;
}

void DebugOverlay_EndTimer() {
    if (g_frame.depth <= 0) return;
    g_frame.stack[--g_frame.depth]->end = Run_Now();
}

void DebugOverlay_EndFrame() {
    if (!g_frame.frameOpen) DebugOverlay_StartFrame();
    // Closes just the innermost bar, so the inner ones must be closed by now for this to be
    // "Total".
    DebugOverlay_EndTimer();
    // A frame of no measurable time keeps the rate of the one before.
    double rate = g_frame.frameRate;
    if (g_frame.count > 0) {
        // A "Total" of 20000 microseconds gives 50 frames per second. If it is still open, its end
        // is 0, the difference is not positive and the old rate stays.
        const int64_t duration = g_frame.timers[0].end - g_frame.timers[0].start;
        if (duration > 0) rate = 1000000.0 / double(duration);
    }
    g_frame.depth = 0;
    ++g_frame.drawnFrames;
    if (g_frameHooks.endFrame != nullptr) g_frameHooks.endFrame();
    // Stored after the hook, which therefore still reads the previous frame's rate, although the
    // drawn-frame count has already advanced.
    g_frame.frameRate = rate;
    g_frame.frameOpen = false;
}

bool DebugOverlay_FrameOpen() {
    return g_frame.frameOpen;
}

void DebugOverlay_InitGraphics() {
    g_frame.timerScale = kTimerScale;
    g_frame.depth = 0;
    g_frame.frameOpen = false;
}

void DebugOverlay_ReleaseGraphics() {}

double DebugOverlay_FrameRate() {
    return g_frame.frameRate;
}
int32_t DebugOverlay_DrawnFrames() {
    return g_frame.drawnFrames;
}

void DebugOverlay_SetWants(bool keyboard, bool mouse) {
    g_frame.wantsKeyboard = keyboard;
    g_frame.wantsMouse = mouse;
}
bool DebugOverlay_WantsKeyboard() {
    // The stored answer may date from before the overlay was closed, so it counts only while the
    // overlay is open.
    return DebugOverlay_IsOpen() && g_frame.wantsKeyboard;
}
bool DebugOverlay_WantsMouse() {
    return DebugOverlay_IsOpen() && g_frame.wantsMouse;
}

void DebugOverlay_LogHook(const char* text) {
    if (text == nullptr) return;
    std::lock_guard<std::mutex> lock(g_ImGuiTextMutex);
    g_logText += text;
    const size_t length = g_logText.size();
    if (length <= DEBUG_OVERLAY_LOG_LIMIT) return;
    // With 10250 bytes the cut is 10: a lone line feed at index 12 ends at 13, so 13 bytes go and
    // 10237 stay. A CR LF at 9 and 10 ends at 11 and goes as a whole.
    const size_t cut = length - DEBUG_OVERLAY_LOG_LIMIT;
    // The first line break that ends at or past the cut; CR LF and LF CR are
    // one break. A break ending there starts at cut - 2 or later; how a run
    // of break characters pairs up is read from the run's start.
    size_t from = cut >= 2 ? cut - 2 : 0;
    while (from > 0 && (g_logText[from - 1] == '\r' || g_logText[from - 1] == '\n')) --from;
    for (size_t at = from; at < length; ++at) {
        const char c = g_logText[at];
        if (c != '\r' && c != '\n') continue;
        size_t end = at + 1;
        if (end < length && (g_logText[end] == '\r' || g_logText[end] == '\n') &&
            g_logText[end] != c)
            ++end;
        if (end >= cut) {
            g_logText.erase(0, end);
            return;
        }
        // Steps past both characters of a pair, so that the second is not taken for another break.
        at = end - 1;
    }
    // No break there: the text is kept whole.
}

std::string DebugOverlay_LogText() {
    std::lock_guard<std::mutex> lock(g_ImGuiTextMutex);
    return g_logText;
}

void DebugOverlay_ClearLog() {
    std::lock_guard<std::mutex> lock(g_ImGuiTextMutex);
    g_logText.clear();
}

std::mutex& DebugOverlay_LogMutex() {
    return g_ImGuiTextMutex;
}

// Takes no lock itself: the mutex is not recursive, so a caller holding it must read the log here
// and not through DebugOverlay_LogText, which would lock it a second time.
const std::string& DebugOverlay_LogTextLocked() {
    return g_logText;
}
