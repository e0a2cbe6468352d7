// The import of the game's fonts at start-up and the conversion of font
// information into a font record: the glyph rows of raster and distance-
// field fonts, each glyph's own offset from the line's top and the font's
// line spacing, kerning pairs, direction classes, Krutidev fonts, the skip
// rules, the ascender estimate and the scaling fix with their warnings,
// replacement, and the fatal error of a font that cannot be read.
#include <string>
#include <vector>

#include "runner/asset/asset_lookup.h"
#include "tests/textlib/font_test_support.h"

namespace font_import_test {

using font_test_support::Fatal;
using font_test_support::MadeGlyph;
using font_test_support::MadeInfo;
using namespace font_test_support;
using namespace textlib;

VNL_FUNC(draw_get_font);
VNL_FUNC(draw_set_font);
VNL_FUNC(struct_get);

constexpr int32_t kSpread = 3;

databuild::FontDescription FixtureFont(const char* name, int32_t spread = 0) {
    databuild::FontDescription font;
    font.name = name;
    font.size = 20;
    font.ranges = {{32, 127}, {0x410, 0x44F}};
    font.raster = textlib_fixture::MadeUpRaster();
    font.spread = spread;
    return font;
}

// The fixture's data with more fonts: 2 a distance-field variant of the
// made-up font, 3 one named like a font made at run time, 4 one tagged
// "ruzovazo skip" in other letters (1 keeps the fixture's own tag).
std::vector<uint8_t> ImportBytes() {
    databuild::Description game = textlib_fixture::Data();
    game.fonts->push_back(FixtureFont("fnt_sdf", kSpread));
    game.fonts->push_back(FixtureFont("__newfont7"));
    game.fonts->push_back(FixtureFont("fnt_shouting_skip"));
    game.tags->tags.push_back("RUZOVAZO Skip");
    game.tags->assets.push_back({(uint32_t(ASSET_FONT) << 24) | 4, {"other", "RUZOVAZO Skip"}});
    std::string error;
    std::vector<uint8_t> bytes = databuild::Build(game, &error);
    EXPECT_FALSE(bytes.empty()) << error;
    return bytes;
}

class FontImportTest : public font_test_support::FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        HarnessOptions options;
        options.gameData = ImportBytes();
        options.nullGraphics = true;
        ASSERT_TRUE(harness_.Start(options));
    }
    // The glyph struct of a character in the font's information.
    vnl::Value InfoGlyph(const char* font, const char* character) {
        const vnl::Value info = Call(vnl_fn_font_get_info, {Call(vnl_fn_asset_get_index, {font})});
        return Call(vnl_fn_struct_get, {Field(info, "glyphs"), character});
    }
};

TEST_F(FontImportTest, StartUpImportsEveryFontButTheSkippedOnes) {
    struct Case {
        const char* name;
        bool registered;
    } cases[] = {
        {"ruzovazo_fallback_font", true},
        {"fnt_fixed", false},          // tagged "ruzovazo skip"
        {"fnt_sdf", true},
        {"__newfont7", false},         // named like a run-time font
        {"fnt_shouting_skip", false},  // the tag in other letters
    };
    for (const Case& c : cases) EXPECT_EQ(Registered(c.name), c.registered) << c.name;
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {Registry()}).Int(), 2);
    EXPECT_EQ(Field(State(), "__default_font").Text(), "ruzovazo_fallback_font");
    // Nothing in the fixture's fonts calls for a warning.
    EXPECT_EQ(Log().find("RedoveruVA: Warning!"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("texture not ready"), std::string::npos);
    EXPECT_EQ(Field(Record("fnt_sdf"), "__name").Text(), "fnt_sdf");
    EXPECT_TRUE(Field(Record("fnt_sdf"), "__from_bundle").Bool());
}

