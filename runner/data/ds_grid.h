// ds_grid: a two-dimensional container of script values, row-major (cell
// (x, y) at x + y * width), with operations over single cells, rectangles of
// cells given by two corners in any order, and disks of cells. Every scan
// runs column by column and, within a column, row by row; searches and ties
// follow that order. Main thread only.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

#include "runner/data/ds_list.h"

struct DS_GCProxy;

// The operations of the set family.
enum DsGridOp : int32_t {
    DS_GRID_SET = 1,
    DS_GRID_ADD = 2,
    DS_GRID_MULTIPLY = 3,
};

// Applies an operation to one cell: set stores the value; add joins two
// strings, sums two non-string non-struct values as reals, otherwise sets;
// multiply leaves a cell alone when either side is a string, otherwise stores
// the real product. proxy (may be null) is the owner for the write barrier.
void DsGrid_CellOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy* proxy);

// The most cells a grid holds (1 GiB of values).
constexpr int64_t DS_GRID_MAX_CELLS = int64_t(1) << 26;
// False, with "<name> :: size W x H is more than the 67108864 cells a grid
// can hold" raised, for sizes past DS_GRID_MAX_CELLS; sizes below 1 make no
// cells and pass.
bool DsGrid_CheckSize(const char* name, int32_t w, int32_t h);

// When on, the mixed-type warnings of GetMax/GetMin are printed and the
// compiled-code accessors warn about bad handles and positions.
extern bool DsGridChecks;

class CDS_Grid {
public:
    CDS_Grid(int32_t width, int32_t height) { SetSize(width, height); }
    // Releases every cell and lets the proxy go.
    ~CDS_Grid();
    CDS_Grid(const CDS_Grid&) = delete;
    CDS_Grid& operator=(const CDS_Grid&) = delete;

    // Releases every cell, then w x h cells of the real 0 (none unless both
    // are at least 1); records w and h as given. Past DS_GRID_MAX_CELLS
    // nothing changes and the answer is false (nothing raised).
    bool SetSize(int32_t w, int32_t h);
    // As SetSize, keeping the cells of the overlap of old and new sizes.
    bool Resize(int32_t w, int32_t h);
    // Makes the grid a copy of the source.
    void Assign(const CDS_Grid* source);
    // Sets every cell to the value.
    void Clear(const RValue* value);
    // One cell; a position outside the grid prints "Grid %d, index out of
    // bounds writing [%d,%d] - size is [%d,%d]\n" with gridIndex, and
    // changes nothing.
    void SetCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
    // Every cell of the rectangle, clipped.
    void SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    // Every cell of the disk, clipped.
    void SetDisk(int32_t op, double x, double y, double r, const RValue* value);
    // The cells of a source rectangle onto this grid with their top-left at
    // (xpos, ypos), clipped on both grids; an overlapping copy within one
    // grid reads every source cell before overwriting it.
    void SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                       int32_t xpos, int32_t ypos);

    // A copy of the largest / smallest cell (first in scan order among
    // equals); out is left alone when no cell is covered.
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* out, double x, double y, double r) const;
    void GetDiskMin(RValue* out, double x, double y, double r) const;
    // The real mean / sum of the covered cells; a cell that is no number
    // raises the argument-type error.
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    // The real mean / sum of the covered cells that are reals; others skipped.
    void GetDiskMean(RValue* out, double x, double y, double r) const;
    void GetDiskSum(RValue* out, double x, double y, double r) const;
    // Searches: exists answers the real 1 or 0, X and Y the column or row of
    // the first match or -1.
    void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueDiskExists(RValue* out, double x, double y, double r, const RValue* value) const;
    void ValueDiskX(RValue* out, double x, double y, double r, const RValue* value) const;
    void ValueDiskY(RValue* out, double x, double y, double r, const RValue* value) const;

    // 8 x width x height swaps of two cells (x1, x2, then y1, y2 drawn).
    void Shuffle(DsRandomInt random);
    // Reorders whole rows by the cells of a column (direction 1 ascending,
    // -1 descending); a column outside the grid changes nothing.
    void SortColumn(int32_t column, int32_t direction);

    // The content as the hex text of its byte stream (a new block, free
    // with MemoryManager_Free); null when its records would take more than
    // DS_WRITE_MAX_BYTES.
    char* WriteToString() const;
    // Replaces the content from a text of WriteToString (or an older
    // version; legacy asks for the legacy record layout). False, with the
    // content unchanged, for a text of another kind.
    bool ReadFromString(const char* text, bool legacy);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // True when the grid has cells (both sizes at least 1).
    bool HasCells() const { return cells_ != nullptr; }
    // The cell at (x, y), or null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const {
        if (cells_ == nullptr || static_cast<uint32_t>(x) >= static_cast<uint32_t>(width_) ||
            static_cast<uint32_t>(y) >= static_cast<uint32_t>(height_)) {
            return nullptr;
        }
        return &cells_[x + static_cast<int64_t>(y) * width_];
    }
    DS_GCProxy* Proxy() const { return proxy_; }
    // Makes the proxy when there is none and the value is collectable.
    void EnsureProxy(const RValue* value);
    // Makes the proxy when there is none and the value is a string, an
    // array or an object (the debugger's writes).
    void EnsureProxyForCounted(const RValue* value);

    // The collector's walk over the cells (from the proxy).
    void MarkValues(DS_GCProxy* owner) const;

private:
    struct Span {
        int32_t x0, y0, x1, y1;
        bool Empty() const { return x0 > x1 || y0 > y1; }
    };
    Span Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    Span DiskSpan(double x, double y, double r) const;
    template <typename Visit>
    void ForRect(const Span& span, Visit&& visit) const;
    template <typename Visit>
    void ForDisk(double x, double y, double r, Visit&& visit) const;
    void FreeCells();
    void Extreme(RValue* out, const Span* span, double x, double y, double r, int32_t sign,
                 const char* warning) const;
    void Search(RValue* out, const Span* span, double x, double y, double r, const RValue* value,
                int32_t answer) const;

    RValue* cells_ = nullptr;
    int32_t width_ = 0;
    int32_t height_ = 0;
    DS_GCProxy* proxy_ = nullptr;
};
