// The public font operations: existence and the default font, delete,
// rename and duplicate (the record keeps the name it is registered under;
// displaced records do not linger), metrics and scaling, code point ranges,
// the texture filter, remapping with its one flush, style families and the
// per-alignment offsets, with their fatal errors.
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_operations_test {

using namespace font_test_support;
using namespace textlib;

VNL_VAR(__destroy);
VNL_FUNC(string);

// Global because CountFlush is installed as a plain function pointer and has no test object to
// reach. SetUp sets it back to 0, so a count cannot carry over from one test into the next.
int32_t g_flushes = 0;

// Stands for the flush of every cached text, which the tests only count.
RValue* CountFlush(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("count_flush", self, other, result, argc, argv);
    ++g_flushes;
    return f.Return();
}

// Shared ground for the operation tests. Calls expected to succeed go through Op; calls expected
// to fail go through CallCaught, which gives back the error text, or an empty string when there
// was no error.
class FontOperationsTest : public FontRun {
protected:
    // The counter is cleared before Start, so a flush during start-up would be counted too.
    // RemapFlushesOncePerChange expects exactly 1 after start-up, one import and two remap calls,
    // and so also shows that start-up and import add nothing. A failed ASSERT here makes the
    // framework skip the test body.
    void SetUp() override {
        FontRun::SetUp();
        g_flushes = 0;
        ASSERT_TRUE(Start());
    }
    vnl::Value Op(const LinkRecord& operation, std::initializer_list<vnl::Value> args = {}) {
        return Call(operation, args);
    }
    // A font of the given code points from hand-made information.
    vnl::Value FontOf(const char* name, std::initializer_list<int32_t> codes) {
        MadeInfo made;
        made.glyphs = Codes(codes);
        // EXPECT rather than ASSERT, because a fatal assertion expands to a plain return and this
        // helper has to return a value. After a failed import it therefore still goes on to look
        // the name up.
        EXPECT_EQ(AddFromInfo(name, Info(made)), "");
        // This hands out the registered record itself, which is why the tests can compare Object()
        // pointers before and after an operation to see whether a record was moved, replaced or
        // kept.
        return Record(name);
    }
    // Builds the complete message for a name that is not registered. The tests compare it whole,
    // line breaks included, so a change of wording in the library has to be made here as well.
    std::string Unknown(const char* name) {
        return Fatal(std::string("Font \"") + name +
                     "\" not recognised\nThis may indicate that unused assets have been stripped from the project\n"
                     "Please untick \"Automatically remove unused assets when compiling\" in Game Options");
    }
    // As a member with an initialiser it is constructed together with the fixture, before SetUp
    // runs, so the counting function is already installed when Start brings up the library.
    textlib_fixture::ScriptSwap flush_{"vnl_Script_ruzovazo_flush_everything",
                                       reinterpret_cast<CompiledFunction>(&CountFlush)};
};

TEST_F(FontOperationsTest, GlyphRangesAsNumbersAndAsHexText) {
    std::vector<MadeGlyph> glyphs;
    for (int32_t c = 32; c <= 126; ++c) glyphs.push_back(MadeGlyph{c});
    // 161 is left out on purpose: it splits what would be one run. 160 stands alone and must come
    // out as a range with equal ends, [160,160], while 162 to 165 join into a single range.
    for (int32_t c : {160, 162, 163, 164, 165}) glyphs.push_back(MadeGlyph{c});
    MadeInfo made;
    made.glyphs = glyphs;
    ASSERT_EQ(AddFromInfo("fnt_latin", Info(made)), "");
    FontOf("fnt_single", {32});
    NewFont("fnt_none", 0);
    // The hex column is the optional second argument. Undefined must give the same result as
    // false. With true each bound becomes a string of sixteen upper-case digits, padded with
    // zeros: 126 is 7E and 165 is A5.
    const struct {
        const char* font;
        vnl::Value hex;
        const char* ranges;
    } cases[] = {
        {"fnt_latin", vnl::Value(), "[ [ 32,126 ],[ 160,160 ],[ 162,165 ] ]"},
        {"fnt_latin", false, "[ [ 32,126 ],[ 160,160 ],[ 162,165 ] ]"},
        {"fnt_latin", true,
         "[ [ \"0000000000000020\",\"000000000000007E\" ],[ \"00000000000000A0\",\"00000000000000A0\" ],"
         "[ \"00000000000000A2\",\"00000000000000A5\" ] ]"},
        {"fnt_single", false, "[ [ 32,32 ] ]"},
        // A font without glyphs has no ranges.
        {"fnt_none", false, "[  ]"},
        {"fnt_none", true, "[  ]"},
    };
    for (const auto& c : cases) {
        const vnl::Value ranges = Op(vnl_self_vnl_Script_ruzovazo_font_get_glyph_ranges, {c.font, c.hex});
        // The nested array is compared through its text form, so the expected strings follow the
        // spacing of the string function. That is why an empty list reads as two brackets with two
        // spaces between them.
        EXPECT_EQ(Call(vnl_fn_string, {ranges}).Text(), c.ranges) << c.font;
    }
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_get_glyph_ranges, {"fnt_nope"}), Unknown("fnt_nope"));
}

