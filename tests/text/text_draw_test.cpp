// Glyph quads recorded on the null device: placement with kerning, one draw
// for a line of one texture, U+25AF for characters a font lacks, corner
// ids; and the alignment arithmetic of the draw operations with the
// built-in font (9 wide, line height 20).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/colour.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/text/text_test_support.h"
#include "tools/databuild/databuild.h"

namespace text_draw_tests {

namespace {

struct V24 {
    float u, v;
    uint32_t colour;
    float x, y, z;
};

class TextDrawTest : public TextDeviceTest {
protected:
    void TearDown() override {
        Draw_SetCornerIds(false);
        TextDeviceTest::TearDown();
    }

    std::vector<V24> Drawn(size_t* draws = nullptr) { return TakeDrawnVertices<V24>(draws); }

    // A 16 x 16 font texture with 'A' and 'V' (4 x 5 images, advance 6,
    // offset 1; V after A kerned by -2), and U+25AF when asked.
    std::unique_ptr<CFontVN> SmallFont(bool withMissingGlyph) {
        std::vector<uint8_t> pixels(16 * 16 * 4, 255);
        auto font = std::make_unique<CFontVN>();
        font->texture = GR_Texture_Create(16, 16, pixels.data(), pixels.size(), TEXFMT_RGBA8, 0);
        std::vector<FontGlyph> glyphs{TestGlyph('A', 1, 4, 5, 6, 1), TestGlyph('V', 6, 4, 5, 6, 1)};
        std::vector<std::vector<FontKerningPair>> kerning{{}, {{'A', -2}}};
        if (withMissingGlyph) {
            glyphs.push_back(TestGlyph(0x25AF, 11, 3, 5, 8, 0));
            kerning.emplace_back();
        }
        font->AdoptGlyphs(std::move(glyphs), std::move(kerning));
        font->lineHeight = 5;
        return font;
    }

    static std::vector<uint32_t> Line(const char* text) {
        std::vector<uint32_t> line;
        GR_Text_Decode(text, &line);
        return line;
    }

    // Left edges of each glyph quad (first vertex of every six).
    static std::vector<float> Lefts(const std::vector<V24>& v) {
        std::vector<float> x;
        for (size_t i = 0; i + 5 < v.size(); i += 6) x.push_back(v[i].x);
        return x;
    }
};

TEST_F(TextDrawTest, KernedPairIsTwoQuadsInOneDraw) {
    const auto font = SmallFont(false);
    font->DrawLine(10, 20, Line("AV").data(), 0x336699, 0.5f);
    size_t draws = 0;
    const std::vector<V24> v = Drawn(&draws);
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(draws, 1u);
    // A: one pixel of padding around its 4 x 5 image, placed by its offset.
    const float corners[6][2] = {{10, 19}, {16, 19}, {16, 26}, {16, 26}, {10, 26}, {10, 19}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].x, corners[i][0]) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, corners[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);
    EXPECT_FLOAT_EQ(v[0].v, -1.0f / 16);
    EXPECT_FLOAT_EQ(v[1].u, 6.0f / 16);
    EXPECT_FLOAT_EQ(v[2].v, 6.0f / 16);
    EXPECT_EQ(v[0].colour, 0x7F336699u);
    // V: the pen moved by A's advance and the pair's kerning.
    EXPECT_FLOAT_EQ(v[6].x, 10 + 6 - 2 + 1 - 1);
    EXPECT_FLOAT_EQ(v[6].u, 5.0f / 16);

    // Corner ids mark the four corners while they are on.
    Draw_SetCornerIds(true);
    font->DrawLine(0, 0, Line("A").data(), 0xFFFFFF, 1.0f);
    const std::vector<V24> ids = Drawn();
    ASSERT_EQ(ids.size(), 6u);
    const uint32_t expected[6] = {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFE, 0xFFFFFFFF, 0xFFFEFFFE};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ids[size_t(i)].colour, expected[i]) << i;
}

