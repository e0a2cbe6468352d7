// Nine-slice drawing: the frame cut by its four guides into a 3 x 3 grid whose
// corners keep their size while the edges and the centre fill the requested
// size, stretched, repeated, mirrored, drawn once or hidden. All-stretch
// settings write their 54 vertices straight into the batch; the tiled ones
// are built once into the object's cache and replayed.
#include <algorithm>
#include <cmath>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/matrix.h"
#include "runner/gfx/texture_draw.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/nine_slice.h"
#include "runner/sprite/sprite.h"

namespace {

using V24 = VertexTexColourPos;

// Most vertices one cached block writes: whole triangles within 16384.
constexpr int32_t kCachedBlockVertices = (16384 / 3) * 3;

// The frame's trimmed image and how frame pixels map to its texture.
struct FrameImage {
    GPUTexture* texture = nullptr;
    float trimX = 0, trimY = 0, trimWidth = 0, trimHeight = 0;
    float sourceX = 0, sourceY = 0;  // on the page
    float pageX = 1, pageY = 1;      // page pixels per frame pixel
    float texelWidth = 0, texelHeight = 0;

    float U(float p) const { return (sourceX + (p - trimX) * pageX) * texelWidth; }
    float V(float p) const { return (sourceY + (p - trimY) * pageY) * texelHeight; }
};

bool FindFrameImage(const CSprite& s, int32_t frame, FrameImage* image) {
    if (!s.frames.empty()) {
        const TexturePageEntry* e = size_t(frame) < s.frames.size() ? s.frames[size_t(frame)] : nullptr;
        if (e == nullptr || e->targetWidth <= 0 || e->targetHeight <= 0 || e->sourceWidth <= 0 ||
            e->sourceHeight <= 0) {
            return false;
        }
        const TextureEntry* t = GR_Texture_Get(e->textureId, false, false, false, true);
        if (t == nullptr || t->texture == nullptr) return false;
        image->texture = t->texture;
        image->trimX = float(e->targetX);
        image->trimY = float(e->targetY);
        image->trimWidth = float(e->targetWidth);
        image->trimHeight = float(e->targetHeight);
        image->sourceX = float(e->sourceX);
        image->sourceY = float(e->sourceY);
        image->pageX = float(e->sourceWidth) / float(e->targetWidth);
        image->pageY = float(e->sourceHeight) / float(e->targetHeight);
        image->texelWidth = t->texelWidth;
        image->texelHeight = t->texelHeight;
        return true;
    }
    const int32_t id = size_t(frame) < s.textures.size() ? s.textures[size_t(frame)] : -1;
    if (!GR_Texture_EnsureLoaded(id, false, false, false, true)) return false;
    const TextureEntry* t = GR_Texture_Get(id, false, false, false, true);
    if (t == nullptr || t->texture == nullptr) return false;
    *image = FrameImage{};
    image->texture = t->texture;
    image->trimWidth = float(s.width);
    image->trimHeight = float(s.height);
    image->texelWidth = t->texelWidth;
    image->texelHeight = t->texelHeight;
    return true;
}

// The band edges of one axis: source edges in untrimmed frame pixels and
// destination edges in unsigned drawn pixels. The corners' bands keep their
// thickness and only the centre is scaled; a size below the two borders
// gives the first border what there is and the second the rest.
struct Axis {
    float source[4];
    float dest[4];
    float centreScale;
};

Axis Bands(float size, int32_t nearBorder, int32_t farBorder, int32_t spriteSize) {
    const float a = float(nearBorder), b = float(farBorder);
    const float centre = float(spriteSize) - a - b;
    float first = a, second = b;
    // An empty source centre has nothing to scale: it draws nothing rather
    // than dividing by zero.
    float scale = centre != 0 ? (size - a - b) / centre : 0;
    if (a > size) {
        scale = 0;
        second = 0;
        first = size;
    } else if (size < a + b) {
        scale = 0;
        second = size - a;
    }
    Axis axis{};
    axis.source[0] = 0;
    axis.source[1] = first;
    axis.source[2] = first + centre;
    axis.source[3] = first + centre + second;
    axis.dest[0] = 0;
    axis.dest[1] = first;
    axis.dest[2] = first + centre * scale;
    axis.dest[3] = axis.dest[2] + second;
    axis.centreScale = scale;
    return axis;
}

// The origin scaled to the requested size, with its sign.
float OriginOffset(float size, int32_t spriteSize, int32_t origin, float sign) {
    return spriteSize != 0 ? size / float(spriteSize) * float(origin) * sign : 0;
}

// Corners of a quad and the order of its two triangles: the winding stays
// the same on screen when the size is negative on one axis only.
constexpr int kTopLeft = 0, kTopRight = 1, kBottomLeft = 2, kBottomRight = 3;
constexpr int kSameSignOrder[6] = {kTopLeft, kTopRight, kBottomLeft, kBottomLeft, kTopRight, kBottomRight};
constexpr int kMixedSignOrder[6] = {kBottomLeft, kTopRight, kTopLeft, kBottomRight, kTopRight, kBottomLeft};

const int* TriangleOrder(float width, float height) {
    return (width < 0) == (height < 0) ? kSameSignOrder : kMixedSignOrder;
}

// Places local points at (x, y): moved by -origin, turned by angle degrees
// when it is not 0.
struct Placement {
    float x, y, originX, originY;
    bool turned;
    float m00 = 1, m01 = 0, m10 = 0, m11 = 1;

