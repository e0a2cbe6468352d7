// Vector shapes into the vertex batch (vector_render.h): points transformed
// into static tables, fringe edges before triangles, blocks that fill the
// batch, and the textures and mappings of gradient and bitmap fills.
#include "runner/sprite/vector_render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/render_state.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vector_cache.h"
#include "runner/gfx/vertex_format.h"
#include "runner/gfx/viewport.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/vector_data.h"

namespace {

// Capacity of each scratch table, and the limit the draws test before writing. A fill with more
// points is skipped with its outline, while an outline is cut to this many.
constexpr size_t kPoints = VECTOR_SCRATCH_POINTS;
// Blocks stay under the batch's largest allocation: 5460 triangles or 2730
// fringe edges (two triangles each), 16380 vertices.
constexpr size_t kTrianglesPerBlock = 5460;
// An edge costs six vertices, so 2730 of them come to the same 16380 vertices as 5460 triangles of
// three.
constexpr size_t kEdgesPerBlock = 2730;
constexpr uint32_t kAddressWrap = 0, kAddressClamp = 1;

// Shared by every shape drawn: fill and outline points with their fringe
// points, and the inner and fringe colours of a mesh.
struct Scratch {
    // Overwritten by every fill, so these points hold only until the next DrawFill. That is enough
    // because Emit copies the corners out before it returns.
    VectorPoint fill[kPoints], fillFringe[kPoints];
    VectorPoint line[kPoints], lineFringe[kPoints];
    // Filled by DrawFill alone: one entry for a solid fill, one a vertex for a gradient with
    // vertex colours. Outlines pass the addresses of two local colours instead.
    uint32_t inner[kPoints], fringe[kPoints];
};
// A single static instance with no locking: two shapes can't be drawn at the same time from
// different threads.
Scratch g_scratch;

// The field order is the layout the vertex format expects, position and then colour. The format
// constant doubles as the vertex size in bytes, which Emit relies on when it sizes a memory block.
struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(Vertex16) == VERTEX_FORMAT_POS_COLOUR, "format 16 layout");
using Vertex24 = VertexTexColourPos;

// One corner of a triangle before it is stored in the batch's format.
struct Corner {
    float x, y, u, v;
    uint32_t colour;
};

// Where a run of triangles goes: its texture and format (16 or 24), into
// the batch, or appended to a block of memory for the cache.
struct Target {
    GPUTexture* texture = nullptr;
    int32_t format = VERTEX_FORMAT_POS_COLOUR;
    // When set, Emit appends here and ignores texture. The vector must outlive the draw, as only
    // its address is kept.
    std::vector<uint8_t>* block = nullptr;
};

// Everything one shape draw needs besides the shape.
struct ShapeDraw {
    // Source of the frames and the dictionary items that gradient and bitmap fills look up.
    CSprite* sprite = nullptr;
    Matrix4 matrix;
    float fringe[2][2] = {};  // the matrix's linear part x the fringe factor
    // Kept beside the combined form above because textured fills need the fringe offset in shape
    // space, before the matrix, to find its texture coordinates.
    float factor = 1;
    bool antiAlias = false;
    VectorColourTransform colour;
    Target plain;
    // The one texture coordinate given to every plain vertex. It reaches the output only in the
    // textured format.
    float u = 0, v = 0;
    Matrix4 mapping;  // gradient space to the unit square
    float z = 0;
};

