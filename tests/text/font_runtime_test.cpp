// Fonts rasterised at run time on the null device: the file search (a name
// found only with ".ttf" appended), a missing file, the cache texture's
// size, the cell grid growing for a taller glyph, eviction of a cell used in
// the same frame, glyphs rising above the ascender, the pixels written into
// a cell, and the distance-field switches that rebuild the cache only on a
// change.
#include <gtest/gtest.h>

#include <limits>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/text/font_cache.h"
#include "runner/gfx/text/font_freetype.h"
#include "runner/gfx/text/font_kern.h"
#include "runner/gfx/text/font_table.h"
#include "runner/gfx/text/text_draw.h"
#include "runner/gfx/text/text_lines.h"
#include "runner/gfx/text_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/viewport.h"
#include "tests/gfx/gfx_test_support.h"
#include "tests/text/text_test_support.h"

namespace font_runtime_tests {

namespace {

class RuntimeFontTest : public TextDeviceTest {
protected:
    void TearDown() override {
        GR_FlushVerts();
        device->ClearRecord();
        GR_Text_Shutdown();
        Font_Shutdown();
        GR_Texture_FreeAll();
        NullDeviceTest::TearDown();
    }

    CFontVN* Add(const char* name, float size) {
        const int32_t index = Font_Add(name, size, false, false, 32, 255);
        return Font_Get(index);
    }

    // Draws a line in the font and answers the number of draws.
    size_t DrawText(CFontVN* font, const char* text) {
        std::vector<uint32_t> line;
        GR_Text_Decode(text, &line);
        font->DrawLine(0, 0, line.data(), 0xFFFFFF, 1.0f);
        size_t draws = 0;
        TakeDrawnVertices<uint8_t>(&draws);
        return draws;
    }

