// The per-pixel tests of a tile map's tiles: room samples over one tile are
// mapped to texels of the tile's (mirrored, flipped or turned) image and
// looked up in the collision sprite's first mask. Sample ranges are clamped
// to the tile, so a shape of any size visits at most the tile's pixels.
#include <cmath>
#include <cstdint>
#include <utility>

#include "runner/core/value_ops.h"
#include "runner/debug/profiler.h"
#include "runner/sprite/background.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_mask_sampling.h"

using namespace mask_sampling;

namespace {

// A room sample of the area tests: its texel must lie inside the quad
// (minimum <= texel < maximum) and be solid.
bool SolidAt(const CSprite& sprite, const SpriteMaskRef& mask, const TilePlacement& tile, double px, double py) {
    // The range is checked before truncating, so with maxX at 16 a u of 15.9 passes and reads
    // texel 15, while 16.0 is outside.
    double u = 0, v = 0;
    Tile_TexelAt(tile, px, py, &u, &v);
    const TileQuad& q = tile.quad;
    if (!(u >= q.minX && u < q.maxX && v >= q.minY && v < q.maxY)) return false;
    // Scales of 1 are passed because the texel is already in image coordinates once Tile_TexelAt
    // has applied the placement.
    return sprite.PointInMask(float(std::trunc(u)), float(std::trunc(v)), mask, 1.0f, 1.0f, false);
}

// A room sample of the segment test: the texel may touch the quad's far
// edges, which then stand for the last texel.
bool SolidOnSegment(const CSprite& sprite, const SpriteMaskRef& mask, const TilePlacement& tile, double px,
                    double py) {
    // With maxX at 16, a sample exactly on the far edge has u = 16 and is moved to texel 15, while
    // 15.7 reaches 15 by truncation alone. Without the move, the edge would read the texel just
    // past the quad.
    double u = 0, v = 0;
    Tile_TexelAt(tile, px, py, &u, &v);
    const TileQuad& q = tile.quad;
    if (!(u >= q.minX && u <= q.maxX && v >= q.minY && v <= q.maxY)) return false;
    u = std::trunc(u);
    v = std::trunc(v);
    if (u == double(q.maxX)) u -= 1.0;
    if (v == double(q.maxY)) v -= 1.0;
    return sprite.PointInMask(float(u), float(v), mask, 1.0f, 1.0f, false);
}

}  // namespace

// Unlike MaskHitRectangle, this does not compare the centres with the rectangle again, so a partly
// covered pixel counts in full. From 10.7 to 11.2 the range rounds out to 10 and 12, and the
// centres 10.5 and 11.5 are both tested.
bool CSprite::MaskHitTileRectangle(const TilePlacement& tile, float left, float top, float right,
                                   float bottom) const {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PRECISE_COLLISION);
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(0);
    const CentreRange columns = Centres(std::fmax(left, tile.left), std::fmin(right, tile.right));
    const CentreRange rows = Centres(std::fmax(top, tile.top), std::fmin(bottom, tile.bottom));
    for (int64_t i = 0; i < columns.count; ++i) {
        for (int64_t j = 0; j < rows.count; ++j) {
            if (SolidAt(*this, mask, tile, columns.first + double(i), rows.first + double(j))) return true;
        }
    }
    return false;
}

// The ranges reach one centre further than the rectangle test's: 2 to 4 gives 2.5, 3.5 and 4.5.
// The surplus is weeded out by the ellipse equation, here 1.5 radii from the centre at 3, or by
// the quad check in SolidAt where the tile did the cutting.
bool CSprite::MaskHitTileEllipse(const TilePlacement& tile, float left, float top, float right,
                                 float bottom) const {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PRECISE_COLLISION);
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(0);
    const double cx = (double(left) + double(right)) / 2.0, cy = (double(top) + double(bottom)) / 2.0;
    const double rx = (double(right) - double(left)) / 2.0, ry = (double(bottom) - double(top)) / 2.0;
    const CentreRange columns = CentresThrough(std::fmax(left, tile.left), std::fmin(right, tile.right));
    const CentreRange rows = CentresThrough(std::fmax(top, tile.top), std::fmin(bottom, tile.bottom));
    for (int64_t i = 0; i < columns.count; ++i) {
        const double sx = columns.first + double(i);
        const double nx = (sx - cx) / rx;
        for (int64_t j = 0; j < rows.count; ++j) {
            const double sy = rows.first + double(j);
            const double ny = (sy - cy) / ry;
            // Written as a negation so that the NaN or infinity from a zero radius is rejected and
            // a flat ellipse hits nothing.
            if (!(nx * nx + ny * ny <= 1.0)) continue;
            if (SolidAt(*this, mask, tile, sx, sy)) return true;
        }
    }
    return false;
}

