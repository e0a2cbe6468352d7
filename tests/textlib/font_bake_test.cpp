// Baked fonts on the null device: the core's checks in their order, the
// packing of glyph cells row by row (edges, the refused cells, a glyph wider
// than the page, empty glyphs), the glyph grid rewritten for the new page,
// one page and one material for glyphs of two textures, a font without
// glyphs, the five bakers' borders, advances and render type, the state
// left as it was found, and the page sprite owned by the fonts that hold it.
#include <string>
#include <vector>

#include "tests/textlib/font_test_support.h"

namespace font_bake_test {

using namespace font_test_support;
using namespace textlib;

// Bakes small source fonts into new ones and compares the resulting grid, page sprite and error
// texts with values worked out by hand. Source builds a font with chosen glyph sizes, Bake runs
// the bake script and returns its error text, and PageRect turns a baked glyph's texture
// coordinates back into page pixels. An empty text means the bake went through, and the tests
// check that before they read the new font's record. Fonts stay registered under their names
// within a test, and a taken name is refused, so repeated bakes number their names.
VNL_FUNC(gpu_get_blendenable);
VNL_FUNC(is_struct);
VNL_FUNC(gpu_get_tex_filter);
VNL_FUNC(gpu_set_tex_filter);
VNL_FUNC(shader_current);
VNL_FUNC(sprite_exists);
VNL_FUNC(sprite_get_height);
VNL_FUNC(sprite_get_uvs);
VNL_FUNC(sprite_get_width);
VNL_FUNC(surface_create);
VNL_FUNC(surface_free);
VNL_FUNC(surface_get_target);
VNL_FUNC(surface_get_texture);

// A glyph's size in the source font, before any gap or border is added.
struct Size {
    double w, h;
};

// Where a glyph's cell landed on the page, in page pixels.
struct Placed {
    // The top left corner of the cell. The right and bottom edges are worked out from the glyph's
    // size.
    double x, y;
};

class FontBakeTest : public FontRun {
protected:
    void SetUp() override {
        FontRun::SetUp();
        textlib_fixture::FixtureOptions options;
        // Has to be set before Start, which takes the options as they are at that moment.
        options.bakeShaders = true;
        ASSERT_TRUE(Start(options));
    }

    // The fallback font's glyph material, on the fixture's font texture.
    vnl::Value FontMaterial() { return Glyph(Record("ruzovazo_fallback_font"), 'A', GLYPH_MATERIAL); }

    // A source font of glyphs of the sizes, in that column order, under code
    // points from "A" on, each offset (1, 2), advancing 10 in a line 20 high.
    vnl::Value Source(const char* name, const std::vector<Size>& sizes) {
        // The grid gets one column per size, so the loop below fills each column exactly once.
        const vnl::Value record = NewFont(name, int32_t(sizes.size()));
        const vnl::Value grid = Grid(record);
        const vnl::Value material = FontMaterial();
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int32_t column = int32_t(i);
            // Column and code point rise together: column 0 is "A" (65), column 2 is "C" (67).
            const double code = 'A' + double(i);
            const std::vector<std::pair<int32_t, vnl::Value>> cells = {
                {GLYPH_CHARACTER, std::string(1, char('A' + i)).c_str()},
                {GLYPH_UNICODE, code},
                {GLYPH_BIDI, 4.0},
                {GLYPH_X_OFFSET, 1.0},
                {GLYPH_Y_OFFSET, 2.0},
                {GLYPH_WIDTH, sizes[i].w},
                {GLYPH_HEIGHT, sizes[i].h},
                {GLYPH_FONT_HEIGHT, 20.0},
                {GLYPH_SEPARATION, 10.0},
                {GLYPH_LEFT_OFFSET, 1.0},
                {GLYPH_SCALE, 1.0},
                {GLYPH_MATERIAL, material},
                {GLYPH_U0, 0.0},
                {GLYPH_U1, 0.01},
                {GLYPH_V0, 0.0},
                {GLYPH_V1, 0.02},
                {GLYPH_UVS_VALID, true},
            };
            // A glyph is a column of the grid and its properties are the rows, so the column comes
            // first.
            for (const auto& [row, value] : cells) Call(vnl_fn_ds_grid_set, {grid, column, row, value});
            // The map leads from code point to column and must agree with the grid, or a look-up
            // by character would read another glyph's cells.
            Call(vnl_fn_ds_map_set, {Field(record, "__glyphs_map"), code, column});
        }
        return record;
    }

