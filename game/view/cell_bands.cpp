// Mask cells as bands of the view (cell_bands.h).
#include "game/view/cell_bands.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Keeps the solid cells of a few mask surfaces in memory and turns runs of equal cells into pixel
// bands of the view. A mask is sized by OpenCellMask, filled through SetSolid, and handed to
// RememberCells, which files it under an instance id and a surface id. BandsLeftOpen later looks
// it up, checks the renderer and draw state, and builds bands over the open cells. All lookups
// share one static list, so a pointer from Cells holds only until RememberCells or ClearCell next
// changes that list.
VNL_VAR(collision_surf);
VNL_VAR(tile_size);
VNL_VAR(visible);
VNL_VAR(layer);
VNL_VAR(id);
VNL_FUNC(instance_find);
VNL_FUNC(layer_get_visible);
VNL_FUNC(surface_exists);
VNL_FUNC(draw_get_alpha);

namespace game {

namespace {

struct Remembered {
    double instance = -1, surface = -1;
    CellMask mask;
};

constexpr size_t kRemembered = 4;

// The list is created on first use. Its elements move when one is erased or added, so no
// Remembered pointer may be kept across such a change.
std::vector<Remembered>& Store() {
    static std::vector<Remembered> remembered;
    return remembered;
}

Remembered* Find(double instance, double surface) {
    for (Remembered& r : Store()) {
        if (r.instance == instance && r.surface == surface) return &r;
    }
    return nullptr;
}

}  // namespace

// Cells are stored row by row: in a mask 10 columns wide, column 3 of row 2 is byte 23. The range
// test must come first, as callers pass ranges that reach past the mask.
bool CellMask::Solid(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return false;
    return solid[size_t(row) * size_t(columns) + size_t(column)] != 0;
}

void CellMask::SetSolid(double column, double row) {
    // Written as a negated test so that NaN, which fails every comparison, is turned away before
    // the casts. A fraction is cut off: column 2.7 marks cell 2.
    if (!(column >= 0 && row >= 0 && column < columns && row < rows)) return;
    solid[size_t(row) * size_t(columns) + size_t(column)] = 1;
}

bool OpenCellMask(double width, double height, CellMask* out) {
    // The limit also keeps the casts below in range: 4096 by 4096 passes, 4097 by 4096 does not.
    // On false, out is left untouched.
    if (!(std::isfinite(width) && std::isfinite(height) && width == std::floor(width) &&
          height == std::floor(height) && width >= 1 && height >= 1 && width * height <= double(1 << 24))) {
        return false;
    }
    out->columns = int32_t(width);
    out->rows = int32_t(height);
    out->solid.assign(size_t(out->columns) * size_t(out->rows), 0);
    return true;
}

// Rows "##.", "##.", "#.." give for solid a 2 by 2 rectangle at (0, 0) and a 1 by 1 at (0, 2): the
// third row's run has another length, so the first rectangle ends there.
std::vector<CellRect> CellRuns(const CellMask& mask, int32_t c0, int32_t r0, int32_t c1, int32_t r1, bool solid) {
    std::vector<CellRect> done, open;
    for (int32_t row = r0; row <= r1; ++row) {
        std::vector<CellRect> next;
        for (int32_t column = c0; column <= c1;) {
            if (mask.Solid(column, row) != solid) {
                ++column;
                continue;
            }
            const int32_t start = column;
            while (column <= c1 && mask.Solid(column, row) == solid) ++column;
            auto same = std::find_if(open.begin(), open.end(), [&](const CellRect& r) {
                return r.column == start && r.columns == column - start;
            });
            if (same != open.end()) {
                ++same->rows;
                next.push_back(*same);
                // Whatever stays in open after the row has no matching run in it, and so is
                // finished and moves to done.
                open.erase(same);
            } else {
                next.push_back({start, row, column - start, 1});
            }
        }
        done.insert(done.end(), open.begin(), open.end());
        open = std::move(next);
    }
    done.insert(done.end(), open.begin(), open.end());
    return done;
}

// With cells of 16, x0 0, width 720 and margin 1, the columns run from -2 to 46. The range is not
// clipped to the mask, so ground beyond the map counts as open.
void ViewCells(const ViewPixels& view, double cell, int32_t margin, int32_t* c0, int32_t* r0, int32_t* c1,
               int32_t* r1) {
    *c0 = int32_t(std::floor((view.x0 - margin) / cell)) - 1;
    *r0 = int32_t(std::floor((view.y0 - margin) / cell)) - 1;
    *c1 = int32_t(std::floor((double(view.x0) + view.width + margin) / cell)) + 1;
    *r1 = int32_t(std::floor((double(view.y0) + view.height + margin) / cell)) + 1;
}

bool CellBand(const ViewPixels& view, const CellRect& r, double cell, int32_t margin, PixelBand* out) {
    return RoomRectToBand(view, r.column * cell, r.row * cell, r.columns * cell, r.rows * cell, margin, out);
}

std::vector<PixelBand> CellBands(const CellMask& mask, double cell, const ViewPixels& view, bool solid,
                                 int32_t margin) {
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    ViewCells(view, cell, margin, &c0, &r0, &c1, &r1);
    std::vector<PixelBand> bands;
    PixelBand band{};
    for (const CellRect& r : CellRuns(mask, c0, r0, c1, r1, solid)) {
        if (CellBand(view, r, cell, margin, &band)) bands.push_back(band);
    }
    return bands;
}

int32_t SnapMargin(bool snapped, double block) {
    if (!snapped) return 1;
    if (!std::isfinite(block) || block > 64) return -1;
    // A block of 2.5 gives 4; zero or a negative block counts as 1 and gives 2.
    return int32_t(std::ceil(std::max(block, 1.0))) + 1;
}

bool BandsLeftOpen(vnl::Frame& f, int32_t object, bool snapped, double block, double x, double y, double w, double h,
                   ViewPixels* view, std::vector<PixelBand>* bands) {
    const vnl::Value renderer = vnl::Call(f, vnl_fn_instance_find, AssetRef(AssetType::Object, object), 0);
    // instance_find answers noone, which is -4, when there is no instance.
    if (renderer.Real() == -4) return false;
    if (!vnl::GetOn(f, renderer, vnl_var_visible).Bool()) return false;
    if (!vnl::Call(f, vnl_fn_layer_get_visible, vnl::GetOn(f, renderer, vnl_var_layer)).Bool()) return false;
    const vnl::Value surface = vnl::GetOn(f, renderer, vnl_var_collision_surf);
    if (!vnl::Call(f, vnl_fn_surface_exists, surface).Bool()) return false;
    const CellMask* mask = Cells(vnl::GetOn(f, renderer, vnl_var_id).Real(), surface.Real());
    if (!mask || !ViewOneToOne(f, x, y, w, h, view) || !NormalBlend(f)) return false;
    if (vnl::Call(f, vnl_fn_draw_get_alpha).Real() != 1) return false;
    const double cell = std::max(vnl::GetOn(f, renderer, vnl_var_tile_size).Real(), 1.0);
    const int32_t margin = SnapMargin(snapped, block);
    // A NaN tile size passes through the max above unchanged, so it is caught here, before the
    // division by cell.
    if (!std::isfinite(cell) || margin < 0) return false;
    *bands = CellBands(*mask, cell, *view, false, margin);
    MergeBands(bands, kBandWaste, false);
    return true;
}

void RememberCells(double instance, double surface, CellMask mask) {
    std::vector<Remembered>& store = Store();
    auto same = std::find_if(store.begin(), store.end(), [&](const Remembered& r) { return r.instance == instance; });
    // Dropping the instance's earlier mask, whatever its surface, before the size test means that
    // replacing a mask never pushes out another instance's.
    if (same != store.end()) store.erase(same);
    if (store.size() >= kRemembered) store.erase(store.begin());
    store.push_back(Remembered{instance, surface, std::move(mask)});
}

const CellMask* Cells(double instance, double surface) {
    const Remembered* r = Find(instance, surface);
    return r ? &r->mask : nullptr;
}

void ClearCell(double instance, double surface, double column, double row) {
    Remembered* r = Find(instance, surface);
    if (!r) return;
    const bool whole = std::isfinite(column) && std::isfinite(row) && column == std::floor(column) &&
                       row == std::floor(row);
    if (!whole) {
        // Where a point between cells lands on the surface is the device's
        // call: the mask is no longer known.
        std::vector<Remembered>& store = Store();
        // The pointer is turned back into an index to erase it; r must not be used afterwards.
        store.erase(store.begin() + (r - store.data()));
        return;
    }
    if (column < 0 || row < 0 || column >= r->mask.columns || row >= r->mask.rows) return;
    r->mask.solid[size_t(row) * size_t(r->mask.columns) + size_t(column)] = 0;
}

}  // namespace game
