// The debugger's queue of event messages: its bound with the overflow flag,
// the cut of long texts, and the reader that hands over and clears; the
// console capture's limit; what leaving the link restores.
#include "runner/debug/debug_link.h"

#include <gtest/gtest.h>

#include "runner/core/log.h"
#include "runner/debug/profiler.h"

#include <string>
#include <vector>

namespace {

// The queue outlives a single test, so the test empties it first; a leftover message would shift
// both the counts and the overflow flag checked here.
TEST(DebugEventQueue, HoldsAtMostTheBoundAndNotesTheOverflow) {
    Debug_TakeEventMessages(nullptr);
    for (int32_t i = 0; i < DEBUG_EVENT_QUEUE_MAX; ++i) Debug_AddEventMessage(DEBUG_EVENT_GAME, "message %d", i);
    // Starts as true so that the false expected below can only come from the call writing it.
    bool overflowed = true;
    std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_FALSE(overflowed) << "exactly the bound fits";
    ASSERT_EQ(queued.size(), size_t(DEBUG_EVENT_QUEUE_MAX));

    // The <= adds one message more than the bound, and that one must be refused.
    for (int32_t i = 0; i <= DEBUG_EVENT_QUEUE_MAX; ++i) Debug_AddEventMessage(DEBUG_EVENT_GRAPHICS, "message %d", i);
    queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_TRUE(overflowed);
    ASSERT_EQ(queued.size(), size_t(DEBUG_EVENT_QUEUE_MAX));
    EXPECT_EQ(queued.front().text, "message 0");
    // Texts run from 0, so a full queue ends at bound - 1; a queue that dropped its oldest message
    // would start at "message 1" instead.
    EXPECT_EQ(queued.back().text, "message " + std::to_string(DEBUG_EVENT_QUEUE_MAX - 1))
        << "the newest message is the one dropped";
    EXPECT_EQ(queued.back().category, DEBUG_EVENT_GRAPHICS);

    // The reader cleared both.
    queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_TRUE(queued.empty());
    EXPECT_FALSE(overflowed);
}

TEST(DebugEventQueue, CutsLongTextsAndKeepsPercentSignsGivenAsText) {
    Debug_TakeEventMessages(nullptr);
    const std::string long_text(600, 'x');
    // The 600 characters must exceed DEBUG_EVENT_TEXT_BYTES for the cut to show; what is kept is
    // one byte less than that size, the room a closing NUL takes.
    Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", long_text.c_str());
    // Here the percent signs arrive as an argument. Formatting the stored text a second time would
    // make %s and %n look for arguments that were not passed.
    Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", "%s%n");
    const std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(nullptr);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].text, std::string(DEBUG_EVENT_TEXT_BYTES - 1, 'x'));
    EXPECT_EQ(queued[1].text, "%s%n");
    EXPECT_EQ(queued[1].category, DEBUG_EVENT_SCRIPT);
}

}  // namespace

namespace debug_link_state_tests {
namespace {

TEST(DebugConsoleCapture, AppendsLinesUpToTheLimitAndDropsTheNextOne) {
    Debug_ResetLink();
    // Leaves room for exactly six bytes, which "bcdef\n" fills.
    const std::string first(DEBUG_CAPTURE_LIMIT - 6, 'a');
    Debug_CaptureConsoleLine(first.c_str());
    Debug_CaptureConsoleLine("bcdef\n");  // exactly to the limit
    Debug_CaptureConsoleLine("x");        // one byte past it: dropped
    const std::string taken = Debug_TakeConsoleCapture();
    ASSERT_EQ(taken.size(), size_t(DEBUG_CAPTURE_LIMIT));
    EXPECT_EQ(taken.substr(0, first.size()), first);
    // Each line keeps its NUL, which the next line then follows.
    EXPECT_EQ(taken.substr(first.size()), "bcdef\n");
    EXPECT_EQ(Debug_TakeConsoleCapture(), "") << "taking clears the text";

    // Taking the text also frees its room, so lines are accepted again after the limit was
    // reached.
    Debug_CaptureConsoleLine("one\n");
    Debug_CaptureConsoleLine("two\n");
    EXPECT_EQ(Debug_TakeConsoleCapture(), "one\ntwo\n");
    Debug_ResetLink();
}

TEST(DebugLinkState, LeavingTurnsPacingBackOnAndDisablesTheProfiler) {
    Debug_ResetLink();
    std::string console;
    // The print hook is a plain function pointer, so its lambda cannot capture the local string
    // and reaches it through this static pointer.
    static std::string* lines = nullptr;
    lines = &console;
    Core_SetPrintHooks([](const char* text) { *lines += text; }, nullptr);
    // Starts as false so that the true after disconnecting is a visible change.
    bool pacing = false;
    Debug_SetFramePacingFlag(&pacing);
    Profiler_Get().SetEnabled(true);

    Debug_SetConnected(true);
    EXPECT_TRUE(Debug_IsConnected());
    EXPECT_FALSE(pacing) << "connecting leaves pacing alone";
    EXPECT_TRUE(Profiler_Get().enabled);
    Debug_SetConnected(false);
    EXPECT_FALSE(Debug_IsConnected());
    EXPECT_TRUE(pacing);
    EXPECT_FALSE(Profiler_Get().enabled);
    EXPECT_EQ(console, "Debugger connected\nDebugger disconnected\n");

    // The flag and the hook both lead to locals of this test, so both are detached before it
    // returns.
    Debug_SetFramePacingFlag(nullptr);
    Core_SetPrintHooks(nullptr, nullptr);
    Debug_ResetLink();
}

}  // namespace
}  // namespace debug_link_state_tests
