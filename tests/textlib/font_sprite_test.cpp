// Sprite fonts: the record built from an engine sprite font (glyph geometry
// in proportional and fixed modes, the three space widths, a negative
// separation, texture coordinates and materials per frame, the direction
// classes with the CJK ranges and the Krutidev shift), its two registry
// names, the height of a font without a space, and the replacement of a
// sprite font, which leaves no name leading to the freed record.
#include <string>
#include <tuple>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_sprite_test {

using namespace font_test_support;
using namespace textlib;
using namespace textlib_fixture;

// Adds sprite fonts through the library and reads the resulting records back, checking them
// against the fixture's frame table and against what the engine answers for the same sprite. A
// test adds a font, fetches its record from the registry by the sprite's name, and follows the
// record's glyph map to a column of its glyph grid. Adding the same sprite again replaces the
// record, so it has to be fetched anew after each add.
VNL_FUNC(font_get_name);
VNL_FUNC(sprite_get_uvs);

// Kind numbers for Exists. Maps and grids live in separate handle tables, so one number can be
// live as a map and dead as a grid; a handle means something only together with its kind.
constexpr int32_t kGrid = 5;
constexpr int32_t kMap = 1;

class FontSpriteTest : public FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        textlib_fixture::FixtureOptions options;
        options.spriteFonts = true;
        ASSERT_TRUE(Start(options));
    }
    vnl::Value Sprite(const char* name = "spr_glyphs") { return Call(vnl_fn_asset_get_index, {name}); }
    // __ruzovazo_font_add_sprite_ext(sprite, map, proportional, separation).
    vnl::Value AddExt(const char* map, bool proportional, double separation, const char* sprite = "spr_glyphs") {
        return Call(vnl_self_vnl_Script___ruzovazo_font_add_sprite_ext, {Sprite(sprite), map, proportional, separation});
    }
    // Goes through Glyph, so the code must be the key the record stores (in a Krutidev font the
    // shifted one); a code with no glyph fails the test there.
    double Real(const vnl::Value& record, double code, int32_t row) { return Glyph(record, code, row).Real(); }
};