    static const FontGlyph* Glyph(const CFontVN* font, uint32_t c) { return font->GetGlyph(c); }
};

TEST_F(RuntimeFontTest, TextureSideHalvesUntilTheCellsFitTheCharacters) {
    struct Case {
        int32_t start, cw, ch;
        int64_t characters;
        int32_t side;
    };
    const Case cases[] = {
        {1024, 20, 28, 2049, 1024},  // 1024 x 1024 / 560 = 1872 <= 4 x 2049
        {1024, 20, 28, 41, 256},     // halved until S x S / 560 <= 164
        {1024, 2000, 2000, 1, 1024},
        {1, 1, 1, 0, 1},             // never below one
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontCache_TextureSize(c.start, c.cw, c.ch, c.characters), c.side) << c.characters;
    }
}

// A kern table of subtables: {format, flags, length (0: exact), pair
// count (-1: exact), pairs}.
struct KernSubtable {
    uint8_t format, flags;
    uint16_t length;
    int32_t count;
    std::vector<FontKernTablePair> pairs;
};
std::vector<uint8_t> KernTable(const std::vector<KernSubtable>& subtables) {
    std::vector<uint8_t> t = {0, 0, 0, uint8_t(subtables.size())};
    auto be16 = [](std::vector<uint8_t>& out, uint32_t v) {
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    };
    for (const KernSubtable& s : subtables) {
        std::vector<uint8_t> body;
        be16(body, s.count < 0 ? uint32_t(s.pairs.size()) : uint32_t(s.count));
        for (int i = 0; i < 3; ++i) be16(body, 0);
        for (const FontKernTablePair& p : s.pairs) {
            be16(body, p.left);
            be16(body, p.right);
            be16(body, uint16_t(p.value));
        }
        be16(t, 0);
        be16(t, s.length ? s.length : uint32_t(6 + body.size()));
        t.push_back(s.format);
        t.push_back(s.flags);
        t.insert(t.end(), body.begin(), body.end());
    }
    return t;
}

TEST_F(RuntimeFontTest, KernWalkerReadsHorizontalFormatZeroPairsWithinTheTable) {
    struct Case {
        const char* what;
        std::vector<KernSubtable> subtables;
        size_t pairs;
    };
    const std::vector<FontKernTablePair> two = {{1, 2, -50}, {3, 4, 20}};
    const Case cases[] = {
        {"horizontal", {{0, 1, 0, -1, two}}, 2},
        {"two subtables", {{0, 1, 0, -1, two}, {0, 1, 0, -1, two}}, 4},
        {"minimum values skipped", {{0, 3, 0, -1, two}, {0, 1, 0, -1, two}}, 2},
        {"vertical skipped", {{0, 0, 0, -1, two}}, 0},
        {"format 2 skipped", {{2, 1, 0, -1, two}}, 0},
        {"count cut to the table", {{0, 1, 0, 900, two}}, 2},
        {"length shorter than the pairs", {{0, 1, 20, -1, two}}, 1},
        {"zero length ends the walk", {{0, 1, 3, -1, two}, {0, 1, 0, -1, two}}, 0},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> table = KernTable(c.subtables);
        std::vector<FontKernTablePair> pairs;
        FontKern_ReadPairs(table.data(), table.size(), &pairs);
        EXPECT_EQ(pairs.size(), c.pairs) << c.what;
        if (!pairs.empty()) {
            EXPECT_EQ(pairs[0].left, 1) << c.what;
            EXPECT_EQ(pairs[0].value, -50) << c.what;
        }
    }
}

TEST_F(RuntimeFontTest, ANameFoundWithTtfAppendedLoadsItsFace) {
    ASSERT_NE(SystemFont_Find("DejaVuSans"), "") << "fonts-dejavu-core is installed by scripts/setup";
    EXPECT_EQ(SystemFont_Find("DejaVuSans"), SystemFont_Find("DejaVuSans.ttf"));
    const int32_t index = Font_Add("DejaVuSans", 20, true, false, -5, 900);
    ASSERT_GE(index, 0);
    const CFontVN* font = Font_Get(index);
    EXPECT_TRUE(font->IsRuntimeFont());
    EXPECT_EQ(std::string(Font_GetName(index)), "__newfont" + std::to_string(index));
    EXPECT_EQ(font->name, "DejaVuSans");
    EXPECT_EQ(font->first, 0u) << "first clamped to 0";
    EXPECT_GT(font->last, 0x400u) << "last is the largest character below U+10000";
    EXPECT_LE(font->last, 0xFFFFu);
    EXPECT_EQ(font->bold, 1);
    EXPECT_EQ(font->antialias, 3);
    EXPECT_GT(font->lineHeight, 20);
    const TextureEntry* texture = GR_Texture_GetEntry(font->texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->width, texture->height);
    EXPECT_LE(texture->width, 1024);
    // Metrics are read at load; nothing is rasterised yet.
    const FontGlyph* a = Glyph(font, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->x, -1);
    EXPECT_GT(a->w, 0);
    EXPECT_GT(a->shift, 0);
    EXPECT_NE(Glyph(font, 0x416), Glyph(font, 0x25AF)) << "Cyrillic is there";
    // DejaVu Sans kerns "A" after "T" and the like through its kern table.
    bool kerned = false;
    for (uint32_t c = 'A'; c <= 'z'; ++c) kerned = kerned || (Glyph(font, c) && Glyph(font, c)->kerningCount > 0);
    EXPECT_TRUE(kerned);
}

TEST_F(RuntimeFontTest, AMissingFileAnswersMinusOneWithItsMessage) {
    EXPECT_EQ(Font_Add("no-such-font-anywhere", 12, false, false, 32, 127), -1);
    EXPECT_TRUE(Logged("FreeType :: unable to find font file no-such-font-anywhere\n"));
    EXPECT_EQ(Font_CountUsed(), 0);
}

// Sizes from game code that FreeType cannot take are refused with its
// message, not converted out of range.
TEST_F(RuntimeFontTest, SizesOutsideTheFixedPointRangeAnswerMinusOne) {
    for (float size : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f, -5.0f}) {
        lines.clear();
        EXPECT_EQ(Font_Add("DejaVuSans", size, false, false, 32, 127), -1) << size;
        EXPECT_TRUE(Logged("Unable to set font pixel size")) << size;
    }
    EXPECT_EQ(Font_CountUsed(), 0);
}

TEST_F(RuntimeFontTest, ATallerGlyphRebuildsTheCellsAndEmptiesTheCache) {
    CFontVN* font = Add("DejaVuSans", 20);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cache.cellWidth, -1);
    EXPECT_EQ(DrawText(font, "ac"), 1u);
    const FontGlyph* a = Glyph(font, 'a');
    const FontGlyph* c = Glyph(font, 'c');
    ASSERT_NE(a->x, -1);
    ASSERT_NE(c->x, -1);
    EXPECT_EQ(font->cache.cellWidth, std::max(a->w, c->w)) << "the first glyphs set the cell size";
    const int32_t height = font->cache.cellHeight;
    EXPECT_EQ(font->cache.head->glyph, c) << "the last inserted is the most recently used";

    // The p reaches below the line: the grid is laid out again and the
    // other letters must be rasterised again on their next use.
    std::vector<uint32_t> line;
    GR_Text_Decode("p", &line);
    font->DrawLine(0, 0, line.data(), 0xFFFFFF, 1.0f);
    EXPECT_GT(font->cache.cellHeight, height);
    EXPECT_EQ(a->x, -1);
    EXPECT_EQ(c->x, -1);
    EXPECT_NE(Glyph(font, 'p')->x, -1);
    EXPECT_EQ(DrawText(font, "a"), 1u);
    EXPECT_NE(a->x, -1);

    // The cell holds white with the glyph's coverage as alpha, and its
    // border stays clear.
    const GPUTexture* t = font->cache.gpuTexture;
    ASSERT_NE(t, nullptr);
    const FontGlyph* big = Glyph(font, 'p');
    int32_t inked = 0, border = 0;
    for (int32_t y = big->y - 2; y < big->y + font->cache.cellHeight + 2; ++y) {
        for (int32_t x = big->x - 2; x < big->x + font->cache.cellWidth + 2; ++x) {
            const uint8_t* p = &t->pixels[(size_t(y) * size_t(t->width) + size_t(x)) * 4];
            EXPECT_EQ(p[0] & p[1] & p[2], 0xFF);
            const bool inside = x >= big->x && y >= big->y;
            inked += inside && p[3] == 255;
            border += !inside && p[3] != 0;
        }
    }
    EXPECT_GT(inked, 10);
    EXPECT_EQ(border, 0);
}

