// Line building (generator step 6): greedy filling with the runtime's
// tolerance on the right side of each limit, hanging and trimmed blanks,
// words split by glyph (also past the grids' first 1000 columns), whole
// right-to-left words, line and page breaks, heights clamped keeping their
// parity, indents and alignment entries, leading overhangs, and the
// fit-to-box search with its passes. Most texts are glyphs written straight
// into the grid, so that every width is known; some go through the parser.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/core/value_convert.h"
#include "runner/vm/function_registry.h"
#include "tests/textlib/layout_test_support.h"
#include "textlib/layout/ruzovazo_layout_support.h"

namespace lines_test {

VNL_FUNC(ds_grid_width);

using layout_test_support::Control;
using layout_test_support::FitToBox;
using layout_test_support::Glyph;
using layout_test_support::Hebrew;
using layout_test_support::Join;
using layout_test_support::LayoutTest;
using layout_test_support::Letter;
using layout_test_support::LineBreak;
using layout_test_support::PageBreak;
using layout_test_support::Repeat;
using layout_test_support::Space;
using layout_test_support::Wrap;

std::vector<double> g_passes;
void RecordPass(double scale) { g_passes.push_back(scale); }

// A line's words and width.
struct Line {
    double start, end, width;
    bool operator==(const Line&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Line& l) {
    return out << "{" << l.start << ", " << l.end << ", " << l.width << "}";
}

class LinesTest : public LayoutTest {
protected:
    void SetUp() override {
        LayoutTest::SetUp();
        g_passes.clear();
        textlib::SetLinePassObserver(RecordPass);
    }
    void TearDown() override {
        textlib::SetLinePassObserver(nullptr);
        LayoutTest::TearDown();
    }
    std::vector<Line> Lines() {
        std::vector<Line> lines;
        for (int32_t l = 0; l < LineCount(); ++l) {
            lines.push_back({LineAt(l, textlib::LINE_WORD_START), LineAt(l, textlib::LINE_WORD_END),
                             LineAt(l, textlib::LINE_WIDTH)});
        }
        return lines;
    }
    bool Flag(int32_t line, int32_t row) { return Cell("__line_grid", line, row).Bool(); }
    // Every glyph sits in exactly one word of exactly one line, in order.
    void ExpectEveryGlyphOnceInOrder() {
        double nextWord = 0, nextGlyph = 0;
        for (int32_t l = 0; l < LineCount(); ++l) {
            ASSERT_EQ(LineAt(l, textlib::LINE_WORD_START), nextWord) << "line " << l;
            const int32_t end = int32_t(LineAt(l, textlib::LINE_WORD_END));
            for (int32_t w = int32_t(nextWord); w <= end; ++w) {
                ASSERT_EQ(WordAt(w, textlib::WORD_GLYPH_START), nextGlyph) << "word " << w;
                nextGlyph = WordAt(w, textlib::WORD_GLYPH_END) + 1;
            }
            nextWord = end + 1;
        }
        EXPECT_EQ(nextWord, WordCount());
        EXPECT_EQ(nextGlyph, GlyphCount());
    }
};

TEST_F(LinesTest, ARoomExactlyFilledKeepsTheWordAndAnExactlyReachedWidthMovesTheGlyph) {
    // aaaaa, a blank, bbbb: 50 + 10 + 40 wide.
    const std::vector<Glyph> text = Join({Repeat(5, Letter()), {Space()}, Repeat(4, Letter())});
    const struct {
        double width;
        size_t lines;
    } fits[] = {{100, 1}, {100 - 5e-6, 1}, {99.9, 2}};
    for (const auto& c : fits) {
        const vnl::Value model = Direct(text, Wrap(c.width));
        EXPECT_EQ(Lines().size(), c.lines) << c.width;
        EXPECT_EQ(Field(model, "__wrapped").Bool(), c.lines > 1) << c.width;
    }
    // A word of ten glyphs at width 50: the fifth glyph would end exactly
    // at the edge, so it starts the next part.
    Direct(Repeat(10, Letter()), Wrap(50));
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 0, 40}, {1, 1, 40}, {2, 2, 20}}));
    EXPECT_EQ(WordAt(1, textlib::WORD_GLYPH_START), 4);
}

