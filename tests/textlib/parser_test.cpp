// The markup parser (generator step 2) on the fixture's made-up font,
// without a graphics device: the set-up (opening control entries, the
// overall direction, grid sizing, the command-tag table, the preprocessor,
// the missing-font error), tag reading and the post-tag alignment step,
// glyph writing (the "?" fallback, kerning, scale runs, line heights),
// ordinary characters and the end of the parse. Models are built through
// the real model constructor; the cases that look at one run's state drive
// the parser's run directly on a stand-in model.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/value_ops.h"
#include "tests/textlib/plain_element.h"
#include "tests/textlib/textlib_fixture.h"
#include "textlib/parser/ruzovazo_parser.h"

namespace parser_test {

// These declare the built-in functions and the two variables that the helpers below reach as
// vnl_fn_ds_grid_clear, vnl_var___generator_state and so on. A call to a further built-in needs
// its own declaration unless one of the included headers brings it in.
VNL_FUNC(ds_grid_clear);
VNL_FUNC(ds_grid_get);
VNL_FUNC(ds_grid_height);
VNL_FUNC(ds_grid_set);
VNL_FUNC(ds_grid_width);
VNL_FUNC(ds_map_delete);
VNL_FUNC(ds_map_set);
VNL_FUNC(variable_struct_set);
VNL_VAR(__generator_state);
VNL_VAR(__font_data_map);

using textlib_fixture::TextlibRun;
using Fields = std::initializer_list<std::pair<const char*, vnl::Value>>;

// The fallback font of the fixture. Several cases change its record in place (kerning pairs, the
// height of the space) before they build, so what a case expects depends on the changes it made
// earlier in its own body.
constexpr const char* kFont = "ruzovazo_fallback_font";
// Cells are compared as plain doubles, so an undefined cell and a struct each need a number that
// no cell under test holds. Small negative numbers are unfit for this: an in-line sprite has -1 as
// its code.
constexpr double kUndefined = -12345;  // stands for an undefined cell in expectations
constexpr double kStruct = -54321;     // stands for a struct (a material) in a cell

// A glyph entry's fields as numbers (undefined as kUndefined).
using Entry = std::vector<double>;

// A text's characters as the parser writes them: code points of a UTF-8 text.
std::vector<double> Codes(const std::string& text) {
    // Decodes without checking, so the text must be well-formed UTF-8: a bad lead byte would give
    // a wrong length and a cut-off sequence would read past the end. Overlong or broken sequences
    // are therefore written as explicit code lists in the cases that need them.
    std::vector<double> codes;
    for (size_t i = 0; i < text.size();) {
        const uint8_t b0 = uint8_t(text[i]);
        // The high bits of the lead byte give the length of the sequence. For 0xD0 the first test
        // fails, 0xD0 & 0xE0 is 0xC0, and the length is 2.
        const size_t length = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
        uint32_t code = length == 1 ? b0 : length == 2 ? (b0 & 0x1F) : length == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        // Each continuation byte adds six bits. For D0 B6 the lead byte leaves 0x10, shifted to
        // 0x400, and 0xB6 & 0x3F adds 0x36, which makes 0x436.
        for (size_t k = 1; k < length; ++k) code = (code << 6) | (uint8_t(text[i + k]) & 0x3F);
        codes.push_back(code);
        i += length;
    }
    return codes;
}

// A generator step that does nothing.
RValue* SkippedStep(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("parser_test_skipped_step", self, other, result, argc, argv);
    return f.Return();
}

// Base of the parser cases. A case builds a model and then reads the shared generator state, which
// the next build overwrites, so results must be read before another Build. Counts and grids are
// looked up afresh by the helpers instead of being kept.
class ParserTest : public TextlibRun {
protected:
    // The glyph grid as the parser leaves it: word and line building, which
    // move glyphs along their words, do nothing here.
    textlib_fixture::ScriptSwap words_{"vnl_Script___ruzovazo_gen_4_build_words",
                                       reinterpret_cast<CompiledFunction>(&SkippedStep)};
    // Both swaps are members, so they are constructed before SetUp calls Start and destroyed only
    // after the test body has ended. With the real steps in place, the X and Y that the cases
    // expect would no longer be the ones the parser wrote.
    textlib_fixture::ScriptSwap lines_{"vnl_Script___ruzovazo_gen_6_build_lines",
                                       reinterpret_cast<CompiledFunction>(&SkippedStep)};

    // The base set-up has to come first. A failed Start is fatal here, and GoogleTest then skips
    // the test body, so no case runs on a library that did not start.
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start());
    }

    vnl::Value Generator() { return vnl::Member(System(), vnl_var___generator_state); }
    vnl::Value GlyphGrid() { return Field(Generator(), "__glyph_grid"); }
    // The parser's statics outlive a single parse: the command-tag table and the string buffers
    // stay here from one build to the next, which two cases below check. They are filled by a
    // first parse, so those cases build something before they read them.
    vnl::Value Statics() { return vnl::StaticStruct(vnl_self_vnl_Script___ruzovazo_gen_2_parser); }
    // Looks the font up by name in the library's map. The record's own maps and grids are reached
    // through it, so a change made to them is seen by the next Build that uses the font.
    vnl::Value FontRecord(const char* name) {
        return Call(vnl_fn_ds_map_find_value, {vnl::Member(System(), vnl_var___font_data_map), name});
    }

    // The given fields are set after the plain element is made and so replace its defaults,
    // including with undefined. Fields is an initializer_list, which does not own its pairs: pass
    // it as a braced list in the call itself and never store it.
    vnl::Value Element(const std::string& text, Fields fields = {}) {
        vnl::Frame f("parser_test", nullptr, nullptr);
        const vnl::Value element = plain_element::Make(f, {{"__text", text}});
        for (const auto& [name, value] : fields) vnl::Call(f, vnl_fn_variable_struct_set, element, name, value);
        return element;
    }
    // Builds a model of the text through the model constructor.
    vnl::Value Build(const std::string& text, Fields fields = {}) {
        vnl::Frame f("parser_test", nullptr, nullptr);
        // The counter gives every build in a test its own key, so building the same text twice
        // never hands the constructor the same key.
        const std::string key = "parser_test " + std::to_string(++builds_);
        return vnl::New(f, vnl_self_vnl_Script___ruzovazo_class_model, Element(text, fields), key);
    }
    // The same, answering the message of the error it raised ("" for none).
    std::string BuildCaught(const std::string& text, Fields fields = {}) {
        vnl::Frame f("parser_test", nullptr, nullptr);
        std::string message;
        // The lambda holds the text and the fields by reference, which is sound because Try runs
        // it before this method returns. The model is dropped; a case that needs it calls Build.
        // If nothing is raised the handler does not run and the message stays empty.
        vnl::Try([&] { Build(text, fields); },
                 [&](const vnl::Value& error) {
                     message = vnl::Call(f, vnl_fn_variable_struct_get, error, "message").Text();
                 });
        return message;
    }

    // After a parse this includes the terminating entry: an empty text gives 1, and 998 letters
    // give 999.
    int32_t GlyphCount() { return Field(Generator(), "__glyph_count").Int(); }
    int32_t ControlCount() { return Field(Generator(), "__control_count").Int(); }
    // Grids are laid out with one entry a column and one property a row, so x is the entry and y
    // the property.
    vnl::Value Cell(const char* grid, int32_t x, int32_t y) {
        return Call(vnl_fn_ds_grid_get, {Field(Generator(), grid), x, y});
    }
    // Undefined is tested before the cell is taken as a number. A struct becomes one fixed number,
    // so comparisons made through here tell that a material is present but not which one it is.
    double Glyph(int32_t x, int32_t row) {
        const vnl::Value cell = Cell("__glyph_grid", x, row);
        if (cell.IsUndefined()) return kUndefined;
        return cell.Object() != nullptr ? kStruct : cell.Real();
    }
    // Rows are pushed in order from 0, so an Entry can be indexed with the GLYPH_ROW constants, as
    // the scaling cases do.
    Entry GlyphEntry(int32_t x) {
        Entry entry;
        for (int32_t row = 0; row < textlib::GLYPH_ROW_COUNT; ++row) entry.push_back(Glyph(x, row));
        return entry;
    }
    // The code points of the entries written, the terminating one left out.
    std::vector<double> Written() {
        // The terminating entry is left out by its position, not by its code: a page break also
        // has the code 0, and "a[/page]b" must give a, 0, b. Writing x + 1 on the left keeps the
        // loop empty for a count of 0.
        std::vector<double> codes;
        for (int32_t x = 0; x + 1 < GlyphCount(); ++x) codes.push_back(Glyph(x, textlib::GLYPH_ROW_UNICODE));
        return codes;
    }
    // The log gathers over the whole test and not per build. A case with several builds therefore
    // sees the warnings of all of them, in order.
    std::vector<std::string> Unrecognised() { return LogLines("RedoveruVA: Warning! Unrecognised command tag"); }

    // A font of its own: a duplicate of the fallback font.
    void Duplicate(const char* name) { Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {kFont, name}); }
    void AddKerning(int64_t first, int64_t second, double amount) {
        vnl::Value key;
        // The pair is keyed by one 64-bit integer, so the key is built as an int64 value instead
        // of being passed as a double. The order of the two code points matters: a pair for A then
        // V says nothing about V then A.
        RValue_InitInt64(key.Raw(), textlib::KerningKey(first, second));
        Call(vnl_fn_ds_map_set, {Field(FontRecord(kFont), "__kerning_map"), key, amount});
    }

    // The line height a font's space glyph gives (its font height).
    void SetSpaceHeight(const char* font, double height) {
        const vnl::Value record = FontRecord(font);
        // The glyph map gives the grid column of a character, here 32 for the space, and the
        // height is then written in that column. A duplicated font has a grid of its own, so its
        // height can differ from that of the font it was copied from.
        const vnl::Value space = Call(vnl_fn_ds_map_find_value, {Field(record, "__glyphs_map"), 32});
        Call(vnl_fn_ds_grid_set, {Field(record, "__glyph_data_grid"), space, int32_t(textlib::GLYPH_FONT_HEIGHT), height});
    }

    // The fixture font's glyph: advance 10, 8 by 14 drawn 1 to the right.
    static constexpr double kAdvance = 10;

