// The tool windows' rules without a run: the texture view's display width,
// the texture group statuses and which groups are the runner's own, the
// audio sources' state colours, the memory histories' bound, and the flex
// panel window's starting source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runner/imgui/audio_window.h"
#include "runner/imgui/flex_panel_view.h"
#include "runner/imgui/memory_view.h"
#include "runner/imgui/texture_group_view.h"
#include "runner/imgui/texture_view.h"

namespace tool_windows_test {

// Checks five rules behind the tool windows by calling their helper functions directly, with no
// window or running game. Each test stands alone and shares no state. Most walk a small table or a
// counting loop, so a new case is a new row. The width is strictly below the content width once
// its fraction is dropped: 256 gives 128, while 1.5 counts as 1 and gives 0.
TEST(TextureView, TheDisplayWidthIsThePowerOfTwoBelowTheContentWidth) {
    const struct {
        float content;
        int32_t width;
    } kCases[] = {{0, 0}, {1.5f, 0}, {2, 1}, {3, 2}, {257, 256}, {256, 128}, {500, 256}, {1025.5f, 1024}};
    for (const auto& c : kCases) EXPECT_EQ(TextureView_DisplayWidth(c.content), c.width) << c.content;
}

TEST(TextureGroupView, StatusNamesAndTheRunnersOwnGroups) {
    const char* const kNames[] = {"Unknown", "Unloaded", "Loading", "Loaded", "Fetched", "Unknown"};
    // The names are indexed by status + 1, so that -1, one below the valid range, lands on the
    // first "Unknown" and 4 on the last.
    for (int32_t status = -1; status <= 4; ++status)
        EXPECT_STREQ(TextureGroupView_StatusName(status), kNames[status + 1]) << status;
    const struct {
        const char* name;
        bool internal;
    } kGroups[] = {{"__ZQ__Fonts", true}, {"__zq__x", true}, {"__Zq__", true}, {"__ZQ_", false},
                   {"Default", false},    {"x__ZQ__", false}, {"", false},     {nullptr, false}};
    // The prefix matches in either case but must be whole and at the start: "__ZQ_" lacks its last
    // underscore. A null name is accepted and is not internal.
    for (const auto& g : kGroups)
        EXPECT_EQ(TextureGroupView_IsInternal(g.name), g.internal) << (g.name != nullptr ? g.name : "null");
}

TEST(AudioWindow, OnlyStatesOneToFiveHaveAColour) {
    const uint32_t kColours[] = {0, 0xffff00ff, 0xffffffff, 0xff00ffff, 0xffffff00, 0xff0000ff, 0};
    // 0 means no colour; states 0 and 6 test both edges of the range.
    for (int32_t state = 0; state <= 6; ++state) EXPECT_EQ(AudioWindow_StateColour(state), kColours[state]);
    EXPECT_EQ(AudioWindow_StateColour(-1), 0u);
}

TEST(MemoryView, AHistoryKeepsTheNewest999Entries) {
    MemoryViewHistory<uint32_t> history;
    for (uint32_t i = 0; i < 1500; ++i) history.Add(i);
    // 1500 additions less 999 kept drops 0 to 500, so the oldest entry left is 501.
    ASSERT_EQ(history.Entries().size(), 999u);
    EXPECT_EQ(history.Entries().front(), 501u);
    EXPECT_EQ(history.Entries().back(), 1499u);
}

TEST(FlexPanelView, TheStartingSourceHasCrLfLinesAndSpaceIndents) {
    const std::string source = FlexPanelView_DefaultSource();
    EXPECT_EQ(source.find('\t'), std::string::npos);
    size_t lines = 0;
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] != '\n') continue;
        ++lines;
        // Stops the test before source[i - 1] would index ahead of the string.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(source[i - 1], '\r') << "line " << lines;
    }
    // Keeps the loop above from passing on an empty or nearly empty source.
    EXPECT_GT(lines, 20u);
    // Strictly less, so at least one byte of the buffer size stays free for a terminator.
    EXPECT_LT(source.size(), size_t(FLEXPANEL_VIEW_SOURCE_SIZE));
}

}  // namespace tool_windows_test