TEST_F(FontSpriteTest, GlyphsTakeTheirFramesGeometryInBothModes) {
    // The engine's glyph list names each glyph's frame (checked here, since
    // the record relies on it): A frame 0, B frame 1, C frame 2, the
    // appended space frame 3.
    const vnl::Value font = AddExt("ABC", true, 2);
    const vnl::Value glyphs = Field(Call(vnl_fn_font_get_info, {font}), "glyphs");
    const char* chars[] = {"A", "B", "C", " "};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(Field(Field(glyphs, chars[i]), "char").Real(), i) << chars[i];

    // Separation is added as it is, so with -1 a glyph advances by one less than its width.
    const struct {
        bool proportional;
        double separation;
    } modes[] = {{true, 2}, {false, 2}, {true, -1}, {false, -1}};
    for (const auto& mode : modes) {
        SCOPED_TRACE(testing::Message() << "proportional " << mode.proportional << ", separation " << mode.separation);
        const vnl::Value engineFont = AddExt("ABC", mode.proportional, mode.separation);
        const vnl::Value record = Record("spr_glyphs");
        // Both registry names must lead to one and the same record object, not to two equal ones.
        EXPECT_EQ(Record(Call(vnl_fn_font_get_name, {engineFont}).Text().c_str()).Object(), record.Object());
        EXPECT_TRUE(Field(record, "__from_bundle").IsUndefined());
        EXPECT_EQ(Field(record, "__render_type").Real(), 0);
        EXPECT_TRUE(Field(record, "__texels_valid").Bool());
        EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(record)}).Int(), 4);
        for (int32_t frame = 0; frame < 3; ++frame) {
            const double code = 'A' + frame;
            const textlib_fixture::GlyphFrame& image = kGlyphFrames[frame];
            SCOPED_TRACE(char(code));
            EXPECT_EQ(Glyph(record, code, GLYPH_CHARACTER).Text(), std::string(1, char(code)));
            EXPECT_EQ(Real(record, code, GLYPH_BIDI), BIDI_LTR);
            // Proportional mode drops the empty margin left of the image; fixed mode keeps it, so
            // that the image stays where it lies in the sprite's cell.
            EXPECT_EQ(Real(record, code, GLYPH_X_OFFSET),
                      mode.proportional ? -kGlyphOriginX : image.left - kGlyphOriginX);
            EXPECT_EQ(Real(record, code, GLYPH_Y_OFFSET), image.top - kGlyphOriginY);
            EXPECT_EQ(Real(record, code, GLYPH_WIDTH), image.width);
            EXPECT_EQ(Real(record, code, GLYPH_HEIGHT), image.height);
            EXPECT_EQ(Real(record, code, GLYPH_FONT_HEIGHT), kGlyphHeight);
            // A frame 5 wide with separation 2 advances by 7 in proportional mode, while in fixed
            // mode each frame advances by the sprite's full width plus 2.
            EXPECT_EQ(Real(record, code, GLYPH_SEPARATION),
                      (mode.proportional ? image.width : kGlyphWidth) + mode.separation);
            // The left offset undoes the margin held in the x offset: in fixed mode (left -
            // origin) + (-left) gives -origin, the same sum as in proportional mode.
            EXPECT_EQ(Real(record, code, GLYPH_LEFT_OFFSET), mode.proportional ? 0.0 : -image.left);
            EXPECT_EQ(Real(record, code, GLYPH_SCALE), 1);
            EXPECT_TRUE(Glyph(record, code, GLYPH_UVS_VALID).Bool());
            EXPECT_EQ(Glyph(record, code, GLYPH_MATERIAL).Object(),
                      Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {Sprite(), frame}).Object());
            const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {Sprite(), frame});
            const int32_t rows[] = {GLYPH_U0, GLYPH_V0, GLYPH_U1, GLYPH_V1};
            for (int32_t k = 0; k < 4; ++k) EXPECT_EQ(Real(record, code, rows[k]), vnl::Index(uvs, k).Real()) << k;
        }
        EXPECT_EQ(Field(record, "__height").Real(), kGlyphHeight);
        EXPECT_EQ(Field(record, "__ascender").Real(), kGlyphHeight);
        EXPECT_EQ(Field(record, "__ascender_offset").Real(), 0);
    }
    EXPECT_EQ(Call(vnl_self_vnl_Script_ruzovazo_font_get_default).Text(), "ruzovazo_fallback_font");
}

