// A skeleton's collision shape at work: the box of an instance whose mask
// is a skeleton, its bounding polygons tested against points, segments,
// rectangles, ellipses, another skeleton and a sprite's mask, and the
// bounds queries of the built-ins. Each test poses first; the pose may run
// game code, so the record is kept busy and a record released meanwhile
// answers no hit.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/instance.h"
#include "runner/sprite/drawing_instance.h"
#include "runner/sprite/skeleton/attachment.h"
#include "runner/sprite/skeleton/skeleton.h"
#include "runner/sprite/skeleton/skeleton_bounds.h"
#include "runner/sprite/skeleton_instance.h"
#include "runner/sprite/sprite.h"

namespace {

// Below this many degrees an ellipse test skips the unrotated box check.
constexpr float kTurnedDegrees = 0.0001f;

// A float truncated to an int, held inside the int range (NaN is 0).
int32_t Truncated(float value) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it,
    // so it is caught first by being unequal to itself.
    if (!(value == value)) return 0;
    if (value <= -2147483648.0f) return INT32_MIN;
    // The literal rounds to 2147483648 as a float, so the largest value that gets to the cast is
    // 2147483520, which an int32_t holds.
    if (value >= 2147483647.0f) return INT32_MAX;
    return int32_t(value);
}

bool HasPolygons(const SkeletonInstance& record) {
    return record.rotatedBounds != nullptr && record.rotatedBounds->PolygonCount() > 0;
}

// Poses the record for a test (no instance, no sprite); false when the pose
// released it or it has no bounds to test.
bool Posed(SkeletonInstance& record, const SkeletonBusy& busy, float frame, float xscale, float yscale,
           float angle) {
    // Call this with the busy hold already taken: the pose may release the record, and the hold is
    // what lets the next line still ask about it.
    record.Pose(frame, xscale, yscale, angle, nullptr, nullptr);
    return !busy.Released() && record.rotatedBounds != nullptr;
}

}  // namespace

// Writes left, top, right, bottom in room coordinates, and leaves box untouched when it returns
// false. With x = 100 and posed bounds from -16 to 16, box[0] is 84 and box[2] is 116. Unlike the
// collision tests it poses with the sprite of the drawing instance, when there is one.
bool SkeletonInstance::GetBoundingBox(float* box, float frame, float x, float y, float xscale, float yscale,
                                      float poseAngle) {
    SkeletonBusy busy(this);
    const CSprite* sprite = g_DrawingInstance != nullptr ? Sprite_Get(g_DrawingInstance->spriteIndex) : nullptr;
    Pose(frame, xscale, yscale, poseAngle, nullptr, sprite);
    if (busy.Released() || !HasPolygons(*this)) return false;
    box[0] = x + rotatedBounds->minX;
    box[1] = y + rotatedBounds->minY;
    box[2] = x + rotatedBounds->maxX;
    box[3] = y + rotatedBounds->maxY;
    return true;
}

bool SkeletonInstance::CollidePoint(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                    float px, float py) {
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    // The posed polygons are relative to the draw position, so the point is moved into their space
    // and they stay put: px = 110 with x = 100 tests at 10. A result of 0 or more is a hit.
    return rotatedBounds->ContainsPoint(px - x, py - y) >= 0;
}

bool SkeletonInstance::CollideLine(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                   float x1, float y1, float x2, float y2) {
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    return rotatedBounds->IntersectsSegment(x1 - x, y1 - y, x2 - x, y2 - y) >= 0;
}

bool SkeletonInstance::CollideRectangle(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                        float x1, float y1, float x2, float y2) {
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    x1 -= x;
    x2 -= x;
    y1 -= y;
    y2 -= y;
    // The diagonal comes first, then the four sides. A small polygon inside the rectangle can lie
    // across the diagonal while meeting none of the sides, and would be missed without it.
    const float segments[5][4] = {
        {x1, y1, x2, y2}, {x1, y1, x2, y1}, {x2, y1, x2, y2}, {x2, y2, x1, y2}, {x1, y2, x1, y1}};
    for (const auto& s : segments) {
        if (rotatedBounds->IntersectsSegment(s[0], s[1], s[2], s[3]) >= 0) return true;
    }
    return false;
}

