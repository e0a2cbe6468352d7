// Clipping triangles to a clipping attachment's polygon.
#include "runner/sprite/skeleton/skeleton_clipping.h"

#include <algorithm>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"

namespace skel {
namespace {

// Twice the signed area of (a, b, c): above 0 when c lies left of a to b.
float Cross(float ax, float ay, float bx, float by, float cx, float cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Twice the polygon's signed area: above 0 counter-clockwise.
float SignedArea(const float* v, int32_t n) {
    float area = 0;
    // Sums the cross product over the edges, the closing one first. The unit square (0,0), (1,0),
    // (1,1), (0,1) gives 2, and -2 when listed the other way round.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) area += v[2 * j] * v[2 * i + 1] - v[2 * i] * v[2 * j + 1];
    return area;
}

bool IsConvex(const float* v, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = (i + n - 1) % n, q = (i + 1) % n;
        // Holds for counter-clockwise input, so ClipStart fixes the winding first. A right turn
        // fails; a straight corner, where the product is 0, passes.
        if (Cross(v[2 * p], v[2 * p + 1], v[2 * i], v[2 * i + 1], v[2 * q], v[2 * q + 1]) < 0) return false;
    }
    return true;
}

// Whether (px, py) lies in the counter-clockwise triangle a b c or on it.
bool InTriangle(const float* a, const float* b, const float* c, float px, float py) {
    return Cross(a[0], a[1], b[0], b[1], px, py) >= 0 && Cross(b[0], b[1], c[0], c[1], px, py) >= 0 &&
           Cross(c[0], c[1], a[0], a[1], px, py) >= 0;
}

}  // namespace

int32_t SkeletonClipping::ClipStart(const Skeleton& skeleton, const Slot& slot, const ClippingAttachment* clip) {
    // Clipping already in force stays as it is; a second start gives 0 and changes nothing.
    if (clip_ != nullptr || clip == nullptr) return 0;
    const int32_t n = clip->VertexCount();
    if (n < 3 || n > kMaxClipVertices) return 0;
    polygon_.resize(size_t(2 * n));
    clip->ComputeWorldVertices(slot, skeleton, polygon_.data());
    // Reverses a clockwise polygon by swapping whole vertices from both ends inward. IsConvex,
    // Triangulate and ClipAgainst all take the left of an edge as the inside, so with the wrong
    // winding they would keep the outside.
    if (SignedArea(polygon_.data(), n) < 0) {
        for (int32_t i = 0, j = n - 1; i < j; ++i, --j) {
            std::swap(polygon_[size_t(2 * i)], polygon_[size_t(2 * j)]);
            std::swap(polygon_[size_t(2 * i + 1)], polygon_[size_t(2 * j + 1)]);
        }
    }
    pieceVertices_.clear();
    pieceStarts_.clear();
    pieceCounts_.clear();
    if (IsConvex(polygon_.data(), n)) {
        // A convex polygon serves whole as the single piece, which spares the clipping of every
        // triangle against several.
        pieceVertices_ = polygon_;
        pieceStarts_.push_back(0);
        pieceCounts_.push_back(n);
    } else {
        Triangulate();
    }
    // Set last, so the early returns above leave IsClipping() false. The attachment is not owned
    // and must live until clipping ends, since ClipEnd(slot) reads its endSlot.
    clip_ = clip;
    return PieceCount();
}

// Cuts ears off until three vertices remain. ring_ holds the polygon indices not yet cut away, in
// order; each round emits one triangle and drops one index, so n vertices give n - 2 triangles, 5
// giving 3. Needs n of at least 3, which ClipStart checks.
void SkeletonClipping::Triangulate() {
    const float* v = polygon_.data();
    const int32_t n = int32_t(polygon_.size() / 2);
    ring_.resize(size_t(n));
    for (int32_t i = 0; i < n; ++i) ring_[size_t(i)] = i;
    auto emit = [&](int32_t a, int32_t b, int32_t c) {
        // The start counts vertices, not floats, and has to be taken before the corners are
        // appended; Piece doubles it again.
        pieceStarts_.push_back(int32_t(pieceVertices_.size() / 2));
        pieceCounts_.push_back(3);
        for (int32_t k : {a, b, c}) {
            pieceVertices_.push_back(v[2 * k]);
            pieceVertices_.push_back(v[2 * k + 1]);
        }
    };
    size_t at = 0;
    while (ring_.size() > 3) {
        const size_t size = ring_.size();
        bool found = false;
        for (size_t tries = 0; tries < size && !found; ++tries) {
            // Tries each corner of the ring at most once, beginning where the last cut was made.
            const size_t i = (at + tries) % size;
            const int32_t p = ring_[(i + size - 1) % size], c = ring_[i], q = ring_[(i + 1) % size];
            const float* pa = v + 2 * p;
            const float* ca = v + 2 * c;
            const float* qa = v + 2 * q;
            // A reflex or straight corner is no ear.
            if (Cross(pa[0], pa[1], ca[0], ca[1], qa[0], qa[1]) <= 0) continue;
            // An ear holds none of the other vertices; only reflex ones can
            // lie in it.
            bool holds = false;
            for (size_t k = 0; k < size && !holds; ++k) {
                const int32_t r = ring_[k];
                if (r == p || r == c || r == q) continue;
                const int32_t rp = ring_[(k + size - 1) % size], rq = ring_[(k + 1) % size];
                // Skips strictly convex vertices. A straight one, with product 0, is still tested.
                if (Cross(v[2 * rp], v[2 * rp + 1], v[2 * r], v[2 * r + 1], v[2 * rq], v[2 * rq + 1]) > 0) continue;
                // The border counts, so a vertex that just touches the candidate triangle blocks
                // it as well.
                holds = InTriangle(pa, ca, qa, v[2 * r], v[2 * r + 1]);
            }
            if (holds) continue;
            emit(p, c, q);
            ring_.erase(ring_.begin() + long(i));
            // After the erase, i names the vertex that followed the cut one. If the last entry was
            // cut, i equals the new size, and the modulo above brings it back to 0.
            at = i;
            found = true;
        }
        // A polygon that crosses itself may have no ear left: cut one
        // corner anyway so that the cutting ends.
        if (!found) {
            // at may equal the ring's size after a cut at its end, hence the modulo.
            const size_t i = at % size;
            emit(ring_[(i + size - 1) % size], ring_[i], ring_[(i + 1) % size]);
            ring_.erase(ring_.begin() + long(i));
        }
    }
    emit(ring_[0], ring_[1], ring_[2]);
}

void SkeletonClipping::ClipEnd(const Slot& slot) {
    // Without the null test, a slot met while nothing clips would read through a null attachment.
    // Other slots than the end slot leave clipping in force.
    if (clip_ != nullptr && clip_->endSlot == slot.data.index) ClipEnd();
}

void SkeletonClipping::ClipEnd() {
    clip_ = nullptr;
    // Emptying the pieces makes PieceCount() 0, so ClipTriangles then yields no triangles. Callers
    // should ask IsClipping() before using it.
    pieceVertices_.clear();
    pieceStarts_.clear();
    pieceCounts_.clear();
}

const float* SkeletonClipping::Piece(int32_t index, int32_t* vertexCount) const {
    *vertexCount = pieceCounts_[size_t(index)];
    // Points into pieceVertices_, so it holds only until the next ClipStart or ClipEnd changes
    // that vector. The index is not checked.
    return pieceVertices_.data() + 2 * size_t(pieceStarts_[size_t(index)]);
}

void SkeletonClipping::ClipAgainst(const float* piece, int32_t pieceVertices) {
    // Sutherland and Hodgman: the polygon cut by each edge's half plane in
    // turn (left of the counter-clockwise edge, the edge itself included).
    for (int32_t e = 0; e < pieceVertices && !work_.empty(); ++e) {
        const float ax = piece[2 * e], ay = piece[2 * e + 1];
        const float bx = piece[2 * ((e + 1) % pieceVertices)], by = piece[2 * ((e + 1) % pieceVertices) + 1];
        // scratch_ collects what this edge leaves of work_; the next edge then cuts that result.
        scratch_.clear();
        const size_t n = work_.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            const float px = work_[2 * i], py = work_[2 * i + 1], qx = work_[2 * j], qy = work_[2 * j + 1];
            // The sign gives the side of the edge; the size is in proportion to the distance from
            // it, which the cut below uses.
            const float sp = Cross(ax, ay, bx, by, px, py), sq = Cross(ax, ay, bx, by, qx, qy);
            if (sp >= 0) {
                scratch_.push_back(px);
                scratch_.push_back(py);
            }
            // The side from p to q crosses the edge's line, so the crossing point joins the
            // result. With sp 1 and sq -3, t is 1/4, a quarter of the way from p to q.
            if ((sp >= 0) != (sq >= 0) && sp != sq) {
                const float t = sp / (sp - sq);
                scratch_.push_back(px + (qx - px) * t);
                scratch_.push_back(py + (qy - py) * t);
            }
        }
        // Swapping rather than copying keeps both buffers' memory for the next edge.
        std::swap(work_, scratch_);
    }
}

