// The text library's font registry after the real start-up on the game's
// own data and descriptor, nothing faked: every font asset of the game is a
// library font under its name, and the fallback font's glyphs and kerning
// pairs are those the runtime's font information gives.
#include <string>

#include "runner/core/value_ops.h"
#include "tests/game/code/game_code_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace text_library_fonts_test {

using game_code_fixture::GameRun;

// Compares what the text library registered at start-up with what the runtime reports about the
// same fonts. The test takes the registry map from the library, looks up the font assets by name,
// then goes into one font's record. There a glyph takes two steps, from character code to grid
// column and then to a row of that column, while a kerning amount is found under one key made of
// two characters. Map sizes checked after the two loops rule out extra entries.
VNL_FUNC(array_length);
VNL_FUNC(asset_get_ids);
VNL_FUNC(asset_get_index);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_map_exists);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(ds_map_size);
VNL_FUNC(font_get_info);
VNL_FUNC(font_get_name);
VNL_FUNC(ord);
VNL_FUNC(string_char_at);
VNL_FUNC(string_length);
VNL_FUNC(variable_struct_get);
VNL_FUNC(variable_struct_get_names);
VNL_VAR(__font_data_map);

class TextLibraryFontsRun : public GameRun {
protected:
    // Reads a member by its text name; one that does not exist comes back undefined, which the
    // kerning loop relies on.
    vnl::Value Get(const vnl::Value& object, const char* name) { return Call(vnl_fn_variable_struct_get, {object, name}); }
    // The value is a map handle for the ds_map functions, not a struct, so Get does not work on
    // it.
    vnl::Value Registry() { return vnl::Member(TextLibrary(), vnl_var___font_data_map); }
};

