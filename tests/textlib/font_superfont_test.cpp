// Superfonts: the glyph arguments (strings, numbers, ranges, reversed
// ranges), copies with and without overwrite, columns only ever appended,
// the height rules of copy and copy-all in either order, clear and delete
// with their errors, the missing-glyph trace, a range reaching past every
// code point, and a superfont made over a registered font.
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_superfont_test {

using namespace font_test_support;
using namespace textlib;

// Builds superfonts by copying glyphs from the fallback font and from a duplicate of it scaled to
// twice the size, then reads their records back. A font's map leads a code point to a column of
// its grid, so the tests compare two counts: the mapped code points and the columns. Copying a new
// code point adds to both, while deleting and clearing only take entries out of the map, so the
// two counts drift apart. The library is called by font name, and the records are fetched by the
// same name.
class FontSuperfontTest : public FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        ASSERT_TRUE(Start());
        // A second source: the fallback font at twice its size.
        Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"ruzovazo_fallback_font", "fnt_tall"});
        // Scaling the duplicate leaves the fallback font at its own size, which the height and
        // overwrite tests need as the smaller source.
        Call(vnl_self_vnl_Script_ruzovazo_font_scale, {"fnt_tall", 2.0});
    }
    // The record is looked up after the call, since creating over a name in use replaces the
    // record; one fetched earlier is then stale.
    vnl::Value Create(const char* name) {
        Call(vnl_self_vnl_Script_ruzovazo_super_create, {name});
        return Record(name);
    }
    int32_t Width(const vnl::Value& record) { return Call(vnl_fn_ds_grid_width, {Grid(record)}).Int(); }
    int32_t Mapped(const vnl::Value& record) { return Call(vnl_fn_ds_map_size, {Field(record, "__glyphs_map")}).Int(); }
    double Height(const char* name) { return Field(Record(name), "__height").Real(); }
    // Every column's font height equals `height`.
    void ExpectFontHeights(const vnl::Value& record, double height) {
        // Walks the grid by column number rather than by code point, so a column that no code
        // leads to is checked too.
        for (int32_t x = 0; x < Width(record); ++x) {
            EXPECT_EQ(Call(vnl_fn_ds_grid_get, {Grid(record), x, int32_t(GLYPH_FONT_HEIGHT)}).Real(), height) << x;
        }
    }
    vnl::Value Column(const vnl::Value& record, double code) {
        return Call(vnl_fn_ds_map_find_value, {Field(record, "__glyphs_map"), code});
    }
};

TEST_F(FontSuperfontTest, ANewSuperfontIsAnEmptyRuntimeRecord) {
    const vnl::Value super = Create("fnt_super");
    EXPECT_EQ(Width(super), 0);
    EXPECT_EQ(Call(vnl_fn_ds_grid_height, {Grid(super)}).Int(), 17);
    EXPECT_EQ(Mapped(super), 0);
    EXPECT_TRUE(Field(super, "__superfont").Bool());
    EXPECT_TRUE(Field(super, "__runtime").Bool());
    EXPECT_TRUE(Field(super, "__render_type").IsUndefined());
    EXPECT_FALSE(Field(super, "__from_bundle").Bool());
    EXPECT_FALSE(Field(super, "__texels_valid").Bool());
}

