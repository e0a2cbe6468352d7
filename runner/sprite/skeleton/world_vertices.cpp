// World vertices of region and vertex attachments.
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"

namespace skel {

// Bone-local positions become world positions through a bone's 2x2 matrix (a, b, c, d) plus its
// world translation. A region writes its corners from offset on, stride floats apart, while a
// vertex attachment packs x, y pairs from the start of out, following the slot's bone or blending
// several weighted ones.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, float* out, int32_t offset, int32_t stride) const {
    for (int i = 0; i < kRegionCorners; ++i) {
        const float ox = offsets[2 * i], oy = offsets[2 * i + 1];
        float* v = out + offset + i * stride;
        v[0] = ox * bone.a + oy * bone.b + bone.worldX;
        v[1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

void VertexAttachment::ComputeWorldVertices(const Slot& slot, const Skeleton& skeleton, float* out) const {
    const bool deformed = !slot.deform.empty() && int32_t(slot.deform.size()) == DeformLength();
    if (!Weighted()) {
        const Bone& bone = *slot.bone;
        // Without weights the deform values are whole positions that stand in for the vertices,
        // not offsets to add.
        const float* local = deformed ? slot.deform.data() : vertices.data();
        for (int32_t i = 0; i < VertexCount(); ++i) {
            const float vx = local[2 * i], vy = local[2 * i + 1];
            out[2 * i] = vx * bone.a + vy * bone.b + bone.worldX;
            out[2 * i + 1] = vx * bone.c + vy * bone.d + bone.worldY;
        }
        return;
    }
    // Per vertex: the weighted sum of its bones' transforms of its
    // bone-local positions (deform values added to each).
    size_t b = 0, v = 0, f = 0;
    // bones holds a count and then that many bone indices for each vertex; vertices holds x, y,
    // weight per influence. A vertex on two bones thus moves b by 3, v by 6 and f by 4.
    for (int32_t i = 0; i < VertexCount(); ++i) {
        const int32_t n = bones[b++];
        float wx = 0, wy = 0;
        for (int32_t k = 0; k < n; ++k, v += 3, f += 2) {
            const Bone& bone = *skeleton.bones[size_t(bones[b++])];
            float vx = vertices[v], vy = vertices[v + 1];
            const float weight = vertices[v + 2];
            if (deformed) {
                vx += slot.deform[f];
                vy += slot.deform[f + 1];
            }
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[2 * i] = wx;
        out[2 * i + 1] = wy;
    }
}

}  // namespace skel