TEST_F(LinesTest, WithoutWrappingThereIsOneLineMoreThanLineBreaks) {
    const vnl::Value model = Build("ab\ncd ef\ngh");
    EXPECT_EQ(LineCount(), 3);
    EXPECT_FALSE(Field(model, "__wrapped").Bool());
    for (int32_t l = 0; l < 3; ++l) {
        EXPECT_TRUE(Flag(l, textlib::LINE_PARAGRAPH_END)) << l;
        EXPECT_TRUE(Flag(l, textlib::LINE_FORCED_BREAK)) << l << ": first, or after a break";
    }
    EXPECT_EQ(LineAt(1, textlib::LINE_WIDTH), 50);
    EXPECT_EQ(Field(model, "__width").Real(), 50);
}

TEST_F(LinesTest, ABlankThatDoesNotFitHangsAndIsTrimmedToTheWidth) {
    const vnl::Value model = Build("abc def", Wrap(35));
    ASSERT_EQ(Lines(), (std::vector<Line>{{0, 1, 35}, {2, 2, 30}}));
    EXPECT_TRUE(Field(model, "__wrapped").Bool());
    EXPECT_EQ(WordAt(1, textlib::WORD_WIDTH), 5) << "the blank loses its overhang";
    EXPECT_EQ(GlyphAt(3, textlib::GLYPH_ROW_SEPARATION), 5);
    EXPECT_EQ(GlyphAt(3, textlib::GLYPH_ROW_WIDTH), 5);
    EXPECT_EQ(LineAt(1, textlib::LINE_X), 0) << "def opens the next line at the indent";
    EXPECT_EQ(Field(model, "__width").Real(), 35);

    // Without wrapping in force nothing is trimmed.
    Direct(Join({Repeat(3, Letter()), {Space()}, Repeat(3, Letter())}), {{"__wrap_max_width", 35.0}});
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 2, 70}}));
}

TEST_F(LinesTest, AWordWiderThanALineIsSplitByGlyph) {
    // Thirty glyphs of 10, a blank and a short word, at width 100.
    Direct(Join({Repeat(30, Letter()), {Space()}, {Letter()}}), Wrap(100));
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 0, 90}, {1, 1, 90}, {2, 2, 90}, {3, 5, 50}}));
    ASSERT_EQ(WordCount(), 6) << "three words more than before";
    const double parts[][2] = {{0, 8}, {9, 17}, {18, 26}, {27, 29}};
    for (int32_t w = 0; w < 4; ++w) {
        EXPECT_EQ(WordAt(w, textlib::WORD_GLYPH_START), parts[w][0]) << w;
        EXPECT_EQ(WordAt(w, textlib::WORD_GLYPH_END), parts[w][1]) << w;
        EXPECT_EQ(WordAt(w, textlib::WORD_WIDTH), 10 * (parts[w][1] - parts[w][0] + 1)) << w;
        EXPECT_EQ(WordAt(w, textlib::WORD_BIDI), 4) << w;
        for (int32_t g = int32_t(parts[w][0]); g <= int32_t(parts[w][1]); ++g) {
            EXPECT_EQ(GlyphAt(g, textlib::GLYPH_ROW_X), 10 * (g - parts[w][0])) << "x from the part's start, glyph " << g;
        }
    }
    // The words after it moved along with their rows.
    EXPECT_EQ(WordAt(4, textlib::WORD_BIDI_RAW), 0);
    EXPECT_EQ(WordAt(4, textlib::WORD_GLYPH_START), 30);
    EXPECT_EQ(WordAt(5, textlib::WORD_GLYPH_START), 31);
    EXPECT_EQ(WordAt(5, textlib::WORD_GLYPH_END), 32);
    EXPECT_EQ(WordAt(6, textlib::WORD_GLYPH_START), 33) << "and the sentinel";
    ExpectEveryGlyphOnceInOrder();
}

