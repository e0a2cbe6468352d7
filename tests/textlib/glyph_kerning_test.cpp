// Kerning pairs and glyph properties read and changed by font name, on the
// fixture's fonts (the made-up raster: "A" then "V" kerned by -2): pairs
// that were never set, relative changes, keys sharing their low 16 bits,
// the argument errors in their order, pairs shared with a duplicate; one
// glyph or all of them, the space glyph's paired properties and the font
// height that follows its heights, and the missing-character errors.
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace glyph_kerning_test {

using namespace font_test_support;
using namespace textlib;

// Runs the library's kerning and glyph scripts against a started fixture and checks both what they
// return and what they leave in the font. The helpers wrap one script each and use the fallback
// font unless given another, while Row goes past the getters and reads the font's glyph grid
// directly. Within a test the calls build on each other's changes, so the order of the
// expectations matters.
class GlyphKerningTest : public FontRun {
protected:
    void SetUp() override {
        // The base fixture is set up before Start; if Start fails, the fatal assertion in SetUp
        // keeps the test body from running.
        FontRun::SetUp();
        ASSERT_TRUE(Start());
    }
    vnl::Value PairGet(const vnl::Value& first, const vnl::Value& second, const char* font = kFont) {
        return Call(vnl_self_vnl_Script_ruzovazo_kerning_pair_get, {font, first, second});
    }
    // Without a relative argument the script still gets a fifth argument, an undefined one, which
    // has to act as an absolute change.
    vnl::Value PairSet(const vnl::Value& first, const vnl::Value& second, double offset,
                       const vnl::Value& relative = vnl::Value(), const char* font = kFont) {
        return Call(vnl_self_vnl_Script_ruzovazo_kerning_pair_set, {font, first, second, offset, relative});
    }
    vnl::Value Get(const vnl::Value& character, int32_t property, const char* font = kFont) {
        return Call(vnl_self_vnl_Script_ruzovazo_glyph_get, {font, character, property});
    }
    vnl::Value Set(const vnl::Value& character, int32_t property, double value,
                   const vnl::Value& relative = vnl::Value(), const char* font = kFont) {
        return Call(vnl_self_vnl_Script_ruzovazo_glyph_set, {font, character, property, value, relative});
    }
    // A row of the glyph grid, every glyph.
    std::vector<double> Row(int32_t property, const char* font = kFont) {
        // The grid holds one column per glyph and one row per property, so the result has one
        // value per glyph, in column order.
        const vnl::Value grid = Grid(Record(font));
        std::vector<double> row;
        const int32_t width = Call(vnl_fn_ds_grid_width, {grid}).Int();
        for (int32_t i = 0; i < width; ++i) row.push_back(Call(vnl_fn_ds_grid_get, {grid, i, property}).Real());
        return row;
    }
    static constexpr const char* kFont = "ruzovazo_fallback_font";
};

TEST_F(GlyphKerningTest, KerningPairsReadAndChange) {
    EXPECT_EQ(PairGet("A", "V").Real(), -2) << "the font's own pair";
    // A pair that was never set must read as the number 0, and the separate type check tells that
    // from undefined.
    const vnl::Value unset = PairGet("B", "C");
    EXPECT_FALSE(unset.IsUndefined());
    EXPECT_EQ(unset.Real(), 0);

    // The three writes build on each other: 0 + 3 gives 3, 3 + 2 gives 5, then the absolute 1
    // replaces the 5.
    EXPECT_EQ(PairSet("X", "Y", 3, true).Real(), 3) << "relative on no entry stores the offset";
    EXPECT_EQ(PairSet("X", "Y", 2, true).Real(), 5);
    EXPECT_EQ(PairGet(double('X'), double('Y')).Real(), 5) << "numbers and strings name the same pair";
    EXPECT_EQ(PairSet("X", "Y", 1).Real(), 1) << "absolute";

    // 0x1F600 & 0xFFFF is 0xF600, so the pair written under one code is read back under the other.
    EXPECT_EQ(PairSet(double(0x1F600), "A", 7).Real(), 7);
    EXPECT_EQ(PairGet(double(0xF600), "A").Real(), 7) << "keys above 0xFFFF share their low 16 bits";
    // Cut to their first characters these name A and V, so this overwrites the font's own -2 and
    // has to come after the check of it.
    EXPECT_EQ(PairSet("AB", "Vx", 4).Real(), 4);
    EXPECT_EQ(PairGet("A", "V").Real(), 4) << "only a string's first character counts";
    EXPECT_EQ(PairSet("A", 0.0, 6).Real(), 6) << "the second character may be 0";

    // The pair is set on the twin after duplication and read from the original, so pairs merely
    // copied would still give 0 here.
    Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {kFont, "fnt_twin"});
    PairSet("Q", "R", -1, vnl::Value(), "fnt_twin");
    EXPECT_EQ(PairGet("Q", "R").Real(), -1) << "a duplicate shares the pairs";
}

