// Devanagari through a Krutidev font, without a graphics device: the two
// lookup maps the library state builds (keys packed exactly past 2^53, the
// values of every row), the parser's raw Devanagari entries, and generator
// step 3 on models built by the real model constructor in the fixture's
// Krutidev font (tagged in the data's TAGS chunk): nukta letters, the
// short-i sign, the reph, substitution, quote marks, the glyph data from the
// font with its traces, the terminating entry, texts that grow and shrink
// past the grid's width, and the diagnostic that reads a grid back.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/textlib_fixture.h"
#include "tests/textlib/utf8_codes.h"
#include "textlib/layout/ruzovazo_generator.h"
#include "textlib/parser/ruzovazo_glyph_data.h"
#include "textlib/parser/ruzovazo_krutidev_maps.h"

namespace devanagari_test {

VNL_FUNC(array_length);
VNL_FUNC(ds_grid_create);
VNL_FUNC(ds_grid_destroy);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_set);
VNL_FUNC(variable_struct_set);
VNL_VAR(__generator_state);
VNL_VAR(__krutidev_lookup_map);
VNL_VAR(__krutidev_matra_lookup_map);
VNL_VAR(__has_devanagari);

using textlib_fixture::TextlibRun;

constexpr const char* kKrutidev = "fnt_krutidev";
constexpr double kBase = 0xFFFF;

// Krutidev character c as a glyph code.
constexpr double K(double c) { return kBase + c; }

// A generator step that does nothing.
RValue* SkippedStep(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("devanagari_test_skipped_step", self, other, result, argc, argv);
    return f.Return();
}

using utf8_codes::Utf8;

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

class DevanagariTest : public TextlibRun {
protected:
    // The glyph grid as step 3 leaves it: word and line building do nothing.
    textlib_fixture::ScriptSwap words_{"vnl_Script___ruzovazo_gen_4_build_words",
                                       reinterpret_cast<CompiledFunction>(&SkippedStep)};
    textlib_fixture::ScriptSwap lines_{"vnl_Script___ruzovazo_gen_6_build_lines",
                                       reinterpret_cast<CompiledFunction>(&SkippedStep)};

    void SetUp() override {
        TextlibRun::SetUp();
        textlib_fixture::FixtureOptions options;
        options.krutidevFont = true;
        ASSERT_TRUE(Start(options));
    }

    vnl::Value Generator() { return vnl::Member(System(), vnl_var___generator_state); }
    vnl::Value GlyphGrid() { return Field(Generator(), "__glyph_grid"); }
    int32_t GlyphCount() { return Field(Generator(), "__glyph_count").Int(); }
    vnl::Value Cell(int32_t x, int32_t row) { return Call(vnl_fn_ds_grid_get, {GlyphGrid(), x, row}); }
    double Glyph(int32_t x, int32_t row) { return Cell(x, row).Real(); }

