// Script built-ins of tile maps: finding, creating and destroying a layer's
// maps, reading and writing cells by cell or pixel, resizing, the masks, the
// collision-mask sprite, and packing the 32-bit tile data of one cell.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_hooks.h"
#include "runner/room/builtins_layer_support.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/room/layer_draw.h"
#include "runner/room/room_elements.h"
#include "runner/room/tilemap_draw.h"
#include "runner/sprite/background.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/vm_error.h"

namespace {

using namespace layerbuiltins;

// What a tile-map lookup requires beyond kind 5.
enum Needs { kAny = 0, kOnLayer = 1, kWithCells = 2 };

// The live tile map with the id of argument 0 in the target room, or null
// (after the not-found warning when `warn` names the built-in).
LayerTilemapElement* FindMap(RValue* args, int argc, const char* warn, int needs = kAny,
                             bool wideId = false) {
    CRoom* room = Room_GetTargetRoom();
    LayerElement* element = nullptr;
    if (room != nullptr) {
        // With `wideId` the id is read as 64 bits and then narrowed, so the lookup uses its low 32
        // bits. With no target room the argument is not read at all and the map counts as missing.
        const int32_t id = wideId ? int32_t(Arg_GetInt64(args, argc, 0)) : Arg_GetInt32(args, argc, 0);
        element = room->FindElementById(id);
    }
    // The whole kind word is compared: a map queued for removal is missing.
    bool found = element != nullptr && element->kind == LAYER_ELEMENT_TILEMAP;
    // The order of these tests matters: `found` is still true at the cells test only if the kind
    // matched, and that match is what makes the downcast there and in the return valid.
    if (found && (needs & kOnLayer) && element->layer == nullptr) found = false;
    if (found && (needs & kWithCells) && !Tilemap_HasCells(static_cast<LayerTilemapElement*>(element))) {
        found = false;
    }
    if (!found) {
        // A null `warn` makes the lookup silent. The caller sees null either way and leaves the
        // default result it stored beforehand.
        if (warn != nullptr) VM_Warning("%s() - couldn't find specified tilemap\n", warn);
        return nullptr;
    }
    return static_cast<LayerTilemapElement*>(element);
}

// Only the index bits are compared, so mirror, flip and rotate bits do not affect the answer. The
// bound is exclusive: with a `tileCount` of 16, index 15 fits and 16 does not, and with a count of
// 0 not even index 0 fits.
bool IndexFits(uint32_t masked, const CBackground* set) {
    return int32_t(masked & TILE_INDEX_MASK) < set->tileCount;
}
// A bit survives only if the data, the map's own mask and the global mask all have it. The result
// serves the index check alone: the setters store the unmasked data, so bits hidden by a mask are
// kept in the cell.
uint32_t MaskedCell(const LayerTilemapElement* map, uint32_t data) {
    return data & map->tileMask & Tilemap_GlobalMask();
}

// A pixel resolved to a cell of a map; inside false when off the map.
struct PixelCell {
    // Stays false on each early return of `CellAtPixel`, so column and row mean something only
    // after this has been tested; 0 and 0 are also the values of a miss.
    bool inside = false;
    int32_t column = 0;
    int32_t row = 0;
};
PixelCell CellAtPixel(const LayerTilemapElement* map, const CBackground* set, float x, float y) {
    PixelCell cell;
    // The layer's offset moves the map, so it is part of the origin: a map at x 10 on a layer
    // offset by 30 starts at pixel 40. A map without a layer uses its own position alone.
    const float originX = map->x + (map->layer != nullptr ? map->layer->xoffset : 0.0f);
    const float originY = map->y + (map->layer != nullptr ? map->layer->yoffset : 0.0f);
    const float dx = x - originX;
    const float dy = y - originY;
    // Widened before multiplying, because cells times pixels per tile can exceed 32 bits on a
    // large map.
    const int64_t spanX = int64_t(map->width) * set->tileWidth;
    const int64_t spanY = int64_t(map->height) * set->tileHeight;
    // The condition is written as a negated "inside" test so that a NaN coordinate, for which each
    // comparison is false, counts as off the map. The far edge is exclusive: 10 columns of 16
    // pixels span 160, so a `dx` of 159 is inside and 160 is not.
    if (!(dx >= 0.0f && dx < float(spanX) && dy >= 0.0f && dy < float(spanY))) return cell;
    // Past this point the tile size is positive, and so was the span, hence the map has at least
    // one column and one row. `ClampedWord` relies on that, and the divisions below have a
    // non-zero divisor.
    if (set->tileWidth <= 0 || set->tileHeight <= 0) return cell;
    const float stepX = 1.0f / float(set->tileWidth);
    const float stepY = 1.0f / float(set->tileHeight);
    // With 16-pixel tiles the step is 0.0625, so a `dx` of 40 gives 2.5 and column 2.
    cell.column = int32_t(std::floor(stepX * dx));
    cell.row = int32_t(std::floor(stepY * dy));
    cell.inside = true;
    return cell;
}
// Turns a cell into its position in the row-major `cells` array: column 3 of row 2 in a map 10
// wide is 3 + 2 * 10 = 23. The clamp is there because multiplying by a rounded reciprocal can land
// on the column or row just past the edge for a pixel close to it. Call it only for a cell marked
// inside, since a width or height of 0 would clamp to -1.
int32_t ClampedWord(const LayerTilemapElement* map, const PixelCell& cell) {
    const int32_t column = std::min(std::max(cell.column, 0), map->width - 1);
    const int32_t row = std::min(std::max(cell.row, 0), map->height - 1);
    return column + row * map->width;
}

// ---- layer_tilemap_* ----

void F_LayerTilemapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The invalid reference is stored first, so each early exit below already has its result.
    Ref(result, kRefTilemap, -1);
    if (!CountIsNamed(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Room_GetTargetRoom();
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (room == nullptr || layer == nullptr) {
        VM_RaiseError("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    int32_t width = Arg_GetInt32(args, argc, 4);
    int32_t height = Arg_GetInt32(args, argc, 5);
    // A negative size must never size the cells: it becomes 1, as a resize does.
    if (width < 0) width = 1;
    if (height < 0) height = 1;
    // The product is taken in 64 bits, since 100000 by 100000 is 10000000000 and would overflow 32
    // bits before the limit could be tested.
    const int64_t count = int64_t(width) * int64_t(height);
    if (count > kTilemapMostCells) {
        VM_RaiseError("layer_tilemap_create() - tilemap size %d by %d is too large\n", width, height);
        return;
    }
    // Read before the element is taken (a reader's error ends the call).
    const int32_t tileSet = Arg_GetInt32(args, argc, 3);
    const float x = Arg_GetFloat(args, argc, 1);
    const float y = Arg_GetFloat(args, argc, 2);
    // The kind passed to the pool has to match the type of the cast.
    auto* map = static_cast<LayerTilemapElement*>(ElementPool_Alloc(LAYER_ELEMENT_TILEMAP));
    map->tileSet = tileSet;
    map->x = x;
    map->y = y;
    map->width = width;
    map->height = height;
    // New cells hold 0, which `tile_get_empty` reports as empty. A width or height of 0 is
    // accepted and gives a map without cells, which the built-ins that test `Tilemap_HasCells`
    // then turn away.
    if (count > 0) map->cells.assign(size_t(count), 0u);
    // The id is assigned before linking, so the map enters the room already carrying the id by
    // which `FindMap` will look it up.
    map->id = Layer_NextElementId();
    room->LinkElement(layer, map, true);
    // The target room can differ from the running one. Only a map added to the running room is
    // instantiated at once; in another room it is just linked.
    if (room == Room_Current) room->InstantiateElement(layer, map);
    Ref(result, kRefTilemap, map->id);
}

void F_LayerTilemapDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "layer_tilemap_destroy")) return;
    // The helper reads the id from the arguments itself. Its outcome is not reported: the result
    // is -1 whether or not an element was destroyed.
    DestroyElementById(args, argc);
}

void F_LayerTilemapExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, 0);
    if (!CountIsNamed(argc, 2, "layer_tilemap_exists")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) {
        VM_Warning("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const int32_t id = Arg_GetInt32(args, argc, 1);
    // Only the given layer's list is walked, so a map that lives on another layer answers 0 even
    // though its id is valid in the room. The whole kind is compared here as in `FindMap`, which
    // leaves out maps queued for removal.
    for (LayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind == LAYER_ELEMENT_TILEMAP && e->id == id) {
            Real(result, 1);
            return;
        }
    }
}

