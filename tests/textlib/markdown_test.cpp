// Markdown on the fixture's run: the formatter's inputs and outputs with the
// built-in styles, its edges (block markers, escapes, links, a text that
// does not close what it opens), links' addresses as the names of their
// regions, a stored style set with fast mode, and every check of
// ruzovazo_markdown_set_styles with its exact message.
#include <string>
#include <vector>

#include "tests/textlib/textlib_fixture.h"
#include "textlib/font/ruzovazo_font.h"

namespace markdown_test {

// Pins the markdown formatter's exact output, and the rules for its style sets, on game data that
// holds one extra sprite. Each test starts the harness afresh, then works through Format and
// SetStyles, which meet in the style set kept in the library's state: once a test stores a set,
// its later Format calls follow it. Most checks are tables of input and expected tags; the link
// test goes further and builds elements from the formatted text, to see what a player would be
// shown. The style tests compare object pointers, because a set must be kept by reference and not
// copied.
VNL_FUNC(variable_struct_set);
VNL_VAR(__markdown_styles_struct);
VNL_VAR(allow_text_getter);
VNL_VAR(get_text);
VNL_VAR(region_get_bboxes);

// The fixture's data with one sprite, spr_bullet.
std::vector<uint8_t> SpriteBytes() {
    databuild::Description game = textlib_fixture::Data();
    databuild::Sprite bullet;
    bullet.name = "spr_bullet";
    // Four bytes for each of the 4 by 4 pixels, 64 in all, every one at 255.
    bullet.frames = {databuild::Image{4, 4, std::vector<uint8_t>(4 * 4 * 4, 255)}};
    // The assignment replaces the whole sprite list of the fixture's description instead of adding
    // to it.
    game.sprites = std::vector<databuild::Sprite>{bullet};
    std::string error;
    std::vector<uint8_t> bytes = databuild::Build(game, &error);
    // EXPECT and not ASSERT, since ASSERT needs a function that returns void; a failed build is
    // reported here with the builder's error and the empty bytes go on to the caller.
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

class MarkdownTest : public textlib_fixture::TextlibRun {
protected:
    // A failed start is fatal, and googletest then skips the test body, so no test runs against a
    // harness without the sprite.
    void SetUp() override {
        TextlibRun::SetUp();
        HarnessOptions options;
        options.gameData = SpriteBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
    }
    // Takes a script value and not a C++ string, so that a test can also pass a number.
    std::string Format(const vnl::Value& text) {
        return Call(vnl_self_vnl_Script_ruzovazo_markdown_format, {text}).Text();
    }
    // Builds a script struct from name and value pairs. Calls nest: an inner Styles gives the
    // child struct of one style, and an empty list gives an empty struct.
    vnl::Value Styles(std::initializer_list<std::pair<const char*, vnl::Value>> members) {
        const vnl::Value set = vnl::Struct();
        for (const auto& [name, value] : members)
            Call(vnl_fn_variable_struct_set, {set, name, value});
        return set;
    }
    // Returns the text of the error the script raised, or "" when it raised none, so "" means the
    // set was accepted. Without a second argument, fast is undefined and the checks run.
    std::string SetStyles(const vnl::Value& set, const vnl::Value& fast = vnl::Value()) {
        return CallCaught(vnl_self_vnl_Script_ruzovazo_markdown_set_styles, {set, fast});
    }
    // Reads the state again at each call, so a value taken before a SetStyles can be compared with
    // one taken after it.
    vnl::Value Stored() { return vnl::Member(State(), vnl_var___markdown_styles_struct); }
};

// Closing tags wait for the next text that is not blank: "**bold** text" closes after the space,
// as "[b]bold [/b]text", while "**bold**" ends with its tag open. Bold and italic together are one
// tag of their own, so "**bold *bi* bold**" goes from [b] to [bi] and back to [b] without nesting.
TEST_F(MarkdownTest, TheBuiltInStylesTurnMarkdownIntoTags) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"# Title", "[scale,1.60][bi]Title"},
        {"#### Four", "[scale,1.20][i]Four"},
        {"#tag", "#tag"},
        {"**bold** text", "[b]bold [/b]text"},
        {"**bold**", "[b]bold"},
        {"a _b_ c", "a [i]b [/i]c"},
        {"a_b_c", "a_b_c"},
        {"**bold *bi* bold**", "[b]bold [bi]bi [b]bold"},
        {"- item", "- [indent]item"},
        {"Intro\n* item", "Intro\n- [indent]item"},
        {"Intro\n1. first\n2. second", "Intro\n1. [indent]first[/indent]\n2. [indent]second"},
        {"1.5 apples", "1.5[indent] apples"},
        {"> quote\nnext",
         "[scale,0.90][d#15198183][i]  [indent]quote[/indent]\n[/scale][/color][/i]next"},
        {"> a\n> b\nc",
         "[scale,0.90][d#15198183][i]  [indent]a[/indent]\n[indent]  "
         "b[/indent]\n[/scale][/color][/i]c"},
        {"x [link](u) y", "x [region,u][d#16752607][b]link[/region] [/color][/b]y"},
        {"![img](u)", "[region,u][d#16752607][b]img[/region]"},
        {"[x] and [y](z)", "[region,z][d#16752607][b]x] and [y[/region]"},
        {"[a](b", "[region,b][d#16752607][b]a[/region]"},
        {"esc \\*x\\*", "esc *x*"},
        {"trail\\", "trail\\"},
        {"# \nText\nmore", "\n[scale,1.60][bi]Text\n[/scale][/bi]more"},
        {"text\n_x_ y", "text\n_x [i]y"},
        {"**x\n- y", "[b]x\n[/b]- [indent]y"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.in;
}

// Backslashes are escaped once more by C++: "\\\\" is two backslashes in the input and one in the
// output, and "- a\\\nb" is a backslash followed by a real line break.
TEST_F(MarkdownTest, EdgesOfBlockMarkersEscapesAndLinks) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        // One block marker a line: the second ">" is text.
        {"> > q", "[scale,0.90][d#15198183][i]  [indent]> q"},
        // An escaped line break does not end the line, its indent or header.
        {"- a\\\nb", "- [indent]a\nb"},
        {"# a\\\nb", "[scale,1.60][bi]a\nb"},
        // Markers after blanks, the blanks kept.
        {"x\n  - item", "x\n  - [indent]item"},
        {"  > q", "  [scale,0.90][d#15198183][i]  [indent]q"},
        // A numbered marker takes the line break after it.
        {"1.\nnext", "1.\n[indent]next"},
        {"7)", "7)"},
        // Emphasis inside a header or link is dropped without effect.
        {"## a *b*", "[scale,1.40][b]a b"},
        {"[a **b**](u)", "[region,u][d#16752607][b]a b[/region]"},
        // Empty link text, nested brackets, a link across lines.
        {"[](u)x", "[region,u][/region]x"},
        {"[a\nb](u)", "[region,u][d#16752607][b]a\nb[/region]"},
        {"[[[[", "[[[["},
        // A "]" escaped inside a link: the link never closes and its URL is gone.
        {"[a\\](u) b", "[region,u][d#16752607][b]a]( b"},
        {"a\\", "a\\"},
        {"\\\\", "\\"},
    };
    // EXPECT keeps the loop going after a mismatch, so one run lists every case that differs,
    // labelled by its input.
    for (const auto& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.in;
    // A value that is no string is formatted in its text form.
    EXPECT_EQ(Format(42.0), "42");
}

