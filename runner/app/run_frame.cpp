// The frame: timing and pacing, the frame step and its update phases, the
// queued changes between phases, present and the room switch at frame end.
#include "runner/app/run_frame.h"

#include <algorithm>
#include <cmath>

#include "runner/app/frame_timer.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_room.h"
#include "runner/app/run_wallpaper.h"
#include "runner/app/run_services.h"
#include "runner/core/gc.h"
#include "runner/core/jobs.h"
#include "runner/core/shared_string.h"
#include "runner/data/buffer_table.h"
#include "runner/debug/profiler.h"
#include "runner/gamedata/command_line_options.h"
#include "runner/gamedata/game_file.h"
#include "runner/gamedata/options.h"
#include "runner/gfx/builtins_draw.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/vector_cache.h"
#include "runner/room/room_draw.h"
#include "runner/vm/vm_error.h"
#include "runner/window/window.h"

RunFrameState g_RunFrame;

namespace {

// The frame rate a frame reports when the game ended during it.
constexpr int32_t kEndedFrameRate = 60;
// A frame waits at most this long.
constexpr float kLongestWait = 1000000.0f;
// Swap intervals from this ratio of display rate to game speed on are left
// to the sleep instead.
constexpr int32_t kLongestSwapInterval = 5;

constexpr uint32_t kColourTimingWait = 0xFF804040;
constexpr uint32_t kColourCollector = 0xFFFF0000;
constexpr uint32_t kColourInput = 0xFF00FF00;
constexpr uint32_t kColourDraw = 0xFF00FFFF;
constexpr uint32_t kColourUpdate = 0xFF0000FF;

// The update phases after which queued changes are applied (and a requested
// room switch stops the update), and the profiler stage each is sampled as
// (-1: the phase samples itself, or is not sampled).
struct UpdateStep {
    RunUpdatePhase phase;
    bool applyChanges;
    int32_t sample;
};

constexpr int32_t kNoSample = -1;
constexpr UpdateStep kUpdateSteps[] = {
    {RUN_PHASE_ADVANCE_IMAGES, false, kNoSample},
    {RUN_PHASE_LAYERS, false, kNoSample},
    {RUN_PHASE_BEGIN_STEP, true, PROFILE_STAGE_HANDLE_STEP},
    {RUN_PHASE_SOCKETS, true, kNoSample},
    {RUN_PHASE_TIMELINES, true, kNoSample},
    {RUN_PHASE_TIME_SOURCES, true, kNoSample},
    {RUN_PHASE_ALARMS, true, PROFILE_STAGE_HANDLE_ALARM},
    {RUN_PHASE_KEYBOARD, true, kNoSample},
    {RUN_PHASE_JOYSTICK, true, kNoSample},
    {RUN_PHASE_MOUSE, true, PROFILE_STAGE_HANDLE_MOUSE},
    {RUN_PHASE_STEP, true, PROFILE_STAGE_HANDLE_STEP},
    {RUN_PHASE_BROADCASTS, false, kNoSample},
    {RUN_PHASE_MOTION, true, PROFILE_STAGE_HANDLE_INSTANCE_MOVEMENT},
    {RUN_PHASE_OUTSIDE, true, PROFILE_STAGE_HANDLE_OTHER},
    {RUN_PHASE_ASYNC, true, kNoSample},
    {RUN_PHASE_COLLISION, true, kNoSample},
    {RUN_PHASE_END_STEP, true, PROFILE_STAGE_HANDLE_STEP},
    {RUN_PHASE_PARTICLES, false, kNoSample},
    {RUN_PHASE_WALLPAPER, false, kNoSample},
};
static_assert(sizeof kUpdateSteps / sizeof kUpdateSteps[0] == RUN_UPDATE_PHASE_COUNT);

void RunPhase(const UpdateStep& step) {
    void (*phase)() = Run_Services().updatePhases[step.phase];
    if (step.sample == kNoSample) {
        phase();
        return;
    }
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, step.sample);
    phase();
}

bool RoomSwitchRequested() {
    return g_RunRoom.request != ROOM_REQUEST_NONE;
}

// The wait that paces a frame at fps: what is left of the frame's period
// after the time since the last pacing ended, at most a second. Computed in
// single precision.
int64_t PacingWait(int32_t fps, int64_t elapsed) {
    const float budget =
        std::max(1000000.0f / static_cast<float>(fps) - static_cast<float>(elapsed), 0.0f);
    // Also catches the infinite budget of a rate of 0.
    if (!(budget < kLongestWait)) return static_cast<int64_t>(kLongestWait);
    return static_cast<int64_t>(static_cast<float>(static_cast<int64_t>(budget)));
}

// Nearest integer, a fraction of exactly one half rounding down.
int32_t RoundHalfDown(float value) {
    return static_cast<int32_t>(std::ceil(value - 0.5f));
}

