// Fonts: CFontVN, the glyph and kerning records every kind of font shares,
// the glyph and kerning lookups and the per-font measuring and drawing of one
// line of code points. Fonts from the game data use their glyph records in
// place inside the data image; sprite fonts and the built-in font own theirs.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/gfx/text/font_cache.h"
#include "runner/gfx/text/font_effects.h"

struct TexturePageEntry;

// A kerning pair: when the glyph follows `previous`, add `amount`.
struct FontKerningPair {
    int16_t previous;
    int16_t amount;
};

// One character's record, laid out as in the game data (int16 fields,
// followed directly by `kerningCount` kerning pairs sorted by previous).
struct FontGlyph {
    uint16_t ch;
    int16_t x, y;       // top-left on the glyph image; sprite fonts: 0
    int16_t w, h;       // image size; sprite fonts: w is the frame
    int16_t shift;      // pen advance
    int16_t offset;     // horizontal offset of the image from the pen
    int16_t yoffset;    // vertical offset of the image from the line top
    int16_t kerningCount;

    const FontKerningPair* Kerning() const { return reinterpret_cast<const FontKerningPair*>(this + 1); }
};
static_assert(sizeof(FontGlyph) == 18, "glyph records are 18 bytes in the game data");
static_assert(sizeof(FontKerningPair) == 4, "kerning pairs are 4 bytes in the game data");

// The code point drawn for characters a font has no glyph for.
constexpr uint32_t FONT_MISSING_GLYPH = 0x25AF;

class CFontVN {
public:
    CFontVN();
    virtual ~CFontVN();
    CFontVN(const CFontVN&) = delete;
    CFontVN& operator=(const CFontVN&) = delete;

    // Frees what the font owns (its texture unloaded) and sets the defaults.
    void Clear();
    // The glyph for a code by binary search; a code without one gives the
    // glyph of U+25AF, or null when the font has none either. With the cache
    // flag a run-time font makes sure the glyph's image is in its cache and
    // stamps its cell with the frame.
    const FontGlyph* GetGlyph(uint32_t code, bool useCache = false) const;
    // The kerning amount of glyph after the previous character (0 when none).
    static int32_t Kerning(const FontGlyph* glyph, uint32_t previous);
    // True for fonts rasterised at run time: they have a glyph cache.
    bool IsRuntimeFont() const { return !cacheCells.empty(); }
    // Distance fields on or off for a run-time font's cache, and the spread
    // its glyphs are rendered with; each rebuilds the cache only on a change.
    void SetSDF(bool enabled);
    void SetSpread(int32_t spread);
    // The effect settings as a new struct.
    void GetEffects(RValue* result) const { FontEffects_WriteStruct(effects, result); }
    // The glyph image: the page entry when set, else the texture id (-1 none).
    const TexturePageEntry* GetPageEntry() const { return pageEntry; }
    int32_t GetTexture() const { return texture; }

    // `shift` of c's glyph, 0 when none.
    int32_t CharAdvance(uint32_t c) const;
    // `shift` of c's glyph plus the kerning after previous (truncated); 0
    // when c has no glyph.
    int32_t PairAdvance(uint32_t previous, uint32_t c) const;
    // The integer width of a 0-terminated line with a character spacing.
    int32_t LineWidth(const uint32_t* line, float spacing) const;
    // lineHeight x scaleY, truncated.
    int32_t LineHeight() const;
    // The width of the first count code points of a run (fewer when a 0
    // comes first), the spacing added after each one the array continues
    // past; kerning looked up without the glyph cache.
    float RunWidth(const uint32_t* run, int32_t count, float spacing) const;

    // One 0-terminated line drawn at (x, y) (text_draw.cpp).
    void DrawLine(float x, float y, const uint32_t* line, uint32_t colour, float alpha) const;
    void DrawLineColour(float x, float y, const uint32_t* line, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                        float alpha) const;
    void DrawLineTransformed(float x, float y, const uint32_t* line, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha) const;
    void DrawLineTransformedColour(float x, float y, const uint32_t* line, float xscale, float yscale, float angle,
                                   uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const;

    // One laid-out line at (x, y): the character spacing after every code
    // point and the extra per blank after each blank (32); with the baseline
    // flag the line moves down by (lineHeight - ascender - ascenderOffset) x
    // scaleY. The effects belong to the passes around the call.
    void DrawRun(float x, float y, const uint32_t* run, uint32_t colour, float alpha, float spacing,
                 float extraPerBlank, const FontEffects* effects, bool baseline) const;

    // Sorts owned glyphs by code and points `glyphs` at them.
    void AdoptGlyphs(std::vector<FontGlyph> records, std::vector<std::vector<FontKerningPair>> kerning);

    std::string name;
    TexturePageEntry* pageEntry = nullptr;  // owned only when ownsPageEntry
    bool ownsPageEntry = false;
    std::vector<const FontGlyph*> glyphs;   // sorted by ascending code
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    int32_t ascender = 0;
    int32_t sdfSpread = 0;
    FontEffects effects;
    int32_t charset = 0;
    int32_t antialias = 0;
    uint32_t first = 32;
    uint32_t last = 128;
    int32_t spriteIndex = -1;
    int32_t lineHeight = 0;
    int32_t texture = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    uint8_t bold = 0, italic = 0;
    uint8_t valid = 1;
    uint8_t sdfEnabled = 0;

    // Run-time fonts only: the font file (the FreeType face reads from it),
    // the glyph cache, the spread its contents were rendered with, and one
    // cell per glyph slot (in `glyphs` order).
    std::vector<uint8_t> fileData;
    mutable FontGlyphCache cache;
    int32_t cacheSpread = 0;
    mutable std::vector<FontCacheCell*> cacheCells;

private:
    // Glyph records the font owns: each one's record followed by its pairs.
    std::vector<std::unique_ptr<uint8_t[]>> ownedGlyphs_;
};
