// Presentation and frame pacing: the copy of the engine render target onto
// the back buffer, the present call (its interval and flags follow the
// timing method, vsync, the main loop's sync interval and tearing support),
// the sleep and vertical-blank pacing of soft vsync with its fallback to
// plain sleeping, and the noticing of monitor and refresh-rate changes.
// Main thread only.
#pragma once

#include <cstdint>

// Vsync wanted, the sync interval the main loop computes each frame, and
// whether pacing may present without driver vsync (on by default).
extern bool g_Sync;
extern int g_SyncInterval;
extern bool g_AllowSoftVSync;

// Debug switches (debug_event), all on by default. Changing the tearing
// switch also asks for a reset and a swap-chain rebuild.
void GR_SetTearingAllowed(bool on);
bool GR_TearingAllowed();
void GR_SetPresentRestart(bool on);
bool GR_PresentRestart();
void GR_SetPresentDoNotWait(bool on);
bool GR_PresentDoNotWait();

// Copies the engine render target onto the back buffer, presents, and
// watches the window's monitor. Called by GR_EndFrame. When the engine
// target has the back buffer's size the copy would change nothing, and the
// swap chain shows the engine target itself instead (the window's pixels
// are the same).
void Flip();
// Wall time of the passes that take a frame to the window, summed since
// start, for the benchmarks' breakdown of a frame: the application surface
// drawn onto the engine target (added by the room drawing), the engine
// target copied onto the back buffer, and the present (the copy into the
// window and the swap, pacing waits included). Waits for the device to
// finish earlier drawing fall in the pass that has to wait.
struct GRDisplayChainTimes {
    int64_t surfaceUs = 0;
    int64_t copyUs = 0;
    int64_t presentUs = 0;
    uint64_t surfacePasses = 0;
    uint64_t copies = 0;
    uint64_t presentsInPlace = 0;  // frames whose copy was left out
};
GRDisplayChainTimes GR_GetDisplayChainTimes();
void GR_AddSurfacePassTime(int64_t microseconds);
// Showing the engine target in place of the copy (on by default). Off, every
// frame is copied; tests compare the two.
void GR_SetPresentInPlace(bool on);
bool GR_PresentInPlace();
// The copy: one full-screen quad through the batch.
void GR_BlitToBackBuffer();
// The present call and the handling of its result.
void GR_Present();
// Pacing of timing methods 1 (sleep) and 3 (vertical blank): true when the
// frame is late and presented at once, false after waiting.
bool GR_PaceFrameSleep();
bool GR_PaceFrameVBlank();
// Waits for n vertical blanks, watching how long each wait takes.
void GR_WaitForVBlanks(int n);
// Mean interval between vertical blanks in microseconds, or -1.
int64_t GR_GetVBlankIntervalUs();

// Presents counted since start.
uint64_t GR_PresentCount();
// Time the last present spent in pacing (microseconds).
int64_t GR_LastPacingWaitUs();
// Refresh and composition rate of the window's monitor (Hz).
float GR_GetRefreshRate();
// True while soft vsync has been given up on.
bool GR_SoftVSyncDisabled();
// Forgets the frame statistics and the measured interval (a new swap chain).
void GR_ResetFrameStatistics();
// Forgets the pacing timeline too (the last presents, the debt carried, the
// vertical blanks seen): a display released leaves nothing for the next
// one's first frame to wait on.
void GR_ResetPacingTimeline();
// Tries soft vsync again (after a reset).
void GR_ClearSoftVSyncDisabled();