private:
    int32_t builds_ = 0;
};

// One parser run driven directly, on a plain struct standing for the model
// and the shared generator state seeded as the model constructor seeds it.
class DirectRun {
public:
    // Members are initialised in the order they are declared, and each needs the one before: the
    // frame takes the model as self, and the run takes the frame. Moving a declaration would break
    // this. The shared state is seeded in the body, so it is ready before the caller runs Parse.
    DirectRun(const vnl::Value& element, const vnl::Value& statics)
        : model_(StandInModel()), frame_("parser_test_direct", Self(model_), nullptr), run(frame_, statics) {
        vnl::Frame f("parser_test", nullptr, nullptr);
        const vnl::Value state = vnl::Member(textlib::System(f), vnl_var___generator_state);
        vnl::Call(f, vnl_fn_variable_struct_set, state, "__element", element);
        // The overall direction starts as the element's hint. An undefined hint leaves the
        // direction for the parser to find from the text.
        vnl::Call(f, vnl_fn_variable_struct_set, state, "__overall_bidi",
                  vnl::Call(f, vnl_fn_variable_struct_get, element, "__bidi_hint"));
    }
    const vnl::Value& Model() const { return model_; }

private:
    static vnl::Value StandInModel() {
        // Static because it runs in the initialiser list, before any member exists. The flags
        // start as false and the vertical alignment as undefined, so whatever a case finds set
        // afterwards was set by the run.
        vnl::Frame f("parser_test", nullptr, nullptr);
        const vnl::Value model = vnl::Struct();
        vnl::Call(f, vnl_fn_variable_struct_set, model, "__valign", vnl::Value());
        for (const char* flag : {"__has_r2l", "__has_arabic", "__has_thai", "__has_hebrew", "__has_devanagari",
                                 "__has_animation"}) {
            vnl::Call(f, vnl_fn_variable_struct_set, model, flag, false);
        }
        return model;
    }
    // The result is a bare pointer to the struct that model_ holds. As model_ is declared first it
    // is destroyed last, after the frame and the run that use the pointer.
    static CInstance* Self(const vnl::Value& model) { return reinterpret_cast<CInstance*>(model.Object()); }

    vnl::Value model_;
    vnl::Frame frame_;

public:
    textlib::ParserRun run;
};

// The codes as the fixture font writes them: it has no brackets, so "?".
std::vector<double> InFixtureFont(std::vector<double> codes) {
    // 63 is the question mark, which the parser writes for a character that the font lacks. Other
    // codes pass through unchanged, so this fits texts whose other characters are in the fixture
    // font.
    for (double& code : codes) code = code == '[' || code == ']' ? 63 : code;
    return codes;
}

std::vector<std::string> Strings(const vnl::Value& array) {
    std::vector<std::string> out;
    vnl::Frame f("parser_test", nullptr, nullptr);
    // Each element is read as text, so this suits the arrays of tag words and arguments. Numeric
    // event data, as an aliased sound has, is read by its index instead.
    for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, array).Int(); ++i) out.push_back(vnl::Index(array, i).Text());
    return out;
}

// ---- set-up ----

TEST_F(ParserTest, EveryParseOpensWithAlignmentColourAndFontEntries) {
    Build("Ab", {{"__starting_colour", double(0x123456)}, {"__starting_halign", 2.0}});
    ASSERT_EQ(ControlCount(), 3);
    // The three cells are copied before they are examined, because the kind of the value matters
    // as well as its number: a double equal to the code would pass a plain numeric comparison.
    const vnl::Value types[] = {Cell("__control_grid", 0, 0), Cell("__control_grid", 1, 0), Cell("__control_grid", 2, 0)};
    for (const vnl::Value& type : types) EXPECT_EQ(type.Kind(), uint32_t(VALUE_INT64)) << "type codes are integers";
    EXPECT_EQ(types[0].Int(), textlib::CONTROL_HALIGN);
    EXPECT_EQ(Cell("__control_grid", 0, 1).Real(), 2);
    EXPECT_EQ(types[1].Int(), textlib::CONTROL_COLOUR);
    // Read as a 64-bit integer because 0xFF123456 does not fit in a signed 32-bit one. The colour
    // itself is 0x123456, and the top byte is the alpha of 255.
    EXPECT_EQ(RValue_ToInt64(Cell("__control_grid", 1, 1).Raw()), 0xFF123456) << "the colour with full alpha";
    EXPECT_EQ(types[2].Int(), textlib::CONTROL_FONT);
    EXPECT_EQ(Cell("__control_grid", 2, 1).Text(), kFont);
    // An entry's control count tells how many control entries come before it. Neither A nor the
    // terminating entry has a tag before it, so both hold the 3 opening entries.
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_CONTROL_COUNT), 3);
    EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_CONTROL_COUNT), 3);
}

// In the table 6 is right to left and 4 left to right, which is also the answer for a text with no
// strong character. The bracket cases pair up: the same Hebrew word is skipped inside a tag, but
// counts once the bracket is doubled or tags are ignored.
TEST_F(ParserTest, TheFirstStrongCharacterOutsideTagsGivesTheDirection) {
    const std::string kDevanagari = "\xE0\xA4\xA8\xE0\xA4\xAE";
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
    const struct {
        std::string text;
        vnl::Value hint;
        bool ignoreTags;
        double bidi;
    } cases[] = {
        {hebrew + " abc", vnl::Value(), false, 6},
        {"123 " + hebrew, vnl::Value(), false, 4},
        {"... !? ,", vnl::Value(), false, 4},
        {"", vnl::Value(), false, 4},
        {kDevanagari, vnl::Value(), false, 4},                  // Devanagari only
        {"[" + hebrew + "]abc", vnl::Value(), false, 4},        // inside a tag: not counted
        {"[[" + hebrew + "]abc", vnl::Value(), false, 6},       // a doubled bracket opens no tag
        {"[" + hebrew + "]abc", vnl::Value(), true, 6},         // no tags at all
        {"abc", 6.0, false, 6},                                  // the element's own direction stays
        {hebrew, 4.0, false, 4},
    };
    for (const auto& c : cases) {
        // The hint and the tag switch are set in every case, also when they are undefined or
        // false, so no case leans on the defaults of the plain element.
        Build(c.text, {{"__bidi_hint", c.hint}, {"__ignore_command_tags", c.ignoreTags}});
        EXPECT_EQ(Field(Generator(), "__overall_bidi").Real(), c.bidi) << c.text;
        // The Devanagari conversion writes its own terminating entry, of a
        // line break's class.
        EXPECT_EQ(Glyph(GlyphCount() - 1, textlib::GLYPH_ROW_BIDI), c.text == kDevanagari ? double(textlib::BIDI_NEWLINE) : c.bidi)
            << c.text << ": the terminating entry";
    }
}

// A text needs a column for each character and two more: 998 letters take 1000 columns and 999
// take 1001. The glyph count is one below that width, as it adds just the terminating entry. The
// last build would need 4 columns and must leave the 1001 as they are.
TEST_F(ParserTest, GridsWidenToTheTextLengthPlusTwoAndStayWide) {
    const char* grids[] = {"__glyph_grid", "__word_grid", "__vbuff_pos_grid"};
    Build(std::string(998, 'a'));
    EXPECT_EQ(GlyphCount(), 999);
    for (const char* grid : grids) EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Field(Generator(), grid)}).Int(), 1000) << grid;
    Build(std::string(999, 'a'));
    EXPECT_EQ(GlyphCount(), 1000);
    for (const char* grid : grids) {
        // The row count is checked along with the width, since a resize sets both at once and must
        // keep the 20 rows.
        EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Field(Generator(), grid)}).Int(), 1001) << grid;
        EXPECT_EQ(Call(vnl_fn_ds_grid_height, {Field(Generator(), grid)}).Int(), 20) << grid;
    }
    Build("ab");
    for (const char* grid : grids) EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Field(Generator(), grid)}).Int(), 1001) << grid;
}

