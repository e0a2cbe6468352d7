// The debug overlay's state in the debug area on a clock the test moves:
// the timing bars and their limit, the frame rate and the drawn-frame
// counter, the frame started by a bar or an end with none open, and the log
// copy trimmed at whole lines.
#include "runner/debug/debug_overlay_state.h"

#include <gtest/gtest.h>

#include <string>

#include "runner/core/run_clock.h"
#include "runner/debug/profiler.h"

namespace debug_overlay_state_test {

int64_t g_now = 0;
int64_t Now(void*) {
    return g_now;
}
void Sleep(void*, int64_t microseconds, bool) {
    g_now += microseconds;
}

class DebugOverlayState : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        const RunClock clock{Now, Sleep, nullptr};
        Run_SetClock(&clock);
        DebugOverlay_ResetState();
    }
    void TearDown() override {
        DebugOverlay_ResetState();
        Run_SetClock(nullptr);
    }
};

TEST_F(DebugOverlayState, BarsPastTheLimitAreNotRecorded) {
    DebugOverlay_StartFrame();
    for (int i = 0; i < 1100; ++i) {
        DebugOverlay_BeginTimer(0xff0000ff, "Update");
        DebugOverlay_EndTimer();
    }
    EXPECT_EQ(DebugOverlay_TimerCount(), DEBUG_OVERLAY_MAX_TIMERS);
    EXPECT_STREQ(DebugOverlay_Timers()[0].name, "Total");
    EXPECT_EQ(DebugOverlay_Timers()[0].colour, DEBUG_OVERLAY_TOTAL_COLOUR);
    // The first end of a bar not recorded closed "Total"; the ends after it
    // found no bar open and did nothing.
    EXPECT_EQ(DebugOverlay_TimerDepth(), 0);
    EXPECT_NE(DebugOverlay_Timers()[0].end, 0);
    DebugOverlay_EndFrame();
    EXPECT_EQ(DebugOverlay_TimerDepth(), 0);
}

TEST_F(DebugOverlayState, FrameRateAndDrawnFrames) {
    // The first bar of a frame starts the frame; "Total" is bar 0 and the
    // bar nests inside it.
    DebugOverlay_BeginTimer(0xff00ffff, "Draw");
    EXPECT_TRUE(DebugOverlay_FrameOpen());
    ASSERT_EQ(DebugOverlay_TimerCount(), 2);
    EXPECT_STREQ(DebugOverlay_Timers()[1].name, "Draw");
    g_now += 20000;
    DebugOverlay_EndTimer();
    DebugOverlay_EndFrame();
    EXPECT_FALSE(DebugOverlay_FrameOpen());
    EXPECT_DOUBLE_EQ(DebugOverlay_FrameRate(), 50.0);
    EXPECT_EQ(DebugOverlay_DrawnFrames(), 1);
    EXPECT_EQ(DebugOverlay_Timers()[1].end - DebugOverlay_Timers()[1].start, 20000);

    // A frame of no measurable time keeps the rate before it.
    DebugOverlay_StartFrame();
    DebugOverlay_EndFrame();
    EXPECT_DOUBLE_EQ(DebugOverlay_FrameRate(), 50.0);
    // An end with no frame open starts one first, and still counts.
    DebugOverlay_EndFrame();
    EXPECT_EQ(DebugOverlay_DrawnFrames(), 3);
}

TEST_F(DebugOverlayState, WantsAnswersOnlyWhileOpen) {
    DebugOverlay_SetWants(true, true);
    EXPECT_FALSE(DebugOverlay_WantsKeyboard());
    EXPECT_FALSE(DebugOverlay_WantsMouse());
    g_DebugOverlayFlags = DEBUG_OVERLAY_OPEN | DEBUG_WINDOW_FPS;
    EXPECT_TRUE(DebugOverlay_WantsKeyboard());
    EXPECT_TRUE(DebugOverlay_WantsMouse());
}

TEST_F(DebugOverlayState, LogDropsWholeLinesFromTheFront) {
    const std::string line(99, 'a');
    for (int i = 0; i < 102; ++i) DebugOverlay_LogHook((line + "\n").c_str());
    EXPECT_EQ(DebugOverlay_LogText().size(), 10200u);
    // Line breaks of every kind count once: CR LF, LF CR, a lone CR.
    DebugOverlay_ClearLog();
    DebugOverlay_LogHook("first\r\nsecond\n\rthird\r");
    DebugOverlay_LogHook(std::string(10225, 'x').c_str());
    EXPECT_EQ(DebugOverlay_LogText().substr(0, 8), "second\n\r");
    DebugOverlay_LogHook(std::string(8, 'z').c_str());
    const std::string kept = DebugOverlay_LogText();
    EXPECT_EQ(kept.substr(0, 6), "third\r");
    EXPECT_LE(kept.size(), DEBUG_OVERLAY_LOG_LIMIT);

    // A line longer than the limit alone is kept whole.
    DebugOverlay_ClearLog();
    DebugOverlay_LogHook(std::string(DEBUG_OVERLAY_LOG_LIMIT + 50, 'y').c_str());
    EXPECT_EQ(DebugOverlay_LogText().size(), DEBUG_OVERLAY_LOG_LIMIT + 50);

    // 103 lines of 100 bytes: the first lines go, whole.
    DebugOverlay_ClearLog();
    for (int i = 0; i < 103; ++i)
        DebugOverlay_LogHook((std::to_string(i % 10) + line.substr(1) + "\n").c_str());
    const std::string trimmed = DebugOverlay_LogText();
    EXPECT_LE(trimmed.size(), DEBUG_OVERLAY_LOG_LIMIT);
    EXPECT_EQ(trimmed.size() % 100, 0u);
    EXPECT_EQ(trimmed[0], '1');
}

}  // namespace debug_overlay_state_test
