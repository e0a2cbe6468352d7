// The glyph cache: rasterising into cells, least-recently-used reuse and
// the cell grid.
#include "runner/gfx/text/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/text/font.h"
#include "runner/gfx/texture.h"

namespace {

// 26.6 units rounded up to whole pixels.
int32_t Up(FT_Pos v) { return int32_t((v + 63) >> 6); }

// Saturates, so a value such as 40000 is stored as 32767 instead of wrapping to a negative number
// in the int16 glyph record.
int16_t Short(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

// The 64-bit arithmetic keeps s * s from overflowing, and a cell area below 1 counts as 1 so the
// division is defined. With start 2048, cells of 20 x 24 and 100 characters, the quotients 8738,
// 2184 and 546 exceed 400; side 256 gives 136 and is returned.
int32_t FontCache_TextureSize(int32_t start, int32_t cellWidth, int32_t cellHeight, int64_t characters) {
    const int64_t cell = std::max<int64_t>(1, int64_t(cellWidth) * cellHeight);
    int64_t s = start;
    while (s > 1 && s * s / cell > 4 * characters) s /= 2;
    return int32_t(s);
}

int32_t FontCache_PixelAlpha(int32_t mode, const uint8_t* row, int32_t x) {
    switch (mode) {
        // The leftmost pixel is the highest bit: x = 10 reads bit 5 of byte 1.
        case FT_PIXEL_MODE_MONO: return ((row[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
        // Two and four bits of grey are spread over the whole byte, so that
        // full coverage is opaque.
        case FT_PIXEL_MODE_GRAY2: return ((row[x / 4] >> (6 - 2 * (x % 4))) & 3) * 85;
        case FT_PIXEL_MODE_GRAY4: return ((row[x / 2] >> (4 - 4 * (x % 2))) & 15) * 17;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: return row[x];
        // Insert skips a negative result, so such a pixel keeps the alpha 0 that ClearRect wrote.
        default: return -1;
    }
}

void FontGlyphCache::ClearRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!gpuTexture || gpuTexture->pixels.empty()) return;
    // The colour bytes stay white because Insert later writes just the alpha byte of a pixel.
    static const uint8_t kClear[4] = {0xFF, 0xFF, 0xFF, 0x00};
    for (int32_t r = y; r < y + h; ++r) {
        uint8_t* p = gpuTexture->pixels.data() + (size_t(r) * size_t(gpuTexture->width) + size_t(x)) * 4;
        for (int32_t c = 0; c < w; ++c) std::memcpy(p + size_t(c) * 4, kClear, 4);
    }
}

// The glyph is rendered before a cell is chosen, since an image that does not fit triggers
// Rebuild, which replaces the whole list including the tail. lastFrame is compared here but not
// written.
FontCacheCell* FontGlyphCache::Insert(FontGlyph* glyph, uint64_t frame, bool antialiased) {
    FT_Face f = face;
    FT_GlyphSlot slot = nullptr;
    bool rendered = false;
    if (f && FT_Load_Glyph(f, FT_Get_Char_Index(f, glyph->ch), FT_LOAD_DEFAULT) == 0) {
        slot = f->glyph;
        rendered = FT_Render_Glyph(slot, antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) == 0;
        // The distance field is made from the rendered coverage; its result
        // is not checked (the coverage stays when it fails).
        if (rendered && sdfBitmap) FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);
    }
    const FT_Pos ascender = f && f->size ? f->size->metrics.ascender : 0;
    if (rendered) {
        // Blank rows between the ascender line and the top of the image count toward the height:
        // ascender 18 px, bearing 10 px and 10 rows give top 8 and h 18. Cells grow and do not
        // shrink here.
        const int32_t top = std::max(0, Up(ascender - slot->metrics.horiBearingY));
        const int32_t w = int32_t(slot->bitmap.width), h = top + int32_t(slot->bitmap.rows);
        if (cellWidth < w || cellHeight < h) {
            cellWidth = std::max(cellWidth, w);
            cellHeight = std::max(cellHeight, h);
            Rebuild();
        }
    }
    FontCacheCell* cell = tail;
    if (!cell) return nullptr;  // no grid until a glyph has rendered
    // With a single cell head and tail are the same, and unlinking it would leave tail null.
    if (cell != head) {
        tail = cell->prev;
        tail->next = nullptr;
        cell->prev = nullptr;
        cell->next = head;
        head->prev = cell;
        head = cell;
    }
    // The evicted glyph's entry in owners is left alone; x = y = -1 is what marks it as not
    // cached, and WalkRun tests for that pair.
    if (cell->glyph) {
        // Vertices of this frame may still sample the cell.
        if (cell->lastFrame == frame) GR_FlushVerts();
        cell->glyph->x = cell->glyph->y = -1;
    }
    cell->glyph = glyph;
    glyph->x = Short(cell->x);
    glyph->y = Short(cell->y);

    const int32_t left = cell->x - padX, top = cell->y - padY;
    const int32_t width = cellWidth + 2 * padX, height = cellHeight + 2 * padY;
    // Reached when a padded cell exceeds the texture, because Rebuild lays out at least one cell
    // regardless. The cell is still returned, but holds no glyph.
    if (left < 0 || top < 0 || left + width > textureWidth || top + height > textureHeight) {
        Core_DebugPrintf("ERROR: Font cache too small for font glyph - cache size is %dx%d, glyph bounds are %d,%d to "
                         "%d,%d\n",
                         textureWidth, textureHeight, left, top, left + width, top + height);
        glyph->x = glyph->y = -1;
        cell->glyph = nullptr;
        return cell;
    }
    ClearRect(left, top, width, height);
    // When rendering failed, the record keeps its earlier size and advance, and the cell is
    // uploaded fully transparent.
    if (rendered) {
        const FT_Bitmap& bitmap = slot->bitmap;
        glyph->w = Short(bitmap.width);
        glyph->shift = Short(Up(slot->advance.x));
        glyph->offset = Short(Up(slot->metrics.horiBearingX));
        // A glyph rising above the ascender line, say by 2 px, gets yoffset -2 and starts at the
        // cell's first row; otherwise the t blank rows become part of its image.
        int32_t t = Up(ascender - slot->metrics.horiBearingY);
        if (t < 0) {
            glyph->yoffset = Short(t);
            t = 0;
        }
        glyph->h = Short(int64_t(t) + bitmap.rows);
        const int32_t rows = std::min(int32_t(bitmap.rows), cellHeight - t);
        const int32_t columns = std::min(int32_t(bitmap.width), cellWidth);
        if (gpuTexture && !gpuTexture->pixels.empty() && bitmap.buffer) {
            for (int32_t r = 0; r < rows; ++r) {
                const uint8_t* source = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
                uint8_t* out = gpuTexture->pixels.data() +
                               (size_t(cell->y + t + r) * size_t(gpuTexture->width) + size_t(cell->x)) * 4;
                for (int32_t c = 0; c < columns; ++c) {
                    const int32_t alpha = FontCache_PixelAlpha(bitmap.pixel_mode, source, c);
                    if (alpha >= 0) out[size_t(c) * 4 + 3] = uint8_t(alpha);
                }
            }
        }
    }
    // The upload covers the border too, so old texels there cannot bleed into filtered edges.
    GR_UploadRect(gpuTexture, left, top, width, height);
    return cell;
}

// Glyphs and owner slots are reset along with the cells, since both would otherwise refer to freed
// memory or stale positions.
void FontGlyphCache::FreeCells() {
    for (FontCacheCell* c = head; c; c = c->next) {
        if (c->glyph) c->glyph->x = c->glyph->y = -1;
    }
    cells_.reset();
    head = tail = nullptr;
    cellCount = 0;
    if (owners) std::fill(owners->begin(), owners->end(), nullptr);
}

void FontGlyphCache::Rebuild() {
    // Batched quads still use the old layout, so they must be drawn before its cells are dropped.
    GR_FlushVerts();
    FreeCells();
    if (cellWidth <= 0 || cellHeight <= 0) return;
    const int32_t stepX = cellWidth + 2 * padX, stepY = cellHeight + 2 * padY;
    // A 256 x 256 texture with 20 x 24 cells and padding 2 has steps of 24 and 28, so 10 x 9 = 90
    // cells; with 50 owner slots the count is 50.
    int64_t count = std::max<int64_t>(1, int64_t(textureHeight / stepY) * int64_t(textureWidth / stepX));
    // More cells than glyphs are never used: the grid stops there.
    if (owners && !owners->empty()) count = std::min<int64_t>(count, int64_t(owners->size()));
    cellCount = int32_t(count);
    cells_ = std::make_unique<FontCacheCell[]>(size_t(count));
    int32_t x = padX, y = padY;
    for (int32_t i = 0; i < cellCount; ++i) {
        FontCacheCell* c = &cells_[size_t(i)];
        c->x = x;
        c->y = y;
        c->prev = tail;
        if (tail) tail->next = c;
        if (!head) head = c;
        tail = c;
        x += stepX;
        // In that example the columns start at 2, 26 and so on up to 218; the next, 242, is past
        // 234 and wraps to a new row.
        if (x > textureWidth - padX - cellWidth) {
            x = padX;
            y += stepY;
        }
    }
}

// Only the reference to the texture is dropped here; the cell size, padding, face and owners keep
// their values.
void FontGlyphCache::Free() {
    FreeCells();
    textureId = -1;
    gpuTexture = nullptr;
}
