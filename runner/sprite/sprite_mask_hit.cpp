// The per-pixel tests of an instance's collision mask against a point, a
// segment, a rectangle, an ellipse or another instance's mask, in the
// current family (pixel centres) and the legacy one (whole pixels). Sample
// ranges are computed in double precision and clamped to the boxes
// involved, so coordinates far from the room neither overflow an integer nor
// stall a float loop. Every walk stops at the first solid pixel.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "runner/core/value_ops.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_mask_sampling.h"

using namespace mask_sampling;

// Masks built at run time take precedence over those from the data, and their number replaces
// dataMaskCount rather than adding to it. The tests below ask this first and report no hit at
// zero, so GetMaskData is not called on a sprite without masks.
int32_t CSprite::MaskCount() const {
    if (!runtimeMasks.empty()) return int32_t(runtimeMasks.size());
    return dataMasks != nullptr ? dataMaskCount : 0;
}

bool CSprite::MaskHitPoint(const MaskInstance& self, float px, float py) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    const FrameMapping map(*this, self, self.x, self.y, !NearlyUnrotated(self.angle));
    float u = 0, v = 0;
    map.Map(px, py, &u, &v);
    return PointInMask(u, v, mask, self.xscale, self.yscale, true);
}

// Samples the segment once per unit along its longer axis, cut to the instance's box on that axis
// only. The other coordinate comes from the slope and is not checked against the box.
bool CSprite::MaskHitLine(const MaskInstance& self, float x1, float y1, float x2, float y2) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    // A frame without mask bytes counts as a hit at once. This happens before the segment is
    // compared with self.bbox, so a true result here does not show that the two meet.
    if (mask.bytes == nullptr) return true;
    if (x1 == x2 && y1 == y2) {
        // One point, against the instance position truncated toward zero.
        const FrameMapping map(*this, self, std::trunc(double(self.x)), std::trunc(double(self.y)), true);
        float u = 0, v = 0;
        map.Map(x1, y1, &u, &v);
        return PointInMask(u, v, mask, self.xscale, self.yscale, true);
    }
    const FrameMapping map(*this, self, self.x, self.y, true);
    // Stepping along the longer axis keeps the other coordinate from moving more than one unit per
    // sample, so no row or column is jumped. A tie goes to x. Equal endpoints were dealt with
    // above, so the longer axis has a nonzero length and the slope's division is sound.
    const bool alongX = std::fabs(x2 - x1) >= std::fabs(y2 - y1);
    // Endpoints ordered along the major axis: (m0, o0) the lower end.
    double m0 = alongX ? x1 : y1, o0 = alongX ? y1 : x1;
    double m1 = alongX ? x2 : y2, o1 = alongX ? y2 : x2;
    // Both coordinates of an end must move together, because the slope and the interpolation below
    // measure from (m0, o0). The segment (10, 4) to (0, 0) becomes m0 = 0, o0 = 0, m1 = 10, o1 =
    // 4, with slope 0.4.
    if (m1 < m0) {
        std::swap(m0, m1);
        std::swap(o0, o1);
    }
    const double boxLow = alongX ? self.bbox.left : self.bbox.top;
    const double boxHigh = alongX ? self.bbox.right : self.bbox.bottom;
    const double start = Clamp(std::fmax(boxLow, m0));
    const double end = Clamp(std::fmin(boxHigh, m1));
    // An end below the start means the segment misses the box along the major axis. The start
    // keeps its fraction and the step count is truncated, so a range of 2.5 to 5.2 is sampled at
    // 2.5, 3.5 and 4.5.
    if (!(end >= start)) return false;
    const double slope = (o1 - o0) / (m1 - m0);
    const int64_t steps = int64_t(end - start);
    for (int64_t k = 0; k <= steps; ++k) {
        const double t = start + double(k);
        const double other = o0 + (t - m0) * slope;
        float u = 0, v = 0;
        // Major and minor are turned back into x and y here, since the mapping expects room order.
        map.Map(alongX ? t : other, alongX ? other : t, &u, &v);
        if (PointInMask(u, v, mask, self.xscale, self.yscale, true)) return true;
    }
    return false;
}