TEST_F(FontOperationsTest, ExistenceDefaultAndDelete) {
    EXPECT_TRUE(Op(vnl_self_vnl_Script_ruzovazo_font_exists, {"ruzovazo_fallback_font"}).Bool());
    EXPECT_FALSE(Op(vnl_self_vnl_Script_ruzovazo_font_exists, {"fnt_nope"}).Bool());
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_default).Text(), "ruzovazo_fallback_font");
    // The check is on the type alone: a number is refused, while the next call shows that a string
    // naming no font passes.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_set_default, {3.0}),
              Fatal("The default font should be defined using its name as a string.\n"
                    "(Input was an invalid datatype)"));
    // Any name is taken, registered or not.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_set_default, {"fnt_not_yet"}), "");
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_default).Text(), "fnt_not_yet");

    // Deleting a name that is not registered is silently accepted, unlike the other operations
    // here that take a font name, which stop with the "not recognised" error.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_nope"}), "");
    FontOf("fnt_default", {' ', 'A'});
    Op(vnl_self_vnl_Script_ruzovazo_font_set_default, {"fnt_default"});
    Op(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_default"});
    EXPECT_FALSE(Registered("fnt_default"));
    // The default is kept as a name and not as a hold on the record, so deleting that font leaves
    // the default pointing at a name that is no longer registered. Renaming behaves differently:
    // there the default follows.
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_default).Text(), "fnt_default");
}

TEST_F(FontOperationsTest, RenameMovesTheRecordAndItsOwnName) {
    const vnl::Value record = FontOf("fnt_old", {' ', 'A'});
    // Made the default first, so that the rename below can be seen to carry the default name along
    // with the record.
    Op(vnl_self_vnl_Script_ruzovazo_font_set_default, {"fnt_old"});
    Op(vnl_self_vnl_Script_ruzovazo_font_rename, {"fnt_old", "fnt_new"});
    EXPECT_FALSE(Registered("fnt_old"));
    EXPECT_EQ(Record("fnt_new").Object(), record.Object());
    EXPECT_EQ(Field(record, "__name").Text(), "fnt_new");
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_default).Text(), "fnt_new");

    // A font registered later under the old name survives deleting the
    // renamed one.
    const vnl::Value later = FontOf("fnt_old", {' ', 'B'});
    // Three things have to agree for this to work: the registry entry, the record's __name and the
    // name passed in. Were __name still "fnt_old" after the rename, a deletion going by it could
    // take away the later font instead.
    Op(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_new"});
    EXPECT_FALSE(Registered("fnt_new"));
    EXPECT_EQ(Record("fnt_old").Object(), later.Object());

    // To its own name: nothing changes.
    Op(vnl_self_vnl_Script_ruzovazo_font_rename, {"fnt_old", "fnt_old"});
    EXPECT_EQ(Record("fnt_old").Object(), later.Object());
    EXPECT_EQ(Field(later, "__name").Text(), "fnt_old");

    // Onto a registered name: that record is replaced and, held by no other
    // name, destroyed.
    const vnl::Value target = FontOf("fnt_target", {' ', 'C'});
    // Counted once both fonts exist. The rename makes no new grid, so the drop by exactly one is
    // the grid of the record that was pushed out of "fnt_target".
    const int32_t grids = LiveGrids();
    Op(vnl_self_vnl_Script_ruzovazo_font_rename, {"fnt_old", "fnt_target"});
    EXPECT_EQ(Record("fnt_target").Object(), later.Object());
    EXPECT_EQ(LiveGrids(), grids - 1);
    EXPECT_FALSE(Registered("fnt_old"));

    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_rename, {"fnt_nope", "fnt_x"}), Unknown("fnt_nope"));
}

