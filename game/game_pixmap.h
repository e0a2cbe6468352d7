// Pixel maps: the game's hand-drawn images as text. A header of keys
// ("size w h", "origin x y", "fps n", "scale k", "offpalette") and palette
// lines (one character and a colour of palette.txt or "#rrggbb[aa]"; "."
// is clear unless redefined), then the frames: "frame" followed by h rows of
// w characters, or a frame derived from an earlier one ("frame mirror N",
// "frame flip N", "frame shift N dx dy"). Lines starting with "#" and blank
// lines between the parts are comments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/databuild_images.h"

namespace game {

struct PaletteColour;

// A pixel map read and enlarged by its scale: size and origin are those of
// the built image (k times those written).
struct PixelMap {
    int32_t width = 0, height = 0;
    int32_t originX = 0, originY = 0;
    float fps = 30.0f;
    int32_t scale = 1;
    bool offPalette = false;
    std::vector<databuild::Image> frames;
    std::vector<int32_t> frameLines;  // the line each frame starts on
};

// Reads a pixel map; each problem is added to errors as "file:line: text"
// and the result is false when there was one. Every opaque colour must be
// one of palette's unless the map says "offpalette". The cost is linear in
// the text: derived frames and the enlargement draw on a budget set by its
// size, and a map that would outgrow it is refused.
bool ReadPixelMap(const std::string& text, const std::string& file, const std::vector<PaletteColour>& palette,
                  PixelMap* out, std::vector<std::string>* errors);

}  // namespace game
