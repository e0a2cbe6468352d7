// Motion-planning grids: the registry, the shared search queue, blocking
// cells, the breadth-first search and the copies to and from ds_grids.
#include "runner/physics/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <memory>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/value_convert.h"
#include "runner/data/ds_grid.h"
#include "runner/data/ds_table.h"
#include "runner/gfx/draw_shapes.h"
#include "runner/object/instance_iterator.h"
#include "runner/physics/instance_geometry.h"
#include "runner/physics/path_asset.h"
#include "runner/sprite/sprite.h"

namespace {

// Keeps grids of integer cells in a registry indexed by id: -1 blocks a cell, 0 leaves it free,
// and positive labels stand in it only while a search runs. The MPGrid functions look the id up,
// then block, clear, copy or draw cells, or start a search. FindPath spreads labels from the start
// through a shared queue, follows them back from the goal to fill the path, and sets them to 0
// again. The queue and scratch lists serve every grid, so searches cannot overlap. Where game code
// may run in between, grids are looked up again by id.
constexpr int32_t kBlocked = -1;
constexpr int32_t kRotatedMask = 2;
constexpr uint32_t kBlockedColour = 255;    // red
constexpr uint32_t kFreeColour = 32768;     // green

// The index is the id. A destroyed grid leaves a null slot, so other ids keep their meaning, and
// MPGrid_Create fills such slots again.
std::vector<std::unique_ptr<CGrid>> g_grids;

// The ring of cell indices every search shares: a power-of-two capacity
// (4096 at first), doubled when a push finds it full, kept between searches.
struct SearchQueue {
    std::vector<int32_t> items;
    // head is the next cell to pop and tail the slot for the next push.
    size_t head = 0, tail = 0, count = 0;

    void Reset() { head = tail = count = 0; }
    void Push(int32_t cell) {
        if (items.empty()) items.resize(4096);
        const size_t mask = items.size() - 1;
        // The ring counts as full with one slot still unused, so 4096 slots hold 4095 cells before
        // it grows.
        if (((tail + 1) & mask) == head) {
            std::vector<int32_t> grown(items.size() * 2);
            // Copies in queue order, oldest first, so a ring that had wrapped round starts again
            // at slot 0 and keeps its breadth-first order.
            for (size_t i = 0; i < count; ++i) grown[i] = items[(head + i) & mask];
            items.swap(grown);
            head = 0;
            tail = count;
        }
        items[tail] = cell;
        tail = (tail + 1) & (items.size() - 1);
        ++count;
    }
    int32_t Pop() {
        // There is no check for an empty ring; the caller must see count above 0 first.
        const int32_t cell = items[head];
        head = (head + 1) & (items.size() - 1);
        --count;
        return cell;
    }
};

SearchQueue g_queue;
// What every search shares besides the queue, kept between searches: the
// cells the search labelled (only they are freed again afterwards) and the
// points of the path it found.
std::vector<int32_t> g_labelled;
std::vector<PathPoint> g_points;

// A room coordinate's column or row: truncated toward zero, in 64 bits so
// that no coordinate overflows.
int64_t CellOf(int64_t coordinate, int32_t origin, int32_t size) { return (coordinate - origin) / size; }

// A float coordinate's column or row, truncated toward zero and held to the
// int32 range.
int32_t CellOfFloat(float coordinate, int32_t origin, int32_t size) {
    // The subtraction is done in double and the result clamped before it becomes an integer. With
    // origin 0 and size 32, 70 gives 2, and both 5 and -5 give 0.
    return Real_ClampToInt32(std::trunc((double(coordinate) - origin) / size));
}

}  // namespace

// cellCount is multiplied in 32 bits, so the caller has to bound the product first, as
// MPGrid_Create does.
CGrid::CGrid(int32_t left_, int32_t top_, int32_t hcells_, int32_t vcells_, int32_t cellWidth_,
             int32_t cellHeight_)
    : left(left_), top(top_), cellWidth(cellWidth_), cellHeight(cellHeight_), hcells(hcells_), vcells(vcells_),
      cells(size_t(hcells_) * size_t(vcells_), 0), cellCount(hcells_ * vcells_) {}

