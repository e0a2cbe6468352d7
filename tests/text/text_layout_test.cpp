// Text item layout on the null device: paragraphs and their spacing, word
// wrapping and cutting, blank runs, justification and the other alignments
// with the built-in font (9 wide, line height 20); run widths, and laid-out
// runs drawn as glyph quads (character spacing, extra per blank, the
// baseline flag) with a font made in memory.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_layout.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/text/text_test_support.h"

namespace text_layout_tests {

namespace {

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

constexpr int32_t kUnbounded = TEXT_FRAME_UNBOUNDED;

struct Laid {
    TextLineList list;
    float widest = -1, height = -1;

    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const TextLine& line : list.lines) {
            std::string s;
            for (const uint32_t* p = line.text; *p; ++p) s += char(*p);
            out.push_back(s);
        }
        return out;
    }
    std::vector<float> Ys() const {
        std::vector<float> out;
        for (const TextLine& line : list.lines) out.push_back(line.yOffset);
        return out;
    }
    std::vector<float> Widths() const {
        std::vector<float> out;
        for (const TextLine& line : list.lines) out.push_back(line.width);
        return out;
    }
};

struct Params {
    int32_t frameWidth = kUnbounded, frameHeight = kUnbounded, align = 0;
    bool wrap = false;
    int32_t wrapMode = 0;
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

Laid Layout(const char* text, const Params& p) {
    Laid out;
    GR_Text_Layout(text, &out.list, p.frameWidth, p.frameHeight, p.align, p.wrap, p.wrapMode, p.charSpacing,
                   p.lineSpacing, p.paragraphSpacing, &out.widest, &out.height);
    return out;
}

class TextLayoutTest : public TextDeviceTest {
protected:
    std::vector<V24> Drawn() { return TakeDrawnVertices<V24>(); }

    // A 16 x 16 font texture with 'A' and 'V' (4 x 5 images, advance 6,
    // offset 1, vertical offset 3; V after A kerned by -2) and no blank.
    std::unique_ptr<CFontVN> SmallFont() {
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        auto font = std::make_unique<CFontVN>();
        font->texture = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
        FontGlyph a = TestGlyph('A', 1, 4, 5, 6, 1), v = TestGlyph('V', 6, 4, 5, 6, 1);
        a.yoffset = v.yoffset = 3;
        font->AdoptGlyphs({a, v}, {{}, {{'A', -2}}});
        font->lineHeight = 30;
        font->ascender = 20;
        font->ascenderOffset = 4;
        return font;
    }

