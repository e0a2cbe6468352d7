// Skeleton bounds: the polygons of the bounding-box attachments a posed
// skeleton shows, in world coordinates, their box, and the hit tests on
// them (a point by the even-odd rule, a segment against their edges).
#pragma once

#include <cstdint>

#include "runner/sprite/skeleton/kit_memory.h"

namespace skel {

class BoundingBoxAttachment;
class Skeleton;

// One bounding polygon: x, y per vertex.
struct BoundsPolygon {
    KitVector<float> vertices;
    int32_t VertexCount() const { return int32_t(vertices.size() / 2); }
};

class SkeletonBounds : public KitObject {
public:
    // Takes the polygons of every slot showing a bounding box, in slot
    // order, from the skeleton's world transform (update that first); with
    // updateBox the box over all of them as well (0s with none).
    void Update(const Skeleton& skeleton, bool updateBox);
    // Recomputes the box from the polygons as they are now (after they were
    // changed in place); with no polygon the box stays as it was.
    void RecomputeBox();

    int32_t PolygonCount() const { return count_; }
    // The polygons and their attachments, index below PolygonCount(); the
    // vertices may be changed in place (then RecomputeBox).
    BoundsPolygon& Polygon(int32_t index) { return polygons_[size_t(index)]; }
    const BoundsPolygon& Polygon(int32_t index) const { return polygons_[size_t(index)]; }
    const BoundingBoxAttachment* BoundingBox(int32_t index) const { return attachments_[size_t(index)]; }

    // The polygon (index) that contains the point by the even-odd rule, the
    // first such, or -1.
    int32_t ContainsPoint(float x, float y) const;
    // The first polygon with an edge (the closing one included) that meets
    // the segment, or -1.
    int32_t IntersectsSegment(float x1, float y1, float x2, float y2) const;
    // The test of one polygon.
    static bool PolygonContainsPoint(const BoundsPolygon& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const BoundsPolygon& polygon, float x1, float y1, float x2, float y2);

    // The box: minimum and maximum over every vertex.
    float minX = 0, minY = 0, maxX = 0, maxY = 0;

private:
    // Kept across updates to reuse their memory; count_ are in use.
    KitVector<BoundsPolygon> polygons_;
    KitVector<const BoundingBoxAttachment*> attachments_;
    int32_t count_ = 0;
};

}  // namespace skel
