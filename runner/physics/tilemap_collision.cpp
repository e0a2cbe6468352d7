// Tile-map collision: the map, tile set and collision sprite behind a
// tile-map reference, the cells under a shape, and the per-tile decision
// (whole tile, whole-tile shape test, or the collision sprite's pixels).
// Cell ranges are floored and clamped to the map, so shapes off the map or
// far from the room visit no cell.
#include "runner/physics/tilemap_collision.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/data/ds_list.h"
#include "runner/physics/instance_geometry.h"
#include "runner/room/layer.h"
#include "runner/room/room_elements.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"

namespace {

constexpr int32_t kKindPrecise = 1;

// What the tile tests read of one tile map.
struct MapView {
    const LayerTilemapElement* map = nullptr;
    const CBackground* set = nullptr;
    const CSprite* sprite = nullptr;  // the collision sprite, with masks
    double ox = 0, oy = 0;            // the map's origin in the room
    double w = 0, h = 0;              // tile size
    uint32_t cellMask = 0;
    int32_t frame = -1;               // animation frame, -1 when out of any range
    bool perPixel = false;
};

enum class Lookup { kNothing, kNoTileset, kReady };

// The map, its tile set and its collision sprite. A tile set with an empty
// tile size has no tiles to hit.
Lookup Resolve(int32_t elementId, MapView* view) {
    CRoom* room = Room_GetTargetRoom();
    if (room == nullptr) return Lookup::kNothing;
    LayerElement* element = room->FindElementById(elementId);
    // The whole kind word is compared: a map queued for removal is missing.
    if (element == nullptr || element->kind != LAYER_ELEMENT_TILEMAP) return Lookup::kNothing;
    auto* map = static_cast<LayerTilemapElement*>(element);
    if (map->layer == nullptr || !Tilemap_HasCells(map) || !Tilemap_Expand(map)) return Lookup::kNothing;
    const CBackground* set = Background_Get(map->tileSet);
    if (set == nullptr) return Lookup::kNoTileset;
    const CSprite* sprite = Sprite_Get(map->collisionMaskSprite != -1 ? map->collisionMaskSprite : set->spriteIndex);
    if (sprite == nullptr || sprite->MaskCount() <= 0) return Lookup::kNothing;
    if (set->tileWidth <= 0 || set->tileHeight <= 0) return Lookup::kNothing;
    view->map = map;
    view->set = set;
    view->sprite = sprite;
    view->ox = double(map->x) + double(map->layer->xoffset);
    view->oy = double(map->y) + double(map->layer->yoffset);
    view->w = double(set->tileWidth);
    view->h = double(set->tileHeight);
    view->cellMask = map->tileMask & Tilemap_GlobalMask();
    const double frame = std::trunc(double(map->animationFrame));
    view->frame = frame >= 0.0 && frame < 2147483647.0 ? int32_t(frame) : -1;
    view->perPixel = sprite->collisionKind == kKindPrecise;
    return Lookup::kReady;
}

// The cell holding a coordinate offset from the origin (in tile units),
// floored; -1 before the first cell (and for NaN), count past the last.
int32_t CellOf(double units, int32_t count) {
    if (!(units >= 0.0)) return -1;
    if (units >= double(count)) return count;
    return int32_t(std::floor(units));
}

// The cells whose tiles a room rectangle may touch (edges included).
struct CellRange {
    int32_t column0 = 0, column1 = -1, row0 = 0, row1 = -1;
};
CellRange CellsOver(const MapView& v, double minX, double minY, double maxX, double maxY) {
    CellRange r;
    r.column0 = std::max(0, CellOf((minX - v.ox) / v.w, v.map->width));
    r.column1 = std::min(v.map->width - 1, CellOf((maxX - v.ox) / v.w, v.map->width));
    r.row0 = std::max(0, CellOf((minY - v.oy) / v.h, v.map->height));
    r.row1 = std::min(v.map->height - 1, CellOf((maxY - v.oy) / v.h, v.map->height));
    return r;
}

// The tile of a cell; false when the cell is empty after the masks, its
// tile-frame entry is empty (or beyond the table), or the tile has no place
// in the collision image.
bool TileAt(const MapView& v, int32_t column, int32_t row, TilePlacement* tile) {
    const uint32_t cell = v.map->cells[size_t(column) + size_t(row) * size_t(v.map->width)] & v.cellMask;
    const uint32_t index = cell & TILE_INDEX_MASK;
    if (index == 0) return false;
    const int32_t shown = v.set->TileId(int32_t(index), v.frame);
    if (shown == 0) return false;
    tile->left = float(v.ox + double(column) * v.w);
    tile->top = float(v.oy + double(row) * v.h);
    tile->right = float(v.ox + double(column + 1) * v.w);
    tile->bottom = float(v.oy + double(row + 1) * v.h);
    return Tileset_GetTileQuad(*v.set, v.sprite->width, shown, cell, &tile->quad);
}

SpriteRect RectOf(const TilePlacement& tile) { return SpriteRect{tile.left, tile.top, tile.right, tile.bottom}; }

// Whether a tile's rectangle misses the ordered query rectangle.
bool Apart(const TilePlacement& tile, float minX, float minY, float maxX, float maxY) {
    return tile.right <= minX || tile.left > maxX || tile.bottom <= minY || tile.top > maxY;
}

// A hit: the map's reference joins the list unless it is there already.
bool Hit(const MapView& v, CDS_List* list) {
    if (list == nullptr) return true;
    RValue ref{};
    RValue_InitRef(&ref, REF_TILEMAP, v.map->id);
    for (int32_t i = 0; i < list->Size(); ++i) {
        const RValue* item = list->GetItem(i);
        if (RValue_Kind(item) == VALUE_REF && item->v64 == ref.v64) return true;
    }
    list->Add(&ref);
    return true;
}

// Whether the overlap running from low to high covers a pixel centre.
bool CoversCentre(float low, float high) {
    return std::floor(low + 0.49999f) != std::floor(high + 0.5f);
}

}  // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CDS_List* list, bool precise,
                           bool ellipse) {
    MapView v;
    const Lookup found = Resolve(elementId, &v);
    if (found == Lookup::kNoTileset) Core_RaiseError("Tilemap_CollisionRect() - could not find tileset for this map");
    if (found != Lookup::kReady) return false;
    const float minX = std::fmin(x1, x2), maxX = std::fmax(x1, x2);
    const float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    const bool pixels = precise && v.perPixel;
    const CellRange r = CellsOver(v, minX, minY, maxX, maxY);
    for (int32_t column = r.column0; column <= r.column1; ++column) {
        for (int32_t row = r.row0; row <= r.row1; ++row) {
            TilePlacement tile;
            if (!TileAt(v, column, row, &tile)) continue;
            if (!pixels) {
                if (!ellipse || Mask_EllipseOverlapsRect(RectOf(tile), minX, minY, maxX, maxY)) return Hit(v, list);
                continue;
            }
            if (Apart(tile, minX, minY, maxX, maxY)) continue;
            const bool hit = ellipse ? v.sprite->MaskHitTileEllipse(tile, minX, minY, maxX, maxY)
                                     : v.sprite->MaskHitTileRectangle(tile, minX, minY, maxX, maxY);
            if (hit) return Hit(v, list);
        }
    }
    return false;
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CDS_List* list,
                           bool precise) {
    MapView v;
    const Lookup found = Resolve(elementId, &v);
    if (found == Lookup::kNoTileset) Core_RaiseError("Tilemap_CollisionLine() - could not find tileset for this map");
    if (found != Lookup::kReady) return false;
    if (x2 < x1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const float minY = std::fmin(y1, y2), maxY = std::fmax(y1, y2);
    const bool pixels = precise && v.perPixel;
    const CellRange r = CellsOver(v, x1, minY, x2, maxY);
    for (int32_t column = r.column0; column <= r.column1; ++column) {
        for (int32_t row = r.row0; row <= r.row1; ++row) {
            TilePlacement tile;
            if (!TileAt(v, column, row, &tile)) continue;
            if (!pixels) {
                if (Mask_LineOverlapsRect(RectOf(tile), x1, y1, x2, y2)) return Hit(v, list);
                continue;
            }
            if (Apart(tile, x1, minY, x2, maxY)) continue;
            float cx1 = x1, cy1 = y1, cx2 = x2, cy2 = y2;
            if (x1 != x2) {
                // Clipped to the tile's columns; a segment passing above or
                // below the tile there misses it.
                const float slope = (y2 - y1) / (x2 - x1);
                if (x1 < tile.left) {
                    cy1 = y1 + (tile.left - x1) * slope;
                    cx1 = tile.left;
                }
                if (x2 > tile.right) {
                    cy2 = y1 + (tile.right - x1) * slope;
                    cx2 = tile.right;
                }
                if ((cy1 < tile.top && cy2 < tile.top) || (cy1 >= tile.bottom && cy2 >= tile.bottom)) continue;
            }
            if (v.sprite->MaskHitTileLine(tile, cx1, cy1, cx2, cy2)) return Hit(v, list);
        }
    }
    return false;
}

bool Tilemap_PointPlace(float x, float y, int32_t elementId, CDS_List* list) {
    MapView v;
    const Lookup found = Resolve(elementId, &v);
    if (found == Lookup::kNoTileset) Core_RaiseError("Tilemap_PointPlace() - could not find tileset for this map");
    if (found != Lookup::kReady) return false;
    const double fx = (double(x) - v.ox) / v.w, fy = (double(y) - v.oy) / v.h;
    if (!(fx >= 0.0 && fy >= 0.0) || fx >= double(v.map->width) || fy >= double(v.map->height)) return false;
    TilePlacement tile;
    if (!TileAt(v, int32_t(fx), int32_t(fy), &tile)) return false;
    if (!v.perPixel) return Hit(v, list);
    double u = 0, t = 0;
    Tile_TexelAt(tile, x, y, &u, &t);
    const TileQuad& q = tile.quad;
    u = std::clamp(std::nearbyint(u), double(q.minX), double(q.maxX) - 1.0);
    t = std::clamp(std::nearbyint(t), double(q.minY), double(q.maxY) - 1.0);
    if (!v.sprite->PointInMask(float(u), float(t), v.sprite->GetMaskData(0), 1.0f, 1.0f, false)) return false;
    return Hit(v, list);
}

bool Tilemap_InstancePlace(CInstance* self, float x, float y, int32_t elementId, CDS_List* list, bool precise) {
    self->UpdateCollisionSkeleton(true);
    InstanceProbe restore(self);
    self->SetPosition(x, y);
    self->ComputeBoundingBox(false);
    const CSprite* own = Instance_MaskSprite(self);
    if (own == nullptr || own->MaskCount() <= 0) return false;
    MapView v;
    const Lookup found = Resolve(elementId, &v);
    if (found == Lookup::kNoTileset) {
        restore.Restore();
        Core_RaiseError("Tilemap_InstancePlace() - could not find tileset for this map");
        return false;
    }
    if (found != Lookup::kReady) return false;
    const float boxLeft = self->bboxLeft, boxTop = self->bboxTop;
    const float boxRight = self->bboxRight, boxBottom = self->bboxBottom;
    // The box clipped to the map: the same cells as the box itself.
    const CellRange r = CellsOver(v, boxLeft, boxTop, boxRight, boxBottom);
    const bool pixels = precise && (v.perPixel || own->collisionKind == kKindPrecise);
    const MaskInstance placed = Instance_MaskInput(self, false);
    for (int32_t column = r.column0; column <= r.column1; ++column) {
        for (int32_t row = r.row0; row <= r.row1; ++row) {
            TilePlacement tile;
            if (!TileAt(v, column, row, &tile)) continue;
            if (pixels) {
                if (v.sprite->MaskHitTileInstance(tile, *own, placed)) return Hit(v, list);
                continue;
            }
            if (CoversCentre(std::fmax(boxLeft, tile.left), std::fmin(boxRight, tile.right)) &&
                CoversCentre(std::fmax(boxTop, tile.top), std::fmin(boxBottom, tile.bottom))) {
                return Hit(v, list);
            }
        }
    }
    return false;
}