TEST_F(TextLibraryFontsRun, EveryGameFontIsInTheRegistryWithItsGlyphsAndPairs) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));
    const std::string log = AllText();
    EXPECT_EQ(log.find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << "no fatal error";
    // A warning fails the test even if start-up went on, and the whole log is printed to show
    // which one it was.
    EXPECT_EQ(log.find("RedoveruVA: Warning!"), std::string::npos) << log;
    ASSERT_NE(TextLibrary().Object(), nullptr);
    const vnl::Value registry = Registry();

    const vnl::Value fonts = Call(vnl_fn_asset_get_ids, {6});
    const int32_t count = Call(vnl_fn_array_length, {fonts}).Int();
    // Pinning the number keeps an empty asset list from passing the loop below with nothing
    // checked.
    EXPECT_EQ(count, 7);
    for (int32_t i = 0; i < count; ++i) {
        const vnl::Value name = Call(vnl_fn_font_get_name, {vnl::Index(fonts, i)});
        const vnl::Value record = Call(vnl_fn_ds_map_find_value, {registry, name});
        // Stops here for a font that was not registered, since the reads below need its record.
        ASSERT_NE(record.Object(), nullptr) << name.Text();
        EXPECT_EQ(Get(record, "__name").Text(), name.Text());
        EXPECT_TRUE(Get(record, "__from_bundle").Bool());
        EXPECT_TRUE(Get(record, "__texels_valid").Bool()) << name.Text();
    }
    // Every asset was found above, so an equal size means the registry holds nothing else.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {registry}).Int(), count);

    // The fallback font: every letter of the menu's "ПРОДОЛЖИТЬ", each
    // advancing as far as the font information's shift times the scale.
    const vnl::Value font = Call(vnl_fn_asset_get_index, {"ruzovazo_fallback_font"});
    const vnl::Value record = Call(vnl_fn_ds_map_find_value, {registry, "ruzovazo_fallback_font"});
    ASSERT_NE(record.Object(), nullptr);
    const double scale = Get(record, "__scale").Real();
    const vnl::Value glyphsMap = Get(record, "__glyphs_map");
    const vnl::Value grid = Get(record, "__glyph_data_grid");
    const vnl::Value info = Call(vnl_fn_font_get_info, {font});
    const vnl::Value infoGlyphs = Get(info, "glyphs");
    const std::string word = "\xD0\x9F\xD0\xA0\xD0\x9E\xD0\x94\xD0\x9E\xD0\x9B\xD0\x96\xD0\x98\xD0\xA2\xD0\xAC";
    const int32_t letters = Call(vnl_fn_string_length, {word}).Int();
    // The word is 20 bytes of UTF-8, two per letter; string_length counts characters, and so do
    // the positions used below, which start at 1.
    ASSERT_EQ(letters, 10);
    for (int32_t i = 1; i <= letters; ++i) {
        const vnl::Value letter = Call(vnl_fn_string_char_at, {word, i});
        const vnl::Value code = Call(vnl_fn_ord, {letter});
        // The map gives the glyph's column in the grid; the GLYPH_ constants choose the row.
        const vnl::Value index = Call(vnl_fn_ds_map_find_value, {glyphsMap, code});
        ASSERT_FALSE(index.IsUndefined()) << letter.Text();
        // The runtime's struct is keyed by the character itself, whereas the library's map is
        // keyed by its code.
        const vnl::Value infoGlyph = Get(infoGlyphs, letter.Text().c_str());
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, index, int32_t(textlib::GLYPH_SEPARATION)}).Real(),
                  Get(infoGlyph, "shift").Real() * scale)
            << letter.Text();
        EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, index, int32_t(textlib::GLYPH_BIDI)}).Real(), 4) << letter.Text();
    }
    // Its space is a space and its punctuation neutral, for Russian text too.
    const vnl::Value space = Call(vnl_fn_ds_map_find_value, {glyphsMap, 32});
    // The same grid row tells the kinds of character apart: 0 for the space, 1 for the comma and 4
    // for the letters above.
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, space, int32_t(textlib::GLYPH_BIDI)}).Real(), 0);
    const vnl::Value comma = Call(vnl_fn_ds_map_find_value, {glyphsMap, ','});
    EXPECT_EQ(Call(vnl_fn_ds_grid_get, {grid, comma, int32_t(textlib::GLYPH_BIDI)}).Real(), 1);

    // Its kerning pairs are exactly the font information's.
    const vnl::Value kerning = Get(record, "__kerning_map");
    const vnl::Value names = Call(vnl_fn_variable_struct_get_names, {infoGlyphs});
    int32_t pairs = 0;
    for (int32_t i = 0; i < Call(vnl_fn_array_length, {names}).Int(); ++i) {
        const vnl::Value glyph = Get(infoGlyphs, vnl::Index(names, i).Text().c_str());
        const vnl::Value list = Get(glyph, "kerning");
        // A glyph without kerning has no list and adds nothing to the count.
        if (list.IsUndefined()) continue;
        const int64_t second = RValue_ToInt64(Get(glyph, "char").Raw());
        // The list is flat, a character followed by its amount, and belongs to the right-hand
        // glyph of the pair. A list of [65, -1] on glyph 86 means that 86 moves by -1 after 65.
        for (int32_t p = 0; p + 1 < Call(vnl_fn_array_length, {list}).Int(); p += 2) {
            const int64_t first = RValue_ToInt64(vnl::Index(list, p).Raw());
            // Entries without a positive character code are not counted, so the size check at the
            // end also requires that the library left them out.
            if (first <= 0) continue;
            vnl::Value key;
            // The order matters: the left character goes first in the key, although it comes from
            // the list and the right one from the glyph.
            RValue_InitInt64(key.Raw(), textlib::KerningKey(first, second));
            // Amounts are stored as the runtime gives them, without the scale that the advances
            // above are multiplied by.
            EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {kerning, key}).Real(), vnl::Index(list, p + 1).Real())
                << first << " then " << second;
            ++pairs;
        }
    }
    // Without this, an empty map and a loop that found no pairs would agree at zero.
    EXPECT_GT(pairs, 0) << "DejaVu Sans has pairs";
    // With each counted pair found above, equal numbers mean that the map has no further pairs and
    // that no two pairs share a key.
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {kerning}).Int(), pairs);
}

}  // namespace text_library_fonts_test