// Scans the whole-number points where the ellipse's box overlaps the posed bounds, and hits on the
// first one inside both the ellipse and a polygon. The scan works relative to the draw position,
// which is why x and y are taken off the ellipse's edges and centre.
bool SkeletonInstance::CollideEllipse(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                      float left, float top, float right, float bottom) {
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    const skel::SkeletonBounds& b = *rotatedBounds;
    const float cx = (left + right) * 0.5f - x, cy = (top + bottom) * 0.5f - y;
    const float rx = (right - left) * 0.5f, ry = (bottom - top) * 0.5f;
    // With the ellipse's left edge at 40 and maxX at 16, l is 40 and r is 16, so the scan below
    // does not run at all.
    const int32_t l = Truncated(std::max(b.minX, left - x)), r = Truncated(std::min(b.maxX, right - x));
    const int32_t t = Truncated(std::max(b.minY, top - y)), btm = Truncated(std::min(b.maxY, bottom - y));
    // Written as a negation so that a NaN angle counts as turned.
    const bool turned = !(std::fabs(poseAngle) < kTurnedDegrees);
    const double a = double(poseAngle) * 3.14159265358979323846 / 180.0;
    const float ca = float(std::cos(a)), sa = float(std::sin(a));
    // The counters are 64-bit because Truncated can return INT32_MAX, and a 32-bit counter could
    // not step past that to end the loop.
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= btm; ++j) {
            const float fi = float(i), fj = float(j);
            const float nx = (fi - cx) / rx, ny = (fj - cy) / ry;
            // With the centre at 0, rx = 10 and ry = 5, the point (6, 3) gives 0.36 + 0.36 = 0.72
            // and stays, while (8, 4) gives 1.28 and is skipped.
            if (nx * nx + ny * ny > 1.0f) continue;
            if (turned && bounds != nullptr) {
                // Undoes the turn of the pose, so the point can be held against the unrotated box.
                // At 90 degrees the point (0, -10) goes back to (10, 0).
                const float ui = ca * fi - sa * fj, uj = sa * fi + ca * fj;
                if (ui < bounds->minX || ui > bounds->maxX || uj < bounds->minY || uj > bounds->maxY) continue;
            }
            if (b.ContainsPoint(fi, fj) >= 0) return true;
        }
    }
    return false;
}

bool SkeletonInstance::CollideSkeleton(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                       SkeletonInstance* other, float otherFrame, float otherX, float otherY,
                                       float otherXScale, float otherYScale, float otherAngle) {
    if (other == nullptr) return false;
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    SkeletonBusy otherBusy(other);
    other->Pose(otherFrame, otherXScale, otherYScale, otherAngle, nullptr, nullptr);
    // Both records are checked again because the second pose may also run game code, which can
    // release either of them or change the bounds found by the first check.
    if (otherBusy.Released() || busy.Released() || other->rotatedBounds == nullptr || rotatedBounds == nullptr) {
        return false;
    }
    // Shifts the other skeleton's vertices into this one's space. With x = 100 and otherX = 130,
    // dx is 30, and a vertex at -20 is tested at 10.
    const float dx = otherX - x, dy = otherY - y;
    const skel::SkeletonBounds& theirs = *other->rotatedBounds;
    for (int32_t p = 0; p < theirs.PolygonCount(); ++p) {
        const skel::BoundsPolygon& polygon = theirs.Polygon(p);
        const int32_t n = polygon.VertexCount();
        for (int32_t i = 0; i < n; ++i) {
            // Wraps round so the last vertex joins the first: with four vertices, the edge from 3
            // goes to 0.
            const int32_t k = (i + 1) % n;
            if (rotatedBounds->IntersectsSegment(polygon.vertices[2 * i] + dx, polygon.vertices[2 * i + 1] + dy,
                                                 polygon.vertices[2 * k] + dx,
                                                 polygon.vertices[2 * k + 1] + dy) >= 0) {
                return true;
            }
        }
    }
    return false;
}