// Takes a signed 64-bit value so that negative and oversized sums arrive here intact: -5 gives 0
// and 300 gives 255.
uint32_t ClampByte(int64_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Points are row vectors with the translation in row 3, so in a product of matrices the left one
// applies first. The mappings below are built in that order.
VectorPoint Transform(const Matrix4& m, float x, float y) {
    return VectorPoint{x * m.m[0][0] + y * m.m[1][0] + m.m[3][0], x * m.m[0][1] + y * m.m[1][1] + m.m[3][1]};
}

Matrix4 Product(const Matrix4& a, const Matrix4& b) {
    Matrix4 out;
    Matrix_Product(&out, a, b);
    return out;
}

// Writes count primitives of corners corners each (3 a triangle, 6 a fringe
// edge) in blocks; make(i, corner array) fills primitive i.
template <typename Make>
void Emit(const Target& target, float z, size_t count, int corners, Make&& make) {
    // The block size follows from the corner count alone. With 5461 triangles the loop makes one
    // block of 5460 and a second of 1.
    const size_t perBlock = corners == 6 ? kEdgesPerBlock : kTrianglesPerBlock;
    Corner c[6];
    for (size_t first = 0; first < count; first += perBlock) {
        const size_t n = std::min(perBlock, count - first);
        void* out = nullptr;
        if (target.block != nullptr) {
            const size_t at = target.block->size();
            // The pointer is taken after the resize, since growing the vector may move its
            // storage. The offset noted before it stays valid.
            target.block->resize(at + n * size_t(corners) * size_t(target.format));
            out = target.block->data() + at;
        } else {
            out = GR_AllocVerts(PRIM_TRIANGLELIST, target.texture, target.format, int(n) * corners);
        }
        // Without room the rest of the run is dropped, as later blocks would ask for the same kind
        // of allocation.
        if (out == nullptr) return;
        if (target.format == VERTEX_FORMAT_TEX_COLOUR_POS) {
            auto* v = static_cast<Vertex24*>(out);
            for (size_t i = 0; i < n; ++i) {
                // make gets the index within the whole run, not within the block, so callers need
                // know nothing of the splitting.
                make(first + i, c);
                for (int k = 0; k < corners; ++k) *v++ = Vertex24{c[k].u, c[k].v, c[k].colour, c[k].x, c[k].y, z};
            }
        } else {
            auto* v = static_cast<Vertex16*>(out);
            for (size_t i = 0; i < n; ++i) {
                make(first + i, c);
                for (int k = 0; k < corners; ++k) *v++ = Vertex16{c[k].x, c[k].y, z, c[k].colour};
            }
        }
    }
}

// Points of a mesh through the matrix; the fringe points beside them.
void TransformPoints(const ShapeDraw& d, const VectorPoint* in, size_t count, VectorPoint* out) {
    for (size_t i = 0; i < count; ++i) out[i] = Transform(d.matrix, in[i].x, in[i].y);
}
// Works from points already transformed and adds each offset through the linear part only. Offsets
// are directions, so the matrix's translation must not be applied to them again.
void FringePoints(const ShapeDraw& d, const VectorPoint* points, const VectorPoint* offsets, size_t count,
                  VectorPoint* out) {
    for (size_t i = 0; i < count; ++i) {
        const VectorPoint o = offsets[i];
        out[i] = VectorPoint{points[i].x + o.x * d.fringe[0][0] + o.y * d.fringe[1][0],
                             points[i].y + o.x * d.fringe[0][1] + o.y * d.fringe[1][1]};
    }
}

// Fringe edges (when fringe points are given) then triangles of plain
// vertices; colours per vertex when perVertex, else entry 0 for all.
int DrawPlain(const ShapeDraw& d, const VectorPoint* p, const VectorPoint* q, const std::vector<VectorEdge>& edges,
              const std::vector<VectorTriangle>& triangles, const uint32_t* inner, const uint32_t* fringe,
              bool perVertex) {
    // A step of 0 turns every index into entry 0, so one colour serves the whole mesh without a
    // table of copies.
    const size_t step = perVertex ? 1 : 0;
    auto at = [&](const VectorPoint* points, const uint32_t* colours, uint16_t i) {
        return Corner{points[i].x, points[i].y, d.u, d.v, colours[i * step]};
    };
    int written = 0;
    // A null q is how callers ask for no fringes. The edges go out first so that the solid
    // triangles are drawn after them.
    if (q != nullptr && !edges.empty()) {
        // Each edge becomes a quad between the inner points p and the fringe points q, split along
        // the diagonal from p of i1 to q of i0: triangles p0 p1 q0 and q0 p1 q1.
        Emit(d.plain, d.z, edges.size(), 6, [&](size_t i, Corner* c) {
            const VectorEdge e = edges[i];
            c[0] = at(p, inner, e.i0);
            c[1] = at(p, inner, e.i1);
            c[2] = at(q, fringe, e.i0);
            c[3] = c[2];
            c[4] = c[1];
            c[5] = at(q, fringe, e.i1);
        });
        written += int(edges.size()) * 2;
    }
    Emit(d.plain, d.z, triangles.size(), 3, [&](size_t i, Corner* c) {
        const VectorTriangle t = triangles[i];
        c[0] = at(p, inner, t.i0);
        c[1] = at(p, inner, t.i1);
        c[2] = at(p, inner, t.i2);
    });
    return written + int(triangles.size());
}

// A textured fill: one colour, texture coordinates from the mapping applied
// to shape-space positions (a fringe vertex's is its position plus the
// factor times its offset).
int DrawTexturedFill(const ShapeDraw& d, const VectorMesh& mesh, const VectorPoint* q, GPUTexture* texture,
                     const Matrix4& mapping, uint32_t address) {
    // The cache holds untextured shapes only.
    if (d.plain.block != nullptr) return 0;
    // Set before any vertices are emitted, so that the fill's triangles are queued under the
    // address mode they need.
    RenderStateManager::SetSamplerState(0, SS_ADDRESSU, address);
    RenderStateManager::SetSamplerState(0, SS_ADDRESSV, address);
    const Target target{texture, VERTEX_FORMAT_TEX_COLOUR_POS};
    // Clearing the top byte drops the alpha and keeps the colour, so the fringe fades to
    // transparent without changing hue.
    const uint32_t inner = VectorColour_TexturedFill(d.colour), outer = inner & 0x00FFFFFFu;
    const VectorPoint* p = g_scratch.fill;
    auto innerCorner = [&](uint16_t i) {
        const VectorPoint uv = Transform(mapping, mesh.A[i].x, mesh.A[i].y);
        return Corner{p[i].x, p[i].y, uv.x, uv.y, inner};
    };
    auto fringeCorner = [&](uint16_t i) {
        // The same point as q[i], but in shape space. With A.x 10, H.x 1 and a factor of 0.25 the
        // mapping is given x 10.25, so the texture continues across the fringe instead of
        // stretching.
        const VectorPoint uv = Transform(mapping, mesh.A[i].x + d.factor * mesh.H[i].x,
                                         mesh.A[i].y + d.factor * mesh.H[i].y);
        return Corner{q[i].x, q[i].y, uv.x, uv.y, outer};
    };
    int written = 0;
    if (q != nullptr && !mesh.G.empty()) {
        Emit(target, d.z, mesh.G.size(), 6, [&](size_t i, Corner* c) {
            const VectorEdge e = mesh.G[i];
            c[0] = innerCorner(e.i0);
            c[1] = innerCorner(e.i1);
            c[2] = fringeCorner(e.i0);
            c[3] = c[2];
            c[4] = c[1];
            c[5] = fringeCorner(e.i1);
        });
        written += int(mesh.G.size()) * 2;
    }
    Emit(target, d.z, mesh.D.size(), 3, [&](size_t i, Corner* c) {
        const VectorTriangle t = mesh.D[i];
        c[0] = innerCorner(t.i0);
        c[1] = innerCorner(t.i1);
        c[2] = innerCorner(t.i2);
    });
    return written + int(mesh.D.size());
}

// The page entry of the sprite's frames at index, or null.
const TexturePageEntry* FrameEntry(const CSprite& s, int32_t index) {
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    return index >= 0 && size_t(index) < s.frames.size() ? s.frames[size_t(index)] : nullptr;
}

// Tells DrawMeshes how to go on. Done moves on to the mesh's outline, even if nothing was drawn;
// SkipMesh passes over the outline too; EndSubshape drops the remaining meshes of the subshape.
enum class FillResult { Done, SkipMesh, EndSubshape };

// The texture and mapping of a gradient fill without vertex colours.
FillResult DrawGradientRamp(const ShapeDraw& d, const VectorMesh& mesh, const VectorFill& fill,
                            const VectorPoint* q, int* written) {
    // The fill's matrix takes shape space to gradient space, then d.mapping takes that to the unit
    // square. The page steps below work on the result and must come after.
    Matrix4 mapping = Product(VectorMatrix_ToMatrix4(fill.matrix), d.mapping);
    GPUTexture* texture = nullptr;
    // An entry of -1 means the ramp has a texture of its own, which the unit square covers whole.
    // Other values name a frame on a texture page.
    if (fill.pageEntry == -1) {
        texture = GR_Texture_GetD3D(fill.rampTextureId);
        if (texture == nullptr) return FillResult::Done;
    } else {
        const TexturePageEntry* entry = FrameEntry(*d.sprite, fill.pageEntry);
        TextureEntry* t = entry != nullptr ? GR_Texture_Get(entry->textureId, false, false, false, true) : nullptr;
        if (t == nullptr || t->texture == nullptr) return FillResult::EndSubshape;
        texture = t->texture;
        // Scaling by the size less one ends the ramp on its last texel, not past it. For a 256
        // wide entry on a 1024 wide page, u from 0 to 1 becomes 0 to 255/1024, and the translation
        // then moves it to the entry's place.
        mapping = Product(mapping, Matrix_Scaling(float(entry->sourceWidth - 1) * t->texelWidth,
                                                  float(entry->sourceHeight - 1) * t->texelHeight));
        mapping = Product(mapping, Matrix_Translation(float(entry->sourceX) * t->texelWidth,
                                                      float(entry->sourceY) * t->texelHeight));
    }
    *written += DrawTexturedFill(d, mesh, q, texture, mapping, kAddressClamp);
    return FillResult::Done;
}

// The texture and mapping of a bitmap fill (an item of the dictionary).
FillResult DrawBitmapFill(const ShapeDraw& d, const VectorMesh& mesh, const VectorFill& fill, const VectorPoint* q,
                          int* written) {
    const CSprite& s = *d.sprite;
    // The dictionary index comes with the shape's data. One that is out of range draws no fill,
    // but the mesh's outline still follows.
    if (fill.dictionaryIndex < 0 || size_t(fill.dictionaryIndex) >= s.swfShapes.size()) return FillResult::Done;
    const SWFItem& item = s.swfShapes[size_t(fill.dictionaryIndex)];
    if (item.kind != SWF_ITEM_BITMAP) return FillResult::Done;
    // Masking out bit 1 makes modes 0 and 2 wrap; every other mode clamps.
    const uint32_t address = (fill.fillMode & ~2u) == 0 ? kAddressWrap : kAddressClamp;
    // Takes shape space to bitmap pixels. Both branches below then bring pixels to texture
    // coordinates, each with its own scale.
    Matrix4 mapping = VectorMatrix_ToMatrix4(fill.matrix);
    GPUTexture* texture = nullptr;
    if (item.bitmap.pageEntry >= 0) {
        const TexturePageEntry* entry = FrameEntry(s, item.bitmap.pageEntry);
        TextureEntry* t = entry != nullptr ? GR_Texture_Get(entry->textureId, false, false, false, true) : nullptr;
        if (t == nullptr || t->texture == nullptr) return FillResult::EndSubshape;
        // An entry of no size has no page scale: nothing to map.
        if (entry->targetWidth <= 0 || entry->targetHeight <= 0 || entry->sourceWidth <= 0 ||
            entry->sourceHeight <= 0) {
            return FillResult::Done;
        }
        texture = t->texture;
        // Ratio of the size stored on the page to the bitmap's size: 0.5 for a 128 wide bitmap
        // stored 64 wide.
        const float sx = float(entry->sourceWidth) / float(entry->targetWidth);
        const float sy = float(entry->sourceHeight) / float(entry->targetHeight);
        // The page position is divided by the ratio because the scaling that follows multiplies it
        // back. With a ratio of 0.5 and sourceX 100, pixel 20 becomes (20 + 200) x 0.5 = texel
        // 110, which is 100 plus half of 20.
        mapping = Product(mapping, Matrix_Translation(float(entry->sourceX) / sx, float(entry->sourceY) / sy));
        mapping = Product(mapping, Matrix_Scaling(sx * t->texelWidth, sy * t->texelHeight));
    } else {
        texture = GR_Texture_GetD3D(item.bitmap.textureId);
        // The size test also guards the divisions in the next step.
        if (texture == nullptr || texture->width <= 0 || texture->height <= 0) return FillResult::Done;
        mapping = Product(mapping, Matrix_Scaling(1.0f / float(texture->width), 1.0f / float(texture->height)));
    }
    *written += DrawTexturedFill(d, mesh, q, texture, mapping, address);
    return FillResult::Done;
}

// Transforms the mesh into the scratch tables, settles whether it has fringes, then picks the
// drawing path by fill kind. Plain colours go through DrawPlain; ramps and bitmaps go through
// DrawTexturedFill, which reads the same tables.
FillResult DrawFill(const ShapeDraw& d, const VectorSubShape& sub, const VectorMesh& mesh, int* written) {
    // Must precede the transform, which writes one table entry a point with no check of its own.
    if (mesh.A.size() > kPoints) {
        Core_DebugPrintf("SWF/Vector subshape has too many verts!!\n");
        return FillResult::SkipMesh;
    }
    const size_t n = mesh.A.size();
    TransformPoints(d, mesh.A.data(), n, g_scratch.fill);
    const VectorPoint* q = nullptr;
    // The readers give every vertex an offset or none; a mesh made otherwise
    // has no fringes.
    if (d.antiAlias && !mesh.H.empty()) {
        if (mesh.H.size() > kPoints) {
            Core_DebugPrintf("SWF/Vector subshape has too many aa verts!!\n");
            return FillResult::SkipMesh;
        }
        // Fringes need exactly one offset a vertex, because edges use the same index for a point
        // and its fringe point.
        if (mesh.H.size() == n) {
            FringePoints(d, g_scratch.fill, mesh.H.data(), n, g_scratch.fillFringe);
            q = g_scratch.fillFringe;
        }
    }
    const VectorFill* fill =
        mesh.fill >= 0 && size_t(mesh.fill) < sub.fills.size() ? sub.fills[size_t(mesh.fill)].get() : nullptr;
    if (fill == nullptr) return FillResult::Done;
    // A gradient with vertex colours needs no texture, so it shares the plain path with solid
    // fills. One without them falls through to the ramp.
    if (fill->kind == VECTOR_FILL_SOLID || (fill->kind == VECTOR_FILL_GRADIENT && !mesh.B.empty())) {
        const bool perVertex = fill->kind == VECTOR_FILL_GRADIENT;
        // Triangles index colours and points alike, so a colour list of another length can't be
        // used.
        if (perVertex && mesh.B.size() != n) return FillResult::Done;
        const size_t colours = perVertex ? n : 1;
        for (size_t i = 0; i < colours; ++i) {
            g_scratch.inner[i] = VectorColour_Apply(d.colour, perVertex ? mesh.B[i] : fill->colour);
            g_scratch.fringe[i] = g_scratch.inner[i] & 0x00FFFFFFu;
        }
        *written += DrawPlain(d, g_scratch.fill, q, mesh.G, mesh.D, g_scratch.inner, g_scratch.fringe, perVertex);
        return FillResult::Done;
    }
    if (fill->kind == VECTOR_FILL_GRADIENT) return DrawGradientRamp(d, mesh, *fill, q, written);
    if (fill->kind == VECTOR_FILL_BITMAP) return DrawBitmapFill(d, mesh, *fill, q, written);
    return FillResult::Done;
}

// Outlines are always one plain colour, taken from the subshape's line colours, and reuse
// DrawPlain with their own tables.
void DrawOutline(const ShapeDraw& d, const VectorSubShape& sub, const VectorMesh& mesh, int* written) {
    if (mesh.line < 0 || size_t(mesh.line) >= sub.lineColours.size()) return;
    // Indices are 16-bit: cutting at the table size keeps every one in range.
    const size_t n = std::min(mesh.E.size(), kPoints);
    TransformPoints(d, mesh.E.data(), n, g_scratch.line);
    const VectorPoint* q = nullptr;
    // Both lists are cut at the table size before they are compared, so an oversized outline with
    // a full set of offsets keeps its fringe.
    if (d.antiAlias && std::min(mesh.J.size(), kPoints) == n && n > 0) {
        FringePoints(d, g_scratch.line, mesh.J.data(), n, g_scratch.lineFringe);
        q = g_scratch.lineFringe;
    }
    const uint32_t inner = VectorColour_Apply(d.colour, sub.lineColours[size_t(mesh.line)]);
    const uint32_t outer = inner & 0x00FFFFFFu;
    *written += DrawPlain(d, g_scratch.line, q, mesh.I, mesh.F, &inner, &outer, false);
}

// Each mesh draws its fill and then its outline, so the outline lies over its own fill and later
// meshes lie over both. Returns the number of triangles written.
int DrawMeshes(const ShapeDraw& d, const VectorShape& shape) {
    int written = 0;
    for (const VectorSubShape& sub : shape.subshapes) {
        for (const VectorMesh& mesh : sub.meshes) {
            if (mesh.fill != -1 && !mesh.D.empty()) {
                const FillResult r = DrawFill(d, sub, mesh, &written);
                if (r == FillResult::SkipMesh) continue;
                // Leaves the mesh loop only; the next subshape is still drawn.
                if (r == FillResult::EndSubshape) break;
            }
            if (mesh.line != -1 && !mesh.F.empty()) DrawOutline(d, sub, mesh, &written);
        }
    }
    return written;
}

// Gathers the state shared by direct drawing and tessellation. The plain target starts without a
// memory block, so it goes to the batch unless VectorShape_Tessellate sets one.
ShapeDraw MakeDraw(CSprite* sprite, const Matrix4& matrix, float fringeFactor, bool antiAlias, bool texturedVertices,
                   const Matrix4& gradientMapping, const VectorColourTransform& colour, GPUTexture* spriteTexture,
                   float u, float v) {
    ShapeDraw d;
    d.sprite = sprite;
    d.matrix = matrix;
    d.factor = fringeFactor;
    for (int r = 0; r < 2; ++r) {
        // Folding the factor in once saves a multiplication for every fringe point.
        for (int c = 0; c < 2; ++c) d.fringe[r][c] = matrix.m[r][c] * fringeFactor;
    }
    d.antiAlias = antiAlias;
    d.colour = colour;
    // Without a sprite texture the default target stays: untextured, position and colour only.
    if (texturedVertices && spriteTexture != nullptr) d.plain = Target{spriteTexture, VERTEX_FORMAT_TEX_COLOUR_POS};
    d.u = u;
    d.v = v;
    d.mapping = gradientMapping;
    d.z = GR_GetDepth();
    return d;
}

// The cache's key of a drawing: the textured-vertices flag, the effective
// multipliers and the addends as 16-bit values, and their hash value.
VectorCacheKeyValue CacheKeyOf(bool textured, const VectorColourTransform& t) {
    VectorCacheKeyValue k;
    uint64_t m = 0, a = 0;
    for (int i = 0; i < 4; ++i) {
        k.parameters[i] = int16_t(t.multiply[i]);
        k.parameters[4 + i] = int16_t(t.add[i]);
        // Packs four 16-bit values with entry 0 in the top bits. The unsigned cast stops a
        // negative value from spreading its sign over the others: -1 packs as FFFF.
        m |= uint64_t(uint16_t(k.parameters[i])) << (48 - 16 * i);
        a |= uint64_t(uint16_t(k.parameters[4 + i])) << (48 - 16 * i);
    }
    // The addends are rotated left by 8 bits before they are mixed in. Otherwise multipliers and
    // addends that were equal would cancel out to nothing.
    k.hashValue = uint64_t(textured ? 1 : 0) ^ m ^ ((a << 8) | (a >> 56));
    return k;
}

// The shape drawn from a cached buffer: the world matrix becomes the
// shape's matrix (carrying the drawing depth) times the current one for the
// draw. The triangles drawn, or -1 when the cache could not serve it.
int DrawCached(CSprite* sprite, VectorShape* shape, const Matrix4& matrix, float fringeFactor, bool antiAlias,
               bool textured, const Matrix4& gradientMapping, uint32_t tint, const int32_t multiply[4],
               const int32_t add[4], const VectorColourTransform& colour, GPUTexture* spriteTexture, float u,
               float v) {
    const VectorCacheKeyValue value = CacheKeyOf(textured, colour);
    VectorCacheKey* key = VectorCache_KeyFor(&shape->cacheMap, shape, value, textured ? 1u : 0u);
    if (key == nullptr) return -1;
    // Without antialiasing the fringe factor has no effect on the triangles, so 0 stands for all
    // factors and the buffer can serve any zoom.
    const float scale = antiAlias ? fringeFactor : 0.0f;
    VectorCacheEntry* entry = VectorCache_Use(key, scale);
    if (entry == nullptr) {
        const int32_t format = textured ? VERTEX_FORMAT_TEX_COLOUR_POS : VERTEX_FORMAT_POS_COLOUR;
        // Stored counts give the size before anything is built, so room can be made first. The
        // outcome of the tessellation below decides the size actually recorded.
        const uint32_t vertices = antiAlias ? shape->totalVertexCount : shape->fillVertexCount;
        const int64_t bytes = int64_t(vertices) * format;
        // The product is formed in 64 bits because it can pass the 32-bit limit: 100 million
        // vertices of 24 bytes are 2.4 billion. Every -1 here sends VectorShape_Render to direct
        // drawing.
        if (bytes <= 0 || bytes > INT32_MAX || !VectorCache_MakeRoom(int32_t(bytes), key)) return -1;
        std::unique_ptr<GPUVertexBuffer> buffer;
        int32_t count = 0;
        VectorShape_Tessellate(sprite, &buffer, &count, shape, fringeFactor, antiAlias, textured, gradientMapping,
                               tint, multiply, add, spriteTexture, u, v);
        if (!buffer || count <= 0) return -1;
        entry = VectorCache_Add(key, scale, std::move(buffer), count, count * format);
    }
    Matrix4 world;
    // Kept so the world matrix can be put back after the draw.
    GR_GetMatrix(MATRIX_WORLD, &world);
    Matrix4 placed = matrix;
    // Buffer vertices have z 0, so this translation entry alone supplies their depth. One buffer
    // can thus be drawn at any depth.
    placed.m[3][2] = GR_GetDepth();
    Matrix4 combined;
    Matrix_Product(&combined, placed, world);
    GR_SetMatrix(MATRIX_WORLD, combined);
    const int32_t format = entry->buffer->format;
    GR_DrawVertexBuffer(PRIM_TRIANGLELIST, entry->vertexCount, 0, format, textured ? spriteTexture : nullptr,
                        entry->buffer.get());
    GR_SetMatrix(MATRIX_WORLD, world);
    return entry->vertexCount / 3;
}

}  // namespace