    Placement(float atX, float atY, float ox, float oy, float angle)
        : x(atX), y(atY), originX(ox), originY(oy), turned(angle != 0) {
        if (!turned) return;
        Matrix4 rotation;
        Matrix_BuildRotationZ(&rotation, angle);
        m00 = rotation.m[0][0];
        m01 = rotation.m[0][1];
        m10 = rotation.m[1][0];
        m11 = rotation.m[1][1];
    }
    void Place(float px, float py, float* outX, float* outY) const {
        const float lx = px - originX, ly = py - originY;
        if (!turned) {
            *outX = x + lx;
            *outY = y + ly;
            return;
        }
        *outX = x + lx * m00 + ly * m10;
        *outY = y + lx * m01 + ly * m11;
    }
};

uint32_t VertexColour(uint32_t colour, float alpha) { return (Draw_AlphaByte(alpha) << 24) | (colour & 0xFFFFFF); }

bool DrawsAsBitmap(const CSprite& s) {
    return s.type != SPRITE_TYPE_SWF && s.type != SPRITE_TYPE_SKELETON && s.type != SPRITE_TYPE_VECTOR;
}

// The all-stretch drawing: 16 grid points, 54 vertices, one allocation.
void DrawDirect(const CNineSliceData& data, float x, float y, float width, float height, float angle,
                uint32_t colour, float alpha, int32_t frame, const CSprite& s, bool stretched) {
    FrameImage image;
    if (!FindFrameImage(s, frame, &image)) return;
    const float W = std::fabs(width), H = std::fabs(height);
    const float signX = width < 0 ? -1.0f : 1.0f, signY = height < 0 ? -1.0f : 1.0f;
    const Axis axes[2] = {Bands(W, data.left, data.right, s.width), Bands(H, data.top, data.bottom, s.height)};
    const float trim[2] = {image.trimX, image.trimY};
    const float trimSize[2] = {image.trimWidth, image.trimHeight};
    const float spriteSize[2] = {float(s.width), float(s.height)};
    const float sign[2] = {signX, signY};
    float dest[2][4], tex[2][4];
    for (int a = 0; a < 2; ++a) {
        // Source edges clamped into the trimmed image; the destination bands
        // follow the clamped source bands.
        float source[4];
        const float end = trim[a] + trimSize[a];
        for (int i = 0; i < 4; ++i) {
            float p = std::max(axes[a].source[i], trim[a]);
            if (spriteSize[a] > end && p > end) p = end;
            source[i] = p;
        }
        dest[a][0] = source[0];
        for (int i = 0; i < 3; ++i) {
            dest[a][i + 1] = dest[a][i] + (source[i + 1] - source[i]) * (i == 1 ? axes[a].centreScale : 1.0f);
        }
        for (int i = 0; i < 4; ++i) {
            tex[a][i] = a == 0 ? image.U(source[i]) : image.V(source[i]);
            dest[a][i] *= sign[a];
        }
    }
    const float originX = stretched ? 0 : OriginOffset(W, s.width, s.originX, signX);
    const float originY = stretched ? 0 : OriginOffset(H, s.height, s.originY, signY);
    const Placement place(x, y, originX, originY, angle);
    float grid[4][4][2];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) place.Place(dest[0][c], dest[1][r], &grid[r][c][0], &grid[r][c][1]);
    }

    auto* v = static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLELIST, image.texture, VERTEX_FORMAT_TEX_COLOUR_POS, 54));
    if (v == nullptr) return;
    const uint32_t word = VertexColour(colour, alpha);
    const float z = GR_GetDepth();
    const int* order = TriangleOrder(width, height);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 6; ++k) {
                const int corner = order[k];
                const int gr = r + (corner >= kBottomLeft ? 1 : 0), gc = c + (corner & 1);
                *v++ = V24{tex[0][gc], tex[1][gr], word, grid[gr][gc][0], grid[gr][gc][1], z};
            }
        }
    }
}

