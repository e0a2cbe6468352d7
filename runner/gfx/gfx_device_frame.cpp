// The frame and the resets around it: binding the engine render target at
// the start of a frame, flushing and presenting at its end, and the window
// and back-buffer resets the main loop runs between frames.
#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/debug/profiler.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/gfx/present.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/viewport.h"

namespace {

// Places the window's client area of the back-buffer size, centred on the
// monitor or at the requested position, and tells the window code.
void PlaceWindow(bool centre, const char* label) {
    GRDisplayState& d = GR_Display();
    const GraphicsHost& host = GR_Host();
    WindowBackend& window = PlatformWindow_Backend();
    WindowPoint pos = window.GetPosition();
    int x = pos.x, y = pos.y;
    if (centre) {
        // Centring halves the leftover space: on a monitor spanning 0 to 1920, a 1280 wide back
        // buffer gives x = 0 + (1920 - 1280) / 2 = 320. A back buffer wider than the monitor gives
        // an x left of its edge.
        GfxRect m = GR_GetMonitorRect();
        x = m.left + (m.right - m.left - d.backBufferWidth) / 2;
        y = m.top + (m.bottom - m.top - d.backBufferHeight) / 2;
    }
    // A requested position wins over centring, but only when both coordinates are 0 or more; -1
    // stands for no request, which is what GraphicsResetM writes back when it is done.
    if (*host.positionRequestX >= 0 && *host.positionRequestY >= 0) {
        x = *host.positionRequestX;
        y = *host.positionRequestY;
    }
    GR_LogVerbose("%s setting windowrect to %d %d %d %d pos to %d %d\n", label, x, y, x + d.backBufferWidth,
                  y + d.backBufferHeight, x, y);
    window.SetClientSize(d.backBufferWidth, d.backBufferHeight);
    window.SetPosition(x, y);
}

}  // namespace

// Starts a frame at most once: until GR_EndFrame clears frameBegun, further calls change nothing
// and still answer true. False means there is no device.
bool GR_BeginFrame() {
    GRDisplayState& d = GR_Display();
    if (!g_pDevice) return false;
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_START_FRAME);
    if (!d.frameBegun) {
        ++d.framesBegun;
        GR_ResetStageTextures();
        d.frameParity ^= 1;
        GR_SetRenderTarget(0, GR_EngineTarget(), GR_EngineTarget());
        d.frameBegun = true;
        if (GR_Host().overlayFrameStart) GR_Host().overlayFrameStart();
    }
    return true;
}

// Closes the frame if one was begun, then presents or only paces. The second half runs even when
// no frame was begun, so a caller can present again without drawing.
bool GR_EndFrame(bool present) {
    GRDisplayState& d = GR_Display();
    if (!g_pDevice) return false;
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_END_FRAME);
    if (d.frameBegun) {
        // The overlay draws before the flush, so vertices it adds to the batch still belong to
        // this frame.
        if (GR_Host().overlayFrameDraw) GR_Host().overlayFrameDraw();
        GR_FlushVerts();
        GR_EndFrameBatch();
        d.frameBegun = false;
    }
    int64_t start = Platform_TimeMicroseconds();
    if (present) {
        Flip();
        // Flip's pacing wait is taken out, leaving the cost of presenting itself: 16000 us in Flip
        // with 12000 us of waiting records 4000. A frame that is not presented keeps the previous
        // figure.
        d.presentDurationUs = Platform_TimeMicroseconds() - start - GR_LastPacingWaitUs();
    } else {
        GR_PaceFrameSleep();
    }
    return true;
}

bool GR_Graphics_Reset() {
    if (GR_Host().freeAllSurfaces) GR_Host().freeAllSurfaces();
    GraphicsResetM();
    GR_Clear(0, 1.0f, 0, 7);
    RenderStateManager::ApplyAll();
    return true;
}

// Applies a pending size to the window and port alone; the back buffer and swap chain keep their
// size. The request is left pending, so a later GraphicsResetM still sees it.
void GR_ApplyWindowSize() {
    const GraphicsHost& host = GR_Host();
    int w = *host.sizeRequestWidth, h = *host.sizeRequestHeight;
    if (*host.fullscreen || *host.exclusiveFullscreen || w <= 0 || h <= 0) return;
    PlatformWindow_Backend().SetClientSize(w, h);
    GR_SetPortSize(w, h);
}