TEST_F(ParserTest, TheCommandTagTableIsBuiltOnceAndItsWordsAreCaseSensitive) {
    // One parse has to run first, because the table is made by the parser and read here from its
    // statics.
    Build("a");
    const vnl::Value table = Field(Statics(), "_command_tag_lookup_accelerator_map");
    ASSERT_FALSE(table.IsUndefined());
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {table}).Int(), textlib::kCommandTagWords);
    // Several words can share one id, as the empty word and "/" do with 0. These pairs are samples
    // from the table; the size check above covers the number of words.
    const std::pair<const char*, double> words[] = {{"", 0},          {"/", 0},          {"/color", 2},
                                                    {"/page", 6},     {"scaleStack", 8}, {"pin_centre", 18},
                                                    {"&nbsp;", 21},   {"/bi", 24},       {"pin_bottom", 43}};
    for (const auto& [word, id] : words) EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {table, word}).Real(), id) << word;
    EXPECT_TRUE(Call(vnl_fn_ds_map_find_value, {table, "B"}).IsUndefined());

    Build("[b]a[]b[/]c");
    // Maps are known by a numeric id, so an equal id after another parse means that the same map
    // is still in use.
    EXPECT_EQ(Field(Statics(), "_command_tag_lookup_accelerator_map").Real(), table.Real()) << "not rebuilt";
    EXPECT_TRUE(Unrecognised().empty()) << "[b], [] and [/] are command tags";
    EXPECT_EQ(Written(), Codes("abc"));
    Build("[B]a");
    // The list holds exactly one warning, although the log covers all the builds of this test: the
    // earlier ones were just found to have left none. [b] is a known tag and [B] is not.
    EXPECT_EQ(Unrecognised(), std::vector<std::string>{"RedoveruVA: Warning! Unrecognised command tag [B]"});
}

RValue* UndefinedPreprocessor(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    // Returning without a value leaves the result undefined, which the parser takes as leave the
    // text alone.
    vnl::ScriptScope f("parser_test_undefined", self, other, result, argc, argv);
    return f.Return();
}

RValue* TaggingPreprocessor(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("parser_test_tagging", self, other, result, argc, argv);
    // The result contains a tag, so the case also shows that tags are read from the replaced text:
    // "ab" becomes "x[zork]ab", which writes x, a, b and warns once about [zork].
    return f.Return(vnl::Value("x[zork]" + f.Arg(0).Text()));
}

TEST_F(ParserTest, APreprocessorReplacesTheTextUnlessItGivesUndefined) {
    vnl::Frame f("parser_test", nullptr, nullptr);
    Build("ab", {{"__preprocessorFunc", vnl::Method(f, UndefinedPreprocessor, false)}});
    EXPECT_EQ(Written(), Codes("ab"));
    Build("ab", {{"__preprocessorFunc", vnl::Method(f, TaggingPreprocessor, false)}});
    EXPECT_EQ(Written(), Codes("xab"));
    EXPECT_EQ(Unrecognised(), std::vector<std::string>{"RedoveruVA: Warning! Unrecognised command tag [zork]"});
}

TEST_F(ParserTest, NoStartingFontIsTheLibraryError) {
    // An undefined value replaces the starting font that the plain element would otherwise bring.
    const std::string message = BuildCaught("ab", {{"__starting_font", vnl::Value()}});
    EXPECT_NE(message.find("The default font has not been set\nCheck that you've added fonts to Ruzovazo "
                           "(ruzovazo_font_add() / ruzovazo_font_add_from_sprite() etc.)"),
              std::string::npos)
        << message;
}

TEST_F(ParserTest, AStartingFontWithoutASpaceIsTheLibraryError) {
    Duplicate("fnt_no_space");
    // The space is removed under its code, 32, before the build. The text "ab" has no space in it,
    // so the error comes from setting the font up and not from a character of the text.
    Call(vnl_fn_ds_map_delete, {Field(FontRecord("fnt_no_space"), "__glyphs_map"), 32});
    const std::string message = BuildCaught("ab", {{"__starting_font", "fnt_no_space"}});
    EXPECT_NE(message.find("The space character is missing from font definition for \"fnt_no_space\""),
              std::string::npos)
        << message;
}

// ---- tag reading ----

TEST_F(ParserTest, ATagIsSplitAtItsTopLevelCommasIntoUntrimmedParameters) {
    const struct {
        const char* text;
        std::vector<std::string> parameters;
    } cases[] = {
        {"[scale, 2]", {"scale", " 2"}},
        {"[a,[b,c]]", {"a", "[b,c]"}},
        {"[a,,b]", {"a", "", "b"}},
        {"[]", {""}},
        {"x[nonsense,1,2]y", {"nonsense", "1", "2"}},
    };
    for (const auto& c : cases) {
        // The run keeps the parameters of the last tag it read, also when text follows as in the
        // "y" case. Each text therefore has one tag and a run of its own.
        DirectRun direct(Element(c.text), Statics());
        ASSERT_TRUE(direct.run.Parse()) << c.text;
        EXPECT_EQ(Strings(direct.run.tagParameters), c.parameters) << c.text;
        EXPECT_EQ(direct.run.tagParameterCount, int32_t(c.parameters.size())) << c.text;
        EXPECT_EQ(direct.run.tagCommandName.Text(), c.parameters[0]) << c.text;
    }
    // Three of the five tags are warned about, with the text between their brackets unchanged.
    // [scale, 2] and [] are command words and leave no warning.
    EXPECT_EQ(Unrecognised(), (std::vector<std::string>{"RedoveruVA: Warning! Unrecognised command tag [a,[b,c]]",
                                                        "RedoveruVA: Warning! Unrecognised command tag [a,,b]",
                                                        "RedoveruVA: Warning! Unrecognised command tag [nonsense,1,2]"}));
}

TEST_F(ParserTest, BracketsEscapesAndUnclosedTags) {
    const struct {
        const char* text;
        bool ignoreTags;
        const char* shown;
    } cases[] = {
        {"[[b]", false, "[b]"},         // the doubled bracket is one "[", the rest plain text
        {"[[[b]", false, "["},          // one bracket, then the bold tag
        {"[b]text", true, "[b]text"},   // no tags at all
        {"abc[b", false, "abc"},        // the unclosed tag swallows the rest
        {"a]b", false, "a]b"},          // a closing bracket alone is a character
        {"ab[wave", false, "ab"},
    };
    for (const auto& c : cases) {
        Build(c.text, {{"__ignore_command_tags", c.ignoreTags}});
        // What is shown is written with real brackets in the table and turned into question marks
        // here, so the table can be read as the text a user would see.
        EXPECT_EQ(Written(), InFixtureFont(Codes(c.shown))) << c.text;
    }
    EXPECT_TRUE(Unrecognised().empty());
    // The brackets shown are real characters: the fixture font lacks them.
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find glyph data for character code 91 ([)").size(), 3u);
    // Three of each follow from the table: "[" is shown by "[[b]", "[[[b]" and the text with tags
    // ignored, and "]" by "[[b]", the text with tags ignored and "a]b". Tags that were read, and
    // unclosed ones, log neither.
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find glyph data for character code 93 (])").size(), 3u);
}

// With characters already on the line, the change writes its control entry and then a line break,
// so the break counts 4. At the start of the text or right after a line break no further break is
// added. Left is the alignment in force at first, so [fa_left] does nothing.
TEST_F(ParserTest, AHorizontalAlignmentChangeMidLineStartsANewLine) {
    const struct {
        const char* text;
        const char* shown;  // "|" for a line-break entry
        int32_t controls;
        std::vector<double> controlCounts;
    } cases[] = {
        {"ab[fa_right]cd", "ab|cd", 4, {3, 3, 4, 4, 4}},
        {"[fa_right]ab", "ab", 4, {4, 4}},
        {"ab\n[fa_right]cd", "ab|cd", 4, {3, 3, 4, 4, 4}},  // the line break counts the entry as before it
        {"ab[fa_left]cd", "abcd", 3, {3, 3, 3, 3}},        // the alignment in force: nothing
    };
    for (const auto& c : cases) {
        Build(c.text);
        std::vector<double> shown = Codes(c.shown);
        // A break is shown as "|" in the table and has the code 10 in the grid.
        for (double& code : shown) code = code == '|' ? 10 : code;
        EXPECT_EQ(Written(), shown) << c.text;
        EXPECT_EQ(ControlCount(), c.controls) << c.text;
        std::vector<double> counts;
        for (int32_t x = 0; x + 1 < GlyphCount(); ++x) counts.push_back(Glyph(x, textlib::GLYPH_ROW_CONTROL_COUNT));
        EXPECT_EQ(counts, c.controlCounts) << c.text;
        // The three opening entries take columns 0 to 2, so a fourth entry is the alignment
        // change. Its value, 2, is fa_right.
        if (c.controls == 4) {
            EXPECT_EQ(Cell("__control_grid", 3, 0).Int(), textlib::CONTROL_HALIGN) << c.text;
            EXPECT_EQ(Cell("__control_grid", 3, 1).Real(), 2) << c.text;
        }
    }
}

