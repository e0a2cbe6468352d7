// The cells of a mask surface (one texel a cell, as the terrain shaders read
// it) kept on this side as well, and turned into bands of the view
// (view_bands.h): the bands over the solid cells, or over the open ones,
// each grown by a margin for a shader that snaps the point it shades.
#pragma once

#include <cstdint>
#include <vector>

#include "game/view/view_bands.h"

namespace game {

// The occupancy of a mask surface: columns x rows cells, one byte each
// (non-zero for solid); cells outside it are open.
struct CellMask {
    int32_t columns = 0, rows = 0;
    std::vector<uint8_t> solid;
    bool Solid(int32_t column, int32_t row) const;
    // Marks cell (column, row) solid; one outside the mask is passed over.
    void SetSolid(double column, double row);
};

// An all-open mask for a map of width by height cells, when that is whole
// cells (at most 2^24 of them, the shaders then sample each cell's own
// texel); false for any other size, whose cells are not kept.
bool OpenCellMask(double width, double height, CellMask* out);

// A rectangle of cells: columns [column, column + columns), rows likewise.
struct CellRect {
    int32_t column, row, columns, rows;
};

// The solid (or open) cells in the cell range [c0, c1] x [r0, r1], as
// rectangles that do not overlap: each row's runs, a run carried down while
// the rows below hold the same run.
std::vector<CellRect> CellRuns(const CellMask& mask, int32_t c0, int32_t r0, int32_t c1, int32_t r1, bool solid);

// The cell range that the view, grown by margin pixels, touches (a cell
// more each way).
void ViewCells(const ViewPixels& view, double cell, int32_t margin, int32_t* c0, int32_t* r0, int32_t* c1,
               int32_t* r1);

// Cell rectangle r (cells of cell room pixels) as a band of the view, grown
// by margin; false when nothing of it is in the view.
bool CellBand(const ViewPixels& view, const CellRect& r, double cell, int32_t margin, PixelBand* out);

// The bands over the solid (or open) cells in the view, each grown by
// margin pixels; with margin 0 they do not overlap.
std::vector<PixelBand> CellBands(const CellMask& mask, double cell, const ViewPixels& view, bool solid,
                                 int32_t margin);

// How far, in pixels, the point a shader snaps to blocks of block pixels
// may lie from the pixel (one pixel without the snap); -1 when block is not
// a usable number.
int32_t SnapMargin(bool snapped, double block);

// For a layer drawn before the renderer of object (the first instance of it
// or of its children, which keeps its mask in collision_surf and its cells'
// size in tile_size, and whose shader writes alpha 1 on solid cells with
// the point snapped to blocks of block pixels when snapped): the bands of
// the view at (x, y) of size (w, h) the renderer leaves to show, over the
// open cells grown by the snap. False for the whole view: no such renderer
// drawn on a visible layer, its cells not known, the view not drawn pixel
// for pixel, or the blend or the draw alpha not the normal ones.
bool BandsLeftOpen(vnl::Frame& f, int32_t object, bool snapped, double block, double x, double y, double w, double h,
                   ViewPixels* view, std::vector<PixelBand>* bands);

// The cells a mask surface was built from, remembered by the id of the
// instance that owns the surface and the surface's: a few masks at a time,
// the oldest forgotten first. Cells answers them while both ids match;
// ClearCell follows a cell erased from the surface, and a cell it cannot
// place forgets the mask.
void RememberCells(double instance, double surface, CellMask mask);
const CellMask* Cells(double instance, double surface);
void ClearCell(double instance, double surface, double column, double row);

}  // namespace game
