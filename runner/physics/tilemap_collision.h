// Tile maps in collision: a rectangle, an ellipse, a segment, a point or the
// calling instance placed at a position, tested against the non-empty tiles
// of one tile map (cells masked with the map's mask and the global tile
// mask, read at the map's animation frame). A tile counts as its whole
// rectangle unless the test is precise and the map's collision sprite is
// per pixel; then the sprite's first mask decides texel by texel. Main
// thread only; the collision queries call these for tile-map handles.
#pragma once

#include <cstdint>

struct CInstance;
class CDS_List;

// The tile map with element id `elementId` in the target room against the
// rectangle (x1, y1)-(x2, y2) (corners in any order) or, with ellipse, the
// ellipse inside it. On a hit the map's reference is added to list once (when
// a list is given) and the answer is true. Unknown ids, other elements, maps
// without cells and collision sprites without masks give false; a missing
// tile set raises "Tilemap_CollisionRect() - could not find tileset for this
// map" and gives false.
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CDS_List* list, bool precise,
                           bool ellipse);
// The same for the segment (x1, y1)-(x2, y2); the missing tile set raises
// "Tilemap_CollisionLine() - could not find tileset for this map".
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CDS_List* list, bool precise);
// The same for the point (x, y), per pixel whenever the collision sprite is;
// the missing tile set raises "Tilemap_PointPlace() - could not find tileset
// for this map".
bool Tilemap_PointPlace(float x, float y, int32_t elementId, CDS_List* list);
// Whether self placed at (x, y) meets a tile of the map: self is moved there
// and its box recomputed without touching the spatial index, and put back
// (position and box) on every exit. A mask sprite without masks gives false;
// the missing tile set raises "Tilemap_InstancePlace() - could not find
// tileset for this map" after self is put back.
bool Tilemap_InstancePlace(CInstance* self, float x, float y, int32_t elementId, CDS_List* list, bool precise);