// Scans the whole room pixels shared by the posed bounds and otherBox, which is left, top, right,
// bottom in room coordinates. A pixel hits when it is set in the other sprite's mask and also lies
// in one of the polygons.
bool SkeletonInstance::CollideMask(float frame, float x, float y, float xscale, float yscale, float poseAngle,
                                   const CSprite* other, const float* otherBox, int32_t otherFrame, float otherX,
                                   float otherY, float otherXScale, float otherYScale, float otherAngle) {
    SkeletonBusy busy(this);
    if (!Posed(*this, busy, frame, xscale, yscale, poseAngle)) return false;
    if (other == nullptr || other->frameCount <= 0) return false;
    const SpriteMaskRef mask = other->GetMaskData(otherFrame);
    const skel::SkeletonBounds& b = *rotatedBounds;
    const int32_t l = Truncated(std::max(x + b.minX, otherBox[0])), r = Truncated(std::min(x + b.maxX, otherBox[2]));
    const int32_t t = Truncated(std::max(y + b.minY, otherBox[1])), btm = Truncated(std::min(y + b.maxY, otherBox[3]));
    // With no rows to test, this saves stepping through the columns for nothing.
    if (t > btm) return false;
    const float theta = -otherAngle * 0.017453292f;
    const float st = std::sin(theta), ct = std::cos(theta);
    const float ox = float(other->originX), oy = float(other->originY);
    for (int64_t i = l; i <= r; ++i) {
        for (int64_t j = t; j <= btm; ++j) {
            const float di = float(i) - otherX, dj = float(j) - otherY;
            // Takes the room pixel back into mask coordinates: undo the turn, then the scale, then
            // add the origin. With an angle of 90, scales of 1 and an origin of (8, 8), a pixel 10
            // above the other's position lands at (18, 8).
            const float mx = (dj * st + di * ct) / otherXScale + ox;
            const float my = (dj * ct - di * st) / otherYScale + oy;
            if (!other->PointInMask(mx, my, mask, otherXScale, otherYScale, false)) continue;
            if (b.ContainsPoint(float(i) - x, float(j) - y) >= 0) return true;
        }
    }
    return false;
}

// True means only that a bounds object exists. Without polygons the four outputs are not written,
// so callers must give them values beforehand.
bool SkeletonInstance::GetMinMax(float* minX, float* minY, float* maxX, float* maxY) {
    if (rotatedBounds == nullptr) return false;
    UpdateBounds();
    if (rotatedBounds->PolygonCount() > 0) {
        *minX = rotatedBounds->minX;
        *minY = rotatedBounds->minY;
        *maxX = rotatedBounds->maxX;
        *maxY = rotatedBounds->maxY;
    }
    return true;
}

int32_t SkeletonInstance::GetNumBounds() {
    UpdateBounds();
    return rotatedBounds != nullptr ? rotatedBounds->PolygonCount() : 0;
}

// name and vertexCount must not be null; vertices may be. The coordinates come as x, y pairs, so a
// vertexCount of 4 goes with 8 floats.
bool SkeletonInstance::GetBounds(int32_t index, std::string* name, int32_t* vertexCount,
                                 std::vector<float>* vertices) {
    if (index < 0 || rotatedBounds == nullptr) return false;
    UpdateBounds();
    // The upper limit is checked only after UpdateBounds, since the update can change how many
    // polygons there are.
    if (index >= rotatedBounds->PolygonCount()) return false;
    const skel::BoundingBoxAttachment* box = rotatedBounds->BoundingBox(index);
    const skel::BoundsPolygon& polygon = rotatedBounds->Polygon(index);
    *name = box != nullptr ? std::string(box->Name()) : std::string();
    *vertexCount = polygon.VertexCount();
    if (vertices != nullptr) vertices->assign(polygon.vertices.begin(), polygon.vertices.end());
    return true;
}