// Spends the wait: the presenter's vertical blanks may take over the pacing;
// otherwise queued jobs, deferred deletions and the sprite cache trim come
// first and the rest is slept.
void Pace(int64_t wait) {
    RunFrameState& f = g_RunFrame;
    RunServices& s = Run_Services();
    if ((f.timingMethod == 1 || f.timingMethod == 3) && !s.presenterLimitsItself()) {
        f.swapInterval = s.vsyncEnabled() ? 1 : 0;
        // Only a presenter that waits for the blanks can pace; without one
        // the sleep must.
        if (f.hasSpeed && f.frameFps > 0 && s.presenterWaitsForVerticalBlank()) {
            const int32_t blanks =
                RoundHalfDown(s.displayRefreshRate() / static_cast<float>(f.frameFps));
            if (blanks < kLongestSwapInterval) {
                f.swapInterval = std::max(f.swapInterval, blanks);
                wait = 0;
            }
        }
    }
    DebugOverlay_BeginTimer(kColourTimingWait, "TimingWait");
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_ROOM_SPEED_SYNC);
    const int64_t jobsStart = Run_Now();
    if (g_pJobManager) g_pJobManager->RunWhileWaiting(wait);
    // The jobs' time is taken on the frame clock, so a test clock sees it too.
    wait = std::max<int64_t>(0, wait - (Run_Now() - jobsStart));
    if (wait > 0) wait = Run_ProcessIdleDeletes(wait);
    s.trimSpriteCache();
    Run_Sleep(wait, true);
    DebugOverlay_EndTimer();
}

void CountFrame(int64_t now) {
    RunFrameState& f = g_RunFrame;
    if (now / 1000000 > f.fpsSecondStart / 1000000) {
        f.fps = f.framesThisSecond;
        f.framesThisSecond = 0;
        f.fpsSecondStart = now;
    }
    ++f.framesThisSecond;
    ++f.totalFrames;
}

void MeasureDelta() {
    RunFrameState& f = g_RunFrame;
    const int64_t presented = Run_Services().presentDelta();
    if (f.timingMethod == 3 && presented > 0) {
        f.deltaTime = presented;
        return;
    }
    const int64_t now = Run_Now();
    if (f.deltaCount == 0) f.deltaPrevious = now - 1000000 / (f.frameFps <= 0 ? 60 : f.frameFps);
    f.deltaTime = now - f.deltaPrevious;
    f.deltaPrevious = now;
    ++f.deltaCount;
}

}  // namespace

int32_t Run_Frame() {
    RunFrameState& f = g_RunFrame;
    RunServices& s = Run_Services();
    Profiler& profiler = Profiler_Get();
    profiler.FrameBegin();
    Nursery_Reset();
    // An error shown on another thread clears input and ends the game here.
    VM_ApplyPostedErrors();

    const int64_t previousStart = f.frameStart;
    f.frameStart = Run_Now();
    f.frameStartPlatform = Platform_TimeMicroseconds();
    f.endOfPacing = std::min(f.endOfPacing, f.frameStart);
    s.tickRealTimeSources(f.frameStart - previousStart);

    g_FrameTimer.Update();
    f.frameFps = 60;
    f.hasSpeed = false;
    if (g_FrameTimer.Limit()) {
        f.frameFps = static_cast<int32_t>(g_FrameTimer.GetFPS());
        f.hasSpeed = true;
    }
    // The profiler's own time in the last frame is not the game's.
    const int64_t profilerTime = g_ProfilerActive ? static_cast<int64_t>(g_ProfilerLastFrameOverhead) : 0;
    const int64_t wait =
        f.hasSpeed ? PacingWait(f.frameFps, f.frameStart - f.endOfPacing - profilerTime) : 0;
    if (f.pacingEnabled && f.timingMethod != 2) Pace(wait);

    if (!g_Runner.running) {
        profiler.FrameEnd();
        return kEndedFrameRate;
    }
    f.endOfPacing = Run_Now();
    CountFrame(f.endOfPacing);
    VectorCache_FramePrune(g_RunFrame.frameCounter);
    // A covered wallpaper keeps only its sound going.
    if (g_CommandLineOptions.wallpaper && Run_WallpaperFrameCovered()) {
        const int32_t fps = static_cast<int32_t>(g_FrameTimer.GetFPS());
        s.tickAudio();
        profiler.FrameEnd();
        Run_Sleep(1000000 / (fps > 0 ? fps : 60), true);
        return fps;
    }
    // Stepped test runs deliver the work queued on the job workers here.
    if (g_pJobManager) g_pJobManager->RunFrameJobs();

    // Threads that use buffers wait for the end of the frame.
    BufferMutexGuard lock;
    s.tickAudio();
    if (s.debuggerPaused()) {
        profiler.FrameEnd();
        s.debugUpdate();
        return static_cast<int32_t>(g_FrameTimer.GetFPS());
    }
    // A reset the window asked for (a new client size) happens now.
    if (DisplayResetRequest != 0 && f.graphicsResetCountdown == 0) f.graphicsResetCountdown = 1;
    if (f.graphicsResetCountdown > 1) {
        --f.graphicsResetCountdown;
        s.continueGraphicsReset();
    } else if (f.graphicsResetCountdown == 1) {
        s.resetGraphics();
        f.graphicsResetCountdown = 0;
    }
    s.beginGraphicsFrame();
    if (g_ProfilerActive) profiler.BeginStep();
    Run_FrameStep();
    if (g_ProfilerActive) profiler.EndStep();
    s.endFrameInput();

    s.present(!RoomSwitchRequested() && Draw_DrawEventEnabled(), f.swapInterval);
    f.lastFrameTime = Run_Now() - f.frameStart;
    const bool ended = Run_HandleRoomSwitch();
    profiler.FrameEnd();
    if (ended) return kEndedFrameRate;
    s.debugUpdate();
    MeasureDelta();
    return static_cast<int32_t>(g_FrameTimer.GetFPS());
}

