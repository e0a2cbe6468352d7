// The text library's word and line building in the real start-up on the
// game's own data and descriptor, nothing faked: an instance of one of the
// game's objects builds a model of a three-sentence Russian paragraph in
// the fallback font wrapped at 300. Every line is then at most 300 wide,
// the words are whole, the model says it wrapped, and the lines break where
// a greedy fill over the font record's own advances (and kerning) puts
// them.
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/sample_texts.h"
#include "tests/textlib/utf8_codes.h"
#include "textlib/layout/ruzovazo_generator.h"

namespace text_library_lines_test {

using game_code_fixture::GameRun;

VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_map_find_value);
VNL_FUNC(variable_struct_get);
VNL_VAR(__generator_state);
VNL_VAR(__font_data_map);

constexpr double kWrapWidth = 300;

const std::string kParagraph = sample_texts::kKeeperParagraph;

using utf8_codes::Codes;

class TextLibraryLinesRun : public GameRun {
protected:
    vnl::Value Get(const vnl::Value& object, const char* name) { return Call(vnl_fn_variable_struct_get, {object, name}); }
    double Cell(const vnl::Value& grid, double x, int32_t y) { return Call(vnl_fn_ds_grid_get, {grid, x, y}).Real(); }
};

TEST_F(TextLibraryLinesRun, AGameObjectWrapsARussianParagraphWhereAGreedyFillBreaksIt) {
    ASSERT_TRUE(Start(game_code_fixture::kGenerationFirst));
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const vnl::Value instance = First(game::obj_world_generator);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {instance}).Bool());

    vnl::Value model;
    {
        vnl::Frame f("text_library_lines_test", nullptr, nullptr);
        vnl::With(f, instance, [&] {
            const vnl::Value element = plain_element::Make(
                f, {{"__text", kParagraph}, {"__starting_font", "ruzovazo_fallback_font"},
                    {"__wrap_max_width", kWrapWidth}, {"__wrap_apply", true}});
            model = vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element, "lines harness text");
        });
    }
    ASSERT_NE(model.Object(), nullptr);
    const std::string log = AllText();
    EXPECT_EQ(log.find("Zeroruru Zavuri 9.7.3.3"), std::string::npos) << "no fatal error";
    EXPECT_EQ(log.find("Couldn't find glyph data"), std::string::npos) << "the font has every character";

    // Each character's advance from the font record, with the kerning pair
    // that the character after it makes.
    const vnl::Value font =
        Call(vnl_fn_ds_map_find_value, {vnl::Member(TextLibrary(), vnl_var___font_data_map), "ruzovazo_fallback_font"});
    ASSERT_NE(font.Object(), nullptr);
    const vnl::Value fontGrid = Get(font, "__glyph_data_grid");
    const vnl::Value glyphs = Get(font, "__glyphs_map");
    const std::vector<double> codes = Codes(kParagraph);
    std::vector<double> advance;
    for (size_t i = 0; i < codes.size(); ++i) {
        const vnl::Value column = Call(vnl_fn_ds_map_find_value, {glyphs, codes[i]});
        ASSERT_FALSE(column.IsUndefined()) << i;
        double a = Cell(fontGrid, column.Real(), textlib::GLYPH_SEPARATION);
        if (i + 1 < codes.size() && codes[i + 1] != 32) {
            vnl::Value key;
            RValue_InitInt64(key.Raw(), textlib::KerningKey(int64_t(codes[i]), int64_t(codes[i + 1])));
            const vnl::Value amount = Call(vnl_fn_ds_map_find_value, {Get(font, "__kerning_map"), key});
            if (!amount.IsUndefined()) a += amount.Real() * Cell(fontGrid, column.Real(), textlib::GLYPH_SCALE);
        }
        advance.push_back(a);
    }

    // The words (every blank alone) and the first character of each line of
    // a greedy fill: a word that does not fit starts the next line, a blank
    // that does not fit hangs and ends its line.
    std::vector<size_t> wordStarts, lineStarts = {0};
    double pen = 0;
    for (size_t i = 0; i < codes.size();) {
        size_t end = i + 1;
        if (codes[i] != 32) {
            while (end < codes.size() && codes[end] != 32) ++end;
        }
        double width = 0;
        for (size_t k = i; k < end; ++k) width += advance[k];
        wordStarts.push_back(i);
        if (pen + width > kWrapWidth) {
            if (codes[i] == 32) {
                lineStarts.push_back(end);
                pen = 0;
            } else {
                lineStarts.push_back(i);
                pen = width;
            }
        } else {
            pen += width;
        }
        i = end;
    }
    ASSERT_GE(lineStarts.size(), 3u) << "the paragraph is several lines at this width";

    const vnl::Value state = vnl::Member(TextLibrary(), vnl_var___generator_state);
    const vnl::Value words = Get(state, "__word_grid");
    const vnl::Value lines = Get(state, "__line_grid");
    EXPECT_TRUE(Get(model, "__wrapped").Bool());
    ASSERT_EQ(Get(state, "__word_count").Int(), int32_t(wordStarts.size())) << "no word was split";
    for (size_t w = 0; w < wordStarts.size(); ++w) {
        EXPECT_EQ(Cell(words, double(w), textlib::WORD_GLYPH_START), double(wordStarts[w])) << "word " << w;
    }
    ASSERT_EQ(Get(state, "__line_count").Int(), int32_t(lineStarts.size()));
    for (size_t l = 0; l < lineStarts.size(); ++l) {
        const double first = Cell(lines, double(l), textlib::LINE_WORD_START);
        EXPECT_EQ(Cell(words, first, textlib::WORD_GLYPH_START), double(lineStarts[l])) << "line " << l;
        EXPECT_LE(Cell(lines, double(l), textlib::LINE_WIDTH), kWrapWidth) << "line " << l;
    }
    // The glyphs are placed by now: the model spans its widest line, and its
    // size counts both edges' pixels.
    const double span = Get(model, "__max_x").Real() - Get(model, "__min_x").Real();
    EXPECT_LE(span, kWrapWidth);
    EXPECT_EQ(Get(model, "__width").Real(), 1 + span);
}

}  // namespace text_library_lines_test
