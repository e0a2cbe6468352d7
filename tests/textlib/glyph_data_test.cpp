// The library's Unicode tables as start-up builds them: the direction
// classes, one entry per code point of their ranges, the Arabic form and
// joining tables, the Thai tables, and the mirroring map of Unicode's
// mirrored pairs.
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/textlib/textlib_fixture.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

namespace glyph_data_test {

using textlib_fixture::TextlibRun;
using namespace textlib;

// Starts the library for every test and then reads the lookup tables that start-up left in the
// system's glyph data. Each test fetches its tables by name through the fixture's Table and
// queries them with the engine's own map functions, so it sees what a script would see. A missing
// key comes back as undefined, and the tests treat that as a result to check as much as a stored
// value. Exact sizes stand beside sampled lookups: the samples check the values, the sizes catch
// entries that no sample names.
VNL_VAR(__glyph_data);

class GlyphDataTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        // The fatal assertion keeps the test body from running when start-up fails, so no test
        // looks for tables that were never built.
        ASSERT_TRUE(Start());
    }
    // Goes from the system value to its glyph data member, then to the field called name. What it
    // returns is handed to the map functions as the map, so call it only after SetUp has started
    // the library.
    vnl::Value Table(const char* name) { return Field(vnl::Member(System(), vnl_var___glyph_data), name); }
};

TEST_F(GlyphDataTest, DirectionClassesPerCodePoint) {
    const vnl::Value bidi = Table("__bidi_map");
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {bidi}).Int(), 1385);
    // The samples sit mostly at the edges of ranges and at exceptions inside them. 0xFDFF and
    // 0xFE70 are present while 0xFE00 and 0xFE6F between them are not, and 0x066B and 0x066C
    // differ in class from 0x066D beside them. The codes -1 and -2 are real keys here, while -1 in
    // the second column means absence.
    const struct {
        double code;
        int32_t bidi;  // -1: no entry
    } cases[] = {
        {'A', -1},     {'0', -1},      {'9', -1},      {'#', -1},      {'$', -1},
        {'%', -1},     {'+', -1},      {0x0009, BIDI_NEUTRAL}, {0x000A, BIDI_NEWLINE},
        {0x000D, BIDI_NEUTRAL},        {0x0020, BIDI_SPACE},   {'!', BIDI_NEUTRAL},
        {'~', BIDI_NEUTRAL},           {0x00A0, BIDI_NEUTRAL}, {0x05D0, BIDI_RTL},
        {0x0915, BIDI_DEVANAGARI},     {0xFEFF, BIDI_ARABIC},  {0xFB50, BIDI_ARABIC},
        {0xFDFF, BIDI_ARABIC},         {0xFE70, BIDI_ARABIC},  {0x060C, BIDI_NEUTRAL},
        {0x066B, BIDI_RTL},            {0x066C, BIDI_RTL},     {0x060B, BIDI_ARABIC},
        {0x0660, BIDI_ARABIC},         {0x066D, BIDI_ARABIC},  {0x200E, BIDI_LTR},
        {0x200F, BIDI_RTL},            {0x202A, BIDI_SPACE},   {0x2069, BIDI_SPACE},
        {0x0980, -1},  {0xFE00, -1},   {0xFE6F, -1},   {0x000E, -1},
        {-1, BIDI_NEUTRAL},            {-2, BIDI_NEUTRAL},
    };
    for (const auto& c : cases) {
        const vnl::Value found = Call(vnl_fn_ds_map_find_value, {bidi, c.code});
        // The marker for a missing entry is any negative class, so this split relies on the BIDI_
        // constants not being negative.
        if (c.bidi < 0) {
            EXPECT_TRUE(found.IsUndefined()) << c.code;
        } else {
            EXPECT_EQ(found.Real(), c.bidi) << c.code;
        }
    }
    // Any numeric kind finds the entry.
    vnl::Value wide;
    // The lookups above pass doubles; this one passes 0x0915 as a 64-bit integer and must reach
    // the same entry.
    RValue_InitInt64(wide.Raw(), 0x0915);
    EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {bidi, wide}).Real(), BIDI_DEVANAGARI);
}