// Visits the pixel centres shared by the box and the rectangle. An unrotated instance has its
// texel mapped once per row and then stepped, while a rotated one is mapped afresh at each centre
// because both u and v change along a row.
bool CSprite::MaskHitRectangle(const MaskInstance& self, float left, float top, float right, float bottom) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    if (mask.bytes == nullptr) return true;
    const SpriteRect area = Overlap(self.bbox, SpriteRect{left, top, right, bottom});
    const CentreRange columns = Centres(area.left, area.right);
    const CentreRange rows = Centres(area.top, area.bottom);
    const bool rotated = !UnrotatedBy(self.angle, Math_Epsilon);
    const FrameMapping map(*this, self, self.x, self.y, rotated);
    const MaskBounds bounds(*this);
    // One room pixel to the right moves u by the inverse of the scale: 0.5 texels at xscale 2, and
    // -1 at xscale -1, where the row is read backwards.
    const float step = 1.0f / self.xscale;
    for (int64_t j = 0; j < rows.count; ++j) {
        const double sy = rows.first + double(j);
        // The sample range is rounded outward, so its first or last centre can lie outside the
        // rectangle. With top at 10.7 the range starts at row 10, whose centre 10.5 is skipped
        // here. Columns get the same check below.
        if (!(sy >= top && sy <= bottom)) continue;
        float u = 0, v = 0;
        if (!rotated) map.Map(columns.first, sy, &u, &v);
        // The step of u sits in the loop header so that samples left by continue still advance it.
        // Moved into the body, it would fall behind sx after the first skipped column.
        for (int64_t i = 0; i < columns.count; ++i, u += step) {
            const double sx = columns.first + double(i);
            if (rotated) map.Map(sx, sy, &u, &v);
            if (!(sx >= left && sx <= right)) continue;
            if (!bounds.Contains(u, v)) continue;
            if (PointInMask(u, v, mask, self.xscale, self.yscale, false)) return true;
        }
    }
    return false;
}

// Looks for one pixel centre in the overlap of both boxes that is solid in both masks. Mask A is
// tried first, and the other instance is looked up only where A is solid. A frame without mask
// bytes gets no early answer here and is passed on to PointInMask.
bool CSprite::MaskHitInstance(const MaskInstance& self, const CSprite* other, const MaskInstance& them) const {
    if (other == nullptr) return false;
    // The mapping and the steps divide by these scales, so an instance flattened to zero on either
    // axis is ruled out before any of them is computed.
    if (self.xscale == 0.0f || self.yscale == 0.0f || them.xscale == 0.0f || them.yscale == 0.0f) return false;
    if (MaskCount() == 0 || other->MaskCount() == 0) return false;
    const SpriteMaskRef maskA = GetMaskData(self.frame);
    const SpriteMaskRef maskB = other->GetMaskData(them.frame);
    const SpriteRect area = Overlap(self.bbox, them.bbox);
    const CentreRange columns = Centres(area.left, area.right);
    const CentreRange rows = Centres(area.top, area.bottom);
    const bool rotatedA = !UnrotatedBy(self.angle, Math_Epsilon);
    const bool rotatedB = !UnrotatedBy(them.angle, Math_Epsilon);
    // Stepping needs both instances unrotated. If either is turned, both are mapped at each pixel,
    // the unturned one through the plain branch of its own mapping.
    const bool incremental = !rotatedA && !rotatedB;
    const FrameMapping mapA(*this, self, self.x, self.y, rotatedA);
    const FrameMapping mapB(*other, them, them.x, them.y, rotatedB);
    const MaskBounds boundsA(*this);
    const MaskBounds boundsB(*other);
    const float stepA = 1.0f / self.xscale, stepB = 1.0f / them.xscale;
    for (int64_t j = 0; j < rows.count; ++j) {
        const double sy = rows.first + double(j);
        float ua = 0, va = 0, ub = 0, vb = 0;
        if (incremental) {
            mapA.Map(columns.first, sy, &ua, &va);
            mapB.Map(columns.first, sy, &ub, &vb);
            // The other mask's row is cut to a whole texel, 12.75 to 12, while va keeps its
            // fraction. This applies to the stepped path only, as the per-pixel path passes vb on
            // untruncated.
            vb = std::trunc(vb);
        }
        for (int64_t i = 0; i < columns.count; ++i, ua += stepA, ub += stepB) {
            const double sx = columns.first + double(i);
            if (!incremental) mapA.Map(sx, sy, &ua, &va);
            if (!boundsA.Contains(ua, va) || !PointInMask(ua, va, maskA, self.xscale, self.yscale, false)) continue;
            if (!incremental) mapB.Map(sx, sy, &ub, &vb);
            if (!boundsB.Contains(ub, vb)) continue;
            if (other->PointInMask(ub, vb, maskB, them.xscale, them.yscale, false)) return true;
        }
    }
    return false;
}