TEST_F(FontOperationsTest, DuplicateHasItsOwnGlyphsAndSharesKerning) {
    const vnl::Value source = FontOf("fnt_src", {' ', 'A', 'V'});
    // These two fields are given values a fresh record does not have, so finding them in the
    // duplicate shows they were copied. Style names are included, which __copy_to does only when
    // asked.
    Set(source, "__style_italic", "fnt_src_italic");
    Set(source, "__ascender", 13.0);
    Op(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_src", "fnt_dup"});
    const vnl::Value copy = Record("fnt_dup");
    ASSERT_NE(copy.Object(), nullptr);
    EXPECT_NE(copy.Object(), source.Object());
    EXPECT_EQ(Field(copy, "__name").Text(), "fnt_dup");
    EXPECT_FALSE(Field(copy, "__from_bundle").Bool());
    EXPECT_EQ(Field(copy, "__style_italic").Text(), "fnt_src_italic");
    EXPECT_EQ(Field(copy, "__ascender").Real(), 13);
    // Scaling the duplicate leaves the source alone; a kerning pair set on
    // one shows in the other.
    Op(vnl_self_vnl_Script_ruzovazo_font_scale, {"fnt_dup", 3.0});
    // The made glyph is 8 wide, and 8 * 3 = 24 in the duplicate. The source staying at 8 shows
    // that the two records do not share a glyph grid.
    EXPECT_EQ(Glyph(copy, 'A', GLYPH_WIDTH).Real(), 24);
    EXPECT_EQ(Glyph(source, 'A', GLYPH_WIDTH).Real(), 8);
    vnl::Value key;
    // The key is written into the raw value as a 64-bit integer, since the kerning map is keyed by
    // the packed pair of characters and not by a real number.
    RValue_InitInt64(key.Raw(), KerningKey('A', 'V'));
    Call(vnl_fn_ds_map_set, {Field(source, "__kerning_map"), key, -4.0});
    EXPECT_EQ(Kerning(copy, 'A', 'V').Real(), -4);

    // Onto a registered name: stopped before a record is made.
    const int32_t grids = LiveGrids();
    // The target name is checked before anything is allocated. The unchanged grid count shows that
    // no half-made record is left, and the registered one keeps its identity.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_src", "fnt_dup"}),
              Fatal("Font \"fnt_dup\" already exists"));
    EXPECT_EQ(LiveGrids(), grids);
    EXPECT_EQ(Record("fnt_dup").Object(), copy.Object());
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_nope", "fnt_x"}), Unknown("fnt_nope"));
}

