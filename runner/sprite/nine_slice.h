// Nine-slice settings of a sprite: CNineSliceData, which is both the
// sprite's settings and a script struct of the native class "NineSlice",
// with the geometry cache its drawing keeps; and Sprite_GCProxy, through
// which the collector keeps a sprite's nine-slice object alive. Main thread.
#pragma once

#include <cstdint>

#include "runner/core/object.h"

class CSprite;

// Tile modes of the edges and the centre.
constexpr int32_t NINESLICE_TILE_STRETCH = 0;
constexpr int32_t NINESLICE_TILE_REPEAT = 1;
constexpr int32_t NINESLICE_TILE_MIRROR = 2;
constexpr int32_t NINESLICE_TILE_SINGLE = 3;  // any value outside 0 .. 4 draws as this
constexpr int32_t NINESLICE_TILE_HIDE = 4;
// Slots of tileMode.
constexpr int32_t NINESLICE_SLICE_LEFT = 0;
constexpr int32_t NINESLICE_SLICE_TOP = 1;
constexpr int32_t NINESLICE_SLICE_RIGHT = 2;
constexpr int32_t NINESLICE_SLICE_BOTTOM = 3;
constexpr int32_t NINESLICE_SLICE_CENTRE = 4;
constexpr int32_t NINESLICE_SLICE_COUNT = 5;

struct CNineSliceData : ZQObjectBase {
    // Registered with the collector (kind 20) as an instance of "NineSlice":
    // borders 0, disabled, every mode stretch, changed, an empty cache.
    CNineSliceData();
    // Frees the two cache arrays.
    ~CNineSliceData() override;
    // The collector's release: the base release, then the object is deleted.
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    // A new object with this one's borders, enabled flag and modes (changed
    // set, no cache).
    CNineSliceData* CopySettings() const;
    // Appends one cached vertex, doubling both arrays when full.
    void AppendVertex(float x, float y, float u, float v);

    // Drawing (nine_slice_draw.cpp). Draws frame (wrapped into the frame
    // count) of a bitmap sprite at the signed size width x height (negative
    // mirrors), turned by angle degrees about (x, y); stretched ignores the
    // origin. All-stretch settings draw straight into the batch, others
    // through the cache.
    void Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
              int32_t frame, CSprite* sprite, bool stretched);
    // Refills the cache for the size, frame and sprite.
    void BuildGeometry(float width, float height, int32_t frame, CSprite* sprite);
    // Writes the cached triangles into the batch at (x, y).
    static void DrawCached(CNineSliceData* data, float x, float y, float angle, uint32_t colour, float alpha,
                           CSprite* sprite, bool stretched);

    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    uint8_t enabled = 0;
    int32_t tileMode[NINESLICE_SLICE_COUNT] = {};
    uint8_t changed = 1;  // a border or mode changed: the cache is stale
    // The geometry cache: what it was built for, and its vertices.
    float cacheWidth = 0;
    float cacheHeight = 0;
    int32_t cacheSprite = 0;
    int32_t cacheFrame = 0;
    float cacheOriginX = 0;
    float cacheOriginY = 0;
    int32_t vertexCapacity = 0;
    int32_t vertexCount = 0;
    float* positions = nullptr;      // x, y pairs
    float* texCoords = nullptr;      // u, v pairs
};

// Stands for a sprite in the collector: kept in the object container while
// the sprite holds a nine-slice object, and marks that object.
struct Sprite_GCProxy : ZQObjectBase {
    // Registered, kind 7, entered in the object container.
    explicit Sprite_GCProxy(CSprite* sprite);
    bool Mark(uint32_t* liveBits, int32_t bitCount) override;
    void Free(bool keepSmallMap) override;
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override;

    CSprite* sprite;  // null once the sprite let go
};

// True while the collector manages script objects (the object container
// exists); until then sprites delete their nine-slice objects themselves.
bool NineSlice_CollectorRunning();