void SkeletonClipping::ClipTriangles(const float* vertices, int32_t vertexCount, const int32_t* indices,
                                     int32_t indexCount, const float* uvs) {
    // The old results go first, so with no piece in force or no usable triangle all three come out
    // empty.
    clippedVertices_.clear();
    clippedUVs_.clear();
    clippedTriangles_.clear();
    for (int32_t t = 0; t + 2 < indexCount; t += 3) {
        const int32_t i0 = indices[t], i1 = indices[t + 1], i2 = indices[t + 2];
        // Checked before any vertex or texture coordinate is read through the indices.
        if (std::min({i0, i1, i2}) < 0 || std::max({i0, i1, i2}) >= vertexCount) continue;
        const float x1 = vertices[2 * i0], y1 = vertices[2 * i0 + 1];
        const float x2 = vertices[2 * i1], y2 = vertices[2 * i1 + 1];
        const float x3 = vertices[2 * i2], y3 = vertices[2 * i2 + 1];
        // The common denominator of the weights below, twice the triangle's signed area. It is the
        // same for every piece, and its sign cancels out, so triangles of either winding work.
        const float d = (y2 - y3) * (x1 - x3) + (x3 - x2) * (y1 - y3);
        for (int32_t p = 0; p < PieceCount(); ++p) {
            int32_t pieceCount = 0;
            const float* piece = Piece(p, &pieceCount);
            // ClipAgainst overwrites work_, so each piece starts again from the whole triangle.
            work_.assign({x1, y1, x2, y2, x3, y3});
            ClipAgainst(piece, pieceCount);
            const int32_t n = int32_t(work_.size() / 2);
            if (n < 3) continue;
            // Indices in the output count from the first vertex this piece adds, after those of
            // earlier pieces and triangles.
            const int32_t base = int32_t(clippedVertices_.size() / 2);
            for (int32_t k = 0; k < n; ++k) {
                const float px = work_[size_t(2 * k)], py = work_[size_t(2 * k + 1)];
                // Barycentric weights of the point in the original triangle
                // (a triangle of no area takes its first corner's).
                float a = 1, b = 0;
                if (d != 0) {
                    // For the triangle (0,0), (4,0), (0,4) and the point (1,1), d is 16, a is (-4
                    // + 12) / 16 = 0.5, b is 4 / 16 = 0.25, and c is left with 0.25.
                    a = ((y2 - y3) * (px - x3) + (x3 - x2) * (py - y3)) / d;
                    b = ((y3 - y1) * (px - x3) + (x1 - x3) * (py - y3)) / d;
                }
                const float c = 1 - a - b;
                clippedVertices_.push_back(px);
                clippedVertices_.push_back(py);
                // One u, v pair goes in for each x, y pair, so the same index serves both vectors.
                clippedUVs_.push_back(a * uvs[2 * i0] + b * uvs[2 * i1] + c * uvs[2 * i2]);
                clippedUVs_.push_back(a * uvs[2 * i0 + 1] + b * uvs[2 * i1 + 1] + c * uvs[2 * i2 + 1]);
            }
            // A triangle cut by a convex piece stays convex, so a fan from its first vertex covers
            // it. With base 10 and n 5 the triangles are 10 11 12, 10 12 13 and 10 13 14.
            for (int32_t k = 1; k + 1 < n; ++k) {
                clippedTriangles_.push_back(base);
                clippedTriangles_.push_back(base + k);
                clippedTriangles_.push_back(base + k + 1);
            }
        }
    }
}

}  // namespace skel