// The instance position is subtracted here and the mapping is built at 0, 0, so the half added to
// reach the pixel's centre is in room units and gets rotated and scaled too. With px 10, self.x 7,
// originX 4 and scale 1, u is 3.5 + 4 = 7.5.
bool CSprite::MaskHitPointLegacy(const MaskInstance& self, int32_t px, int32_t py) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    const FrameMapping map(*this, self, 0.0, 0.0, !NearlyUnrotated(self.angle));
    float u = 0, v = 0;
    map.Map(double(px) - double(self.x) + 0.5, double(py) - double(self.y) + 0.5, &u, &v);
    return PointInMask(u, v, mask, self.xscale, self.yscale, true);
}

// Both ends of each range are included, so a rectangle with left and right both 5 still tests
// column 5, which MaskHitLineLegacy relies on. Bounds are truncated toward zero, 3.7 to 3, and
// ranges that do not meet leave the loops empty.
bool CSprite::MaskHitRectangleLegacy(const MaskInstance& self, int32_t left, int32_t top, int32_t right,
                                     int32_t bottom) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    if (mask.bytes == nullptr) return true;
    const int64_t i0 = Trunc(std::fmax(double(self.bbox.left), double(left)));
    const int64_t i1 = Trunc(std::fmin(double(self.bbox.right), double(right)));
    const int64_t j0 = Trunc(std::fmax(double(self.bbox.top), double(top)));
    const int64_t j1 = Trunc(std::fmin(double(self.bbox.bottom), double(bottom)));
    // The shortcut needs scales of exactly 1. It finds the same texel as the mapping would, offset
    // plus origin, but calls PointInMask with false as its last argument where the mapped path
    // passes true.
    const bool plain = self.xscale == 1.0f && self.yscale == 1.0f && NearlyUnrotated(self.angle);
    const FrameMapping map(*this, self, 0.0, 0.0, !NearlyUnrotated(self.angle));
    for (int64_t j = j0; j <= j1; ++j) {
        for (int64_t i = i0; i <= i1; ++i) {
            const double dx = double(i) - double(self.x) + 0.5, dy = double(j) - double(self.y) + 0.5;
            if (plain) {
                if (PointInMask(float(dx) + float(originX), float(dy) + float(originY), mask, 1.0f, 1.0f, false)) {
                    return true;
                }
                continue;
            }
            float u = 0, v = 0;
            map.Map(dx, dy, &u, &v);
            if (PointInMask(u, v, mask, self.xscale, self.yscale, true)) return true;
        }
    }
    return false;
}

