// ds_grid storage, the set family over cells, rectangles and disks, the
// region copy, extremes, sums, searches, resize, shuffle and row sort.
#include "runner/data/ds_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string>
#include <vector>

#include "runner/core/arguments.h"
#include "runner/core/gc.h"
#include "runner/core/log.h"
#include "runner/core/owner_scope.h"
#include "runner/core/shared_string.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_ops.h"
#include "runner/data/ds_sort.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

// Turns a request over a cell, rectangle or disk into work on single cells: the area is clipped to
// the grid, walked by one shared scan, and handed cell by cell to a small visitor. Writes end in
// DsGrid_CellOp, which picks the storing rule; reads gather their result in captured locals and
// write it to out after the walk. The proxy is the owner given to the stores and is made lazily,
// so a write ensures it before it stores. The sizes give both the block's length and each cell's
// index, so cells_, width_ and height_ must change together.
bool DsGridChecks = true;

namespace {

bool IsText(const RValue* value) { return value->kind == VALUE_STRING; }

// A real is read straight from its field; other kinds go through the conversion.
double AsReal(const RValue* value) {
    return RValue_Kind(value) == VALUE_REAL ? value->real : RValue_ToReal(value);
}

// Sizes below 1 pass because they allocate nothing. The product is taken in 64 bits, as two int32
// sizes can multiply past int32; 8192 x 8192 is exactly the limit and still fits.
bool SizeFits(int32_t w, int32_t h) { return w < 1 || h < 1 || int64_t(w) * int64_t(h) <= DS_GRID_MAX_CELLS; }

// Null stands only for an empty size: a failed allocation throws instead, so callers may read null
// cells as a grid with none.
RValue* NewCells(int32_t w, int32_t h) {
    if (w < 1 || h < 1) return nullptr;
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    auto* cells = static_cast<RValue*>(std::calloc(count, sizeof(RValue)));
    if (cells == nullptr) throw std::bad_alloc();
    for (size_t i = 0; i < count; ++i) RValue_InitReal(&cells[i], 0.0);
    return cells;
}

}  // namespace

// The result is computed in full before the cell is written, so in the add and multiply branches
// cell and value may be the same slot.
void DsGrid_CellOp(int32_t op, RValue* cell, const RValue* value, DS_GCProxy* proxy) {
    switch (op) {
        case DS_GRID_ADD: {
            if (IsText(cell) && IsText(value)) {
                // Joined whole, whatever the lengths.
                std::string joined = cell->str != nullptr && cell->str->text != nullptr ? cell->str->text : "";
                if (value->str != nullptr && value->str->text != nullptr) joined += value->str->text;
                // Stored only after both texts are joined, since setting the cell may release the
                // text it held.
                Value_SetString(cell, joined.c_str());
                return;
            }
            const uint32_t a = RValue_Kind(cell);
            const uint32_t b = RValue_Kind(value);
            // Strings and objects are ruled out here, so what remains can be summed as reals: 2
            // plus 3 leaves the real 5.
            if (a != VALUE_OBJECT && b != VALUE_OBJECT && a != VALUE_STRING && b != VALUE_STRING) {
                const double sum = AsReal(cell) + AsReal(value);
                RValue_AssignReal(cell, sum);
                cell->kind = VALUE_REAL;
                return;
            }
            // A mixed pair cannot be summed, so the add becomes a set: adding "a" to a cell
            // holding 5 leaves "a".
            Ds_StoreValue(cell, value, proxy);
            return;
        }
        case DS_GRID_MULTIPLY: {
            // One string on either side is enough to keep the cell as it was.
            if (IsText(cell) || IsText(value)) return;
            const double product = AsReal(cell) * AsReal(value);
            RValue_AssignReal(cell, product);
            cell->kind = VALUE_REAL;
            return;
        }
        // An operation that is neither add nor multiply stores the value.
        default: Ds_StoreValue(cell, value, proxy); return;
    }
}