// The four form tables: the same 45 keys, with the forms of the Unicode
// presentation forms and their stand-ins.
TEST_F(GlyphDataTest, ArabicFormTablesHoldTheFortyFiveKeys) {
    // The order must match that of expected below, since one index walks both arrays.
    const char* const forms[] = {"__arabic_isolated_map", "__arabic_final_map", "__arabic_medial_map",
                                 "__arabic_initial_map"};
    for (const char* name : forms) EXPECT_EQ(Call(vnl_fn_ds_map_size, {Table(name)}).Int(), 45) << name;
    const struct {
        double key;
        double isolated, final, medial, initial;
    } rows[] = {
        {0x0621, 0xFE80, 0xFE80, 0xFE80, 0xFE80},  // hamza: no other form
        {0x0627, 0xFE8D, 0xFE8E, 0xFE8E, 0xFE8D},  // alef joins back only
        {0x0628, 0xFE8F, 0xFE90, 0xFE92, 0xFE91},
        {0x0644, 0xFEDD, 0xFEDE, 0xFEE0, 0xFEDF},
        {0x0649, 0xFEEF, 0xFEF0, 0xFEF0, 0xFEEF},  // not the Forms-A initial and medial
        {0x064A, 0xFEF1, 0xFEF2, 0xFEF4, 0xFEF3},
        {0x0640, 0x0640, 0x0640, 0x0640, 0x0640},
        {0xFEF5, 0xFEF5, 0xFEF6, 0xFEF6, 0xFEF5}, {0xFEF6, 0xFEF5, 0xFEF6, 0xFEF6, 0xFEF5},
        {0xFEF7, 0xFEF7, 0xFEF8, 0xFEF8, 0xFEF7}, {0xFEF8, 0xFEF7, 0xFEF8, 0xFEF8, 0xFEF7},
        {0xFEF9, 0xFEF9, 0xFEFA, 0xFEFA, 0xFEF9}, {0xFEFA, 0xFEF9, 0xFEFA, 0xFEFA, 0xFEF9},
        {0xFEFB, 0xFEFB, 0xFEFC, 0xFEFC, 0xFEFB}, {0xFEFC, 0xFEFB, 0xFEFC, 0xFEFC, 0xFEFB},
    };
    for (const auto& row : rows) {
        const double expected[] = {row.isolated, row.final, row.medial, row.initial};
        for (size_t i = 0; i < std::size(forms); ++i) {
            EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {Table(forms[i]), row.key}).Real(), expected[i])
                << forms[i] << " " << row.key;
        }
    }
    // No letter outside the keys: U+063B to U+063F, peh and the later letters.
    for (const double absent : {0x063B, 0x063F, 0x067E, 0x0671, 0x06CC, 0x064B}) {
        for (const char* name : forms) {
            EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {Table(name), absent}).IsUndefined()) << name << " " << absent;
        }
    }
}

TEST_F(GlyphDataTest, JoiningTablesAreDerivedFromTheForms) {
    const vnl::Value prev = Table("__arabic_join_prev_map");
    const vnl::Value next = Table("__arabic_join_next_map");
    // The true sets, as ranges; every other key of the 45 is false.
    const auto inRanges = [](double code, std::initializer_list<std::pair<double, double>> ranges) {
        for (const auto& [first, last] : ranges) {
            if (code >= first && code <= last) return true;
        }
        return false;
    };
    std::vector<double> keys;
    // The three runs hold 26, 11 and 8 codes, 45 in all. As the sizes are also 45 and each key
    // must be found, the tables can hold no other key.
    for (double c = 0x0621; c <= 0x063A; ++c) keys.push_back(c);
    for (double c = 0x0640; c <= 0x064A; ++c) keys.push_back(c);
    for (double c = 0xFEF5; c <= 0xFEFC; ++c) keys.push_back(c);
    ASSERT_EQ(keys.size(), 45u);
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {prev}).Int(), 45);
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {next}).Int(), 45);
    for (double key : keys) {
        const bool joinsPrev = key != 0x0621;
        // Equal forms do not settle this: 0x0640 has one shape in all four tables, as 0x0621 does,
        // yet it joins on both sides. 0x0627 joins only the letter before, so it falls in the gap
        // between 0x0626 and 0x0628.
        const bool joinsNext = inRanges(key, {{0x0626, 0x0626}, {0x0628, 0x0628}, {0x062A, 0x062E}, {0x0633, 0x063A},
                                              {0x0640, 0x0647}, {0x064A, 0x064A}});
        const vnl::Value p = Call(vnl_fn_ds_map_find_value, {prev, key});
        const vnl::Value n = Call(vnl_fn_ds_map_find_value, {next, key});
        // Stops before Bool is read, so that a missing entry is reported as missing and not taken
        // for a false one.
        ASSERT_FALSE(p.IsUndefined() || n.IsUndefined()) << key;
        EXPECT_EQ(p.Bool(), joinsPrev) << "joins the letter before: " << key;
        EXPECT_EQ(n.Bool(), joinsNext) << "joins the letter after: " << key;
    }
    EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {prev, 0x067E}).IsUndefined()) << "peh has no entry";
}

