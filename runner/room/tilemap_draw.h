// Drawing tile maps and single tiles from their tile sets: a batched path
// over the visible cells when the tile set's texture is resident and its
// page entry is whole, else one part draw per tile. Main thread only.
#pragma once

#include <cstdint>

#include "runner/gfx/viewport.h"

struct RoomLayer;
struct LayerTilemapElement;

// Draws a tile map: with a layer at the map's position plus the layer
// offsets and the current depth; without one (draw_tilemap) at (x, y) and
// depth. White at full alpha; nothing without a valid tile set.
void Tilemap_Draw(const GR_CullRect& cull, const RoomLayer* layer, const LayerTilemapElement* map, float x,
                  float y, float depth);
// Draws one tile of a tile set at (x, y) in the current draw colour and alpha.
void Tile_Draw(const GR_CullRect& cull, int32_t tileSet, uint32_t tileData, int32_t frame, float x, float y,
               float depth);
