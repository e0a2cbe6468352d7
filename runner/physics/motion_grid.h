// Motion-planning grids: a rectangle of the room cut into cells that are free
// (0) or blocked (-1), blocked by hand, by rectangles, by instances or from a
// ds_grid, and searched breadth-first for the shortest cell path between two
// points, which is written into a path. One process-wide registry of grids
// (the lowest empty id is reused) and one search queue shared by all grids.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/core/rvalue.h"

struct CInstance;
class PathAsset;

class CGrid {
public:
    // All cells free. The sizes are checked by MPGrid_Create.
    CGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
    virtual ~CGrid() = default;

    // Every cell free.
    void ClearAll();
    // Searches from the start cell to the goal cell; on success writes start,
    // the cell centres and goal into path (straight, open) and answers true.
    // The path is untouched on failure.
    bool FindPath(PathAsset* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal);

    // Cell (h, v), or null outside the grid.
    int32_t* Cell(int32_t h, int32_t v);

    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    // Cell (h, v) at v + vcells * h: 0 free, -1 blocked; labels during a search.
    std::vector<int32_t> cells;
    int32_t cellCount;
};

// The most cells a grid may have (64 MiB of cells; a 4096 x 4096 grid).
constexpr int64_t MP_GRID_MAX_CELLS = int64_t(1) << 24;

// A new grid with every cell free; its id, or -1 after raising an error
// naming the size when a cell size is 0, a cell count is negative or the
// grid has more than MP_GRID_MAX_CELLS cells.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
// The grid of an id; null for an invalid id or empty slot.
CGrid* MPGrid_Find(int32_t id);
void MPGrid_Destroy(int32_t id);
void MPGrid_ClearAll(int32_t id);
// Cells outside the grid are ignored.
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
// The cell's value; -1 for an invalid id or cell.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
// Blocks or frees every cell the rectangle touches.
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Blocks the cells of every live instance of the target (object, instance
// or all).
void MPGrid_AddInstance(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other);
// Raises "Trying to assign to a non-existing path." for a missing path;
// else the search's result (false for an invalid id).
bool MPGrid_Path(int32_t id, int32_t path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiagonal);
// Draws every cell: red when blocked, green when free.
void MPGrid_Draw(int32_t id);
// Copies the cells into a ds_grid of the same size.
void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid);
// Blocks each cell whose ds_grid value is not 0, or, with a method (called
// with the value, h and v), whose answer is true; frees the others.
void MPGrid_FromDsGrid(int32_t id, int32_t dsGrid, const RValue* method, CInstance* self, CInstance* other);
// Frees every grid and the registry (shutdown).
void MPGrid_FreeAll();
// Live grids, the highest live id (-1 for none) and the registry's slots.
void MPGrid_GetStats(int32_t* count, int32_t* maxIndex, int32_t* slots);

// Points the ds_grid family's ds_grid_to_mp_grid row at its implementation.
// Start-up, after the data-structure family registered.
void Builtins_MotionGrid_Install();