TEST_F(FontImportTest, RasterAndDistanceFieldRowsFollowTheFontInformation) {
    const struct {
        const char* font;
        double spread;
        double renderType;
    } fonts[] = {{"ruzovazo_fallback_font", 0, kRenderRaster}, {"fnt_sdf", kSpread, kRenderSdf}};
    for (const auto& font : fonts) {
        SCOPED_TRACE(font.font);
        const vnl::Value record = Record(font.font);
        ASSERT_NE(record.Object(), nullptr);
        const double s = font.spread;
        EXPECT_EQ(Field(record, "__render_type").Real(), font.renderType);
        EXPECT_TRUE(Field(record, "__texels_valid").Bool());
        EXPECT_EQ(Field(record, "__scale").Real(), 1);
        EXPECT_EQ(Field(record, "__ascender").Real(), 16);
        const vnl::Value info = Call(vnl_fn_font_get_info, {Call(vnl_fn_asset_get_index, {font.font})});
        const double tw = Call(vnl_fn_texture_get_texel_width, {Field(info, "texture")}).Real();
        const double th = Call(vnl_fn_texture_get_texel_height, {Field(info, "texture")}).Real();
        for (const char* character : {"A", "z", "\xD0\x96"}) {  // A, z, Ж
            const vnl::Value g = InfoGlyph(font.font, character);
            const double code = Field(g, "char").Real();
            const double x = Field(g, "x").Real(), y = Field(g, "y").Real();
            EXPECT_EQ(Glyph(record, code, GLYPH_CHARACTER).Text(), character);
            EXPECT_EQ(Glyph(record, code, GLYPH_UNICODE).Real(), code);
            EXPECT_EQ(Glyph(record, code, GLYPH_X_OFFSET).Real(), 1 - s);
            // The fixture's glyphs start 3 below the line's top.
            EXPECT_EQ(Glyph(record, code, GLYPH_Y_OFFSET).Real(), 3 - s);
            EXPECT_EQ(Glyph(record, code, GLYPH_WIDTH).Real(), 8);
            EXPECT_EQ(Glyph(record, code, GLYPH_HEIGHT).Real(), 14);
            EXPECT_EQ(Glyph(record, code, GLYPH_FONT_HEIGHT).Real(), 20) << "the font's line spacing";
            EXPECT_EQ(Glyph(record, code, GLYPH_SEPARATION).Real(), 10);
            EXPECT_EQ(Glyph(record, code, GLYPH_LEFT_OFFSET).Real(), -1);
            EXPECT_EQ(Glyph(record, code, GLYPH_SCALE).Real(), 1);
            EXPECT_DOUBLE_EQ(Glyph(record, code, GLYPH_U0).Real(), x * tw);
            EXPECT_DOUBLE_EQ(Glyph(record, code, GLYPH_U1).Real(), x * tw + 8 * tw);
            EXPECT_DOUBLE_EQ(Glyph(record, code, GLYPH_V0).Real(), y * th);
            EXPECT_DOUBLE_EQ(Glyph(record, code, GLYPH_V1).Real(), y * th + 14 * th);
            EXPECT_TRUE(Glyph(record, code, GLYPH_UVS_VALID).Bool());
            const vnl::Value material = Glyph(record, code, GLYPH_MATERIAL);
            EXPECT_EQ(Field(material, "__render_type").Real(), font.renderType);
            if (s > 0) {
                EXPECT_EQ(Field(material, "__sdf_pxrange").Real(), 2 * s);
                EXPECT_EQ(Field(material, "__sdf_thickness_offset").Real(), 0);
                EXPECT_TRUE(Field(material, "__bilinear").Bool());
            } else {
                EXPECT_TRUE(Field(material, "__sdf_pxrange").IsUndefined());
                EXPECT_TRUE(Field(material, "__bilinear").IsUndefined());
            }
        }
        // One material for the whole font.
        EXPECT_EQ(Glyph(record, 'A', GLYPH_MATERIAL).Object(), Glyph(record, ' ', GLYPH_MATERIAL).Object());
        if (s > 0) {
            EXPECT_TRUE(Field(record, "__bilinear").Bool());
        } else {
            EXPECT_TRUE(Field(record, "__bilinear").IsUndefined());
        }
        // The fixture's one kerning pair, "A" then "V".
        EXPECT_EQ(Kerning(record, 'A', 'V').Real(), -2);
        EXPECT_TRUE(Kerning(record, 'V', 'A').IsUndefined());
        // Classes: the space 0, "?" 1, letters 4.
        EXPECT_EQ(Glyph(record, ' ', GLYPH_BIDI).Real(), BIDI_SPACE);
        EXPECT_EQ(Glyph(record, '?', GLYPH_BIDI).Real(), BIDI_NEUTRAL);
        EXPECT_EQ(Glyph(record, 0x416, GLYPH_BIDI).Real(), BIDI_LTR);
    }
}

