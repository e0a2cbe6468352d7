// Fonts made from a carried description.
#include "runner/gfx/text/builtin_font.h"

#include <algorithm>
#include <vector>

#include "runner/gfx/texture_table.h"

// Builds a ready font from a carried description: the encoded image becomes a texture, one page
// entry covers that whole texture, and the glyph table is copied with its kerning pairs. The font
// owns the page entry, so clearing the font unloads the texture too. Null comes back before any
// font is allocated when the texture fails.
std::unique_ptr<CFontVN> Font_MakeBuiltin(const BuiltinFontDesc& desc) {
    const int32_t id = GR_Texture_CreateFromBlob(desc.image, desc.imageSize);
    const TextureEntry* entry = id >= 0 ? GR_Texture_GetEntry(id) : nullptr;
    if (!entry) return nullptr;
    auto font = std::make_unique<CFontVN>();
    const int16_t w = entry->width, h = entry->height;
    font->pageEntry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(id)};
    font->ownsPageEntry = true;
    font->name = desc.typeface;
    font->size = float(desc.size);
    font->bold = desc.bold;
    font->italic = desc.italic;
    font->first = desc.range & 0xFFFF;
    font->charset = int32_t((desc.range >> 16) & 0xFF);
    // The top byte holds the setting plus one, with 0 meaning unset: range 0x03010020 gives first
    // 32, charset 1 and antialias 2.
    font->antialias = (desc.range >> 24) != 0 ? int32_t(desc.range >> 24) - 1 : 0;
    font->last = desc.last;
    font->scaleX = desc.scaleX;
    font->scaleY = desc.scaleY;
    std::vector<FontGlyph> glyphs;
    std::vector<std::vector<FontKerningPair>> kerning;
    for (int32_t i = 0; i < desc.glyphCount; ++i) {
        const BuiltinGlyph& g = desc.glyphs[i];
        glyphs.push_back(FontGlyph{g.ch, g.x, g.y, g.w, g.h, g.shift, g.offset, 0, g.kerningCount});
        kerning.emplace_back(g.kerning, g.kerning + std::max<int16_t>(g.kerningCount, 0));
        font->lineHeight = std::max<int32_t>(font->lineHeight, g.h);
    }
    font->AdoptGlyphs(std::move(glyphs), std::move(kerning));
    return font;
}
