// Presentation on the null device: the present interval and flags by timing
// method and vsync, presents skipped while a reset is due, and soft vsync
// giving up after vertical-blank waits go wrong.
#include "tests/gfx/device_test_support.h"

namespace {

using PresentTest = RunnerDeviceTest;

// What a present carries while both present switches are on. In the table below, only timing
// method 2, which waits for the vertical blank itself, presents with flags 0 instead.
constexpr uint32_t kDefaultFlags = GFX_PRESENT_RESTART | GFX_PRESENT_DO_NOT_WAIT;

// The last present's interval and flags.
bool LastPresent(NullGfxDevice& device, uint32_t* interval, uint32_t* flags) {
    // The record is read from the newest event back, so an earlier present in the same record
    // cannot answer for the last one. A present event keeps its interval in value and its flags in
    // slot.
    const auto& events = device.Events();
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->call != NullGfxCall::Present) continue;
        *interval = it->value;
        *flags = it->slot;
        return true;
    }
    // Without a present both outputs keep the caller's values, so callers assert the result before
    // they look at them.
    return false;
}

TEST_F(PresentTest, IntervalAndFlagsFollowTimingMethodAndVsync) {
    struct Case {
        const char* name;
        int method;
        bool vsync;
        int syncInterval;
        uint32_t interval;
        uint32_t flags;
        bool waitsForVBlank;
    };
    // The expected interval is not always the one asked for: method 2 with vsync on is given 1 yet
    // presents with 0, because the wait has already been done separately.
    const Case cases[] = {
        {"plain, vsync off", 0, false, 0, 0, kDefaultFlags, false},
        {"plain, vsync on", 0, true, 1, 1, kDefaultFlags, false},
        {"own vblank wait, vsync on", 2, true, 1, 0, 0, true},
        {"own vblank wait, vsync off", 2, false, 0, 0, 0, false},
        // Sleep pacing with pacing off is always late: a late frame with no
        // sync interval presents at once.
        {"sleep pacing, late, no interval", 1, true, 0, 0, kDefaultFlags, false},
        {"sleep pacing, late, interval kept", 1, true, 1, 1, kDefaultFlags, false},
        {"sleep pacing, vsync off", 1, false, 0, 0, kDefaultFlags, false},
    };
    Start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timingMethod = c.method;
        g_Sync = c.vsync;
        g_SyncInterval = c.syncInterval;
        // Emptied for each row, so that the present and the vertical-blank waits counted below
        // belong to this row alone.
        Device().ClearRecord();
        GR_Present();
        uint32_t interval = 99, flags = 99;
        ASSERT_TRUE(LastPresent(Device(), &interval, &flags));
        EXPECT_EQ(interval, c.interval);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(Device().CountOf(NullGfxCall::WaitForVBlank) > 0, c.waitsForVBlank);
    }
}

TEST_F(PresentTest, SwitchesAndPendingResetShapeThePresent) {
    Start();
    GR_SetPresentRestart(false);
    GR_SetPresentDoNotWait(false);
    GR_Present();
    uint32_t interval = 99, flags = 99;
    ASSERT_TRUE(LastPresent(Device(), &interval, &flags));
    EXPECT_EQ(flags, 0u);
    // Both switches go back on, the state kDefaultFlags describes.
    GR_SetPresentRestart(true);
    GR_SetPresentDoNotWait(true);

    // While the main loop's reset counter is 1 nothing is presented.
    resetCounter = 1;
    // Drops the present made above, which would otherwise be counted.
    Device().ClearRecord();
    GR_Present();
    EXPECT_EQ(Device().CountOf(NullGfxCall::Present), 0u);
    resetCounter = 0;
}

TEST_F(PresentTest, TearingSwitchAsksForResetAndNewSwapChain) {
    Start();
    // The switch itself rebuilds nothing: it raises resetCounter to 1, the value at which
    // GR_Present skips, and the swap chain is made when the reset runs.
    GR_SetTearingAllowed(false);
    EXPECT_EQ(resetCounter, 1);
    resetCounter = 0;
    GR_Graphics_Reset();
    EXPECT_EQ(Device().CountOf(NullGfxCall::CreateSwapChain), 1u);
    GR_SetTearingAllowed(true);
}

TEST_F(PresentTest, BadVBlankWaitsTurnSoftVsyncOff) {
    struct Case {
        int failures;
        bool disabled;
    };
    // The two rows sit on either side of the limit. Of 12 waits, 9 failures leave soft vsync on
    // and 10 turn it off.
    const Case cases[] = {{9, false}, {10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        // Each row starts its own device, since the end of the loop body shuts the previous one
        // down.
        Start();
        lines.clear();
        Device().FailNext(NullGfxCall::WaitForVBlank, GFX_E_FAIL, c.failures);
        GR_WaitForVBlanks(12);
        EXPECT_EQ(GR_SoftVSyncDisabled(), c.disabled);
        // The message about giving up must appear only in the row that disables; the error of a
        // single failed wait, checked next, appears in both.
        EXPECT_EQ(Logged("Vsync wait times out of bounds - reverting to sleep based timing"), c.disabled);
        EXPECT_TRUE(Logged("Error 0x80004005 waiting for vblank"));
        // A reset tries soft vsync again.
        GR_Graphics_Reset();
        EXPECT_FALSE(GR_SoftVSyncDisabled());
        GR_Shutdown();
        GR_Texture_FreeAllGPU();
    }
}

TEST_F(PresentTest, MissingOutputTurnsSoftVsyncOff) {
    Start();
    // One failed output query is enough here, whereas failed waits have to add up to ten.
    Device().FailNext(NullGfxCall::GetContainingOutput, GFX_E_FAIL);
    GR_WaitForVBlanks(1);
    EXPECT_TRUE(GR_SoftVSyncDisabled());
    EXPECT_TRUE(Logged("Vsync timing not supported in this output configuration - reverting to sleep-based timing"));
    GR_ClearSoftVSyncDisabled();
}

}  // namespace