    // Builds a model of the text through the model constructor.
    vnl::Value Build(const std::string& text, const char* font = kKrutidev) {
        vnl::Frame f("devanagari_test", nullptr, nullptr);
        const vnl::Value element = plain_element::Make(f, {{"__text", text}, {"__starting_font", font}});
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, element,
                        "devanagari_test " + std::to_string(++builds_));
    }
    std::string BuildCaught(const std::string& text) {
        vnl::Frame f("devanagari_test", nullptr, nullptr);
        std::string message;
        vnl::Try([&] { Build(text); },
                 [&](const vnl::Value& error) {
                     message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
                 });
        return message;
    }
    // The codes of the entries before the terminating one.
    std::vector<double> Codes() {
        std::vector<double> codes;
        for (int32_t x = 0; x + 1 < GlyphCount(); ++x) codes.push_back(Glyph(x, textlib::GLYPH_ROW_UNICODE));
        return codes;
    }
    // Every cell of the first columns, as text, for comparisons.
    std::vector<std::string> Snapshot(int32_t columns) {
        std::vector<std::string> cells;
        for (int32_t x = 0; x < columns; ++x) {
            for (int32_t row = 0; row < textlib::GLYPH_ROW_COUNT; ++row) {
                const vnl::Value cell = Cell(x, row);
                cells.push_back(std::to_string(cell.Kind()) + ":" +
                                (cell.Object() != nullptr ? "object"
                                 : cell.IsUndefined()     ? "undefined"
                                                          : std::to_string(cell.Real())));
            }
        }
        return cells;
    }
    // Runs step 3 on a stand-in model whose flag says whether it has
    // Devanagari.
    void RunStep(bool hasDevanagari) {
        vnl::Frame f("devanagari_test", nullptr, nullptr);
        const vnl::Value model = vnl::Struct();
        vnl::Call(f, vnl_fn_variable_struct_set, model, "__has_devanagari", hasDevanagari);
        vnl::Frame call("devanagari_test_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        vnl::Call(call, vnl_self_vnl_Script___ruzovazo_gen_3_devanagari);
    }
    // Converts entries of the given codes as if the parser had written them
    // in the Krutidev font after its three opening control entries.
    void Convert(const std::vector<double>& codes) {
        Build("");
        const int32_t n = int32_t(codes.size());
        for (int32_t x = 0; x <= n; ++x) {
            Call(vnl_fn_ds_grid_set, {GlyphGrid(), x, int32_t(textlib::GLYPH_ROW_UNICODE), x < n ? codes[size_t(x)] : 0.0});
            Call(vnl_fn_ds_grid_set, {GlyphGrid(), x, int32_t(textlib::GLYPH_ROW_CONTROL_COUNT), 3});
        }
        Call(vnl_fn_variable_struct_set, {Generator(), "__glyph_count", n + 1});
        RunStep(true);
    }
    std::string Debug() { return Call(vnl_self_vnl_Script___ruzovazo_debug_krutidev, {GlyphGrid()}).Text(); }
    std::vector<std::string> Missing() { return LogLines("RedoveruVA: Couldn't find glyph data"); }
    std::vector<std::string> GuardWarnings() { return LogLines("RedoveruVA: Warning! Devanagari parser extended"); }

private:
    int32_t builds_ = 0;
};

// ---- the lookup maps ----

TEST_F(DevanagariTest, KeysPackTheCodesFirstLowestAndExactlyPastTwoToThe53) {
    const struct {
        std::vector<int32_t> codes;
        int64_t key;
    } cases[] = {
        {{0x0929}, 0x929},                                             // ऩ
        {{0x0915, 0x094D, 0x0937}, 0x0937'094D'0915},                  // क्ष
        {{0x0924, 0x094D, 0x0924, 0x094D}, 0x094D'0924'094D'0924},     // त्त्
    };
    for (const auto& c : cases) EXPECT_EQ(textlib::PackKrutidevKey(c.codes), c.key) << std::hex << c.key;
    EXPECT_GT(uint64_t(cases[2].key), uint64_t(1) << 53);

    // The built map finds त्त् by its exact key, and a key one apart (the
    // same real number) is not found.
    const vnl::Value map = vnl::Member(System(), vnl_var___krutidev_lookup_map);
    const auto find = [&](int64_t key) {
        return Call(vnl_fn_ds_map_find_value, {map, vnl::Value::Adopt(RValue_MakeInt64(key))});
    };
    const vnl::Value tta = find(cases[2].key);
    ASSERT_EQ(Call(vnl_fn_array_length, {tta}).Real(), 1);
    EXPECT_EQ(vnl::Index(tta, 0).Real(), 217);
    EXPECT_TRUE(find(cases[2].key + 1).IsUndefined());
    EXPECT_TRUE(find(cases[2].key - 1).IsUndefined());
}

TEST_F(DevanagariTest, TheLookupMapHoldsEveryRowAndTheMatraMapItsFourteenCodes) {
    const auto table = textlib::KrutidevLookupTable();
    ASSERT_EQ(table.size(), 169u);
    std::map<size_t, int> keyLengths, valueLengths;
    for (const textlib::KrutidevRow& row : table) {
        ++keyLengths[textlib::RowCodes(row.source).size()];
        ++valueLengths[textlib::RowCodes(row.krutidev).size()];
    }
    EXPECT_EQ(keyLengths, (std::map<size_t, int>{{1, 91}, {2, 39}, {3, 35}, {4, 4}}));
    EXPECT_EQ(valueLengths, (std::map<size_t, int>{{1, 134}, {2, 30}, {3, 5}}));

    const vnl::Value map = vnl::Member(System(), vnl_var___krutidev_lookup_map);
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {map}).Real(), 169) << "no two rows share a key";
    const auto value = [&](const textlib::KrutidevRow& row) {
        const vnl::Value found = Call(vnl_fn_ds_map_find_value,
                                      {map, vnl::Value::Adopt(RValue_MakeInt64(
                                                textlib::PackKrutidevKey(textlib::RowCodes(row.source))))});
        std::vector<double> codes;
        for (int32_t i = 0; i < Call(vnl_fn_array_length, {found}).Int(); ++i) codes.push_back(vnl::Index(found, i).Real());
        return codes;
    };
    for (const textlib::KrutidevRow& row : table) {
        const auto codes = textlib::RowCodes(row.krutidev);
        EXPECT_EQ(value(row), std::vector<double>(codes.begin(), codes.end())) << std::hex << row.source[0];
    }
    // Rows worth naming: ढ्र to three characters, चै, म्म्, and the values
    // rows share.
    const struct {
        size_t row;
        std::vector<double> value;
    } named[] = {{66, {60, 170, 170}}, {65, {77, 170}}, {97, {112, 107, 83}}, {126, {69, 101, 126}},
                 {11, {38}},           {12, {38}},      {27, {182}},         {129, {182}},
                 {28, {100}},          {88, {100}}};
    for (const auto& n : named) EXPECT_EQ(value(table[n.row]), n.value) << "row " << n.row;

    const vnl::Value matra = vnl::Member(System(), vnl_var___krutidev_matra_lookup_map);
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {matra}).Real(), 14);
    for (double code : {58.0, double(0x0901), double(0x093F), double(0x094C)}) {
        EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {matra, code}).Bool()) << code;
    }
    for (double code : {double(0x0903), double(0x094D), double(0x093C)}) {
        EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {matra, code}).IsUndefined()) << code;
    }
}