TEST_F(FontSuperfontTest, GlyphArgumentsBecomeRanges) {
    vnl::Frame f("font_superfont_test", nullptr, nullptr);
    const vnl::Value range = vnl::Array(f, {68.0, 69.0});
    // The string gives one range per character, the number gives one, the array stays one, and
    // undefined and the struct give none: 2 + 1 + 1 = 4.
    const vnl::Value work = vnl::Array(f, {"AЖ", 67.0, range, vnl::Value(), vnl::Struct()});
    const vnl::Value ranges = Call(vnl_self_vnl_Script___ruzovazo_prepare_super_work_array, {work});
    ASSERT_EQ(Call(vnl_fn_array_length, {ranges}).Int(), 4);
    const double expected[4][2] = {{65, 65}, {0x416, 0x416}, {67, 67}, {68, 69}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(vnl::Index(vnl::Index(ranges, i), 0).Real(), expected[i][0]) << i;
        EXPECT_EQ(vnl::Index(vnl::Index(ranges, i), 1).Real(), expected[i][1]) << i;
    }
    // The caller's array is handed through uncopied, so code that changed a range in place would
    // change the caller's data.
    EXPECT_TRUE(RValue_Equal(vnl::Index(ranges, 3).Raw(), range.Raw())) << "the array itself";

    // Ranges include both ends, so 65 to 70 copies 6 glyphs, and a reversed range copies none. In
    // the mixed case "AB" gives 65 and 66, the range 66 to 68 adds only 67 and 68, and 90 makes 5;
    // the undefined argument adds nothing.
    const struct {
        const char* name;
        std::vector<vnl::Value> glyphs;
        int32_t copied;
    } cases[] = {
        {"fnt_string", {"ABC"}, 3},
        {"fnt_range", {vnl::Array(f, {65.0, 70.0})}, 6},
        {"fnt_reversed", {vnl::Array(f, {70.0, 65.0})}, 0},
        {"fnt_number", {65.0}, 1},
        {"fnt_mixed", {"AB", vnl::Array(f, {66.0, 68.0}), 90.0, vnl::Value()}, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vnl::Value super = Create(c.name);
        std::vector<vnl::Value> args = {c.name, "ruzovazo_fallback_font", false};
        args.insert(args.end(), c.glyphs.begin(), c.glyphs.end());
        vnl::Frame call("font_superfont_test", nullptr, nullptr);
        // The arguments are passed singly, so only two lengths are spelled out: the three leading
        // ones plus one glyph argument, or plus four. A new case must have one or four glyph
        // arguments, since the second branch reads up to args[6].
        if (args.size() == 4) {
            vnl::Call(call, vnl_self_vnl_Script_ruzovazo_super_glyph_copy, args[0], args[1], args[2], args[3]);
        } else {
            vnl::Call(call, vnl_self_vnl_Script_ruzovazo_super_glyph_copy, args[0], args[1], args[2], args[3],
                      args[4], args[5], args[6]);
        }
        EXPECT_EQ(Mapped(super), c.copied);
        EXPECT_EQ(Width(super), c.copied);
    }
}

TEST_F(FontSuperfontTest, OverwriteDecidesWhetherAGlyphIsReplacedInItsColumn) {
    const vnl::Value super = Create("fnt_super");
    const vnl::Value tall = Record("fnt_tall");
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_super", "ruzovazo_fallback_font", false, "AB"});
    const double width = Glyph(super, 'A', GLYPH_WIDTH).Real();
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_super", "fnt_tall", false, "A"});
    EXPECT_EQ(Glyph(super, 'A', GLYPH_WIDTH).Real(), width) << "kept without overwrite";
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_super", "fnt_tall", true, "A"});
    EXPECT_EQ(Width(super), 2) << "the same column";
    EXPECT_EQ(Column(super, 'A').Real(), 0);
    for (int32_t row = 0; row < GLYPH_PROPERTY_COUNT; ++row) {
        if (row == GLYPH_FONT_HEIGHT) continue;  // set from the fonts' heights afterwards
        EXPECT_TRUE(RValue_Equal(Glyph(super, 'A', row).Raw(), Glyph(tall, 'A', row).Raw())) << row;
    }
    EXPECT_EQ(Glyph(super, 'A', GLYPH_WIDTH).Real(), 2 * width);
    EXPECT_EQ(Glyph(super, 'A', GLYPH_MATERIAL).Object(), Glyph(tall, 'A', GLYPH_MATERIAL).Object());

    // Deleted and copied again: a new column at the end; the old one stays.
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_delete, {"fnt_super", "A"});
    // Deletion takes only the map entry; column 0 stays in the grid with nothing leading to it.
    EXPECT_TRUE(Column(super, 'A').IsUndefined());
    EXPECT_EQ(Width(super), 2);
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_super", "ruzovazo_fallback_font", false, "A"});
    // Column 0 is the abandoned 'A' and column 1 is 'B', so the new 'A' lands in column 2; the
    // abandoned one is not reused.
    EXPECT_EQ(Column(super, 'A').Real(), 2);
    EXPECT_EQ(Width(super), 3);
    EXPECT_EQ(Glyph(super, 'A', GLYPH_WIDTH).Real(), width);
}

