// One frame of the main loop: pacing to the game speed (with queued jobs,
// deferred deletions and idle work spent inside the wait), the frame step
// under the buffer lock with the update phases and the changes queued
// between them, the collector's step, present, and the room switch at the
// end. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/platform.h"

// The frame's globals. Times are on the frame clock (frame_timer.h) unless
// said otherwise.
struct RunFrameState {
    int64_t frameStart = 0;
    int64_t frameStartPlatform = 0;  // platform clock, for the collector's budget
    int64_t endOfPacing = 0;         // when the last pacing ended
    int64_t fpsSecondStart = 0;
    int32_t framesThisSecond = 0;
    int32_t fps = 0;  // frames counted in the last full second
    int64_t totalFrames = 0;
    int64_t deltaTime = 0;  // delta_time, microseconds
    int64_t deltaPrevious = -1;
    int64_t deltaCount = 0;
    int64_t lastFrameTime = 0;  // present time less frame start of the last frame
    bool hasSpeed = false;
    int32_t frameFps = 60;      // the integer rate this frame paces to
    bool pacingEnabled = true;  // cleared by the mouse-hook mode and the debugger link
    int32_t timingMethod = 1;   // display_set_timing_method; 2: no pacing at all
    int32_t swapInterval = 0;   // handed to the presenter
    int32_t graphicsResetCountdown = 0;
    int32_t frameCounter = 0;      // frames stepped since Game_Prepare
    bool timelineRunning = false;  // set by the image-advance phase when a time line runs
};

extern RunFrameState g_RunFrame;

// One main-loop pass's frame; returns the integer frame rate (60 when the
// game ended during the frame).
int32_t Run_Frame();
// The frame's work between input and present: input, the update, drawing,
// the queued changes and the collector's step; stops early when a room
// switch is requested. While an override is installed it runs instead.
void Run_FrameStep();
// Installs the frame step that replaces the ordinary one (null: none), as a
// rollback game does from its creation to its reset.
void Run_SetFrameStepOverride(void (*step)());
bool Run_HasFrameStepOverride();
// The pieces of the frame step, which the ordinary step and an override
// both call: the opening (an empty collector bar and the render states
// applied again), the input phase, the draw phase with the queued changes
// and the frame counters, and the collector's step. The draw and the
// collector do nothing while a room switch is requested.
void Run_StepOpening();
void Run_StepInput();
void Run_StepDraw();
void Run_StepCollector();
// The update phases in order; after each phase that may queue changes the
// changes are applied, and a requested room switch ends the update there.
void Run_Update();
// Applies the changes queued during event code, in their fixed order.
void Run_ProcessPendingChanges();
// The game's preparation after loading (PrepareGame): the header's game
// speed and the room-switch and frame bookkeeping.
bool Game_Prepare();

// The collector's view of the frame: the frame rate (any thread), the
// frame's start on the platform clock and the last frame's time.
double Run_FrameRateForCollector();
int64_t Run_FrameStartForCollector();
int64_t Run_LastFrameTimeForCollector();

// The number of deferred-deletion lists.
constexpr int32_t RUN_DEFERRED_LIST_COUNT = 30;

// An object whose deletion is put off until the frame has time to spare;
// deleting it runs its destructor.
struct DeferredDeletion {
    virtual ~DeferredDeletion() = default;
    DeferredDeletion* next = nullptr;
    DeferredDeletion* previous = nullptr;
};

// Appends the object to list (0 to 29); the list owns it from then on.
void Run_DeferDeletion(int32_t list, DeferredDeletion* object);
// The objects waiting in list.
int32_t Run_DeferredCount(int32_t list);
// Deletes waiting objects, list by list from the head, while the wait lasts
// (the clock is read after every 8th deletion of a list); returns the wait
// left, 0 or more.
int64_t Run_ProcessIdleDeletes(int64_t waitMicroseconds);
// The same walk with a budget of its own; returns the budget left.
int64_t Run_DeleteDeferred(int64_t budgetMicroseconds);
// Deletes every waiting object (between passes).
void Run_FreeDeferredDeletions();