// ---- the conversion ----

TEST_F(DevanagariTest, TextsConvertToKrutidevCodesInVisualOrder) {
    const struct {
        const char* what;
        std::string text;
        std::vector<double> codes;
    } cases[] = {
        {"क़: base and nukta, then one entry", Utf8({0x0958}), {K(100)}},
        {"ज़ likewise", Utf8({0x095B}), {K(116)}},
        {"ड़ to two characters", Utf8({0x095C}), {K(77), K(43)}},
        {"कि: the short-i before its consonant", Utf8({0x0915, 0x093F}), {K(102), K(100)}},
        {"र्क: the reph after the cluster", Utf8({0x0930, 0x094D, 0x0915}), {K(100), K(90)}},
        {"र्कि: the short-i is the reph's cluster", Utf8({0x0930, 0x094D, 0x0915, 0x093F}),
         {K(102), K(90), K(100)}},
        {"र्की: a matra joins the cluster", Utf8({0x0930, 0x094D, 0x0915, 0x0940}), {K(100), K(104), K(90)}},
        {"ओ grows by two", Utf8({0x0913, 0x0915}), {K(118), K(107), K(115), K(100)}},
        {"त्त् to one entry", Utf8({0x0924, 0x094D, 0x0924, 0x094D, 0x0915}), {K(217), K(100)}},
        {"क्ष: a conjunct", Utf8({0x0915, 0x094D, 0x0937}), {K(123), K(107)}},
        {"क्ि: a scan past the first entry puts the short-i there", Utf8({0x0915, 0x094D, 0x093F}),
         {K(102), K(68)}},
        {"a virama at entry 0 before a short-i", Utf8({0x094D, 0x093F}), {K(102), K(126)}},
        {"a short-i after a blank goes before it", Utf8({0x0915, ' ', 0x093F}), {K(100), K(102), 32}},
        {"a short-i sign at entry 0 stays unconverted: the font lacks it and it is dropped",
         Utf8({0x093F, 0x0915}), {K(100)}},
        {"ra and virama at the end stay two entries", Utf8({0x0915, 0x0930, 0x094D}), {K(100), K(106), K(126)}},
        {"whitespace and line breaks between words", Utf8({0x0915, ' ', 0x0916, '\n', 0x0917}),
         {K(100), 32, K(91), K(107), 10, K(120)}},
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Codes(), c.codes) << c.what;
        // The terminating entry: code 0, a line break's class, the last
        // entry's control count.
        const int32_t n = GlyphCount() - 1;
        EXPECT_EQ(Glyph(n, textlib::GLYPH_ROW_UNICODE), 0) << c.what;
        EXPECT_EQ(Glyph(n, textlib::GLYPH_ROW_BIDI), textlib::BIDI_NEWLINE) << c.what;
        EXPECT_EQ(Glyph(n, textlib::GLYPH_ROW_CONTROL_COUNT), Glyph(n - 1, textlib::GLYPH_ROW_CONTROL_COUNT))
            << c.what;
    }
    EXPECT_TRUE(GuardWarnings().empty()) << "no guard entry enters a text";
}

