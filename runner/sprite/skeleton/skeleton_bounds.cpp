// Bounding polygons of a posed skeleton and their hit tests.
#include "runner/sprite/skeleton/skeleton_bounds.h"

#include <algorithm>

#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"

namespace skel {
namespace {

// Twice the signed area of (a, b, c): above 0 when c lies left of a to b.
double Cross(double ax, double ay, double bx, double by, double cx, double cy) {
    return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Takes the two ends in either order and counts both as inside.
bool Between(double a, double b, double v) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Whether segments p1-p2 and p3-p4 meet (touching and overlapping count).
bool SegmentsMeet(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    // d1 and d2 tell on which side of the line p3-p4 the ends p1 and p2 lie; d3 and d4 do the same
    // for p3 and p4 against the line p1-p2.
    const double d1 = Cross(x3, y3, x4, y4, x1, y1), d2 = Cross(x3, y3, x4, y4, x2, y2);
    const double d3 = Cross(x1, y1, x2, y2, x3, y3), d4 = Cross(x1, y1, x2, y2, x4, y4);
    // A proper crossing: each segment's ends lie strictly on opposite sides of the other. For
    // (0,0)-(2,2) and (0,2)-(2,0), d1 and d2 are -4 and 4, d3 and d4 are 4 and -4.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    // An end on the other segment's line and within its extent.
    if (d1 == 0 && Between(x3, x4, x1) && Between(y3, y4, y1)) return true;
    if (d2 == 0 && Between(x3, x4, x2) && Between(y3, y4, y2)) return true;
    if (d3 == 0 && Between(x1, x2, x3) && Between(y1, y2, y3)) return true;
    if (d4 == 0 && Between(x1, x2, x4) && Between(y1, y2, y4)) return true;
    // Segments on one line but apart end here: (0,0)-(1,0) and (2,0)-(3,0) give four zeros, yet no
    // end lies within the other's extent.
    return false;
}

}  // namespace

void SkeletonBounds::Update(const Skeleton& skeleton, bool updateBox) {
    count_ = 0;
    for (const Slot* slot : skeleton.slots) {
        const Attachment* a = slot->GetAttachment();
        if (a == nullptr || a->Type() != AttachmentType::BoundingBox) continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(a);
        // Both vectors grow together, so one index serves a polygon and its attachment. The
        // reference below is taken after the growth, which may move the elements.
        if (size_t(count_) == polygons_.size()) {
            polygons_.emplace_back();
            attachments_.push_back(nullptr);
        }
        BoundsPolygon& polygon = polygons_[size_t(count_)];
        // ComputeWorldVertices writes through a bare pointer, so the room must be there first. The
        // length counts floats, two per vertex.
        polygon.vertices.resize(size_t(box->worldVerticesLength));
        box->ComputeWorldVertices(*slot, skeleton, polygon.vertices.data());
        attachments_[size_t(count_)] = box;
        ++count_;
    }
    // Without updateBox the box keeps its values from before and may no longer match the polygons.
    if (!updateBox) return;
    // RecomputeBox leaves the box alone when it meets no vertex, so these zeros are the result for
    // a skeleton without bounding boxes.
    minX = minY = maxX = maxY = 0;
    RecomputeBox();
}

void SkeletonBounds::RecomputeBox() {
    bool first = true;
    for (int32_t p = 0; p < count_; ++p) {
        const KitVector<float>& v = polygons_[size_t(p)].vertices;
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            // The first vertex seeds both ends of the box; starting from 0 would stretch it to the
            // origin. (3,4) and (5,1) give x 3 to 5 and y 1 to 4.
            if (first) {
                minX = maxX = v[i];
                minY = maxY = v[i + 1];
                first = false;
                continue;
            }
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxY = std::max(maxY, v[i + 1]);
        }
    }
}

bool SkeletonBounds::PolygonContainsPoint(const BoundsPolygon& polygon, float x, float y) {
    const float* v = polygon.vertices.data();
    const int32_t n = polygon.VertexCount();
    bool inside = false;
    // j trails i and starts at the last vertex, so the closing edge is tested first. With no
    // vertices the body does not run.
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
        // An edge counts when it spans the point's height (half open, so
        // a vertex on that height counts once), crossing left of the point.
        if ((yi < y && yj >= y) || (yj < y && yi >= y)) {
            // The test above rules out level edges, so yj - yi is not 0. For the square 0 to 2 and
            // the point (1,1), the left edge crosses at x 0 and flips the flag, the right one at 2
            // does not: inside.
            if (xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
        }
    }
    return inside;
}

bool SkeletonBounds::PolygonIntersectsSegment(const BoundsPolygon& polygon, float x1, float y1, float x2, float y2) {
    const float* v = polygon.vertices.data();
    const int32_t n = polygon.VertexCount();
    for (int32_t i = 0, j = n - 1; i < n; j = i++) {
        if (SegmentsMeet(x1, y1, x2, y2, v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1])) return true;
    }
    // A segment wholly inside the polygon touches no edge and gives false.
    return false;
}

int32_t SkeletonBounds::ContainsPoint(float x, float y) const {
    // Stops at count_, not at the vector's size: entries beyond it are left from an earlier
    // Update.
    for (int32_t p = 0; p < count_; ++p) {
        if (PolygonContainsPoint(polygons_[size_t(p)], x, y)) return p;
    }
    return -1;
}

int32_t SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (int32_t p = 0; p < count_; ++p) {
        if (PolygonIntersectsSegment(polygons_[size_t(p)], x1, y1, x2, y2)) return p;
    }
    return -1;
}

}  // namespace skel