TEST_F(FontOperationsTest, ScaleMultipliesTheGeometryAndTheMetrics) {
    const vnl::Value record = FontOf("fnt_scaled", {' ', 'A'});
    Set(record, "__height", 20.0);
    Set(record, "__ascender", 16.0);
    Set(record, "__ascender_offset", 3.0);
    Op(vnl_self_vnl_Script_ruzovazo_font_set_ascender_offset, {"fnt_scaled", 3.0});
    vnl::Value key;
    RValue_InitInt64(key.Raw(), KerningKey('A', ' '));
    Call(vnl_fn_ds_map_set, {Field(record, "__kerning_map"), key, -1.0});
    // Sized for every property row, so a row number can serve directly as the index. The material
    // row is passed over because it holds an object that cannot be read as a number; it is kept
    // apart below.
    std::vector<double> before(GLYPH_PROPERTY_COUNT);
    for (int32_t row = GLYPH_X_OFFSET; row <= GLYPH_V1; ++row) {
        if (row != GLYPH_MATERIAL) before[size_t(row)] = Glyph(record, 'A', row).Real();
    }
    const vnl::Value material = Glyph(record, 'A', GLYPH_MATERIAL);
    Op(vnl_self_vnl_Script_ruzovazo_font_scale, {"fnt_scaled", 2.0});
    // The loop relies on the order of the row constants: the rows from GLYPH_X_OFFSET to
    // GLYPH_SCALE are the ones expected to double. A new row placed between them falls under this
    // check without any change here.
    for (int32_t row = GLYPH_X_OFFSET; row <= GLYPH_SCALE; ++row) {
        EXPECT_EQ(Glyph(record, 'A', row).Real(), 2 * before[size_t(row)]) << row;
    }
    // Texture coordinates say where a glyph lies on its page, and scaling changes only how large
    // it is drawn. Multiplying them would sample the wrong part of the texture.
    for (int32_t row : {GLYPH_U0, GLYPH_U1, GLYPH_V0, GLYPH_V1}) {
        EXPECT_EQ(Glyph(record, 'A', row).Real(), before[size_t(row)]) << row;
    }
    EXPECT_EQ(Glyph(record, 'A', GLYPH_MATERIAL).Object(), material.Object());
    // The kerning value in the map stays as it was set. Duplicates share that map, so rewriting it
    // while scaling one font would also change the others.
    EXPECT_EQ(Kerning(record, 'A', ' ').Real(), -1);
    const struct {
        const char* field;
        double value;
    } metrics[] = {{"__scale", 2}, {"__height", 40}, {"__ascender", 32}, {"__ascender_offset", 6}};
    for (const auto& m : metrics) EXPECT_EQ(Field(record, m.field).Real(), m.value) << m.field;
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_ascender, {"fnt_scaled"}).Real(), 32);
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_ascender_offset, {"fnt_scaled"}).Real(), 6);
    // The setter stores the value as given: 5 stays 5 although the font now has a scale of 2.
    Op(vnl_self_vnl_Script_ruzovazo_font_set_ascender, {"fnt_scaled", 5.0});
    EXPECT_EQ(Field(record, "__ascender").Real(), 5);
    // Every operation gets the same three arguments, even those that take fewer or expect a text.
    // The unknown name must be reported ahead of any complaint about the other arguments, or the
    // messages would differ.
    for (const LinkRecord* op :
         {&vnl_self_vnl_Script_ruzovazo_font_scale, &vnl_self_vnl_Script_ruzovazo_font_get_ascender,
          &vnl_self_vnl_Script_ruzovazo_font_set_ascender, &vnl_self_vnl_Script_ruzovazo_font_get_ascender_offset,
          &vnl_self_vnl_Script_ruzovazo_font_set_ascender_offset, &vnl_self_vnl_Script_ruzovazo_font_has_character,
          &vnl_self_vnl_Script_ruzovazo_font_force_bilinear_filtering, &vnl_self_vnl_Script_ruzovazo_font_get_remap,
          &vnl_self_vnl_Script_ruzovazo_font_set_remap, &vnl_self_vnl_Script_ruzovazo_font_set_halign_offset,
          &vnl_self_vnl_Script_ruzovazo_font_set_valign_offset}) {
        EXPECT_EQ(CallCaught(*op, {"fnt_nope", 1.0, 1.0}), Unknown("fnt_nope")) << op->name;
    }
}