TEST_F(DevanagariTest, ConvertedEntriesTakeTheirGlyphFromTheFontInForce) {
    // The parser writes a Devanagari code point raw: its code and control
    // count, nothing from the font.
    Build(Utf8({0x0915, 0x093F}));
    for (int32_t x = 0; x < 2; ++x) {
        EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_BIDI), textlib::BIDI_DEVANAGARI) << x;
        EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_WIDTH), 8) << x;
        EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_SEPARATION), 10) << x;
        EXPECT_NE(Cell(x, textlib::GLYPH_ROW_MATERIAL).Object(), nullptr) << x;
        EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_CONTROL_COUNT), 3) << x;
    }
    EXPECT_TRUE(Missing().empty());

    // A font switch in the text: each entry from the font of its place.
    Build("[ruzovazo_fallback_font]" + Utf8({0x0915}) + "[" + kKrutidev + "]" + Utf8({0x0915}));
    EXPECT_EQ(Codes(), (std::vector<double>{63, K(100)})) << "the fallback font has no Krutidev d: its ?";
    EXPECT_EQ(Missing(), (std::vector<std::string>{"RedoveruVA: Couldn't find glyph data for character code 65635 (" +
                                                   Utf8({65635}) + ") in font \"ruzovazo_fallback_font\""}));
}

TEST_F(DevanagariTest, ACharacterMissingFromAFontWithoutQuestionMarkIsTracedTwiceAndDropped) {
    // ॰ is Krutidev U+0152, which the font lacks; a short-i sign at the
    // start is no key and reaches the font unconverted. A Krutidev font's
    // "?" sits above the plane too, so there is no fallback: the entries go,
    // as the parser drops a character it cannot draw, and the model is built.
    Build(Utf8({0x093F, 0x0970, 0x0915, ' '}));
    EXPECT_EQ(Codes(), (std::vector<double>{K(100), 32}));
    const std::string tail = ") in font \"fnt_krutidev\"";
    EXPECT_EQ(Missing(), (std::vector<std::string>{
                             "RedoveruVA: Couldn't find glyph data for character code 2367 (" + Utf8({0x093F}) + tail,
                             "RedoveruVA: Couldn't find glyph data for character code 63 (?" + tail,
                             "RedoveruVA: Couldn't find glyph data for character code 65873 (" + Utf8({65873}) + tail,
                             "RedoveruVA: Couldn't find glyph data for character code 63 (?" + tail,
                         }));
    EXPECT_EQ(Glyph(2, textlib::GLYPH_ROW_CONTROL_COUNT), 3) << "the terminating entry";
}

TEST_F(DevanagariTest, AnEmptyTextKeepsOneTerminatingEntry) {
    Build("");
    ASSERT_EQ(GlyphCount(), 1);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_UNICODE), 0);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_BIDI), textlib::BIDI_NEWLINE);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_CONTROL_COUNT), 0);
}

TEST_F(DevanagariTest, AModelWithoutDevanagariIsLeftAlone) {
    Build("Abc", "ruzovazo_fallback_font");
    const int32_t count = GlyphCount();
    const std::vector<std::string> before = Snapshot(count + 4);
    RunStep(false);
    EXPECT_EQ(GlyphCount(), count);
    EXPECT_EQ(Snapshot(count + 4), before);
}

TEST_F(DevanagariTest, QuoteMarksOpenAndCloseByTurnsAndStayQuoteMarks) {
    // Written in a font that has them; a closing single quote is not taken
    // for the parenthesis its low bits spell.
    Convert({'\'', double(0x0915), '\'', '"', double(0x0915), '"', '\''});
    EXPECT_EQ(Codes(), (std::vector<double>{K(94), K(100), K(42), K(223), K(100), K(222), K(94)}));
    EXPECT_EQ(Debug(), "^d*\xC3\x9F" "d\xC3\x9E^");
}