// Follows each address from the markdown through the region tag to the built element: the tag must
// hold the encoded name, the drawn text must hold only the label, and the region must report that
// same encoded name.
TEST_F(MarkdownTest, ALinksAddressIsTheRegionsNameAndNeverEndsTheGameOrShows) {
    // The region tag cannot carry ",", "[" or "]": those are percent-encoded.
    std::string longAddress = "http://x/?q=";
    std::string longName = longAddress;
    // Each pass adds 8 characters to the address and 14 to the name, as three of the eight become
    // three characters each. From the 12 characters of the start it takes 131071 passes, which
    // gives 1048580 and 1835006 characters.
    while (longAddress.size() < 1024 * 1024) {
        longAddress += "a,b]c[d|";
        longName += "a%2Cb%5Dc%5Bd|";
    }
    // Only the comma and the two brackets change. A percent sign is left alone, so an address that
    // is already encoded is not encoded twice; "a,b" and "a%2Cb" therefore end up with the same
    // name.
    const struct {
        const char* label;
        std::string address;
        std::string name;
    } cases[] = {
        {"a comma", "http://x/?a=1,2", "http://x/?a=1%2C2"},
        {"a closing bracket", "x]y", "x%5Dy"},
        {"an opening bracket", "x[y", "x%5By"},
        {"brackets in pairs", "a[0]", "a%5B0%5D"},
        {"a vertical bar", "a|b", "a|b"},
        {"an encoded address", "a%2Cb", "a%2Cb"},
        {"1 MB of them", longAddress, longName},
    };
    vnl::Frame f("markdown_test", nullptr, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The words on both sides matter: " here" makes the formatter write the closing tags. The
        // region closes directly after the label, the colour and bold only after the space.
        const std::string formatted = Format(("see [Link](" + c.address + ") here").c_str());
        EXPECT_EQ(formatted, "see [region," + c.name + "][d#16752607][b]Link[/region] [/color][/b]here")
            << formatted.substr(0, 200);
        // Declared outside the lambdas so that the checks below can read them. If the script
        // raises an error part way, the values not yet reached keep their empty start and those
        // checks fail as well.
        std::string drawn, name, error;
        int32_t regions = 0;
        // Turns a script error into a message to compare, so that one bad address does not cut the
        // loop short.
        vnl::Try(
            [&] {
                const vnl::Value element = vnl::Call(f, vnl_self_vnl_Script_ruzovazo, formatted);
                textlib::CallOn(f, element, vnl_var_allow_text_getter);
                drawn = textlib::CallOn(f, element, vnl_var_get_text).Text();
                const vnl::Value boxes = textlib::CallOn(f, element, vnl_var_region_get_bboxes);
                regions = vnl::Call(f, vnl_fn_array_length, boxes).Int();
                // With no regions there is no element 0 to read; the name then stays empty and the
                // count check reports the cause.
                if (regions > 0) name = Field(vnl::Index(boxes, 0), "name").Text();
            },
            [&](const vnl::Value& raised) { error = Field(raised, "message").Text(); });
        EXPECT_EQ(error, "") << "nothing stops the game";
        EXPECT_EQ(drawn, "see Link here") << "no address drawn";
        EXPECT_EQ(regions, 1);
        // The name comes back still encoded, so code that opens the link receives %2C where the
        // address had a comma.
        EXPECT_EQ(name, c.name);
    }
}

