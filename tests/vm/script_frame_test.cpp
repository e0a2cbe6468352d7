// The call-frame chain's written form: innermost first, and a runaway chain
// cut after the limit with one "..." (a crash report of a deep recursion
// stays short).
#include "runner/vm/script_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_lines;
void Collect(const char* text) { g_lines.emplace_back(text); }

TEST(ScriptFrameChain, WritesInnermostFirstAndCutsARunawayChain) {
    for (const int32_t depth : {0, 3, SCRIPT_FRAME_WRITE_LIMIT, SCRIPT_FRAME_WRITE_LIMIT + 1, 5000}) {
        SCOPED_TRACE(depth);
        std::vector<ScriptFrame> frames(size_t(depth) + 1);
        std::vector<std::string> names;
        for (int32_t i = 0; i < depth; ++i) names.push_back("gml_Script_f" + std::to_string(i));
        for (int32_t i = 0; i < depth; ++i) ScriptFrame_Push(&frames[size_t(i)], names[size_t(i)].c_str(), i);
        g_lines.clear();
        ScriptFrame_WriteChain(Collect);
        for (int32_t i = depth - 1; i >= 0; --i) ScriptFrame_Pop(&frames[size_t(i)]);
        ASSERT_EQ(g_pScriptFrameHead, nullptr);
        const int32_t shown = std::min(depth, SCRIPT_FRAME_WRITE_LIMIT);
        ASSERT_EQ(g_lines.size(), size_t(shown + (depth > SCRIPT_FRAME_WRITE_LIMIT ? 1 : 0)));
        if (depth > 0) {
            EXPECT_EQ(g_lines[0], names.back() + ":" + std::to_string(depth));
        }
        if (depth > SCRIPT_FRAME_WRITE_LIMIT) {
            EXPECT_EQ(g_lines.back(), "...");
        }
    }
}

}  // namespace
