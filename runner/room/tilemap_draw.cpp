// Tile-map and tile drawing: texture coordinates from the tile set's own
// texture or its page entry, the visible cell range, the mirror, flip and
// rotate bits, and the part-draw path for entries that are trimmed or not
// resident.
#include "runner/room/tilemap_draw.h"

#include <algorithm>
#include <cmath>

#include "runner/core/value_convert.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/room/layer.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"

namespace {

// Turns tile data into textured quads, for a whole map or for one tile. Both entry points look up
// the tile set, let ResolveSource work out how its texture is reached, and mask the data before
// taking a tile id from it. If the source has a texture, EmitTile writes six vertices per tile
// into reserved batch memory; if it is usable without one, DrawTilePart hands each tile to the
// set's own part draw. That second path takes no depth argument, so the callers set the global
// depth around it and put it back afterwards.
constexpr int kMaxBatchVertices = 16384;

// How a tile set's tiles are reached in its texture.
struct TileSource {
    // Borrowed from the background table and read again by EmitTile and DrawTilePart for the
    // columns and tile size.
    const CBackground* set = nullptr;
    // Null while usable is true selects the part draw, so both fields have to be tested, usable
    // first.
    GPUTexture* texture = nullptr;  // set: the batched path
    // Texture coordinates, not pixels: the step spans a tile with both its borders, the origin
    // skips the first border, and the size is the tile alone.
    float uStep = 0, vStep = 0, uOrigin = 0, vOrigin = 0, uSize = 0, vSize = 0;
    // Source pixels per untrimmed pixel: an entry stored 512 wide for an image 1024 wide gives kx
    // 0.5.
    float kx = 1, ky = 1;           // the part-draw path's scale of the entry
    bool usable = false;
};

// Ends in one of three states: not usable, usable with a texture, or usable without one. The scale
// is filled in before the texture is looked at, because the part draw needs it exactly when the
// texture is refused.
TileSource ResolveSource(const CBackground* set) {
    TileSource s;
    s.set = set;
    const float tw = float(set->tileWidth), th = float(set->tileHeight);
    const float bx = float(set->tileBorderX), by = float(set->tileBorderY);
    if (set->tpe == nullptr) {
        TextureEntry* own = set->textureId >= 0 ? GR_Texture_GetEntry(set->textureId) : nullptr;
        if (own != nullptr && own->texture != nullptr) {
            s.texture = own->texture;
            // Each tile has a border on both sides. With 16-pixel tiles and a border of 2 the step
            // is 20 texels and the origin 2, so column 3 starts at texel 62.
            s.uStep = (2 * bx + tw) * own->texelWidth;
            s.vStep = (2 * by + th) * own->texelHeight;
            s.uOrigin = bx * own->texelWidth;
            s.vOrigin = by * own->texelHeight;
            s.uSize = tw * own->texelWidth;
            s.vSize = th * own->texelHeight;
            s.usable = true;
        }
        return s;
    }
    const TexturePageEntry* e = set->tpe;
    // Both sizes are divisors just below, so an entry without a size is left unusable.
    if (e->untrimmedWidth <= 0 || e->untrimmedHeight <= 0) return s;
    s.kx = float(e->sourceWidth) / float(e->untrimmedWidth);
    s.ky = float(e->sourceHeight) / float(e->untrimmedHeight);
    s.usable = true;
    TextureEntry* page = GR_Texture_GetEntry(e->textureId);
    // The batched path computes a tile's place by plain multiplication, which holds only if the
    // entry covers its full untrimmed area. A trimmed entry would shift or cut the grid, so it
    // goes to the part draw.
    const bool whole = e->targetX == 0 && e->targetY == 0 && e->targetWidth == e->untrimmedWidth &&
                       e->targetHeight == e->untrimmedHeight;
    if (page == nullptr || page->texture == nullptr || !whole) return s;
    s.texture = page->texture;
    s.uSize = tw * page->texelWidth * s.kx;
    s.vSize = th * page->texelHeight * s.ky;
    const float uBorder = bx * page->texelWidth * s.kx;
    const float vBorder = by * page->texelHeight * s.ky;
    // The set begins at the entry's place on the page, so that offset comes before the border, and
    // it is not scaled because it is already in page pixels.
    s.uOrigin = float(e->sourceX) * page->texelWidth + uBorder;
    s.vOrigin = float(e->sourceY) * page->texelHeight + vBorder;
    s.uStep = 2 * uBorder + s.uSize;
    s.vStep = 2 * vBorder + s.vSize;
    return s;
}

// The tile id of tile data at a frame; 0 draws nothing.
int32_t TileIdOf(const CBackground* set, uint32_t data, int32_t frame) {
    // Only the index bits decide emptiness: a cell with mirror or rotate bits but index 0 still
    // draws nothing.
    const uint32_t index = data & TILE_INDEX_MASK;
    if (index == 0) return 0;
    return set->TileId(int32_t(index), frame);
}

// Six vertices of one tile at (x0, y0) with the corner colours
// (top-left, top-right, bottom-right, bottom-left).
void EmitTile(VertexTexColourPos* v, const TileSource& s, int32_t tileId, uint32_t data, float x0, float y0,
              float depth, const uint32_t colours[4]) {
    // The id counts along rows: with 8 columns, id 10 is column 2, row 1. At least one column is
    // assumed, so the division cannot be by zero.
    const int32_t cols = std::max(s.set->tileColumns, 1);
    const float uL = float(tileId % cols) * s.uStep + s.uOrigin, uR = uL + s.uSize;
    const float vT = float(tileId / cols) * s.vStep + s.vOrigin, vB = vT + s.vSize;
    // Texture corners in room-corner order: top-left, top-right, bottom-right, bottom-left.
    float uv[4][2];
    for (int32_t corner = 0; corner < 4; ++corner) {
        // Bit 0 of the side picks the right edge and bit 1 the bottom, so 3 is the texture's
        // bottom-right corner. Mirror, flip and rotate therefore move texture corners only; the
        // quad keeps the cell's place and size.
        const uint32_t side = Tile_QuadCorner(data, corner);
        uv[corner][0] = (side & 1u) ? uR : uL;
        uv[corner][1] = (side & 2u) ? vB : vT;
    }
    const float* tl = uv[0];
    const float* tr = uv[1];
    const float* br = uv[2];
    const float* bl = uv[3];
    const float x1 = x0 + float(s.set->tileWidth), y1 = y0 + float(s.set->tileHeight);
    v[0] = {tl[0], tl[1], colours[0], x0, y0, depth};
    v[1] = {tr[0], tr[1], colours[1], x1, y0, depth};
    // The vertices run top-left, top-right, bottom-left, then bottom-left, top-right,
    // bottom-right. The colours are ordered around the quad instead, so bottom-left takes colour 3
    // and the last vertex colour 2.
    v[2] = {bl[0], bl[1], colours[3], x0, y1, depth};
    v[3] = v[2];
    v[4] = v[1];
    v[5] = {br[0], br[1], colours[2], x1, y1, depth};
}

// One tile through the set's part draw, the bits as scales and a turn.
void DrawTilePart(const TileSource& s, int32_t tileId, uint32_t data, float x0, float y0, uint32_t colour,
                  float alpha) {
    const CBackground* set = s.set;
    const int32_t cols = std::max(set->tileColumns, 1);
    const float tw = float(set->tileWidth), th = float(set->tileHeight);
    const float bx = float(set->tileBorderX), by = float(set->tileBorderY);
    // Measured in the entry's stored pixels, hence the scale on tile and border alike; dividing sx
    // and sy by the same scale in the draw call brings the tile back to full size.
    const float left = (2 * bx * s.kx + tw * s.kx) * float(tileId % cols) + bx * s.kx;
    const float top = (2 * by * s.ky + th * s.ky) * float(tileId / cols) + by * s.ky;
    const float sx = (data & TILE_MIRROR) ? -1.0f : 1.0f;
    const float sy = (data & TILE_FLIP) ? -1.0f : 1.0f;
    const bool rotate = (data & TILE_ROTATE) != 0;
    // A negative scale draws back from the anchor, so the anchor moves to the far side: a mirrored
    // 16-wide tile starts at x0 + 16 and covers x0 to x0 + 16. Under the quarter turn the tile's
    // height runs along x and its width along y, so flip moves x and mirror moves y.
    const float x = rotate ? x0 + th / 2 + sy * th / 2 : x0 + tw / 2 - sx * tw / 2;
    const float y = rotate ? y0 + tw / 2 - sx * tw / 2 : y0 + th / 2 - sy * th / 2;
    set->DrawGeneral(left, top, tw * s.kx, th * s.ky, x, y, sx / s.kx, sy / s.ky, rotate ? -90.0f : 0.0f, colour,
                     colour, colour, colour, alpha);
}

}  // namespace