TEST_F(RuntimeFontTest, EvictingACellUsedInThisFrameFlushesTheBatchFirst) {
    // A page so small that the cache has room for one cell.
    Font_SetTexturePageSize(24);
    CFontVN* font = Add("DejaVuSans", 12);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(DrawText(font, "x"), 1u);
    ASSERT_EQ(font->cache.cellCount, 1);
    // Both in one frame: the x's vertices are drawn before its cell is
    // taken by the v.
    EXPECT_EQ(DrawText(font, "xv"), 2u);
    // A cell last used in an earlier frame is taken without a flush.
    font->cache.head->lastFrame = 0;
    EXPECT_EQ(DrawText(font, "x"), 1u);
}

TEST_F(RuntimeFontTest, AGlyphAboveTheAscenderGetsANegativeYOffset) {
    CFontVN* font = Add("DejaVuSans", 20);
    ASSERT_NE(font, nullptr);
    // Capital letters with a ring or an acute above rise over the ascender.
    const FontGlyph* g = font->GetGlyph(0x1FA, true);  // capital A with ring above and acute
    ASSERT_EQ(g->ch, 0x1FA);
    EXPECT_LT(g->yoffset, 0);
    EXPECT_NE(g->x, -1);
    EXPECT_EQ(font->GetGlyph('A', true)->yoffset, 0);
}

TEST_F(RuntimeFontTest, PixelModesBecomeAlpha) {
    const uint8_t mono[] = {0xA0};         // 1010 0000
    const uint8_t two[] = {0x1B};          // 00 01 10 11
    const uint8_t four[] = {0x0F};         // 0000 1111
    const uint8_t grey[] = {0, 77, 255};
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_MONO, mono, 0), 255);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_MONO, mono, 1), 0);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_MONO, mono, 2), 255);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_GRAY2, two, 0), 0);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_GRAY2, two, 3), 255) << "full coverage is opaque";
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_GRAY4, four, 1), 255) << "full coverage is opaque";
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_GRAY, grey, 1), 77);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_LCD, grey, 2), 255);
    EXPECT_EQ(FontCache_PixelAlpha(FT_PIXEL_MODE_BGRA, grey, 0), -1);
}

TEST_F(RuntimeFontTest, DistanceFieldSwitchesRebuildOnlyOnAChange) {
    CFontVN* font = Add("DejaVuSans", 16);
    ASSERT_NE(font, nullptr);
    auto cached = [&] { return font->GetGlyph('o')->x != -1; };
    font->GetGlyph('o', true);
    ASSERT_TRUE(cached());
    font->SetSDF(false);
    EXPECT_TRUE(cached()) << "the flag it already has";
    font->SetSpread(font->sdfSpread);
    EXPECT_TRUE(cached()) << "the spread in use";
    font->SetSpread(font->sdfSpread + 4);
    EXPECT_TRUE(cached()) << "a spread without distance fields changes no image";
    font->SetSpread(Font_DefaultSpread());
    font->SetSDF(true);
    EXPECT_FALSE(cached()) << "switched on";
    const int32_t plainWidth = Glyph(font, 'o')->w;
    font->GetGlyph('o', true);
    EXPECT_EQ(Glyph(font, 'o')->w, plainWidth + 2 * font->sdfSpread) << "the field carries the spread around it";
    font->SetSDF(true);
    EXPECT_TRUE(cached());
    font->SetSpread(font->sdfSpread);
    EXPECT_TRUE(cached());
    font->GetGlyph('o', true);
    font->SetSpread(6);
    EXPECT_FALSE(cached()) << "a new spread with distance fields on";
    EXPECT_EQ(font->cacheSpread, 6);
}

}  // namespace

}  // namespace font_runtime_tests