void CGrid::ClearAll() { std::fill(cells.begin(), cells.end(), 0); }

// Cells lie column after column: with 5 rows, column 2 and row 3 is index 3 + 5 * 2 = 13. The
// pointer is null outside the grid and lasts no longer than the grid does.
int32_t* CGrid::Cell(int32_t h, int32_t v) {
    if (h < 0 || v < 0 || h >= hcells || v >= vcells) return nullptr;
    return &cells[size_t(v) + size_t(vcells) * size_t(h)];
}

// Breadth-first search in which a label is the number of steps from the start plus one. It returns
// false, with the path left alone, when the path is null, when either end is outside or blocked,
// or when the goal cannot be reached.
bool CGrid::FindPath(PathAsset* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                     bool allowDiagonal) {
    if (path == nullptr) return false;
    // The cells are worked out and tested in 64 bits, and narrowed only once they are known to be
    // inside.
    const int64_t hs = CellOf(xstart, left, cellWidth), vs = CellOf(ystart, top, cellHeight);
    const int64_t hg = CellOf(xgoal, left, cellWidth), vg = CellOf(ygoal, top, cellHeight);
    auto inside = [this](int64_t h, int64_t v) { return h >= 0 && v >= 0 && h < hcells && v < vcells; };
    if (!inside(hs, vs) || !inside(hg, vg)) return false;
    int32_t* start = Cell(int32_t(hs), int32_t(vs));
    int32_t* goal = Cell(int32_t(hg), int32_t(vg));
    if (*start == kBlocked || *goal == kBlocked) return false;

    const auto V = size_t(vcells);
    auto indexOf = [V](int32_t h, int32_t v) { return int32_t(size_t(v) + V * size_t(h)); };
    const int32_t startIndex = indexOf(int32_t(hs), int32_t(vs));
    const int32_t goalIndex = indexOf(int32_t(hg), int32_t(vg));
    // A free cell inside the grid.
    auto open = [&](int32_t h, int32_t v) { return inside(h, v) && cells[size_t(indexOf(h, v))] == 0; };

    g_queue.Reset();
    g_labelled.clear();
    // The start gets 1 and not 0, because 0 means free and not yet reached.
    cells[size_t(startIndex)] = 1;
    g_labelled.push_back(startIndex);
    g_queue.Push(startIndex);
    bool found = false;
    while (g_queue.count > 0) {
        const int32_t at = g_queue.Pop();
        // Start and goal in the same cell succeed here on the first pop, and the path then gets
        // just the two given points.
        if (at == goalIndex) {
            found = true;
            break;
        }
        // Undoes the index: with 5 rows, 13 gives column 13 / 5 = 2 and row 13 % 5 = 3.
        const int32_t h = at / int32_t(V), v = at % int32_t(V);
        const int32_t label = cells[size_t(at)] + 1;
        // All four are read before a label is written. Once take has labelled a neighbour, open is
        // false for it, and the diagonal tests below would fail.
        const bool west = open(h - 1, v), east = open(h + 1, v), north = open(h, v - 1), south = open(h, v + 1);
        auto take = [&](bool qualifies, int32_t th, int32_t tv) {
            if (!qualifies) return;
            const int32_t index = indexOf(th, tv);
            // The label is written on pushing, not on popping, so a cell enters the queue only
            // once.
            cells[size_t(index)] = label;
            g_labelled.push_back(index);
            g_queue.Push(index);
        };
        take(west, h - 1, v);
        take(east, h + 1, v);
        take(north, h, v - 1);
        take(south, h, v + 1);
        // A diagonal step needs both cells beside it open as well, so the wave does not cut across
        // a blocked corner.
        if (allowDiagonal) {
            take(west && south && open(h - 1, v + 1), h - 1, v + 1);
            take(west && north && open(h - 1, v - 1), h - 1, v - 1);
            take(east && south && open(h + 1, v + 1), h + 1, v + 1);
            take(east && north && open(h + 1, v - 1), h + 1, v - 1);
        }
    }

    if (found) {
        // From the goal back to the start, one label less each step.
        std::vector<PathPoint>& points = g_points;
        points.clear();
        // The ends use the exact coordinates asked for, not the centres of their cells.
        points.push_back(PathPoint{float(xgoal), float(ygoal), 100});
        int32_t h = int32_t(hg), v = int32_t(vg);
        auto labelled = [&](int32_t th, int32_t tv, int32_t label) {
            return inside(th, tv) && cells[size_t(indexOf(th, tv))] == label;
        };
        auto passable = [&](int32_t th, int32_t tv) { return inside(th, tv) && cells[size_t(indexOf(th, tv))] != kBlocked; };
        while (indexOf(h, v) != startIndex) {
            // A cell labelled 5 was reached from one labelled 4, so the walk back looks for 4.
            const int32_t want = cells[size_t(indexOf(h, v))] - 1;
            const int32_t orthogonal[4][2] = {{h - 1, v}, {h + 1, v}, {h, v - 1}, {h, v + 1}};
            const int32_t diagonal[4][2] = {{h - 1, v + 1}, {h + 1, v + 1}, {h - 1, v - 1}, {h + 1, v - 1}};
            bool moved = false;
            // Straight neighbours come first, so a diagonal is used only when none of them has the
            // wanted label.
            for (const auto& step : orthogonal) {
                if (labelled(step[0], step[1], want)) {
                    h = step[0];
                    v = step[1];
                    moved = true;
                    break;
                }
            }
            for (size_t d = 0; allowDiagonal && !moved && d < 4; ++d) {
                const int32_t th = diagonal[d][0], tv = diagonal[d][1];
                // The two cells beside a diagonal need only be unblocked here, since by now they
                // may carry labels of their own.
                if (labelled(th, tv, want) && passable(th, v) && passable(h, tv)) {
                    h = th;
                    v = tv;
                    moved = true;
                }
            }
            // The wave labelled every cell from a neighbour one less, so a
            // step always exists; never loop should that not hold.
            if (!moved) break;
            // Leaves before the centre of the start cell is added; the exact start point is added
            // after the loop.
            if (indexOf(h, v) == startIndex) break;
            // The centre of the cell: with left 0 and width 32, column 2 gives 64 + 16 = 80.
            points.push_back(PathPoint{float(left) + float(h) * float(cellWidth) + float(cellWidth) / 2.0f,
                                       float(top) + float(v) * float(cellHeight) + float(cellHeight) / 2.0f, 100});
        }
        points.push_back(PathPoint{float(xstart), float(ystart), 100});
        // The points were gathered from goal to start, and the path has to run the other way.
        std::reverse(points.begin(), points.end());
        path->LoadFromPoints(PATH_KIND_STRAIGHT, false, path->GetPrecision(), points);
    }
    // Runs whether or not the goal was found. A label left behind would make its cell look taken
    // to the next search. Blocked cells never enter the list, so they stay blocked.
    for (int32_t index : g_labelled) cells[size_t(index)] = 0;
    return found;
}

