// Presentation and frame pacing.
#include "runner/gfx/present.h"

#include <algorithm>
#include <cmath>

#include "platform/window/window_platform.h"
#include "runner/core/log.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device_internal.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/state_objects.h"
#include "runner/gfx/texture.h"

// Brings the drawn frame to the window and decides when it appears. Flip either points the swap
// chain at the engine target or copies that target with GR_BlitToBackBuffer, then calls
// GR_Present, and afterwards reads the monitor's refresh rate for later frames. GR_Present chooses
// a path by timing method; methods 1 and 3 first wait in a pacing function, which aims at the last
// present plus one frame plus a carried debt. That timeline and the vertical-blank history are
// shared through g_pacing, so whoever resets the display must clear the parts that no longer
// apply.
bool g_Sync = false;
int g_SyncInterval = 0;
bool g_AllowSoftVSync = true;

namespace {

constexpr int kVBlankHistory = 60;

// Negative values in the time and count fields mean "nothing seen yet", which makes the next frame
// or reading a fresh starting point rather than a difference from zero.
struct PacingState {
    bool tearingAllowed = true;
    bool presentRestart = true;
    bool presentDoNotWait = true;
    bool softVSyncDisabled = false;
    float refreshRate = 60.0f;
    float compositionRate = 60.0f;
    uint64_t lastMonitor = 0;
    int64_t lastPresentUs = -1;
    int64_t previousPresentUs = -1;
    // Part of a microsecond that whole-number frame times drop; UpdateDebt keeps it below 1 by
    // moving whole units into debtUs.
    double fraction = 0.0;
    // Signed shift of the next target: negative after a late frame, so the next one comes sooner,
    // and clamped by UpdateDebt.
    int64_t debtUs = 0;
    int64_t pacingWaitUs = 0;
    uint64_t presents = 0;
    uint32_t overrides = 0;
    int64_t vblankWaits[kVBlankHistory] = {};
    // Ring of flags in step with vblankWaits. outOfBounds must equal the number of true entries,
    // so the two are changed together.
    bool vblankLate[kVBlankHistory] = {};
    int vblankWrite = 0;
    int vblankCount = 0;
    int outOfBounds = 0;
    int64_t lastPresentCount = -1;
    int64_t lastSyncTimeUs = -1;
    int64_t intervalUs = 0;
    int64_t lastVBlankUs = 0;
};

PacingState g_pacing;

bool ResetPending() { return *GR_Host().resetCounter != 0; }
int TimingMethod() { return *GR_Host().timingMethod; }
// The floor of 1 keeps the divisions by game speed finite when the host's speed is zero or
// negative.
double GameSpeed() { return std::max(1, *GR_Host().gameSpeed); }
int64_t RefreshUs() { return int64_t(1000000.0 / std::max(1.0f, g_pacing.refreshRate)); }

void ClearVBlankHistory() {
    std::fill(std::begin(g_pacing.vblankWaits), std::end(g_pacing.vblankWaits), 0);
    std::fill(std::begin(g_pacing.vblankLate), std::end(g_pacing.vblankLate), false);
    g_pacing.vblankWrite = 0;
    g_pacing.vblankCount = 0;
    g_pacing.outOfBounds = 0;
}

// While the flag is set GR_Present goes around both pacing functions. The history is cleared as
// well, so a later retry is not condemned by the old late waits.
void DisableSoftVSync(const char* message) {
    Core_OutputPrintf("%s", message);
    ClearVBlankHistory();
    g_pacing.softVSyncDisabled = true;
}

// Sleeps until the given time, running idle work first while there is time.
// The idle work's time is taken on the runner's clock, as the sleep is, so
// a test clock sees it too and a run's clock readings repeat.
void SleepUntil(int64_t targetUs, int64_t capUs) {
    int64_t now = Run_Now();
    int64_t wait = std::min(targetUs - now, capUs);
    if (wait <= 0) return;
    if (GR_Host().runIdleWork) {
        GR_Host().runIdleWork(wait);
        // Idle work may use up the whole wait or more; the rest is then zero or negative and no
        // sleep follows. With 8000 us to wait and 5000 us of idle work, 3000 us are slept.
        wait -= Run_Now() - now;
    }
    if (wait > 0) Run_Sleep(wait, true);
}

uint32_t TearingFlag() {
    const GRDisplayState& d = GR_Display();
    return g_pacing.tearingAllowed && d.tearingSupported && !*GR_Host().exclusiveFullscreen
               ? GFX_PRESENT_ALLOW_TEARING
               : 0;
}

// Adds the whole microseconds of the accumulated fraction to the debt, then
// the frame's own lateness, clamped to a limit.
void UpdateDebt(double frameUs, int64_t previous, int64_t correction, int64_t limit) {
    // At 60 frames a second frameUs is 16666.67: 16666 goes into the timeline and 0.67 into the
    // fraction, which passes 1 on the second frame and adds 1 us to the debt. Without this the
    // timeline would run slightly fast.
    int64_t whole = int64_t(frameUs);
    g_pacing.fraction += frameUs - double(whole);
    while (g_pacing.fraction >= 1.0) {
        g_pacing.fraction -= 1.0;
        ++g_pacing.debtUs;
    }
    int64_t now = Run_Now();
    // The new debt is the planned time minus the real one. With a 16666 us frame due at 16666 but
    // presented at 20000, the debt is -3334 and the next target is 20000 - 3334 + 16666 = 33332,
    // back on the old grid. The clamp stops a long stall from being repaid by a burst: at a limit
    // of 16666, at most about one frame is caught up.
    g_pacing.debtUs = std::clamp(g_pacing.debtUs + previous + correction + whole - now, -limit, limit);
    g_pacing.previousPresentUs = g_pacing.lastPresentUs;
    g_pacing.lastPresentUs = now;
}

bool g_presentInPlace = true;
GRDisplayChainTimes g_chainTimes;

// The engine target's texture when the swap chain can show it as it is: it
// has the swap chain's size, so the copy into the back buffer would change
// no pixel. Null when the copy is needed (a window of another size scales
// it) or the choice is turned off.
GfxTexture2D* EngineTargetShownInPlace() {
    const GRDisplayState& d = GR_Display();
    GPUTexture* target = GR_EngineTarget();
    if (!g_presentInPlace || !g_pDevice || !target || target->width != d.swapChainWidth ||
        target->height != d.swapChainHeight)
        return nullptr;
    // Must come before d3d is looked at, since the device texture may not be resident until then.
    GPUTexture_MakeReady(target, true, -1);
    return target->d3d && target->d3d->texture ? target->d3d->texture.get() : nullptr;
}

}  // namespace

