// Skeleton clipping: while a clipping attachment is in force, the triangles
// drawn for the following slots are cut to its polygon. The polygon (in
// world coordinates, made counter-clockwise) is one convex piece, or, when
// it is not convex, the triangles ear clipping cuts it into; each triangle
// drawn is clipped against each piece, and what remains of it is emitted as
// a fan, its texture coordinates interpolated over the original triangle.
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class ClippingAttachment;
class Skeleton;
class Slot;

class SkeletonClipping : public KitObject {
public:
    // Polygons of more vertices do not clip (the work of cutting a polygon
    // grows with the square of its vertices, each time clipping starts).
    static constexpr int32_t kMaxClipVertices = 256;

    // Starts clipping by the attachment shown on the slot of the skeleton
    // (posed: world transform updated), unless clipping already. Returns
    // the number of convex pieces; 0, not clipping, for a polygon of fewer
    // than 3 or more than kMaxClipVertices vertices.
    int32_t ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* clip);
    // Ends clipping when the slot is the one where the attachment ends.
    void ClipEnd(const Slot& slot);
    // Ends clipping (after the skeleton's last slot).
    void ClipEnd();
    bool IsClipping() const { return clip_ != nullptr; }

    // Clips triangles: vertexCount vertices (x, y each), their texture
    // coordinates (u, v each) and indexCount indices (3 per triangle; a
    // triangle with an index out of range is dropped). The results replace
    // the clipped vertices, coordinates and indices below.
    void ClipTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices, int32_t indexCount,
                       const float* uvs);
    const KitVector<float>& ClippedVertices() const { return clippedVertices_; }
    const KitVector<float>& ClippedUVs() const { return clippedUVs_; }
    const KitVector<int32_t>& ClippedTriangles() const { return clippedTriangles_; }

    // The convex pieces of the polygon in force (x, y per vertex).
    int32_t PieceCount() const { return int32_t(pieceStarts_.size()); }
    const float* Piece(int32_t index, int32_t* vertexCount) const;

private:
    // Clips the polygon in work_ against one convex piece, in place.
    void ClipAgainst(const float* piece, int32_t pieceVertices);
    void Triangulate();

    const ClippingAttachment* clip_ = nullptr;
    KitVector<float> polygon_;
    // Pieces: their vertices one after another, each piece's first vertex
    // and vertex count.
    KitVector<float> pieceVertices_;
    KitVector<int32_t> pieceStarts_, pieceCounts_;
    KitVector<int32_t> ring_;
    KitVector<float> work_, scratch_;
    KitVector<float> clippedVertices_, clippedUVs_;
    KitVector<int32_t> clippedTriangles_;
};

}  // namespace skel