TEST_F(TextDrawTest, MissingCharactersDrawAsU25AFOrNothing) {
    struct Case {
        bool withMissingGlyph;
        const char* text;
        std::vector<float> lefts;
    };
    const Case cases[] = {
        // Without U+25AF: the smiley and the unknown Z draw nothing and
        // kerning starts again after them (V not pulled back).
        {false, "A\xF0\x9F\x98\x80V", {0, 6}},
        {false, "AZV", {0, 6}},
        // With it: both draw as U+25AF (advance 8).
        {true, "A\xF0\x9F\x98\x80V", {0, 5, 14}},
        {true, "AZ", {0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto font = SmallFont(c.withMissingGlyph);
        font->DrawLine(0, 0, Line(c.text).data(), 0xFFFFFF, 1.0f);
        EXPECT_EQ(Lefts(Drawn()), c.lefts);
    }
}

TEST_F(TextDrawTest, AlignmentMovesByIntegerDivisions) {
    // "A" in the built-in font is 9 wide: centred it moves by 9 / 2 = 4.
    struct Case {
        int32_t halign;
        float left;
    };
    for (const Case& c : {Case{0, 99}, Case{1, 95}, Case{2, 90}}) {
        GR_Text_SetHAlign(c.halign);
        GR_Text_Draw(100, 100, "A", -1, -1);
        const std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 6u);
        EXPECT_FLOAT_EQ(v[0].x, c.left) << c.halign;
    }
    GR_Text_SetHAlign(0);
    // Three lines 30 apart in a font of line height 20: bottom alignment
    // lifts draw_text_ext by 20 + 60 = 80 and the colour form by 90; middle
    // by 10 + 30 = 40 and 45.
    struct VCase {
        int32_t valign;
        float drawTop, colourTop;
    };
    for (const VCase& c : {VCase{2, 20, 10}, VCase{1, 60, 55}, VCase{0, 100, 100}}) {
        SCOPED_TRACE(c.valign);
        GR_Text_SetVAlign(c.valign);
        GR_Text_Draw(100, 100, "A\nB\nC", 30, -1);
        std::vector<V24> v = Drawn();
        ASSERT_EQ(v.size(), 18u);
        EXPECT_FLOAT_EQ(v[0].y, c.drawTop - 1);
        EXPECT_FLOAT_EQ(v[12].y, c.drawTop + 60 - 1);
        GR_Text_DrawColour(100, 100, "A\nB\nC", 30, -1, 0xFF, 0xFF, 0xFF, 0xFF, 1);
        v = Drawn();
        ASSERT_FALSE(v.empty());
        float top = v[0].y;
        for (const V24& p : v) top = std::min(top, p.y);
        EXPECT_FLOAT_EQ(top, c.colourTop - 1);
    }
}

TEST_F(TextDrawTest, TurnedTextRunsAlongTheTurnedAxis) {
    // At 90 degrees the pen goes up the screen: each glyph's top-left corner
    // is one padding pixel left of the line and below the pen.
    GR_Text_DrawTransformed(50, 50, "AB", -1, -1, 1, 1, 90);
    const std::vector<V24> v = Drawn();
    ASSERT_EQ(v.size(), 12u);
    EXPECT_NEAR(v[0].x, 49, 1e-4);
    EXPECT_NEAR(v[0].y, 51, 1e-4);
    EXPECT_NEAR(v[6].x, 49, 1e-4);
    EXPECT_NEAR(v[6].y, 42, 1e-4);
    // The quad's right edge runs up (width 11) and its bottom edge right
    // (height 22).
    EXPECT_NEAR(v[1].y, 40, 1e-4);
    EXPECT_NEAR(v[4].x, 71, 1e-4);
}

TEST_F(TextDrawTest, ColourFormBlendsTheCornersAlongTheLine) {
    // "AB" is 18 wide: A spans the first half of the gradient, B the second.
    GR_Text_DrawColour(0, 0, "AB", -1, -1, 0x0000FF, 0xFF0000, 0x00FF00, 0x00FFFF, 1.0f);
    const std::vector<V24> v = Drawn();
    ASSERT_FALSE(v.empty());
    auto has = [&](size_t from, size_t to, float x, float y, uint32_t colour) {
        for (size_t i = from; i < to && i < v.size(); ++i) {
            if (v[i].x == x && v[i].y == y) return v[i].colour == (0xFF000000u | colour);
        }
        return false;
    };
    const size_t half = v.size() / 2;
    const uint32_t mid = Colour_Merge(0x0000FF, 0xFF0000, 0.5f) & 0xFFFFFF;
    const uint32_t midBottom = Colour_Merge(0x00FFFF, 0x00FF00, 0.5f) & 0xFFFFFF;
    EXPECT_TRUE(has(0, half, -1, -1, 0x0000FF));   // A's top-left: c1
    EXPECT_TRUE(has(0, half, 10, -1, mid));        // A's top-right: halfway to c2
    EXPECT_TRUE(has(0, half, -1, 21, 0x00FFFF));   // A's bottom-left: c4
    EXPECT_TRUE(has(half, v.size(), 19, 21, 0x00FF00));  // B's bottom-right: c3
    EXPECT_TRUE(has(half, v.size(), 8, 21, midBottom));
}

TEST_F(TextDrawTest, SpriteFontsDrawTheirFramesAndSkipTheSpace) {
    databuild::Description d;
    databuild::Sprite s;
    s.name = "spr_letters";
    s.trim = false;
    for (int f = 0; f < 2; ++f) s.frames.push_back(databuild::Image{6, 8, std::vector<uint8_t>(6 * 8 * 4, 255)});
    d.sprites = std::vector<databuild::Sprite>{s};
    const std::vector<uint8_t> file = databuild::Build(d);
    std::string error;
    ASSERT_TRUE(LoadFontData(file, &error)) << error;
    const size_t sprt = TextChunkAt(file, "SPRT");
    ASSERT_TRUE(Sprite_Load(file.data(), file.size(), file.data() + sprt, TextRead32(file, sprt - 4), &error)) << error;
    const int32_t font = Font_AddSpriteExt(0, "AB", false, 1);
    ASSERT_EQ(font, 0);
    GR_Text_SetFontExists(Font_IsValid);
    GR_Text_SetFont(font);
    GR_SetView2D(0, 0, 64, 48, 0);
    EXPECT_EQ(GR_Text_Width("AB A", -1, -1, 0), 28);  // 7 per character, the space as wide as the widest
    GR_Text_Draw(10, 20, "AB A", -1, -1);
    std::vector<V24> v = Drawn();
    std::vector<float> lefts;
    for (const V24& p : v) {
        if (std::find(lefts.begin(), lefts.end(), p.x) == lefts.end() && p.y == 20) lefts.push_back(p.x);
    }
    std::sort(lefts.begin(), lefts.end());
    // Three frames (no quad for the space), each 6 wide, 7 apart.
    EXPECT_EQ(lefts, (std::vector<float>{10, 16, 17, 23, 31, 37}));
    Sprite_FreeAll();
}

TEST_F(TextDrawTest, MeasuringWithTheBuiltInFont) {
    EXPECT_EQ(GR_Text_Width("Vandrel 123", -1, -1, 0), 99);
    EXPECT_EQ(GR_Text_Width("ab\nabcd", -1, -1, 0), 36);
    EXPECT_EQ(GR_Text_Width("abc def", -1, 40, 0), 27);
    EXPECT_EQ(GR_Text_Height("one", -1, -1), 20);
    EXPECT_EQ(GR_Text_Height("one\ntwo", -1, -1), 40);
    EXPECT_EQ(GR_Text_Height("one\ntwo\nsix", 30, -1), 80);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Width(nullptr, -1, -1, 0), 0);
    // A separation times the lines beyond int32 does not overflow.
    EXPECT_NE(GR_Text_Height("a\nb\nc", 2147483647, -1), 0);
    // An index that names no font measures with the built-in font.
    GR_Text_SetFont(3);
    EXPECT_EQ(GR_Text_GetFont(), -1);
    EXPECT_EQ(GR_Text_SelectFont(), GR_Text_BuiltinFont());
    EXPECT_EQ(GR_Text_BuiltinFont()->name, "Roboto Mono");
    EXPECT_EQ(GR_Text_BuiltinFont()->glyphs.size(), 96u);
}

