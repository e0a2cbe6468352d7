// The built-in font: the font text draws with while no valid font is
// selected, made on first need from a description the runner carries (an
// encoded image of the glyphs and their table, generated at build time).
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runner/gfx/text/font.h"

// One glyph of a carried description.
struct BuiltinGlyph {
    uint16_t ch;
    int16_t x, y, w, h, shift, offset;
    int16_t kerningCount;
    const FontKerningPair* kerning;
};

// A font made from an embedded image.
struct BuiltinFontDesc {
    const char* name;
    const char* typeface;
    int32_t size;
    bool bold, italic;
    uint32_t range;   // as the chunk's range word
    uint32_t last;
    float scaleX, scaleY;
    int32_t glyphCount;
    const BuiltinGlyph* glyphs;
    int32_t kerningTotal;
    size_t imageSize;
    const uint8_t* image;  // an encoded image
};

// The description the runner carries (generated source).
extern const BuiltinFontDesc g_BuiltinFontDesc;

// A font of a description: its image as a texture and a page entry the font
// owns covering it; null when the image makes no texture.
std::unique_ptr<CFontVN> Font_MakeBuiltin(const BuiltinFontDesc& desc);