TEST_F(FontOperationsTest, HasCharacterLooksAtTheFirstCharacter) {
    // 0x416 lies outside ASCII and is the two bytes D0 96 in UTF-8. The case with that text passes
    // only if the first character is decoded as a whole and not taken as its first byte.
    FontOf("fnt_abc", {' ', 'A', 0x416});
    const struct {
        const char* text;
        bool has;
    } cases[] = {{"A", true}, {"AZ", true}, {"ZA", false}, {"\xD0\x96", true}, {" ", true}, {"a", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_has_character, {"fnt_abc", c.text}).Bool(), c.has) << c.text;
    }
}

TEST_F(FontOperationsTest, BilinearTwinsForEveryGlyph) {
    const vnl::Value record = FontOf("fnt_filter", {' ', 'A'});
    const vnl::Value material = Glyph(record, 'A', GLYPH_MATERIAL);
    // Undefined on undefined: nothing.
    Op(vnl_self_vnl_Script_ruzovazo_font_force_bilinear_filtering, {"fnt_filter", vnl::Value()});
    EXPECT_EQ(Glyph(record, 'A', GLYPH_MATERIAL).Object(), material.Object());
    Op(vnl_self_vnl_Script_ruzovazo_font_force_bilinear_filtering, {"fnt_filter", true});
    EXPECT_TRUE(Field(record, "__bilinear").Bool());
    const vnl::Value twin = Glyph(record, 'A', GLYPH_MATERIAL);
    EXPECT_NE(twin.Object(), material.Object());
    for (int32_t code : {' ', 'A'}) EXPECT_TRUE(Field(Glyph(record, code, GLYPH_MATERIAL), "__bilinear").Bool());
    // Both glyphs used one material before, so they must end up on one twin as well. A twin for
    // each glyph would draw the same but would no longer compare as the same material.
    EXPECT_EQ(Glyph(record, ' ', GLYPH_MATERIAL).Object(), twin.Object()) << "one shared twin";
    EXPECT_TRUE(RValue_Equal(Field(twin, "__texture").Raw(), Field(material, "__texture").Raw()));
    // Again: nothing changes.
    Op(vnl_self_vnl_Script_ruzovazo_font_force_bilinear_filtering, {"fnt_filter", true});
    // Compared with the twin and not with the first material: a repeated call must neither make a
    // twin of the twin nor go back.
    EXPECT_EQ(Glyph(record, 'A', GLYPH_MATERIAL).Object(), twin.Object());
}

TEST_F(FontOperationsTest, RemapFlushesOncePerChange) {
    FontOf("fnt_from", {' ', 'A'});
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_remap, {"fnt_from"}).Text(), "fnt_from");
    // The same target is set twice. The first call changes the mapping and flushes, the second
    // finds it already in place, so the count goes from 0 to 1 and stays there.
    Op(vnl_self_vnl_Script_ruzovazo_font_set_remap, {"fnt_from", "fnt_to"});
    Op(vnl_self_vnl_Script_ruzovazo_font_set_remap, {"fnt_from", "fnt_to"});
    EXPECT_EQ(g_flushes, 1);
    // The target is not checked, nor followed further.
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_remap, {"fnt_from"}).Text(), "fnt_to");
    // A null pointer counts as no mapping.
    vnl::Value null;
    // The value is put together by hand from its raw parts to get a pointer kind with address 0,
    // which is a different kind of value from undefined.
    null.Raw()->v64 = 0;
    null.Raw()->kind = VALUE_PTR;
    Op(vnl_self_vnl_Script_ruzovazo_font_set_remap, {"fnt_from", null});
    EXPECT_EQ(g_flushes, 2);
    EXPECT_EQ(Op(vnl_self_vnl_Script_ruzovazo_font_get_remap, {"fnt_from"}).Text(), "fnt_from");
    // Going from the null pointer to undefined still counts as a change and flushes, although the
    // font already reported its own name before the call.
    Op(vnl_self_vnl_Script_ruzovazo_font_set_remap, {"fnt_from", vnl::Value()});
    EXPECT_EQ(g_flushes, 3);
}