// Combines the tint with the multipliers, where 256 means unchanged. A tint byte of 255 with
// multiplier 256 gives 256 x 256 >> 8 = 256, and a byte of 127 gives 128, or half.
VectorColourTransform VectorColour_Transform(uint32_t tint, const int32_t multiply[4], const int32_t add[4]) {
    VectorColourTransform t;
    for (int k = 0; k < 4; ++k) {
        // Multipliers come from data files: kept wide so no product overflows.
        const int64_t m = (int64_t((tint >> (8 * k)) & 0xFF) + 1) * int64_t(multiply[k]);
        t.multiply[k] = int32_t(std::clamp<int64_t>(m >> 8, INT32_MIN, INT32_MAX));
        t.add[k] = add[k];
    }
    return t;
}

// Clamps once, after the addend: with multiplier 512 and addend -200, a channel of 200 goes to 400
// and back to 200, where an earlier clamp would have left 55.
uint32_t VectorColour_Apply(const VectorColourTransform& t, uint32_t colour) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int64_t c = (colour >> (8 * k)) & 0xFF;
        out |= ClampByte(int64_t(t.multiply[k]) * c / 256 + t.add[k]) << (8 * k);
    }
    return out;
}

// The texture supplies the colour, so the transform is applied as if to a full channel of 256.
// Multiplier 256 with addend 0 gives 256, clamped to 255, which is plain white.
uint32_t VectorColour_TexturedFill(const VectorColourTransform& t) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) out |= ClampByte(int64_t(t.multiply[k]) + t.add[k]) << (8 * k);
    return out;
}