TEST_F(FontImportTest, TheDrawFontIsPutBackAfterMeasuringTheSpace) {
    const vnl::Value sdf = Call(vnl_fn_asset_get_index, {"fnt_sdf"});
    const vnl::Value fallback = Call(vnl_fn_asset_get_index, {"ruzovazo_fallback_font"});
    // As start-up left it, and with a font chosen.
    const vnl::Value before = Call(vnl_fn_draw_get_font);
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_font_add_from_bundle, {fallback}), "");
    EXPECT_TRUE(RValue_Equal(Call(vnl_fn_draw_get_font).Raw(), before.Raw()));
    Call(vnl_fn_draw_set_font, {sdf});
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script___ruzovazo_font_add_from_bundle, {fallback}), "");
    EXPECT_TRUE(RValue_Equal(Call(vnl_fn_draw_get_font).Raw(), sdf.Raw()));
    // The record's height is the space's height in the draw font.
    Call(vnl_fn_draw_set_font, {fallback});
    EXPECT_EQ(Field(Record("ruzovazo_fallback_font"), "__height").Real(),
              Call(vnl_fn_string_height, {" "}).Real());
}

TEST_F(FontImportTest, KerningPairsAndDirectionClasses) {
    MadeInfo made;
    made.glyphs = Codes({' ', '!', '#', '0', 0x3000, 0x3041, 0x4E00, 0xFF01, 0x416, 0x5D0, 0x915, 0x200F});
    MadeGlyph v{'V'};
    // Pairs with the first character 0 or below are dropped; an odd last
    // element is no pair.
    v.kerning = {'A', -2, 0, 5, -3, 7, 'T', 1.5, 66};
    made.glyphs.push_back(v);
    MadeGlyph w{'W'};  // no kerning member
    made.glyphs.push_back(w);
    ASSERT_EQ(AddFromInfo("fnt_hand", Info(made)), "");
    const vnl::Value record = Record("fnt_hand");
    EXPECT_EQ(Call(vnl_fn_ds_map_size, {Field(record, "__kerning_map")}).Int(), 2);
    EXPECT_EQ(Kerning(record, 'A', 'V').Real(), -2);
    EXPECT_EQ(Kerning(record, 'T', 'V').Real(), 1.5);
    const struct {
        int32_t code;
        int32_t bidi;
    } classes[] = {
        {' ', BIDI_SPACE},      {'!', BIDI_NEUTRAL},    {'#', BIDI_LTR},     {'0', BIDI_LTR},
        {0x3000, BIDI_NEUTRAL},  // the ideographic space by the first range, not the table
        {0x3041, BIDI_CJK},     {0x4E00, BIDI_CJK},     {0xFF01, BIDI_NEUTRAL}, {0x416, BIDI_LTR},
        {0x5D0, BIDI_RTL},      {0x915, BIDI_DEVANAGARI}, {0x200F, BIDI_RTL}, {'V', BIDI_LTR},
    };
    for (const auto& c : classes) EXPECT_EQ(Glyph(record, c.code, GLYPH_BIDI).Real(), c.bidi) << c.code;
}

