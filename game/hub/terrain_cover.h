// Where the hub's terrain, its fog of war and the sky under them can change
// the view, from the cells the terrain's mask surface was built from
// (game/view/cell_bands.h). The terrain shader returns transparent black
// on open cells and writes alpha 1 on solid ones; the fog of war returns
// transparent black on open cells and writes alpha 1 on solid cells whose
// reveal is 0. So under the normal blend: the fog of war draws only over
// solid cells; the terrain only near solid cells where the fog may let it
// through (where the keeper's brush has reached, and a rim as wide as the
// pixel snap); the sky, drawn before both, only where they do not
// overwrite it (open cells and that rim).
#pragma once

#include <cstdint>
#include <vector>

#include "game/view/cell_bands.h"

namespace hub_cover {

// A box of room pixels; empty when x1 >= x2 or y1 >= y2.
struct RoomBox {
    double x1, y1, x2, y2;
};

// The terrain's bands: cell is the cells' size in room pixels; margin the
// pixel snap's (game::SnapMargin); revealed the box the reveal may be
// above 0 in, or null when that is not known.
std::vector<game::PixelBand> TerrainBands(const game::CellMask& mask, double cell, const game::ViewPixels& view,
                                          int32_t margin, const RoomBox* revealed);

}  // namespace hub_cover