    // ruzovazo_font_bake_shader through the text shader (any program will
    // do for the packing), answering the caught message.
    std::string Bake(const char* source, const char* made, double size, double gap = 2, double left = 1,
                     double top = 1, double right = 1, double bottom = 1, double advance = 1,
                     const vnl::Value& bilinear = vnl::Value(), const vnl::Value& effects = vnl::Value()) {
        // The script takes the page size next to last, after the bilinear flag, while this helper
        // takes it third so that the rest can keep defaults. The defaults are gap 2, borders of 1
        // and one extra pixel of advance.
        return CallCaught(vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                          {source, made, TextShader(), gap, left, top, right, bottom, advance, bilinear, size,
                           effects});
    }

    // Glyph column `column` of the record's grid.
    vnl::Value Column(const vnl::Value& record, int32_t column, int32_t row) {
        // Reads by column number, without going through the character map, which suits checks on
        // packing order.
        return Call(vnl_fn_ds_grid_get, {Grid(record), column, row});
    }

    // The page rectangle of a baked glyph, back from its texture coordinates.
    std::vector<double> PageRect(const vnl::Value& record, int32_t column, double size) {
        // The page sprite may fill just part of its texture, so glyph coordinates are first made
        // relative to the sprite's own rectangle and then scaled by the page size. If the sprite
        // spans 0 to 0.5 on a 64 page, a coordinate of 0.25 gives 0.25 / 0.5 * 64 = 32.
        const vnl::Value uvs = Call(vnl_fn_sprite_get_uvs, {Field(record, "__source_sprite"), 0});
        const double su0 = vnl::Index(uvs, 0).Real(), sv0 = vnl::Index(uvs, 1).Real();
        const double su = vnl::Index(uvs, 2).Real() - su0, sv = vnl::Index(uvs, 3).Real() - sv0;
        return {(Column(record, column, GLYPH_U0).Real() - su0) / su * size,
                (Column(record, column, GLYPH_V0).Real() - sv0) / sv * size,
                (Column(record, column, GLYPH_U1).Real() - su0) / su * size,
                (Column(record, column, GLYPH_V1).Real() - sv0) / sv * size};
    }

    static void ExpectRect(const std::vector<double>& rect, const std::vector<double>& expected) {
        // Edges come in the order left, top, right, bottom. The tolerance absorbs rounding from
        // the trip through texture coordinates.
        for (size_t k = 0; k < 4; ++k) EXPECT_NEAR(rect[k], expected[k], 1e-6) << "edge " << k;
    }

    static std::string NoSpace(double size) {
        // Cut to an integer first, so the text reads "48x48" and carries no decimals.
        const std::string n = std::to_string(int(size));
        return Fatal("No space left on " + n + "x" + n + " texture page\nPlease increase the size of the texture page");
    }
};

TEST_F(FontBakeTest, TheSevenChecksStopInTheirOrder) {
    // The third argument sets the render type that the checks look at: 1 is refused as having
    // effects, 2 as an SDF font.
    NewFont("fnt_effects", 0, 1.0);
    NewFont("fnt_sdf", 0, 2.0);
    NewFont("fnt_taken", 0);
    const std::string datatype = Fatal("Fonts should be specified using their name as a string.\n(Input was an invalid datatype)");
    // Several rows break two rules at once, and the expected message shows which check comes
    // first. "fnt_same" is not registered, yet the shared name is reported and not the missing
    // font. "fnt_effects" into "fnt_taken" reports the effects before the taken name.
    const struct {
        vnl::Value source, made;
        std::string message;
    } cases[] = {
        {1.0, "fnt_new", datatype},
        {"ruzovazo_fallback_font", vnl::Value(), datatype},
        {vnl::Value(), "fnt_effects", datatype},  // the type before anything else
        {"fnt_same", "fnt_same", Fatal("Source font and new font cannot share the same name")},
        {"fnt_missing", "fnt_new",
         Fatal("Source font \"fnt_missing\" not found\n\"fnt_new\" will not be available")},
        {"fnt_effects", "fnt_new", Fatal("Source font cannot already have effects baked into it")},
        {"fnt_sdf", "fnt_new", Fatal("Source font cannot be an SDF font")},
        {"fnt_effects", "fnt_taken", Fatal("Source font cannot already have effects baked into it")},
        {"ruzovazo_fallback_font", "fnt_taken", Fatal("A font called \"fnt_taken\" already exists")},
    };
    for (const auto& c : cases) {
        // Called directly and not through Bake, because some rows pass a number or undefined where
        // Bake accepts only text.
        EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_bake_shader,
                             {c.source, c.made, TextShader(), 2.0, 1.0, 1.0, 1.0, 1.0, 1.0, vnl::Value(), 64.0,
                              vnl::Value()}),
                  c.message)
            << c.source.Text() << " -> " << c.made.Text();
    }
    // A refused bake must not leave a half-made font under the new name.
    EXPECT_FALSE(Registered("fnt_new"));
}

