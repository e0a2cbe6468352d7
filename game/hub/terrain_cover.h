// Where the hub's terrain, its fog of war and the sky under them can change
// the view, from the occupancy the terrain's mask surface was built from.
// The terrain shader returns transparent black on open cells and writes
// alpha 1 on solid ones; the fog of war returns transparent black on open
// cells and writes alpha 1 on solid cells whose reveal is 0. So under the
// normal blend: the fog of war draws only over solid cells; the terrain only
// near solid cells where the fog may let it through (the cells the keeper's
// brush has touched, and a rim as wide as the pixel snap); the sky, drawn
// before both, only where they do not overwrite it (open cells and that rim).
#pragma once

#include <cstdint>
#include <vector>

#include "game/view/view_bands.h"

namespace hub_cover {

// The occupancy of a mask surface: columns x rows cells, one byte each
// (non-zero for solid); cells outside it are open.
struct CellMask {
    int32_t columns = 0, rows = 0;
    std::vector<uint8_t> solid;
    bool Solid(int32_t column, int32_t row) const;
};

// A rectangle of cells: columns [column, column + columns), rows likewise.
struct CellRect {
    int32_t column, row, columns, rows;
};

// The solid (or open) cells in the cell range [c0, c1] x [r0, r1], as
// rectangles that do not overlap: each row's runs, a run carried down while
// the rows below hold the same run.
std::vector<CellRect> CellRuns(const CellMask& mask, int32_t c0, int32_t r0, int32_t c1, int32_t r1, bool solid);

// A box of room pixels; empty when x1 >= x2 or y1 >= y2.
struct RoomBox {
    double x1, y1, x2, y2;
};

// What the bands are for.
enum class Layer { Sky, Terrain, FogOfWar };

// The bands of the view to draw the layer in. cell is the cells' size in
// room pixels; margin is the terrain's pixel snap in target pixels (the
// distance a pixel's shaded point may move off it); revealed is the box the
// reveal may be above 0 in, or null when that is not known.
std::vector<game::PixelBand> Bands(const CellMask& mask, double cell, const game::ViewPixels& view, Layer layer,
                                   int32_t margin, const RoomBox* revealed);

// The terrain's pixel snap as a margin in target pixels: how far the point
// a pixel is shaded at may lie from it with pixel_mode, pixel_scale and the
// view's height as the terrain shader takes them (one pixel when the snap
// is off); -1 when the settings are not usable numbers.
int32_t SnapMargin(double pixelMode, double pixelScale, double viewHeight);

// Remembers the occupancy the tile renderer's mask surface was built from,
// by the instance's id and the surface's; Mask answers it while both match.
void RememberMask(double instance, double surface, CellMask mask);
const CellMask* Mask(double instance, double surface);

}  // namespace hub_cover