TEST_F(FontSuperfontTest, CopyAndCopyAllSetTheHeightsByTheirOwnRules) {
    const double shortHeight = Height("ruzovazo_fallback_font"), tallHeight = Height("fnt_tall");
    ASSERT_GT(tallHeight, shortHeight);
    // Copy: the glyphs take the larger of the target's and the source's
    // height; the target's own height stays 0.
    const vnl::Value copied = Create("fnt_copied");
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_copied", "fnt_tall", false, "AB"});
    EXPECT_EQ(Height("fnt_copied"), 0);
    ExpectFontHeights(copied, tallHeight);
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_copied", "ruzovazo_fallback_font", false, "CD"});
    EXPECT_EQ(Height("fnt_copied"), 0);
    EXPECT_EQ(Width(copied), 4);
    // The target's own height is still 0, so the larger of 0 and the short height is the short
    // one. It is written to all four columns: 'A' and 'B', copied from the tall font, go down to
    // it as well.
    ExpectFontHeights(copied, shortHeight);

    // Copy-all, in either order: the larger height, for every glyph.
    const char* orders[2][2] = {{"ruzovazo_fallback_font", "fnt_tall"}, {"fnt_tall", "ruzovazo_fallback_font"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0]);
        // The second pass creates the name again, replacing the first pass's superfont, so each
        // order starts with no glyphs.
        const vnl::Value all = Create("fnt_all");
        Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy_all, {"fnt_all", order[0], false});
        EXPECT_EQ(Height("fnt_all"), Height(order[0]));
        ExpectFontHeights(all, Height(order[0]));
        Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy_all, {"fnt_all", order[1], false});
        EXPECT_EQ(Height("fnt_all"), tallHeight);
        EXPECT_EQ(Field(all, "__ascender").Real(), Field(Record("fnt_tall"), "__ascender").Real());
        // Both sources hold the same code points, one being a duplicate of the other, so the
        // second copy-all finds them already mapped.
        EXPECT_EQ(Mapped(all), Mapped(Record("fnt_tall")));
        EXPECT_EQ(Width(all), Mapped(all)) << "no column for a code point already there";
        ExpectFontHeights(all, tallHeight);
        // The glyphs of the first font stay: no overwrite.
        EXPECT_EQ(Glyph(all, 'A', GLYPH_WIDTH).Real(), Glyph(Record(order[0]), 'A', GLYPH_WIDTH).Real());
    }
}

TEST_F(FontSuperfontTest, ClearAndDeleteRefuseWhatTheyCannotDo) {
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_super_clear, {"ruzovazo_fallback_font"}),
              Fatal("Cannot clear non-superfont fonts"));
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_super_glyph_delete, {"fnt_nowhere", "A"}),
              Fatal("Font \"fnt_nowhere\" not found"));
    // Delete and copy work on a font that is not a superfont.
    const vnl::Value tall = Record("fnt_tall");
    const int32_t columns = Width(tall);
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_delete, {"fnt_tall", vnl::Value(66.0), "Z"});
    EXPECT_TRUE(Column(tall, 'B').IsUndefined());
    EXPECT_TRUE(Column(tall, 'Z').IsUndefined());
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_tall", "ruzovazo_fallback_font", false, "B"});
    // The deleted 'B' left its column behind, so the old columns still run from 0 to columns - 1
    // and the new one gets the number `columns`, as in a superfont.
    EXPECT_EQ(Column(tall, 'B').Real(), columns);

    const vnl::Value super = Create("fnt_super");
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy_all, {"fnt_super", "ruzovazo_fallback_font", false});
    const int32_t width = Width(super);
    ASSERT_GT(width, 0);
    Call(vnl_self_vnl_Script_ruzovazo_super_clear, {"fnt_super"});
    EXPECT_EQ(Mapped(super), 0);
    EXPECT_EQ(Width(super), width) << "the grid keeps its columns";
    EXPECT_EQ(Height("fnt_super"), 0);
    EXPECT_FALSE(Field(super, "__texels_valid").Bool());
}