TEST_F(GlyphDataTest, ThaiTables) {
    const struct {
        const char* name;
        std::vector<double> codes;
    } tables[] = {
        {"__thai_base_descender_map", {0x0E0E, 0x0E0F}},
        {"__thai_base_ascender_map", {0x0E1B, 0x0E1D, 0x0E1F, 0x0E2C}},
        {"__thai_top_map", {0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C}},
        {"__thai_lower_map", {0x0E38, 0x0E39, 0x0E3A}},
        {"__thai_upper_map", {0x0E31, 0x0E34, 0x0E35, 0x0E36, 0x0E37, 0x0E47, 0x0E4D}},
    };
    for (const auto& table : tables) {
        const vnl::Value map = Table(table.name);
        EXPECT_EQ(Call(vnl_fn_ds_map_size, {map}).Int(), int32_t(table.codes.size())) << table.name;
        for (double code : table.codes) EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {map, code}).Bool()) << table.name;
    }
    const vnl::Value base = Table("__thai_base_map");
    // The size fits the run 0x0E01 to 0x0E2F, 47 codes, plus 0x0E30, 0x0E40 and 0x0E41. The loop
    // samples only the two ends of that run.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {base}).Int(), 50);
    for (double code : {0x0E01, 0x0E2F, 0x0E30, 0x0E40, 0x0E41}) {
        EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {base, code}).Bool()) << code;
    }
    // Sara am is in no table; PAIYANNOI is a base only.
    for (const char* name : {"__thai_base_map", "__thai_base_descender_map", "__thai_base_ascender_map",
                             "__thai_top_map", "__thai_lower_map", "__thai_upper_map"}) {
        EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {Table(name), 0x0E33}).IsUndefined()) << name;
        // The base table is left out because the loop above expects 0x0E2F in it. The std::string
        // makes this compare the text and not the pointers.
        if (std::string(name) != "__thai_base_map") {
            EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {Table(name), 0x0E2F}).IsUndefined()) << name;
        }
    }
}

TEST_F(GlyphDataTest, TheMirrorMapPairsEachMirroredCharacterWithItsImage) {
    const vnl::Value mirrors = Table("__mirror_map");
    // The size counts entries, and each direction needs its own: '(' leads to ')' and ')' leads
    // back to '('.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {mirrors}).Int(), 428) << "every pair of Unicode's mirroring data";
    const std::pair<double, double> pairs[] = {
        {'(', ')'}, {')', '('}, {'[', ']'}, {']', '['}, {'{', '}'}, {'<', '>'},
        {0xAB, 0xBB},      // guillemets
        {0x2039, 0x203A},  // single angle quotation marks
        {0x2208, 0x220B},  // element of, contains as member
        {0x2209, 0x220C},  // a best fit: not an element of
        {0x300C, 0x300D},  // corner brackets
        {0xFF08, 0xFF09},  // full-width parentheses
    };
    for (const auto& [code, image] : pairs) {
        EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {mirrors, code}).Real(), image) << code;
    }
    // Slashes look like images of each other but have no entry, and 0x5D0 shows that a
    // right-to-left letter is not mirrored either. The casts give the braced list one element
    // type, which mixed char and int values would not have.
    for (double code : {double('/'), double('\\'), double('-'), double('a'), double(0x5D0)}) {
        EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {mirrors, code}).IsUndefined()) << code;
    }
}

}  // namespace glyph_data_test