TEST_F(TextDrawTest, GlyphLookupFindsTheFirstRecordOfACode) {
    // Fonts of one run, of two runs, with a gap inside, and with a code given
    // twice (the records keep their data order, the first one answers).
    const std::vector<std::vector<uint32_t>> fonts = {
        {'A', 'B', 'C', 'D', 'E'},
        {'A', 'B', 'C', 0x410, 0x411, 0x412},
        {'A', 'B', 'X', 'Y', 'Z'},
        {'A', 'B', 'B', 'C', 'D'},
        {'A', 'C', 'C', 'D'},
        {'A', 'A', 'B', 0x25AF},
    };
    const uint32_t codes[] = {0, 'A', 'B', 'C', 'D', 'E', 'F', 'X', 'Z', 0x40F, 0x410, 0x412, 0x413, 0x25AF,
                              0x10041, 0x10042, 0xFFFFFFFFu};
    for (const std::vector<uint32_t>& chars : fonts) {
        CFontVN font;
        std::vector<FontGlyph> records;
        for (size_t i = 0; i < chars.size(); ++i) {
            records.push_back(TestGlyph(chars[i], int16_t(i), 1, 1, int16_t(i + 1)));
        }
        font.AdoptGlyphs(records, {});
        for (const uint32_t code : codes) {
            SCOPED_TRACE(testing::Message() << "font of " << chars.size() << " code " << code);
            // The first record of the code, else the first of U+25AF, else none.
            auto first = [&](uint32_t c) -> const FontGlyph* {
                for (const FontGlyph* g : font.glyphs) {
                    if (g->ch == c) return g;
                }
                return nullptr;
            };
            const FontGlyph* expected = code <= 0xFFFF ? first(code) : nullptr;
            if (expected == nullptr && code != FONT_MISSING_GLYPH) expected = first(FONT_MISSING_GLYPH);
            EXPECT_EQ(font.GetGlyph(code), expected);
        }
    }
}

TEST_F(TextDrawTest, ATextDrawsTheSameAfterLongerOnes) {
    // The split of one draw or measure leaves nothing behind for the next.
    const char* shortText = "AV";
    GR_Text_Draw(10, 20, shortText, -1, -1);
    const std::vector<V24> alone = Drawn();
    ASSERT_EQ(alone.size(), 12u);
    const std::string longText(5000, 'W');
    GR_Text_Draw(0, 0, (longText + "\nline two\r\nthree").c_str(), 30, 200);
    EXPECT_GT(GR_Text_Width((longText + " x").c_str(), -1, 100, 0), 0);
    GR_Text_DrawTransformed(0, 0, "one\ntwo", -1, -1, 2, 2, 30);
    Drawn();
    GR_Text_Draw(10, 20, shortText, -1, -1);
    const std::vector<V24> after = Drawn();
    ASSERT_EQ(after.size(), alone.size());
    EXPECT_EQ(std::memcmp(after.data(), alone.data(), alone.size() * sizeof(V24)), 0);
    EXPECT_EQ(GR_Text_Width(shortText, -1, -1, 0), 18);
    EXPECT_EQ(GR_Text_Height(shortText, -1, -1), 20);
}

}  // namespace

}  // namespace text_draw_tests