TEST_F(FontBakeTest, CellsArePackedRowByRow) {
    // Cells are the glyph plus gap 2 and borders 1 a side: 12 by 18 for 8 by
    // 14. `placed` empty: the bake is refused with no room on the page.
    const struct {
        const char* what;
        double size;
        std::vector<Size> glyphs;
        // A cell wraps when its right edge reaches the page width, not just when it passes it. On
        // a 48 page the fourth cell of 12 would end at 36 + 12 = 48, so it moves to x 0, y 18. In
        // the tallest-cell row the third cell is 34 wide and 24 + 34 = 58 wraps it to y 24, below
        // the 24 high first cell; the fourth ends at 34 + 12 = 46 and stays beside it.
        std::vector<Placed> placed;
    } cases[] = {
        {"side by side", 64, {{8, 14}, {8, 14}, {8, 14}}, {{0, 0}, {12, 0}, {24, 0}}},
        {"a cell reaching the right edge wraps", 48, {{8, 14}, {8, 14}, {8, 14}, {8, 14}, {8, 14}},
         {{0, 0}, {12, 0}, {24, 0}, {0, 18}, {12, 18}}},
        {"the next row starts under the tallest cell", 48, {{8, 20}, {8, 14}, {30, 14}, {8, 14}},
         {{0, 0}, {12, 0}, {0, 24}, {34, 24}}},
        {"a glyph wider than the page is placed at the row's start", 48, {{60, 14}, {8, 14}},
         {{0, 0}, {0, 18}}},
        {"glyphs without size take gap and borders", 64, {{0, 0}, {8, 14}, {0, 14}}, {{0, 0}, {4, 0}, {16, 0}}},
        {"a cell reaching the bottom edge", 48, {{8, 44}}, {}},
        {"a wrapped cell past the bottom edge", 48, {{8, 14}, {30, 14}, {8, 26}}, {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = "fnt_source_" + std::to_string(n);
        // The counter moves on here, after the source name has used it, so both names of a case
        // carry the same number.
        const std::string made = "fnt_made_" + std::to_string(n++);
        Source(source.c_str(), c.glyphs);
        const std::string message = Bake(source.c_str(), made.c_str(), c.size);
        // The bottom edge is as strict as the right one. A glyph 44 high makes a cell of 48, which
        // already fails on a 48 page. In the last case the third glyph wraps to y 18, and 18 + 30
        // = 48 fails too.
        if (c.placed.empty()) {
            EXPECT_EQ(message, NoSpace(c.size));
            continue;
        }
        ASSERT_EQ(message, "");
        const vnl::Value record = Record(made.c_str());
        for (size_t i = 0; i < c.placed.size(); ++i) {
            SCOPED_TRACE(i);
            // The rectangle covers the glyph and its borders but not the gap: an 8 wide glyph
            // shows 10 pixels while the next cell starts 12 further on.
            ExpectRect(PageRect(record, int32_t(i), c.size),
                       {c.placed[i].x, c.placed[i].y, c.placed[i].x + c.glyphs[i].w + 2,
                        c.placed[i].y + c.glyphs[i].h + 2});
        }
    }
}

TEST_F(FontBakeTest, TheNewGridDescribesTheBakedPage) {
    const vnl::Value source = Source("fnt_source", {{8, 14}, {6, 10}});
    // The four borders all differ (left 1, top 2, right 3, bottom 4) and the advance is 5, so two
    // swapped arguments would show up in the numbers below.
    ASSERT_EQ(Bake("fnt_source", "fnt_baked", 128, 2, 1, 2, 3, 4, 5, true), "");
    const vnl::Value baked = Record("fnt_baked");
    ASSERT_TRUE(Call(vnl_fn_is_struct, {baked}).Bool());
    EXPECT_EQ(Field(baked, "__name").Text(), "fnt_baked");
    EXPECT_TRUE(Field(baked, "__runtime").Bool());
    EXPECT_TRUE(Field(baked, "__bilinear").Bool());
    EXPECT_EQ(Field(baked, "__render_type").Real(), 0) << "the source's, without the effects flag";
    // The two fonts hold the same map handle, so a change to the pairs of one is seen by the
    // other.
    EXPECT_EQ(Field(baked, "__kerning_map").Real(), Field(source, "__kerning_map").Real()) << "shared pairs";
    const vnl::Value sprite = Field(baked, "__source_sprite");
    ASSERT_TRUE(Call(vnl_fn_sprite_exists, {sprite}).Bool());
    EXPECT_EQ(Call(vnl_fn_sprite_get_width, {sprite}).Real(), 128);
    EXPECT_EQ(Call(vnl_fn_sprite_get_height, {sprite}).Real(), 128);

    const vnl::Value material = Column(baked, 0, GLYPH_MATERIAL);
    EXPECT_EQ(Field(material, "__render_type").Real(), 0);
    EXPECT_TRUE(Field(material, "__bilinear").Bool());
    EXPECT_EQ(Field(material, "__debug_font_name").Text(), "fnt_baked");
    for (int32_t column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        const double w = column == 0 ? 8 : 6, h = column == 0 ? 14 : 10;
        EXPECT_EQ(Column(baked, column, GLYPH_MATERIAL).Object(), material.Object());
        // Offsets shrink by the left and top borders, sizes grow by both borders of their axis: 1
        // + 3 = 4 across and 2 + 4 = 6 down. The line height becomes 20 + 6 = 26 and the advance
        // 10 + 5 = 15, while left offset, scale and code point are carried over.
        const struct {
            int32_t row;
            double value;
        } rows[] = {{GLYPH_X_OFFSET, 1 - 1}, {GLYPH_Y_OFFSET, 2 - 2}, {GLYPH_WIDTH, w + 4},
                    {GLYPH_HEIGHT, h + 6},   {GLYPH_FONT_HEIGHT, 26},  {GLYPH_SEPARATION, 15},
                    {GLYPH_LEFT_OFFSET, 1},  {GLYPH_SCALE, 1},        {GLYPH_UNICODE, double('A' + column)}};
        for (const auto& r : rows) EXPECT_EQ(Column(baked, column, r.row).Real(), r.value) << "row " << r.row;
        EXPECT_TRUE(Column(baked, column, GLYPH_UVS_VALID).Bool());
        // The source keeps its own grid.
        EXPECT_EQ(Column(source, column, GLYPH_WIDTH).Real(), w);
    }
    // Cells of 8 + 2 + 4 and 6 + 2 + 4 wide.
    ExpectRect(PageRect(baked, 0, 128), {0, 0, 12, 20});
    // The second cell starts at 14, the full width of the first one with its gap. It ends at 14 +
    // 6 + 4 = 24 and is 10 + 6 = 16 high.
    ExpectRect(PageRect(baked, 1, 128), {14, 0, 24, 16});
    EXPECT_EQ(Call(vnl_fn_ds_map_find_value, {Field(baked, "__glyphs_map"), 'B'}).Real(), 1);
}

TEST_F(FontBakeTest, GlyphsOfTwoTexturesShareOnePageAndOneMaterial) {
    const vnl::Value source = Source("fnt_two", {{8, 14}, {8, 14}, {8, 14}});
    const vnl::Value surface = Call(vnl_fn_surface_create, {32, 32});
    const vnl::Value other = Call(vnl_self_vnl_Script___ruzovazo_get_material,
                                  {"surface", Call(vnl_fn_surface_get_texture, {surface}), 0, vnl::Value(),
                                   vnl::Value(), vnl::Value()});
    // Gives the middle glyph a material of its own, so the source changes texture twice along its
    // columns.
    Call(vnl_fn_ds_grid_set, {Grid(source), 1, int32_t(GLYPH_MATERIAL), other});
    // Without this the test could pass with a single texture and prove nothing.
    ASSERT_NE(Column(source, 0, GLYPH_MATERIAL).Object(), other.Object());
    ASSERT_EQ(Bake("fnt_two", "fnt_two_baked", 64), "");
    const vnl::Value baked = Record("fnt_two_baked");
    const vnl::Value material = Column(baked, 0, GLYPH_MATERIAL);
    for (int32_t column = 1; column < 3; ++column)
        EXPECT_EQ(Column(baked, column, GLYPH_MATERIAL).Object(), material.Object());
    // Packed in column order whatever the texture.
    ExpectRect(PageRect(baked, 1, 64), {12, 0, 22, 16});
    ExpectRect(PageRect(baked, 2, 64), {24, 0, 34, 16});
    // Freed last, since the bake draws the middle glyph from this surface's texture.
    Call(vnl_fn_surface_free, {surface});
}

TEST_F(FontBakeTest, AFontWithoutGlyphsGetsAnEmptyPage) {
    NewFont("fnt_empty", 0);
    ASSERT_EQ(Bake("fnt_empty", "fnt_empty_baked", 256), "");
    const vnl::Value baked = Record("fnt_empty_baked");
    // The grid has no columns, yet the page sprite is still made at the full size asked for.
    EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Grid(baked)}).Real(), 0);
    EXPECT_EQ(Call(vnl_fn_sprite_get_width, {Field(baked, "__source_sprite")}).Real(), 256);
}