TEST_F(FontSuperfontTest, MissingGlyphsAreTracedAndFarRangesStayBounded) {
    const vnl::Value super = Create("fnt_super");
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy, {"fnt_super", "ruzovazo_fallback_font", false, "A☃"});
    EXPECT_EQ(Mapped(super), 1);
    const std::vector<std::string> traces = LogLines("RedoveruVA: Warning! Glyph");
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_EQ(traces[0], "RedoveruVA: Warning! Glyph 9731 (☃) not found in source font");

    // A range past the last key a font can hold walks only up to that key.
    constexpr double kLastKey = 0x10FFFF + 0xFFFF;
    vnl::Frame f("font_superfont_test", nullptr, nullptr);
    // Cut off at the last key, the range holds two codes, kLastKey - 1 and kLastKey; the source
    // has neither, so each gets a trace.
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy,
         {"fnt_super", "ruzovazo_fallback_font", false, vnl::Array(f, {kLastKey - 1, 1e300})});
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_delete, {"fnt_super", vnl::Array(f, {-1e300, 1e300})});
    EXPECT_EQ(Mapped(super), 0);
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Glyph range").size(), 2u);
    // This shorter text matches the range warnings as well: one line for the snowman, two for the
    // ranges (one from the copy, one from the deletion) and two for the codes at the end of the
    // range.
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Glyph ").size(), 1u + 2u + 2u) << "two code points missing";
}

// A copy or deletion over a range wider than the font's glyph map walks the
// map's code points inside it, not every code point of the range: a copy
// over every key a font can hold copies what the source has, in order,
// without a trace line for each of the two million it lacks.
TEST_F(FontSuperfontTest, WideRangesWalkTheGlyphsTheFontHas) {
    const vnl::Value super = Create("fnt_super");
    const vnl::Value source = Record("ruzovazo_fallback_font");
    const int32_t sourceGlyphs = Mapped(source);
    ASSERT_GT(sourceGlyphs, 2);
    // The last code point plus the Krutidev shift: 1114111 + 65535 = 1179646. The range from
    // -kLastKey to kLastKey thus spans 2359293 numbers.
    constexpr double kLastKey = 0x10FFFF + 0xFFFF;
    vnl::Frame f("font_superfont_test", nullptr, nullptr);
    const size_t before = LogLines("RedoveruVA: Warning! Glyph").size();
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_copy,
         {"fnt_super", "ruzovazo_fallback_font", false, vnl::Array(f, {-kLastKey, kLastKey})});
    EXPECT_EQ(Mapped(super), sourceGlyphs);
    EXPECT_EQ(Width(super), sourceGlyphs);
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Glyph").size(), before) << "no trace for the code points it lacks";
    // In ascending order: 'A' before 'B' in the columns.
    EXPECT_LT(Column(super, 'A').Real(), Column(super, 'B').Real());
    Call(vnl_self_vnl_Script_ruzovazo_super_glyph_delete, {"fnt_super", vnl::Array(f, {0.0, kLastKey})});
    // The deletion takes entries out of the map whose code points it walks; zero shows that none
    // was skipped on the way.
    EXPECT_EQ(Mapped(super), 0);
}

TEST_F(FontSuperfontTest, ASuperfontOverARegisteredFontLeavesNoHandleBehind) {
    MadeInfo made;
    made.glyphs = Codes({32, 65});
    ASSERT_EQ(AddFromInfo("fnt_made", Info(made)), "");
    const vnl::Value font = Record("fnt_made");
    const vnl::Value grid = Grid(font), map = Field(font, "__glyphs_map");
    // Counted with the made font in place: the superfont's grid and maps must take the place of
    // the old ones, not add to them.
    const int32_t grids = LiveGrids(), maps = LiveMaps();
    const vnl::Value super = Create("fnt_made");
    EXPECT_NE(super.Object(), font.Object());
    EXPECT_TRUE(Field(super, "__superfont").Bool());
    EXPECT_EQ(LiveGrids(), grids);
    EXPECT_EQ(LiveMaps(), maps);
    // 5 and 1 are the ds_exists kinds of a grid and a map. A live old number passes only if the
    // superfont now holds it.
    EXPECT_TRUE(!Exists(grid, 5) || RValue_Equal(grid.Raw(), Grid(super).Raw()));
    // A font has two maps, glyphs and kerning, and the freed number may have gone to either, so
    // both count as its new owner.
    EXPECT_TRUE(!Exists(map, 1) || RValue_Equal(map.Raw(), Field(super, "__glyphs_map").Raw()) ||
                RValue_Equal(map.Raw(), Field(super, "__kerning_map").Raw()));
}

}  // namespace font_superfont_test
