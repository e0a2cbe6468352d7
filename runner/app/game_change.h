// game_change: the runner started again as a child process, in another
// working folder and with other parameters, taking over the window state;
// this process ends once the child has shown its first frame. Main thread.
#pragma once

// The one launch routine: starts the executable (empty: this program) with
// the parameters, in the current folder followed directly by the working
// folder text; each text is taken up to 1024 characters. Returns only when
// nothing was started (logged: no own file name, a folder past 259
// characters, a failed spawn); otherwise this process frees its devices,
// waits for the child's first presented frame and exits with code 0, or
// with the child's exit code when it ended before a frame.
void Runner_LaunchChild(const char* executable, const char* parameters, const char* workingFolder);
// game_change: Runner_LaunchChild of this program (refused in live-wallpaper
// mode).
void Run_GameChange(const char* workingFolder, const char* parameters);
// The program the child runs: null (the default) for this executable; tests
// start another program.
void Run_SetGameChangeProgram(const char* program);
