/*
 * Builds rectangles turned about a point and tests them for overlap by projecting both shapes onto
 * candidate axes. Each test gathers its axes from edge normals, reduces the shapes to spans along
 * each axis, and answers false at the first axis whose spans are apart. Nothing is shared or kept
 * between calls.
 */
#include "runner/physics/rotated_box.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

struct Axis {
    float x, y;
};

// The unit normal of the edge from (x0, y0) to (x1, y1); zero for a point.
Axis Normal(float x0, float y0, float x1, float y1) {
    const float ex = x1 - x0, ey = y1 - y0;
    const float length = std::sqrt(ex * ex + ey * ey);
    // The zero axis projects everything to 0, so it never separates two shapes; it also avoids
    // dividing by zero.
    if (!(length > 0.0f)) return Axis{0.0f, 0.0f};
    return Axis{-ey / length, ex / length};
}

struct Span {
    float low, high;
};

Span Project(const float* xs, const float* ys, int count, Axis axis) {
    // Starts from corner 0, so count must be at least 1.
    Span span{xs[0] * axis.x + ys[0] * axis.y, xs[0] * axis.x + ys[0] * axis.y};
    for (int i = 1; i < count; ++i) {
        const float p = xs[i] * axis.x + ys[i] * axis.y;
        span.low = std::min(span.low, p);
        span.high = std::max(span.high, p);
    }
    return span;
}

// Strict comparisons: spans that merely touch, such as 0..2 and 2..5, are not apart.
bool Apart(Span a, Span b) { return a.high < b.low || b.high < a.low; }

// The box's two edge normals.
void BoxAxes(const RotatedBox& box, Axis axes[2]) {
    // Two normals are enough, because opposite edges are parallel.
    axes[0] = Normal(box.x[0], box.y[0], box.x[1], box.y[1]);
    axes[1] = Normal(box.x[1], box.y[1], box.x[2], box.y[2]);
}

}  // namespace

RotatedBox RotatedBox::Make(float cx, float cy, float left, float top, float right, float bottom, float angle) {
    // Negated because y grows downwards: at 90 degrees c is 0 and s is -1, so the offset (10, 0)
    // lands at (cx, cy - 10), above the centre.
    const float t = -angle * kPi / 180.0f;
    const float c = std::cos(t), s = std::sin(t);
    const float px[4] = {left, right, right, left};
    const float py[4] = {top, top, bottom, bottom};
    RotatedBox box;
    for (int i = 0; i < 4; ++i) {
        box.x[i] = cx + c * px[i] - s * py[i];
        box.y[i] = cy + c * py[i] + s * px[i];
    }
    return box;
}

RotatedBox RotatedBox::Aligned(float x1, float y1, float x2, float y2) {
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    return Make(0.0f, 0.0f, l, t, r, b, 0.0f);
}

bool RotatedBox::IntersectsBox(const RotatedBox& other) const {
    Axis axes[4];
    BoxAxes(*this, axes);
    BoxAxes(other, axes + 2);
    for (const Axis& axis : axes) {
        if (Apart(Project(x, y, 4, axis), Project(other.x, other.y, 4, axis))) return false;
    }
    return true;
}

bool RotatedBox::IntersectsEllipse(float cx, float cy, float rx, float ry) const {
    // Squeezed along x so that the ellipse becomes a circle of radius |ry|.
    const float k = rx != 0.0f ? std::fabs(ry / rx) : 1.0f;
    const float radius = std::fabs(ry);
    RotatedBox squeezed = *this;
    for (float& v : squeezed.x) v *= k;
    const float centreX = cx * k;
    Axis axes[2];
    // Taken after the squeeze, which changes the directions of slanted edges.
    BoxAxes(squeezed, axes);
    for (const Axis& axis : axes) {
        const float centre = centreX * axis.x + cy * axis.y;
        if (Apart(Project(squeezed.x, squeezed.y, 4, axis), Span{centre - radius, centre + radius})) return false;
    }
    return true;
}

bool RotatedBox::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    Axis axes[3];
    BoxAxes(*this, axes);
    // Needed for slanted segments: (5, 0)-(0, 5) overlaps the box 0..2 by 0..2 on both box axes,
    // and only this normal separates them.
    axes[2] = Normal(x1, y1, x2, y2);
    const float sx[2] = {x1, x2}, sy[2] = {y1, y2};
    for (const Axis& axis : axes) {
        if (Apart(Project(x, y, 4, axis), Project(sx, sy, 2, axis))) return false;
    }
    return true;
}

bool RotatedBox::ContainsPoint(float px, float py) const {
    Axis axes[2];
    BoxAxes(*this, axes);
    for (const Axis& axis : axes) {
        const Span span = Project(x, y, 4, axis);
        const float p = px * axis.x + py * axis.y;
        // Points exactly on an edge count as inside.
        if (p < span.low || p > span.high) return false;
    }
    return true;
}
