// Process-level services that the rest of the runner calls: the message
// pump, the quit request, the cached executable path and game folder, the
// display frequency, the scheduler resolution, and the priority settings
// (which this platform leaves to the system, with a log line).
#pragma once

#include <cstdint>

// Pumps the main window's pending events; a quit request clears the running
// flag and sets the quit-received flag. Does nothing off the main thread.
void Platform_ProcessMessages();
// Stops audio and asks the main loop to end (the error reporter calls it
// after a fatal error). Main thread.
void Run_PostQuit();

// The executable's full path, computed once ("" when it cannot be known).
const char* Platform_GetExecutablePath();
// The executable's folder with a trailing "/" ("" when unknown).
const char* Platform_GetExecutableFolder();
// The game-data path's folder with a trailing "/", computed once from the
// game-data path; "" while there is none or it has no folder part.
const char* Platform_GetGameFolder();
// Forgets the cached game folder (a further pass runs another file).
void Platform_ResetGameFolder();
// The refresh rate of the primary display's current mode in Hz, 0 when
// unknown. Main thread.
float Platform_GetDisplayFrequency();

// The range timer periods are clamped into, in milliseconds. This platform
// has no system timer period: the period is bookkeeping for the sleep
// margin and scheduler_resolution_get.
constexpr int32_t kSchedulerPeriodMin = 1;
constexpr int32_t kSchedulerPeriodMax = 1000;
// Ends the period set before ("Unsetting previous scheduler resolution of
// %d" on the debug console, the sleep margin restored); a period above 0 is
// then clamped and set ("Setting scheduler resolution to %d"), lowering the
// sleep margin to at most the period. 0 or less leaves no period. Main thread.
void Platform_SetSchedulerResolution(int32_t period);
// The timer period in force, or -1 when none is set.
int32_t Platform_GetSchedulerPeriod();
// The high-priority start-up step (skipped with "-normalprocesspriority"):
// process and thread priority and the games scheduler task are left to the
// system on this platform, and the debug console says so.
void Platform_RequestHighPriority();