TEST_F(FontBakeTest, TheBakersBordersAdvancesAndRenderType) {
    // The fallback font's "A": 8 by 14 at offset (1, 3), advancing 10.
    const vnl::Value source = Record("ruzovazo_fallback_font");
    // The measures are read from the source font, so the checks below are differences and hold if
    // the fixture's glyph changes.
    const double x = Glyph(source, 'A', GLYPH_X_OFFSET).Real(), y = Glyph(source, 'A', GLYPH_Y_OFFSET).Real();
    const double w = Glyph(source, 'A', GLYPH_WIDTH).Real(), h = Glyph(source, 'A', GLYPH_HEIGHT).Real();
    const double advance = Glyph(source, 'A', GLYPH_SEPARATION).Real();
    const struct {
        const LinkRecord* baker;
        std::vector<vnl::Value> args;  // after the two names
        // What the baker is expected to add on each side and to the advance. In the shadow case an
        // offset of 3 across widens the right border and -2 down widens the top one by 2. With
        // outline and shadow, offsets (1, 1) give the right and bottom borders one pixel more than
        // the left and top, 3 against 2.
        double left, top, right, bottom, advance, renderType;
    } cases[] = {
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_4dir, {0.0, false, 512.0}, 1, 1, 1, 1, 1, 0},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir, {"c_red", false, 512.0}, 1, 1, 1, 1, 1, 0},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_8dir_2px, {0.0, false, 512.0}, 2, 2, 2, 2, 2, 0},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_shadow, {3.0, -2.0, 0.0, 0.5, 4.0, false}, 0, 2, 3, 0, 4, 0},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow, {1.0, 1.0, 3.0, 1.0, false, 512.0}, 2, 2, 3, 3, 1, 1},
        {&vnl_self_vnl_Script_ruzovazo_font_bake_outline_and_shadow, {-1.0, 0.0, 7.0, 0.0, false, 512.0}, 1, 0, 0, 0, 0, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        const std::string made = "fnt_baker_" + std::to_string(n++);
        vnl::Frame f("font_bake_test", nullptr, nullptr);
        std::string message;
        std::vector<vnl::Value> all = {"ruzovazo_fallback_font", made.c_str()};
        all.insert(all.end(), c.args.begin(), c.args.end());
        vnl::Try(
            [&] {
                // The call takes its arguments one by one, so each list length needs its own case:
                // two names plus three arguments, or two names plus six. FAIL in the default case
                // leaves just this lambda, not the test.
                switch (all.size()) {
                    case 5: vnl::Call(f, *c.baker, all[0], all[1], all[2], all[3], all[4]); break;
                    case 8:
                        vnl::Call(f, *c.baker, all[0], all[1], all[2], all[3], all[4], all[5], all[6], all[7]);
                        break;
                    default: FAIL() << all.size();
                }
            },
            [&](const vnl::Value& error) { message = Field(error, "message").Text(); });
        ASSERT_EQ(message, "");
        const vnl::Value baked = Record(made.c_str());
        // The offset moves back by the border, so the letter itself is drawn where it was and the
        // border lies outside it.
        EXPECT_EQ(Glyph(baked, 'A', GLYPH_X_OFFSET).Real(), x - c.left);
        EXPECT_EQ(Glyph(baked, 'A', GLYPH_Y_OFFSET).Real(), y - c.top);
        EXPECT_EQ(Glyph(baked, 'A', GLYPH_WIDTH).Real(), w + c.left + c.right);
        EXPECT_EQ(Glyph(baked, 'A', GLYPH_HEIGHT).Real(), h + c.top + c.bottom);
        EXPECT_EQ(Glyph(baked, 'A', GLYPH_SEPARATION).Real(), advance + c.advance);
        EXPECT_EQ(Field(baked, "__render_type").Real(), c.renderType);
        // The shadow case passes no page size, so its page is expected at 2048; the other rows
        // pass 512.
        const double page = c.baker == &vnl_self_vnl_Script_ruzovazo_font_bake_shadow ? 2048 : 512;
        EXPECT_EQ(Call(vnl_fn_sprite_get_width, {Field(baked, "__source_sprite")}).Real(), page);
    }
    // A font with its effects baked in is not baked again; the others are.
    EXPECT_EQ(Bake("fnt_baker_4", "fnt_again", 256), Fatal("Source font cannot already have effects baked into it"));
    EXPECT_EQ(Bake("fnt_baker_0", "fnt_again", 256), "");
    EXPECT_EQ(CallCaught(vnl_self_vnl_Script_ruzovazo_font_bake_outline_4dir,
                         {"ruzovazo_fallback_font", "fnt_unnamed_colour", "c_no_such_colour"}),
              Fatal("Colour \"c_no_such_colour\" not recognised"));
    // The unknown colour stops the bake before the new font is registered.
    EXPECT_FALSE(Registered("fnt_unnamed_colour"));
}

