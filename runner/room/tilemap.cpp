// Tile-map cells: the global tile mask, expanding a room asset's coded
// cells into the map's own array, and resizing with the overlap kept.
#include <algorithm>
#include <vector>

#include "runner/room/layer.h"

namespace {
uint32_t g_globalTileMask = 0x7FFFFFFF;
}  // namespace

uint32_t Tilemap_GlobalMask() { return g_globalTileMask; }
void Tilemap_SetGlobalMask(uint32_t mask) { g_globalTileMask = mask; }

bool Tilemap_HasCells(const LayerTilemapElement* map) {
    return !map->cells.empty() || map->coded != nullptr;
}

bool Tilemap_Expand(LayerTilemapElement* map) {
    if (map->coded != nullptr && map->cells.empty()) {
        const int64_t count = int64_t(map->width) * int64_t(map->height);
        if (count <= 0 || count > INT32_MAX) return false;
        map->cells.assign(size_t(count), 0u);
        Tilemap_DecodeRLE(map->coded, map->codedBytes, map->cells.data(), int32_t(count));
        // The coded form stays in the data image; the map now owns its cells.
        map->coded = nullptr;
        map->codedBytes = 0;
    }
    return !map->cells.empty() && int64_t(map->cells.size()) == int64_t(map->width) * map->height;
}

bool Tilemap_Resize(LayerTilemapElement* map, int32_t width, int32_t height) {
    if (width == map->width && height == map->height) return true;
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (int64_t(width) * int64_t(height) > kTilemapMostCells) return false;
    Tilemap_Expand(map);
    std::vector<uint32_t> cells(size_t(width) * size_t(height), 0u);
    if (!map->cells.empty()) {
        const int32_t keepW = std::min(width, map->width);
        const int32_t keepH = std::min(height, map->height);
        for (int32_t y = 0; y < keepH; ++y) {
            std::copy_n(map->cells.begin() + int64_t(y) * map->width, keepW,
                        cells.begin() + int64_t(y) * width);
        }
    }
    map->cells.swap(cells);
    map->coded = nullptr;
    map->codedBytes = 0;
    map->width = width;
    map->height = height;
    return true;
}