// Nothing is merged from the default style: header1 is stored with just a font, so "# T" loses its
// scale and its bold italic. A style the set does not name keeps its default, as header2 does in
// "## T".
TEST_F(MarkdownTest, AStoredStyleReplacesTheDefaultOfItsNameWhole) {
    // Fatal on failure, since every row below depends on this set being stored.
    ASSERT_EQ(
        SetStyles(Styles({{"header1", Styles({{"font", "ruzovazo_fallback_font"}})},
                          {"bold", Styles({{"prefix", "<"}, {"suffix", ">"}, {"color", 255.0}})},
                          {"bullet_sprite", "spr_bullet"}})),
        "");
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"# T\nx", "[ruzovazo_fallback_font]T\n[/font]x"},
        // The stored bold style has no bold of its own.
        {"a **b** c", "a [d#255]<b >[/color]c"},
        {"- i", "[spr_bullet] [indent]i"},
        {"## T", "[scale,1.40][b]T"},
    };
    for (const auto& c : cases) EXPECT_EQ(Format(c.in), c.out) << c.in;
    // The set is kept by reference: a later change reaches the formatter.
    Call(vnl_fn_variable_struct_set,
         {Stored(), "bullet_sprite", Call(vnl_fn_asset_get_index, {"spr_bullet"})});
    // The sprite is now given by its index instead of its name, and the formatter writes the same
    // tag for both.
    EXPECT_EQ(Format("- i"), "[spr_bullet] [indent]i");
    // An empty set brings every default back, and plain bullets.
    ASSERT_EQ(SetStyles(vnl::Struct()), "");
    EXPECT_EQ(Format("- i"), "- [indent]i");
    EXPECT_EQ(Format("# T"), "[scale,1.60][bi]T");
}