void F_LayerTilemapGetId(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Ref(result, kRefTilemap, -1);
    if (!CountIsNamed(argc, 1, "layer_tilemap_get_id")) return;
    RoomLayer* layer = FindLayer(args, argc, 0);
    if (layer == nullptr) {
        VM_Warning("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // A map that bears the layer's own name takes precedence. If the first element of that name is
    // of another kind, it is ignored and the search below decides.
    LayerElement* named = FirstElementNamed(layer, layer->name);
    LayerElement* chosen = named != nullptr && named->kind == LAYER_ELEMENT_TILEMAP ? named : nullptr;
    // Fallback: walk from the end of the list and take the first map met, so of several maps the
    // last in the list wins. The loop does not run at all when the named map was chosen.
    for (LayerElement* e = layer->last; chosen == nullptr && e != nullptr; e = e->previous) {
        if (e->kind == LAYER_ELEMENT_TILEMAP) chosen = e;
    }
    if (chosen == nullptr) return;
    // The cells are expanded before the id is handed out. The outcome is not tested here; the cell
    // built-ins call `Tilemap_Expand` again and check it themselves.
    Tilemap_Expand(static_cast<LayerTilemapElement*>(chosen));
    Ref(result, kRefTilemap, chosen->id);
}

void F_LayerTilemapGetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // No count check: the argument readers answer undefined past the count.
    Ref(result, kRefSprite, -1);
    // The lookup is silent: a missing map, one without a layer and one without cells all give the
    // invalid sprite reference.
    LayerTilemapElement* map = FindMap(args, argc, nullptr, kOnLayer | kWithCells, true);
    if (map == nullptr) return;
    // A mask sprite set on the map wins; a negative value means none was set, and the tile set's
    // own sprite is reported instead. With neither, the result remains -1.
    if (map->collisionMaskSprite >= 0) {
        Ref(result, kRefSprite, map->collisionMaskSprite);
    } else if (const CBackground* set = Background_Get(map->tileSet)) {
        Ref(result, kRefSprite, set->spriteIndex);
    }
}

void F_LayerTilemapSetColmask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // No count check: the argument readers answer undefined past the count.
    Real(result, -1);
    LayerTilemapElement* map = FindMap(args, argc, nullptr, kOnLayer | kWithCells, true);
    if (map == nullptr) return;
    const int32_t spriteIndex =
        Arg_GetRefIndexChecked(args, argc, 1, int32_t(kRefSprite), Sprite_Count(), nullptr, false, false);
    const CSprite* given = Sprite_Get(spriteIndex);
    const CBackground* set = Background_Get(map->tileSet);
    // The size to match comes from the tile set's own sprite, not from a mask set earlier, so
    // replacing one mask with another is measured against the same sprite each time.
    const CSprite* own = set != nullptr ? Sprite_Get(set->spriteIndex) : nullptr;
    // Both sprites are needed for the comparison. If either is missing, the map keeps its current
    // mask and the result stays -1.
    if (given == nullptr || own == nullptr) return;
    if (own->width != given->width || own->height != given->height) {
        VM_RaiseError("layer_tilemap_set_colmask size mismatch, expecting %d by %d and received %d by %d\n",
                      own->width, own->height, given->width, given->height);
    }
    map->collisionMaskSprite = spriteIndex;
    Real(result, 0);
}