TEST_F(FontSpriteTest, TheSpaceWidthFollowsItsFrameOrTheBoundingBox) {
    constexpr double kSeparation = 3;
    // The right edge of the bounding box is inclusive, hence the + 1: edges 2 and 9 span 9 + 1 - 2
    // = 8 pixels.
    const double bboxWidth = kGlyphBBoxRight + 1 - kGlyphBBoxLeft;
    const struct {
        const char* map;  // undefined: font_add_sprite from "A"
        bool proportional;
        double width;
        const char* why;
    } cases[] = {
        {nullptr, true, bboxWidth + kSeparation, "every frame has a character: the bounding box"},
        {"AB", true, kGlyphFrames[2].width + kSeparation, "fewer characters: the next frame's width"},
        {"A B", true, kGlyphFrames[1].width + kSeparation, "a space of its own: its frame's width"},
        {nullptr, false, kGlyphWidth + kSeparation, "fixed: the sprite's width"},
        {"AB", false, kGlyphWidth + kSeparation, "fixed: the sprite's width"},
        {"A B", false, kGlyphWidth + kSeparation, "fixed: the sprite's width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // This function takes a first code instead of a map: the three frames become 'A', 'B' and
        // 'C', which leaves no frame for the space.
        if (c.map == nullptr) {
            Call(vnl_self_vnl_Script___ruzovazo_font_add_sprite, {Sprite(), double('A'), c.proportional, kSeparation});
        } else {
            AddExt(c.map, c.proportional, kSeparation);
        }
        const vnl::Value record = Record("spr_glyphs");
        // For the space the separation is part of the width, not only of the advance: with "AB"
        // both rows hold the width of frame 2 plus 3. A letter's width row leaves the separation
        // out.
        EXPECT_EQ(Real(record, ' ', GLYPH_WIDTH), c.width);
        EXPECT_EQ(Real(record, ' ', GLYPH_SEPARATION), c.width);
        EXPECT_EQ(Real(record, ' ', GLYPH_UNICODE), ' ');
        EXPECT_EQ(Real(record, ' ', GLYPH_BIDI), BIDI_SPACE);
        EXPECT_EQ(Real(record, ' ', GLYPH_X_OFFSET), -kGlyphOriginX);
        EXPECT_EQ(Real(record, ' ', GLYPH_Y_OFFSET), -kGlyphOriginY);
        EXPECT_EQ(Real(record, ' ', GLYPH_HEIGHT), kGlyphHeight);
        EXPECT_EQ(Real(record, ' ', GLYPH_LEFT_OFFSET), 0);
        for (int32_t row : {GLYPH_U0, GLYPH_U1, GLYPH_V0, GLYPH_V1}) EXPECT_EQ(Real(record, ' ', row), 0) << row;
        // The material is that of frame 0 in each case, also for "A B", where the space is frame
        // 1.
        EXPECT_EQ(Glyph(record, ' ', GLYPH_MATERIAL).Object(),
                  Call(vnl_self_vnl_Script___ruzovazo_sprite_get_material, {Sprite(), 0.0}).Object());
        EXPECT_EQ(Field(record, "__height").Real(), kGlyphHeight);
    }
}

TEST_F(FontSpriteTest, AFontWithoutASpaceTakesTheSpritesHeight) {
    // The map's space lies past the three frames: the engine makes no glyph
    // for it and appends none.
    AddExt("ABC ", true, 0);
    const vnl::Value record = Record("spr_glyphs");
    // Asked of the map directly, because Glyph would report the missing space as a failure.
    EXPECT_FALSE(Call(vnl_fn_ds_map_exists, {Field(record, "__glyphs_map"), 32.0}).Bool());
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(record)}).Int(), 3);
    EXPECT_EQ(Field(record, "__height").Real(), kGlyphHeight);
    EXPECT_EQ(Field(record, "__ascender").Real(), kGlyphHeight);
}

TEST_F(FontSpriteTest, DirectionClassesTakeTheCjkRangesFirstAndTheKrutidevShift) {
    // `stored` is the key the record uses, after any shift, and each entry lines up with one
    // character of the map. Punctuation stays neutral even next to the CJK ranges: U+3001 and the
    // fullwidth signs are neutral, while U+3042 and U+4E00 are CJK.
    const struct {
        const char* map;
        const char* sprite;
        double stored[3];
        int32_t bidi[3];
    } cases[] = {
        {"、あ一", "spr_glyphs", {0x3001, 0x3042, 0x4E00}, {BIDI_NEUTRAL, BIDI_CJK, BIDI_CJK}},
        {"！：｛", "spr_glyphs", {0xFF01, 0xFF1A, 0xFF5B}, {BIDI_NEUTRAL, BIDI_NEUTRAL, BIDI_NEUTRAL}},
        {"A,ब", "spr_glyphs", {'A', ',', 0x092C}, {BIDI_LTR, BIDI_NEUTRAL, BIDI_DEVANAGARI}},
        // Every class but whitespace moves above the Basic Multilingual
        // Plane as Devanagari.
        {"A,ब", "spr_glyphs_krutidev", {'A' + 65535.0, ',' + 65535.0, 0x092C + 65535.0},
         {BIDI_DEVANAGARI, BIDI_DEVANAGARI, BIDI_DEVANAGARI}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.map) + " " + c.sprite);
        AddExt(c.map, true, 0, c.sprite);
        const vnl::Value record = Record(c.sprite);
        EXPECT_EQ(Field(record, "__is_krutidev").Bool(), std::string(c.sprite) == "spr_glyphs_krutidev");
        for (int32_t i = 0; i < 3; ++i) {
            // The shift moves the map key and the Unicode row together: in the Krutidev font 'A'
            // is 65 + 65535 = 65600 in both.
            EXPECT_EQ(Real(record, c.stored[i], GLYPH_UNICODE), c.stored[i]) << i;
            EXPECT_EQ(Real(record, c.stored[i], GLYPH_BIDI), c.bidi[i]) << i;
        }
        // The space is left out of the shift, so it is found under 32 in the Krutidev font too,
        // not under 65567.
        EXPECT_EQ(Real(record, ' ', GLYPH_UNICODE), ' ') << "the space keeps its code point";
        EXPECT_EQ(Real(record, ' ', GLYPH_BIDI), BIDI_SPACE);
    }
    EXPECT_EQ(Glyph(Record("spr_glyphs_krutidev"), 'A' + 65535.0, GLYPH_CHARACTER).Text(), "A");
}