void GraphicsResetM() {
    GRDisplayState& d = GR_Display();
    const GraphicsHost& host = GR_Host();
    WindowBackend& window = PlatformWindow_Backend();
    // Copied before anything else because CreateSwapChain, on binding a new back buffer, sets the
    // host's size request to -1.
    int requestW = *host.sizeRequestWidth, requestH = *host.sizeRequestHeight;
    GR_LogVerbose("GraphicsResetM called with %d %d\n", requestW, requestH);
    GR_ClearSoftVSyncDisabled();

    bool fullscreen = *host.fullscreen != 0;
    bool exclusive = *host.exclusiveFullscreen != 0;
    // Back in a window after fullscreen: the size saved on the way in is used unless a new one was
    // requested, and is then cleared so that it serves once.
    if (!fullscreen && *host.savedWindowedWidth > 0 && *host.savedWindowedHeight > 0) {
        if (requestW <= 0 || requestH <= 0) {
            requestW = *host.savedWindowedWidth;
            requestH = *host.savedWindowedHeight;
        }
        *host.savedWindowedWidth = *host.savedWindowedHeight = -1;
        // Changes the local copy only, so that the windowed style is set and the window shown
        // below.
        exclusive = true;
    }
    bool hasRequest = requestW > 0 && requestH > 0;
    bool stayExclusive = fullscreen && exclusive;
    int wantW = hasRequest ? requestW : d.backBufferWidth, wantH = hasRequest ? requestH : d.backBufferHeight;
    // Worked out before the back-buffer size is overwritten below. With 1280x720 now and 1920x1080
    // requested it is false, and the windowed branch still updates the client size although the
    // back buffer already holds the new numbers by then.
    bool unchanged = (wantW == d.backBufferWidth && wantH == d.backBufferHeight) || stayExclusive;
    bool resizeWindow = *host.resizeRequest;

    if (!fullscreen) {
        if (exclusive) {
            window.SetStyle(WindowStyle::Windowed);
            window.ShowWindow();
        }
    } else if (!stayExclusive) {
        if (*host.windowsShown == 0) window.ShowWindow();
        window.SetStyle(WindowStyle::Fullscreen);
        int mw = 0, mh = 0;
        GR_GetMonitorSize(&mw, &mh);
        // Fullscreen takes the monitor's size whatever was requested; the request is kept further
        // down as the size to return to.
        d.backBufferWidth = *host.clientWidth = d.displayWidth = mw;
        d.backBufferHeight = *host.clientHeight = d.displayHeight = mh;
        GR_LogVerbose("GraphicsResetM setting width to %d height to %d\n", mw, mh);
        if (*host.borderlessFullscreen) resizeWindow = true;
    }
    if (hasRequest && !fullscreen && !stayExclusive) {
        d.backBufferWidth = requestW;
        d.backBufferHeight = requestH;
        GR_LogVerbose("GraphicsResetM(2) setting width to %d height to %d\n", requestW, requestH);
    }

    if (fullscreen) {
        if (hasRequest && !stayExclusive) {
            *host.savedWindowedWidth = requestW;
            *host.savedWindowedHeight = requestH;
        }
        if (resizeWindow) {
            GR_LogVerbose("Resizing fullscreen window...\n");
            PlaceWindow(true, "GraphicsResetM3");
        }
        CreateSwapChain(d.backBufferWidth, d.backBufferHeight, d.screenFlags);
    } else {
        if (!unchanged) {
            *host.clientWidth = d.backBufferWidth = wantW;
            *host.clientHeight = d.backBufferHeight = wantH;
            GR_LogVerbose("GraphicsResetM(3) setting width to %d height to %d\n", wantW, wantH);
        }
        CreateSwapChain(d.backBufferWidth, d.backBufferHeight, d.screenFlags);
        if (resizeWindow) GR_LogVerbose("Resizing window...\n");
        // Without a resize request the window keeps its position and only its client size is set;
        // with one it is also centred. The position request is still intact here, as it is cleared
        // only at the end.
        PlaceWindow(resizeWindow, resizeWindow ? "GraphicsResetM2" : "GraphicsResetM");
        if (host.windowSizeUpdate) host.windowSizeUpdate();
        if (host.fitToMonitors) host.fitToMonitors();
    }

    GR_RecreateEngineTarget();
    // A frame begun before the reset (start-up begins the first one) binds
    // no target again: it goes on drawing into the new engine target, not
    // into the back buffer where nothing of it would be shown or read.
    if (d.frameBegun) GR_SetRenderTarget(0, GR_EngineTarget(), GR_EngineTarget());
    GR_SetPortSize(d.backBufferWidth, d.backBufferHeight);
    GR_Clear(0, 1.0f, 0, 7);
    *host.positionRequestX = *host.positionRequestY = -1;
    *host.resizeRequest = false;
    *host.sizeRequestWidth = *host.sizeRequestHeight = -1;
}