// The cells go before the sizes are zeroed, because FreeCells counts them from width_ and height_.
CDS_Grid::~CDS_Grid() {
    FreeCells();
    width_ = 0;
    height_ = 0;
    DsProxy_Release(proxy_);
}

// Needs the sizes the block was allocated with, so it must run before they are changed. Each slot
// is cleared first, as free alone would not release what the values hold. Nulling cells_ makes a
// second call do nothing.
void CDS_Grid::FreeCells() {
    if (cells_ == nullptr) return;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    for (size_t i = 0; i < count; ++i) Ds_ClearSlot(&cells_[i]);
    std::free(cells_);
    cells_ = nullptr;
}

// Must come before the store it serves: proxy_ may be replaced here, and a copy of the pointer
// taken earlier would still be null.
void CDS_Grid::EnsureProxy(const RValue* value) { DsProxy_Ensure(proxy_, DS_KIND_GRID, this, value, nullptr); }

// Wider than EnsureProxy: a plain string also brings the proxy into being, but an existing one is
// kept.
void CDS_Grid::EnsureProxyForCounted(const RValue* value) {
    if (proxy_ == nullptr && (RValue_Kind(value) == VALUE_STRING || Ds_IsCollectable(value))) {
        proxy_ = new DS_GCProxy(DS_KIND_GRID, this);
    }
}

// The reporting counterpart of the test in SetSize and Resize, which refuse the same sizes
// silently.
bool DsGrid_CheckSize(const char* name, int32_t w, int32_t h) {
    if (SizeFits(w, h)) return true;
    Core_RaiseError("%s :: size %d x %d is more than the %lld cells a grid can hold", name, w, h,
                    static_cast<long long>(DS_GRID_MAX_CELLS));
    return false;
}

// The size is tested before anything is freed, so a refused size leaves the old content whole.
bool CDS_Grid::SetSize(int32_t w, int32_t h) {
    if (!SizeFits(w, h)) return false;
    FreeCells();
    cells_ = NewCells(w, h);
    width_ = w;
    height_ = h;
    return true;
}

// Copies the overlap into a new block and releases the old one last. Going from 4 x 3 to 2 x 5
// keeps columns 0 and 1 of rows 0 to 2; the other cells of the new block stay 0.
bool CDS_Grid::Resize(int32_t w, int32_t h) {
    if (!SizeFits(w, h)) return false;
    RValue* old = cells_;
    const int32_t oldWidth = width_;
    const int32_t oldHeight = height_;
    cells_ = NewCells(w, h);
    width_ = w;
    height_ = h;
    // The grid had no cells, so the fresh zeros are the whole result.
    if (old == nullptr) return true;
    const int32_t keepW = std::min(oldWidth, w);
    const int32_t keepH = std::min(oldHeight, h);
    for (int32_t y = 0; y < keepH; ++y) {
        for (int32_t x = 0; x < keepW; ++x) {
            // Indexed by the old width, since a cell's place moves with the width: (1, 1) is at 4
            // in a grid 3 wide and at 6 in one 5 wide.
            const RValue* from = &old[x + static_cast<int64_t>(y) * oldWidth];
            EnsureProxy(from);
            Ds_StoreValue(Cell(x, y), from, proxy_);
        }
    }
    const size_t count = static_cast<size_t>(oldWidth) * static_cast<size_t>(oldHeight);
    // The kept values were stored anew above, so every old slot is cleared, including those
    // copied.
    for (size_t i = 0; i < count; ++i) Ds_ClearSlot(&old[i]);
    std::free(old);
    return true;
}

void CDS_Grid::Assign(const CDS_Grid* source) {
    // Without this test SetSize would free the very cells about to be copied.
    if (source == this) return;
    SetSize(source->width_, source->height_);
    // The source's proxy is taken as the sign that its cells may need an owner, which saves
    // testing each value.
    if (source->proxy_ != nullptr && proxy_ == nullptr) proxy_ = new DS_GCProxy(DS_KIND_GRID, this);
    if (cells_ == nullptr) return;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    for (size_t i = 0; i < count; ++i) Ds_StoreValue(&cells_[i], &source->cells_[i], proxy_);
}