// Slanted segments are walked one whole pixel at a time along the longer axis. A vertical or
// horizontal one is handed on as a rectangle one pixel thick, which also leaves both differences
// nonzero for the slope below.
bool CSprite::MaskHitLineLegacy(const MaskInstance& self, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    if (MaskCount() < 1) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    if (mask.bytes == nullptr) return true;
    if (x1 == x2 || y1 == y2) {
        return MaskHitRectangleLegacy(self, x1, std::min(y1, y2), x2, std::max(y1, y2));
    }
    // The operands are widened before subtracting because the distance between two 32-bit
    // coordinates may not fit in 32 bits. Equal lengths walk along x.
    const bool alongY = std::abs(int64_t(x2) - x1) < std::abs(int64_t(y2) - y1);
    double m0 = alongY ? y1 : x1, o0 = alongY ? x1 : y1;
    double m1 = alongY ? y2 : x2, o1 = alongY ? x2 : y2;
    if (m1 < m0) {
        std::swap(m0, m1);
        std::swap(o0, o1);
    }
    const double boxLow = alongY ? self.bbox.top : self.bbox.left;
    const double boxHigh = alongY ? self.bbox.bottom : self.bbox.right;
    const int64_t start = Trunc(std::fmax(boxLow, m0));
    const int64_t end = Trunc(std::fmin(boxHigh, m1));
    const double slope = (o1 - o0) / (m1 - m0);
    const FrameMapping map(*this, self, self.x, self.y, true);
    for (int64_t t = start; t <= end; ++t) {
        const double other = o0 + (double(t) - m0) * slope;
        // The half is added after interpolating, on both axes. On the segment (0, 0) to (4, 2), t
        // = 3 gives 1.5 on the other axis and a sample at (3.5, 2.0).
        const double sx = (alongY ? other : double(t)) + 0.5;
        const double sy = (alongY ? double(t) : other) + 0.5;
        float u = 0, v = 0;
        map.Map(sx, sy, &u, &v);
        if (PointInMask(u, v, mask, self.xscale, self.yscale, true)) return true;
    }
    return false;
}

// Works in one of two ways: whole-pixel offsets when neither instance is scaled or turned,
// otherwise a full mapping of each pixel for both. Either way a pixel must be solid in both masks,
// with self tested first.
bool CSprite::MaskHitInstanceLegacy(const MaskInstance& self, const CSprite* other, const MaskInstance& them) const {
    if (other == nullptr || MaskCount() <= 0 || other->MaskCount() <= 0) return false;
    if (self.xscale == 0.0f || self.yscale == 0.0f || them.xscale == 0.0f || them.yscale == 0.0f) return false;
    const SpriteMaskRef maskA = GetMaskData(self.frame);
    const SpriteMaskRef maskB = other->GetMaskData(them.frame);
    const SpriteRect area = Overlap(self.bbox, them.bbox);
    const int64_t i0 = Trunc(area.left), i1 = Trunc(area.right);
    const int64_t j0 = Trunc(area.top), j1 = Trunc(area.bottom);
    const double eps = Math_Epsilon;
    auto nearOne = [eps](float scale) { return std::fabs(double(scale) - 1.0) <= eps; };
    const bool unscaled = nearOne(self.xscale) && nearOne(self.yscale) && nearOne(them.xscale) && nearOne(them.yscale);
    const bool rotated = !UnrotatedBy(self.angle, eps) || !UnrotatedBy(them.angle, eps);

    // With the scales at 1 a texel is just the pixel plus a fixed offset. For originX 8 and self.x
    // 102.5, the position rounds to 102 and the offset is -94, so pixel 100 reads texel 6.
    if (unscaled && !rotated) {
        // Integer offsets after rounding both positions (ties to even).
        const double ax = double(originX) - std::nearbyint(double(self.x));
        const double ay = double(originY) - std::nearbyint(double(self.y));
        const double bx = double(other->originX) - std::nearbyint(double(them.x));
        const double by = double(other->originY) - std::nearbyint(double(them.y));
        for (int64_t j = j0; j <= j1; ++j) {
            for (int64_t i = i0; i <= i1; ++i) {
                if (!PointInMask(float(double(i) + ax), float(double(j) + ay), maskA, 1.0f, 1.0f, false)) continue;
                if (other->PointInMask(float(double(i) + bx), float(double(j) + by), maskB, 1.0f, 1.0f, false)) {
                    return true;
                }
            }
        }
        return false;
    }
    // Negatively scaled axes stand one pixel further back.
    const double xa = double(self.x) - (self.xscale < 0.0f ? 1.0 : 0.0);
    // For example, at xscale -1, x 10 and origin 0 the mirrored image covers pixels 9, 8 and so
    // on. Moving the position back to 9 makes pixel 9 read texel 0 and pixel 8 read texel 1.
    const double ya = double(self.y) - (self.yscale < 0.0f ? 1.0 : 0.0);
    const double xb = double(them.x) - (them.xscale < 0.0f ? 1.0 : 0.0);
    const double yb = double(them.y) - (them.yscale < 0.0f ? 1.0 : 0.0);
    const FrameMapping mapA(*this, self, xa, ya, rotated);
    const FrameMapping mapB(*other, them, xb, yb, rotated);
    for (int64_t j = j0; j <= j1; ++j) {
        for (int64_t i = i0; i <= i1; ++i) {
            float ua = 0, va = 0, ub = 0, vb = 0;
            mapA.Map(double(i), double(j), &ua, &va);
            // Turning can carry a pixel of the box overlap outside the frame, so rotated samples
            // are held to the frame's size before the lookup. Unrotated samples go to PointInMask
            // without this check.
            if (rotated && !(ua >= 0.0f && ua < float(width) && va >= 0.0f && va < float(height))) continue;
            if (!PointInMask(ua, va, maskA, self.xscale, self.yscale, false)) continue;
            mapB.Map(double(i), double(j), &ub, &vb);
            if (rotated &&
                !(ub >= 0.0f && ub < float(other->width) && vb >= 0.0f && vb < float(other->height))) {
                continue;
            }
            if (other->PointInMask(ub, vb, maskB, them.xscale, them.yscale, false)) return true;
        }
    }
    return false;
}

