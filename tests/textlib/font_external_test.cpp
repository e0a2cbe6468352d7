// External fonts: the font information built from a description (glyphs
// under the character their code point spells, `character` become `char`,
// the metrics, no texture group, not from the bundle), the name from the
// description or the argument, the Krutidev flag, the line height, which
// fonts count as added at run time, and removal with its warning, its error
// and the refresh of every element.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_external_test {

using namespace font_test_support;
using namespace textlib;

VNL_FUNC(sprite_get_info);
VNL_FUNC(sprite_get_uvs);
VNL_VAR(build);

// What the import was handed, read while the call lasts.
struct Handed {
    int32_t calls = 0;
    // Filled by appending and sorted separately from chars, so an index in one list does not
    // belong to the same index in the other by design.
    std::vector<std::string> glyphNames;
    std::vector<double> chars;
    // Gathered with OR over the glyphs, so a single leftover `character` member is enough to set
    // it.
    bool anyCharacter = false;
    bool groupUndefined = false, fromBundleFalse = false;
    std::vector<double> rectangle;
    // -1 stands for a line height that came in as undefined.
    double lineHeight = -1;
    double sdfEnabled = -1, size = -1, ascender = -1;
};
// Global because the replacement below is a plain function with no fixture to write to. A second
// import in the same test appends to the lists but overwrites the line height and metrics, so read
// those before adding again.
Handed g_handed;

// Reads what the import is given, then runs the import itself.
RValue* ReadImport(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue** argv) {
    {
        // The inner block closes this frame and drops the values read here before the real import
        // runs.
        vnl::Frame f("read_import", self, other);
        // An argument the caller left out reads as undefined instead of running past the end of
        // argv.
        const auto arg = [&](int32_t i) { return i < argc ? vnl::Value::Copy(argv[i]) : vnl::Value(); };
        const auto get = [&](const vnl::Value& object, const vnl::Value& name) {
            return vnl::Call(f, vnl_fn_variable_struct_get, object, name);
        };
        Handed& h = g_handed;
        ++h.calls;
        const vnl::Value info = arg(3), glyphs = get(info, "glyphs");
        const vnl::Value names = vnl::Call(f, vnl_fn_variable_struct_get_names, glyphs);
        for (int32_t i = 0; i < vnl::Call(f, vnl_fn_array_length, names).Int(); ++i) {
            const vnl::Value name = vnl::Index(names, i);
            h.glyphNames.push_back(name.Text());
            h.chars.push_back(get(get(glyphs, name), "char").Real());
            h.anyCharacter |= vnl::Call(f, vnl_fn_variable_struct_exists, get(glyphs, name), "character").Bool();
        }
        // Sorted so that the expectations do not depend on the order in which the struct lists its
        // members.
        std::sort(h.glyphNames.begin(), h.glyphNames.end());
        std::sort(h.chars.begin(), h.chars.end());
        // The positions used here follow the import's parameters: 1 the texture group, 2 the
        // texture rectangle, 3 the font information, 4 the line height, 6 the bundle flag. They
        // must change together with that list.
        h.groupUndefined = arg(1).IsUndefined();
        // The kind is tested first, so an undefined or a numeric 0 does not pass for an explicit
        // false.
        h.fromBundleFalse = arg(6).Kind() == VALUE_BOOL && !arg(6).Bool();
        for (int32_t i = 0; i < 4; ++i) h.rectangle.push_back(vnl::Index(arg(2), i).Real());
        h.lineHeight = arg(4).IsUndefined() ? -1 : arg(4).Real();
        h.sdfEnabled = get(info, "sdfEnabled").Real();
        h.size = get(info, "size").Real();
        h.ascender = get(info, "ascender").Real();
    }
    // The real import gets the same arguments, so a test can check both what was handed over and
    // the font record that results.
    return vnl_Script___ruzovazo_font_add_from_info(self, other, result, argc, argv);
}