// ---- tilemap_* ----

void F_TilemapTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "tilemap_tileset")) return;
    // Only the tile set's index changes. The cells keep their data, and the index is not looked up
    // here but by the built-ins that later need the set. The result is -1 on success too.
    if (LayerTilemapElement* map = FindMap(args, argc, nullptr)) map->tileSet = Arg_GetInt32(args, argc, 1);
}

// Axis 0 writes x and axis 1 writes y. The result is -1 on success as well, so a script cannot
// tell from it whether the map was found.
template <int Axis>
void F_TilemapSetPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Axis == 0 ? "tilemap_x" : "tilemap_y")) return;
    if (LayerTilemapElement* map = FindMap(args, argc, nullptr)) {
        (Axis == 0 ? map->x : map->y) = Arg_GetFloat(args, argc, 1);
    }
}

// Getters of one field: 0 x, 1 y, 2 width, 3 height.
template <int Field>
void F_TilemapGetField(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The order of these names must match both the `values` array below and the `Field` numbers in
    // the registration table; moving one entry alone would return a different field under this
    // name.
    static constexpr const char* kNames[4] = {"tilemap_get_x", "tilemap_get_y", "tilemap_get_width",
                                              "tilemap_get_height"};
    Real(result, -1);
    if (!CountIsNamed(argc, 1, kNames[Field])) return;
    // Neither a layer nor cells are required, so a 0 by 0 map still reports its position and size.
    LayerTilemapElement* map = FindMap(args, argc, nullptr);
    if (map == nullptr) return;
    const double values[4] = {map->x, map->y, double(map->width), double(map->height)};
    Real(result, values[Field]);
}