TEST_F(FontBakeTest, TheDrawingStateIsLeftAsItWasFound) {
    // The filter is set to the opposite of what the bake is asked to use, so a bake that forgot to
    // restore it would be noticed. The second half repeats this the other way round.
    Call(vnl_fn_gpu_set_tex_filter, {true});
    // Target and shader are noted before the bake and compared with the values afterwards.
    const vnl::Value target = Call(vnl_fn_surface_get_target);
    const vnl::Value shader = Call(vnl_fn_shader_current);
    ASSERT_EQ(Bake("ruzovazo_fallback_font", "fnt_state", 512, 2, 1, 1, 1, 1, 1, false), "");
    EXPECT_TRUE(Call(vnl_fn_gpu_get_tex_filter).Bool());
    EXPECT_TRUE(Call(vnl_fn_gpu_get_blendenable).Bool());
    EXPECT_EQ(Call(vnl_fn_surface_get_target).Real(), target.Real());
    EXPECT_EQ(Call(vnl_fn_shader_current).Real(), shader.Real());
    Call(vnl_fn_gpu_set_tex_filter, {false});
    ASSERT_EQ(Bake("ruzovazo_fallback_font", "fnt_state_2", 512, 2, 1, 1, 1, 1, 1, true), "");
    EXPECT_FALSE(Call(vnl_fn_gpu_get_tex_filter).Bool());
}