void GR_SetTearingAllowed(bool on) {
    // Setting the value already in force must not cost a reset and a swap-chain rebuild.
    if (on == g_pacing.tearingAllowed) return;
    g_pacing.tearingAllowed = on;
    *GR_Host().resetCounter = 1;
    GR_RequestSwapChainRecreate();
}
bool GR_TearingAllowed() { return g_pacing.tearingAllowed; }
void GR_SetPresentRestart(bool on) { g_pacing.presentRestart = on; }
bool GR_PresentRestart() { return g_pacing.presentRestart; }
void GR_SetPresentDoNotWait(bool on) { g_pacing.presentDoNotWait = on; }
bool GR_PresentDoNotWait() { return g_pacing.presentDoNotWait; }
uint64_t GR_PresentCount() { return g_pacing.presents; }
int64_t GR_LastPacingWaitUs() { return g_pacing.pacingWaitUs; }
float GR_GetRefreshRate() { return g_pacing.refreshRate; }
bool GR_SoftVSyncDisabled() { return g_pacing.softVSyncDisabled; }
void GR_ClearSoftVSyncDisabled() { g_pacing.softVSyncDisabled = false; }

// Present counts and sync times are compared with the previous reading, so readings from two swap
// chains must not be mixed. With -1 here, GR_GetVBlankIntervalUs takes its next reading as a new
// base.
void GR_ResetFrameStatistics() {
    g_pacing.lastPresentCount = -1;
    g_pacing.lastSyncTimeUs = -1;
    g_pacing.intervalUs = 0;
}