// Returns the id of the new grid, the lowest empty slot or else a new one at the end, and -1 after
// an error.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
    // Coordinates are divided by the cell size, so 0 cannot be accepted.
    if (cellWidth == 0 || cellHeight == 0) {
        Core_RaiseError("mp_grid_create :: invalid cell size %d x %d", cellWidth, cellHeight);
        return -1;
    }
    // The product is taken in 64 bits so that it cannot overflow before the comparison. A count of
    // 0 passes and makes a grid without cells.
    if (hcells < 0 || vcells < 0 || int64_t(hcells) * vcells > MP_GRID_MAX_CELLS) {
        Core_RaiseError("mp_grid_create :: invalid grid size %d x %d cells", hcells, vcells);
        return -1;
    }
    auto grid = std::make_unique<CGrid>(left, top, hcells, vcells, cellWidth, cellHeight);
    for (size_t i = 0; i < g_grids.size(); ++i) {
        if (g_grids[i] == nullptr) {
            g_grids[i] = std::move(grid);
            return int32_t(i);
        }
    }
    g_grids.push_back(std::move(grid));
    return int32_t(g_grids.size() - 1);
}

// Gives null for a negative id, one past the end, or a destroyed grid. The pointer is good only
// until the grid is destroyed.
CGrid* MPGrid_Find(int32_t id) {
    return id >= 0 && size_t(id) < g_grids.size() ? g_grids[size_t(id)].get() : nullptr;
}

