// The hub terrain's cells as bands of the view (terrain_cover.h).
#include "game/hub/terrain_cover.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hub_cover {

namespace {

struct Remembered {
    double instance = -1, surface = -1;
    CellMask mask;
    bool set = false;
};

Remembered& Store() {
    static Remembered remembered;
    return remembered;
}

bool Band(const game::ViewPixels& view, const CellRect& r, double cell, int32_t margin, game::PixelBand* out) {
    return game::RoomRectToBand(view, r.column * cell, r.row * cell, r.columns * cell, r.rows * cell, margin, out);
}

// a less b: up to four strips of a that lie outside b (b inside a).
void AddRim(const game::PixelBand& a, const game::PixelBand& b, std::vector<game::PixelBand>* out) {
    const int32_t aRight = a.x + a.w, aBottom = a.y + a.h, bRight = b.x + b.w, bBottom = b.y + b.h;
    if (b.y > a.y) out->push_back({a.x, a.y, a.w, b.y - a.y});
    if (aBottom > bBottom) out->push_back({a.x, bBottom, a.w, aBottom - bBottom});
    if (b.x > a.x) out->push_back({a.x, b.y, b.x - a.x, b.h});
    if (aRight > bRight) out->push_back({bRight, b.y, aRight - bRight, b.h});
}

bool Intersect(const game::PixelBand& a, const game::PixelBand& b, game::PixelBand* out) {
    const int32_t x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    if (x >= right || y >= bottom) return false;
    *out = {x, y, right - x, bottom - y};
    return true;
}

}  // namespace

bool CellMask::Solid(int32_t column, int32_t row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return false;
    return solid[size_t(row) * size_t(columns) + size_t(column)] != 0;
}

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

std::vector<game::PixelBand> Bands(const CellMask& mask, double cell, const game::ViewPixels& view, Layer layer,
                                   int32_t margin, const RoomBox* revealed) {
    const int32_t c0 = int32_t(std::floor((view.x0 - margin) / cell)) - 1;
    const int32_t r0 = int32_t(std::floor((view.y0 - margin) / cell)) - 1;
    const int32_t c1 = int32_t(std::floor((view.x0 + view.width + margin) / cell)) + 1;
    const int32_t r1 = int32_t(std::floor((view.y0 + view.height + margin) / cell)) + 1;
    std::vector<game::PixelBand> bands;
    game::PixelBand band{}, inner{}, part{};
    if (layer == Layer::Sky) {
        for (const CellRect& r : CellRuns(mask, c0, r0, c1, r1, false)) {
            if (Band(view, r, cell, margin, &band)) bands.push_back(band);
        }
        return bands;
    }
    if (layer == Layer::FogOfWar) {
        for (const CellRect& r : CellRuns(mask, c0, r0, c1, r1, true)) {
            if (Band(view, r, cell, 0, &band)) bands.push_back(band);
        }
        return bands;
    }
    game::PixelBand reveal{};
    const bool anyReveal = revealed && game::RoomRectToBand(view, revealed->x1, revealed->y1,
                                                            revealed->x2 - revealed->x1,
                                                            revealed->y2 - revealed->y1, 0, &reveal);
    for (const CellRect& r : CellRuns(mask, c0, r0, c1, r1, true)) {
        if (!Band(view, r, cell, margin, &band)) continue;
        if (!revealed) {
            bands.push_back(band);
            continue;
        }
        if (Band(view, r, cell, 0, &inner))
            AddRim(band, inner, &bands);
        else
            bands.push_back(band);
        if (anyReveal && Intersect(band, reveal, &part)) bands.push_back(part);
    }
    return bands;
}

int32_t SnapMargin(double pixelMode, double pixelScale, double viewHeight) {
    if (!std::isfinite(pixelMode) || !std::isfinite(pixelScale) || !std::isfinite(viewHeight)) return -1;
    if (!(pixelMode > 0.5)) return 1;
    // The shader snaps to the middle of blocks this many pixels wide.
    const double block = std::max(viewHeight / std::max(pixelScale, 1.0), 1.0);
    if (block > 64) return -1;
    return int32_t(std::ceil(block)) + 1;
}

void RememberMask(double instance, double surface, CellMask mask) {
    Remembered& store = Store();
    store.instance = instance;
    store.surface = surface;
    store.mask = std::move(mask);
    store.set = true;
}

const CellMask* Mask(double instance, double surface) {
    const Remembered& store = Store();
    if (!store.set || store.instance != instance || store.surface != surface) return nullptr;
    return &store.mask;
}

}  // namespace hub_cover
