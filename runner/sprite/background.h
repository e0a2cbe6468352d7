// Tile sets: the images tile maps and tile elements draw from. The game data
// keeps them in the BGND chunk; each used slot becomes a CBackground of the
// background table, found by index or by name, with its texture page entry
// and tile grid (tile size, separators, borders, columns, tile count and the
// animation frames of each tile). Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TexturePageEntry;

// Bits of a tile-map cell: the tile index, and the mirror, flip and
// quarter-turn bits.
constexpr uint32_t TILE_INDEX_MASK = 0x7FFFF;
constexpr uint32_t TILE_MIRROR = 0x10000000;
constexpr uint32_t TILE_FLIP = 0x20000000;
constexpr uint32_t TILE_ROTATE = 0x40000000;

// Size of a BGND entry up to its tile ids, and of the part every version has.
constexpr uint32_t BGND_ENTRY_SIZE = 72;
constexpr uint32_t BGND_ENTRY_SIZE_V1 = 24;

class CBackground {
public:
    // The cleared record: sizes 0, flags 0, no texture, no page entry, tile
    // fields 0, sprite_index -1, frame length 0, no tile ids.
    void Init();
    // Unloads the record's own texture and returns it to the Init values.
    void Clear();
    // Fills the record from its BGND entry, which the caller has checked:
    // 24 bytes, or 72 plus the tile ids for version 2 and above.
    bool LoadFromChunk(const uint8_t* file, size_t fileSize, uint32_t entryOffset);
    // Unloads the record's own texture; it then has none.
    void UnloadTexture();
    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // The texture page entry's address, or the record's texture id when it
    // has no entry (-1 for tile sets of the game data); tile drawing passes
    // the value on to the texture calls.
    intptr_t GetTPE() const;
    // The tile id of frame `frame` of tile `tile` (0 when out of range).
    int32_t TileId(int32_t tile, int32_t frame) const;
    // Draws a part (in the untrimmed frame of the image) scaled, rotated by
    // angle degrees and tinted per corner.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                     float alpha) const;

    int32_t width = 0;
    int32_t height = 0;
    uint8_t transparent = 0;
    uint8_t smooth = 0;
    uint8_t preload = 0;
    int32_t textureId = -1;
    TexturePageEntry* tpe = nullptr;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t tileHorizontalSeparator = 0;
    int32_t tileVerticalSeparator = 0;
    int32_t tileBorderX = 0;
    int32_t tileBorderY = 0;
    int32_t tileColumns = 0;
    int32_t frameCount = 0;
    int32_t tileCount = 0;
    int32_t spriteIndex = -1;
    int64_t frameLength = 0;        // microseconds
    const uint8_t* tileIds = nullptr;  // in the game data: tileCount rows of frameCount int32
};

// Reads BGND ({u32 count, u32 entry offset[count]}, 0 an empty slot). Every
// offset, text, page entry and tile-id list is checked against the file
// first: false with the reason in error ("BGND chunk: ...") and the table
// left empty.
bool Background_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                     std::string* error);
// The record of a slot; null out of range or for an empty slot.
CBackground* Background_Get(int32_t index);
bool Background_IsValid(int32_t index);
// The first used slot whose name equals name byte for byte, or -1.
int32_t Background_Find(const char* name);
// The name, or "<undefined>" out of range or for an empty slot.
const char* Background_GetName(int32_t index);
// The name of a slot or null (for the asset lookup).
const char* Background_NameOf(int32_t index);
// Number of slots.
int32_t Background_Count();
// Empties a slot (its record deleted unless it is the one the game data
// loaded, which stays for Background_Restore); false when out of range or empty.
bool Background_Delete(int32_t index);
// Gives a slot of the game data its loaded record back.
void Background_Restore(int32_t index);
// Number of tile sets of the game data.
int32_t Background_DataCount();
// Appends the index of every used slot in increasing order.
void Background_ListUsed(std::vector<int32_t>* list);
// Deletes every record and empties the table (before the game data loads,
// shutdown).
void Background_FreeAll();
// Unloads every record's texture, then as Background_FreeAll (runner end).
void Background_Shutdown();
// After the graphics start: each record leaves its own texture; tile sets
// keep their texture page entries.
void Tileset_InitTextures();

// The texel corners of a tile in its tile set's image, listed in the order of
// the tile's room corners (top-left, top-right, bottom-right, bottom-left),
// and the rectangle they span.
struct TileQuad {
    float x[4] = {}, y[4] = {};
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
};
// Which side of a tile's image the room corner `corner` (0 top-left, 1
// top-right, 2 bottom-right, 3 bottom-left) shows under the cell's mirror,
// flip and rotate bits (applied in that order): bit 0 set for the far
// column, bit 1 for the far row. Tile drawing and the tile tests share it.
uint32_t Tile_QuadCorner(uint32_t cell, int32_t corner);
// The quad of tile `tile` (a tile-frame entry) of a set whose collision image
// is imageWidth wide: tiles per row imageWidth / (tile width + horizontal
// separation), the tile at (tile mod per row, tile / per row) with the
// separations as steps, turned by the cell's bits. False, quad untouched,
// when the tile size or step is not positive, no tile fits a row, or tile is
// negative.
bool Tileset_GetTileQuad(const CBackground& set, int32_t imageWidth, int32_t tile, uint32_t cell, TileQuad* quad);

// A tile as the per-pixel tile tests see it: its rectangle in the room and
// its texel quad.
struct TilePlacement {
    float left = 0, top = 0, right = 0, bottom = 0;
    TileQuad quad;
};
// The texel of a room point on a tile: with fx = (px - left) / width and fy
// = (py - top) / height, top-left + (top-right - top-left) * fx +
// (bottom-left - top-left) * fy.
void Tile_TexelAt(const TilePlacement& tile, double px, double py, double* u, double* v);