// Repeating the alignment that is already set is accepted; it is a different one that raises the
// error. The value 1 is fa_middle.
TEST_F(ParserTest, AnInLineVerticalAlignmentIsSetOnce) {
    const vnl::Value model = Build("[fa_middle]a[fa_middle]b");
    EXPECT_EQ(Field(model, "__valign").Real(), 1);
    EXPECT_EQ(Written(), Codes("ab"));
    const std::string message = BuildCaught("[fa_middle]a[fa_bottom]b");
    EXPECT_NE(message.find("In-line vertical alignment cannot be set more than once"), std::string::npos) << message;
}

// ---- glyph writing ----

TEST_F(ParserTest, APlacedGlyphHoldsItsFontGlyphsFifteenProperties) {
    Build("A\xD0\xB6");  // A, zhe
    const vnl::Value record = FontRecord(kFont);
    const vnl::Value grid = Field(record, "__glyph_data_grid");
    const std::vector<double> codes = Codes("A\xD0\xB6");
    for (int32_t x = 0; x < 2; ++x) {
        // The glyph map leads from the code point to the font's column, so the expected values are
        // read from the font and not written out here.
        const vnl::Value column = Call(vnl_fn_ds_map_find_value, {Field(record, "__glyphs_map"), codes[size_t(x)]});
        for (int32_t row = 0; row < 15; ++row) {
            // The font's grid has one more row in front, so row 0 of an entry comes from font row
            // 1, and row 14 from font row 15. The comparison is made on the raw values, which
            // covers the material as well as the numbers.
            const vnl::Value expected = Call(vnl_fn_ds_grid_get, {grid, column, row + 1});
            const vnl::Value placed = Cell("__glyph_grid", x, row);
            EXPECT_TRUE(RValue_Equal(placed.Raw(), expected.Raw())) << "entry " << x << " row " << row;
        }
        EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_CONTROL_COUNT), 3);
    }
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SEPARATION), kAdvance);
}

TEST_F(ParserTest, AMissingCharacterIsWrittenAsQuestionMarkAndKernsAsItself) {
    // The pair is stored for the character in the text, 0xE9, and not for the question mark that
    // takes its place. The advance of the first entry is therefore 10 - 5 = 5, though its code is
    // 63.
    AddKerning(0xE9, 'V', -5);  // e acute, then V
    Build("\xC3\xA9V");
    EXPECT_EQ(Written(), (std::vector<double>{63, 'V'}));
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find"),
              std::vector<std::string>{"RedoveruVA: Couldn't find glyph data for character code 233 (\xC3\xA9) in "
                                       "font \"ruzovazo_fallback_font\""});
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SEPARATION), kAdvance - 5) << "the pair of the missing character";
}

TEST_F(ParserTest, ACharacterWithoutItselfOrQuestionMarkIsDropped) {
    // When the question mark is gone as well, nothing can stand in for the missing character. It
    // leaves no entry and two log lines, and it does not become the last code point for kerning: b
    // pairs with a, which gives 10 - 3 = 7.
    Duplicate("fnt_no_question");
    Call(vnl_fn_ds_map_delete, {Field(FontRecord("fnt_no_question"), "__glyphs_map"), 63});
    AddKerning('a', 'b', -3);  // the duplicate shares the fallback font's pairs
    // The literal is split in two because a hex escape takes in all the hex digits after it, and b
    // is one of them.
    Build("a\xC3\xA9" "b", {{"__starting_font", "fnt_no_question"}});
    EXPECT_EQ(Written(), Codes("ab"));
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find"),
              (std::vector<std::string>{
                  "RedoveruVA: Couldn't find glyph data for character code 233 (\xC3\xA9) in font \"fnt_no_question\"",
                  "RedoveruVA: Couldn't find \"missing character\" glyph data, character code 63 (?) in font "
                  "\"fnt_no_question\""}));
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SEPARATION), kAdvance - 3) << "b still pairs with a";
}

// Kerning changes the advance of the entry before, once the second character is known. The font's
// A then V pair takes 2 off, 10 to 8. Tags between the two do not part them, but a written space
// does, and V then A has no pair.
TEST_F(ParserTest, KerningPairsTheLastCodePointWrittenAcrossTags) {
    const struct {
        const char* text;
        double firstAdvance;
    } cases[] = {{"AV", kAdvance - 2}, {"A[b]V", kAdvance - 2}, {"A[wave]V", kAdvance - 2}, {"A V", kAdvance},
                 {"VA", kAdvance}};
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SEPARATION), c.firstAdvance) << c.text;
    }
}

TEST_F(ParserTest, ClosingAScaleRunScalesItsEntriesAndTheNextColumn) {
    for (const double scale : {2.0, 1.0}) {
        // An empty text is parsed first so that the font and the grids are ready. The counters are
        // then set back by hand to give a scale run that starts at column 0.
        DirectRun direct(Element(""), Statics());
        textlib::ParserRun& run = direct.run;
        ASSERT_TRUE(run.Parse());
        const int32_t grid = run.glyphGrid;
        // Column 3 lies just past the three glyphs. Filling it with 5 makes it visible that
        // closing the run scales this column too: at scale 2 its rows from X to SCALE become 10
        // and the others stay 5.
        for (int32_t row = 0; row < textlib::GLYPH_ROW_COUNT; ++row) textlib::SetGridCell(grid, 3, row, 5);
        run.glyphCount = 0;
        run.stateScale = scale;
        run.stateScaleStart = 0;
        for (const char c : {'A', 'b', 'C'}) {
            run.glyphWrite = c;
            run.WriteGlyph();
        }
        // Taken before the run is closed, so the check needs no fixed glyph sizes. At scale 1 the
        // entries must come out unchanged, while the start of the run still moves to 3.
        const std::vector<Entry> before = {GlyphEntry(0), GlyphEntry(1), GlyphEntry(2), GlyphEntry(3)};
        run.CloseScaleRun();
        EXPECT_EQ(run.stateScaleStart, 3);
        for (int32_t x = 0; x < 4; ++x) {
            const Entry after = GlyphEntry(x);
            for (int32_t row = 0; row < textlib::GLYPH_ROW_COUNT; ++row) {
                // Just the rows from X to SCALE are lengths or factors. The code, the direction
                // class, the material, the texture coordinates and the control count must keep
                // their values.
                const bool scaled = row >= textlib::GLYPH_ROW_X && row <= textlib::GLYPH_ROW_SCALE;
                EXPECT_EQ(after[size_t(row)], scaled ? before[size_t(x)][size_t(row)] * scale : before[size_t(x)][size_t(row)])
                    << "scale " << scale << " entry " << x << " row " << row;
            }
        }
    }
}

TEST_F(ParserTest, ATextScaledFromTheStartHasItsEntriesScaled) {
    // The fixture's glyph has X 1, width 8, advance 10 and scale 1, so a scale of 2 gives 2, 16,
    // 20 and 2. The last entry is checked too: it must be scaled once, not twice.
    Build("AB", {{"__pre_scale", 2.0}});
    const Entry a = GlyphEntry(0);
    EXPECT_EQ(a[textlib::GLYPH_ROW_X], 2);
    EXPECT_EQ(a[textlib::GLYPH_ROW_WIDTH], 16);
    EXPECT_EQ(a[textlib::GLYPH_ROW_SEPARATION], 2 * kAdvance);
    EXPECT_EQ(a[textlib::GLYPH_ROW_SCALE], 2);
    EXPECT_EQ(GlyphEntry(1)[textlib::GLYPH_ROW_SCALE], 2);
}

TEST_F(ParserTest, ALineBreakTakesTheLineHeightOfTheFontInForce) {
    // Copied before the heights are set, so the two fonts can be given different ones. A build
    // that took the height from the fallback font would give 20 in both rounds.
    Duplicate("fnt_tall");
    SetSpaceHeight(kFont, 20);
    SetSpaceHeight("fnt_tall", 33);
    for (const auto& [font, height] : {std::pair<const char*, double>{kFont, 20}, {"fnt_tall", 33}}) {
        Build("a\nb", {{"__starting_font", font}});
        ASSERT_EQ(Written(), Codes("a\nb")) << font;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_HEIGHT), height) << font;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_FONT_HEIGHT), height) << font;
    }
}

// ---- ordinary characters ----

