// Fonts for the game-data writer: a TrueType or OpenType file rasterised
// with FreeType for the character ranges a description gives, its glyphs
// packed into one image, and the writer of the FONT chunk in either entry
// layout (format version 17 and newer, or older).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/databuild/databuild_images.h"

namespace databuild {

class ChunkBuilder;

// An inclusive range of characters.
struct FontRange {
    uint32_t first = 32;
    uint32_t last = 127;
};

// A rasterised glyph: its image (may be empty) and metrics in pixels.
struct RasterGlyph {
    uint32_t ch = 0;
    Image image;
    int32_t offset = 0;   // from the pen to the image's left edge
    int32_t yoffset = 0;  // from the line top to the image's top edge
    int32_t shift = 0;    // pen advance
};

// One kerning pair: amount added before `ch` when it follows `previous`.
struct RasterKerning {
    uint32_t previous = 0, ch = 0;
    int32_t amount = 0;
};

struct FontRaster {
    std::string family;
    int32_t ascender = 0;    // pixels from the line top to the baseline
    int32_t lineHeight = 0;
    std::vector<RasterGlyph> glyphs;  // ascending codes
    std::vector<RasterKerning> kerning;
    std::vector<uint32_t> missing;  // characters of the ranges the face lacks
};

// One font of the FONT chunk. An absent one is written as offset 0.
struct FontDescription {
    bool present = true;
    std::string name;
    std::string file;                     // the TTF or OTF to rasterise
    // Glyphs ready made (a fixture's made-up font): written as given, and
    // file is not read.
    std::optional<FontRaster> raster;
    std::optional<std::string> typeface;  // default: the face's family name
    float size = 12.0f;                   // in pixels per em
    bool bold = false, italic = false;
    std::vector<FontRange> ranges = {FontRange{}};
    int32_t charset = 1;
    int32_t antialias = 1;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0;
    int32_t lineHeight = -1;              // -1: the face's line height
    int32_t spread = 0;
    bool kerning = true;
};

// Rasterises the characters of the ranges the face has (and U+25AF when it
// has it; the others of the ranges are listed in `missing`) at pixelSize with FreeType, anti-aliased or one bit per pixel, or
// with a spread above 0 as distance fields (alpha 128 on the edge, growing
// inward; each image carries the spread around the glyph, and the offsets
// are those of the glyph without it); false with the reason in error.
bool RasteriseFont(const std::string& file, int32_t pixelSize, const std::vector<FontRange>& ranges, bool kerning,
                   FontRaster* out, std::string* error, bool antialias = true, int32_t spread = 0);

// Glyph images packed into one image, each with a clear pixel around it.
struct GlyphAtlas {
    Image image;
    std::vector<int32_t> x, y;  // per glyph of the raster
};
GlyphAtlas PackGlyphs(const FontRaster& raster);

// Writes the FONT chunk: the entry list, the entries in the layout of the
// format version, their glyph lists and glyph records (with their kerning
// pairs). pageEntry[i] is the local offset in tpag of font i's atlas entry.
void WriteFonts(ChunkBuilder& chunk, const std::vector<FontDescription>& fonts,
                const std::vector<FontRaster>& rasters, const std::vector<GlyphAtlas>& atlases,
                const ChunkBuilder* tpag, const std::vector<uint32_t>& pageEntry, uint8_t version);

}  // namespace databuild