class FontExternalTest : public FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        textlib_fixture::FixtureOptions options;
        options.spriteFonts = true;
        ASSERT_TRUE(Start(options));
        g_handed = Handed{};  // the start-up's import of the game's fonts left aside
    }
    vnl::Value Atlas() { return Call(vnl_fn_asset_get_index, {"spr_glyphs"}); }
    // A description: a space (13 high) and "A" under member names that
    // play no part, with the given line height.
    vnl::Value Description(const char* name, const vnl::Value& lineHeight = vnl::Value()) {
        const vnl::Value description = vnl::Struct();
        Set(description, "name", name);
        Set(description, "ascender", 11.0);
        Set(description, "ascenderOffset", 1.0);
        Set(description, "usesSDF", false);
        Set(description, "sdfSpread", 0.0);
        // Equal to the space's height of 13. A size above the line height would bring in the
        // scaling fix and multiply the metrics the tests expect.
        Set(description, "size", 13.0);
        // By default the member exists but holds undefined, which leads the font to take its
        // height from the space.
        Set(description, "lineHeight", lineHeight);
        Set(description, "unread", 5.0);
        const vnl::Value glyphs = Set(description, "glyphs", vnl::Struct());
        const struct {
            const char* member;
            double code, x, w, h;
        } made[] = {{"first", 32, 0, 4, 13}, {"second", 65, 1, 6, 10}};
        for (const auto& m : made) {
            const vnl::Value glyph = Set(glyphs, m.member, vnl::Struct());
            // The code point, not the member name, decides the key: "second" with 65 has to arrive
            // as glyph "A" with `char` 65.
            Set(glyph, "character", m.code);
            Set(glyph, "x", m.x);
            Set(glyph, "y", 2.0);
            Set(glyph, "w", m.w);
            Set(glyph, "h", m.h);
            Set(glyph, "shift", m.w + 1);
            Set(glyph, "offset", 0.0);
        }
        return description;
    }
    // Left at their defaults, the name and the flag are passed as undefined: the font then takes
    // the description's name and is not Krutidev. The call returns the name used.
    vnl::Value Add(const vnl::Value& description, const vnl::Value& name = vnl::Value(),
                   const vnl::Value& krutidev = vnl::Value()) {
        return Call(vnl_self_vnl_Script_ruzovazo_external_font_add, {Atlas(), 0.0, description, name, krutidev});
    }
    // Narrower than Registered: a font imported at start-up is registered, yet this answers false
    // for it.
    bool ExternalExists(const char* name) {
        return Call(vnl_self_vnl_Script_ruzovazo_external_font_exists, {name}).Bool();
    }
    // As a member, the swap is in place before SetUp starts the game, so the start-up's own
    // imports pass through ReadImport too. That is why SetUp clears g_handed after Start.
    textlib_fixture::ScriptSwap import_{"vnl_Script___ruzovazo_font_add_from_info",
                                        reinterpret_cast<CompiledFunction>(&ReadImport)};
};

TEST_F(FontExternalTest, TheDescriptionBecomesFontInformationForTheImport) {
    EXPECT_EQ(Add(Description("fnt_ext")).Text(), "fnt_ext");
    // Fatal on failure, because another call would have doubled the lists compared below.
    ASSERT_EQ(g_handed.calls, 1);
    EXPECT_EQ(g_handed.glyphNames, (std::vector<std::string>{" ", "A"}));
    EXPECT_EQ(g_handed.chars, (std::vector<double>{32, 65}));
    EXPECT_FALSE(g_handed.anyCharacter);
    EXPECT_TRUE(g_handed.groupUndefined);
    EXPECT_TRUE(g_handed.fromBundleFalse);
    EXPECT_EQ(g_handed.lineHeight, -1) << "undefined";
    EXPECT_EQ(g_handed.sdfEnabled, 0);
    EXPECT_EQ(g_handed.size, 13);
    EXPECT_EQ(g_handed.ascender, 11);
    const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {Atlas(), 0.0});
    // Checked before the loop, which indexes four entries.
    ASSERT_EQ(g_handed.rectangle.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(g_handed.rectangle[size_t(k)], vnl::Index(uvs, k).Real()) << k;

    // The record: the atlas frame's texture, the glyphs by code point, the
    // space's height without a line height.
    const vnl::Value record = Record("fnt_ext");
    const vnl::Value frame = vnl::Index(Field(Call(vnl_fn_sprite_get_info, {Atlas()}), "frames"), 0);
    const vnl::Value texture = Field(frame, "texture");
    EXPECT_TRUE(RValue_Equal(Field(Glyph(record, 'A', GLYPH_MATERIAL), "__texture").Raw(), texture.Raw()));
    EXPECT_EQ(Glyph(record, 'A', GLYPH_CHARACTER).Text(), "A");
    EXPECT_EQ(Glyph(record, 'A', GLYPH_WIDTH).Real(), 6);
    // The glyph has no offset of its own, so 0 less the ascender offset of 1 gives -1.
    EXPECT_EQ(Glyph(record, 'A', GLYPH_Y_OFFSET).Real(), -1) << "the ascender offset";
    // "A" sits at x 1 in the atlas, so its left edge lies one texel in.
    EXPECT_EQ(Glyph(record, 'A', GLYPH_U0).Real(), Call(vnl_fn_texture_get_texel_width, {texture}).Real());
    EXPECT_EQ(Field(record, "__height").Real(), 13);
    EXPECT_EQ(Field(record, "__ascender").Real(), 11);
    EXPECT_FALSE(Field(record, "__from_bundle").Bool());
    EXPECT_FALSE(Field(record, "__is_krutidev").Bool());
}

