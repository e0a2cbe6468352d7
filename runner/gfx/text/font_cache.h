// The glyph cache of fonts rasterised at run time: a square RGBA texture cut
// into equal cells with an empty border around each, reused least recently
// used first. Glyphs are rasterised with FreeType into a cell on first draw
// (optionally turned into distance fields) as white with alpha, and only
// the cell's rectangle is uploaded. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct FontGlyph;
struct GPUTexture;
struct FT_FaceRec_;

struct FontCacheCell {
    FontCacheCell* next = nullptr;  // toward the least recently used end
    FontCacheCell* prev = nullptr;
    FontGlyph* glyph = nullptr;     // the glyph drawn from this cell, or null
    int32_t x = 0, y = 0;           // top-left of the content area on the texture
    uint64_t lastFrame = UINT64_MAX;
};

class FontGlyphCache {
public:
    // Puts a glyph into the least recently used cell (rasterising it first,
    // and growing the cells when it does not fit) and answers the cell. A
    // cell used in this frame is only taken after the batch is flushed.
    FontCacheCell* Insert(FontGlyph* glyph, uint64_t frame, bool antialiased);
    // Flushes the batch, empties every cell (its glyph marked not cached)
    // and lays out a new grid for the cell size.
    void Rebuild();
    // Frees every cell and forgets the texture.
    void Free();

    // Every slot of the owner's cell list; nulled whenever cells are freed,
    // so that no one keeps a freed cell.
    std::vector<FontCacheCell*>* owners = nullptr;

    FontCacheCell* head = nullptr;
    FontCacheCell* tail = nullptr;
    GPUTexture* gpuTexture = nullptr;
    FT_FaceRec_* face = nullptr;
    int32_t textureId = -1;
    int32_t cellCount = 0;
    int32_t cellWidth = -1, cellHeight = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t padX = 2, padY = 2;
    uint8_t sdfBitmap = 0;

private:
    void FreeCells();
    void ClearRect(int32_t x, int32_t y, int32_t w, int32_t h);

    std::unique_ptr<FontCacheCell[]> cells_;
};

// The cache texture's side: start halved while start x start / (cw x ch)
// exceeds four times the character count (cw, ch the estimated cell size
// with its border).
int32_t FontCache_TextureSize(int32_t start, int32_t cellWidth, int32_t cellHeight, int64_t characters);
// The white-with-alpha value of one source pixel of a FreeType bitmap row
// in a pixel mode (FT_PIXEL_MODE_*); -1 for modes that are not copied.
int32_t FontCache_PixelAlpha(int32_t pixelMode, const uint8_t* row, int32_t x);
