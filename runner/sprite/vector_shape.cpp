// Vector shapes: the 4 x 4 form of stored matrices, the summary of a shape's
// vertex counts, gradient colours and the ramp textures of gradient fills.
#include <cmath>
#include <cstring>
#include <vector>

#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/vector_cache.h"
#include "runner/sprite/vector_data.h"

VectorMatrix VectorMatrix_FromSix(const float six[6]) {
    VectorMatrix out;
    std::memset(out.m, 0, sizeof(out.m));
    out.m[0] = six[0];   // m00
    out.m[4] = six[1];   // m10
    out.m[12] = six[2];  // m30
    out.m[1] = six[3];   // m01
    out.m[5] = six[4];   // m11
    out.m[13] = six[5];  // m31
    out.m[10] = 1;
    out.m[15] = 1;
    return out;
}

void VectorShape_Summarise(VectorShape* shape) {
    uint64_t triangles = 0, edges = 0;
    bool textured = false;
    for (const VectorSubShape& sub : shape->subshapes) {
        for (const VectorMesh& mesh : sub.meshes) {
            const VectorFill* fill = mesh.fill >= 0 && size_t(mesh.fill) < sub.fills.size()
                                         ? sub.fills[size_t(mesh.fill)].get()
                                         : nullptr;
            if (fill && !mesh.D.empty()) {
                const bool known = fill->kind == VECTOR_FILL_SOLID || fill->kind == VECTOR_FILL_GRADIENT ||
                                   fill->kind == VECTOR_FILL_BITMAP;
                if (known) {
                    triangles += mesh.D.size();
                    edges += 2 * uint64_t(mesh.G.size());
                }
                if ((fill->kind == VECTOR_FILL_GRADIENT && mesh.B.empty()) || fill->kind == VECTOR_FILL_BITMAP) {
                    textured = true;
                }
            }
            if (mesh.line >= 0 && !mesh.F.empty()) {
                triangles += mesh.F.size();
                edges += 2 * uint64_t(mesh.I.size());
            }
        }
    }
    // Each mesh's arrays fit their data, so the counts stay far below 2^32
    // for any input that reads.
    shape->fillVertexCount = uint32_t(3 * triangles);
    shape->totalVertexCount = uint32_t(3 * (triangles + edges));
    shape->textured = textured;
}

namespace {

// The colour at p (0 .. 255) given later, the first stop after the first
// whose ratio is at least p (the number of stops when none is).
uint32_t ColourAt(const std::vector<VectorGradientStop>& stops, uint32_t p, size_t later) {
    if (p < stops.front().ratio) return stops.front().colour;
    if (p > stops.back().ratio || later == stops.size()) return stops.back().colour;
    const VectorGradientStop& a = stops[later - 1];
    const VectorGradientStop& b = stops[later];
    // a's ratio is at most p (it is the first stop, or one passed over) and
    // b's at least p, so the weight lies in 0 .. 256; equal ratios weigh 0.
    const int64_t span = int64_t(b.ratio) - int64_t(a.ratio);
    const int64_t w = span > 0 ? (int64_t(p) - int64_t(a.ratio)) * 256 / span : 0;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int64_t later8 = (b.colour >> shift) & 0xFF, earlier8 = (a.colour >> shift) & 0xFF;
        const int64_t c = (w * later8) / 256 + ((256 - w) * earlier8) / 256;
        out |= uint32_t(c & 0xFF) << shift;
    }
    return out;
}

// The colours of all 256 positions in one walk over the stops: the stop
// found for a position is never before the one found for a smaller one.
void GradientTable(const VectorFill& fill, uint32_t table[256]) {
    const std::vector<VectorGradientStop>& stops = fill.stops;
    size_t later = 1;
    for (uint32_t p = 0; p < 256; ++p) {
        if (stops.empty()) {
            table[p] = 0;
            continue;
        }
        while (later < stops.size() && stops[later].ratio < p) ++later;
        table[p] = ColourAt(stops, p, later);
    }
}

}  // namespace

VectorShape::~VectorShape() { VectorCacheMap_Free(cacheMap); }

uint32_t VectorFill_GradientColour(const VectorFill& fill, int32_t position) {
    const std::vector<VectorGradientStop>& stops = fill.stops;
    if (stops.empty()) return 0;
    const uint32_t p = uint32_t(position < 0 ? 0 : position > 255 ? 255 : position);
    size_t later = 1;
    while (later < stops.size() && stops[later].ratio < p) ++later;
    return ColourAt(stops, p, later);
}

std::vector<uint32_t> VectorFill_RampTexels(const VectorFill& fill, int32_t* width, int32_t* height) {
    std::vector<uint32_t> texels;
    *width = *height = 0;
    uint32_t table[256];
    GradientTable(fill, table);
    if (fill.gradientKind == VECTOR_GRADIENT_LINEAR) {
        *width = 256;
        *height = 1;
        texels.assign(table, table + 256);
    } else if (fill.gradientKind == VECTOR_GRADIENT_RADIAL) {
        *width = *height = 64;
        for (int32_t r = 0; r < 64; ++r) {
            for (int32_t k = 0; k < 64; ++k) {
                const double dx = k - 31, dy = r - 31;
                const int32_t at = int32_t(std::sqrt(dx * dx + dy * dy) / 31.0 * 255.0);
                texels.push_back(table[at > 255 ? 255 : at]);
            }
        }
    }
    return texels;
}

void VectorFill_MakeRamp(VectorFill* fill) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> texels = VectorFill_RampTexels(*fill, &w, &h);
    if (texels.empty()) return;
    // Texels are kept in the vertex colour layout, byte 0 red: RGBA8 bytes.
    std::vector<uint8_t> bytes(texels.size() * 4);
    for (size_t i = 0; i < texels.size(); ++i) {
        for (int b = 0; b < 4; ++b) bytes[i * 4 + size_t(b)] = uint8_t(texels[i] >> (8 * b));
    }
    fill->rampTextureId = GR_Texture_Create(w, h, bytes.data(), bytes.size(), TEXFMT_RGBA8, 0);
    fill->rampTexture = fill->rampTextureId >= 0 ? GR_Texture_GetD3D(fill->rampTextureId) : nullptr;
}

void VectorFill_FreeRamp(VectorFill* fill) {
    if (fill->rampTextureId >= 0) GR_Texture_Unload(fill->rampTextureId);
    fill->rampTextureId = -1;
    fill->rampTexture = nullptr;
}
