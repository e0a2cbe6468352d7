// What the per-pixel mask tests share: clamped sample bounds, the
// frame-local mapping of an instance, the mask bounds a sample must fall
// inside, box overlaps and pixel-centre sample ranges. Internal to the
// sprite area's mask tests.
#pragma once

#include <cmath>
#include <cstdint>

#include "runner/sprite/sprite.h"

namespace mask_sampling {

constexpr float kPi = 3.1415927f;
// The angle below which the point, legacy rectangle and ellipse tests take
// an instance as unrotated.
constexpr float kUnrotated = 0.0001f;
// Sample ranges are kept inside this, far beyond any room.
constexpr double kRangeLimit = 1e12;

inline double Clamp(double value) {
    if (!(value > -kRangeLimit)) return -kRangeLimit;  // NaN too
    if (value > kRangeLimit) return kRangeLimit;
    return value;
}

// An integer sample bound: the value truncated toward zero, clamped.
inline int64_t Trunc(double value) { return int64_t(std::trunc(Clamp(value))); }

// The frame-local mapping of one instance: room position minus the
// instance position, turned by the angle (when rotated), divided by the
// scale, plus the origin.
struct FrameMapping {
    double x, y;
    float xscale, yscale;
    float xorigin, yorigin;
    bool rotated;
    float c = 1.0f, s = 0.0f;

    FrameMapping(const CSprite& sprite, const MaskInstance& in, double px, double py, bool turn)
        : x(px), y(py), xscale(in.xscale), yscale(in.yscale), xorigin(float(sprite.originX)),
          yorigin(float(sprite.originY)), rotated(turn) {
        if (rotated) {
            const float theta = in.angle * kPi / 180.0f;
            c = std::cos(theta);
            s = std::sin(theta);
        }
    }

    void Map(double sx, double sy, float* u, float* v) const {
        const float dx = float(sx - x), dy = float(sy - y);
        if (rotated) {
            *u = (dx * c - dy * s) / xscale + xorigin;
            *v = (dx * s + dy * c) / yscale + yorigin;
        } else {
            *u = dx / xscale + xorigin;
            *v = dy / yscale + yorigin;
        }
    }
};

// The frame-local bounds a current-family sample must fall inside: the
// sprite's box (right and bottom edges included as whole pixels), or the
// whole frame when nine-slice is on.
struct MaskBounds {
    float left, top, right, bottom;  // right and bottom exclusive

    // clampToFrame keeps the box inside 0 .. width and 0 .. height.
    explicit MaskBounds(const CSprite& sprite, bool clampToFrame = false) {
        if (sprite.nineSlice != nullptr && sprite.nineSlice->enabled) {
            left = 0.0f;
            top = 0.0f;
            right = float(sprite.width);
            bottom = float(sprite.height);
        } else {
            left = sprite.bboxLeft;
            top = sprite.bboxTop;
            right = sprite.bboxRight + 1.0f;
            bottom = sprite.bboxBottom + 1.0f;
        }
        if (clampToFrame) {
            left = std::fmax(left, 0.0f);
            top = std::fmax(top, 0.0f);
            right = std::fmin(right, float(sprite.width));
            bottom = std::fmin(bottom, float(sprite.height));
        }
    }
    bool Contains(float u, float v) const { return u >= left && u < right && v >= top && v < bottom; }
};

inline bool UnrotatedBy(float angle, double limit) { return std::fabs(double(angle)) <= limit; }
inline bool NearlyUnrotated(float angle) { return std::fabs(angle) < kUnrotated; }

// The overlap of two boxes; empty when they do not meet.
inline SpriteRect Overlap(const SpriteRect& a, const SpriteRect& b) {
    return SpriteRect{std::fmax(a.left, b.left), std::fmax(a.top, b.top), std::fmin(a.right, b.right),
                      std::fmin(a.bottom, b.bottom)};
}

// Pixel-centre sample columns of [low, high): floor(low) + 0.5, ... while
// below ceil(high); as the first column and the count.
struct CentreRange {
    double first;
    int64_t count;
};
inline CentreRange Centres(double low, double high) {
    const double start = std::floor(Clamp(low));
    const double end = std::ceil(Clamp(high));
    const int64_t count = end > start ? int64_t(end - start) : 0;
    return CentreRange{start + 0.5, count};
}

// The same columns up to and including ceil(high).
inline CentreRange CentresThrough(double low, double high) {
    const double start = std::floor(Clamp(low));
    const double end = std::ceil(Clamp(high));
    const int64_t count = end >= start ? int64_t(end - start) + 1 : 0;
    return CentreRange{start + 0.5, count};
}

}  // namespace mask_sampling
