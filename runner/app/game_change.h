// game_change: the runner started again as a child process, in another
// working folder and with other parameters, taking over the window state;
// this process ends once the child has shown its first frame. Main thread.
#pragma once

// Starts the child. Returns only when it could not be started (logged);
// otherwise this process frees its devices, waits for the child's first
// presented frame (or its end) and exits with code 0.
void Run_GameChange(const char* workingFolder, const char* parameters);
// The program the child runs: null (the default) for this executable; tests
// start another program.
void Run_SetGameChangeProgram(const char* program);