namespace {

void (*g_frameStepOverride)() = nullptr;

}  // namespace

void Run_SetFrameStepOverride(void (*step)()) { g_frameStepOverride = step; }

bool Run_HasFrameStepOverride() { return g_frameStepOverride != nullptr; }

void Run_FrameStep() {
    if (g_frameStepOverride != nullptr) {
        g_frameStepOverride();
        return;
    }
    Run_StepOpening();
    Run_Services().processPendingLoad();
    Run_StepInput();
    if (g_GameOptions.pauseWhileInactive && !Window_IsForeground()) return;
    Run_Update();
    Run_StepDraw();
    Run_StepCollector();
}

void Run_StepOpening() {
    DebugOverlay_BeginTimer(kColourCollector, "Garbage Collector");
    DebugOverlay_EndTimer();
    Run_Services().applyRenderState();
}

void Run_StepInput() {
    RunServices& s = Run_Services();
    DebugOverlay_BeginTimer(kColourInput, "IO&Quova");
    s.updateInput();
    s.updatePauseEvent();
    DebugOverlay_EndTimer();
}

void Run_StepDraw() {
    if (RoomSwitchRequested()) return;
    RunServices& s = Run_Services();
    DebugOverlay_BeginTimer(kColourDraw, "Draw");
    s.processTextureLoads();
    s.freeDestroyedInstances();
    if (Draw_DrawEventEnabled()) {
        s.drawRoom();
        Run_ProcessPendingChanges();
    }
    DebugOverlay_EndTimer();
    s.updateVideo();
    Run_ProcessPendingChanges();
    ++g_RunFrame.frameCounter;
    ++g_CursorFrame;
}

void Run_StepCollector() {
    if (RoomSwitchRequested()) return;
    DebugOverlay_BeginTimer(kColourCollector, "Garbage Collector");
    GC_FrameStep(-1);
    DebugOverlay_EndTimer();
}

void Run_Update() {
    DebugOverlay_BeginTimer(kColourUpdate, "Update");
    g_RunFrame.timelineRunning = false;
    for (const UpdateStep& step : kUpdateSteps) {
        if (step.phase == RUN_PHASE_TIMELINES && !g_RunFrame.timelineRunning) continue;
        RunPhase(step);
        if (!step.applyChanges) continue;
        Run_ProcessPendingChanges();
        if (RoomSwitchRequested()) break;
    }
    DebugOverlay_EndTimer();
}

void Run_ProcessPendingChanges() {
    RunServices& s = Run_Services();
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_UPDATE_ACTIVE_LISTS);
    s.applyActivationChanges();
    s.applyInstanceUpdates();
    s.applyLayerMoves();
    s.freeDestroyedInstances();
    s.applyParticleSystemDepths();
    s.applyLayerElementRemovals();
    s.runDeferredAudio();
}

bool Game_Prepare() {
    const GameHeader& header = GameFile_Header();
    if (header.hasGameSpeed) g_FrameTimer.SetFPS(header.gameSpeed);
    g_GameOptions.drawColour = g_GameOptions.defaultDrawColour;
    Draw_SetColourWord(Draw_GetDefaultColourWord());
    g_RunRoom.request = ROOM_REQUEST_NONE;
    g_RunRoom.gameEnding = false;
    g_RunFrame.frameCounter = 0;
    g_MainWindow.cursorKind = g_GameOptions.cursorShown ? 0 : -1;
    return true;
}

double Run_FrameRateForCollector() {
    return g_FrameTimer.GetFPS();
}

int64_t Run_FrameStartForCollector() {
    return g_RunFrame.frameStartPlatform;
}

int64_t Run_LastFrameTimeForCollector() {
    return g_RunFrame.lastFrameTime;
}
