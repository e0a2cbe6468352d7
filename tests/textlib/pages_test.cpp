// Page building (generator step 7): pages end before a page break, before a
// line that would reach the maximum height (exactly reaching counts) unless
// it is the page's first, and after the thousandth line with a warning; the
// page's ranges, size and vertical bounds by alignment with the lines moved
// to match; line records per page; animation order page-relative or
// shuffled. Texts are glyphs written straight into the grid (every height
// known) on a stand-in model, or parsed text through the model constructor.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "tests/textlib/layout_test_support.h"

namespace pages_test {

using layout_test_support::Fields;
using layout_test_support::Glyph;
using layout_test_support::Join;
using layout_test_support::LayoutRun;
using layout_test_support::Letter;
using layout_test_support::LineBreak;
using layout_test_support::PageBreak;
using layout_test_support::Repeat;
using layout_test_support::Wrap;

// One page's ranges and size.
struct Page {
    double lineStart, lineEnd, glyphStart, glyphEnd, height;
    bool operator==(const Page&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Page& p) {
    return out << "{lines " << p.lineStart << ".." << p.lineEnd << ", glyphs " << p.glyphStart << ".." << p.glyphEnd
               << ", height " << p.height << "}";
}

// Lines of `n` letters each `height` high, one after another.
std::vector<Glyph> LinesOf(std::initializer_list<double> heights, int32_t n = 2) {
    std::vector<Glyph> glyphs;
    for (double h : heights) {
        if (!glyphs.empty()) glyphs.push_back(LineBreak());
        const std::vector<Glyph> line = Repeat(n, Letter(10, h));
        glyphs.insert(glyphs.end(), line.begin(), line.end());
    }
    return glyphs;
}

class PagesTest : public LayoutRun {
protected:
    // Lays the glyphs out as lines on a stand-in model that can make pages,
    // then runs page building on it (and the steps after it when asked).
    vnl::Value Paged(const std::vector<Glyph>& glyphs, Fields fields = {},
                     const vnl::Value& valign = vnl::Value()) {
        const vnl::Value model = Direct(glyphs, std::move(fields));
        vnl::Frame f("pages_test", nullptr, nullptr);
        Set(model, "__pages", 0);
        Set(model, "__pages_array", vnl::Array(f, {}));
        Set(model, "__valign", valign);
        Set(model, "__new_page", vnl::Method(f, vnl_Script___ruzovazo_class_model___new_page, false));
        RunStep(model, vnl_self_vnl_Script___ruzovazo_gen_7_build_pages);
        return model;
    }
    void RunStep(const vnl::Value& model, const LinkRecord& step) {
        vnl::Frame asModel("pages_test_model", reinterpret_cast<CInstance*>(model.Object()), nullptr);
        vnl::Call(asModel, step);
    }
    vnl::Value PageOf(const vnl::Value& model, int32_t p) { return vnl::Index(Field(model, "__pages_array"), p); }
    std::vector<Page> Pages(const vnl::Value& model) {
        std::vector<Page> pages;
        const int32_t n = Field(model, "__pages").Int();
        EXPECT_EQ(Call(vnl_fn_array_length, {Field(model, "__pages_array")}).Int(), n);
        for (int32_t p = 0; p < n; ++p) {
            const vnl::Value page = PageOf(model, p);
            pages.push_back({Field(page, "__line_start").Real(), Field(page, "__line_end").Real(),
                             Field(page, "__glyph_start").Real(), Field(page, "__glyph_end").Real(),
                             Field(page, "__height").Real()});
            EXPECT_EQ(Field(page, "__line_count").Real(), pages.back().lineEnd + 1 - pages.back().lineStart);
            EXPECT_EQ(Field(page, "__glyph_count").Real(), pages.back().glyphEnd + 1 - pages.back().glyphStart);
        }
        return pages;
    }
    std::vector<double> LineTops() {
        std::vector<double> tops;
        for (int32_t l = 0; l < LineCount(); ++l) tops.push_back(LineAt(l, textlib::LINE_Y));
        return tops;
    }
};

TEST_F(PagesTest, LinesStackUntilTheNextWouldReachTheMaximumHeight) {
    // Three lines of two letters (glyphs 0-1, break 2, 3-4, break 5, 6-7 and
    // the terminating glyph 8), 100 high at most, line spacing 100 %.
    const struct {
        const char* name;
        std::vector<Glyph> glyphs;
        std::vector<Page> pages;
        std::vector<double> tops;
    } cases[] = {
        {"40 high: 80 fits, the third line would reach 120",
         LinesOf({40, 40, 40}),
         {{0, 1, 0, 5, 80}, {2, 2, 6, 8, 40}},
         {0, 40, 0}},
        {"50 high: the second line reaches 100 exactly",
         LinesOf({50, 50, 50}),
         {{0, 0, 0, 2, 50}, {1, 1, 3, 5, 50}, {2, 2, 6, 8, 50}},
         {0, 0, 0}},
        {"a line taller than a page stays alone on the page it opens",
         LinesOf({40, 130, 20}),
         {{0, 0, 0, 2, 40}, {1, 1, 3, 5, 130}, {2, 2, 6, 8, 20}},
         {0, 0, 0}},
        {"a tall first line stays",
         LinesOf({130, 20}),
         {{0, 0, 0, 2, 130}, {1, 1, 3, 5, 20}},
         {0, 0}},
        {"a page break opens a page where there is room",
         Join({Repeat(2, Letter(10, 20)), {PageBreak()}, Repeat(2, Letter(10, 20))}),
         {{0, 0, 0, 2, 20}, {1, 1, 3, 5, 20}},
         {0, 0}},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Paged(c.glyphs, Wrap(1000, 100));
        EXPECT_EQ(Pages(model), c.pages) << c.name;
        EXPECT_EQ(LineTops(), c.tops) << c.name;
    }

    // Fit-to-box keeps every line on one page, however tall.
    const vnl::Value boxed =
        Paged(LinesOf({40, 40, 40}), layout_test_support::FitToBox(1000, 100, 1));
    EXPECT_EQ(Pages(boxed), (std::vector<Page>{{0, 2, 0, 8, 120}}));
}

TEST_F(PagesTest, VerticalAlignmentSetsThePageBoundsAndMovesItsLines) {
    const vnl::Value u;
    const double h = 100;  // the model's maximum height
    const struct {
        vnl::Value valign;
        double minY, maxY;
    } cases[] = {
        {u, 0, 15},  {0.0, 0, 15}, {1.0, -7, 7}, {2.0, -15, 0}, {4.0, 0.5 * (h - 15), h - 0.5 * (h - 15)},
        {5.0, h - 15, h}, {3.0, 0, 15},
    };
    for (const auto& c : cases) {
        const vnl::Value model = Paged(Repeat(2, Letter(10, 15)), Wrap(1000, h), c.valign);
        const vnl::Value page = PageOf(model, 0);
        const std::string name = c.valign.IsUndefined() ? "undefined" : std::to_string(c.valign.Real());
        EXPECT_EQ(Field(page, "__min_y").Real(), c.minY) << name;
        EXPECT_EQ(Field(page, "__max_y").Real(), c.maxY) << name;
        EXPECT_EQ(LineAt(0, textlib::LINE_Y), c.minY) << name << ": the line moved with the bounds";
    }
    // Without a maximum height, the bottom-anchored codes fall back.
    for (const auto& [valign, minY, maxY] : {std::tuple{4.0, -7.0, 7.0}, std::tuple{5.0, -15.0, 0.0}}) {
        const vnl::Value model = Paged(Repeat(2, Letter(10, 15)), {}, valign);
        EXPECT_EQ(Field(PageOf(model, 0), "__min_y").Real(), minY) << valign;
        EXPECT_EQ(Field(PageOf(model, 0), "__max_y").Real(), maxY) << valign;
    }
}

TEST_F(PagesTest, EachPageHasItsOwnLineRecordsAndWidth) {
    // Lines 20, 40 and 10 wide, 40 high: two pages.
    const std::vector<Glyph> glyphs = Join({Repeat(2, Letter(10, 40)), {LineBreak()}, Repeat(4, Letter(10, 40)),
                                            {LineBreak()}, Repeat(1, Letter(10, 40))});
    Fields fields = Wrap(1000, 100);
    fields.push_back({"__allow_line_data_getter", true});
    const vnl::Value model = Paged(glyphs, fields, 1.0);
    ASSERT_EQ(Field(model, "__pages").Int(), 2);
    const struct {
        double width, minY;
        std::vector<std::vector<double>> records;  // y, height, forced break, glyph start, end, count
    } expected[] = {
        {40, -40, {{-40, 40, 1, 0, 2, 3}, {0, 40, 1, 3, 7, 5}}},
        {10, -20, {{-20, 40, 1, 0, 1, 2}}},
    };
    for (int32_t p = 0; p < 2; ++p) {
        const vnl::Value page = PageOf(model, p);
        EXPECT_EQ(Field(page, "__width").Real(), expected[p].width) << p;
        EXPECT_EQ(Field(page, "__min_y").Real(), expected[p].minY) << p;
        const vnl::Value records = Field(page, "__line_data_array");
        ASSERT_EQ(Call(vnl_fn_array_length, {records}).Int(), int32_t(expected[p].records.size())) << p;
        for (size_t r = 0; r < expected[p].records.size(); ++r) {
            const vnl::Value record = vnl::Index(records, int32_t(r));
            std::vector<double> got;
            for (const char* name : {"y", "height", "forced_break", "glyph_start", "glyph_end", "glyph_count"}) {
                got.push_back(Field(record, name).Real());
            }
            EXPECT_EQ(got, expected[p].records[r]) << "page " << p << " record " << r;
        }
    }

    // Without line data the pages keep none.
    const vnl::Value plain = Paged(glyphs, Wrap(1000, 100));
    EXPECT_TRUE(Field(PageOf(plain, 0), "__line_data_array").IsUndefined());
}

TEST_F(PagesTest, AnimationOrderStartsAtZeroOnEveryPageOrIsShuffledWithinIt) {
    // Parsed text, one line to a page: every glyph has its own index.
    const std::string text = "abcd\nefg\nhijkl";
    for (const bool shuffled : {false, true}) {
        Fields fields = Wrap(1000, 40);
        fields.push_back({"__randomize_animation", shuffled});
        const vnl::Value model = Build(text, fields);
        ASSERT_EQ(Field(model, "__pages").Int(), 3) << shuffled;
        int32_t nextGlyph = 0, nextLine = 0;
        for (int32_t p = 0; p < 3; ++p) {
            const vnl::Value page = PageOf(model, p);
            const int32_t start = Field(page, "__glyph_start").Int();
            const int32_t characters = Field(page, "__character_count").Int();
            EXPECT_EQ(start, nextGlyph) << "every glyph on one page, in order";
            EXPECT_EQ(Field(page, "__line_start").Int(), nextLine);
            nextGlyph = Field(page, "__glyph_end").Int() + 1;
            nextLine = Field(page, "__line_end").Int() + 1;
            EXPECT_EQ(characters, nextGlyph - start) << "one character per glyph";
            // The glyph positions packed the line in: index x 1000 + line.
            std::vector<double> order;
            for (int32_t g = start; g < start + characters; ++g) {
                order.push_back(std::floor(GlyphAt(g, textlib::GLYPH_ROW_ANIMATION_INDEX) / 1000));
            }
            if (!shuffled) {
                EXPECT_EQ(order.front(), 0) << "page " << p;
                EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "page " << p;
            }
            std::sort(order.begin(), order.end());
            for (int32_t k = 0; k < characters; ++k) EXPECT_EQ(order[size_t(k)], k) << "page " << p << " " << k;
        }
        EXPECT_EQ(nextLine, LineCount());
        EXPECT_EQ(nextGlyph, GlyphCount());
    }
}

TEST_F(PagesTest, APageEndsAtItsThousandthLineWithAWarning) {
    // 2,500 short lines, no width or height limit: three pages, and every
    // glyph's packed line number is its line within its page.
    std::string text;
    for (int32_t l = 0; l < 2500; ++l) text += l == 0 ? "ab" : "\nab";
    const vnl::Value model = Build(text);
    ASSERT_EQ(LineCount(), 2500);
    ASSERT_EQ(Pages(model), (std::vector<Page>{{0, 999, 0, 2999, 20 * 1000},
                                               {1000, 1999, 3000, 5999, 20 * 1000},
                                               {2000, 2499, 6000, 7499, 20 * 500}}));
    EXPECT_EQ(LogLines("RedoveruVA: Warning! A page holds at most 1000 lines"),
              (std::vector<std::string>{"RedoveruVA: Warning! A page holds at most 1000 lines, line 1000 starts a new page",
                                        "RedoveruVA: Warning! A page holds at most 1000 lines, line 2000 starts a new page"}));
    for (int32_t g = 0; g < GlyphCount(); ++g) {
        const double packed = GlyphAt(g, textlib::GLYPH_ROW_ANIMATION_INDEX);
        const int32_t line = g / 3;
        ASSERT_EQ(std::fmod(packed, 1000), line % 1000) << "glyph " << g;
        ASSERT_EQ(std::floor(packed / 1000), g % 3000) << "glyph " << g;
    }
}

}  // namespace pages_test