    static std::vector<uint32_t> Run(const char* text) {
        std::vector<uint32_t> run;
        GR_Text_Decode(text, &run);
        return run;
    }
};

TEST_F(TextLayoutTest, ParagraphsLineAndParagraphSpacing) {
    struct Case {
        const char* text;
        bool wrap;
        float lineSpacing, paragraphSpacing;
        float height;
        std::vector<float> ys;
        std::vector<bool> ends;
    };
    const Case cases[] = {
        // Unwrapped the paragraph spacing comes once, after the last line.
        {"one\ntwo", false, 4, 10, 44, {0, 24}, {false, true}},
        // Wrapped it follows every paragraph.
        {"one\ntwo", true, 4, 10, 54, {0, 34}, {true, true}},
        // CR LF and LF CR are one break each; a trailing break adds nothing.
        {"a\r\nb\n\rc\n", false, 0, 0, 60, {0, 20, 40}, {false, false, true}},
        {"a\r\rb", false, 0, 0, 60, {0, 20, 40}, {false, false, true}},
        // A paragraph of blanks takes its height but makes no line.
        {"a\n   \nb", true, 0, 0, 60, {0, 40}, {true, true}},
        // No paragraph at all: no line and no height.
        {"", false, 4, 10, 0, {}, {}},
        {"", true, 4, 10, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" wrap " << c.wrap);
        Params p;
        p.wrap = c.wrap;
        p.frameWidth = 1000;
        p.lineSpacing = c.lineSpacing;
        p.paragraphSpacing = c.paragraphSpacing;
        const Laid laid = Layout(c.text, p);
        EXPECT_FLOAT_EQ(laid.height, c.height);
        EXPECT_EQ(laid.Ys(), c.ys);
        std::vector<bool> ends;
        for (const TextLine& line : laid.list.lines) ends.push_back(line.lastLine);
        EXPECT_EQ(ends, c.ends);
    }
}

TEST_F(TextLayoutTest, WrappingAtWordsAndBetweenCharacters) {
    struct Case {
        const char* text;
        int32_t frameWidth, wrapMode;
        float charSpacing;
        std::vector<std::string> lines;
        std::vector<float> widths;
    };
    const Case cases[] = {
        // "aaaa bbbb" is 36 + 9 + 36 = 81 wide; "cccc" does not fit after it.
        {"aaaa bbbb cccc", 90, 0, 0, {"aaaa bbbb", "cccc"}, {81, 36}},
        // Runs of blanks (leading ones too) collapse to one.
        {"  aaaa   bbbb", 200, 0, 0, {"aaaa bbbb"}, {81}},
        // Wrap mode 0 keeps a too-wide word whole, after a line or alone.
        {"ab cdefghijkl mn", 40, 0, 0, {"ab", "cdefghijkl", "mn"}, {18, 90, 18}},
        {"cdefghijkl mn", 40, 0, 0, {"cdefghijkl", "mn"}, {90, 18}},
        // Wrap mode 1 cuts it into pieces that fit; the last piece goes on.
        {"ab cdefghijkl mn", 40, 1, 0, {"ab", "cdef", "ghij", "kl", "mn"}, {18, 36, 36, 18, 18}},
        {"cdefghijkl m", 40, 1, 0, {"cdef", "ghij", "kl m"}, {36, 36, 36}},
        // A frame narrower than one character: pieces of one character.
        {"abc", 5, 1, 0, {"a", "b", "c"}, {9, 9, 9}},
        // Character spacing: words measure it after each character the text
        // goes on past; the last line is measured as it stands.
        {"ab cd", 1000, 0, 2, {"ab cd"}, {53}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in " << c.frameWidth << " mode " << c.wrapMode);
        Params p;
        p.wrap = true;
        p.frameWidth = c.frameWidth;
        p.wrapMode = c.wrapMode;
        p.charSpacing = c.charSpacing;
        const Laid laid = Layout(c.text, p);
        EXPECT_EQ(laid.Texts(), c.lines);
        EXPECT_EQ(laid.Widths(), c.widths);
        EXPECT_FLOAT_EQ(laid.height, 20.0f * float(c.lines.size()));
    }
}

TEST_F(TextLayoutTest, HorizontalAlignmentAndJustification) {
    // Frame 130: "aaaa bbbb cccc" is 126 wide, "dddd" 36, "ee ff" 45.
    const char* text = "aaaa bbbb cccc dddd\nee ff";
    struct Case {
        int32_t align;
        bool wrap;
        std::vector<float> x, extra;
    };
    const Case cases[] = {
        {TEXT_ALIGN_LEFT, true, {0, 0, 0}, {0, 0, 0}},
        {TEXT_ALIGN_RIGHT, true, {4, 94, 85}, {0, 0, 0}},
        {TEXT_ALIGN_CENTRE, true, {2, 47, 42.5f}, {0, 0, 0}},
        // The free 4 pixels go to the line's two blanks; a paragraph's last
        // line stays left.
        {TEXT_ALIGN_JUSTIFY, true, {0, 0, 0}, {2, 0, 0}},
        // Unwrapped the widest line (171) is the measure.
        {TEXT_ALIGN_RIGHT, false, {0, 126}, {0, 0}},
        {TEXT_ALIGN_JUSTIFY, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " wrap " << c.wrap);
        Params p;
        p.wrap = c.wrap;
        p.frameWidth = 130;
        p.align = c.align;
        const Laid laid = Layout(text, p);
        std::vector<float> x, extra;
        for (const TextLine& line : laid.list.lines) {
            x.push_back(line.xOffset);
            extra.push_back(line.extraPerBlank);
        }
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(extra, c.extra);
        EXPECT_FLOAT_EQ(laid.widest, c.wrap ? 126 : 171);
    }
}

TEST_F(TextLayoutTest, VerticalAlignmentOnlyWhenWrapping) {
    struct Case {
        int32_t align;
        bool wrap;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {TEXT_ALIGN_TOP, true, {0, 20}},
        {TEXT_ALIGN_MIDDLE, true, {30, 50}},
        {TEXT_ALIGN_BOTTOM, true, {60, 80}},
        {TEXT_ALIGN_MIDDLE, false, {0, 20}},
        {TEXT_ALIGN_BOTTOM | TEXT_ALIGN_RIGHT, false, {0, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "align " << c.align << " wrap " << c.wrap);
        Params p;
        p.wrap = c.wrap;
        p.frameWidth = 200;
        p.frameHeight = 100;
        p.align = c.align;
        const Laid laid = Layout("aa\nbb", p);
        EXPECT_EQ(laid.Ys(), c.ys);
        EXPECT_FLOAT_EQ(laid.height, 40);
    }
}

TEST_F(TextLayoutTest, NullTextLeavesTheListAlone) {
    Laid laid = Layout("keep", Params{});
    ASSERT_EQ(laid.list.lines.size(), 1u);
    GR_Text_Layout(nullptr, &laid.list, 100, 100, 0, true, 1, 0, 0, 0, &laid.widest, &laid.height);
    EXPECT_EQ(laid.Texts(), std::vector<std::string>{"keep"});
    EXPECT_FLOAT_EQ(laid.widest, 36);
}

TEST_F(TextLayoutTest, SpacingsPastTheFloatRangeGiveInfinity) {
    Params p;
    p.lineSpacing = 3e38f;
    for (bool wrap : {false, true}) {
        p.wrap = wrap;
        const Laid laid = Layout("a\nb\nc", p);
        ASSERT_EQ(laid.list.lines.size(), 3u) << wrap;
        EXPECT_FLOAT_EQ(laid.list.lines[1].yOffset, 3e38f + 20) << wrap;
        EXPECT_EQ(laid.list.lines[2].yOffset, std::numeric_limits<float>::infinity()) << wrap;
    }
}

TEST_F(TextLayoutTest, RunWidthKernsAndSpacesWhereTheRunGoesOn) {
    const auto font = SmallFont();
    struct Case {
        const char* text;
        int32_t count;
        float spacing, width;
    };
    const Case cases[] = {
        {"AV", 2, 1, 6 + 1 + 4},
        {"AVA", 2, 1, 6 + 1 + 4 + 1},  // the array goes on past the count
        {"AV", 9, 0, 10},               // stops at the 0
        {"A?A", 3, 0, 12},              // no glyph: no advance
        {"", 3, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(font->RunWidth(Run(c.text).data(), c.count, c.spacing), c.width);
    }
    font->scaleX = 2;
    EXPECT_FLOAT_EQ(font->RunWidth(Run("AV").data(), 2, 1), 12 + 1 + 8);
}

TEST_F(TextLayoutTest, DrawRunSpacingBlanksAndBaseline) {
    const auto font = SmallFont();
    font->scaleY = 2;
    // No blank glyph: the blank moves the pen by the spacing and the extra
    // only, and kerning starts again after it.
    font->DrawRun(10, 20, Run("A AV").data(), 0xFFFFFF, 1, 1, 4, nullptr, false);
    std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[6].x, 10 + 6 + 1 + 1 + 4);
    EXPECT_FLOAT_EQ(v[12].x, 10 + 6 + 1 + 1 + 4 + 6 - 2 + 1);
    // The vertical offset is not scaled and no ascender offset is applied.
    EXPECT_FLOAT_EQ(v[0].y, 20 - 1 + 3);
    EXPECT_FLOAT_EQ(v[2].y, 20 - 1 + 3 + 7 * 2);

    // The baseline flag moves the line by (30 - 20 - 4) x 2.
    font->DrawRun(10, 20, Run("A").data(), 0xFFFFFF, 1, 0, 0, nullptr, true);
    v = Drawn();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_FLOAT_EQ(v[0].y, 20 - 1 + 3 + 12);
    EXPECT_FLOAT_EQ(v[0].x, 10);
}

TEST_F(TextLayoutTest, DrawLayoutPutsEachRunWhereTheLayoutSays) {
    Params p;
    p.wrap = true;
    p.frameWidth = 130;
    p.align = TEXT_ALIGN_JUSTIFY;
    p.lineSpacing = 5;
    const Laid laid = Layout("aaaa aaaa aaaa aaaa\naa", p);
    ASSERT_EQ(laid.list.lines.size(), 3u);
    GR_Text_DrawLayout(50, 60, laid.list, 0, nullptr, false);
    const std::vector<V24> v = Drawn();
    // Fourteen, four and two glyphs (the built-in font draws its blank).
    ASSERT_EQ(v.size(), 20u * 6);
    const float first = v[0].x, top = v[0].y;
    // The second word of the justified line is 45 + 2 on, the third 94.
    EXPECT_FLOAT_EQ(v[5 * 6].x - first, 47);
    EXPECT_FLOAT_EQ(v[10 * 6].x - first, 94);
    // The next lines start at the left, 25 and 50 down.
    EXPECT_FLOAT_EQ(v[14 * 6].x, first);
    EXPECT_FLOAT_EQ(v[14 * 6].y - top, 25);
    EXPECT_FLOAT_EQ(v[15 * 6].x - first, 9);
    EXPECT_FLOAT_EQ(v[18 * 6].y - top, 50);
}

TEST_F(TextLayoutTest, MeasuringWithAFontKeepsTheCurrentOne) {
    GR_Text_SetFontExists(Font_IsValid);
    const int32_t added = Font_Add(TestFontFile("DejaVuSans.ttf").c_str(), 12, false, false, 32, 127);
    ASSERT_GE(added, 0);
    GR_Text_SetFont(added);
    float w = -1, h = -1;
    GR_Text_MeasureWithFont("aaaa bbbb\ncc", -1, 0, 2, 3, &w, &h);
    EXPECT_FLOAT_EQ(w, 81);
    EXPECT_FLOAT_EQ(h, 42);
    EXPECT_EQ(GR_Text_GetFont(), added);
    GR_Text_MeasureWrappedWithFont("aaaa bbbb\ncc", -1, 50, true, 0, 0, 2, 3, &w, &h);
    EXPECT_FLOAT_EQ(w, 36);
    EXPECT_FLOAT_EQ(h, 20 * 3 + 2 * 2 + 3);
    EXPECT_EQ(GR_Text_GetFont(), added);
    GR_Text_MeasureWithFont(nullptr, -1, 0, 0, 0, &w, &h);
    EXPECT_FLOAT_EQ(w, 0);
    EXPECT_FLOAT_EQ(h, 0);
    GR_Text_SetFontExists(nullptr);
}

}  // namespace

}  // namespace text_layout_tests
