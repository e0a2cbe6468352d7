// A rectangle turned about a point: four corners (top-left, top-right,
// bottom-right, bottom-left), tested against boxes, ellipses, segments and
// points by separating axes (the unit normals of its first two edges).
#pragma once

struct RotatedBox {
    float x[4] = {};
    float y[4] = {};

    // The rectangle (left, top)-(right, bottom) relative to (cx, cy), turned
    // by angle degrees (anticlockwise on screen) about it.
    static RotatedBox Make(float cx, float cy, float left, float top, float right, float bottom, float angle);
    // An axis-aligned rectangle with corners in any order.
    static RotatedBox Aligned(float x1, float y1, float x2, float y2);

    bool IntersectsBox(const RotatedBox& other) const;
    // The ellipse of centre (cx, cy) and radii rx, ry.
    bool IntersectsEllipse(float cx, float cy, float rx, float ry) const;
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    bool ContainsPoint(float px, float py) const;
};