TEST_F(FontOperationsTest, StyleFamiliesLinkEveryRegisteredMember) {
    const vnl::Value regular = FontOf("fnt_regular", {' '});
    const vnl::Value italic = FontOf("fnt_italic", {' '});
    // A number as the bold name enters as undefined; the unregistered
    // bold-italic name is skipped but still linked.
    Op(vnl_self_vnl_Script_ruzovazo_font_set_style_family, {"fnt_regular", 7.0, "fnt_italic", "fnt_not_there"});
    // Both registered members must carry the same four names, whichever slot they fill themselves,
    // so that the whole family can be reached from either font.
    for (const vnl::Value& record : {regular, italic}) {
        EXPECT_EQ(Field(record, "__style_regular").Text(), "fnt_regular");
        EXPECT_TRUE(Field(record, "__style_bold").IsUndefined());
        EXPECT_EQ(Field(record, "__style_italic").Text(), "fnt_italic");
        EXPECT_EQ(Field(record, "__style_bold_italic").Text(), "fnt_not_there");
    }
    // Being named in a family does not create a font: the name is only stored as a link.
    EXPECT_FALSE(Registered("fnt_not_there"));
}

TEST_F(FontOperationsTest, AlignmentOffsetsByCodeOrName) {
    const vnl::Value record = FontOf("fnt_aligned", {' '});
    // The index column is the alignment code itself, which serves directly as the position in the
    // offset array. Names are turned into codes first, and a fraction is cut off and not rounded:
    // 2.7 lands in slot 2.
    const struct {
        const LinkRecord* op;
        vnl::Value alignment;
        const char* array;
        int32_t index;
    } cases[] = {
        {&vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, "pin_centre", "__halign_offset_array", 4},
        {&vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, "pin_center", "__halign_offset_array", 4},
        {&vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, "pin_left", "__halign_offset_array", 3},
        {&vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, "fa_justify", "__halign_offset_array", 6},
        {&vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, 2.7, "__halign_offset_array", 2},
        {&vnl_self_vnl_Script_ruzovazo_font_set_valign_offset, "pin_bottom", "__valign_offset_array", 5},
        {&vnl_self_vnl_Script_ruzovazo_font_set_valign_offset, "pin_middle", "__valign_offset_array", 4},
        {&vnl_self_vnl_Script_ruzovazo_font_set_valign_offset, 1.0, "__valign_offset_array", 1},
    };
    // Each case writes a different offset. The two spellings of the centre name share slot 4 and
    // write 1 and then 2, so the second cannot pass on the value left by the first.
    double offset = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(CallCaught(*c.op, {"fnt_aligned", c.alignment, offset}), "");
        EXPECT_EQ(vnl::Index(Field(record, c.array), c.index).Real(), offset) << c.index;
        offset += 1;
    }
    // "fa_left" is no alignment name: the text is no number either.
    EXPECT_NE(CallCaught(vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, {"fnt_aligned", "fa_left", 1.0}), "");
    // A code past the array is refused rather than growing it.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_set_valign_offset, {"fnt_aligned", 1e9, 1.0}),
              Fatal("Vertical alignment \"1000000000\" has no offset entry (0 to 5)"));
    // The lower bound is checked as well. The limits in the two messages follow the array lengths:
    // horizontal codes run from 0 to 6, vertical ones from 0 to 5.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_set_halign_offset, {"fnt_aligned", -1.0, 1.0}),
              Fatal("Horizontal alignment \"-1\" has no offset entry (0 to 6)"));
    // The refused write at 1000000000 must leave the array at its six entries, since a write past
    // the end of a script array would otherwise extend it.
    EXPECT_EQ(Call(vnl_fn_array_length, {Field(record, "__valign_offset_array")}).Int(), 6);
}

}  // namespace font_operations_test