// One cached quad: signed destination corners and their texture coordinates.
void AppendQuad(CNineSliceData& data, const float x[2], const float y[2], const float u[2], const float v[2],
                const int* order) {
    for (int k = 0; k < 6; ++k) {
        const int corner = order[k];
        const int cx = corner & 1, cy = corner >= kBottomLeft ? 1 : 0;
        data.AppendVertex(x[cx], y[cy], u[cx], v[cy]);
    }
}

// One cell of the cache: the source rectangle and the unsigned destination
// rectangle, both as (near, far) per axis.
struct Cell {
    float source[2][2];
    float dest[2][2];
};

// The part of source span [s0, s1] inside the trimmed image, in pixels from
// s0; false when none.
bool ImagePart(float s0, float s1, float trim, float trimSize, float* from, float* to) {
    *from = std::max(s0, trim) - s0;
    *to = std::min(s1, trim + trimSize) - s0;
    return *to > *from;
}

void BuildStretchCell(CNineSliceData& data, const Cell& cell, const FrameImage& image, const float sign[2],
                      const int* order) {
    float x[2], y[2], u[2], v[2];
    float* out[2] = {x, y};
    float* tex[2] = {u, v};
    const float trim[2] = {image.trimX, image.trimY};
    const float trimSize[2] = {image.trimWidth, image.trimHeight};
    for (int a = 0; a < 2; ++a) {
        const float s0 = cell.source[a][0], s1 = cell.source[a][1];
        float from = 0, to = 0;
        if (!ImagePart(s0, s1, trim[a], trimSize[a], &from, &to)) return;
        // The destination edges move by the same fraction as the source edges.
        const float d0 = cell.dest[a][0], span = cell.dest[a][1] - d0, length = s1 - s0;
        out[a][0] = (d0 + from / length * span) * sign[a];
        out[a][1] = (d0 + to / length * span) * sign[a];
        tex[a][0] = a == 0 ? image.U(s0 + from) : image.V(s0 + from);
        tex[a][1] = a == 0 ? image.U(s0 + to) : image.V(s0 + to);
    }
    AppendQuad(data, x, y, u, v, order);
}