// Both walks include the tile's far edge, which is why they look texels up through SolidOnSegment
// and not SolidAt. A segment with equal ends is a single lookup with no clamping, leaving the quad
// check to reject a point off the tile.
bool CSprite::MaskHitTileLine(const TilePlacement& tile, float x1, float y1, float x2, float y2) const {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PRECISE_COLLISION);
    if (MaskCount() == 0) return false;
    const SpriteMaskRef mask = GetMaskData(0);
    if (x1 == x2 && y1 == y2) return SolidOnSegment(*this, mask, tile, x1, y1);
    const double dx = double(x2) - double(x1), dy = double(y2) - double(y1);
    if (std::fabs(dx) >= std::fabs(dy)) {
        const int64_t start = Trunc(std::fmax(double(tile.left), double(x1)));
        const int64_t end = Trunc(std::fmin(double(tile.right), double(x2)));
        for (int64_t x = start; x <= end; ++x) {
            // Samples stand on whole x, but y is measured from the untruncated x1 so that they
            // stay on the segment. From (2.6, 0) to (6.6, 2), x = 4 gives y = 1.4 * 2 / 4 = 0.7.
            const double y = double(y1) + (double(x) - double(x1)) * dy / dx;
            if (SolidOnSegment(*this, mask, tile, double(x), y)) return true;
        }
        return false;
    }
    // The ends are swapped as pairs so y rises from a to b. The y difference is strictly the
    // larger one in this branch, so it cannot be zero when divided by below.
    double ax = x1, ay = y1, bx = x2, by = y2;
    if (by < ay) {
        std::swap(ax, bx);
        std::swap(ay, by);
    }
    // Unlike the walk along x, this one keeps the fraction of its start: from 3.25 to 5.5 it
    // samples 3.25, 4.25 and 5.25.
    const double start = Clamp(std::fmax(double(tile.top), ay));
    const double end = Clamp(std::fmin(double(tile.bottom), by));
    if (!(end >= start)) return false;
    const int64_t steps = int64_t(end - start);
    for (int64_t k = 0; k <= steps; ++k) {
        const double y = start + double(k);
        const double x = ax + (y - ay) * (bx - ax) / (by - ay);
        if (SolidOnSegment(*this, mask, tile, x, y)) return true;
    }
    return false;
}

// The object is the tiles' collision sprite, read at frame 0, while the argument is the instance's
// sprite, read at the instance's frame. Each shared pixel centre is tested against the instance
// first, and only where that is solid against the tile.
bool CSprite::MaskHitTileInstance(const TilePlacement& tile, const CSprite& sprite,
                                  const MaskInstance& instance) const {
    ProfilerScope sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_PRECISE_COLLISION);
    if (MaskCount() == 0 || sprite.MaskCount() == 0) return false;
    const SpriteMaskRef tileMask = GetMaskData(0);
    const SpriteMaskRef ownMask = sprite.GetMaskData(instance.frame);
    const SpriteRect area = Overlap(instance.bbox, SpriteRect{tile.left, tile.top, tile.right, tile.bottom});
    const CentreRange columns = Centres(area.left, area.right);
    const CentreRange rows = Centres(area.top, area.bottom);
    const FrameMapping map(sprite, instance, instance.x, instance.y, !UnrotatedBy(instance.angle, Math_Epsilon));
    // With collisionKind 1 the sprite's box is also cut to the frame. A box from -2 to 33 on a
    // sprite 32 wide then admits u from 0 up to, but not including, 32.
    const MaskBounds bounds(sprite, sprite.collisionKind == 1);
    for (int64_t j = 0; j < rows.count; ++j) {
        const double sy = rows.first + double(j);
        for (int64_t i = 0; i < columns.count; ++i) {
            const double sx = columns.first + double(i);
            float u = 0, v = 0;
            map.Map(sx, sy, &u, &v);
            if (!bounds.Contains(u, v)) continue;
            if (!sprite.PointInMask(u, v, ownMask, instance.xscale, instance.yscale, false)) continue;
            if (SolidAt(*this, tileMask, tile, sx, sy)) return true;
        }
    }
    return false;
}