TEST_F(FontSpriteTest, ReplacingASpriteFontLeavesNoNameLeadingToTheFreedRecord) {
    const vnl::Value firstFont = AddExt("ABC", true, 0);
    const std::string firstName = Call(vnl_fn_font_get_name, {firstFont}).Text();
    const vnl::Value first = Record("spr_glyphs");
    ASSERT_EQ(Record(firstName.c_str()).Object(), first.Object());
    // Read while the first record is still registered, because the checks after the second add
    // need the old handles to tell whether they were freed.
    const vnl::Value oldGrid = Grid(first), oldMap = Field(first, "__glyphs_map");
    // The baseline already includes one sprite font, so a replacement that frees what it replaces
    // leaves both counts unchanged.
    const int32_t grids = LiveGrids(), maps = LiveMaps();

    const vnl::Value secondFont = AddExt("ABC", false, 1);
    const std::string secondName = Call(vnl_fn_font_get_name, {secondFont}).Text();
    const vnl::Value second = Record("spr_glyphs");
    ASSERT_NE(second.Object(), first.Object());
    EXPECT_EQ(Record(secondName.c_str()).Object(), second.Object());
    ASSERT_EQ(LogLines("RedoveruVA: Warning! A spritefont").size(), 1u);
    EXPECT_EQ(LogLines("RedoveruVA: Warning! A spritefont").front(),
              "RedoveruVA: Warning! A spritefont for \"spr_glyphs\" has already been added. Destroying the old "
              "spritefont and creating a new one");
    // The old engine font's name is free; the old record's handles are
    // freed, or held by the new record alone; nothing else grew.
    EXPECT_FALSE(Registered(firstName.c_str()));
    EXPECT_EQ(LiveGrids(), grids);
    EXPECT_EQ(LiveMaps(), maps);
    // A freed handle number may be given out again, so a live old handle alone proves no leak. If
    // grid 7 is freed and the new record gets 7, the handles are equal and the check passes; if
    // the new record gets 8 while 7 is still live, it fails.
    for (const auto& [handle, kind, now] :
         {std::tuple{oldGrid, kGrid, Grid(second)}, std::tuple{oldMap, kMap, Field(second, "__glyphs_map")}}) {
        EXPECT_TRUE(!Exists(handle, kind) || RValue_Equal(handle.Raw(), now.Raw()));
    }
    // Deleting by the old name touches nothing of the new record.
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {firstName.c_str()});
    EXPECT_TRUE(Exists(Grid(second), kGrid));
    // Fixed mode with separation 1 gives the sprite's width plus 1. The first add was proportional
    // with separation 0, so this value can only come from the second.
    EXPECT_EQ(Real(second, 'A', GLYPH_SEPARATION), kGlyphWidth + 1);
    // Deleting the new record frees both its names.
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"spr_glyphs"});
    EXPECT_FALSE(Registered("spr_glyphs"));
    EXPECT_FALSE(Registered(secondName.c_str()));
}

}  // namespace font_sprite_test