void MPGrid_Destroy(int32_t id) {
    if (MPGrid_Find(id) != nullptr) g_grids[size_t(id)].reset();
}

void MPGrid_ClearAll(int32_t id) {
    if (CGrid* grid = MPGrid_Find(id)) grid->ClearAll();
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Find(id);
    // An unknown grid or a cell outside it is ignored without an error.
    if (int32_t* cell = grid != nullptr ? grid->Cell(h, v) : nullptr) *cell = 0;
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Find(id);
    if (int32_t* cell = grid != nullptr ? grid->Cell(h, v) : nullptr) *cell = kBlocked;
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v) {
    CGrid* grid = MPGrid_Find(id);
    const int32_t* cell = grid != nullptr ? grid->Cell(h, v) : nullptr;
    // An unknown grid or a cell outside it reads as blocked.
    return cell != nullptr ? *cell : kBlocked;
}

namespace {

void SetRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    CGrid* grid = MPGrid_Find(id);
    // With no columns or rows the upper bound of the clamp would be -1, below its lower bound,
    // which std::clamp does not allow.
    if (grid == nullptr || grid->hcells == 0 || grid->vcells == 0) return;
    auto range = [](int32_t a, int32_t b, int32_t origin, int32_t size, int32_t cells, int64_t* from, int64_t* to) {
        *from = std::clamp<int64_t>(CellOf(std::min(a, b), origin, size), 0, cells - 1);
        *to = std::clamp<int64_t>(CellOf(std::max(a, b), origin, size), 0, cells - 1);
    };
    int64_t h0 = 0, h1 = 0, v0 = 0, v1 = 0;
    // Corners may come in either order, and both end cells are included. With left 0, width 32 and
    // 10 columns, x from 70 to -100 covers columns 0 to 2.
    range(x1, x2, grid->left, grid->cellWidth, grid->hcells, &h0, &h1);
    range(y1, y2, grid->top, grid->cellHeight, grid->vcells, &v0, &v1);
    for (int64_t h = h0; h <= h1; ++h) {
        for (int64_t v = v0; v <= v1; ++v) *grid->Cell(int32_t(h), int32_t(v)) = value;
    }
}

}  // namespace

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetRectangle(id, x1, y1, x2, y2, kBlocked);
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    SetRectangle(id, x1, y1, x2, y2, 0);
}

