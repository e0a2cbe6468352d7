// Script shaping in the markup parser, without a graphics device: texts in
// the fixture's scripts font (which carries the Arabic presentation forms,
// Thai and the private-use Thai variants) built through the model
// constructor, the glyph grid read as the parser left it. Arabic contextual
// forms with the lam-alef ligatures, harakat skipped in the look-ahead, a
// command tag between letters, typed presentation forms, the shadda over
// lam; Thai tone marks, upper and lower vowels and the two consonant
// variants; the script flags; and a long Thai text that writes more entries
// than it has code points, laid out by every step.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/textlib/layout_test_support.h"
#include "tests/textlib/utf8_codes.h"

namespace shaping_test {

using layout_test_support::LayoutRun;
using layout_test_support::Skipped;

VNL_FUNC(ds_map_delete);

constexpr auto U = utf8_codes::Utf8;

constexpr uint32_t kAlef = 0x0627, kBeh = 0x0628, kDal = 0x062F, kLam = 0x0644, kFatha = 0x064E, kShadda = 0x0651;

// The glyph grid as the parser leaves it: the layout steps do nothing.
class ShapingTest : public LayoutRun {
protected:
    LAYOUT_TEST_SKIP(skip4_, "4_build_words");
    LAYOUT_TEST_SKIP(skip5_, "5_finalize_bidi");
    LAYOUT_TEST_SKIP(skip6_, "6_build_lines");
    LAYOUT_TEST_SKIP(skip7_, "7_build_pages");
    LAYOUT_TEST_SKIP(skip8_, "8_position_glyphs");
    LAYOUT_TEST_SKIP(skip9_, "9_build_vbuff_grids");
    LAYOUT_TEST_SKIP(skip10_, "10_write_vbuffs");
    LAYOUT_TEST_SKIP(skip11_, "11_set_padding_flags");

