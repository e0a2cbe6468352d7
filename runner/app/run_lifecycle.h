// The run lifecycle: process entry, the passes of start-up, main loop and
// shutdown, the in-process relaunch of "-exit", and the run state they share.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>

// Process-wide run state. Main thread.
struct RunnerProcessState {
    int32_t exitCode = 0;       // what the process ends with; set by game end and failed start-ups
    bool relaunch = false;      // run the whole start-up again after this pass
    bool running = false;       // the main loop runs while set (Run_Start sets it)
    bool quitReceived = false;  // the pump met a quit request
    int64_t startTime = 0;      // clock at early start-up, microseconds
};

extern RunnerProcessState g_Runner;

// Process entry: records the main thread, joins the arguments into one
// command line, applies the "@" file rule in the working folder once, runs
// the passes and returns the process's exit code.
int Runner_Main(int argc, char** argv);
// Runs start-up passes over a UTF-8 command line (the executable's path
// first) until no relaunch is asked for, and returns the exit code: 1 when
// there is no game to run, or its data, window or graphics failed to start.
int Runner_Run(const char* commandLine);

// How the first half of a pass ended: the early start-up failed (nothing to
// shut down), there was no game to run, or the game was started.
enum class RunnerPass { Aborted, NoGame, Started };

// Sets the command line of the next pass (Runner_Run does it itself).
void Runner_SetCommandLine(const char* commandLine);
// The first half of a start-up pass: the "data.win" probe, the command line,
// early start-up and the logged start-up sequence, up to the main loop.
RunnerPass Runner_BeginPass();
// The second half: the game's end when the loop ended it, then Run_Stop,
// shutdown, the "-exit" relaunch and the state reset.
void Runner_EndPass(RunnerPass pass);

// Everything that must exist before the game-data file is read. False after
// a script-level fatal error (the process then ends with exit code 0).
bool Runner_EarlyInit();
// The logged start-up sequence, from loading the game to starting its first
// room. False when there is no game data to run (exit code 1 is set); a game
// whose data fails later sets exit code 1 and returns true, so the pass
// shuts down as usual.
bool Runner_InitGame();
// Called once in each later start-up after the game is prepared, right
// before its first room starts (null: nothing). The test harness uses it to
// start an input recording or playback from the game's first frame on.
using RunnerGameStartHook = void (*)(void* user);
void Runner_SetGameStartHook(RunnerGameStartHook hook, void* user);
// After the main loop: input shutdown and the profiler's end-of-run output.
void Run_Stop();
// Frees every subsystem in a fixed order.
void Runner_Shutdown();
// With an "-exit" file: makes the next pass's command line "-game" with that
// file and sets the relaunch flag. Nothing otherwise.
void Runner_PrepareRelaunch();
// Clears run-scoped state so that a further pass starts clean.
void Runner_ResetGlobals();
