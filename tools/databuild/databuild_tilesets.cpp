// The tile-set image layout and the BGND writer.
#include "tools/databuild/databuild_tilesets.h"

#include <algorithm>
#include <cstring>

#include "tools/databuild/databuild.h"

namespace databuild {

// Cuts a source image into tiles, lays them out again with borders and separators, and writes the
// tile-set records. The tile count decides how much the other two steps do: how many cells the
// layout fills and how many frame entries a record gets. A size or column count of zero or less
// gives 0 tiles, which also keeps the divisions in the layout from being reached.
int32_t TilesetTileCount(const TilesetDescription& t) {
    if (t.tileWidth <= 0 || t.tileHeight <= 0 || t.columns <= 0) return 0;
    // Partial tiles are dropped: a 70 x 32 source with 16 x 16 tiles and 8 columns gives min(8, 4)
    // = 4 columns and 2 rows, so 8 tiles.
    const int32_t columns = std::min(t.columns, t.source.width / t.tileWidth);
    const int32_t rows = t.source.height / t.tileHeight;
    return columns * rows;
}

Image TilesetLayout(const TilesetDescription& t) {
    const int32_t count = TilesetTileCount(t);
    Image out;
    if (count == 0) return t.source;
    const int32_t cellW = t.tileWidth + 2 * t.borderX + t.separatorX;
    const int32_t cellH = t.tileHeight + 2 * t.borderY + t.separatorY;
    // Rounds up so that a part-filled last row gets its cells: 10 tiles in 4 columns give 13 / 4 =
    // 3 rows.
    const int32_t rows = (count + t.columns - 1) / t.columns;
    out.width = t.columns * cellW;
    out.height = rows * cellH;
    // Separators and unused cells in the last row keep these zero bytes.
    out.rgba.assign(size_t(out.width) * size_t(out.height) * 4, 0);
    // A narrow source wraps sooner than the output does. With 4 source columns and 8 output
    // columns, tile 5 is read from column 1, row 1 but placed in column 5, row 0.
    const int32_t sourceColumns = std::min(t.columns, t.source.width / t.tileWidth);
    for (int32_t tile = 0; tile < count; ++tile) {
        const int32_t sx = (tile % sourceColumns) * t.tileWidth, sy = (tile / sourceColumns) * t.tileHeight;
        const int32_t dx = (tile % t.columns) * cellW + t.borderX, dy = (tile / t.columns) * cellH + t.borderY;
        // The border repeats the tile's edge pixels, so filtering at the
        // tile's edge samples its own colours.
        for (int32_t y = -t.borderY; y < t.tileHeight + t.borderY; ++y) {
            for (int32_t x = -t.borderX; x < t.tileWidth + t.borderX; ++x) {
                // With a width of 16 and a border of 2, x runs from -2 to 17 while cx stays within
                // 0 to 15.
                const int32_t cx = std::clamp(x, 0, t.tileWidth - 1), cy = std::clamp(y, 0, t.tileHeight - 1);
                const uint8_t* src = t.source.rgba.data() + (size_t(sy + cy) * size_t(t.source.width) + size_t(sx + cx)) * 4;
                uint8_t* dst = out.rgba.data() + (size_t(dy + y) * size_t(out.width) + size_t(dx + x)) * 4;
                std::memcpy(dst, src, 4);
            }
        }
    }
    return out;
}

void WriteTilesets(ChunkBuilder& c, const std::vector<TilesetDescription>& tilesets, const ChunkBuilder* tpag,
                   const std::vector<uint32_t>& entryOffsets) {
    c.U32(uint32_t(tilesets.size()));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < tilesets.size(); ++i) slots.push_back(c.Placeholder());
    for (size_t i = 0; i < tilesets.size(); ++i) {
        const TilesetDescription& t = tilesets[i];
        // An absent set keeps its slot, so the sets after it keep their indices.
        if (!t.present) continue;
        c.PointAt(slots[i], c.Size());
        c.String(t.name);
        c.U32(t.transparent);
        c.U32(t.smooth);
        c.U32(t.preload);
        const uint32_t entry = c.Placeholder();
        if (t.withImage && tpag && i < entryOffsets.size()) c.PointAtChunk(entry, *tpag, entryOffsets[i]);
        c.S32(t.version);
        if (t.version < 2) continue;
        const int32_t tiles = TilesetTileCount(t);
        for (int32_t v : {t.tileWidth, t.tileHeight, t.separatorX, t.separatorY, t.borderX, t.borderY, t.columns,
                          t.frameCount, tiles, t.spriteIndex}) {
            c.S32(v);
        }
        c.U64(uint64_t(t.frameLength));
        for (int32_t tile = 0; tile < tiles; ++tile) {
            for (int32_t f = 0; f < t.frameCount; ++f) {
                const size_t at = size_t(tile) * size_t(t.frameCount) + size_t(f);
                // Entries past the end of the id list fall back to the tile itself. With 3 frames
                // per tile, frame 1 of tile 2 looks at index 7.
                c.S32(at < t.tileIds.size() ? t.tileIds[at] : tile);
            }
        }
    }
}

}  // namespace databuild