TEST_F(FontImportTest, EachGlyphKeepsItsOwnOffsetAndCountsTheFontsLineSpacing) {
    // Tight glyph images as the game's fonts have them (ascender offset 3):
    // "A" from 2 below the line's top, "p" from 6 reaching 19, "." from 14,
    // "W" described without an offset; the space without an image, or (as
    // in fonts whose images are as tall as the line) 18 high.
    const auto glyphs = [](double spaceHeight, double spread) {
        return std::vector<MadeGlyph>{
            MadeGlyph{' ', 1, 2, 0, spaceHeight, 6, 0, {}, 0.0},
            MadeGlyph{'A', 1, 2, 8 + 2 * spread, 14 + 2 * spread, 10, 1, {}, 2.0},
            MadeGlyph{'p', 1, 2, 8 + 2 * spread, 13 + 2 * spread, 10, 1, {}, 6.0},
            MadeGlyph{'.', 1, 2, 2 + 2 * spread, 2 + 2 * spread, 5, 1, {}, 14.0},
            MadeGlyph{'W', 1, 2, 8 + 2 * spread, 14 + 2 * spread, 10, 1},
        };
    };
    const struct {
        const char* name;
        double spread;
        double spaceHeight;
        vnl::Value measured;  // the caller's line spacing
        double line;
    } cases[] = {
        {"fnt_tight", 0, 0, 20.0, 20},
        {"fnt_tight_sdf", 2, 0, 20.0, 20},
        // Without a measured spacing: the space's lower edge, or the
        // lowest glyph's when the space has no image.
        {"fnt_tall_space", 0, 18, vnl::Value(), 18},
        {"fnt_lowest", 0, 0, vnl::Value(), 19},
        {"fnt_lowest_sdf", 2, 0, vnl::Value(), 19},
        {"fnt_not_a_number", 0, 0, "tall", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MadeInfo made;
        made.size = 10;
        made.ascenderOffset = 3;
        made.sdf = c.spread > 0;
        made.spread = c.spread;
        made.glyphs = glyphs(c.spaceHeight, c.spread);
        ASSERT_EQ(AddFromInfo(c.name, Info(made), c.measured), "");
        const vnl::Value record = Record(c.name);
        EXPECT_EQ(Field(record, "__height").Real(), c.line);
        const struct {
            int32_t code;
            double yoffset, height;
        } expected[] = {{'A', 2, 14}, {'p', 6, 13}, {'.', 14, 2}, {'W', 0, 14}, {' ', 0, c.spaceHeight}};
        for (const auto& e : expected) {
            EXPECT_EQ(Glyph(record, e.code, GLYPH_Y_OFFSET).Real(), e.yoffset - c.spread - 3) << char(e.code);
            EXPECT_EQ(Glyph(record, e.code, GLYPH_HEIGHT).Real(), e.code == ' ' ? e.height : e.height + 2 * c.spread)
                << char(e.code);
            EXPECT_EQ(Glyph(record, e.code, GLYPH_FONT_HEIGHT).Real(), c.line) << char(e.code);
        }
    }
}

TEST_F(FontImportTest, KrutidevGlyphsMoveAboveThePlaneButWhitespace) {
    MadeInfo made;
    made.glyphs = Codes({' ', '!'});
    MadeGlyph a{'A'};
    a.kerning = {'B', 4};
    made.glyphs.push_back(a);
    ASSERT_EQ(AddFromInfo("fnt_kruti", Info(made), vnl::Value(), true), "");
    const vnl::Value record = Record("fnt_kruti");
    EXPECT_TRUE(Field(record, "__is_krutidev").Bool());
    EXPECT_EQ(Glyph(record, ' ', GLYPH_BIDI).Real(), BIDI_SPACE);
    EXPECT_EQ(Glyph(record, ' ', GLYPH_UNICODE).Real(), ' ');
    for (int32_t code : {'!', 'A'}) {
        EXPECT_EQ(Glyph(record, code + 0xFFFF, GLYPH_BIDI).Real(), BIDI_DEVANAGARI);
        EXPECT_EQ(Glyph(record, code + 0xFFFF, GLYPH_UNICODE).Real(), code + 0xFFFF);
    }
    EXPECT_FALSE(Call(vnl_fn_ds_map_exists, {Field(record, "__glyphs_map"), 'A'}).Bool());
    // The pair's key from the shifted code point's low 16 bits.
    EXPECT_EQ(Kerning(record, 'B', 'A' + 0xFFFF).Real(), 4);
}

TEST_F(FontImportTest, AscenderEstimateAndScalingFixWithTheirWarnings) {
    const struct {
        const char* name;
        double size, ascender, spaceHeight;
        double scale;  // applied by the fix
        const char* warning;  // "" none
        double measured = -1;  // the caller's space height (-1: none)
    } cases[] = {
        {"fnt_estimate", 15, 0, 15, 1,
         "RedoveruVA: Warning! Font \"fnt_estimate\" has an invalid ascender (value is less than or equal to 0). "
         "Estimated a value of 20"},
        {"fnt_double", 24, 16, 12, 2,
         "RedoveruVA: Warning! Font \"fnt_double\" may have been scaled during compilation (font size = 24, space "
         "height = 12, scaling factor = 2). Check that the font is rendering correctly. If it is not, try setting "
         "RUZOVAZO_ATTEMPT_FONT_SCALING_FIX to <false>"},
        {"fnt_rounded_up", 24, 16, 20, 2,
         "RedoveruVA: Warning! Font \"fnt_rounded_up\" may have been scaled during compilation (font size = 24, "
         "space height = 20, scaling factor = 1.2000). Check that the font is rendering correctly. If it is not, try "
         "setting RUZOVAZO_ATTEMPT_FONT_SCALING_FIX to <false>"},
        {"fnt_exact", 20, 16, 20, 1, ""},
        {"fnt_smaller", 10, 16, 20, 1, ""},
        // A space without an image: the line reaches the lowest glyph (14).
        {"fnt_flat_space", 20, 16, 0, 2,
         "RedoveruVA: Warning! Font \"fnt_flat_space\" may have been scaled during compilation (font size = 20, "
         "space height = 14, scaling factor = 1.4286). Check that the font is rendering correctly. If it is not, try "
         "setting RUZOVAZO_ATTEMPT_FONT_SCALING_FIX to <false>"},
        // A measured space height stands for the glyph's (a sliver of 1 in
        // a font drawn without anti-aliasing).
        {"fnt_mono", 32, 16, 1, 1, "", 38},
        {"fnt_measured_small", 24, 16, 24, 2,
         "RedoveruVA: Warning! Font \"fnt_measured_small\" may have been scaled during compilation (font size = 24, "
         "space height = 12, scaling factor = 2). Check that the font is rendering correctly. If it is not, try "
         "setting RUZOVAZO_ATTEMPT_FONT_SCALING_FIX to <false>",
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MadeInfo made;
        made.size = c.size;
        made.ascender = c.ascender;
        made.ascenderOffset = 3;
        made.glyphs = {MadeGlyph{' ', 1, 2, 0, c.spaceHeight, 6, 0}, MadeGlyph{'A'}};
        const size_t before = Log().size();
        const vnl::Value measured = c.measured >= 0 ? vnl::Value(c.measured) : vnl::Value();
        ASSERT_EQ(AddFromInfo(c.name, Info(made), measured), "");
        const std::string log = Log().substr(before);
        if (*c.warning) {
            EXPECT_NE(log.find(std::string(c.warning) + "\n"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("Warning!"), std::string::npos) << log;
        }
        const vnl::Value record = Record(c.name);
        const double ascender = c.ascender > 0 ? c.ascender : 20;
        EXPECT_EQ(Field(record, "__scale").Real(), c.scale);
        EXPECT_EQ(Field(record, "__ascender").Real(), ascender * c.scale);
        EXPECT_EQ(Field(record, "__ascender_offset").Real(), 3 * c.scale);
        const double line = c.measured >= 0 ? c.measured : c.spaceHeight > 0 ? c.spaceHeight : 14;
        EXPECT_EQ(Field(record, "__height").Real(), line * c.scale);
        EXPECT_EQ(Glyph(record, 'A', GLYPH_WIDTH).Real(), 8 * c.scale);
        EXPECT_EQ(Glyph(record, 'A', GLYPH_SEPARATION).Real(), 10 * c.scale);
        EXPECT_EQ(Glyph(record, 'A', GLYPH_Y_OFFSET).Real(), -3 * c.scale);
        EXPECT_EQ(Glyph(record, 'A', GLYPH_SCALE).Real(), c.scale);
    }
    // A space height given by the caller becomes the font's height.
    MadeInfo made;
    made.size = 14;
    made.glyphs = Codes({' ', 'A'});
    ASSERT_EQ(AddFromInfo("fnt_measured", Info(made), 23.0), "");
    EXPECT_EQ(Field(Record("fnt_measured"), "__height").Real(), 23);
}

TEST_F(FontImportTest, ReplacementGlyphAndTextureWarnings) {
    MadeInfo made;
    made.glyphs = Codes({' ', 'A'});
    ASSERT_EQ(AddFromInfo("fnt_twice", Info(made)), "");
    const vnl::Value first = Record("fnt_twice");
    const int32_t grids = LiveGrids(), maps = LiveMaps();

    // Again under the same name, with one glyph member that is no struct.
    const vnl::Value info = Info(made);
    Set(Field(info, "glyphs"), "B", 5.0);
    const size_t before = Log().size();
    ASSERT_EQ(AddFromInfo("fnt_twice", info), "");
    const std::string log = Log().substr(before);
    EXPECT_NE(log.find("RedoveruVA: Warning! A font for \"fnt_twice\" has already been added. Destroying the old font "
                       "and creating a new one\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("RedoveruVA: Warning! Failed to access glyph data for char \"B\" in font \"fnt_twice\"\n"),
              std::string::npos)
        << log;
    const vnl::Value second = Record("fnt_twice");
    EXPECT_NE(second.Object(), first.Object());
    EXPECT_EQ(LiveGrids(), grids) << "the old record was destroyed";
    EXPECT_EQ(LiveMaps(), maps);
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(second)}).Int(), 2) << "the bad member is left out";

    // A texture of a group that is not loaded and that answers with size 1:
    // the coordinates stay texel positions until the texture is ready.
    made.texture = 12345.0;
    const size_t beforeTexture = Log().size();
    ASSERT_EQ(AddFromInfo("fnt_waiting", Info(made), vnl::Value(), false, "grp_not_loaded"), "");
    EXPECT_NE(Log().substr(beforeTexture).find("RedoveruVA: Font \"fnt_waiting\" texture not ready, possibly a "
                                               "dynamic texture\n"),
              std::string::npos)
        << Log().substr(beforeTexture);
    const vnl::Value waiting = Record("fnt_waiting");
    EXPECT_FALSE(Field(waiting, "__texels_valid").Bool());
    EXPECT_FALSE(Glyph(waiting, 'A', GLYPH_UVS_VALID).Bool());
    EXPECT_EQ(Glyph(waiting, 'A', GLYPH_U0).Real(), 1);
    EXPECT_EQ(Glyph(waiting, 'A', GLYPH_U1).Real(), 9);
    EXPECT_EQ(Glyph(waiting, 'A', GLYPH_V0).Real(), 2);
    EXPECT_EQ(Glyph(waiting, 'A', GLYPH_V1).Real(), 16);
    // The same texture with no group named counts as ready.
    ASSERT_EQ(AddFromInfo("fnt_no_group", Info(made)), "");
    EXPECT_TRUE(Field(Record("fnt_no_group"), "__texels_valid").Bool());
}