void CDS_Grid::Clear(const RValue* value) { SetRegion(DS_GRID_SET, 0, 0, width_ - 1, height_ - 1, value); }

// Sorts the corners and clips them to the grid; both ends are inclusive. On a 5 x 4 grid, corners
// (7, 2) and (-3, 5) give columns 0 to 4 and rows 2 to 3. A rectangle wholly outside comes back
// with a low end above its high end, which the scan treats as empty.
CDS_Grid::Span CDS_Grid::Rect(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (cells_ == nullptr) return {0, 0, -1, -1};
    return {std::max(0, std::min(x1, x2)), std::max(0, std::min(y1, y2)), std::min(width_ - 1, std::max(x1, x2)),
            std::min(height_ - 1, std::max(y1, y2))};
}

// Gives the box around the disk, rounded outwards; ForDisk then drops the corners. In a grid 10
// wide, x 2.5 with r 1 covers 1.5 to 3.5 and so yields columns 1 to 4.
CDS_Grid::Span CDS_Grid::DiskSpan(double x, double y, double r) const {
    // Written as a negated test so that a NaN radius is refused along with negative ones.
    if (cells_ == nullptr || !(r >= 0.0)) return {0, 0, -1, -1};
    // Clamped in doubles first, so huge or odd centres never overflow int32.
    auto clampLow = [](double v) { return static_cast<int32_t>(std::max(0.0, std::floor(v))); };
    auto clampHigh = [](double v, int32_t limit) {
        return static_cast<int32_t>(std::min(static_cast<double>(limit), std::ceil(v)));
    };
    if (!std::isfinite(x - r) || !std::isfinite(y - r) || !std::isfinite(x + r) || !std::isfinite(y + r)) {
        return {0, 0, -1, -1};
    }
    // A disk past the right edge gets a low end equal to the width, one above the highest column,
    // so the span is empty. On the other side the -1.0 below does the same: the high end becomes
    // -1 against a low end of 0.
    const double lowX = std::min(x - r, static_cast<double>(width_));
    const double lowY = std::min(y - r, static_cast<double>(height_));
    return {clampLow(lowX), clampLow(lowY), clampHigh(std::max(x + r, -1.0), width_ - 1),
            clampHigh(std::max(y + r, -1.0), height_ - 1)};
}

// The one scan behind the rectangle and disk operations. The visitor answers true to go on and
// false to end the whole walk, not just the current column. Spans must already be clipped, as the
// cell address is not checked here.
template <typename Visit>
void CDS_Grid::ForRect(const Span& span, Visit&& visit) const {
    for (int32_t i = span.x0; i <= span.x1; ++i) {
        for (int32_t j = span.y0; j <= span.y1; ++j) {
            if (!visit(i, j, &cells_[i + static_cast<int64_t>(j) * width_])) return;
        }
    }
}

// Compares squared distances from the cell's integer position, with the rim included. Centre (2,
// 2) and r 1 visits five cells: (3, 2) is at 1 and counts, (3, 3) is at 2 and does not.
template <typename Visit>
void CDS_Grid::ForDisk(double x, double y, double r, Visit&& visit) const {
    const double r2 = r * r;
    ForRect(DiskSpan(x, y, r), [&](int32_t i, int32_t j, RValue* cell) {
        const double dx = i - x;
        const double dy = j - y;
        // True skips this cell and keeps the scan going; false would end it.
        if (dx * dx + dy * dy > r2) return true;
        return visit(i, j, cell);
    });
}