// One axis of a tile piece: its span in destination pixels and texture
// coordinates; false when it starts at or beyond the cell's far edge.
bool TilePiece(int32_t index, float tile, float cellNear, float cellFar, float from, float to, bool mirrored,
               float texFrom, float texTo, float span[2], float tex[2]) {
    const float base = float(index) * tile + cellNear;
    if (mirrored) {
        span[0] = base + tile - to;
        span[1] = base + tile - from;
        tex[0] = texTo;
        tex[1] = texFrom;
    } else {
        span[0] = base + from;
        span[1] = base + to;
        tex[0] = texFrom;
        tex[1] = texTo;
    }
    if (span[0] >= cellFar) return false;
    if (span[1] > cellFar) {
        tex[1] = tex[0] + (tex[1] - tex[0]) * (cellFar - span[0]) / (span[1] - span[0]);
        span[1] = cellFar;
    }
    return true;
}

void BuildTiledCell(CNineSliceData& data, const Cell& cell, int32_t mode, const FrameImage& image,
                    const float sign[2], const int* order) {
    const float tileW = cell.source[0][1] - cell.source[0][0], tileH = cell.source[1][1] - cell.source[1][0];
    const float cellW = cell.dest[0][1] - cell.dest[0][0], cellH = cell.dest[1][1] - cell.dest[1][0];
    const bool tiled = mode == NINESLICE_TILE_REPEAT || mode == NINESLICE_TILE_MIRROR;
    const double columns = tiled ? std::ceil(double(cellW) / double(tileW)) : 1;
    const double rows = tiled ? std::ceil(double(cellH) / double(tileH)) : 1;
    if (!(columns > 0) || !(rows > 0)) return;
    // A size far beyond the frame (a huge scale from a script) would ask for
    // more tiles than any screen shows.
    if (!(columns * rows <= double(GR_MaxTilesPerDraw))) {
        Core_DebugPrintf("Nine-slice cell needs %.0f tiles, more than %lld: not drawn\n", columns * rows,
                         static_cast<long long>(GR_MaxTilesPerDraw));
        return;
    }
    float fromX = 0, toX = 0, fromY = 0, toY = 0;
    if (!ImagePart(cell.source[0][0], cell.source[0][1], image.trimX, image.trimWidth, &fromX, &toX)) return;
    if (!ImagePart(cell.source[1][0], cell.source[1][1], image.trimY, image.trimHeight, &fromY, &toY)) return;
    const float u0 = image.U(cell.source[0][0] + fromX), u1 = image.U(cell.source[0][0] + toX);
    const float v0 = image.V(cell.source[1][0] + fromY), v1 = image.V(cell.source[1][0] + toY);
    const bool mirror = mode == NINESLICE_TILE_MIRROR;
    for (int32_t j = 0; j < int32_t(rows); ++j) {
        float y[2], v[2];
        if (!TilePiece(j, tileH, cell.dest[1][0], cell.dest[1][1], fromY, toY, mirror && (j & 1) != 0, v0, v1, y,
                       v)) {
            continue;
        }
        y[0] *= sign[1];
        y[1] *= sign[1];
        for (int32_t k = 0; k < int32_t(columns); ++k) {
            float x[2], u[2];
            if (!TilePiece(k, tileW, cell.dest[0][0], cell.dest[0][1], fromX, toX, mirror && (k & 1) != 0, u0, u1,
                           x, u)) {
                continue;
            }
            x[0] *= sign[0];
            x[1] *= sign[0];
            AppendQuad(data, x, y, u, v, order);
        }
    }
}

// The mode of grid cell (row, column): corners stretch.
int32_t CellMode(const CNineSliceData& data, int row, int column) {
    if (row == 1 && column == 1) return data.tileMode[NINESLICE_SLICE_CENTRE];
    if (row == 1) return data.tileMode[column == 0 ? NINESLICE_SLICE_LEFT : NINESLICE_SLICE_RIGHT];
    if (column == 1) return data.tileMode[row == 0 ? NINESLICE_SLICE_TOP : NINESLICE_SLICE_BOTTOM];
    return NINESLICE_TILE_STRETCH;
}

