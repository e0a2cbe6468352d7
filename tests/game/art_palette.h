// Palette conformance of a built sprite, for the tests of the game's art:
// its opaque pixels, and how many of them are not one of the palette's
// colours at full alpha.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game_assets.h"
#include "tools/databuild/databuild.h"

struct ArtPalettePixels {
    int32_t opaque = 0;
    int32_t foreign = 0;
};

inline ArtPalettePixels ArtPalette_Count(const databuild::Sprite& sprite,
                                         const std::vector<game::PaletteColour>& palette) {
    ArtPalettePixels count;
    for (const databuild::Image& frame : sprite.frames) {
        for (size_t p = 0; p + 3 < frame.rgba.size(); p += 4) {
            if (frame.rgba[p + 3] == 0) continue;
            ++count.opaque;
            bool found = false;
            for (const game::PaletteColour& c : palette) {
                found = found || (c.a == 255 && frame.rgba[p + 3] == 255 && c.r == frame.rgba[p] &&
                                  c.g == frame.rgba[p + 1] && c.b == frame.rgba[p + 2]);
            }
            count.foreign += found ? 0 : 1;
        }
    }
    return count;
}
