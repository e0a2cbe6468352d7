// The wallpaper's frame branches and the desktop mouse mode.
#include "runner/app/run_wallpaper.h"

#include "runner/core/log.h"
#include "runner/window/window_wallpaper.h"

namespace {

constexpr int64_t kVisibleTestInterval = 60;
constexpr int64_t kCoveredTestInterval = 10;

int64_t g_frames = 0;
bool g_mouseHookMode = false;

}  // namespace

bool Run_WallpaperFrameCovered() {
    ++g_frames;
    bool& covered = g_WallpaperWindow.covered;
    const int64_t interval = covered ? kCoveredTestInterval : kVisibleTestInterval;
    if (g_frames % interval == 0) covered = Run_WallpaperOccluded();
    return covered;
}

// Nothing can cover the window from this runner's point of view: there is
// no wallpaper host whose windows above could be walked.
bool Run_WallpaperOccluded() { return false; }

int64_t Run_WallpaperFrameCount() { return g_frames; }

void Run_SetMouseHookMode(bool on) {
    if (on && !g_mouseHookMode) Core_DebugPrintf("#######!!!!!####### Hooking Mouse Input\n");
    g_mouseHookMode = on;
}

bool Run_MouseHookMode() { return g_mouseHookMode; }

void Run_ArmFrameTimer() {}

void Run_ResetWallpaperFrame() {
    g_frames = 0;
    g_mouseHookMode = false;
    g_WallpaperWindow.covered = false;
}