// Axis 0 changes the width and axis 1 the height; the other dimension is passed on as it is,
// because `Tilemap_Resize` takes both.
template <int Axis>
void F_TilemapSetSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, Axis == 0 ? "tilemap_set_width" : "tilemap_set_height")) return;
    LayerTilemapElement* map = FindMap(args, argc, nullptr);
    if (map == nullptr) return;
    const int32_t value = Arg_GetInt32(args, argc, 1);
    const int32_t width = Axis == 0 ? value : map->width;
    const int32_t height = Axis == 0 ? map->height : value;
    // A refusal by `Tilemap_Resize` is reported as a size over the limit, with both dimensions in
    // the message since it is their product that counts. A successful resize still returns -1.
    if (!Tilemap_Resize(map, width, height)) {
        VM_RaiseError("%s() - tilemap size %d by %d is too large\n",
                      Axis == 0 ? "tilemap_set_width" : "tilemap_set_height", width, height);
    }
}

void F_TilemapGetTileset(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "tilemap_get_tileset")) return;
    // From here on a failure is a tile set reference of -1, while a wrong argument count leaves
    // the plain number -1.
    Ref(result, kRefTileset, -1);
    if (LayerTilemapElement* map = FindMap(args, argc, nullptr)) Ref(result, kRefTileset, map->tileSet);
}

template <int Axis>
void F_TilemapGetTileSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Axis == 0 ? "tilemap_get_tile_width" : "tilemap_get_tile_height";
    Real(result, -1);
    if (!CountIsNamed(argc, 1, name)) return;
    LayerTilemapElement* map = FindMap(args, argc, nullptr);
    if (map == nullptr) return;
    const CBackground* set = Background_Get(map->tileSet);
    // A missing map quietly gives -1, but a map whose tile set cannot be found raises an error.
    if (set == nullptr) {
        VM_RaiseError("%s() - could not find tileset for this map", name);
        return;
    }
    Real(result, Axis == 0 ? set->tileWidth : set->tileHeight);
}

void F_TilemapGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 3, "tilemap_get")) return;
    LayerTilemapElement* map = FindMap(args, argc, "tilemap_get");
    if (map == nullptr) return;
    // Cells may only be indexed after `Tilemap_Expand` has succeeded, so this has to come before
    // any access to `map->cells`.
    if (!Tilemap_HasCells(map) || !Tilemap_Expand(map)) {
        VM_RaiseError("tilemap_get() - tilemap element corrupted");
        return;
    }
    const int32_t cx = Arg_GetInt32(args, argc, 1);
    const int32_t cy = Arg_GetInt32(args, argc, 2);
    // Coordinates off the map are no error and give -1. That cannot be mistaken for a cell,
    // because cells are returned as unsigned values.
    if (cx < 0 || cx >= map->width || cy < 0 || cy >= map->height) return;
    // The index is computed in `size_t`, out of reach of 32-bit overflow. A cell with its top bit
    // set comes back as a positive number, 0x80000000 as 2147483648, whereas the `tile_set_*`
    // functions return the same bits as a negative one.
    Real(result, double(map->cells[size_t(cx) + size_t(cy) * size_t(map->width)]));
}

