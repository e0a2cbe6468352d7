// The text library's markup parser in the real start-up on the game's own
// data and descriptor, nothing faked: an instance of one of the game's
// objects builds a model of a Russian text with a line break and an effect
// tag in the fallback font; the generator's glyph grid then holds the text's
// characters in order with that font's glyph properties (x moved along its
// line and y centred on it by the layout), one line-break entry and the
// terminating entry, and the effect tag turns the wave on from the glyph
// after it (one more control entry, and no warning).
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/utf8_codes.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace text_library_parser_test {

using game_code_fixture::GameRun;

VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(variable_struct_get);
VNL_VAR(__generator_state);
VNL_VAR(__font_data_map);

using utf8_codes::Codes;

class TextLibraryParserRun : public GameRun {
protected:
    vnl::Value Get(const vnl::Value& object, const char* name) { return Call(vnl_fn_variable_struct_get, {object, name}); }
};

TEST_F(TextLibraryParserRun, AGameObjectParsesARussianTextIntoTheGlyphGrid) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const vnl::Value instance = First(game::obj_world_generator);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {instance}).Bool());

    // "Привет, [wave]мир!\nВторая строка"
    const std::string before = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, ";
    const std::string after = "\xD0\xBC\xD0\xB8\xD1\x80!\n\xD0\x92\xD1\x82\xD0\xBE\xD1\x80\xD0\xB0\xD1\x8F "
                              "\xD1\x81\xD1\x82\xD1\x80\xD0\xBE\xD0\xBA\xD0\xB0";
    vnl::Value model;
    {
        vnl::Frame f("text_library_parser_test", nullptr, nullptr);
        vnl::With(f, instance, [&] {
            const vnl::Value element = plain_element::Make(
                f, {{"__text", before + "[wave]" + after}, {"__starting_font", "ruzovazo_fallback_font"}});
            model = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, "parser harness text");
        });
    }
    ASSERT_NE(model.Object(), nullptr);

    const std::string log = AllText();
    EXPECT_EQ(log.find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << "no fatal error";
    EXPECT_EQ(log.find("Couldn't find glyph data"), std::string::npos) << "the font has every character";
    EXPECT_EQ(log.find("Unrecognised command tag"), std::string::npos);

    const vnl::Value state = vnl::Member(TextLibrary(), vnl_var___generator_state);
    const vnl::Value grid = Get(state, "__glyph_grid");
    const std::vector<double> codes = Codes(before + after);
    ASSERT_EQ(Get(state, "__glyph_count").Int(), int32_t(codes.size()) + 1);
    // The set-up's three control entries, and the wave's from the first
    // glyph after the tag on.
    EXPECT_EQ(Get(state, "__control_count").Int(), 4);
    const int32_t waveFrom = int32_t(Codes(before).size());
    EXPECT_EQ(Get(state, "__overall_bidi").Real(), 4);

    const vnl::Value font =
        Call(vnl_fn_ds_map_find_value, {vnl::Member(TextLibrary(), vnl_var___font_data_map), "ruzovazo_fallback_font"});
    ASSERT_NE(font.Object(), nullptr);
    const vnl::Value fontGrid = Get(font, "__glyph_data_grid");
    const vnl::Value fontGlyphs = Get(font, "__glyphs_map");
    const auto cell = [&](const vnl::Value& g, const vnl::Value& x, int32_t y) { return Call(vnl_fn_ds_grid_get, {g, x, y}); };
    const int32_t end = int32_t(codes.size());
    int32_t lineBreaks = 0;
    // The layout has since moved each glyph along its left-aligned line by
    // the advances before it (blanks included), and centred it on its line.
    const vnl::Value lines = Get(state, "__line_grid");
    double pen = 0;
    for (int32_t x = 0; x < end; ++x) {
        EXPECT_EQ(cell(grid, x, textlib::GLYPH_ROW_UNICODE).Real(), codes[size_t(x)]) << "entry " << x;
        EXPECT_EQ(cell(grid, x, textlib::GLYPH_ROW_CONTROL_COUNT).Real(), x < waveFrom ? 3 : 4) << "entry " << x;
        if (codes[size_t(x)] == 10) {
            ++lineBreaks;
            EXPECT_EQ(cell(grid, x, textlib::GLYPH_ROW_BIDI).Real(), 2);
            pen = 0;
            continue;
        }
        if (codes[size_t(x)] == 32) {
            pen += cell(grid, x, textlib::GLYPH_ROW_SEPARATION).Real();
            continue;
        }
        const double inLine = pen;
        pen += cell(grid, x, textlib::GLYPH_ROW_SEPARATION).Real();
        const double lineTop = cell(lines, lineBreaks, textlib::LINE_Y).Real();
        const double lineHeight = cell(lines, lineBreaks, textlib::LINE_HEIGHT).Real();
        const vnl::Value column = Call(vnl_fn_ds_map_find_value, {fontGlyphs, codes[size_t(x)]});
        ASSERT_FALSE(column.IsUndefined()) << "entry " << x;
        for (int32_t row = 0; row <= textlib::GLYPH_ROW_V1; ++row) {
            vnl::Value expected = cell(fontGrid, column, row + 1);
            const bool glyphNext = x + 1 < end && codes[size_t(x) + 1] != 10 && codes[size_t(x) + 1] != 32;
            if (row == textlib::GLYPH_ROW_SEPARATION && glyphNext) {
                // The pair with the glyph after it, when the font has one.
                vnl::Value key;
                RValue_InitInt64(key.Raw(), textlib::KerningKey(int64_t(codes[size_t(x)]), int64_t(codes[size_t(x) + 1])));
                const vnl::Value amount = Call(vnl_fn_ds_map_find_value, {Get(font, "__kerning_map"), key});
                if (!amount.IsUndefined()) {
                    expected = expected.Real() + amount.Real() * cell(fontGrid, column, textlib::GLYPH_SCALE).Real();
                }
            }
            if (row == textlib::GLYPH_ROW_X) expected = expected.Real() + inLine;
            if (row == textlib::GLYPH_ROW_Y) {
                const double fontHeight = cell(fontGrid, column, textlib::GLYPH_FONT_HEIGHT).Real();
                expected = expected.Real() + lineTop + 0.5 * lineHeight - 0.5 * fontHeight;
            }
            EXPECT_TRUE(RValue_Equal(cell(grid, x, row).Raw(), expected.Raw())) << "entry " << x << " row " << row;
        }
    }
    EXPECT_EQ(lineBreaks, 1);
    EXPECT_GT(cell(lines, 1, textlib::LINE_Y).Real(), 0) << "the second line below the first";
    EXPECT_EQ(cell(grid, end, textlib::GLYPH_ROW_UNICODE).Real(), 0) << "the terminating entry";
    EXPECT_EQ(cell(grid, end, textlib::GLYPH_ROW_BIDI).Real(), 4);
    EXPECT_EQ(cell(grid, end, textlib::GLYPH_ROW_CONTROL_COUNT).Real(), 4);
    EXPECT_EQ(Get(model, "__valign").Real(), 0);
}

}  // namespace text_library_parser_test