void Tilemap_Draw(const GR_CullRect& cull, const RoomLayer* layer, const LayerTilemapElement* map, float x,
                  float y, float depth) {
    const CBackground* set = Background_Get(map->tileSet);
    if (set == nullptr || set->tileWidth <= 0 || set->tileHeight <= 0) return;
    // A map whose cells are still coded has none here and draws nothing until Tilemap_Expand has
    // run. The empty test also catches a map of size 0 by 0, which would pass the size comparison.
    if (map->cells.size() != size_t(map->width) * size_t(map->height) || map->cells.empty()) return;
    const TileSource s = ResolveSource(set);
    if (!s.usable) return;
    if (layer != nullptr) {
        x = layer->xoffset + map->x;
        y = layer->yoffset + map->y;
        depth = GR_GetDepth();
    }
    // A bit has to be set in both masks to survive, and this covers the orientation bits as well
    // as the index.
    const uint32_t mask = map->tileMask & Tilemap_GlobalMask();
    const int32_t frame = Real_ClampToInt32(map->animationFrame);
    const float tw = float(set->tileWidth), th = float(set->tileHeight);
    // This path visits all cells of the map; the cull rectangle is not used here.
    if (s.texture == nullptr) {
        const float savedDepth = GR_GetDepth();
        GR_SetDepthUnclamped(depth);
        for (int32_t row = 0; row < map->height; ++row) {
            for (int32_t col = 0; col < map->width; ++col) {
                const uint32_t data = map->cells[size_t(col) + size_t(row) * size_t(map->width)] & mask;
                const int32_t id = TileIdOf(set, data, frame);
                if (id != 0) DrawTilePart(s, id, data, float(col) * tw + x, float(row) * th + y, 0xFFFFFF, 1.0f);
            }
        }
        GR_SetDepthUnclamped(savedDepth);
        return;
    }
    uint32_t colours[4];
    Draw_QuadCorners(0xFFFFFF, 1.0f, colours);
    int32_t col0 = 0, col1 = map->width, row0 = 0, row1 = map->height;
    if (Sprite_GetCulling()) {
        // Positions come from game code: NaN and far positions are held to the
        // int32 range (NaN to 0, which leaves nothing in view).
        const float X = std::trunc(x), Y = std::trunc(y);
        // The end column is exclusive, hence the extra tile width. With 16-wide tiles at x 0 and a
        // view from 40 to 100, the start is 40 / 16 = 2 and the end 116 / 16 = 7, so columns 2 to
        // 6 are drawn.
        col0 = std::max(0, Real_ClampToInt32(std::trunc((cull.left - X) / tw)));
        col1 = std::min(map->width, Real_ClampToInt32(std::trunc((cull.right - X + tw) / tw)));
        row0 = std::max(0, Real_ClampToInt32(std::trunc((cull.top - Y) / th)));
        row1 = std::min(map->height, Real_ClampToInt32(std::trunc((cull.bottom - Y + th) / th)));
    }
    if (col0 >= col1 || row0 >= row1) return;
    // Vertices are reserved in runs; what a run leaves unfilled goes back.
    const int64_t runTiles = kMaxBatchVertices / 6;
    // Cells still to visit, the current one included; the loop header lowers it for empty cells
    // too.
    int64_t left = int64_t(col1 - col0) * int64_t(row1 - row0);
    VertexTexColourPos* v = nullptr;
    int64_t room = 0;
    for (int32_t row = row0; row < row1; ++row) {
        const uint32_t* cells = map->cells.data() + size_t(row) * size_t(map->width);
        for (int32_t col = col0; col < col1; ++col, --left) {
            const uint32_t data = cells[col] & mask;
            const int32_t id = TileIdOf(set, data, frame);
            if (id == 0) continue;
            if (room == 0) {
                // A run holds at most 2730 tiles and no more than the cells left. For 5000 visible
                // cells without gaps the runs are 2730 and 2270.
                room = std::min(left, runTiles);
                v = static_cast<VertexTexColourPos*>(
                    GR_AllocVerts(PRIM_TRIANGLELIST, s.texture, VERTEX_FORMAT_TEX_COLOUR_POS, int(room * 6)));
                if (v == nullptr) return;
            }
            EmitTile(v, s, id, data, float(col) * tw + x, float(row) * th + y, depth, colours);
            v += 6;
            --room;
        }
    }
    // Empty cells use no room, so the last run can end partly filled. The call names only a count,
    // so no other reservation may come between that run and this line.
    if (room > 0) GR_UnallocVerts(int(room * 6));
}