TEST_F(ParserTest, WhitespaceEntriesAreLaidOutFromTheSpaceAndFullyWritten) {
    // An earlier text leaves its values in every cell of the grid.
    Build("ABCDEFGHIJ");
    // Any row that a writer fails to set would still show 7, or a value of the case before. These
    // short texts need no wider grid, so they reuse the same cells.
    Call(vnl_fn_ds_grid_clear, {GlyphGrid(), 7});
    SetSpaceHeight(kFont, 20);
    const double lh = 20;
    const double sw = kAdvance;
    // UNICODE, BIDI, X, Y, WIDTH, HEIGHT, FONT_HEIGHT, SEPARATION, LEFT_OFFSET,
    // SCALE, MATERIAL, U0, U1, V0, V1, CONTROL_COUNT, 16-19.
    const double u = kUndefined;
    // All twenty rows are given so that a forgotten one is caught. A tab is four spaces wide, 4 *
    // 10 = 40. The line break and the zero-width space have no width but keep the line height,
    // while the terminating entry has no height either.
    const struct {
        const char* text;
        Entry entry;
    } cases[] = {
        {"\n", {10, 2, 0, 0, 0, lh, lh, 0, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"\t", {9, 0, 0, 0, 4 * sw, lh, lh, 4 * sw, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {" ", {32, 0, 0, 0, sw, lh, lh, sw, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"\xC2\xA0", {160, 1, 0, 0, sw, lh, lh, sw, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"\xE2\x80\x8B", {8203, 0, 0, 0, 0, lh, lh, 0, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},
        {"", {0, 4, 0, 0, 0, 0, 0, 0, 0, 1, u, 0, 0, 0, 0, 3, 0, 0, 0, 0}},  // the terminating entry
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(GlyphEntry(0), c.entry) << "\"" << c.text << "\"";
    }
}

TEST_F(ParserTest, ControlCharactersLeaveNoEntryOtherCodePointsGoToTheFont) {
    // The b of the last text is a literal of its own, as the escape before it would otherwise take
    // it in as a hex digit. An ordinary zero byte would end the C string right here in the table,
    // hence the two-byte form.
    const struct {
        const char* text;
        std::vector<double> written;
    } cases[] = {
        {"a\r\nb", {'a', 10, 'b'}},
        {"\x01\x1F\r", {}},
        {"\xEF\xBB\xBF", {63}},      // U+FEFF: not in the font, so "?"
        {"\xC2\x85", {63}},          // a C1 control likewise
        {"\xD7\xA9", {63}},          // Hebrew, not in the font
        {"\xD8\xA8", {63}},          // Arabic: its isolated form, not in the font either
        {"a\xC0\x80" "b", {'a', 'b'}},  // an overlong zero is a control, not the end of the text
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Written(), c.written) << c.text;
    }
    // The log covers all the cases above, and one of them contains this code point, hence exactly
    // one line. The character is reported under its own code, although 63 is what was written.
    EXPECT_EQ(LogLines("RedoveruVA: Couldn't find glyph data for character code 65279 (\xEF\xBB\xBF)").size(), 1u);
}

TEST_F(ParserTest, ADevanagariCodePointIsARawEntryOfItsCodeAndControlCount) {
    Build("Ab");  // leaves font glyph fields in the first columns
    // U+0915, a colour, U+093F, as the parser alone leaves them.
    DirectRun direct(Element("\xE0\xA4\x95[c_red]\xE0\xA4\xBF"), Statics());
    ASSERT_TRUE(direct.run.Parse());
    EXPECT_TRUE(Field(direct.Model(), "__has_devanagari").Bool());
    EXPECT_EQ(Written(), (std::vector<double>{0x0915, 0x093F}));
    const double controls[] = {3, 4};
    for (int32_t x = 0; x < 2; ++x) {
        // Starting from zeros and naming the four exceptions also checks the rest: no width,
        // height or advance, and nothing of the A and b that stood in these columns before.
        Entry expected(textlib::GLYPH_ROW_COUNT, 0);
        expected[textlib::GLYPH_ROW_UNICODE] = x == 0 ? 0x0915 : 0x093F;
        expected[textlib::GLYPH_ROW_SCALE] = 1;
        expected[textlib::GLYPH_ROW_MATERIAL] = kUndefined;
        expected[textlib::GLYPH_ROW_CONTROL_COUNT] = controls[x];
        EXPECT_EQ(GlyphEntry(x), expected) << "nothing from the font, nothing left of the earlier text";
    }
    // The flag belongs to the model that was parsed, so a later text without Devanagari must not
    // find it set.
    EXPECT_FALSE(Field(Build("Ab"), "__has_devanagari").Bool());
}

TEST_F(ParserTest, EntriesPastAGridsWidthWidenTheGrid) {
    DirectRun direct(Element(""), Statics());
    textlib::ParserRun& run = direct.run;
    ASSERT_TRUE(run.Parse());
    // The grid's id is taken before the writes and used again after them, so the case also relies
    // on the widening keeping the same grid and not replacing it.
    const vnl::Value controls = Field(Generator(), "__control_grid");
    const int32_t glyphWidth = Call(vnl_fn_ds_grid_width, {GlyphGrid()}).Int();
    const int32_t controlWidth = Call(vnl_fn_ds_grid_width, {controls}).Int();
    // Moving the count to the width makes the next write fall on the first column that does not
    // exist yet. The glyph goes to that column and the line break to the one after it.
    run.glyphCount = glyphWidth;
    run.glyphWrite = 'A';
    run.WriteGlyph();
    run.WriteLineBreak();
    run.controlCount = controlWidth;
    run.AppendControl(textlib::CONTROL_HALIGN, 2.0);
    // Two columns were written past the old edge, the second at glyphWidth + 1, so the width must
    // be at least glyphWidth + 2.
    EXPECT_GT(Call(vnl_fn_ds_grid_width, {GlyphGrid()}).Int(), glyphWidth + 1);
    EXPECT_GT(Call(vnl_fn_ds_grid_width, {controls}).Int(), controlWidth);
    EXPECT_EQ(Glyph(glyphWidth, textlib::GLYPH_ROW_UNICODE), 'A');
    EXPECT_EQ(Glyph(glyphWidth + 1, textlib::GLYPH_ROW_UNICODE), 10);
    EXPECT_EQ(Cell("__control_grid", controlWidth, 1).Real(), 2);
    EXPECT_EQ(Call(vnl_fn_ds_grid_height, {GlyphGrid()}).Int(), 20) << "rows kept";
}

// ---- end of the parse ----

TEST_F(ParserTest, AnEmptyTextGivesOnlyTheTerminatingEntry) {
    // With no in-line alignment tag, the starting value of the element must reach the model, even
    // when the text has no characters.
    const vnl::Value model = Build("", {{"__starting_valign", 2.0}});
    EXPECT_EQ(GlyphCount(), 1);
    EXPECT_EQ(ControlCount(), 3);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_UNICODE), 0);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_BIDI), 4);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_CONTROL_COUNT), 3);
    EXPECT_EQ(Field(model, "__valign").Real(), 2) << "the element's starting vertical alignment";
    EXPECT_FALSE(Field(model, "__has_r2l").Bool());
}

TEST_F(ParserTest, OffsetRegionsLeftOpenMoveTheEntriesAfterThem) {
    // A region moves the entries from its start to the end, and nested ones add up. In the second
    // case entry 2 lies in both: X is 1 + 10 + 1 = 12 and Y is 3 + 3 + 0 = 6. Entries 0 and 1 get
    // just the outer 1.
    const struct {
        std::vector<double> stack;  // start, x, y triples, innermost last
        std::vector<double> x;      // X of entries 0 to 2 afterwards (each starts at 1)
        std::vector<double> y;      // Y likewise (each starts at 3, the glyph's own offset)
    } cases[] = {
        {{1, 5, 7}, {1, 6, 6}, {3, 10, 10}},
        {{0, 1, 0, 2, 10, 3}, {2, 2, 12}, {3, 3, 6}},
        {{3, 4, 0}, {1, 1, 1}, {3, 3, 3}},  // opened after the last entry: encloses nothing
    };
    for (const auto& c : cases) {
        DirectRun direct(Element("abc"), Statics());
        ASSERT_TRUE(direct.run.Parse());
        // The stack is flat, three numbers to a region, so values must be pushed in the order
        // start, x, y. They are pushed after Parse, to stand for regions that no tag has closed.
        for (double value : c.stack) direct.run.offsetStack.push_back(value);
        direct.run.EndParse();
        EXPECT_TRUE(direct.run.offsetStack.empty());
        for (int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_X), c.x[size_t(x)]) << c.stack.size() << " entry " << x;
            EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_Y), c.y[size_t(x)]) << c.stack.size() << " entry " << x;
        }
        // Holds also for the third case, whose region starts at column 3, the terminating entry's
        // own.
        EXPECT_EQ(Glyph(3, textlib::GLYPH_ROW_X), 0) << "the terminating entry";
    }
}

// ---- command tags ----

VNL_FUNC(ds_map_find_value);

