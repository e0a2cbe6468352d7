// Tile sets for the game-data writer: a tile set's image is cut from a source
// image of tiles laid out in rows (tile size, columns), each tile placed with
// its border and separators as the runner's tile drawing expects, and the
// BGND chunk is written with the tile grid and the frames of each tile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/databuild_images.h"

namespace databuild {

class ChunkBuilder;

// One tile set; an absent one is written as offset 0.
struct TilesetDescription {
    bool present = true;
    std::string name;
    Image source;                     // tiles of tileWidth x tileHeight in rows, no gaps
    int32_t version = 2;              // below 2: only the name, flags and image are written
    bool transparent = false, smooth = false, preload = true;
    int32_t tileWidth = 16, tileHeight = 16;
    int32_t separatorX = 0, separatorY = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 1;              // tiles per row, in the source and in the laid-out image
    int32_t frameCount = 1;           // animation frames per tile
    int64_t frameLength = 0;          // microseconds
    int32_t spriteIndex = -1;
    // Frame f of tile t is tile tileIds[t * frameCount + f] of the source;
    // empty: every frame of tile t is tile t.
    std::vector<int32_t> tileIds;
    bool withImage = true;            // false: no texture page entry
};

// The number of tiles of the source image (whole tiles in columns x rows).
int32_t TilesetTileCount(const TilesetDescription& tileset);
// The laid-out image: each tile of the source at column c, row r placed at
// (borderX + c * (tileWidth + 2 * borderX + separatorX), ...), its border
// filled by repeating its edge pixels.
Image TilesetLayout(const TilesetDescription& tileset);

// Writes BGND; entryOffsets holds, per tile set, the local offset in the
// TPAG chunk of its image's entry (ignored for absent sets and those
// without an image).
void WriteTilesets(ChunkBuilder& chunk, const std::vector<TilesetDescription>& tilesets, const ChunkBuilder* tpag,
                   const std::vector<uint32_t>& entryOffsets);

}  // namespace databuild