void F_TilemapSet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Bool(result, false);
    if (!CountIs(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
    LayerTilemapElement* map = FindMap(args, argc, "tilemap_set");
    if (map == nullptr) return;
    // Here a map without usable cells is only a warning and the result stays false; `tilemap_get`
    // raises an error in the same case.
    if (!Tilemap_HasCells(map) || !Tilemap_Expand(map)) {
        VM_Warning("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    const int32_t cx = Arg_GetInt32(args, argc, 2);
    const int32_t cy = Arg_GetInt32(args, argc, 3);
    if (cx < 0 || cx >= map->width || cy < 0 || cy >= map->height) return;
    const CBackground* set = Background_Get(map->tileSet);
    // Argument 1 is the data and the cell follows in 2 and 3. The cast keeps the bit pattern, so a
    // negative number returned by a `tile_set_*` function is stored with its top bit intact.
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 1));
    // The masked index is what must fit, so an index too large on its own passes if the masks cut
    // it down. Without a tile set there is no count to compare with, and the data is stored
    // unchecked.
    if (set != nullptr && !IndexFits(MaskedCell(map, data), set)) {
        VM_Warning("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    map->cells[size_t(cx) + size_t(cy) * size_t(map->width)] = data;
    Bool(result, true);
}

// The pixel built-ins' common start: the map with cells and its tile set,
// or null after the message.
struct PixelTarget {
    LayerTilemapElement* map = nullptr;
    const CBackground* set = nullptr;
};
// Checks in order the map and its layer, the cells, then the tile set, reporting the first that
// fails. `newline` only ends the error text, which differs between callers.
PixelTarget FindPixelTarget(RValue* args, int argc, const char* name, const char* newline) {
    PixelTarget target;
    LayerTilemapElement* map = FindMap(args, argc, name, kOnLayer);
    if (map == nullptr) return target;
    if (!Tilemap_HasCells(map) || !Tilemap_Expand(map)) {
        VM_RaiseError("%s() - tilemap element corrupted%s", name, newline);
        return target;
    }
    const CBackground* set = Background_Get(map->tileSet);
    if (set == nullptr) {
        VM_RaiseError("%s() - could not find tileset for this map%s", name, newline);
        return target;
    }
    // Both fields are filled together and only after each check has passed, so callers need to
    // test `map` alone to know that `set` is valid too.
    target.map = map;
    target.set = set;
    return target;
}

void F_TilemapGetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 3, "tilemap_get_at_pixel")) return;
    PixelTarget t = FindPixelTarget(args, argc, "tilemap_get_at_pixel", "");
    if (t.map == nullptr) return;
    const PixelCell cell = CellAtPixel(t.map, t.set, Arg_GetFloat(args, argc, 1), Arg_GetFloat(args, argc, 2));
    if (!cell.inside) return;
    // The word is clamped only after the inside test, so a pixel off the map gives -1 and not the
    // nearest border cell.
    Real(result, double(t.map->cells[size_t(ClampedWord(t.map, cell))]));
}

// Axis 0 returns the column and axis 1 the row. A pixel off the map gives -1, which differs from
// the valid cell 0.
template <int Axis>
void F_TilemapGetCellAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = Axis == 0 ? "tilemap_get_cell_x_at_pixel" : "tilemap_get_cell_y_at_pixel";
    Real(result, -1);
    if (!CountIsNamed(argc, 3, name)) return;
    PixelTarget t = FindPixelTarget(args, argc, name, "");
    if (t.map == nullptr) return;
    const PixelCell cell = CellAtPixel(t.map, t.set, Arg_GetFloat(args, argc, 1), Arg_GetFloat(args, argc, 2));
    if (cell.inside) Real(result, Axis == 0 ? cell.column : cell.row);
}