bool AllStretch(const CNineSliceData& data) {
    for (int32_t mode : data.tileMode) {
        if (mode != NINESLICE_TILE_STRETCH) return false;
    }
    return true;
}

}  // namespace

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha,
                          int32_t frame, CSprite* sprite, bool stretched) {
    if (sprite == nullptr || !DrawsAsBitmap(*sprite) || sprite->frameCount < 1) return;
    frame %= sprite->frameCount;
    if (frame < 0) frame += sprite->frameCount;
    if (AllStretch(*this)) {
        DrawDirect(*this, x, y, width, height, angle, colour, alpha, frame, *sprite, stretched);
        return;
    }
    const bool valid = changed == 0 && width == cacheWidth && height == cacheHeight && frame == cacheFrame &&
                       sprite->index == cacheSprite;
    if (!valid) BuildGeometry(width, height, frame, sprite);
    DrawCached(this, x, y, angle, colour, alpha, sprite, stretched);
}

void CNineSliceData::BuildGeometry(float width, float height, int32_t frame, CSprite* sprite) {
    cacheWidth = width;
    cacheHeight = height;
    cacheFrame = frame;
    cacheSprite = sprite->index;
    vertexCount = 0;
    changed = 0;
    FrameImage image;
    if (!FindFrameImage(*sprite, frame, &image)) return;

    const float W = std::fabs(width), H = std::fabs(height);
    const float sign[2] = {width < 0 ? -1.0f : 1.0f, height < 0 ? -1.0f : 1.0f};
    const Axis columns = Bands(W, left, right, sprite->width);
    const Axis rows = Bands(H, top, bottom, sprite->height);
    cacheOriginX = OriginOffset(W, sprite->width, sprite->originX, sign[0]);
    cacheOriginY = OriginOffset(H, sprite->height, sprite->originY, sign[1]);
    const int* order = TriangleOrder(width, height);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            const int32_t mode = CellMode(*this, r, c);
            const Cell cell{{{columns.source[c], columns.source[c + 1]}, {rows.source[r], rows.source[r + 1]}},
                            {{columns.dest[c], columns.dest[c + 1]}, {rows.dest[r], rows.dest[r + 1]}}};
            if (mode == NINESLICE_TILE_HIDE) continue;
            if (!(cell.source[0][1] - cell.source[0][0] > 0) || !(cell.source[1][1] - cell.source[1][0] > 0)) continue;
            if (cell.source[0][1] < image.trimX || cell.source[1][1] < image.trimY) continue;
            if (mode == NINESLICE_TILE_STRETCH) {
                BuildStretchCell(*this, cell, image, sign, order);
            } else {
                BuildTiledCell(*this, cell, mode, image, sign, order);
            }
        }
    }
}

void CNineSliceData::DrawCached(CNineSliceData* data, float x, float y, float angle, uint32_t colour, float alpha,
                                CSprite* sprite, bool stretched) {
    if (data->vertexCount == 0) return;
    FrameImage image;
    if (!FindFrameImage(*sprite, data->cacheFrame, &image)) return;
    const Placement place(x, y, stretched ? 0 : data->cacheOriginX, stretched ? 0 : data->cacheOriginY, angle);
    const uint32_t word = VertexColour(colour, alpha);
    const float z = GR_GetDepth();
    for (int32_t first = 0; first < data->vertexCount; first += kCachedBlockVertices) {
        const int32_t count = std::min(kCachedBlockVertices, data->vertexCount - first);
        auto* v =
            static_cast<V24*>(GR_AllocVerts(PRIM_TRIANGLELIST, image.texture, VERTEX_FORMAT_TEX_COLOUR_POS, count));
        if (v == nullptr) return;
        for (int32_t i = first; i < first + count; ++i) {
            float px = 0, py = 0;
            place.Place(data->positions[2 * i], data->positions[2 * i + 1], &px, &py);
            *v++ = V24{data->texCoords[2 * i], data->texCoords[2 * i + 1], word, px, py, z};
        }
    }
}