// The control entries written after the three that open every parse.
struct Control {
    int32_t type;
    double data;  // kUndefined for undefined, kStruct for a struct
    // The defaulted comparison lets whole lists of entries be compared at once, so an extra,
    // missing or misplaced entry fails a case as much as a wrong value does.
    bool operator==(const Control&) const = default;
};

class TagTest : public ParserTest {
protected:
    // Starts at 3 to leave out the alignment, colour and font that open every parse.
    std::vector<Control> Controls() {
        std::vector<Control> out;
        for (int32_t x = 3; x < ControlCount(); ++x) {
            const vnl::Value data = Cell("__control_grid", x, 1);
            // Undefined and structs are sorted out first, then strings. A font name counts as 0,
            // so a table row shows that a font entry was written but not which font; the style
            // case reads the names instead.
            const double number = data.IsUndefined() ? kUndefined
                                  : data.Object() != nullptr ? kStruct
                                  : data.Kind() == VALUE_STRING ? 0
                                                                : double(RValue_ToInt64(data.Raw()));
            out.push_back({Cell("__control_grid", x, 0).Int(), number});
        }
        return out;
    }
    vnl::Value ControlData(int32_t x) { return Cell("__control_grid", x, 1); }
    int64_t LastColour() {
        // Searches from the end back to the opening entries, so a text without colour tags gives
        // its starting colour.
        for (int32_t x = ControlCount() - 1; x >= 0; --x) {
            if (Cell("__control_grid", x, 0).Int() == textlib::CONTROL_COLOUR) return RValue_ToInt64(ControlData(x).Raw());
        }
        return -1;
    }
    // Puts an entry in one of the library's lookup maps, such as macros, events or aliases. It
    // must come before the Build that is to find it, and it stays for the later builds of the
    // test.
    void AddToMap(const char* member, const char* key, const vnl::Value& value) {
        Call(vnl_fn_ds_map_set, {Field(System(), member), key, value});
    }
};

constexpr int32_t kEffects = textlib::CONTROL_EFFECT_FLAGS;
constexpr int32_t kColour = textlib::CONTROL_COLOUR;
constexpr int32_t kFontEntry = textlib::CONTROL_FONT;

TEST_F(TagTest, CommandTagsWriteTheirControlEntries) {
    Duplicate("fnt_other");
    // The starting colour 0x123456 at full alpha, which the closing and resetting tags must bring
    // back.
    const double white = double(0xFF000000LL | 0x123456);
    // Alpha is held between 0 and 1, and 0.5 becomes 127 of 255. Four cycle values pack one to a
    // byte with the first lowest, 0x04030201. Effects are bits: wave 2 and rainbow 8 give 10, and
    // closing wave leaves 8. A font reset writes an entry just when the font had changed.
    const struct {
        const char* text;
        std::vector<Control> controls;
    } cases[] = {
        {"[]", {{kEffects, 0}, {kColour, white}}},
        {"[/]", {{kEffects, 0}, {kColour, white}}},
        {"[fnt_other][]", {{kFontEntry, 0}, {kFontEntry, 0}, {kEffects, 0}, {kColour, white}}},
        {"[/font]", {}},
        {"[fnt_other][/f]", {{kFontEntry, 0}, {kFontEntry, 0}}},
        {"[alpha,2]", {{kColour, white}}},
        {"[alpha,-1]", {{kColour, 0x123456}}},
        {"[alpha,0.5]", {{kColour, double((127LL << 24) | 0x123456)}}},
        {"[alpha,0.5][/a]", {{kColour, double((127LL << 24) | 0x123456)}, {kColour, white}}},
        {"[alpha,0.5][c_red]", {{kColour, double((127LL << 24) | 0x123456)}, {kColour, double((127LL << 24) | 255)}}},
        {"[c_red][/c]", {{kColour, double(0xFF0000FFLL)}, {kColour, white}}},
        {"[cycle,300]", {{kEffects, 128}, {textlib::CONTROL_CYCLE, 300}}},
        {"[cycle,0]", {{kEffects, 128}, {textlib::CONTROL_CYCLE, 1}}},
        {"[cycle,1,2,3,4]", {{kEffects, 128}, {textlib::CONTROL_CYCLE, double(0x04030201)}}},
        {"[cycle][/cycle]", {{kEffects, 128}, {textlib::CONTROL_CYCLE, 0}, {kEffects, 0}, {textlib::CONTROL_CYCLE, kUndefined}}},
        {"[fa_center]", {{textlib::CONTROL_HALIGN, 1}}},  // from the post-tag step, once
        {"[pin_center]", {{textlib::CONTROL_HALIGN, 4}}},
        {"[scale]", {}},
        {"[region,x][/region]", {{textlib::CONTROL_REGION, 0}, {textlib::CONTROL_REGION, kUndefined}}},
        {"[indent][/indent]", {{textlib::CONTROL_INDENT_START, kUndefined}, {textlib::CONTROL_INDENT_STOP, kUndefined}}},
        {"[wave,1,2]", {{kEffects, 2}}},
        {"[wave][rainbow][/wave]", {{kEffects, 2}, {kEffects, 10}, {kEffects, 8}}},
        {"[b]", {}},
    };
    for (const auto& c : cases) {
        Build(c.text, {{"__starting_colour", double(0x123456)}});
        EXPECT_EQ(Controls(), c.controls) << c.text;
    }
    // The log lines are checked after the loop, once each: a bare [scale] and a [b] without a bold
    // font write no control entry but do tell why.
    EXPECT_EQ(LogLines("RedoveruVA: Not enough parameters for [scale] tag!").size(), 1u);
    EXPECT_EQ(LogLines(std::string("RedoveruVA: Bold style not set for font \"") + kFont + "\"").size(), 1u);
    const vnl::Value model = Build("[cycle]");
    EXPECT_TRUE(Field(model, "__has_animation").Bool());
    // A closing tag turns an effect off and so does not mark the model as animated.
    EXPECT_FALSE(Field(Build("[/wave]"), "__has_animation").Bool());
    EXPECT_TRUE(Field(Build("[wave]"), "__has_animation").Bool());
}

TEST_F(TagTest, NoBreakSpacesAndScaleRuns) {
    // One argument gives the number of spaces, with the fraction cut off: 2.9 writes 2, and 0
    // writes none. With no argument, or with two, a single space is written.
    const struct {
        const char* text;
        std::vector<double> written;
    } cases[] = {
        {"[nbsp,3]", {160, 160, 160}}, {"[nbsp,0]", {}},      {"[nbsp,2,5]", {160}},
        {"[nbsp,2.9]", {160, 160}},    {"[nbsp]", {160}},     {"[zwsp][r2l][l2r]", {8203, 8207, 8206}},
        {"a[/page]b", {'a', 0, 'b'}},
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Written(), c.written) << c.text;
    }
    // A new [scale] replaces the scale in force, so d has 3 and not 6. Closing the first run also
    // scales the column after it, which must not show once d is written there.
    Build("[scale,2]abc[scale,3]d");
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_SCALE), 2) << x;
    EXPECT_EQ(Glyph(3, textlib::GLYPH_ROW_SCALE), 3);
    // [scaleStack] multiplies the scale in force instead, 2 * 3 = 6, and [/s] returns to 1.
    Build("[scale,2][scaleStack,3]a[/s]b");
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SCALE), 6);
    EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_SCALE), 1);
}

// The numbers in the messages do not count the tag's own word. A region takes one name, while the
// two sound tags take four and three arguments; the last line checks that these counts are
// accepted.
TEST_F(TagTest, TagsWithTheWrongPartsStopTheParseWithTheirText) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"[region]", "[region] tags must contain a name e.g. [region,This is a region]"},
        {"[region,a,b]", "[region] tags must contain a name e.g. [region,This is a region]"},
        {"[typistSound,a,b,c]", "[typistSound] tags must use the same number of arguments as .sound()"},
        {"[typistSoundPerChar,a,b]",
         "[typistSoundPerChar] tags must use the same number of arguments as .sound_per_char()"},
    };
    for (const auto& c : cases) EXPECT_NE(BuildCaught(c.text).find(c.message), std::string::npos) << c.text;
    EXPECT_EQ(BuildCaught("[typistSound,a,b,c,d][typistSoundPerChar,a,b,c]"), "");
}

// [offsetPop] closes the innermost open region and does nothing when none is open. In the last
// case b is moved by both regions, 1 + 10 + 2 = 13, while a and c lie just in the outer one and
// get 3.
TEST_F(TagTest, OffsetsMoveOnlyTheEntriesTheyEnclose) {
    const struct {
        const char* text;
        std::vector<double> x;  // X of entries 0 to 2 (each starts at 1)
    } cases[] = {
        {"[offsetPop]abc", {1, 1, 1}},
        {"a[offset,4][offsetPop]bc", {1, 1, 1}},   // nothing between: nothing moves
        {"abc[offset,4]", {1, 1, 1}},              // closed by the end of the text
        {"a[offset,4]b[offsetPop]c", {1, 5, 1}},
        {"[offset,2]a[offset,10]b[offsetPop]c", {3, 13, 3}},  // the earlier one closed at the end
    };
    for (const auto& c : cases) {
        Build(c.text);
        for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(Glyph(x, textlib::GLYPH_ROW_X), c.x[size_t(x)]) << c.text << " " << x;
    }
}