TEST_F(FontBakeTest, ThePageSpriteGoesWithTheLastFontHoldingIt) {
    ASSERT_EQ(Bake("ruzovazo_fallback_font", "fnt_owner", 512), "");
    const vnl::Value sprite = Field(Record("fnt_owner"), "__source_sprite");
    Call(vnl_self_vnl_Script_ruzovazo_font_duplicate, {"fnt_owner", "fnt_copy"});
    // The duplicate holds the same sprite handle, not a copy of the page, so deleting one font
    // could pull the page from under the other.
    EXPECT_EQ(Field(Record("fnt_copy"), "__source_sprite").Real(), sprite.Real());
    // The font that was baked goes first, which shows that the page belongs to whichever fonts
    // still hold it and not to the one it was made for.
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_owner"});
    EXPECT_TRUE(Call(vnl_fn_sprite_exists, {sprite}).Bool()) << "the copy still draws from it";
    Call(vnl_self_vnl_Script_ruzovazo_font_delete, {"fnt_copy"});
    EXPECT_FALSE(Call(vnl_fn_sprite_exists, {sprite}).Bool());
    // Deleting the baked fonts must not touch the font they were baked from.
    EXPECT_TRUE(Registered("ruzovazo_fallback_font"));
}

}  // namespace font_bake_test