// The refresh rates, the count of presents and the soft vsync switch are left alone;
// GR_ClearSoftVSyncDisabled is the separate call for the switch.
void GR_ResetPacingTimeline() {
    GR_ResetFrameStatistics();
    ClearVBlankHistory();
    g_pacing.lastPresentUs = -1;
    g_pacing.previousPresentUs = -1;
    g_pacing.fraction = 0.0;
    g_pacing.debtUs = 0;
    g_pacing.pacingWaitUs = 0;
    g_pacing.lastVBlankUs = 0;
}

void GR_SetPresentInPlace(bool on) { g_presentInPlace = on; }
bool GR_PresentInPlace() { return g_presentInPlace; }

GRDisplayChainTimes GR_GetDisplayChainTimes() { return g_chainTimes; }
void GR_AddSurfacePassTime(int64_t microseconds) {
    g_chainTimes.surfaceUs += microseconds;
    ++g_chainTimes.surfacePasses;
}

void Flip() {
    const GraphicsHost& host = GR_Host();
    const int64_t copyStart = Platform_TimeMicroseconds();
    GfxSwapChain* shownBy = GR_GetSwapChain();
    if (GfxTexture2D* shown = EngineTargetShownInPlace(); shown && shownBy) {
        // The copy into the back buffer would be an identity: the window
        // gets the engine target itself. The states the copy leaves behind
        // are left the same way.
        GR_FlushVerts();
        shownBy->SetPresentSource(shown);
        const GRDisplayState& d = GR_Display();
        GR_D3D_SetRenderState(RS_BLENDENABLE, 1);
        GR_D3D_SetViewport(0, 0, d.backBufferWidth, d.backBufferHeight);
        ++g_chainTimes.presentsInPlace;
    } else {
        shownBy = nullptr;
        GR_BlitToBackBuffer();
        ++g_chainTimes.copies;
    }
    const int64_t presentStart = Platform_TimeMicroseconds();
    g_chainTimes.copyUs += presentStart - copyStart;
    GR_Present();
    // A failed present can rebuild the device and its swap chain: the one
    // there is now is cleared, never the one the present started with.
    if (shownBy != nullptr) {
        if (GfxSwapChain* chain = GR_GetSwapChain()) chain->SetPresentSource(nullptr);
    }
    g_chainTimes.presentUs += Platform_TimeMicroseconds() - presentStart;
    // Comes after GR_Present, so the window first appears once a present has been gone through.
    if (*host.windowsShown == 0) {
        PlatformWindow_Backend().ShowWindow();
        ++*host.windowsShown;
    }
    GfxSwapChain* chain = GR_GetSwapChain();
    GfxOutput* output = nullptr;
    GfxOutputDesc desc;
    if (!chain || GfxFailed(chain->GetContainingOutput(&output)) || !output || GfxFailed(output->GetDesc(&desc)))
        return;
    // A reported rate of 0 leaves the earlier rates in place, so pacing still has a usable refresh
    // length.
    if (desc.refreshRate > 0) g_pacing.refreshRate = g_pacing.compositionRate = float(desc.refreshRate);
    if (desc.monitor != g_pacing.lastMonitor) {
        // The first monitor seen is only remembered: a move is a change.
        if (g_pacing.lastMonitor != 0) {
            // Late waits measured on the old monitor say nothing about the new one, so soft vsync
            // gets another try with an empty history.
            g_pacing.softVSyncDisabled = false;
            ClearVBlankHistory();
            *host.resetCounter = 1;
            GR_LogVerbose("Flip() calling to reset in response to monitor change detection\n");
        }
        g_pacing.lastMonitor = desc.monitor;
    }
}

