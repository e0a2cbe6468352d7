// The main loop's live-wallpaper branches: the covering test every few
// frames and the skipped frames while covered, and the desktop mouse mode
// that the subscription "desktop_mouse" switches. This platform has no
// desktop wallpaper host: the wallpaper always counts as visible, and the
// mouse mode installs no system hook and no frame timer (frames stay paced
// by the ordinary loop). Main thread only.
#pragma once

#include <cstdint>

// Called by each frame in wallpaper mode after its pacing: counts the frame,
// runs the covering test every 60th frame while visible (every 10th while
// covered) and answers whether the wallpaper is covered now, in which case
// the frame only ticks audio and sleeps one frame period.
bool Run_WallpaperFrameCovered();
// The covering test: true when every part of the monitors under the window
// is hidden by other windows. Always false here.
bool Run_WallpaperOccluded();
// Wallpaper frames counted so far.
int64_t Run_WallpaperFrameCount();

// Switches the desktop mouse mode. Switching on when off logs
// "#######!!!!!####### Hooking Mouse Input\n".
void Run_SetMouseHookMode(bool on);
bool Run_MouseHookMode();
// Arms the mouse mode's frame timer for one frame period when the timer
// exists; no timer is ever made here.
void Run_ArmFrameTimer();
// Back to the start: visible, no frames counted, mouse mode off.
void Run_ResetWallpaperFrame();