TEST_F(LinesTest, ASplitWordWhoseFirstGlyphReachesTheEdgeStartsOnTheNextLine) {
    // ab and a blank fill 30 of 35; the twelve-glyph word after them cannot
    // put its first glyph on that line, so it starts the next one.
    Direct(Join({Repeat(2, Letter()), {Space()}, Repeat(12, Letter())}), Wrap(35));
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 1, 30}, {2, 2, 30}, {3, 3, 30}, {4, 4, 30}, {5, 5, 30}}));
    EXPECT_EQ(WordAt(2, textlib::WORD_GLYPH_START), 3);
    ExpectEveryGlyphOnceInOrder();
}

TEST_F(LinesTest, ARightToLeftWordWiderThanALineStaysWhole) {
    Direct(Join({Repeat(2, Letter()), {Space()}, Repeat(12, Hebrew()), {Space()}, {Letter()}}), Wrap(100));
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 2, 150}, {3, 4, 20}}));
    EXPECT_EQ(WordCount(), 5) << "nothing split";
    EXPECT_EQ(LineAt(1, textlib::LINE_X), 0);
    EXPECT_EQ(WordAt(2, textlib::WORD_WIDTH), 120);
}

TEST_F(LinesTest, LineAndPageBreaksEndTheirLines) {
    // A line break last: the terminating word alone makes the last line.
    Build("ab\n");
    ASSERT_EQ(Lines(), (std::vector<Line>{{0, 1, 20}, {2, 2, 0}}));
    EXPECT_TRUE(Flag(0, textlib::LINE_PARAGRAPH_END));
    EXPECT_TRUE(Flag(1, textlib::LINE_PARAGRAPH_END));
    EXPECT_TRUE(Flag(1, textlib::LINE_FORCED_BREAK));

    // A page break mid-text marks the line after it.
    Direct({Letter(), PageBreak(), Letter()});
    ASSERT_EQ(Lines(), (std::vector<Line>{{0, 1, 10}, {2, 2, 10}}));
    EXPECT_FALSE(Flag(0, textlib::LINE_PAGE_BREAK));
    EXPECT_TRUE(Flag(1, textlib::LINE_PAGE_BREAK));
    EXPECT_TRUE(Flag(1, textlib::LINE_FORCED_BREAK));
    EXPECT_TRUE(Flag(0, textlib::LINE_PARAGRAPH_END));

    // The terminating glyph as a word of its own sets no page break.
    Direct({Letter(), Space()});
    ASSERT_EQ(Lines(), (std::vector<Line>{{0, 2, 20}}));
    EXPECT_FALSE(Flag(0, textlib::LINE_PAGE_BREAK));
}

TEST_F(LinesTest, APageBreakStartsTheLineTopAgain) {
    // Two lines of 20 in a box 30 high: one above the other they do not
    // fit, on two pages they do.
    Direct({Letter(), PageBreak(), Letter()}, FitToBox(-1, 30));
    EXPECT_EQ(g_passes, (std::vector<double>{1}));
    Direct({Letter(), LineBreak(), Letter()}, FitToBox(-1, 30));
    EXPECT_GT(g_passes.size(), 2u);
}

TEST_F(LinesTest, LineHeightsAreClampedKeepingTheirParity) {
    const struct {
        double natural, min, max, height;
    } cases[] = {
        {11, 14, -1, 15}, {11, 13, -1, 13}, {3, 4, -1, 5},  {25, -1, 20, 19},
        {24, -1, 20, 20}, {10.5, 13, -1, 13}, {10.5, 12, -1, 13}, {12, 10, 14, 12},
    };
    for (const auto& c : cases) {
        Direct({Letter(10, c.natural), Letter(10, c.natural)},
               {{"__line_height_min", c.min}, {"__line_height_max", c.max}});
        EXPECT_EQ(LineAt(0, textlib::LINE_HEIGHT), c.height) << c.natural << " in " << c.min << ".." << c.max;
    }
}

