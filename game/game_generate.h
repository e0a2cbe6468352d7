// Generated images: a sprite's frames made from a JSON file
// ("sprites/<name>.gen") instead of drawn. Kinds:
//   noise     tileable value noise, fBm, cellular noise and a hex pattern per
//             channel, seeded (value noise and fBm on square or stretched
//             cells); greyscale or channel-packed data, or a grey quantised
//             to a ramp of palette colours;
//   gradient  linear or radial over palette stops, ordered 4 x 4 dither;
//   panel     a rounded rectangle of rings (border, bevel) and a fill, whose
//             nine-slice borders must equal the sprite row's;
//   compose   pixel maps and generated images placed and repeated on a canvas,
//             which may then be enlarged by a whole "scale" (nearest
//             neighbour; the origin is given at the canvas's size);
//   cut       pictures cut by piece maps into several sprites, each with its
//             origin at its point;
//   glyphs    a grid atlas of characters rasterised from a face;
//   alias     the same pixels as another sprite row.
// Every problem is reported as "file: member \"name\": text".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/game_pixmap.h"

namespace game {

struct PaletteColour;

// What a generator may read besides its own text.
struct GenerateSources {
    const std::vector<PaletteColour>* palette = nullptr;
    // The text of a file of the assets folder ("sprites/a.px"); false when
    // it cannot be read.
    std::function<bool(const std::string& file, std::string* text)> readFile;
    // The folder of the faces glyph atlases are rasterised from.
    std::string fontDir;
};

// A generated image: its frames (as a pixel map's), or, for an alias, the
// sprite row whose pixels it repeats.
struct GeneratedImage {
    PixelMap map;
    std::string aliasOf;
};

// Runs the generator in text (file names it in messages). sprite is the
// row's name: a cut file gives the piece of that sprite. nineSlice is the
// row's nine-slice flag (left, top, right, bottom), which a panel must
// repeat. The cost is bounded by the file's sizes: images over 1 M pixels
// (sides up to 4096), more than 64 frames, and files that together would
// draw more than 16 M pixels are refused.
bool GenerateImage(const std::string& text, const std::string& file, const std::string& sprite,
                   const std::optional<std::vector<int32_t>>& nineSlice, const GenerateSources& sources,
                   GeneratedImage* out, std::vector<std::string>* errors);

}  // namespace game
