// The start of the game and the main loop that runs its frames. Main thread.
#pragma once

// Starts the game once start-up is done: sets the running flag and starts the
// game (its first room), pumps messages, logs "Entering main loop." on the
// output console and starts the profiler unless the header asks for quiet.
void Run_Start();
// The main loop of a windowed run. No frame step exists yet, so it returns
// at once and the pass goes on to shut down.
void Run_MainLoop();