TEST_F(GlyphKerningTest, KerningArgumentErrorsInTheirOrder) {
    // The first two rows have both characters wrong, so the message shows that the first one is
    // checked before the second.
    const struct {
        vnl::Value first, second;
        std::string message;
    } cases[] = {
        {0.0, -1.0, "Cannot use null character (U+0000) for the first character"},
        {-5.0, -1.0, "Cannot use negative value for first character"},
        {65.0, -1.0, "Cannot use negative value for second character"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_kerning_pair_set, {kFont, c.first, c.second, 1.0}),
                  Fatal(c.message));
    }
    // Both the font name and the first character are bad here, and the character's error wins.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_kerning_pair_set, {"fnt_nowhere", 0.0, 1.0, 1.0}),
              Fatal("Cannot use null character (U+0000) for the first character"))
        << "the arguments before the font";
}

TEST_F(GlyphKerningTest, GlyphPropertiesReadByCharacter) {
    const double width = Get("A", GLYPH_WIDTH).Real();
    EXPECT_GT(width, 0);
    EXPECT_EQ(Get(65.0, GLYPH_WIDTH).Real(), width);
    EXPECT_EQ(Get("AB", GLYPH_WIDTH).Real(), width);
    EXPECT_EQ(Get("A", GLYPH_CHARACTER).Text(), "A");
    // The message quotes the character as it was passed: a string appears as its text, a number as
    // its digits.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_glyph_get, {kFont, "\xE2\x82\xAC", 5.0}),
              Fatal("Character \"\xE2\x82\xAC\" not found for font \"ruzovazo_fallback_font\""));
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_glyph_set, {kFont, 9731.0, 5.0, 1.0}),
              Fatal("Character \"9731\" not found for font \"ruzovazo_fallback_font\""));
}

TEST_F(GlyphKerningTest, OneGlyphChangesAndTheSpacePairs) {
    const double otherWidth = Get("B", GLYPH_WIDTH).Real();
    EXPECT_EQ(Set(" ", GLYPH_WIDTH, 10).Real(), 10);
    EXPECT_EQ(Get(" ", GLYPH_SEPARATION).Real(), 10) << "the space's advance follows its width";
    EXPECT_EQ(Get("B", GLYPH_WIDTH).Real(), otherWidth);
    // The link also runs the other way: writing the advance through code 32 sets the width to 12.
    EXPECT_EQ(Set(32.0, GLYPH_SEPARATION, 12).Real(), 12);
    EXPECT_EQ(Get(" ", GLYPH_WIDTH).Real(), 12);

    EXPECT_EQ(Set(" ", GLYPH_HEIGHT, 20).Real(), 20);
    EXPECT_EQ(Get(" ", GLYPH_FONT_HEIGHT).Real(), 20);
    for (double h : Row(GLYPH_FONT_HEIGHT)) EXPECT_EQ(h, 20);
    EXPECT_EQ(Field(Record(kFont), "__height").Real(), 20);

    // Read after the space's change, so a height set on A that leaked into the font height would
    // show in some column.
    const std::vector<double> fontHeights = Row(GLYPH_FONT_HEIGHT);
    EXPECT_EQ(Set("A", GLYPH_HEIGHT, 30).Real(), 30);
    EXPECT_EQ(Get("A", GLYPH_HEIGHT).Real(), 30);
    EXPECT_EQ(Row(GLYPH_FONT_HEIGHT), fontHeights) << "only the space's height reaches the font height";

    const double x = Get("A", GLYPH_X_OFFSET).Real();
    // A relative change returns the resulting value, not the offset that was passed.
    EXPECT_EQ(Set("A", GLYPH_X_OFFSET, 3, true).Real(), x + 3);
    EXPECT_EQ(Get("A", GLYPH_X_OFFSET).Real(), x + 3);
}

TEST_F(GlyphKerningTest, EveryGlyphAtOnce) {
    // The string and -3 both name every glyph. The second pass works on the font the first one
    // changed, so the advances are read again in each pass.
    for (const vnl::Value& all : {vnl::Value("all"), vnl::Value(-3.0)}) {
        SCOPED_TRACE(all.Text());
        std::vector<double> advances = Row(GLYPH_SEPARATION);
        EXPECT_TRUE(Set(all, GLYPH_SEPARATION, 2, true).IsUndefined());
        for (double& a : advances) a += 2;
        EXPECT_EQ(Row(GLYPH_SEPARATION), advances);
        EXPECT_EQ(Get(" ", GLYPH_WIDTH).Real(), Get(" ", GLYPH_SEPARATION).Real()) << "the space's pair";
    }
    EXPECT_TRUE(Set("all", GLYPH_FONT_HEIGHT, 24).IsUndefined());
    for (double h : Row(GLYPH_FONT_HEIGHT)) EXPECT_EQ(h, 24);
    EXPECT_EQ(Get(" ", GLYPH_HEIGHT).Real(), 24);
    EXPECT_EQ(Field(Record(kFont), "__height").Real(), 24);

    // A font without a space: the change is made, then the error.
    const vnl::Value lone = NewFont("fnt_lone", 1);
    // Only code 65 is mapped, to column 0, so A can be found while the space cannot.
    Call(vnl_fn_ds_map_set, {Field(lone, "__glyphs_map"), 65.0, 0.0});
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_glyph_set, {"fnt_lone", "all", 5.0, 7.0}),
              Fatal("Space character not found for font \"fnt_lone\""));
    // The failed call has still stored the 7, so code that catches this error cannot assume the
    // font is unchanged.
    EXPECT_EQ(Get("A", GLYPH_WIDTH, "fnt_lone").Real(), 7);
}

}  // namespace glyph_kerning_test
