// Sprite fonts: one glyph per frame, bounds from the frames' visible
// rectangles when proportional, a space added when the map has none.
#include "runner/gfx/text/font_sprite.h"

#include <algorithm>
#include <vector>

#include "runner/core/value_convert.h"
#include "runner/gfx/text/font.h"
#include "runner/core/utf8.h"
#include "runner/sprite/sprite.h"

// Turns the frames of a sprite into the glyphs of a font. Font_SpriteMap makes a UTF-8 map of
// consecutive characters, and Font_MakeSpriteFont decodes such a map, or a caller's own, pairs
// each character with the frame at the same position and works out its advance and offset. The
// finished glyph array is handed over to the font.
std::string Font_SpriteMap(int32_t sprite, int32_t first) {
    const CSprite* s = Sprite_Get(sprite);
    std::string map;
    for (int32_t i = 0; s && i < s->frameCount; ++i) {
        char bytes[4];
        map.append(bytes, size_t(UTF8_EncodeChar(bytes, uint32_t(first + i))));
    }
    return map;
}

std::unique_ptr<CFontVN> Font_MakeSpriteFont(int32_t sprite, const char* map, bool proportional, int32_t separation) {
    const CSprite* s = Sprite_Get(sprite);
    if (!s || s->frames.empty() || !s->frames[0]) return nullptr;
    auto font = std::make_unique<CFontVN>();
    font->name = s->name ? s->name : "";
    font->spriteIndex = sprite;

    std::vector<uint16_t> codes;
    for (const char* p = map ? map : ""; *p;) codes.push_back(uint16_t(UTF8_DecodeChar(&p)));
    // The shorter of the two decides: characters without a frame and frames without a character
    // are dropped.
    size_t n = std::min(size_t(std::max(s->frameCount, 0)), codes.size());
    const bool addSpace = std::find(codes.begin(), codes.end(), uint16_t(' ')) == codes.end();
    codes.resize(n);
    if (addSpace) {
        codes.push_back(uint16_t(' '));
        ++n;
    }
    std::vector<FontGlyph> glyphs(n);
    int32_t widest = -999;
    for (size_t j = 0; j < n; ++j) {
        FontGlyph& g = glyphs[j];
        g = FontGlyph{};
        g.ch = codes[j];
        // For these glyphs w holds the frame index, not a width.
        g.w = int16_t(j);
        g.h = int16_t(s->height);
        BitmapBounds b{0.0f, 0.0f, float(s->width), float(s->height)};
        // The added space sits past the paired frames and may have no frame to measure, hence the
        // index test.
        if (proportional && j < size_t(s->frameCount)) b = s->GetFrameBounds(int32_t(j));
        // Visible bounds from 3 to 10 with separation 1 give a shift of 8 and an offset of -3.
        g.shift = int16_t(Real_TruncateToInt32(double(b.right) - double(b.left) + double(separation)));
        g.offset = int16_t(Real_TruncateToInt32(-double(b.left)));
        if (g.ch != ' ') widest = std::max<int32_t>(widest, g.shift);
    }
    // The added space advances as far as the widest glyph, replacing the shift set in the loop.
    if (addSpace) glyphs[n - 1].shift = int16_t(widest);
    font->lineHeight = s->height;
    uint32_t lowest = 0xFFFF;
    for (const FontGlyph& g : glyphs) lowest = std::min<uint32_t>(lowest, g.ch);
    font->first = n ? lowest : 0;
    font->last = font->first + uint32_t(n);
    font->AdoptGlyphs(std::move(glyphs), {});
    return font;
}