void CDS_Grid::SetCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
    RValue* cell = Cell(x, y);
    if (cell == nullptr) {
        Core_OutputPrintf("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y,
                          width_, height_);
        return;
    }
    // The proxy must exist before OwnerScope and the store take it.
    EnsureProxy(value);
    OwnerScope owner(proxy_);
    DsGrid_CellOp(op, cell, value, proxy_);
}

// The proxy and the owner scope are set up once, as one value goes to all the cells.
void CDS_Grid::SetRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
    EnsureProxy(value);
    OwnerScope owner(proxy_);
    ForRect(Rect(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        DsGrid_CellOp(op, cell, value, proxy_);
        return true;
    });
}

void CDS_Grid::SetDisk(int32_t op, double x, double y, double r, const RValue* value) {
    EnsureProxy(value);
    OwnerScope owner(proxy_);
    ForDisk(x, y, r, [&](int32_t, int32_t, RValue* cell) {
        DsGrid_CellOp(op, cell, value, proxy_);
        return true;
    });
}

// Clips the source rectangle to both grids, then copies with a fixed offset (dx, dy) from source
// to target. The order of the walk is chosen so that source and target may be the same grid.
void CDS_Grid::SetGridRegion(int32_t op, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                             int32_t xpos, int32_t ypos) {
    if (source == nullptr || source->cells_ == nullptr || cells_ == nullptr) return;
    // 64-bit arithmetic: positions near the int32 limits must not wrap.
    int64_t sx0 = std::max(0, std::min(x1, x2));
    int64_t sx1 = std::min(source->width_ - 1, std::max(x1, x2));
    int64_t sy0 = std::max(0, std::min(y1, y2));
    int64_t sy1 = std::min(source->height_ - 1, std::max(y1, y2));
    // A negative target position cuts off the columns that would land left of the grid: with xpos
    // -2 and a source starting at 0, sx0 becomes 2 and dx -2, so source column 2 lands in column
    // 0.
    if (xpos < 0) sx0 -= static_cast<int64_t>(xpos);
    if (ypos < 0) sy0 -= static_cast<int64_t>(ypos);
    const int64_t dx = static_cast<int64_t>(std::max(0, xpos)) - sx0;
    const int64_t dy = static_cast<int64_t>(std::max(0, ypos)) - sy0;
    // The last source column is the one landing on the target's last column: width 5 and dx 3 stop
    // the source at column 1.
    sx1 = std::min(sx1, width_ - 1 - dx);
    sy1 = std::min(sy1, height_ - 1 - dy);
    if (sx0 > sx1 || sy0 > sy1) return;
    if (proxy_ == nullptr && source->proxy_ != nullptr) proxy_ = new DS_GCProxy(DS_KIND_GRID, this);
    OwnerScope owner(proxy_);
    // When the copy moves right, columns are taken from the right, so a column is read before it
    // is overwritten. Rows do likewise for a move down, which matters when dx is 0 and both lie in
    // the same column.
    const bool colsDown = dx > 0;
    const bool rowsDown = dy > 0;
    for (int64_t c = 0; c <= sx1 - sx0; ++c) {
        const int64_t sx = colsDown ? sx1 - c : sx0 + c;
        for (int64_t r = 0; r <= sy1 - sy0; ++r) {
            const int64_t sy = rowsDown ? sy1 - r : sy0 + r;
            const RValue* from = source->Cell(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            RValue* to = Cell(static_cast<int32_t>(sx + dx), static_cast<int32_t>(sy + dy));
            if (from == nullptr || to == nullptr) continue;
            // A copy of the source cell: an add onto itself reads it whole.
            RValue value;
            RValue_CopyConstruct(&value, from);
            DsGrid_CellOp(op, to, &value, proxy_);
            // Leaves only the kind bits for the release of the temporary copy.
            value.kind &= VALUE_KIND_MASK;
            RValue_Free(&value);
        }
    }
}

// Serves both extremes: sign 1 looks for the largest and -1 for the smallest, by flipping the
// comparison. A null span selects the disk given by x, y and r.
void CDS_Grid::Extreme(RValue* out, const Span* span, double x, double y, double r, int32_t sign,
                       const char* warning) const {
    const RValue* best = nullptr;
    bool mixed = false;
    auto visit = [&](int32_t, int32_t, RValue* cell) {
        if (best == nullptr) {
            best = cell;
            return true;
        }
        // Comparing with the current best is enough to notice any mix, since best can change type
        // only by meeting a cell of the other type here.
        if (IsText(best) != IsText(cell)) mixed = true;
        // The strict test keeps the earlier cell on a tie. For the largest, best 3 against 5
        // compares negative and is replaced; for the smallest, the sign turns that positive and 3
        // stays.
        if (RValue_Compare(best, cell, DsPrecision.load(std::memory_order_relaxed), false) * sign < 0) best = cell;
        return true;
    };
    if (span != nullptr) {
        ForRect(*span, visit);
    } else {
        ForDisk(x, y, r, visit);
    }
    if (mixed && DsGridChecks) Core_OutputPrintf("%s", warning);
    // best points into the grid, so the value is copied out only once the walk has ended.
    if (best != nullptr) RValue_Assign(out, best);
}

void CDS_Grid::GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    const Span span = Rect(x1, y1, x2, y2);
    Extreme(out, &span, 0, 0, 0, 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    const Span span = Rect(x1, y1, x2, y2);
    Extreme(out, &span, 0, 0, 0, -1,
            "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMax(RValue* out, double x, double y, double r) const {
    Extreme(out, nullptr, x, y, r, 1,
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetDiskMin(RValue* out, double x, double y, double r) const {
    Extreme(out, nullptr, x, y, r, -1,
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
}

void CDS_Grid::GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    double sum = 0.0;
    int64_t count = 0;
    ForRect(Rect(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        // The cell is passed as a one-argument list, so it gets the same conversion and type error
        // as a script argument.
        sum += Arg_GetReal(cell, 1, 0);
        ++count;
        return true;
    });
    // No covered cell gives 0 rather than a division by zero.
    RValue_AssignReal(out, count > 0 ? sum / static_cast<double>(count) : 0.0);
    out->kind = VALUE_REAL;
}

void CDS_Grid::GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    double sum = 0.0;
    ForRect(Rect(x1, y1, x2, y2), [&](int32_t, int32_t, RValue* cell) {
        sum += Arg_GetReal(cell, 1, 0);
        return true;
    });
    RValue_AssignReal(out, sum);
    out->kind = VALUE_REAL;
}

void CDS_Grid::GetDiskMean(RValue* out, double x, double y, double r) const {
    double sum = 0.0;
    int64_t count = 0;
    ForDisk(x, y, r, [&](int32_t, int32_t, RValue* cell) {
        // Skipped cells stay out of the count too: 4, "a" and 6 have the mean 5.
        if (cell->kind != VALUE_REAL) return true;
        sum += cell->real;
        ++count;
        return true;
    });
    RValue_AssignReal(out, count > 0 ? sum / static_cast<double>(count) : 0.0);
    out->kind = VALUE_REAL;
}

void CDS_Grid::GetDiskSum(RValue* out, double x, double y, double r) const {
    double sum = 0.0;
    ForDisk(x, y, r, [&](int32_t, int32_t, RValue* cell) {
        if (cell->kind == VALUE_REAL) sum += cell->real;
        return true;
    });
    RValue_AssignReal(out, sum);
    out->kind = VALUE_REAL;
}

// answer: 0 exists, 1 column, 2 row.
void CDS_Grid::Search(RValue* out, const Span* span, double x, double y, double r, const RValue* value,
                      int32_t answer) const {
    // The answer for no match, kept unless the visitor finds one; -1 cannot be confused with a
    // column or row.
    double result = answer == 0 ? 0.0 : -1.0;
    auto visit = [&](int32_t i, int32_t j, RValue* cell) {
        if (RValue_Compare(cell, value, DsPrecision.load(std::memory_order_relaxed), false) != 0) return true;
        result = answer == 0 ? 1.0 : answer == 1 ? i : j;
        // Ends the scan, so the first match in scan order decides the answer.
        return false;
    };
    if (span != nullptr) {
        ForRect(*span, visit);
    } else {
        ForDisk(x, y, r, visit);
    }
    RValue_AssignReal(out, result);
    out->kind = VALUE_REAL;
}

void CDS_Grid::ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    const Span span = Rect(x1, y1, x2, y2);
    Search(out, &span, 0, 0, 0, value, 0);
}
void CDS_Grid::ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    const Span span = Rect(x1, y1, x2, y2);
    Search(out, &span, 0, 0, 0, value, 1);
}
void CDS_Grid::ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    const Span span = Rect(x1, y1, x2, y2);
    Search(out, &span, 0, 0, 0, value, 2);
}
void CDS_Grid::ValueDiskExists(RValue* out, double x, double y, double r, const RValue* value) const {
    Search(out, nullptr, x, y, r, value, 0);
}
void CDS_Grid::ValueDiskX(RValue* out, double x, double y, double r, const RValue* value) const {
    Search(out, nullptr, x, y, r, value, 1);
}
void CDS_Grid::ValueDiskY(RValue* out, double x, double y, double r, const RValue* value) const {
    Search(out, nullptr, x, y, r, value, 2);
}

