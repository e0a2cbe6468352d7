// The library's Unicode tables as start-up builds them: the direction
// classes, one entry per code point of their ranges, and the other tables,
// still empty.
#include <string>

#include "tests/textlib/textlib_fixture.h"
#include "textlib/parser/ruzovazo_glyph_data.h"

namespace glyph_data_test {

using textlib_fixture::TextlibRun;
using namespace textlib;

VNL_VAR(__glyph_data);

class GlyphDataTest : public TextlibRun {
protected:
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }
    vnl::Value Table(const char* name) { return Field(vnl::Member(System(), vnl_var___glyph_data), name); }
};

TEST_F(GlyphDataTest, DirectionClassesPerCodePoint) {
    const vnl::Value bidi = Table("__bidi_map");
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {bidi}).Int(), 1385);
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
        if (c.bidi < 0) {
            EXPECT_TRUE(found.IsUndefined()) << c.code;
        } else {
            EXPECT_EQ(found.Real(), c.bidi) << c.code;
        }
    }
    // Any numeric kind finds the entry.
    vnl::Value wide;
    RValue_InitInt64(wide.Raw(), 0x0915);
    EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {bidi, wide}).Real(), BIDI_DEVANAGARI);
}

TEST_F(GlyphDataTest, TheOtherTablesWaitEmpty) {
    for (const char* name : {"__mirror_map", "__arabic_isolated_map", "__arabic_initial_map", "__arabic_medial_map",
                             "__arabic_final_map", "__arabic_join_prev_map", "__arabic_join_next_map",
                             "__thai_base_map", "__thai_base_descender_map", "__thai_base_ascender_map",
                             "__thai_top_map", "__thai_lower_map", "__thai_upper_map"}) {
        EXPECT_EQ(Call(vnl_fn_ds_map_size, {Table(name)}).Int(), 0) << name;
    }
}

}  // namespace glyph_data_test
