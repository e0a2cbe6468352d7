// The hub terrain's bands of the view (terrain_cover.h).
#include "game/hub/terrain_cover.h"

#include <algorithm>

namespace hub_cover {

namespace {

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

std::vector<game::PixelBand> TerrainBands(const game::CellMask& mask, double cell, const game::ViewPixels& view,
                                          int32_t margin, const RoomBox* revealed) {
    int32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    game::ViewCells(view, cell, margin, &c0, &r0, &c1, &r1);
    game::PixelBand reveal{};
    const bool anyReveal = revealed && game::RoomRectToBand(view, revealed->x1, revealed->y1,
                                                            revealed->x2 - revealed->x1,
                                                            revealed->y2 - revealed->y1, 0, &reveal);
    std::vector<game::PixelBand> bands;
    game::PixelBand band{}, inner{}, part{};
    for (const game::CellRect& r : game::CellRuns(mask, c0, r0, c1, r1, true)) {
        if (!game::CellBand(view, r, cell, margin, &band)) continue;
        if (!revealed) {
            bands.push_back(band);
            continue;
        }
        // Inside the cells the fog of war hides the terrain wherever the
        // reveal is 0; only the snap's rim around them shows it there.
        if (game::CellBand(view, r, cell, 0, &inner))
            AddRim(band, inner, &bands);
        else
            bands.push_back(band);
        if (anyReveal && Intersect(band, reveal, &part)) bands.push_back(part);
    }
    return bands;
}

}  // namespace hub_cover
