// The FPS window's bookkeeping and the console's command line without a run:
// the y maximum rule, the histories rebuilt for a new bar count, the "FPS"
// colour map with a full set of bars, word splitting, the candidates' order
// and the arguments' kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runner/core/rvalue.h"
#include "runner/imgui/overlay_console.h"
#include "runner/imgui/overlay_fps_window.h"
#include "runner/imgui/overlay_plot.h"

namespace overlay_windows_test {

// A frame of bars: "Total" over the whole, then one bar per duration, one
// after the other, in microseconds.
std::vector<DebugOverlayTimer> Bars(const std::vector<int64_t>& durations) {
    std::vector<DebugOverlayTimer> bars(1);
    int64_t at = 1000;
    bars[0] = {at, 0, 0xff000080u, "Total"};
    for (int64_t duration : durations) {
        bars.push_back({at, at + duration, 0xff00ff00u, "Bar"});
        at += duration;
    }
    bars[0].end = at;
    return bars;
}

TEST(OverlayFpsWindow, TheYMaximumIsRaisedOnlyBelowAThirtiethAndNeverLowered) {
    OverlayPlot_DestroyContext();
    VNFPSWindow window("FPS", 2);
    struct Step {
        std::vector<int64_t> durations;
        double yMax;
    };
    const Step steps[] = {
        {{20000, 20000}, 0.0},  // 40 ms: over 1/30 s, left alone
        {{8000, 4000}, 0.1},    // 12 ms: 10^ceil(log10 0.012)
        {{2000}, 0.1},          // 2 ms would give 0.01: never lowered
        {{}, 0.1},              // no bars but "Total": nothing to add up
    };
    for (const Step& step : steps) {
        const std::vector<DebugOverlayTimer> bars = Bars(step.durations);
        window.AddFrame(bars.data(), int32_t(bars.size()), 0.016f, 0);
        EXPECT_DOUBLE_EQ(window.yMax, step.yMax) << step.durations.size();
        ASSERT_EQ(window.history.size(), bars.size()) << "rebuilt for the new bar count";
        EXPECT_EQ(window.historyBars, int32_t(bars.size()));
    }
    // The running sums: bar i's line holds the durations of bars 1 ... i.
    const std::vector<DebugOverlayTimer> bars = Bars({3000, 5000, 1000});
    for (int frame = 0; frame < 3; ++frame) window.AddFrame(bars.data(), 4, 0.5f, 0);
    ASSERT_EQ(window.history.size(), 4u);
    EXPECT_EQ(window.history[0].data.size(), 3u) << "kept while the bar count stays";
    EXPECT_FLOAT_EQ(window.history[0].data.back().y, 0.009f);
    EXPECT_FLOAT_EQ(window.history[1].data.back().y, 0.003f);
    EXPECT_FLOAT_EQ(window.history[2].data.back().y, 0.008f);
    EXPECT_FLOAT_EQ(window.history[3].data.back().y, 0.009f);
    EXPECT_FLOAT_EQ(window.history[3].data.back().x, window.accumulatedTime);
    // A bar still open lasts until now.
    std::vector<DebugOverlayTimer> open = Bars({3000});
    open[1].end = 0;
    window.AddFrame(open.data(), 2, 0.5f, open[1].start + 7000);
    EXPECT_FLOAT_EQ(window.history[1].data.back().y, 0.007f);
    EXPECT_GE(OverlayPlot_GetColormapIndex("FPS"), 0);
    OverlayPlot_DestroyContext();
}

TEST(OverlayFpsWindow, TheColourMapHoldsTheBarsAndStopsAtItsEnd) {
    std::vector<DebugOverlayTimer> bars(VNFPSWindow::kColormapSize);
    for (size_t i = 0; i < bars.size(); ++i) bars[i].colour = 0xff000000u | uint32_t(i);
    uint32_t entries[VNFPSWindow::kColormapSize];
    // A full map of bars: the entry after the last bar lies past the map.
    VNFPSWindow::ColormapEntries(bars.data(), int32_t(bars.size()), entries);
    EXPECT_EQ(entries[0], 0xffffffffu);
    EXPECT_EQ(entries[1], 0xff000001u);
    EXPECT_EQ(entries[1023], 0xff0003ffu);
    VNFPSWindow::ColormapEntries(bars.data(), 3, entries);
    EXPECT_EQ(entries[2], 0xff000002u);
    EXPECT_EQ(entries[3], 0xffffffffu) << "white after the last bar";
}

TEST(OverlayConsole, WordsSplitAtSpacesOutsideQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"show_debug_message 5", {"show_debug_message", "5"}},
        {"  lead   and\ttrail  ", {"lead", "and", "trail"}},
        {"say \"a b\" c", {"say", "\"a b\"", "c"}},
        {"x a\"b c\"d e", {"x", "a\"b c\"d", "e"}},
        {"open \"never closed", {"open", "\"never closed"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) {
        std::string line = c.line;
        std::vector<char*> words;
        EXPECT_EQ(OverlayConsole_SplitWords(line.data(), &words), c.words.size()) << c.line;
        std::vector<std::string> got(words.begin(), words.end());
        EXPECT_EQ(got, c.words) << c.line;
    }
}

TEST(OverlayConsole, CandidatesPutPrefixMatchesFirstThenShorterThenByteOrder) {
    std::vector<std::string> names = {"xins",   "instance_b", "instance_a", "ins",
                                      "winset", "a_ins",      "insert"};
    OverlayConsole_SortCandidates("ins", &names);
    EXPECT_EQ(names, (std::vector<std::string>{"ins", "insert", "instance_a", "instance_b", "xins",
                                               "a_ins", "winset"}));
}

TEST(OverlayConsole, ArgumentsTakeTheirKindsFromTheirWords) {
    struct Case {
        const char* word;
        uint32_t kind;
        double real;
        const char* text;
    };
    const Case cases[] = {
        {"\"a b\"", VALUE_STRING, 0, "a b"}, {"\"\"", VALUE_STRING, 0, ""},
        {"\"open", VALUE_STRING, 0, "open"}, {"\"", VALUE_STRING, 0, ""},
        {"true", VALUE_BOOL, 1, nullptr},    {"false", VALUE_BOOL, 0, nullptr},
        {"42", VALUE_REAL, 42, nullptr},     {"-2.5", VALUE_REAL, -2.5, nullptr},
        {"0x1F", VALUE_REAL, 31, nullptr},   {"0b101", VALUE_REAL, 5, nullptr},
        {"inf", VALUE_STRING, 0, "inf"},     {"nano", VALUE_STRING, 0, "nano"},
        {"word", VALUE_STRING, 0, "word"},
    };
    for (const Case& c : cases) {
        RValue value;
        OverlayConsole_Argument(c.word, &value);
        EXPECT_EQ(RValue_Kind(&value), c.kind) << c.word;
        if (c.text != nullptr) {
            EXPECT_STREQ(RValue_GetStringOrEmpty(&value), c.text) << c.word;
        } else {
            EXPECT_EQ(value.real, c.real) << c.word;
        }
        RValue_Free(&value);
    }
}

}  // namespace overlay_windows_test