void GR_BlitToBackBuffer() {
    GRDisplayState& d = GR_Display();
    GPUTexture* source = GR_EngineTarget();
    if (!g_pDevice || !source) return;
    GR_Shader_SuspendUser(true);
    GR_PushRenderTargets();
    for (int slot = 0; slot < 4; ++slot) GR_SetRenderTarget(slot, nullptr, nullptr);
    Matrix4 world, view, projection;
    GR_GetMatrix(MATRIX_WORLD, &world);
    GR_GetMatrix(MATRIX_VIEW, &view);
    GR_GetMatrix(MATRIX_PROJECTION, &projection);
    Matrix4 identity = Matrix_Identity();
    GR_SetMatrices(&identity, &identity, &identity);

    // Turned off before the state block is saved, so restoring the block does not turn blending on
    // again; that is why it is enabled by hand after the restore.
    GR_D3D_SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_SaveStateBlock();
    GR_D3D_SetRenderState(RS_COLORWRITEENABLE, 15);
    GR_D3D_SetRenderState(RS_ALPHATESTENABLE, 0);
    GR_D3D_SetRenderState(RS_CULLMODE, 0);
    GR_D3D_SetRenderState(RS_ZTESTENABLE, 0);
    GR_D3D_SetViewport(0, 0, d.swapChainWidth, d.swapChainHeight);

    // With all three matrices set to identity these are clip-space corners, so the quad covers the
    // viewport whatever the window's size. Texture row v = 0 goes with y = 1, the top edge, which
    // keeps the picture upright.
    const VertexTexColourPos quad[4] = {{0, 1, 0xFFFFFFFFu, -1, -1, 0},
                                        {0, 0, 0xFFFFFFFFu, -1, 1, 0},
                                        {1, 1, 0xFFFFFFFFu, 1, -1, 0},
                                        {1, 0, 0xFFFFFFFFu, 1, 1, 0}};
    auto* out = static_cast<VertexTexColourPos*>(
        GR_AllocVerts(PRIM_TRIANGLESTRIP, source, VERTEX_FORMAT_TEX_COLOUR_POS, 4));
    for (int i = 0; i < 4; ++i) out[i] = quad[i];
    // The quad must be drawn here, while the identity matrices and the copy's states still hold;
    // left in the batch, it would be drawn with the restored ones.
    GR_FlushVerts();

    GR_SetMatrices(&world, &view, &projection);
    GR_D3D_RestoreStateBlock();
    GR_D3D_SetRenderState(RS_BLENDENABLE, 1);
    GR_D3D_SetViewport(0, 0, d.backBufferWidth, d.backBufferHeight);
    GR_PopRenderTargets();
    GR_Shader_SuspendUser(false);
}

void GR_Present() {
    g_pacing.pacingWaitUs = 0;
    GfxSwapChain* chain = GR_GetSwapChain();
    // Only the value 1 skips the present. With another nonzero counter the present goes ahead, and
    // GR_PaceFrameSleep then neither waits nor reports the frame late. A skipped present is not
    // counted and leaves a pacing wait of 0.
    if (*GR_Host().resetCounter == 1 || !chain) return;
    uint32_t flags = (g_pacing.presentRestart ? GFX_PRESENT_RESTART : 0) |
                     (g_pacing.presentDoNotWait ? GFX_PRESENT_DO_NOT_WAIT : 0);
    int method = TimingMethod();
    bool softUsable = !g_pacing.softVSyncDisabled;
    GfxResult hr;
    // Method 2 waits for the blank itself and then presents with interval 0, so the driver does
    // not wait a second time. The restart and do-not-wait flags are not used on this path.
    if (method == 2) {
        GfxOutput* output = nullptr;
        if (g_Sync && GfxSucceeded(chain->GetContainingOutput(&output)) && output) {
            output->WaitForVBlank();
            hr = chain->Present(0, 0);
        } else {
            if (g_Sync) Core_OutputPrintf("Failed to get containing output\n");
            hr = chain->Present(0, TearingFlag());
        }
    } else if ((method != 1 && method != 3) || !softUsable) {
        hr = g_Sync ? chain->Present(1, flags) : chain->Present(0, flags | TearingFlag());
    } else {
        int64_t start = Run_Now();
        bool late = method == 1 ? GR_PaceFrameSleep() : GR_PaceFrameVBlank();
        g_pacing.pacingWaitUs = Run_Now() - start;
        uint32_t interval = g_Sync ? 1 : 0;
        // Without g_Sync the interval is already 0, so this changes the present only for a late
        // frame with g_Sync on and g_SyncInterval 0: it goes out at once instead of waiting for
        // another blank. The message is printed for the first such frame and then once in 4096.
        if (late && (g_SyncInterval == 0 || (g_AllowSoftVSync && !g_Sync))) {
            if (g_Sync && (g_pacing.overrides++ % 4096) == 0) {
                Core_OutputPrintf("Sync overridden g_SyncInterval %d overflow %d g_AllowSoftVSync %d g_Sync %d\n",
                                  g_SyncInterval, int(late), int(g_AllowSoftVSync), int(g_Sync));
            }
            interval = 0;
        }
        // Tearing is asked for only once the interval is final, because it goes only with presents
        // that do not wait for a blank.
        if (interval == 0) flags |= TearingFlag();
        hr = chain->Present(interval, flags);
    }
    ++g_pacing.presents;
    HandleDeviceLost(hr);
}