namespace {

// Blocks the cells of grid `id` the instance covers: by its bounding box, or
// cell by cell through its collision test when precise (or when its mask is
// a turned rectangle). The pose of a skeleton (here and in each cell's test)
// runs its events' game code, which may destroy the grid (or replace it under
// the same id) or the instance: the grid is looked up again after each.
void AddInstanceCells(int32_t id, CInstance* instance, bool precise) {
    instance->UpdateCollisionSkeleton(true);
    const CGrid* grid = MPGrid_Find(id);
    if (grid == nullptr || (instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0) return;
    // Copied because the grid may be gone or replaced by the time later cells are worked out.
    const int32_t left = grid->left, top = grid->top, cellWidth = grid->cellWidth, cellHeight = grid->cellHeight;
    // The small margin keeps a box that ends exactly on a cell border out of the next cell: a
    // right edge of 64 with width 32 gives column 1, not 2.
    const float m = Sprite_InclusiveBBox() ? 0.0f : 0.0001f;
    // The ranges are cut to the grid. A box wholly past the right edge gives h0 above h1, and the
    // loop does nothing.
    const int32_t h0 = std::max(0, CellOfFloat(instance->bboxLeft + m, left, cellWidth));
    const int32_t h1 = std::min(CellOfFloat(instance->bboxRight - m, left, cellWidth), grid->hcells - 1);
    const int32_t v0 = std::max(0, CellOfFloat(instance->bboxTop + m, top, cellHeight));
    const int32_t v1 = std::min(CellOfFloat(instance->bboxBottom - m, top, cellHeight), grid->vcells - 1);
    const CSprite* sprite = Instance_MaskSprite(instance);
    // The bounding box of a turned rectangle also covers corners the shape does not reach, so it
    // is tested cell by cell even when precise is false.
    const bool turned = instance->maskIndex < 0 && sprite != nullptr && sprite->collisionKind == kRotatedMask;
    const bool test = precise || turned;
    for (int32_t h = h0; h <= h1; ++h) {
        for (int32_t v = v0; v <= v1; ++v) {
            CGrid* now = MPGrid_Find(id);
            if (now == nullptr) return;
            int32_t* cell = now->Cell(h, v);
            // A grid put under the same id during the walk may be smaller.
            if (cell == nullptr) continue;
            if (!test) {
                *cell = kBlocked;
                continue;
            }
            // A blocked cell cannot change here, so the costly collision test is skipped.
            if (*cell == kBlocked) continue;
            const float x1 = float(int64_t(left) + int64_t(h) * cellWidth);
            const float y1 = float(int64_t(top) + int64_t(v) * cellHeight);
            // The test takes the last pixel of the cell, not the edge one past it: column 2 of
            // width 32 from 0 spans 64 to 95.
            const float x2 = float(int64_t(left) + int64_t(h + 1) * cellWidth - 1);
            const float y2 = float(int64_t(top) + int64_t(v + 1) * cellHeight - 1);
            if (!instance->CollisionRectangle(x1, y1, x2, y2, true)) continue;
            now = MPGrid_Find(id);
            if (now == nullptr) return;
            // The cell is fetched anew, because the earlier pointer may belong to a grid destroyed
            // during the test.
            if (int32_t* after = now->Cell(h, v)) *after = kBlocked;
        }
    }
}

}  // namespace

// Adds each instance the target selects, passing over those with a skipped flag, and stops as soon
// as the grid no longer exists.
void MPGrid_AddInstance(int32_t id, int32_t target, bool precise, CInstance* self, CInstance* other) {
    if (MPGrid_Find(id) == nullptr) return;
    InstanceIterator walk;
    for (walk.Init(target, self, other, false); walk.Current() != nullptr; walk.Advance()) {
        if (!Value_IsInstance(walk.Current())) continue;
        auto* instance = static_cast<CInstance*>(walk.Current());
        if ((instance->instanceFlags & INSTANCE_FLAGS_SKIPPED) != 0) continue;
        AddInstanceCells(id, instance, precise);
        if (MPGrid_Find(id) == nullptr) return;
    }
}

// Returns false without searching when the path or the grid cannot be found.
bool MPGrid_Path(int32_t id, int32_t path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiagonal) {
    PathAsset* asset = Path_FindToAssign(path);
    if (asset == nullptr) return false;
    CGrid* grid = MPGrid_Find(id);
    return grid != nullptr && grid->FindPath(asset, xstart, ystart, xgoal, ygoal, allowDiagonal);
}

void MPGrid_Draw(int32_t id) {
    CGrid* grid = MPGrid_Find(id);
    if (grid == nullptr) return;
    for (int32_t h = 0; h < grid->hcells; ++h) {
        for (int32_t v = 0; v < grid->vcells; ++v) {
            const uint32_t colour = *grid->Cell(h, v) == kBlocked ? kBlockedColour : kFreeColour;
            const auto x1 = float(int64_t(grid->left) + int64_t(h) * grid->cellWidth);
            const auto y1 = float(int64_t(grid->top) + int64_t(v) * grid->cellHeight);
            // The far edge is the near edge of the next cell, so neighbouring rectangles meet
            // without a gap.
            const auto x2 = float(int64_t(grid->left) + int64_t(h + 1) * grid->cellWidth);
            const auto y2 = float(int64_t(grid->top) + int64_t(v + 1) * grid->cellHeight);
            Draw_Rectangle(x1, y1, x2, y2, colour, colour, colour, colour, false);
        }
    }
}

void MPGrid_ToDsGrid(int32_t id, int32_t dsGrid) {
    CGrid* grid = MPGrid_Find(id);
    CDS_Grid* target = DsGrid_GetTable().Get(dsGrid);
    if (grid == nullptr || target == nullptr) {
        Core_RaiseError("Invalid source or destination grid");
        return;
    }
    // The sizes must match exactly; otherwise an error is raised and nothing is copied.
    if (target->Width() != grid->hcells || target->Height() != grid->vcells) {
        Core_RaiseError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t h = 0; h < grid->hcells; ++h) {
        for (int32_t v = 0; v < grid->vcells; ++v) {
            RValue* cell = target->Cell(h, v);
            // The old value is released before it is overwritten, since it may hold more than a
            // number.
            RValue_Free(cell);
            RValue_InitReal(cell, double(*grid->Cell(h, v)));
        }
    }
}

// Blocks each cell whose source value is not 0 or, with a method, for which method(value, column,
// row) returns true; other cells become free.
void MPGrid_FromDsGrid(int32_t id, int32_t dsGrid, const RValue* method, CInstance* self, CInstance* other) {
    CGrid* grid = MPGrid_Find(id);
    const CDS_Grid* source = DsGrid_GetTable().Get(dsGrid);
    if (grid == nullptr || source == nullptr) {
        Core_RaiseError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    // Remembered from the start so that a grid remade with another size during the copy is
    // noticed.
    const int32_t width = grid->hcells, height = grid->vcells;
    if (source->Width() != width || source->Height() != height) {
        Core_RaiseError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    // Goes row by row, so the method is called for (0, 0), (1, 0) and so on along a row before the
    // next one.
    for (int32_t v = 0; v < height; ++v) {
        for (int32_t h = 0; h < width; ++h) {
            // The method is game code that may free or remake either grid:
            // both are found again for every cell.
            grid = MPGrid_Find(id);
            source = DsGrid_GetTable().Get(dsGrid);
            if (grid == nullptr || source == nullptr || grid->hcells != width || grid->vcells != height ||
                source->Width() != width || source->Height() != height) {
                // Stops quietly; cells already copied keep their new values.
                return;
            }
            bool blocked = false;
            if (method == nullptr) {
                blocked = RValue_AsReal(source->Cell(h, v)) != 0.0;
            } else {
                RValue args[3];
                // Set to undefined first, so that RValue_Assign works on a valid value and not on
                // leftover memory.
                RValue_InitUndefined(&args[0]);
                RValue_Assign(&args[0], source->Cell(h, v));
                RValue_InitReal(&args[1], double(h));
                RValue_InitReal(&args[2], double(v));
                RValue result;
                RValue_InitUndefined(&result);
                Method_Invoke(self, other, &result, method, 3, args);
                blocked = RValue_ToBool(&result);
                // The result and the copied cell value are released on every pass; the two plain
                // numbers need no release.
                RValue_Free(&result);
                RValue_Free(&args[0]);
                // The cell is written right after this, so the grid is checked once more; the
                // source is not read again until the next pass.
                grid = MPGrid_Find(id);
                if (grid == nullptr || grid->hcells != width || grid->vcells != height) return;
            }
            *grid->Cell(h, v) = blocked ? kBlocked : 0;
        }
    }
}

void MPGrid_FreeAll() {
    // Swapping with an empty vector gives the memory back, which clear would not do. The registry
    // starts again at id 0.
    std::vector<std::unique_ptr<CGrid>>().swap(g_grids);
    std::vector<int32_t>().swap(g_queue.items);
    // The positions must go back to 0 together with the storage; the next push then allocates a
    // new ring.
    g_queue.Reset();
    std::vector<int32_t>().swap(g_labelled);
    std::vector<PathPoint>().swap(g_points);
}

// Each output may be null. After creating three grids and destroying the middle one, count is 2,
// maxIndex 2 and slots 3; with no live grid, maxIndex is -1.
void MPGrid_GetStats(int32_t* count, int32_t* maxIndex, int32_t* slots) {
    int32_t live = 0, highest = -1;
    for (size_t i = 0; i < g_grids.size(); ++i) {
        if (g_grids[i] != nullptr) {
            ++live;
            highest = int32_t(i);
        }
    }
    if (count != nullptr) *count = live;
    if (maxIndex != nullptr) *maxIndex = highest;
    if (slots != nullptr) *slots = int32_t(g_grids.size());
}