void F_TilemapSetAtPixel(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Bool(result, false);
    if (!CountIsNamed(argc, 4, "tilemap_set_at_pixel")) return;
    PixelTarget t = FindPixelTarget(args, argc, "tilemap_set_at_pixel", "\n");
    if (t.map == nullptr) return;
    // The pixel is in arguments 2 and 3 because the tile data comes first, as in `tilemap_set`.
    const PixelCell cell = CellAtPixel(t.map, t.set, Arg_GetFloat(args, argc, 2), Arg_GetFloat(args, argc, 3));
    if (!cell.inside) return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 1));
    // The tile set is known to exist here, so the index is checked on each call, unlike in
    // `tilemap_set`, which skips the check when there is no set.
    if (!IndexFits(MaskedCell(t.map, data), t.set)) {
        VM_Warning("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    t.map->cells[size_t(ClampedWord(t.map, cell))] = data;
    Bool(result, true);
}

void F_TilemapClear(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "tilemap_clear")) return;
    LayerTilemapElement* map = FindMap(args, argc, nullptr, kOnLayer);
    if (map == nullptr) return;
    if (!Tilemap_HasCells(map) || !Tilemap_Expand(map)) {
        VM_RaiseError("tilemap_clear() - tilemap element corrupted");
        return;
    }
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 1));
    // Each cell receives the raw data, with no comparison to the tile count. Clearing with 0
    // leaves every cell at index 0, which counts as empty.
    std::fill(map->cells.begin(), map->cells.end(), data);
}

void F_TilemapGetFrame(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "tilemap_get_frame")) return;
    if (LayerTilemapElement* map = FindMap(args, argc, "tilemap_get_frame")) Real(result, map->animationFrame);
}

void F_TilemapSetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "tilemap_set_mask")) return;
    if (LayerTilemapElement* map = FindMap(args, argc, "tilemap_set_mask")) {
        // Stored cells are not touched. In this code the mask decides which bits count when later
        // data is checked against the tile set, so it can be changed back without losing cell
        // data.
        map->tileMask = Arg_GetUInt32(args, argc, 1);
    }
}

void F_TilemapGetMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "tilemap_get_mask")) return;
    if (LayerTilemapElement* map = FindMap(args, argc, "tilemap_get_mask")) Real(result, map->tileMask);
}

void F_TilemapSetGlobalMask(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "tilemap_set_global_mask")) return;
    // One mask shared by all maps: `MaskedCell` combines it with each map's own, so it can only
    // take bits away from what the map's mask lets through.
    Tilemap_SetGlobalMask(Arg_GetUInt32(args, argc, 0));
}

// No argument is read, so the count is not checked.
void F_TilemapGetGlobalMask(RValue& result, CInstance*, CInstance*, int, RValue*) {
    Real(result, Tilemap_GlobalMask());
}

// ---- drawing ----

// The drawing depth: the forced one while layer_force_draw_depth is on,
// else the given depth clamped to the device's range.
float DrawDepth(float own) { return Layers_DepthForced() ? Layers_ForcedDepth() : GR_ClampDepth(own); }

void F_DrawTilemap(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 3, "draw_tilemap")) return;
    LayerTilemapElement* map = FindMap(args, argc, "draw_tilemap");
    if (map == nullptr) return;
    if (!Tilemap_HasCells(map) || !Tilemap_Expand(map)) {
        VM_RaiseError("draw_tilemap() - tilemap element corrupted");
        return;
    }
    const float x = Arg_GetFloat(args, argc, 1);
    const float y = Arg_GetFloat(args, argc, 2);
    // The position comes from the arguments; the map's own x and y are not read here. The current
    // drawing depth is used unless a depth is forced, since the call is not tied to the depth of a
    // layer.
    Tilemap_Draw(GR_GetCullRect(), nullptr, map, x, y, DrawDepth(GR_GetDepth()));
}