TEST_F(DevanagariTest, AReplacementGrowingByMoreThanTwoIsTheLibraryError) {
    // No row grows so much; a map changed at run time can.
    const vnl::Value map = vnl::Member(System(), vnl_var___krutidev_lookup_map);
    vnl::Frame f("devanagari_test", nullptr, nullptr);
    Call(vnl_fn_ds_map_set, {map, vnl::Value::Adopt(RValue_MakeInt64(0x0915)), vnl::Array(f, {1, 2, 3, 4})});
    EXPECT_NE(BuildCaught(Utf8({0x0915})).find("Devanagari substring insertion length > 2. Please report this error"),
              std::string::npos);
}

// ---- long texts and the diagnostic ----

TEST_F(DevanagariTest, LongTextsConvertWithNoEntryLost) {
    // 1,000 conjuncts, each followed by ओ: 4,000 raw entries become 5,000,
    // past the width the parser gave the grid.
    Build(Repeat(Utf8({0x0915, 0x094D, 0x0937, 0x0913}), 1000));
    EXPECT_EQ(GlyphCount(), 5001);
    EXPECT_GE(Call(vnl_fn_ds_grid_width, {GlyphGrid()}).Real(), 5001);
    EXPECT_EQ(Debug(), Repeat("{kvks", 1000));

    // 600 nukta letters: 1,200 entries after the split, fewer once
    // substituted; none lost on the way.
    const std::pair<uint32_t, const char*> letters[] = {{0x0958, "d"},  {0x0959, "[k"}, {0x095A, "x"},
                                                        {0x095B, "t"},  {0x095C, "M+"}, {0x095D, "<+"},
                                                        {0x095E, "Q"},  {0x095F, ";"}};
    std::string text, expected;
    for (int i = 0; i < 600; ++i) {
        text += Utf8({letters[i % 8].first});
        expected += letters[i % 8].second;
    }
    Build(text);
    EXPECT_EQ(Debug(), expected);
    EXPECT_EQ(GlyphCount(), int32_t(expected.size()) + 1);
    EXPECT_TRUE(Missing().empty());
    EXPECT_TRUE(GuardWarnings().empty());
}

TEST_F(DevanagariTest, TheShortIPassIsChargedForItsSteps) {
    // Every sign of a long ordinary text moves before its consonant.
    Build(Repeat(Utf8({0x0915, 0x093F}), 2000));
    EXPECT_EQ(Debug(), Repeat("fd", 2000));
    EXPECT_TRUE(LogLines("RedoveruVA: Warning! Devanagari short-i").empty());

    // Viramas with nothing between them make every scan walk back over all
    // the earlier signs; the pass stops once its steps pass its budget, and
    // the build ends with every entry kept.
    Build(Utf8({0x0915}) + Repeat(Utf8({0x094D, 0x093F}), 8000));
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Devanagari short-i").size(), 1u);
    EXPECT_TRUE(GuardWarnings().empty());
    EXPECT_GT(GlyphCount(), 8000);
}

TEST_F(DevanagariTest, TheDiagnosticReadsToTheFirstCodeOfZeroOrTheGridsEdge) {
    vnl::Frame f("devanagari_test", nullptr, nullptr);
    const vnl::Value grid = Call(vnl_fn_ds_grid_create, {3, 1});
    for (int32_t x = 0; x < 3; ++x) Call(vnl_fn_ds_grid_set, {grid, x, 0, K('a' + x)});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_debug_krutidev, {grid}).Text(), "abc") << "no terminating entry";
    Call(vnl_fn_ds_grid_set, {grid, 1, 0, 0});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_debug_krutidev, {grid}).Text(), "a");
    Call(vnl_fn_ds_grid_set, {grid, 0, 0, double(0x0915)});
    EXPECT_EQ(Call(vnl_self_vnl_Script___ruzovazo_debug_krutidev, {grid}).Text(), Utf8({0x0915}));
    Call(vnl_fn_ds_grid_destroy, {grid});
}

}  // namespace devanagari_test