TEST_F(MarkdownTest, EveryStyleCheckStopsWithItsMessageAndStoresNothing) {
    vnl::Frame f("markdown_test", nullptr, nullptr);
    // A valid child struct, so that the capital letter of "Body" is the one reason for its
    // refusal.
    const vnl::Value body = Styles({});
    // Each set breaks a single rule, which ties each message to its own check. The type checks are
    // strict one way: the number 1 is refused where <true> or <false> is expected.
    const struct {
        vnl::Value set;
        const char* message;
    } cases[] = {
        {42.0, "Input was not a struct (datatype=number)"},
        {Styles({{"Body", body}}), "Root struct name \"Body\" not permitted"},
        {Styles({{"bullet_sprite", 99.0}}), "<bullet_sprite> sprite99 does not exist"},
        {Styles({{"bullet_sprite", vnl::Array(f, {})}}),
         "<bullet_sprite> is the wrong datatype. It must be a sprite index or the name of a sprite "
         "(datatype=array)"},
        {Styles({{"bullet_sprite", "fnt_fixed"}}),
         "<bullet_sprite> sprite \"fnt_fixed\" is not a sprite"},
        {Styles({{"body", 3.0}}), "Child struct <body> must be a struct (datatype=number)"},
        {Styles({{"body", Styles({{"font", "fnt_none"}})}}),
         "\"font\" property \"fnt_none\" is not a font (style=\"body\")"},
        {Styles({{"body", Styles({{"font", 1.0}})}}),
         "Child struct property \"font\" must be the name of a font as a string (datatype=number, "
         "style=\"body\")"},
        {Styles({{"link", Styles({{"color", "red"}})}}),
         "Child struct property \"color\" must be a number (datatype=string, style=\"link\")"},
        {Styles({{"quote", Styles({{"scale", vnl::Struct()}})}}),
         "Child struct property \"scale\" must be a number (datatype=struct, style=\"quote\")"},
        {Styles({{"bold", Styles({{"bold", 1.0}})}}),
         "Child struct property \"bold\" must be <true> or <false> (datatype=number, "
         "style=\"bold\")"},
        {Styles({{"italic", Styles({{"italic", "yes"}})}}),
         "Child struct property \"italic\" must be <true> or <false> (datatype=string, "
         "style=\"italic\")"},
        {Styles({{"header2", Styles({{"prefix", 1.0}})}}),
         "Child struct property \"prefix\" must be a string (datatype=number, style=\"header2\")"},
        {Styles({{"header3", Styles({{"suffix", true}})}}),
         "Child struct property \"suffix\" must be a string (datatype=bool, style=\"header3\")"},
        {Styles({{"body", Styles({{"colour", 1.0}})}}),
         "Child struct property <colour> not permitted (style=body)"},
    };
    // Taken once before the loop: each refused set must leave this same object in place, not
    // merely an equal one.
    const vnl::Value before = Stored();
    for (const auto& c : cases) {
        const std::string message = SetStyles(c.set);
        // A search and not an equality, so that the raised message may carry other text around the
        // expected one.
        EXPECT_NE(message.find(c.message), std::string::npos) << c.message << "\n" << message;
        EXPECT_EQ(Stored().Object(), before.Object()) << c.message;
    }
}

TEST_F(MarkdownTest, SetsThatPassTheChecksAndFastMode) {
    // Undefined counts as absent, be it for a font, a whole child style or the bullet sprite. A
    // bool passes as a colour, although a number does not pass as a bold flag.
    const vnl::Value passing[] = {
        vnl::Struct(),
        Styles({{"body", Styles({{"font", vnl::Value()}})}}),
        Styles({{"body", vnl::Value()}, {"bullet_sprite", vnl::Value()}}),
        Styles({{"link", Styles({{"color", true}, {"bold", false}})}}),
        Styles({{"bullet_sprite", "spr_bullet"}}),
        Styles({{"bullet_sprite", Call(vnl_fn_asset_get_index, {"spr_bullet"})}}),
        Styles({{"quote", Styles({{"font", "ruzovazo_fallback_font"},
                                  {"scale", 2.0},
                                  {"prefix", ""},
                                  {"suffix", "!"},
                                  {"italic", true}})}}),
    };
    for (const vnl::Value& set : passing) {
        // Besides raising nothing, the script must return true for a set it accepts.
        EXPECT_TRUE(Call(vnl_self_vnl_Script_ruzovazo_markdown_set_styles, {set}).Bool());
        EXPECT_EQ(Stored().Object(), set.Object()) << "stored by reference";
    }
    // Fast mode stores anything unchecked.
    EXPECT_TRUE(Call(vnl_self_vnl_Script_ruzovazo_markdown_set_styles, {42.0, true}).Bool());
    // The state now holds a bare number where a struct is expected, and it stays until the next
    // set is stored.
    EXPECT_EQ(Stored().Real(), 42);
    // The formatter then reads the number as its set: at most a script error.
    CallCaught(vnl_self_vnl_Script_ruzovazo_markdown_format, {"**x**"});
    // Combines two things the checks refuse, the root name "Body" and a number as a bold flag; the
    // third argument of the test's own helper, fast mode, lets both through.
    const vnl::Value unchecked = Styles({{"Body", 1.0}, {"bold", Styles({{"bold", 1.0}})}});
    EXPECT_EQ(SetStyles(unchecked, true), "");
    EXPECT_EQ(Stored().Object(), unchecked.Object());
    EXPECT_EQ(Format("**b**c"), "[b]b[/b]c") << "the formatter reads bold 1 as bold";
}

}  // namespace markdown_test