void F_DrawTile(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 5, "draw_tile")) return;
    const int32_t tileSet = Arg_GetInt32(args, argc, 0);
    const CBackground* set = Background_Get(tileSet);
    if (set == nullptr) {
        VM_Warning("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 1));
    // The data is checked unmasked: the tile set is named directly, so there is no map whose mask
    // could apply.
    if (!IndexFits(data, set)) {
        VM_Warning("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = Arg_GetInt32(args, argc, 2);
    const float x = Arg_GetFloat(args, argc, 3);
    const float y = Arg_GetFloat(args, argc, 4);
    // An instance draws at its own depth, and other callers at the current one. The test must come
    // first, as `self` is read only if it is an instance. A forced depth overrides both.
    const float depth = DrawDepth(Value_IsInstance(self) ? self->depth : GR_GetDepth());
    Tile_Draw(GR_GetCullRect(), tileSet, data, frame, x, y, depth);
}

// ---- tile_* (tile data only; no room) ----

// Setters of one orientation bit.
template <uint32_t Bit>
void F_TileSetBit(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Any bit other than mirror and flip is reported as rotate, so a further orientation bit would
    // need its own name here.
    static constexpr const char* kName =
        Bit == TILE_MIRROR ? "tile_set_mirror" : (Bit == TILE_FLIP ? "tile_set_flip" : "tile_set_rotate");
    Real(result, -1);
    if (!CountIsNamed(argc, 2, kName)) return;
    uint32_t data = uint32_t(Arg_GetInt32(args, argc, 0));
    // The switch is a number compared with 0.5: 1 sets the bit, while 0 and exactly 0.5 clear it.
    // The other bits pass through unchanged.
    data = Arg_GetFloat(args, argc, 1) > 0.5f ? (data | Bit) : (data & ~Bit);
    // This returns new data and alters no map; the script has to store it, for example with
    // `tilemap_set`. The signed cast makes data with the top bit set negative, and the readers
    // cast it back.
    Real(result, int32_t(data));
}

void F_TileSetEmpty(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 1, "tile_set_empty")) return;
    // Only the index is zeroed. The remaining bits, orientation included, survive, and the tile
    // still counts as empty because emptiness looks at the index alone.
    Real(result, int32_t(uint32_t(Arg_GetInt32(args, argc, 0)) & ~TILE_INDEX_MASK));
}

void F_TileSetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    Real(result, -1);
    if (!CountIsNamed(argc, 2, "tile_set_index")) return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 0));
    const uint32_t index = uint32_t(Arg_GetInt32(args, argc, 1));
    // The low 19 bits are cleared before the new index is merged in. Without that, old and new
    // would mix: index 5 replaced by 2 would become 5 | 2 = 7.
    Real(result, int32_t((data & 0xFFF80000u) | index));
}

// Getters: 0 empty, 1 index, 2 mirror, 3 flip, 4 rotate.
template <int Which>
void F_TileGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // These messages, the `values` array below and the `Which` numbers share one order and must be
    // changed together.
    static constexpr const char* kMessages[5] = {
        "tilemap_tile_get_empty() - wrong number of arguments", "tilemap_tile_get_index() - wrong number of arguments",
        "tilemap_tile_get_mirror() - wrong number of arguments", "tilemap_tile_get_flip() - wrong number of arguments",
        "tilemap_tile_get_rotate() - wrong number of arguments"};
    Real(result, -1);
    if (!CountIs(argc, 1, kMessages[Which])) return;
    const uint32_t data = uint32_t(Arg_GetInt32(args, argc, 0));
    // All five answers are computed and one is picked. Data with index 5 and the mirror bit gives
    // 0 for empty, 5 for index, 1 for mirror and 0 for flip and rotate. A mirrored tile of index 0
    // is still empty.
    const uint32_t values[5] = {(data & TILE_INDEX_MASK) == 0 ? 1u : 0u, data & TILE_INDEX_MASK,
                                (data & TILE_MIRROR) ? 1u : 0u, (data & TILE_FLIP) ? 1u : 0u,
                                (data & TILE_ROTATE) ? 1u : 0u};
    Real(result, values[Which]);
}