TEST_F(LinesTest, TheIndentStartsWhereTheWordWouldAndCarriesToLaterLines) {
    // aa, [indent] bb, cc, dd, [indent stop] ee, with blanks between, at width 60.
    const std::vector<Glyph> text = Join({Repeat(2, Letter()), {Space()}, Repeat(2, Letter()), {Space()},
                                          Repeat(2, Letter()), {Space()}, Repeat(2, Letter()), {Space()},
                                          Repeat(2, Letter())});
    Direct(text, Wrap(60), {{3, textlib::CONTROL_INDENT_START, 0}, {12, textlib::CONTROL_INDENT_STOP, 0}});
    EXPECT_EQ(Lines(), (std::vector<Line>{{0, 3, 60}, {4, 5, 60}, {6, 7, 60}, {8, 8, 20}}));
    const double x[] = {0, 30, 30, 0};
    for (int32_t l = 0; l < 4; ++l) EXPECT_EQ(LineAt(l, textlib::LINE_X), x[l]) << "line " << l;
}

TEST_F(LinesTest, AlignmentEntriesAreCopiedIntoLinesAndFlagged) {
    const std::vector<Glyph> text = Join({Repeat(2, Letter()), {LineBreak()}, Repeat(2, Letter())});
    // The parser puts an alignment change before the line break it adds.
    Direct(text, {}, {{0, textlib::CONTROL_HALIGN, 2}, {2, textlib::CONTROL_HALIGN, 6}});
    ASSERT_EQ(LineCount(), 2);
    EXPECT_EQ(LineAt(0, textlib::LINE_HALIGN), 2);
    EXPECT_EQ(LineAt(1, textlib::LINE_HALIGN), 6);
    EXPECT_TRUE(Field(Generator(), "__uses_halign_right").Bool());
    EXPECT_FALSE(Field(Generator(), "__uses_halign_left").Bool()) << "justified lines set no flag";
    EXPECT_FALSE(Field(Generator(), "__uses_halign_center").Bool());
}

TEST_F(LinesTest, AGlyphReachingLeftOfALineMovesItsWordRight) {
    Glyph leading = Letter();
    leading.leftOffset = 3;
    Direct({leading, Letter(), Space(), Letter()}, Wrap(100));
    EXPECT_EQ(WordAt(0, textlib::WORD_WIDTH), 23);
    EXPECT_EQ(GlyphAt(0, textlib::GLYPH_ROW_X), 3);
    EXPECT_EQ(GlyphAt(1, textlib::GLYPH_ROW_X), 13);
    EXPECT_EQ(GlyphAt(3, textlib::GLYPH_ROW_X), 0) << "not the first word of its line";
    EXPECT_EQ(LineAt(0, textlib::LINE_WIDTH), 43);
}

TEST_F(LinesTest, FitToBoxSearchesTheLargestScaleThatFits) {
    // Three lines of 20 that never wrap.
    const std::vector<Glyph> threeLines = {Letter(), LineBreak(), Letter(), LineBreak(), Letter()};
    const struct {
        const char* label;
        std::vector<Glyph> glyphs;
        double width, height, maxScale;
        std::vector<double> passes;
    } cases[] = {
        {"fits at once", threeLines, -1, 100, 1, {1}},
        {"three times the box", threeLines, -1, 20, 1, {1, 0.5, 0.25, 0.375, 0.3125, 0.34375, 0.3125}},
        // An extent equal to the box's height does not fit.
        {"exactly the box", threeLines, -1, 60, 1, {1, 0.5, 0.75, 0.875, 0.9375, 0.96875}},
        {"room to grow", threeLines, -1, 1000, 4, {1, 2, 4}},
        // A word wider than the box abandons its pass.
        {"a word wider than the box", Repeat(15, Letter()), 100, -1, 1,
         {1, 0.5, 0.75, 0.625, 0.6875, 0.65625}},
    };
    for (const auto& c : cases) {
        g_passes.clear();
        const vnl::Value model = Direct(c.glyphs, FitToBox(c.width, c.height, c.maxScale));
        EXPECT_EQ(g_passes, c.passes) << c.label;
        EXPECT_EQ(Field(model, "__fit_scale").Real(), c.passes.back()) << c.label;
        EXPECT_TRUE(Flag(0, textlib::LINE_FORCED_BREAK)) << c.label;
    }
    EXPECT_EQ(WordCount(), 1) << "nothing split in fit-to-box";
}