Matrix4 VectorMatrix_ToMatrix4(const VectorMatrix& stored) {
    Matrix4 m;
    static_assert(sizeof m.m == sizeof stored.m, "both 4 x 4 floats");
    std::memcpy(m.m, stored.m, sizeof m.m);
    return m;
}

// Centres the gradient square: -16384 becomes -0.5 and then 0, while 16384 becomes 0.5 and then 1.
Matrix4 VectorGradient_Mapping() {
    return Product(Matrix_Scaling(1.0f / 32768.0f, 1.0f / 32768.0f), Matrix_Translation(0.5f, 0.5f));
}

// Finds how long a shape-space offset must be to cover level pixels. It projects the origin and a
// unit step along each axis and measures the steps on screen.
float Vector_FringeFactor(const Matrix4& matrix, float level) {
    Matrix4 full;
    Matrix_Product(&full, matrix, *GR_GetMatrixPtr(MATRIX_WORLD_VIEW_PROJECTION));
    int vx = 0, vy = 0, vw = 0, vh = 0;
    GR_GetViewport(&vx, &vy, &vw, &vh);
    const float z = GR_GetDepth();
    float screen[3][2];
    const float points[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (int i = 0; i < 3; ++i) {
        const float x = points[i][0], y = points[i][1];
        float p[4];
        for (int c = 0; c < 4; ++c) p[c] = x * full.m[0][c] + y * full.m[1][c] + z * full.m[2][c] + full.m[3][c];
        // A zero w is replaced by 1 to avoid dividing by zero.
        const float w = p[3] != 0 ? p[3] : 1.0f;
        screen[i][0] = p[0] / w * float(vw);
        screen[i][1] = p[1] / w * float(vh);
    }
    const float l1 = std::hypot(screen[1][0] - screen[0][0], screen[1][1] - screen[0][1]);
    const float l2 = std::hypot(screen[2][0] - screen[0][0], screen[2][1] - screen[0][1]);
    // Normalised coordinates span 2 across the viewport, so lengths scaled by its full size are
    // twice the pixels. The longer axis decides: at 4 pixels a unit the length is 8, r is 4 and
    // the factor is a quarter of level.
    const float r = std::max(l1, l2) * 0.5f;
    // A matrix that collapses both axes gives r 0, and the level is then returned as it is.
    return (r > 0 ? 1.0f / r : 1.0f) * level;
}

int VectorShape_Render(CSprite* sprite, VectorShape* shape, const Matrix4& matrix, float fringeFactor,
                       bool antiAlias, bool texturedVertices, const Matrix4& gradientMapping, uint32_t tint,
                       const int32_t multiply[4], const int32_t add[4], GPUTexture* spriteTexture, float u, float v) {
    if (sprite == nullptr || shape == nullptr) return 0;
    const VectorColourTransform colour = VectorColour_Transform(tint, multiply, add);
    // Untextured shapes come from the cache while it is on; without room
    // there they are drawn directly.
    const bool textured = texturedVertices && spriteTexture != nullptr;
    // Shapes with textured fills stay out because tessellation emits nothing for those fills, and
    // a cached buffer would lack them.
    if (VectorCache_Limit() > 0 && !shape->textured) {
        const int drawn = DrawCached(sprite, shape, matrix, fringeFactor, antiAlias, textured, gradientMapping, tint,
                                     multiply, add, colour, spriteTexture, u, v);
        if (drawn >= 0) return drawn;
    }
    return DrawMeshes(MakeDraw(sprite, matrix, fringeFactor, antiAlias, textured, gradientMapping, colour,
                               spriteTexture, u, v),
                      *shape);
}

// Runs the ordinary drawing code with its output turned into memory, then uploads it as one
// buffer. A shape that yields no vertices still returns true with a null result and count 0, so
// callers must test the buffer.
bool VectorShape_Tessellate(CSprite* sprite, std::unique_ptr<GPUVertexBuffer>* result, int32_t* vertexCount,
                            VectorShape* shape, float fringeFactor, bool antiAlias, bool texturedVertices,
                            const Matrix4& gradientMapping, uint32_t tint, const int32_t multiply[4],
                            const int32_t add[4], GPUTexture* spriteTexture, float u, float v) {
    const bool textured = texturedVertices && spriteTexture != nullptr;
    // The identity matrix leaves the points in shape space, so the buffer can be reused wherever
    // the shape is placed.
    ShapeDraw d = MakeDraw(sprite, Matrix_Identity(), fringeFactor, antiAlias, textured, gradientMapping,
                           VectorColour_Transform(tint, multiply, add), spriteTexture, u, v);
    // Shape space at z 0: the drawing's matrix places it.
    d.z = 0;
    std::vector<uint8_t> block;
    // Points to a local vector, so d must not be used beyond this function.
    d.plain.block = &block;
    DrawMeshes(d, *shape);
    const int32_t format = d.plain.format;
    *vertexCount = int32_t(block.size() / size_t(format));
    // Any buffer the caller passed in is released even if nothing replaces it.
    result->reset();
    if (*vertexCount <= 0) return true;
    auto buffer = std::make_unique<GPUVertexBuffer>();
    buffer->Create(format, *vertexCount, 0);
    buffer->Upload(block.data(), uint32_t(block.size()));
    *result = std::move(buffer);
    return true;
}