bool GR_PaceFrameSleep() {
    int method = TimingMethod();
    if (method == 2) return true;
    if (method == 3) return GR_PaceFrameVBlank();
    double speed = GameSpeed();
    // A game speed within 1 of the monitor's rate follows the monitor. Speed 60 on a 59.94 Hz
    // display gives frames of about 16683 us instead of 16666, which avoids a slow drift against
    // the refresh.
    double rate = std::fabs(speed - g_pacing.compositionRate) <= 1.0 ? g_pacing.compositionRate : speed;
    double frameUs = 1000000.0 / rate;
    int64_t refreshUs = RefreshUs();
    int64_t now = Run_Now();
    // With no earlier present the frame is measured from now, so the first one waits a full frame
    // length.
    int64_t previous = g_pacing.lastPresentUs >= 0 ? g_pacing.lastPresentUs : now;
    bool late = true;
    if (ResetPending()) {
        late = false;
    } else if (*GR_Host().framePacing) {
        int64_t target = previous + g_pacing.debtUs + int64_t(frameUs);
        if (now < target) {
            SleepUntil(target, 3000000);
            late = false;
        }
    }
    UpdateDebt(frameUs, previous, 0, refreshUs);
    return late;
}

bool GR_PaceFrameVBlank() {
    double frameUs = 1000000.0 / GameSpeed();
    int64_t refreshUs = RefreshUs();
    int64_t now = Run_Now();
    int64_t previous = g_pacing.lastPresentUs >= 0 ? g_pacing.lastPresentUs : now;
    int64_t target = g_pacing.debtUs + previous + int64_t(frameUs);
    int64_t correction = 0;
    int64_t nextVBlank = now;
    // The interval call also refreshes lastVBlankUs, which the lines below read, so it has to run
    // first.
    if (g_SyncInterval > 0 && GR_GetVBlankIntervalUs() > 0) {
        int64_t m = target - g_pacing.lastVBlankUs;
        // Whole refreshes between the last known blank and the target; what is left over is the
        // target's phase within a refresh. Floor, unlike integer division, also gives a phase from
        // 0 up when the target lies before that blank.
        int64_t snapped = int64_t(std::floor(double(m) / double(refreshUs))) * refreshUs;
        // Moves the target an eighth of the way towards the middle between two blanks, where
        // jitter is least likely to cross one. With a refresh of 16666 and a phase of 4333 the
        // correction is (8333 - 4333) / 8 = 500 us.
        correction = int64_t((double(refreshUs) / 2.0 - double(m - snapped)) * 0.125);
        target += correction;
        nextVBlank = g_pacing.lastVBlankUs + snapped;
    }
    bool late = true;
    if (*GR_Host().framePacing) {
        int64_t margin = int64_t(double(refreshUs) * 0.1);
        // Blanks are waited for only as far as they surely end before the target; the sleep covers
        // the rest. With 40000 us left, a refresh of 16666 and a margin of 1666, n is 38334 /
        // 16666 = 2.
        int64_t n = (target - now - margin) / refreshUs;
        // A last blank before the target that is still more than the margin away is worth waiting
        // for, even when less than a full refresh remains.
        if (n <= 0 && nextVBlank - now > margin) n = 1;
        GR_WaitForVBlanks(int(std::max<int64_t>(n, 0)));
        if (Run_Now() < target) {
            SleepUntil(target, 1000000);
            late = false;
        }
    }
    // The correction is passed on so that a frame landing exactly on its shifted target leaves no
    // debt.
    UpdateDebt(frameUs, previous, correction, int64_t(frameUs));
    return late;
}