TEST_F(FontImportTest, AFontThatCannotBeReadEndsTheGame) {
    MadeInfo made;
    made.glyphs = Codes({'A', 'B'});
    const size_t before = Log().size();
    EXPECT_EQ(AddFromInfo("fnt_no_space", Info(made)),
              Fatal("There was an error whilst reading \"fnt_no_space\"\nPlease reimport the font into Vandrel and "
                    "reset character ranges\nIf this issue persists, please report it"));
    // The error itself is traced first.
    const std::string log = Log().substr(before);
    const size_t traced = log.find("RedoveruVA: ");
    const size_t fatal = log.find("Zeroruru Zavuri 9.7.3.3: There was an error whilst reading");
    EXPECT_NE(traced, std::string::npos) << log;
    EXPECT_LT(traced, fatal);

    // A glyph member of the wrong kind inside a glyph struct fails the same way.
    MadeInfo bad;
    bad.glyphs = Codes({' '});
    const vnl::Value info = Info(bad);
    Set(Call(vnl_fn_struct_get, {Field(info, "glyphs"), "g32"}), "w", "wide");
    EXPECT_NE(AddFromInfo("fnt_bad_width", info).find("There was an error whilst reading \"fnt_bad_width\""),
              std::string::npos);
}

}  // namespace font_import_test