void CDS_Grid::Shuffle(DsRandomInt random) {
    if (cells_ == nullptr) return;
    const int64_t swaps = 8LL * width_ * height_;
    for (int64_t n = 0; n < swaps; ++n) {
        // The four draws are made in this fixed order even when the swap is then skipped;
        // reordering them would give another shuffle from the same random sequence. A 3 x 2 grid
        // makes 48 rounds.
        const auto x1 = static_cast<int32_t>(random(width_));
        const auto x2 = static_cast<int32_t>(random(width_));
        const auto y1 = static_cast<int32_t>(random(height_));
        const auto y2 = static_cast<int32_t>(random(height_));
        RValue* a = Cell(x1, y1);
        RValue* b = Cell(x2, y2);
        if (a == nullptr || b == nullptr || a == b) continue;
        std::swap(*a, *b);
    }
}

// Sorts row numbers rather than rows, then rebuilds the block from them. With 30, 10, 20 in the
// column, an ascending sort gives rows 1, 2, 0, so the new row 0 is the old row 1.
void CDS_Grid::SortColumn(int32_t column, int32_t direction) {
    if (cells_ == nullptr || column < 0 || column >= width_) return;
    std::vector<int32_t> rows(static_cast<size_t>(height_));
    std::iota(rows.begin(), rows.end(), 0);
    // The lists' sort and order: numbers before strings, in bounds whatever
    // the comparison answers.
    Ds_MergeSort(rows.data(), height_, direction < 0 ? -1 : 1, DsPrecision.load(std::memory_order_relaxed),
                 [&](int32_t row) -> const RValue* { return Cell(column, row); });
    // Whole values move: no reference count changes.
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    // Rows are read from a snapshot because the loop below overwrites rows that later steps still
    // need.
    std::vector<RValue> snapshot(cells_, cells_ + count);
    for (int32_t j = 0; j < height_; ++j) {
        std::memcpy(static_cast<void*>(&cells_[static_cast<int64_t>(j) * width_]),
                    &snapshot[static_cast<size_t>(rows[static_cast<size_t>(j)]) * static_cast<size_t>(width_)],
                    static_cast<size_t>(width_) * sizeof(RValue));
    }
}

// Visits all cells whatever their kind and leaves it to GC_MarkValue to deal with each; a grid
// without cells has nothing to mark.
void CDS_Grid::MarkValues(DS_GCProxy* owner) const {
    if (cells_ == nullptr) return;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    for (size_t i = 0; i < count; ++i) GC_MarkValue(&cells_[i], owner);
}