void GR_WaitForVBlanks(int n) {
    if (n <= 0) return;
    GfxSwapChain* chain = GR_GetSwapChain();
    GfxOutput* output = nullptr;
    if (!chain || GfxFailed(chain->GetContainingOutput(&output)) || !output) {
        DisableSoftVSync("Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
        return;
    }
    // A tenth over one refresh: at 60 Hz a wait above 18332 us counts as late. A failed wait
    // counts as late too, however short it was.
    int64_t limit = int64_t(1.1 * double(RefreshUs()));
    for (int i = 0; i < n; ++i) {
        int64_t start = Run_Now();
        GfxResult hr = output->WaitForVBlank();
        int64_t took = Run_Now() - start;
        bool outside = took > limit;
        if (GfxFailed(hr)) {
            Core_OutputPrintf("Error 0x%08x waiting for vblank\n", uint32_t(hr));
            outside = true;
        }
        int at = g_pacing.vblankWrite;
        // Once the ring is full, the slot about to be overwritten leaves the count first, so
        // outOfBounds covers just the last 60 waits. The tenth late one among them ends soft
        // vsync.
        if (g_pacing.vblankCount == kVBlankHistory && g_pacing.vblankLate[at]) --g_pacing.outOfBounds;
        g_pacing.vblankWaits[at] = took;
        g_pacing.vblankLate[at] = outside;
        if (outside) ++g_pacing.outOfBounds;
        g_pacing.vblankWrite = (at + 1) % kVBlankHistory;
        g_pacing.vblankCount = std::min(g_pacing.vblankCount + 1, kVBlankHistory);
        if (g_pacing.outOfBounds > 9) {
            DisableSoftVSync("Vsync wait times out of bounds - reverting to sleep based timing\n");
            return;
        }
    }
}

int64_t GR_GetVBlankIntervalUs() {
    GfxSwapChain* chain = GR_GetSwapChain();
    if (TimingMethod() != 3 || g_pacing.softVSyncDisabled || !chain) return -1;
    GfxFrameStatistics stats;
    if (GfxFailed(chain->GetFrameStatistics(&stats))) return -1;
    // A reading counts only if both the present count and the sync time have moved on; otherwise
    // the earlier interval stands.
    if (int64_t(stats.presentCount) != g_pacing.lastPresentCount && stats.syncTimeUs > g_pacing.lastSyncTimeUs) {
        if (g_pacing.lastPresentCount < 0) {
            // A first reading has nothing to be compared with, so one game frame stands in for the
            // interval until the next.
            g_pacing.intervalUs = int64_t(1000000.0 / GameSpeed());
        } else if (stats.syncTimeUs > 0) {
            int64_t presents = int64_t(stats.presentCount) - g_pacing.lastPresentCount;
            // Time between the two syncs shared over the presents between them: 50000 us over 3
            // presents gives 16666. If the count went backwards the interval is kept, but the base
            // below still moves.
            if (presents > 0) g_pacing.intervalUs = (stats.syncTimeUs - g_pacing.lastSyncTimeUs) / presents;
        }
        g_pacing.lastVBlankUs = stats.syncTimeUs;
        g_pacing.lastPresentCount = stats.presentCount;
        g_pacing.lastSyncTimeUs = stats.syncTimeUs;
    }
    return g_SyncInterval > 0 ? g_pacing.intervalUs : -1;
}