    // The codes of the entries before the terminating one.
    std::vector<double> Written() {
        std::vector<double> codes;
        for (int32_t x = 0; x + 1 < GlyphCount(); ++x) codes.push_back(GlyphAt(x, textlib::GLYPH_ROW_UNICODE));
        return codes;
    }
    bool Flag(const vnl::Value& model, const char* name) { return Field(model, name).Bool(); }
    void ExpectNothingMissing() {
        EXPECT_TRUE(LogLines("RedoveruVA: Couldn't find").empty()) << "the scripts font has every character";
    }
};

TEST_F(ShapingTest, ArabicLettersTakeTheFormOfTheirJoining) {
    const struct {
        const char* label;
        std::string text;
        std::vector<double> written;
    } cases[] = {
        {"one letter", U({kBeh}), {0xFE8F}},
        {"three letters", U({kBeh, kBeh, kBeh}), {0xFE91, 0xFE92, 0xFE90}},
        {"alef joins only the letter before", U({kBeh, kAlef, kBeh}), {0xFE91, 0xFE8E, 0xFE8F}},
        {"lam-alef at the start", U({kLam, kAlef}), {0xFEFB}},
        {"lam-alef after a joining letter", U({kBeh, kLam, kAlef}), {0xFE91, 0xFEFC}},
        {"lam-alef after a letter that does not join on", U({kDal, kLam, kAlef}), {0xFEA9, 0xFEFB}},
        {"the other three alefs", U({kLam, 0x0622, kLam, 0x0623, kLam, 0x0625}), {0xFEF5, 0xFEF7, 0xFEF9}},
        {"the letter after the ligature starts unjoined", U({kLam, kAlef, kBeh, kBeh}), {0xFEFB, 0xFE91, 0xFE90}},
        {"a fatha between letters", U({kBeh, kFatha, kBeh}), {0xFE91, kFatha, 0xFE90}},
        {"a shadda between letters", U({kBeh, kShadda, kBeh}), {0xFE91, kShadda, 0xFE90}},
        {"a fatha after the ligature", U({kLam, kAlef, kFatha, kBeh}), {0xFEFB, kFatha, 0xFE8F}},
        {"before a space", U({kBeh, kBeh}) + " ", {0xFE91, 0xFE90, 32}},
        {"alone before a space", U({kBeh}) + " " + U({kBeh}), {0xFE8F, 32, 0xFE8F}},
        {"before a Latin letter", U({kBeh, kBeh}) + "a", {0xFE91, 0xFE90, 'a'}},
        {"after a Latin letter", "a" + U({kBeh, kBeh}), {'a', 0xFE91, 0xFE90}},
        // The letter before the tag looks at "[", the one after keeps the
        // joining of the letter before.
        {"a colour tag between letters", U({kBeh}) + "[c_red]" + U({kBeh}), {0xFE8F, 0xFE90}},
        {"a colour tag inside a word", U({kBeh, kBeh}) + "[c_red]" + U({kBeh, kBeh}), {0xFE91, 0xFE90, 0xFE92, 0xFE90}},
        {"tatweel joins both sides", U({kBeh, 0x0640, kBeh}), {0xFE91, 0x0640, 0xFE90}},
        {"hamza joins neither side", U({kBeh, 0x0621, kBeh}), {0xFE8F, 0xFE80, 0xFE8F}},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Build(c.text);
        EXPECT_EQ(Written(), c.written) << c.label;
        EXPECT_TRUE(Flag(model, "__has_arabic")) << c.label;
        EXPECT_TRUE(Flag(model, "__has_r2l")) << c.label;
        EXPECT_FALSE(Flag(model, "__has_hebrew")) << c.label;
    }
    ExpectNothingMissing();
}

TEST_F(ShapingTest, ALongRunOfHarakatKeepsTheLettersAroundItJoined) {
    std::string text = U({kBeh});
    for (int i = 0; i < 300; ++i) text += U({kFatha});
    text += U({kBeh});
    Build(text);
    const std::vector<double> written = Written();
    ASSERT_EQ(written.size(), 302u);
    EXPECT_EQ(written.front(), 0xFE91);
    EXPECT_EQ(written.back(), 0xFE90);
}

TEST_F(ShapingTest, TypedPresentationFormsAreWrittenAsTheyAreAndRaiseNoFlag) {
    const vnl::Value model = Build(U({0xFE91, 0xFE90, 0xFEFB}));
    EXPECT_EQ(Written(), (std::vector<double>{0xFE91, 0xFE90, 0xFEFB}));
    EXPECT_FALSE(Flag(model, "__has_arabic"));
    EXPECT_FALSE(Flag(model, "__has_r2l"));
    // Nor do they join an Arabic letter after them.
    Build(U({0xFE91, kBeh}));
    EXPECT_EQ(Written(), (std::vector<double>{0xFE91, 0xFE8F}));
}

TEST_F(ShapingTest, AShaddaAfterALamIsRaisedBySeventeenHundredthsOfItsFontHeight) {
    const auto shaddaY = [&](const std::string& text) {
        Build(text);
        EXPECT_EQ(GlyphAt(1, textlib::GLYPH_ROW_UNICODE), kShadda) << "the shadda is entry 1";
        return GlyphAt(1, textlib::GLYPH_ROW_Y);
    };
    const double plain = shaddaY(U({kBeh, kShadda}));
    const double height = GlyphAt(1, textlib::GLYPH_ROW_FONT_HEIGHT);
    ASSERT_EQ(height, 20);
    EXPECT_DOUBLE_EQ(shaddaY(U({kLam, kShadda})), plain - 0.17 * height) << "after a lam (isolated form)";
    EXPECT_DOUBLE_EQ(shaddaY(U({kLam, kShadda, kBeh})), plain - 0.17 * height) << "after a lam (initial form)";
    EXPECT_DOUBLE_EQ(shaddaY(U({kDal, kShadda})), plain) << "after another letter";
    // Only the shadda moves, once: the letter after it keeps its place.
    Build(U({kLam, kShadda, kBeh}));
    EXPECT_DOUBLE_EQ(GlyphAt(2, textlib::GLYPH_ROW_Y), GlyphAt(0, textlib::GLYPH_ROW_Y));
}

// When a letter after the shadda cannot be written at all (neither its form
// nor "?" is in the font), the entry before it is the shadda, already raised:
// it is not raised again.
TEST_F(ShapingTest, AShaddaIsRaisedOnceWhenTheLetterAfterItWritesNothing) {
    Build(U({kBeh, kShadda}));
    const double plain = GlyphAt(1, textlib::GLYPH_ROW_Y);
    const vnl::Value font = Call(vnl_fn_ds_map_find_value, {Field(System(), "__font_data_map"), "fnt_scripts"});
    const vnl::Value glyphs = Field(font, "__glyphs_map");
    Call(vnl_fn_ds_map_delete, {glyphs, 0xFE92});  // beh, medial
    Call(vnl_fn_ds_map_delete, {glyphs, '?'});
    Build(U({kLam, kShadda, kBeh, kBeh}));
    EXPECT_EQ(Written(), (std::vector<double>{0xFEDF, kShadda, 0xFE90}));
    EXPECT_DOUBLE_EQ(GlyphAt(1, textlib::GLYPH_ROW_Y), plain - 0.17 * 20);
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find glyph data for character code 65170").size(), 1u);
}

TEST_F(ShapingTest, HebrewIsWrittenAsItIsAndMarksTheTextRightToLeft) {
    const vnl::Value model = Build(U({0x05E9, 0x05DC, 0x05D5, 0x05DD}));
    EXPECT_EQ(Written(), (std::vector<double>{0x05E9, 0x05DC, 0x05D5, 0x05DD}));
    EXPECT_TRUE(Flag(model, "__has_hebrew"));
    EXPECT_TRUE(Flag(model, "__has_r2l"));
    EXPECT_FALSE(Flag(model, "__has_arabic"));
    EXPECT_FALSE(Flag(model, "__has_thai"));
    const vnl::Value latin = Build("abc");
    for (const char* flag : {"__has_hebrew", "__has_arabic", "__has_thai", "__has_r2l"}) {
        EXPECT_FALSE(Flag(latin, flag)) << flag;
    }
}

TEST_F(ShapingTest, ThaiMarksMoveToTheFontsPositionalVariants) {
    const struct {
        const char* label;
        std::vector<uint32_t> text;
        std::vector<double> written;
    } cases[] = {
        {"tone mark on an ascender", {0x0E1B, 0x0E48}, {0x0E1B, 0xF705}},
        {"tone mark on a plain base", {0x0E01, 0x0E48}, {0x0E01, 0xF70A}},
        {"thanthakhat on a plain base", {0x0E01, 0x0E4C}, {0x0E01, 0xF70E}},
        {"a lower vowel is stepped over", {0x0E01, 0x0E38, 0x0E48}, {0x0E01, 0x0E38, 0xF70A}},
        {"ascender, tone mark, sara am", {0x0E1B, 0x0E48, 0x0E33, 'a'}, {0x0E1B, 0xF713, 0xF711, 0x0E32, 'a'}},
        {"ascender, tone mark, nikhahit", {0x0E1B, 0x0E49, 0x0E4D}, {0x0E1B, 0xF714, 0xF711}},
        {"plain base, tone mark, sara am", {0x0E01, 0x0E48, 0x0E33}, {0x0E01, 0x0E48, 0x0E33}},
        {"a tone mark on no base", {0x0E48}, {0x0E48}},
        {"a tone mark after a non-base", {0x0E32, 0x0E48}, {0x0E32, 0x0E48}},
        {"upper vowel on an ascender", {0x0E1B, 0x0E34}, {0x0E1B, 0xF701}},
        {"mai han-akat on an ascender", {0x0E1D, 0x0E31}, {0x0E1D, 0xF710}},
        {"upper vowel on a plain base", {0x0E01, 0x0E34}, {0x0E01, 0x0E34}},
        {"lower vowel under a descender", {0x0E0E, 0x0E38}, {0x0E0E, 0xF718}},
        {"phinthu under a descender", {0x0E0F, 0x0E3A}, {0x0E0F, 0xF71A}},
        {"yo ying before a lower vowel", {0x0E0D, 0x0E38}, {0xF70F, 0x0E38}},
        {"tho than before a lower vowel", {0x0E10, 0x0E39}, {0xF700, 0x0E39}},
        {"yo ying alone", {0x0E0D}, {0x0E0D}},
    };
    for (const auto& c : cases) {
        std::string text;
        for (uint32_t code : c.text) text += U({code});
        const vnl::Value model = Build(text);
        EXPECT_EQ(Written(), c.written) << c.label;
        EXPECT_TRUE(Flag(model, "__has_thai")) << c.label;
        EXPECT_FALSE(Flag(model, "__has_r2l")) << c.label;
    }
    ExpectNothingMissing();
}

// Every step runs: more entries than the set-up sized the grids for.
using ThaiLongTextTest = LayoutRun;

TEST_F(ThaiLongTextTest, TwelveHundredClustersBeforeSaraAmLoseNoEntry) {
    constexpr int kClusters = 1200;
    std::string text;
    for (int i = 0; i < kClusters; ++i) text += U({0x0E1B, 0x0E48, 0x0E33});
    const vnl::Value model = Build(text);
    ASSERT_EQ(GlyphCount(), 4 * kClusters + 1) << "four entries a cluster, and the terminating one";
    const double cluster[] = {0x0E1B, 0xF713, 0xF711, 0x0E32};
    int32_t wrong = 0;
    for (int32_t x = 0; x < 4 * kClusters; ++x) wrong += GlyphAt(x, textlib::GLYPH_ROW_UNICODE) != cluster[x % 4];
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GlyphAt(4 * kClusters, textlib::GLYPH_ROW_UNICODE), 0) << "the terminating entry";
    EXPECT_TRUE(Field(model, "__has_thai").Bool());
    // One word, every glyph 10 wide, on one line.
    EXPECT_EQ(WordCount(), 1);
    EXPECT_EQ(WordAt(0, textlib::WORD_WIDTH), 10.0 * 4 * kClusters);
    EXPECT_EQ(Field(model, "__width").Real(), 1 + 10.0 * 4 * kClusters) << "one past the last column";
    EXPECT_TRUE(LogLines("RedoveruVA: Couldn't find").empty());
}

}  // namespace shaping_test