TEST_F(LinesTest, EveryFitPassStartsFromTheWordsAsTheyCameIn) {
    Glyph leading = Letter();
    leading.leftOffset = 3;
    Direct({leading, LineBreak(), Letter(), LineBreak(), Letter()}, FitToBox(-1, 20));
    ASSERT_EQ(g_passes.size(), 7u);
    EXPECT_EQ(WordAt(0, textlib::WORD_WIDTH), 13) << "widened by one pass only";
    EXPECT_EQ(GlyphAt(0, textlib::GLYPH_ROW_X), 3);
}

// The grid cells the builder copies with ds_grid_set_grid_region, counted
// through the registry's entry while a test runs.
int64_t g_regionCells = 0;
BuiltinFunction g_regionCopy = nullptr;
void CountedRegionCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc >= 6) {
        const int64_t w = std::llabs(RValue_ToInt64(&args[4]) - RValue_ToInt64(&args[2])) + 1;
        const int64_t h = std::llabs(RValue_ToInt64(&args[5]) - RValue_ToInt64(&args[3])) + 1;
        g_regionCells += w * h;
    }
    g_regionCopy(result, self, other, argc, args);
}

// Words wider than a line, each split over several: the words after a split
// word wait in the temp grid, moved there once, and each is copied to its
// place once, so that four times the words copy about four times the cells
// (each split moved every word after it before: sixteen times).
TEST_F(LinesTest, ManySplitWordsCopyEachWordOnce) {
    int32_t index = -1;
    ASSERT_TRUE(Function_FindByName("ds_grid_set_grid_region", &index));
    const char* name = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(index, &name, &g_regionCopy, &argc));
    Function_Replace("ds_grid_set_grid_region", CountedRegionCopy);
    int64_t cells[2] = {};
    for (int32_t k = 0; k < 2; ++k) {
        // Words of 30 glyphs at width 100, three parts more each.
        std::vector<Glyph> glyphs;
        for (int32_t w = 0; w < (k == 0 ? 60 : 240); ++w) {
            const std::vector<Glyph> word = Repeat(30, Letter());
            glyphs.insert(glyphs.end(), word.begin(), word.end());
            glyphs.push_back(Space());
        }
        g_regionCells = 0;
        Direct(glyphs, Wrap(100));
        cells[k] = g_regionCells;
        ExpectEveryGlyphOnceInOrder();
    }
    Function_Replace("ds_grid_set_grid_region", g_regionCopy);
    EXPECT_GT(cells[0], 0);
    EXPECT_LE(cells[1], 6 * cells[0]) << cells[0] << " cells for 60 words, " << cells[1] << " for 240";
}

// A text long enough to widen the generator's grids past what they keep
// between builds leaves them narrow again at the next build (they kept
// their widest for the rest of the run).
TEST_F(LinesTest, GridsWidenedByALongTextAreNarrowedAtTheNextBuild) {
    Build(std::string(17000, 'a'));
    const vnl::Value glyphs = Field(Generator(), "__glyph_grid");
    EXPECT_GT(Call(vnl_fn_ds_grid_width, {glyphs}).Int(), textlib::kGeneratorGridKeptWidth);
    Build("short");
    for (const char* grid : {"__glyph_grid", "__word_grid", "__control_grid", "__line_grid", "__temp_grid"}) {
        EXPECT_EQ(Call(vnl_fn_ds_grid_width, {Field(Generator(), grid)}).Int(), textlib::kGeneratorGridWidth) << grid;
    }
    EXPECT_EQ(WordCount(), 1);
}

TEST_F(LinesTest, AWordOfTwoThousandGlyphsSplitsPastTheGridsFirstThousandColumns) {
    const vnl::Value model = Build(std::string(2000, 'a'), Wrap(20));
    EXPECT_TRUE(Field(model, "__wrapped").Bool());
    EXPECT_GT(LineCount(), 1000);
    EXPECT_EQ(WordCount(), LineCount());
    ExpectEveryGlyphOnceInOrder();
    for (int32_t l = 0; l < LineCount(); ++l) {
        ASSERT_LE(LineAt(l, textlib::LINE_WIDTH), 20) << l;
        ASSERT_EQ(GlyphAt(int32_t(WordAt(l, textlib::WORD_GLYPH_START)), textlib::GLYPH_ROW_X), 0) << l;
    }
}

}  // namespace lines_test