// A row holds the script name, the argument count and the function, in that order; the
// registration loops pass the function before the count.
const BuiltinRow kLayerTilemapBuiltins[] = {
    {"layer_tilemap_get_id", 1, F_LayerTilemapGetId},
    {"layer_tilemap_exists", 2, F_LayerTilemapExists},
    {"layer_tilemap_create", 6, F_LayerTilemapCreate},
    {"layer_tilemap_destroy", 1, F_LayerTilemapDestroy},
    {"layer_tilemap_get_colmask", 1, F_LayerTilemapGetColmask},
    {"layer_tilemap_set_colmask", 2, F_LayerTilemapSetColmask},
};

// The template numbers select an axis or a field: for `F_TilemapGetField` 0 and 1 are the
// position, 2 and 3 the size, while for the axis templates 0 is horizontal and 1 vertical.
const BuiltinRow kTilemapBuiltins[] = {
    {"tilemap_tileset", 2, F_TilemapTileset},
    {"tilemap_x", 2, F_TilemapSetPos<0>},
    {"tilemap_y", 2, F_TilemapSetPos<1>},
    {"tilemap_set", 4, F_TilemapSet},
    {"tilemap_set_at_pixel", 4, F_TilemapSetAtPixel},
    {"tilemap_clear", 2, F_TilemapClear},
    {"tilemap_get_tileset", 1, F_TilemapGetTileset},
    {"tilemap_get_tile_width", 1, F_TilemapGetTileSize<0>},
    {"tilemap_get_tile_height", 1, F_TilemapGetTileSize<1>},
    {"tilemap_get_width", 1, F_TilemapGetField<2>},
    {"tilemap_get_height", 1, F_TilemapGetField<3>},
    {"tilemap_set_width", 1, F_TilemapSetSize<0>},
    {"tilemap_set_height", 1, F_TilemapSetSize<1>},
    {"tilemap_get_x", 1, F_TilemapGetField<0>},
    {"tilemap_get_y", 1, F_TilemapGetField<1>},
    {"tilemap_get", 3, F_TilemapGet},
    {"tilemap_get_at_pixel", 3, F_TilemapGetAtPixel},
    {"tilemap_get_cell_x_at_pixel", 3, F_TilemapGetCellAtPixel<0>},
    {"tilemap_get_cell_y_at_pixel", 3, F_TilemapGetCellAtPixel<1>},
    {"tilemap_get_frame", 1, F_TilemapGetFrame},
    {"tilemap_set_mask", 2, F_TilemapSetMask},
    {"tilemap_get_mask", 1, F_TilemapGetMask},
    {"tilemap_set_global_mask", 1, F_TilemapSetGlobalMask},
    {"tilemap_get_global_mask", 0, F_TilemapGetGlobalMask},
    {"draw_tilemap", 3, F_DrawTilemap},
    {"draw_tile", 5, F_DrawTile},
};

// The numbers given to `F_TileGet` follow the arrays inside it, not the order of the rows: flip is
// 3 and mirror is 2, although flip is listed first.
const BuiltinRow kTileBuiltins[] = {
    {"tile_set_empty", 1, F_TileSetEmpty},
    {"tile_set_index", 2, F_TileSetIndex},
    {"tile_set_flip", 2, F_TileSetBit<TILE_FLIP>},
    {"tile_set_mirror", 2, F_TileSetBit<TILE_MIRROR>},
    {"tile_set_rotate", 2, F_TileSetBit<TILE_ROTATE>},
    {"tile_get_empty", 1, F_TileGet<0>},
    {"tile_get_index", 1, F_TileGet<1>},
    {"tile_get_flip", 1, F_TileGet<3>},
    {"tile_get_mirror", 1, F_TileGet<2>},
    {"tile_get_rotate", 1, F_TileGet<4>},
};

}  // namespace

void Builtins_LayerTilemap_Register() {
    for (const BuiltinRow& e : kLayerTilemapBuiltins) Function_Add(e.name, e.function, e.argc);
}
// This also registers `draw_tilemap` and `draw_tile`, which share the table with the map
// built-ins.
void Builtins_Tilemap_Register() {
    for (const BuiltinRow& e : kTilemapBuiltins) Function_Add(e.name, e.function, e.argc);
}
void Builtins_Tile_Register() {
    for (const BuiltinRow& e : kTileBuiltins) Function_Add(e.name, e.function, e.argc);
}
