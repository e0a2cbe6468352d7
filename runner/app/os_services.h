// The shell and focus services the OS built-ins stand on: opening a url in
// the user's default browser, and the pause event, raised when the window
// loses focus and seen by the game for exactly one frame. Main thread.
#pragma once

// Starts the program that opens urls on the url, given as one argument; true
// when it started. The runner does not wait for it.
using UrlLauncher = bool (*)(const char* url);

// Opens the url in the default browser after the slash clean-up (every "\"
// becomes "/"; a run of slashes becomes one, except the "//" right after a
// colon). 0 when the browser was started; 1 when not, after printing
// "OpenURL: ShellExecute failed\n" on the debug console.
double OpenURL(const char* url);
// The slash clean-up of OpenURL alone.
void OpenURL_CleanSlashes(char* url);
// Replaces the launcher (tests record instead of starting a browser); null
// goes back to xdg-open, started through posix_spawnp without a shell.
void OpenURL_SetLauncher(UrlLauncher launcher);

// The window lost focus to another application: the next frame is paused.
void Pause_RequestEvent();
// Once per frame, right after the input update: a requested pause becomes
// the frame's pause ("Pause event has been registered for this frame\n"),
// and a pause of the frame before ends ("Pause event has been
// unregistered\n").
void Pause_UpdateFrame();
// True during the one frame after a focus loss (os_is_paused).
bool Pause_IsActive();

// Start-up: clears the pause state of an earlier run and installs the pause
// event as the window's focus-loss hook and the frame step's pause update.
void Runner_ConnectOsServices();
