// Line splitting and measuring with a font of 30-pixel glyphs: breaks, empty
// lines, wrapping at white space and after a word too long for the line,
// the "unable to fit" refusal, and widths with kerning and spacing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/text_lines.h"
#include "tests/text/text_test_support.h"

namespace text_lines_tests {

namespace {

// Letters A to Z and the space, 30 wide; "AV" kerned by -4.
std::unique_ptr<CFontVN> WideFont() {
    auto font = std::make_unique<CFontVN>();
    std::vector<FontGlyph> glyphs{TestGlyph(' ', 0, 0, 0, 30)};
    std::vector<std::vector<FontKerningPair>> kerning{{}};
    for (uint32_t c = 'A'; c <= 'Z'; ++c) {
        glyphs.push_back(TestGlyph(c, 0, 30, 20, 30));
        kerning.push_back(c == 'V' ? std::vector<FontKerningPair>{{'A', -4}} : std::vector<FontKerningPair>{});
    }
    font->AdoptGlyphs(std::move(glyphs), std::move(kerning));
    font->lineHeight = 20;
    return font;
}

std::string Ascii(const uint32_t* line) {
    std::string text;
    for (; *line; ++line) text += char(*line);
    return text;
}

std::vector<std::string> Split(const CFontVN& font, const char* text, int32_t width) {
    TextLineList list;
    GR_Text_SplitLines(font, text, width, &list);
    std::vector<std::string> lines;
    for (const TextLine& line : list.lines) lines.push_back(Ascii(line.text));
    return lines;
}

class TextLinesTest : public ::testing::Test {
protected:
    static inline std::vector<std::string> logged;
    void SetUp() override {
        logged.clear();
        Core_SetPrintHooks([](const char* t) { logged.emplace_back(t); }, [](const char* t) { logged.emplace_back(t); });
    }
    void TearDown() override { Core_SetPrintHooks(nullptr, nullptr); }
};

TEST_F(TextLinesTest, BreaksAndWrapping) {
    const auto font = WideFont();
    struct Case {
        const char* text;
        int32_t width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\nB", -1, {"A", "B"}},
        {"A\rB", -1, {"A", "B"}},
        {"A\n\nB", -1, {"A", "", "B"}},
        {"A\n", -1, {"A"}},
        {"", -1, {}},
        {"  A B  ", -1, {"  A B  "}},
        {"A#B", -1, {"A#B"}},
        // Wrapping at 100 with 30-wide glyphs: a word wider than the line
        // stays whole; white space is where lines break.
        {"ABCDEFG", 100, {"ABCDEFG"}},
        {"ABC DEF", 100, {"ABC", "DEF"}},
        {"AB CD EF", 100, {"AB", "CD", "EF"}},
        {"ABC\r\nDEF", 100, {"ABC", "DEF"}},
        // A word too wide for the line ends at its CR LF as one break.
        {"ABCDEFG\r\nX", 100, {"ABCDEFG", "X"}},
        {"A\n\nB", 100, {"A", "", "B"}},
        // A wrapped line keeps its leading spaces and loses trailing ones.
        {" AB CD", 100, {" AB", "CD"}},
        {"AB   CD", 100, {"AB", " CD"}},
        {"AB\xC2\xA0" "CD", 100, {"AB\xA0" "CD"}},  // no break at a no-break space
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.width));
        EXPECT_EQ(Split(*font, c.text, c.width), c.lines);
    }
    EXPECT_TRUE(logged.empty());
    // A null text leaves the list as it was.
    TextLineList list;
    GR_Text_SplitLines(*font, "A\nB", -1, &list);
    GR_Text_SplitLines(*font, nullptr, -1, &list);
    EXPECT_EQ(list.lines.size(), 2u);
}

TEST_F(TextLinesTest, NoRoomForOneCharacterLogsAndKeepsTheLinesBefore) {
    const auto font = WideFont();
    EXPECT_TRUE(Split(*font, "ABC", 0).empty());
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "string \"ABC\" with width 0 - unable to fit\ncallstack - \n");
    logged.clear();
    EXPECT_EQ(Split(*font, "AB\nCD", 0), std::vector<std::string>{});
    EXPECT_EQ(logged.size(), 1u);
}

TEST_F(TextLinesTest, WidthsCountKerningScaleAndSpacing) {
    auto font = WideFont();
    std::vector<uint32_t> text;
    struct Case {
        const char* text;
        float scale, spacing;
        int32_t width;
    };
    const Case cases[] = {
        {"ABCDEFG", 1, 0, 210},
        {"AV", 1, 0, 56},        // kerned
        {"VA", 1, 0, 60},        // no pair that way round
        {"A\xE2\x96\xAF", 1, 0, 30},  // no glyph and no U+25AF: nothing
        {"ABC", 1, 2.5f, 94},    // spacing after all but the last, truncated each time
        {"ABC", 0.5f, 0, 45},
        {"", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        font->scaleX = c.scale;
        GR_Text_Decode(c.text, &text);
        EXPECT_EQ(font->LineWidth(text.data(), c.spacing), c.width);
    }
    font->scaleY = 1.5f;
    EXPECT_EQ(font->LineHeight(), 30);
    EXPECT_EQ(font->CharAdvance('A'), 30);
    EXPECT_EQ(font->CharAdvance('a'), 0);
    EXPECT_EQ(font->PairAdvance('A', 'V'), 26);
}

TEST(TextBreakSpace, TheBreakableSetAndNotTheNoBreakSpaces) {
    for (uint32_t c : {0x0u, 0x9u, 0xDu, 0x20u, 0x85u, 0x1680u, 0x180Eu, 0x2000u, 0x2006u, 0x2008u, 0x200Du, 0x2028u,
                       0x2029u, 0x205Fu, 0x3000u}) {
        EXPECT_TRUE(GR_Text_IsBreakSpace(c)) << std::hex << c;
    }
    for (uint32_t c : {0x8u, 0xEu, 0x21u, 0xA0u, 0x2007u, 0x200Eu, 0x202Fu, 0xFEFFu}) {
        EXPECT_FALSE(GR_Text_IsBreakSpace(c)) << std::hex << c;
    }
}

}  // namespace

}  // namespace text_lines_tests