// Only the global mask applies here, as there is no map to supply its own.
void Tile_Draw(const GR_CullRect&, int32_t tileSet, uint32_t tileData, int32_t frame, float x, float y,
               float depth) {
    const CBackground* set = Background_Get(tileSet);
    if (set == nullptr || set->tileWidth <= 0 || set->tileHeight <= 0) return;
    const TileSource s = ResolveSource(set);
    if (!s.usable) return;
    const uint32_t data = tileData & Tilemap_GlobalMask();
    // Wraps the frame into the animation: frame 9 of 4 becomes 1. The test keeps the remainder
    // from dividing by zero.
    if (set->frameCount > 0) frame %= set->frameCount;
    const int32_t id = TileIdOf(set, data, frame);
    if (id == 0) return;
    if (s.texture == nullptr) {
        const float savedDepth = GR_GetDepth();
        GR_SetDepthUnclamped(depth);
        DrawTilePart(s, id, data, x, y, Draw_GetColour(), Draw_GetAlpha());
        GR_SetDepthUnclamped(savedDepth);
        return;
    }
    uint32_t colours[4];
    Draw_QuadCorners(Draw_GetColour(), Draw_GetAlpha(), colours);
    auto* v = static_cast<VertexTexColourPos*>(
        GR_AllocVerts(PRIM_TRIANGLELIST, s.texture, VERTEX_FORMAT_TEX_COLOUR_POS, 6));
    if (v != nullptr) EmitTile(v, s, id, data, x, y, depth, colours);
}
