// Bidirectional word order (generator step 5) and what it does to the
// layout, without a graphics device: the neighbour rule on word directions
// written straight into the word grid (both overall directions, neutral
// words at either end, the sentinel never read, the runtime's tolerance);
// texts in the fixture's scripts font (a dash and a space before Hebrew,
// the last word in the overall direction, European numbers as left-to-right
// words, texts without right-to-left glyphs left alone); and whole builds
// whose right-to-left runs of Hebrew and Arabic words are placed in visual
// order inside a left-to-right and a right-to-left model, their brackets
// shown mirrored where they were laid right to left.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/textlib/layout_test_support.h"
#include "tests/textlib/utf8_codes.h"

namespace bidi_order_test {

using layout_test_support::LayoutRun;

VNL_FUNC(ds_grid_set);

constexpr auto U = utf8_codes::Utf8;

// Hebrew letters that advance 10 in the scripts font (alef, bet and gimel
// do not), and Arabic beh.
constexpr uint32_t kDalet = 0x5D3, kHe = 0x5D4, kVav = 0x5D5, kZayin = 0x5D6, kBeh = 0x628;

class BidiOrderTest : public LayoutRun {
protected:
    // The words' directions after a build.
    std::vector<double> WordDirections() {
        std::vector<double> bidi;
        for (int32_t w = 0; w < WordCount(); ++w) bidi.push_back(WordAt(w, textlib::WORD_BIDI));
        return bidi;
    }

