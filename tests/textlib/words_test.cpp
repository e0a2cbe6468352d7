// Word building (generator step 4): texts in the fixture's scripts font
// (Devanagari in its Krutidev font) parsed and cut into words (blanks alone, symbols joining, class changes,
// symbol-only words adopting a strong class, per-character wrapping), the
// in-word x of left-to-right and right-to-left words, a symbol word laid
// again from the right, the shared animation index of Arabic and Devanagari
// words, and the sentinel; CJK and line-break words from glyphs written
// straight into the grid.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/textlib/layout_test_support.h"

namespace words_test {

using layout_test_support::Glyph;
using layout_test_support::LayoutTest;

// A word's rows: bidi_raw, bidi, glyph_start, glyph_end, width, height.
struct Word {
    double bidiRaw, bidi, start, end, width, height;
    bool operator==(const Word&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Word& w) {
    return out << "{" << w.bidiRaw << ", " << w.bidi << ", " << w.start << ", " << w.end << ", " << w.width << ", "
               << w.height << "}";
}

constexpr double kH = 20;  // a line of the scripts font

class WordsTest : public LayoutTest {
protected:
    Word WordRows(int32_t w) {
        return {WordAt(w, textlib::WORD_BIDI_RAW), WordAt(w, textlib::WORD_BIDI),   WordAt(w, textlib::WORD_GLYPH_START),
                WordAt(w, textlib::WORD_GLYPH_END), WordAt(w, textlib::WORD_WIDTH), WordAt(w, textlib::WORD_HEIGHT)};
    }
    std::vector<Word> Words() {
        std::vector<Word> words;
        for (int32_t w = 0; w < WordCount(); ++w) words.push_back(WordRows(w));
        return words;
    }
    std::vector<double> GlyphRow(int32_t row) {
        std::vector<double> values;
        for (int32_t g = 0; g < GlyphCount(); ++g) values.push_back(GlyphAt(g, row));
        return values;
    }
    // The words cover every glyph once, in order, and the sentinel follows.
    void ExpectCoverAndSentinel(const std::string& label) {
        double next = 0;
        for (int32_t w = 0; w < WordCount(); ++w) {
            EXPECT_EQ(WordAt(w, textlib::WORD_GLYPH_START), next) << label << " word " << w;
            next = WordAt(w, textlib::WORD_GLYPH_END) + 1;
        }
        EXPECT_EQ(next, GlyphCount()) << label;
        const double count = GlyphCount();
        EXPECT_EQ(WordRows(WordCount()), (Word{1, 1, count, count, 0, 0})) << label << ": the sentinel";
    }
};

TEST_F(WordsTest, TextsAreCutIntoWordsByTheClassTable) {
    // Letters advance 10; Hebrew alef, bet, gimel 5, 6, 7; the terminating
    // glyph has neither width nor height.
    const struct {
        const char* label;
        std::string text;
        bool perCharacter;
        std::vector<Word> words;
    } cases[] = {
        {"ab cd", "ab cd", false, {{4, 4, 0, 1, 20, kH}, {0, 0, 2, 2, 10, kH}, {4, 4, 3, 5, 20, kH}}},
        {"ab cd per character",
         "ab cd",
         true,
         {{4, 4, 0, 0, 10, kH},
          {4, 4, 1, 1, 10, kH},
          {0, 0, 2, 2, 10, kH},
          {4, 4, 3, 3, 10, kH},
          {4, 4, 4, 4, 10, kH},
          {4, 4, 5, 5, 0, 0}}},
        {"two spaces",
         "a  b",
         false,
         {{4, 4, 0, 0, 10, kH}, {0, 0, 1, 1, 10, kH}, {0, 0, 2, 2, 10, kH}, {4, 4, 3, 4, 10, kH}}},
        {"opening bracket then letters", "(abc", false, {{4, 4, 0, 4, 40, kH}}},
        {"letters then closing bracket", "abc)", false, {{4, 4, 0, 4, 40, kH}}},
        {"Latin then Hebrew",
         "ab\xD7\x90\xD7\x91",
         false,
         {{4, 4, 0, 1, 20, kH}, {6, 6, 2, 3, 11, kH}, {4, 4, 4, 4, 0, 0}}},
        {"Hebrew", "\xD7\x90\xD7\x91\xD7\x92", false, {{6, 6, 0, 3, 18, kH}}},
        {"quotation mark then Hebrew", "\"\xD7\x90\xD7\x91", false, {{6, 6, 0, 3, 21, kH}}},
        {"Arabic", "\xD8\xA7\xD8\xA8\xD8\xAA", false, {{7, 6, 0, 2, 30, kH}, {6, 6, 3, 3, 0, 0}}},
        // Devanagari in the Krutidev font (its glyphs 14 high on a line 20
        // high): k, kh, g become d, [, k, x.
        {"Devanagari", "[fnt_krutidev]\xE0\xA4\x95\xE0\xA4\x96\xE0\xA4\x97", false,
         {{5, 5, 0, 3, 40, kH}, {2, 4, 4, 4, 0, 0}}},
        {"a single space", " ", false, {{0, 0, 0, 0, 10, kH}, {4, 4, 1, 1, 0, 0}}},
        {"a single exclamation mark", "!", false, {{4, 4, 0, 1, 10, kH}}},
    };
    for (const auto& c : cases) {
        Build(c.text, {{"__wrap_per_char", c.perCharacter}});
        EXPECT_EQ(Words(), c.words) << c.label;
        ExpectCoverAndSentinel(c.label);
    }
    EXPECT_TRUE(LogLines("RedoveruVA: Couldn't find").empty()) << "the scripts font has every character";
}

TEST_F(WordsTest, GlyphsSitAtTheirPlaceInsideTheirWord) {
    using textlib::GLYPH_ROW_ANIMATION_INDEX;
    using textlib::GLYPH_ROW_X;
    const struct {
        const char* label;
        std::string text;
        std::vector<double> x;
        std::vector<double> animation;
    } cases[] = {
        // Left to right from the left; a blank and the next word start again.
        {"ab cd", "ab cd", {0, 10, 0, 0, 10, 20}, {0, 1, 2, 3, 4, 5}},
        // Right to left: the first glyph at the right end, the last at 0.
        {"Hebrew 5, 6, 7", "\xD7\x90\xD7\x91\xD7\x92", {13, 7, 0, 0}, {0, 1, 2, 3}},
        // The mark, laid from the left first, goes again from the right.
        {"quotation mark then Hebrew", "\"\xD7\x90\xD7\x91", {11, 6, 0, 0}, {0, 1, 2, 3}},
        // An Arabic word's glyphs share its first glyph's index.
        {"Arabic", "\xD8\xA7\xD8\xA8\xD8\xAA", {20, 10, 0, 0}, {0, 0, 0, 3}},
        {"Devanagari", "[fnt_krutidev]\xE0\xA4\x95\xE0\xA4\x96\xE0\xA4\x97", {1, 11, 21, 31, 0}, {0, 0, 0, 0, 4}},
        {"Arabic after a blank", "a \xD8\xA7\xD8\xA8", {0, 0, 10, 0, 0}, {0, 1, 2, 2, 4}},
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(GlyphRow(GLYPH_ROW_X), c.x) << c.label;
        EXPECT_EQ(GlyphRow(GLYPH_ROW_ANIMATION_INDEX), c.animation) << c.label;
    }
}

TEST_F(WordsTest, CjkAndLineBreakGlyphsOpenWordsOfDirectionFour) {
    const Glyph symbol{'(', 1, 10, 20, 0}, cjk{0x4E00, 3, 10, 20, 0}, letter{'a', 4, 10, 20, 0};
    const Glyph lineBreak{10, 2, 0, 20, 0};
    const struct {
        const char* label;
        std::vector<Glyph> glyphs;
        std::vector<Word> words;
    } cases[] = {
        // Each CJK glyph is a word; one opening a word stores direction 4.
        {"two CJK glyphs", {cjk, cjk}, {{3, 4, 0, 0, 10, 20}, {3, 4, 1, 1, 10, 20}, {4, 4, 2, 2, 0, 0}}},
        // A symbol-only word that adopts CJK stores 3 in both rows.
        {"symbol then CJK", {symbol, cjk, letter}, {{3, 3, 0, 1, 20, 20}, {4, 4, 2, 3, 10, 20}}},
        // A line break opens a word of direction 4; a symbol after it opens its own.
        {"line break then symbol",
         {letter, lineBreak, symbol},
         {{4, 4, 0, 0, 10, 20}, {2, 4, 1, 1, 0, 20}, {4, 4, 2, 3, 10, 20}}},
    };
    for (const auto& c : cases) {
        Direct(c.glyphs);
        EXPECT_EQ(Words(), c.words) << c.label;
        ExpectCoverAndSentinel(c.label);
    }
}

TEST_F(WordsTest, AShorterTextLeavesOlderColumnsPastItsSentinelAlone) {
    Build("ab cd ef gh");
    ASSERT_EQ(WordCount(), 7);
    const Word seventh = WordRows(6);
    Build("ab");
    EXPECT_EQ(WordCount(), 1);
    EXPECT_EQ(WordRows(1), (Word{1, 1, 3, 3, 0, 0})) << "the sentinel";
    EXPECT_EQ(WordRows(6), seventh);
}

}  // namespace words_test