// A pixel counts when its whole coordinates, not its centre, satisfy the ellipse equation. From
// left 0 to right 10 the centre is 5 and the radius 5, so on the middle row pixel 0 gives exactly
// 1 and is still inside.
bool CSprite::MaskHitEllipse(const MaskInstance& self, float left, float top, float right, float bottom) const {
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(self.frame);
    if (mask.bytes == nullptr) return true;
    const double cx = (double(left) + double(right)) / 2.0, cy = (double(top) + double(bottom)) / 2.0;
    const double rx = (double(right) - double(left)) / 2.0, ry = (double(bottom) - double(top)) / 2.0;
    const SpriteRect area = Overlap(self.bbox, SpriteRect{left, top, right, bottom});
    const int64_t i0 = Trunc(area.left), i1 = Trunc(area.right);
    const int64_t j0 = Trunc(area.top), j1 = Trunc(area.bottom);
    const bool plain = self.xscale == 1.0f && self.yscale == 1.0f && NearlyUnrotated(self.angle);
    const FrameMapping map(*this, self, 0.0, 0.0, !NearlyUnrotated(self.angle));
    for (int64_t j = j0; j <= j1; ++j) {
        const double ny = (double(j) - cy) / ry;
        for (int64_t i = i0; i <= i1; ++i) {
            const double nx = (double(i) - cx) / rx;
            // A zero radius makes the quotient infinite or NaN. The negated comparison rejects
            // both, so an ellipse without width or height hits nothing.
            if (!(nx * nx + ny * ny <= 1.0)) continue;
            if (plain) {
                const double u = double(originX) + double(i) - double(self.x);
                const double v = double(originY) + double(j) - double(self.y);
                if (PointInMask(float(u), float(v), mask, 1.0f, 1.0f, false)) return true;
                continue;
            }
            float u = 0, v = 0;
            map.Map(double(i) - double(self.x) + 0.5, double(j) - double(self.y) + 0.5, &u, &v);
            if (PointInMask(u, v, mask, self.xscale, self.yscale, true)) return true;
        }
    }
    return false;
}
