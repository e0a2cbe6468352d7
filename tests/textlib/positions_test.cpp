// Glyph positioning (generator step 8) and quad edges (step 9): the
// alignment table against the alignment width with and without a width
// limit, half widths truncated toward zero, justified lines and the lines
// that are not spread, the trim of one trailing blank, runs of one direction
// in visual order, vertical centring, the packed animation index, page and
// model bounds; then the quad edges of every glyph and the visual bounds.
// Glyphs are written straight into the grid and laid out on a stand-in
// model, so that every width is known.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/textlib/layout_test_support.h"

namespace positions_test {

VNL_FUNC(ds_grid_set);

using layout_test_support::Control;
using layout_test_support::Fields;
using layout_test_support::Glyph;
using layout_test_support::Hebrew;
using layout_test_support::Join;
using layout_test_support::LayoutRun;
using layout_test_support::Letter;
using layout_test_support::LineBreak;
using layout_test_support::Repeat;
using layout_test_support::Space;
using layout_test_support::Wrap;

Control Align(double code) {
    vnl::Value data;
    RValue_InitInt64(data.Raw(), int64_t(code));
    return {0, textlib::CONTROL_HALIGN, data};
}

class PositionsTest : public LayoutRun {
protected:
    // Lays the glyphs out on a stand-in model and runs steps 7 to 9 on it
    // (step 5, the word order, is left out: tests set the words' direction).
    vnl::Value Placed(const std::vector<Glyph>& glyphs, Fields fields = {}, std::vector<Control> controls = {},
                      double overall = 4, const std::function<void()>& before = {}) {
        const vnl::Value model = Direct(glyphs, std::move(fields), controls, overall);
        vnl::Frame f("positions_test", nullptr, nullptr);
        Set(model, "__pages", 0);
        Set(model, "__pages_array", vnl::Array(f, {}));
        Set(model, "__valign", vnl::Value());
        Set(model, "__new_page", vnl::Method(f, vnl_Script___ruzovazo_class_model___new_page, false));
        if (before) before();
        for (const LinkRecord* step : {&vnl_self_vnl_Script___ruzovazo_gen_7_build_pages,
                                       &vnl_self_vnl_Script___ruzovazo_gen_8_position_glyphs,
                                       &vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids}) {
            RunStep(model, *step);
        }
        return model;
    }
    void RunStep(const vnl::Value& model, const LinkRecord& step) {
        vnl::Frame asModel("positions_test_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        vnl::Call(asModel, step);
    }
    vnl::Value PageOf(const vnl::Value& model, int32_t p) { return vnl::Index(Field(model, "__pages_array"), p); }
    double X(int32_t glyph) { return GlyphAt(glyph, textlib::GLYPH_ROW_X); }
    // The x of the first glyph of each word.
    std::vector<double> WordXs() {
        std::vector<double> xs;
        for (int32_t w = 0; w < WordCount(); ++w) xs.push_back(X(int32_t(WordAt(w, textlib::WORD_GLYPH_START))));
        return xs;
    }
    std::vector<double> FirstWordXs(size_t n) {
        const std::vector<double> xs = WordXs();
        return std::vector<double>(xs.begin(), xs.begin() + std::min(n, xs.size()));
    }
    double Edge(int32_t glyph, int32_t row) { return Cell("__vbuff_pos_grid", glyph, row).Real(); }
};

TEST_F(PositionsTest, LinesAreAlignedAgainstTheAlignmentWidth) {
    // Two lines: 100 wide, then 50 wide (its glyphs 11 to 15).
    const std::vector<Glyph> text = Join({Repeat(10, Letter()), {LineBreak()}, Repeat(5, Letter())});
    const double widest = 100;
    const struct {
        double code;
        double limited, unlimited;  // the second line's x with a width limit of 200, and without one
    } cases[] = {
        {0, 0, 0},     {1, -25, -25},         {2, -50, -50}, {3, 0, 0},
        {4, 75, (widest - 50) / 2}, {5, 150, widest - 50},
    };
    for (const auto& c : cases) {
        Placed(text, Wrap(200), {Align(c.code)});
        EXPECT_EQ(X(11), c.limited) << "code " << c.code << " against the limit";
        Placed(text, {}, {Align(c.code)});
        EXPECT_EQ(X(11), c.unlimited) << "code " << c.code << " against the widest line";
    }
}

TEST_F(PositionsTest, HalfWidthsAreTruncatedTowardZero) {
    const vnl::Value centred = Placed({Letter(101.7)}, Wrap(200), {Align(1)});
    EXPECT_EQ(X(0), -50);
    EXPECT_EQ(Field(centred, "__min_x").Real(), -50);
    EXPECT_DOUBLE_EQ(Field(centred, "__max_x").Real(), -50 + 101.7);
    Placed({Letter(101.7)}, Wrap(200), {Align(4)});
    EXPECT_EQ(X(0), 49) << "half of 200 - 101.7";
}

TEST_F(PositionsTest, AJustifiedLineIsSpreadUnlessItEndsItsPageOrParagraph) {
    // aaaa, blank, aa, blank, aaaa (120 wide, five words), then a Hebrew word
    // of 100 that opens the next line, within 200.
    const std::vector<Glyph> line = Join({Repeat(4, Letter()), {Space()}, Repeat(2, Letter()), {Space()},
                                          Repeat(4, Letter())});
    const std::vector<Glyph> text = Join({line, Repeat(10, Hebrew())});
    const vnl::Value model = Placed(text, Wrap(200), {Align(6)});
    ASSERT_EQ(LineCount(), 2);
    ASSERT_EQ(LineAt(0, textlib::LINE_WORD_END), 4);
    EXPECT_EQ(FirstWordXs(5), (std::vector<double>{0, 60, 90, 130, 160}));
    EXPECT_EQ(Field(model, "__max_x").Real(), 120) << "bounds take the unspread width";

    // The same line as the last of its page (one line a page), and as the
    // last of its paragraph: placed as pin-left, not spread.
    Placed(text, Wrap(200, 20), {Align(6)});
    EXPECT_EQ(FirstWordXs(5), (std::vector<double>{0, 40, 50, 70, 80}));
    Placed(Join({line, {LineBreak()}, Repeat(10, Hebrew())}), Wrap(200), {Align(6)});
    EXPECT_EQ(FirstWordXs(5), (std::vector<double>{0, 40, 50, 70, 80}));
}

TEST_F(PositionsTest, OneTrailingBlankIsTrimmedOnlyWhereTheRightEdgeCounts) {
    // aaaa and a blank (50) before bbbbb, which opens the next line within
    // 55; with two blanks (60) within 65.
    const std::vector<Glyph> one = Join({Repeat(4, Letter()), {Space()}, Repeat(5, Letter())});
    const std::vector<Glyph> two = Join({Repeat(4, Letter()), {Space(), Space()}, Repeat(5, Letter())});
    const struct {
        const char* name;
        std::vector<Glyph> glyphs;
        double width, code, x, blankWidth;
    } cases[] = {
        {"centred", one, 55, 1, -20, 0},     {"right", one, 55, 2, -40, 0},
        {"left keeps it", one, 55, 0, 0, 10}, {"pin-left keeps it", one, 55, 3, 0, 10},
        {"two blanks stay", two, 65, 1, -30, 10},
    };
    for (const auto& c : cases) {
        Placed(c.glyphs, Wrap(c.width), {Align(c.code)});
        ASSERT_EQ(LineCount(), 2) << c.name;
        EXPECT_EQ(X(0), c.x) << c.name;
        EXPECT_EQ(WordAt(1, textlib::WORD_WIDTH), c.blankWidth) << c.name;
        EXPECT_EQ(GlyphAt(4, textlib::GLYPH_ROW_WIDTH), c.blankWidth) << c.name;
        EXPECT_EQ(GlyphAt(4, textlib::GLYPH_ROW_SEPARATION), c.blankWidth) << c.name;
    }
}

TEST_F(PositionsTest, RunsOfOneDirectionAreLaidOutInVisualOrder) {
    // aa, then alef, a blank and bet (one right-to-left run once the blank
    // takes the run's direction), then cc: three runs.
    const std::vector<Glyph> text = Join({Repeat(2, Letter()), {Hebrew(), Space(), Hebrew()}, Repeat(2, Letter())});
    const auto rightToLeftBlank = [this] {
        Call(vnl_fn_ds_grid_set, {Field(Generator(), "__word_grid"), 2, int32_t(textlib::WORD_BIDI), 6});
    };
    const auto firstFive = [this] { return FirstWordXs(5); };
    Placed(text, {}, {}, 4, rightToLeftBlank);
    EXPECT_EQ(firstFive(), (std::vector<double>{0, 40, 30, 20, 50})) << "aa, bet, blank, alef, cc";
    for (int32_t r = 0; r < 3; ++r) {
        EXPECT_EQ(Cell("__stretch_grid", r, textlib::STRETCH_BIDI).Real(), r == 1 ? 6 : 4) << r;
    }

    // In a right-to-left model the runs are visited last to first and a
    // left-aligned line sits against the right edge of the band.
    Placed(text, Wrap(200), {}, 6, rightToLeftBlank);
    EXPECT_EQ(firstFive(), (std::vector<double>{180, 170, 160, 150, 130})) << "cc, bet, blank, alef, aa from 200 - 70";
}

TEST_F(PositionsTest, GlyphsAreCentredOnTheirLineAndPackedWithTheirLineNumber) {
    // Three lines, the second 40 high (one tall glyph), then glyph 7 on the
    // third line.
    const std::vector<Glyph> text = Join({Repeat(2, Letter()), {LineBreak()}, {Letter(10, 40), Letter()},
                                          {LineBreak()}, Repeat(3, Letter())});
    Placed(text, {}, {}, 4, [this] {
        for (int32_t g = 0; g < 10; ++g) {
            Call(vnl_fn_ds_grid_set, {Field(Generator(), "__glyph_grid"), g, int32_t(textlib::GLYPH_ROW_ANIMATION_INDEX), g});
        }
    });
    EXPECT_EQ(GlyphAt(7, textlib::GLYPH_ROW_ANIMATION_INDEX), 7002);
    EXPECT_EQ(GlyphAt(3, textlib::GLYPH_ROW_ANIMATION_INDEX), 3001);
    EXPECT_EQ(GlyphAt(0, textlib::GLYPH_ROW_ANIMATION_INDEX), 0);
    EXPECT_EQ(GlyphAt(3, textlib::GLYPH_ROW_Y), 20 + 20 - 20) << "the tall glyph fills its line";
    EXPECT_EQ(GlyphAt(4, textlib::GLYPH_ROW_Y), 20 + 20 - 10) << "a short glyph in its middle";
    EXPECT_EQ(GlyphAt(7, textlib::GLYPH_ROW_Y), 60);
}

TEST_F(PositionsTest, GlyphsOfATightFontKeepTheirOffsetsAndABlankLineIsALineTall) {
    // The offsets font: line 20, each glyph's image from its own offset.
    const vnl::Value model = Build("Ab.p,\n\nac", {{"__starting_font", layout_test_support::kOffsetsFont}});
    const struct {
        int32_t glyph;
        char code;
        double y;
    } glyphs[] = {{0, 'A', 2}, {1, 'b', 2}, {2, '.', 14}, {3, 'p', 6}, {4, ',', 14}, {7, 'a', 40 + 6}, {8, 'c', 40 + 6}};
    for (const auto& g : glyphs) {
        EXPECT_EQ(GlyphAt(g.glyph, textlib::GLYPH_ROW_UNICODE), g.code) << g.code;
        EXPECT_EQ(GlyphAt(g.glyph, textlib::GLYPH_ROW_Y), g.y) << g.code;
    }
    ASSERT_EQ(LineCount(), 3);
    for (int32_t line = 0; line < 3; ++line) {
        EXPECT_EQ(LineAt(line, textlib::LINE_Y), 20 * line) << line;
        EXPECT_EQ(LineAt(line, textlib::LINE_HEIGHT), 20) << "the blank line too: " << line;
    }
    EXPECT_EQ(Field(model, "__height").Real(), 61);
}

TEST_F(PositionsTest, PageAndModelBoundsComeFromTheLines) {
    const vnl::Value model = Placed(Join({Repeat(10, Letter()), {LineBreak()}, Repeat(5, Letter())}), Wrap(200, 20),
                                    {Align(1)});
    ASSERT_EQ(Field(model, "__pages").Int(), 2);
    EXPECT_EQ(Field(PageOf(model, 0), "__min_x").Real(), -50);
    EXPECT_EQ(Field(PageOf(model, 0), "__max_x").Real(), 50);
    EXPECT_EQ(Field(PageOf(model, 1), "__min_x").Real(), -25);
    EXPECT_EQ(Field(model, "__min_x").Real(), -50);
    EXPECT_EQ(Field(model, "__max_x").Real(), 50);
    EXPECT_EQ(Field(model, "__min_y").Real(), 0);
    EXPECT_EQ(Field(model, "__max_y").Real(), 20);
    EXPECT_EQ(Field(model, "__width").Real(), 101);
    EXPECT_EQ(Field(model, "__height").Real(), 21);

    // A page without lines.
    const vnl::Value empty = Placed(Repeat(2, Letter()), {}, {}, 4,
                                    [this] { Set(Generator(), "__line_count", 0); });
    const vnl::Value page = PageOf(empty, 0);
    EXPECT_EQ(Field(page, "__line_count").Real(), 0);
    EXPECT_EQ(Field(page, "__min_x").Real(), 0);
    EXPECT_EQ(Field(page, "__max_x").Real(), 0);
    EXPECT_EQ(Field(empty, "__min_x").Real(), 0);
    EXPECT_EQ(Field(empty, "__width").Real(), 1);
}

TEST_F(PositionsTest, QuadEdgesAndVisualBounds) {
    // Glyph 0 at (10, 4), 7 by 12.
    Placed(Repeat(2, Letter()), {}, {}, 4, [this] {
        const vnl::Value glyphs = Field(Generator(), "__glyph_grid");
        const double cells[][2] = {{textlib::GLYPH_ROW_X, 10}, {textlib::GLYPH_ROW_Y, 4},
                                   {textlib::GLYPH_ROW_WIDTH, 7}, {textlib::GLYPH_ROW_HEIGHT, 12}};
        for (const auto& [row, value] : cells) Call(vnl_fn_ds_grid_set, {glyphs, 0, int32_t(row), value});
    });
    // Step 8 moved the glyph: its quad follows its final place.
    const double x = X(0), y = GlyphAt(0, textlib::GLYPH_ROW_Y);
    EXPECT_EQ((std::vector<double>{Edge(0, 0), Edge(0, 1), Edge(0, 2), Edge(0, 3)}),
              (std::vector<double>{x, y, x + 7, y + 12}));

    // Step 9 alone on the glyph of the example.
    const vnl::Value glyphs = Field(Generator(), "__glyph_grid");
    Call(vnl_fn_ds_grid_set, {glyphs, 0, int32_t(textlib::GLYPH_ROW_X), 10});
    Call(vnl_fn_ds_grid_set, {glyphs, 0, int32_t(textlib::GLYPH_ROW_Y), 4});
    vnl::Frame f("positions_test", nullptr, nullptr);
    const vnl::Value bare = vnl::Struct();
    RunStep(bare, vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids);
    EXPECT_EQ((std::vector<double>{Edge(0, 0), Edge(0, 1), Edge(0, 2), Edge(0, 3)}),
              (std::vector<double>{10, 4, 17, 16}));

    // Visual bounds: the quads of a page's glyphs span x 3..120, y -2..30.
    Set(Field(Generator(), "__element"), "__visual_bboxes", true);
    Set(Generator(), "__glyph_count", 3);
    const double quads[][4] = {{3, 5, 10, 30}, {40, -2, 120, 10}, {60, 0, 70, 20}};  // x, y, width, height
    for (int32_t g = 0; g < 3; ++g) {
        const int32_t rows[] = {textlib::GLYPH_ROW_X, textlib::GLYPH_ROW_Y, textlib::GLYPH_ROW_WIDTH,
                                textlib::GLYPH_ROW_HEIGHT};
        for (int32_t i = 0; i < 4; ++i) {
            const double value = i == 2 ? quads[g][2] - quads[g][0] : i == 3 ? quads[g][3] - quads[g][1] : quads[g][i];
            Call(vnl_fn_ds_grid_set, {glyphs, g, rows[i], value});
        }
    }
    const vnl::Value model = vnl::Struct();
    const vnl::Value page = vnl::Struct();
    Set(page, "__glyph_start", 0);
    Set(page, "__glyph_count", 3);
    Set(model, "__pages", 1);
    Set(model, "__pages_array", vnl::Array(f, {page}));
    RunStep(model, vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids);
    const struct {
        const char* name;
        double value;
    } bounds[] = {{"__min_x", 3}, {"__max_x", 120}, {"__min_y", -2}, {"__max_y", 30}};
    for (const auto& b : bounds) {
        EXPECT_EQ(Field(page, b.name).Real(), b.value) << b.name;
        EXPECT_EQ(Field(model, b.name).Real(), b.value) << b.name;
    }
    EXPECT_EQ(Field(model, "__width").Real(), 118);
    EXPECT_EQ(Field(model, "__height").Real(), 33);

    // A model without pages: bounds 0, size 1 by 1.
    const vnl::Value none = vnl::Struct();
    Set(none, "__pages", 0);
    Set(none, "__pages_array", vnl::Array(f, {}));
    RunStep(none, vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids);
    for (const char* name : {"__min_x", "__min_y", "__max_x", "__max_y"}) EXPECT_EQ(Field(none, name).Real(), 0) << name;
    EXPECT_EQ(Field(none, "__width").Real(), 1);
    EXPECT_EQ(Field(none, "__height").Real(), 1);

    // Without visual bounds nothing of the model or its pages changes.
    Set(Field(Generator(), "__element"), "__visual_bboxes", false);
    Set(page, "__min_x", -1000);
    RunStep(model, vnl_self_vnl_Script___ruzovazo_gen_9_build_vbuff_grids);
    EXPECT_EQ(Field(page, "__min_x").Real(), -1000);
    EXPECT_EQ(Field(model, "__width").Real(), 118);
}

}  // namespace positions_test