// ---- other tag words ----

std::string g_macroResult;
// A script function is a plain pointer and cannot capture anything, so the macro's result and
// arguments pass through globals. These outlive a test, so each test sets the result before it
// builds. The arguments are those of the latest call.
std::vector<std::string> g_macroArguments;
RValue* TestMacro(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    vnl::ScriptScope f("parser_test_macro", self, other, result, argc, argv);
    g_macroArguments.clear();
    for (int32_t i = 0; i < argc; ++i) g_macroArguments.push_back(f.Arg(i).Text());
    // A marker for returning a real number, to check that the parser turns a result that is not a
    // string into text.
    if (g_macroResult == "#number") return f.Return(42.0);
    return f.Return(g_macroResult);
}

TEST_F(TagTest, OtherWordsAreTriedInOrder) {
    vnl::Frame f("parser_test", nullptr, nullptr);
    // Each clash gives one word two meanings: "wave" is an effect and now a colour, and "fnt_mac"
    // is a macro and a font. What the build writes shows which lookup came first.
    AddToMap("__macros_map", "mac", vnl::Method(f, &TestMacro));
    AddToMap("__macros_map", "fnt_mac", vnl::Method(f, &TestMacro));
    Duplicate("fnt_mac");
    Call(vnl_fn_variable_struct_set, {Call(vnl_self_vnl_Script___ruzovazo_config_colours), "wave", 255.0});
    AddToMap("__typewriter_events_map", "ping", true);

    Build("[wave]");
    EXPECT_EQ(Controls(), (std::vector<Control>{{kEffects, 2}})) << "an effect before a colour";

    // The result is parsed as markup and not written as it is: it gives a colour entry and then an
    // x that counts 4 control entries.
    g_macroResult = "[c_red]x";
    Build("[fnt_mac]");
    EXPECT_EQ(Controls(), (std::vector<Control>{{kColour, double(0xFF0000FFLL)}})) << "a macro before a font";
    EXPECT_EQ(Written(), std::vector<double>{'x'});
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_CONTROL_COUNT), 4);

    g_macroResult = "#number";
    Build("a[mac]b");
    EXPECT_EQ(Written(), (std::vector<double>{'a', 63, 63, 'b'})) << "its text form, 42 (the font has no digits)";

    Build("[ping]");
    ASSERT_EQ(Controls(), (std::vector<Control>{{textlib::CONTROL_EVENT, kStruct}}));
    // Column 3 is the first after the opening entries. The event's data holds the tag's arguments
    // as strings, and is an empty array, not undefined, when there are none.
    EXPECT_EQ(Field(ControlData(3), "name").Text(), "ping");
    EXPECT_EQ(Strings(Field(ControlData(3), "data")), std::vector<std::string>{});
    Build("[ping,1,b]");
    EXPECT_EQ(Strings(Field(ControlData(3), "data")), (std::vector<std::string>{"1", "b"}));

    g_macroResult = "";
    // Eight arguments are the most a macro can be given. The count in the error includes the tag's
    // word, so nine arguments are reported as 10.
    EXPECT_EQ(BuildCaught("[mac,1,2,3,4,5,6,7,8]"), "");
    EXPECT_EQ(g_macroArguments, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_NE(BuildCaught("[mac,1,2,3,4,5,6,7,8,9]").find("Macro argument count 10 unsupported"), std::string::npos);
}

TEST_F(TagTest, AMacroNearTheEndOfALongTextLosesNoByteAndTheSwapLasts) {
    vnl::Frame f("parser_test", nullptr, nullptr);
    AddToMap("__macros_map", "mac", vnl::Method(f, &TestMacro));
    const vnl::Value statics = Statics();
    // Builds an empty text so that the statics hold their buffers before one is remembered.
    Build("");  // the parser's statics are taken
    const vnl::Value before = Field(statics, "_string_buffer");
    g_macroResult = std::string(3000, 'b');
    const std::string head(1500, 'a');
    // The result is longer than the text around it, so the tail "cd" has to be carried over behind
    // 3000 new bytes. Comparing all 4502 codes shows a byte lost at either joint.
    Build(head + "[mac]cd");
    const std::vector<double> written = Written();
    EXPECT_EQ(written, Codes(head + g_macroResult + "cd"));
    const vnl::Value after = Field(statics, "_string_buffer");
    EXPECT_FALSE(RValue_Equal(before.Raw(), after.Raw())) << "the buffers changed roles";
    Build("xy");
    EXPECT_EQ(Written(), Codes("xy")) << "the next parse reads the swapped buffer";
    // A text without macros leaves the buffers in the roles they had, so a swap happens during an
    // expansion and not at each parse.
    EXPECT_TRUE(RValue_Equal(Field(statics, "_string_buffer").Raw(), after.Raw()));
}

TEST_F(TagTest, AMacroReturningItsOwnTagEndsInTheBudgetError) {
    vnl::Frame f("parser_test", nullptr, nullptr);
    AddToMap("__macros_map", "mac", vnl::Method(f, &TestMacro));
    // A long tail makes each expansion copy much, so the budget is spent in
    // a few hundred expansions.
    g_macroResult = "[mac]";
    // The result adds no glyph of its own, so it is the limit on expansion work that has to stop
    // this loop.
    const std::string message = BuildCaught("a[mac]" + std::string(100000, 'b'));
    EXPECT_NE(message.find("Macro expansion exceeded its budget"), std::string::npos) << message;
    EXPECT_NE(message.find("\"mac\""), std::string::npos) << message;
    // Many expansions in one text stay within it.
    g_macroResult = "x";
    std::string text;
    // The budget must not punish honest use: 2000 expansions in a text of 10000 bytes still give
    // one x each.
    for (int i = 0; i < 2000; ++i) text += "[mac]";
    Build(text);
    EXPECT_EQ(Written(), Codes(std::string(2000, 'x')));
}

// The glyphs the tags of one text add (no-break spaces, macro results) share
// one budget proportional to the text: a short text of many [nbsp,4096]
// tags, or a macro that returns a long text with its own tag, ends in the
// library's error instead of building hundreds of thousands of glyphs (each
// [nbsp] alone was held to 4096, and the macro budget counted the bytes
// copied, which the grids' limit passed first).
TEST_F(TagTest, WhatTheTagsOfOneTextAddSharesOneBudget) {
    std::string spaces;
    // The text is 440 bytes long and asks for 40 * 4096 = 163840 spaces. Each tag alone is
    // allowed, so it is the shared budget that has to refuse.
    for (int i = 0; i < 40; ++i) spaces += "[nbsp,4096]";
    std::string message = BuildCaught(spaces);
    EXPECT_NE(message.find("No-break spaces of [nbsp] exceeded the budget"), std::string::npos) << message;
    Build("[nbsp,4096]a[nbsp,4096]");
    // Two full tags and the letter between them: 4096 + 1 + 4096.
    EXPECT_EQ(Written().size(), 8193u) << "within it, every space is written";

    vnl::Frame f("parser_test", nullptr, nullptr);
    AddToMap("__macros_map", "mac", vnl::Method(f, &TestMacro));
    // Each round adds 10000 characters and calls itself again. The message differs from that of
    // the preceding test: here it is the added text that runs out of budget.
    g_macroResult = std::string(10000, 'x') + "[mac]";
    message = BuildCaught("[mac]");
    EXPECT_NE(message.find("Macro expansion of [mac] exceeded the budget"), std::string::npos) << message;
}

TEST_F(TagTest, ColourLiteralsAndUnrecognisedWords) {
    const double alpha = double(0xFF000000LL);
    // Hex literals are written red first and stored with red in the lowest byte, so #00FF80
    // becomes 0x80FF00. The decimal forms are stored as they stand. Seven digits make no literal
    // at all, whereas bad digits log an error and write the colour already in force.
    const struct {
        const char* text;
        double colour;  // -1: no colour entry
    } cases[] = {
        {"[#FF0000]", alpha + 0x0000FF}, {"[$FF0000]", alpha + 0x0000FF}, {"[#00FF80]", alpha + 0x80FF00},
        {"[d#255]", alpha + 255},        {"[D$255]", alpha + 255},        {"[#FF00000]", -1},
        {"[#GG0000]", alpha + 0x123456},
    };
    for (const auto& c : cases) {
        Build(c.text, {{"__starting_colour", double(0x123456)}});
        if (c.colour < 0) {
            EXPECT_EQ(Controls(), std::vector<Control>{}) << c.text;
        } else {
            EXPECT_EQ(Controls(), (std::vector<Control>{{kColour, c.colour}})) << c.text;
        }
    }
    EXPECT_EQ(LogLines("RedoveruVA: Error! \"GG0000\" could not be converted into a hexcode").size(), 1u);
    Build("[nonsense,1,2]");
    EXPECT_EQ(Controls(), std::vector<Control>{});
    EXPECT_EQ(Written(), std::vector<double>{});
    const std::vector<std::string> warnings = Unrecognised();
    ASSERT_FALSE(warnings.empty());
    EXPECT_EQ(warnings.back(), "RedoveruVA: Warning! Unrecognised command tag [nonsense,1,2]");
    // Seven literals and one more tag were built, and the log holds the warnings of all of them.
    // #GG0000 is not among them because it has an error line of its own.
    EXPECT_EQ(warnings.size(), 2u) << "[#FF00000] and [nonsense,1,2]";
}