    // Writes the word directions (and a sentinel of direction 6 after them,
    // which the step must not read), runs step 5 on a stand-in model and
    // answers the directions it leaves.
    std::vector<double> Resolve(const std::vector<double>& words, double overall, bool hasR2l = true) {
        vnl::Frame f("bidi_order_test", nullptr, nullptr);
        const vnl::Value state = Generator();
        const vnl::Value grid = Field(state, "__word_grid");
        const int32_t count = int32_t(words.size());
        for (int32_t w = 0; w <= count; ++w) {
            const double bidi = w < count ? words[size_t(w)] : 6.0;
            Call(vnl_fn_ds_grid_set, {grid, w, int32_t(textlib::WORD_BIDI), bidi});
            Call(vnl_fn_ds_grid_set, {grid, w, int32_t(textlib::WORD_BIDI_RAW), bidi});
        }
        Set(state, "__word_count", count);
        Set(state, "__overall_bidi", overall);
        const vnl::Value model = vnl::Struct();
        Set(model, "__has_r2l", hasR2l);
        vnl::Frame asModel("bidi_order_test_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        vnl::Call(asModel, vnl_self_vnl_Script___ruzovazo_gen_5_finalize_bidi);
        std::vector<double> resolved;
        for (int32_t w = 0; w < count; ++w) {
            resolved.push_back(WordAt(w, textlib::WORD_BIDI));
            EXPECT_EQ(WordAt(w, textlib::WORD_BIDI_RAW), words[size_t(w)]) << "bidi_raw is left alone";
        }
        EXPECT_EQ(WordAt(count, textlib::WORD_BIDI), 6) << "the sentinel is left alone";
        return resolved;
    }

    std::vector<double> GlyphX() {
        std::vector<double> x;
        for (int32_t g = 0; g < GlyphCount(); ++g) x.push_back(GlyphAt(g, textlib::GLYPH_ROW_X));
        return x;
    }
};

TEST_F(BidiOrderTest, ANeutralWordTakesItsDirectionFromItsNeighbours) {
    // S stands for a blank (0) or a symbol word (1).
    constexpr double S = 0, P = 1;
    const struct {
        const char* label;
        double overall;
        std::vector<double> words;
        std::vector<double> resolved;
    } cases[] = {
        {"O 6: 6 S 6", 6, {6, S, 6}, {6, 6, 6}},
        {"O 6: 4 S 4 stays in the left-to-right run", 6, {4, S, 4}, {4, 4, 4}},
        {"O 6: 4 S 6", 6, {4, S, 6}, {4, 6, 6}},
        {"O 6: 6 S 4", 6, {6, S, 4}, {6, 6, 4}},
        {"O 4: 6 S 6 joins the right-to-left run", 4, {6, S, 6}, {6, 6, 6}},
        {"O 4: 6 S 4", 4, {6, S, 4}, {6, 4, 4}},
        {"O 4: 4 S 6", 4, {4, S, 6}, {4, 4, 6}},
        {"O 4: 6 S 5 keeps the left neighbour", 4, {6, S, 5}, {6, 6, 5}},
        {"O 6: a dash and a space before Hebrew", 6, {P, S, 6}, {4, 6, 6}},
        {"O 6: nothing strong at all", 6, {S, P, S}, {4, 4, 4}},
        {"O 6: one blank alone", 6, {S}, {4}},
        {"O 4: a neutral last word takes its left neighbour", 4, {6, S, P}, {6, 6, 6}},
        {"O 6: the sentinel after the last word is not read", 6, {4, S}, {4, 4}},
        {"O 6: an adopted CJK direction counts as a direction", 6, {3, S, 4}, {3, 3, 4}},
        {"O 6: 3 S 6", 6, {3, S, 6}, {3, 6, 6}},
        {"O 6: two blanks between 6 and 4", 6, {6, S, S, 4}, {6, 6, 6, 4}},
        {"O 4: two blanks between 6 and 4", 4, {6, S, S, 4}, {6, 6, 4, 4}},
        // Numbers closer than the runtime's tolerance are equal.
        {"O 6: a neutral class within the tolerance", 6, {6, 1.000001, 6}, {6, 6, 6}},
        {"O 6: neighbours within the tolerance of O", 6.000001, {4, S, 6}, {4, 6.000001, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(Resolve(c.words, c.overall), c.resolved) << c.label;
    EXPECT_EQ(Resolve({S, P, 6}, 6, false), (std::vector<double>{S, P, 6})) << "no right-to-left glyphs: unchanged";
}

TEST_F(BidiOrderTest, TextsGetTheirWordDirections) {
    const struct {
        const char* label;
        std::string text;
        double overall;
        std::vector<double> bidi;
    } cases[] = {
        {"a dash and a space before Hebrew", "- " + U({kDalet, kHe}), 6, {4, 6, 6}},
        {"Hebrew, a space and a full stop at the end", "ab " + U({kDalet, kHe}) + " .", 4, {4, 4, 6, 4, 4}},
        {"European numbers stay left-to-right words",
         U({kDalet}) + " 3.5 1,000 -5 " + U({kHe}),
         6,
         {6, 6, 4, 4, 4, 4, 4, 6, 6}},
        {"Arabic words run right to left", "ab " + U({kBeh, kBeh}) + " cd", 4, {4, 4, 6, 4, 4}},
        // No Hebrew or Arabic: the neutral words keep 0 and 1.
        {"no right-to-left glyphs", "- ab, cd", 4, {1, 0, 4, 0, 4}},
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Field(Generator(), "__overall_bidi").Real(), c.overall) << c.label;
        EXPECT_EQ(WordDirections(), c.bidi) << c.label;
    }
}

TEST_F(BidiOrderTest, RightToLeftRunsAreLaidOutInVisualOrder) {
    // Every glyph advances 10. In a left-to-right model: ab, a blank, then
    // the run of the Hebrew word, a blank and the Arabic word from its last
    // word to its first, then a blank and cd; inside each right-to-left word
    // the first letter is at the right end.
    Build("ab " + U({kDalet, kHe, kVav}) + " " + U({kBeh, kBeh}) + " cd");
    ASSERT_EQ(Field(Generator(), "__overall_bidi").Real(), 4);
    EXPECT_EQ(WordDirections(), (std::vector<double>{4, 4, 6, 6, 6, 4, 4}));
    //                glyph:  a  b  _   dalet he vav  _   beh beh  _   c    d    end
    EXPECT_EQ(GlyphX(), (std::vector<double>{0, 10, 20, 80, 70, 60, 50, 40, 30, 90, 100, 110, 120}));
    EXPECT_EQ(GlyphAt(7, textlib::GLYPH_ROW_UNICODE), 0xFE91) << "the Arabic word is shaped";

    // In a right-to-left model the runs go from the last to the first: the
    // last Hebrew word at the left, ab and cd in their own order, and the
    // first Hebrew word at the right.
    Build(U({kDalet, kHe}) + " ab cd " + U({kVav, kZayin}));
    ASSERT_EQ(Field(Generator(), "__overall_bidi").Real(), 6);
    EXPECT_EQ(WordDirections(), (std::vector<double>{6, 6, 4, 4, 4, 6, 6}));
    //                glyph:  dalet he  _   a   b   _   c   d   _   vav zayin end
    EXPECT_EQ(GlyphX(), (std::vector<double>{100, 90, 80, 30, 40, 50, 60, 70, 20, 10, 0, 0}));
    EXPECT_TRUE(LogLines("RedoveruVA: Couldn't find").empty());
}

TEST_F(BidiOrderTest, GlyphsLaidRightToLeftShowTheirMirrorImages) {
    // Glyph codes in visual order, left to right, in the offsets font (where
    // "(" sits 2 right of its pen and ")" 1, "[" and "]" likewise).
    constexpr uint32_t kAlef = 0x5D0, kBet = 0x5D1, kGimel = 0x5D2, kVavLetter = 0x5D5, kLamed = 0x5DC;
    constexpr uint32_t kFinalMem = 0x5DD, kShin = 0x5E9;
    const std::string shalom = U({kShin, kLamed, kVavLetter, kFinalMem});
    const std::string abg = U({kAlef, kBet, kGimel});
    const auto visual = [this] {
        std::vector<std::pair<double, double>> placed;
        for (int32_t g = 0; g + 1 < GlyphCount(); ++g) {
            placed.emplace_back(GlyphAt(g, textlib::GLYPH_ROW_X), GlyphAt(g, textlib::GLYPH_ROW_UNICODE));
        }
        std::sort(placed.begin(), placed.end());
        std::vector<double> codes;
        for (const auto& [x, code] : placed) codes.push_back(code);
        return codes;
    };
    const auto codes = [](std::initializer_list<uint32_t> list) { return std::vector<double>(list.begin(), list.end()); };
    const struct {
        const char* label;
        std::string text;
        std::vector<double> shown;
    } cases[] = {
        {"a Hebrew word in brackets, then a number", "(" + shalom + ") 10%",
         codes({'1', '0', '%', ' ', '(', kFinalMem, kVavLetter, kLamed, kShin, ')'})},
        {"Hebrew in square brackets", "[[" + abg + "]", codes({'[', kGimel, kBet, kAlef, ']'})},
        {"Latin in square brackets inside Hebrew text: a left-to-right word, as it stands", shalom + " [[abc]",
         codes({'[', 'a', 'b', 'c', ']', ' ', kFinalMem, kVavLetter, kLamed, kShin})},
        {"a bracket alone between Hebrew words", abg + " ( " + abg,
         codes({kGimel, kBet, kAlef, ' ', ')', ' ', kGimel, kBet, kAlef})},
        {"brackets of a left-to-right text", "(abc)", codes({'(', 'a', 'b', 'c', ')'})},
    };
    for (const auto& c : cases) {
        Build(c.text, {{"__starting_font", layout_test_support::kOffsetsFont}});
        EXPECT_EQ(visual(), c.shown) << c.label;
    }
    EXPECT_TRUE(LogLines("RedoveruVA: Couldn't find").empty());

    // The mirror image sits where its own glyph would: the ")" shown at the
    // right end of the first word is 10 right of the shin before it (the
    // shin 1 right of its pen, the ")" 1 right of its pen 10 on), where the
    // "(" it stands for would have been 11.
    Build("(" + shalom + ")", {{"__starting_font", layout_test_support::kOffsetsFont}});
    EXPECT_EQ(GlyphAt(0, textlib::GLYPH_ROW_UNICODE), ')');
    EXPECT_EQ(GlyphAt(0, textlib::GLYPH_ROW_X) - GlyphAt(1, textlib::GLYPH_ROW_X), 10);
    EXPECT_EQ(GlyphAt(5, textlib::GLYPH_ROW_UNICODE), '(');
    EXPECT_EQ(GlyphAt(4, textlib::GLYPH_ROW_X) - GlyphAt(5, textlib::GLYPH_ROW_X), 6);
}

}  // namespace bidi_order_test
