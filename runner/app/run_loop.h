// The start of the game and the main loop that runs its frames. Main thread.
#pragma once

// Starts the game once start-up is done: sets the running flag and starts the
// game (its first room), resets the frame timing, pumps messages, logs
// "Entering main loop." on the output console and starts the profiler unless
// the header asks for quiet.
void Run_Start();
// One pass of the main loop: the pointer state is kept for the next frame,
// a frame runs and the window's messages are pumped.
void Run_MainLoopPass();
// Run_MainLoopPass, with a script error that nothing caught handed to the
// fatal-error handler. With endProcess (the main loop) the handler shuts the
// runner down and ends the process; without it (the test harness) the error
// is reported and its exit code stored as there, the game stops running and
// the caller shuts the runner down.
void Run_GuardedPass(bool endProcess);
// The main loop of a windowed run: passes while the running flag is set
// (game end, a fatal error or the window's quit clear it).
void Run_MainLoop();