TEST_F(TagTest, AnAliasedSoundBecomesAPlaybackEventOfItsSound) {
    AddToMap("__external_sound_map", "step", 7.0);
    Build("a[step,9]b");
    ASSERT_EQ(Controls(), (std::vector<Control>{{textlib::CONTROL_EVENT, kStruct}}));
    EXPECT_EQ(Field(ControlData(3), "name").Text(), "__ruzovazo_audio_playback__");
    const vnl::Value data = Field(ControlData(3), "data");
    // The alias stands for a value, 7, and the event carries just that. A tag that names a sound
    // asset passes its word and arguments as strings instead.
    ASSERT_EQ(Call(vnl_fn_array_length, {data}).Int(), 1) << "the tag's arguments are not passed";
    EXPECT_EQ(vnl::Index(data, 0).Real(), 7);
    EXPECT_EQ(Written(), Codes("ab"));
}

TEST_F(TagTest, StyleSwitchesMoveToTheLinkedFontWhenItIsLoaded) {
    Duplicate("fnt_bold");
    // Links the regular font to its bold and italic ones, with the bold-italic left unset. The
    // bold font is linked as well: the log below names it as the font whose italic style was not
    // found. So [i] fails after [b], and [r] can lead back.
    Call(vnl_self_vnl_Script_ruzovazo_font_set_style_family, {kFont, "fnt_bold", "fnt_not_loaded", vnl::Value()});
    Build("a[b]b[i]c[r]d[bi]e");
    std::vector<std::string> fonts;
    for (int32_t x = 3; x < ControlCount(); ++x) {
        if (Cell("__control_grid", x, 0).Int() == kFontEntry) fonts.push_back(ControlData(x).Text());
    }
    EXPECT_EQ(fonts, (std::vector<std::string>{"fnt_bold", kFont})) << "[b] then [r]; [i] and [bi] change nothing";
    EXPECT_EQ(LogLines(std::string("RedoveruVA: Font \"fnt_not_loaded\" not found (italic style for \"fnt_bold\")")).size(),
              1u);
    EXPECT_EQ(LogLines(std::string("RedoveruVA: Bold-Italic style not set for font \"") + kFont + "\"").size(), 1u);
    EXPECT_EQ(Written(), Codes("abcde"));
    // Each glyph carries the control entries written before it: b is set
    // after the switch to the bold font, d after the switch back.
    EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_CONTROL_COUNT), 4);
    EXPECT_EQ(Glyph(3, textlib::GLYPH_ROW_CONTROL_COUNT), 5);
}

// The parser's in-line sprites and sounds, on the fixture with its two
// sprites and its sound.
class InlineAssetTest : public TagTest {
protected:
    // Calls the set-up of TextlibRun directly and skips that of ParserTest, which would start the
    // library without the sprites and the sound.
    void SetUp() override {
        TextlibRun::SetUp();
        ASSERT_TRUE(Start({.inlineAssets = true}));
    }
    double Asset(const char* name) { return Call(vnl_fn_asset_get_index, {name}).Real(); }
};

TEST_F(InlineAssetTest, SpriteTagsTakeFrameAndSpeedFromTheirParameterCount) {
    // Images a game frame: 15 a second at 60 frames a second.
    const double factor = textlib_fixture::kCoinImagesPerSecond / 60;
    const double coin = Asset("spr_coin"), dot = Asset("spr_dot");
    // A bare sprite tag plays at its own speed. A frame alone freezes it at that frame with speed
    // 0, a third value sets the speed, and a fourth is ignored. An entry can have a speed without
    // the model being animated, as the one-frame dot shows.
    const struct {
        const char* text;
        double sprite, frame, speed;
        bool animated;
    } cases[] = {
        {"a[spr_coin]", coin, 0, factor, true},
        {"a[spr_coin,2]", coin, 2, 0, false},
        {"a[spr_coin,2,0.5]", coin, 2, 0.5 * factor, true},
        {"a[spr_coin,1,0.5,extra]", coin, 1, 0.5 * factor, true},
        {"a[spr_dot]", dot, 0, factor * 2, false},  // one frame: never animated
        {"a[spr_dot,0,3]", dot, 0, 3 * factor * 2, false},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Build(c.text);
        EXPECT_EQ(Field(model, "__has_animation").Bool(), c.animated) << c.text;
        // The letter, the sprite and the terminating entry, so the sprite is entry 1.
        ASSERT_EQ(GlyphCount(), 3) << c.text;
        const bool isCoin = c.sprite == coin;
        const double width = isCoin ? textlib_fixture::kCoinWidth : textlib_fixture::kDotSize;
        const double height = isCoin ? textlib_fixture::kCoinHeight : textlib_fixture::kDotSize;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_UNICODE), -1) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_BIDI), textlib::BIDI_NEUTRAL) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_X), 0) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_Y), 0) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_WIDTH), width) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_HEIGHT), height) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_FONT_HEIGHT), height) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_SEPARATION), width) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_LEFT_OFFSET), 0) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_SCALE), 1) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_CONTROL_COUNT), 3) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_SPRITE), c.sprite) << c.text;
        EXPECT_EQ(Glyph(1, textlib::GLYPH_ROW_IMAGE_INDEX), c.frame) << c.text;
        EXPECT_DOUBLE_EQ(Glyph(1, textlib::GLYPH_ROW_IMAGE_SPEED), c.speed) << c.text;
    }
    // An alias is looked up before the asset names; a sprite entry is scaled
    // with its scale run.
    AddToMap("__external_sprite_map", "spr_coin", dot);
    Build("[scale,2][spr_coin][/s]");
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SPRITE), dot);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_SCALE), 2);
    EXPECT_EQ(Glyph(0, textlib::GLYPH_ROW_WIDTH), 2 * textlib_fixture::kDotSize);
    EXPECT_NE(BuildCaught("[spr_dot,x]"), "") << "a frame that is not a number is the runtime's error";
    EXPECT_TRUE(Unrecognised().empty());
    // The name of an asset of another kind is no sprite (and no sound).
    EXPECT_EQ(BuildCaught("[obj_textlib_probe]"), "");
    EXPECT_EQ(Unrecognised(), std::vector<std::string>{"RedoveruVA: Warning! Unrecognised command tag [obj_textlib_probe]"});
}

TEST_F(InlineAssetTest, SoundTagsBecomePlaybackEvents) {
    // Built through BuildCaught so that an error raised by the tag shows as its message in the
    // failure.
    ASSERT_EQ(BuildCaught("a[snd_step,1]b"), "");
    ASSERT_EQ(Controls(), (std::vector<Control>{{textlib::CONTROL_EVENT, kStruct}}));
    EXPECT_EQ(Field(ControlData(3), "name").Text(), "__ruzovazo_audio_playback__");
    EXPECT_EQ(Strings(Field(ControlData(3), "data")), (std::vector<std::string>{"snd_step", "1"}))
        << "the word and the tag's arguments";
    EXPECT_EQ(Written(), Codes("ab"));

    // An alias of an asset's name: the tag still names the asset, and the
    // playback resolves the alias first.
    AddToMap("__external_sound_map", "snd_step", 7.0);
    Build("[snd_step]");
    EXPECT_EQ(Strings(Field(ControlData(3), "data")), std::vector<std::string>{"snd_step"});
    EXPECT_TRUE(Unrecognised().empty());
}

TEST_F(TagTest, ATextOfManyColourTagsParsesWhole) {
    // The colours alternate so that each tag is a real change. 1200 letters and the terminating
    // entry make 1201 entries, and 1200 colours after the 3 opening entries make 1203.
    std::string text;
    for (int32_t i = 0; i < 1200; ++i) text += i % 2 == 0 ? "[c_red]a" : "[c_teal]b";
    Build(text);
    EXPECT_EQ(GlyphCount(), 1201);
    EXPECT_EQ(ControlCount(), 1203);
    EXPECT_EQ(Glyph(1199, textlib::GLYPH_ROW_CONTROL_COUNT), 1203);
    // The last index, 1199, is odd and so takes c_teal, which is 8421376 or 0x808000, at full
    // alpha.
    EXPECT_EQ(LastColour(), 0xFF000000LL | 8421376) << "the last colour";
}

}  // namespace parser_test