TEST_F(FontExternalTest, NameKrutidevFlagAndLineHeightComeFromTheArguments) {
    EXPECT_EQ(Add(Description("fnt_described", 20.0), "fnt_named", true).Text(), "fnt_named");
    EXPECT_FALSE(Registered("fnt_described"));
    const vnl::Value record = Record("fnt_named");
    // Read before the second Add below, which overwrites it with -1.
    EXPECT_EQ(g_handed.lineHeight, 20);
    EXPECT_EQ(Field(record, "__height").Real(), 20);
    EXPECT_TRUE(Field(record, "__is_krutidev").Bool());
    // Krutidev glyphs move up by 65535, so "A" is found at 65 + 65535 = 65600, while the space
    // stays at 32.
    EXPECT_EQ(Glyph(record, 'A' + 65535.0, GLYPH_BIDI).Real(), BIDI_DEVANAGARI);
    EXPECT_EQ(Glyph(record, ' ', GLYPH_UNICODE).Real(), 32);
    // Added again under the same name: the import replaces the font.
    Add(Description("fnt_named"));
    EXPECT_NE(Record("fnt_named").Object(), record.Object());
    EXPECT_FALSE(Field(Record("fnt_named"), "__is_krutidev").Bool()) << "the flag's default";
    // One line for two adds under this name: the first gives no warning.
    EXPECT_EQ(LogLines("RedoveruVA: Warning! A font for \"fnt_named\" has already been added").size(), 1u);
}

TEST_F(FontExternalTest, OnlyFontsAddedAtRunTimeCountAsExternal) {
    Add(Description("fnt_ext"));
    // No name is passed; the font is looked up below under its sprite's name, "spr_glyphs".
    Call(vnl_self_vnl_Script___ruzovazo_font_add_sprite, {Atlas(), 65.0, true, 0.0});
    Call(vnl_self_vnl_Script_ruzovazo_super_create, {"fnt_super"});
    // An unknown name has to answer false without an error, and the fallback font shows that being
    // registered is not enough.
    const struct {
        const char* name;
        bool external;
    } cases[] = {{"fnt_nowhere", false},
                 {"ruzovazo_fallback_font", false},
                 {"fnt_ext", true},
                 {"spr_glyphs", true},
                 {"fnt_super", true}};
    for (const auto& c : cases) EXPECT_EQ(ExternalExists(c.name), c.external) << c.name;
}

TEST_F(FontExternalTest, RemovalDestroysTheFontOnceAndRefreshesEveryElement) {
    Add(Description("fnt_ext"));
    // The text does not name the font being removed, so the refresh must also reach elements that
    // make no mention of it.
    const vnl::Value element = Call(vnl_self_vnl_Script_ruzovazo, {"A"});
    // Builds a model before the removal, so there is an old one to compare with the refreshed one.
    Method(element, vnl_var_build, {false});
    const vnl::Value model = Field(element, "__model");
    ASSERT_FALSE(model.IsUndefined());

    Call(vnl_self_vnl_Script_ruzovazo_external_font_remove, {"fnt_ext"});
    EXPECT_FALSE(Registered("fnt_ext"));
    EXPECT_FALSE(ExternalExists("fnt_ext"));
    EXPECT_NE(Field(element, "__model").Object(), model.Object()) << "rebuilt by the refresh";
    // The first removal must be silent, so the single line expected after the second call belongs
    // to that call.
    EXPECT_TRUE(LogLines("RedoveruVA: Warning! Font").empty());

    Call(vnl_self_vnl_Script_ruzovazo_external_font_remove, {"fnt_ext"});
    EXPECT_EQ(LogLines("RedoveruVA: Warning! Font"),
              (std::vector<std::string>{"RedoveruVA: Warning! Font \"fnt_ext\" has already been removed"}));

    // A font from the bundle raises a fatal error instead of a warning, and the check after it
    // shows that the font is still registered.
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_external_font_remove, {"ruzovazo_fallback_font"}),
              Fatal("Cannot remove font \"ruzovazo_fallback_font\"\nIt was not added using "
                    "`ruzovazo_external_font_add()`"));
    EXPECT_TRUE(Registered("ruzovazo_fallback_font"));
}

}  // namespace font_external_test
