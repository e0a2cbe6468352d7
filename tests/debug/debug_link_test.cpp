// The debugger's queue of event messages: its bound with the overflow flag,
// the cut of long texts, and the reader that hands over and clears.
#include "runner/debug/debug_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DebugEventQueue, HoldsAtMostTheBoundAndNotesTheOverflow) {
    Debug_TakeEventMessages(nullptr);
    for (int32_t i = 0; i < DEBUG_EVENT_QUEUE_MAX; ++i) Debug_AddEventMessage(DEBUG_EVENT_GAME, "message %d", i);
    bool overflowed = true;
    std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_FALSE(overflowed) << "exactly the bound fits";
    ASSERT_EQ(queued.size(), size_t(DEBUG_EVENT_QUEUE_MAX));

    for (int32_t i = 0; i <= DEBUG_EVENT_QUEUE_MAX; ++i) Debug_AddEventMessage(DEBUG_EVENT_GRAPHICS, "message %d", i);
    queued = Debug_TakeEventMessages(&overflowed);
    EXPECT_TRUE(overflowed);
    ASSERT_EQ(queued.size(), size_t(DEBUG_EVENT_QUEUE_MAX));
    EXPECT_EQ(queued.front().text, "message 0");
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
    Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", long_text.c_str());
    Debug_AddEventMessage(DEBUG_EVENT_SCRIPT, "%s", "%s%n");
    const std::vector<DebugEventMessage> queued = Debug_TakeEventMessages(nullptr);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].text, std::string(DEBUG_EVENT_TEXT_BYTES - 1, 'x'));
    EXPECT_EQ(queued[1].text, "%s%n");
    EXPECT_EQ(queued[1].category, DEBUG_EVENT_SCRIPT);
}

}  // namespace
