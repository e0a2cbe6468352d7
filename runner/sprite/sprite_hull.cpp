// The convex outline of a sprite frame: the row ends of the visible pixels,
// an angular sort about the lowest-rightmost one, a single scan that drops
// every point not turning the right way, and the reduction that merges the
// shortest edge into its midpoint until few enough points are left. The
// arithmetic is single precision throughout, so equal inputs give equal
// outlines on every machine.
#include "runner/sprite/sprite_hull.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "runner/sprite/bitmap32.h"
#include "runner/sprite/sprite.h"

namespace {

struct SortPoint {
    float x;
    float y;
    float angle;
};

// The angle of the first point collected, above every other.
constexpr float kPivotAngle = 8.0f;
// Points level with the pivot sort after every point above it.
constexpr float kLevelAngle = -6.2831855f;

bool Visible(const uint8_t* row, int32_t column) { return row[size_t(column) * 4 + 3] != 0; }

// Per row from the bottom: the rightmost visible pixel, then the leftmost
// (once when they are the same pixel), relative to the origin.
std::vector<SortPoint> CollectRowEnds(const CBitmap32& image, int32_t originX, int32_t originY) {
    std::vector<SortPoint> points;
    const int32_t width = image.width, height = image.height;
    const auto* bytes = reinterpret_cast<const uint8_t*>(image.pixels.pixels);
    for (int32_t r = height - 1; r >= 0; --r) {
        const uint8_t* row = bytes + size_t(r) * size_t(width) * 4;
        int32_t first = 0;
        while (first < width && !Visible(row, first)) ++first;
        if (first == width) continue;
        int32_t last = width - 1;
        while (!Visible(row, last)) --last;
        const float y = float(r) - float(originY);
        if (last != first) points.push_back({float(int64_t(last) - originX), y, 0.0f});
        points.push_back({float(int64_t(first) - originX), y, 0.0f});
    }
    return points;
}

// Sorts by angle about the first point, largest first; points of equal
// angle (on one line through the pivot) keep their collected order, nearer
// rows first, so the scan keeps the farthest of them.
void SortAboutPivot(std::vector<SortPoint>* points) {
    const SortPoint pivot = points->front();
    points->front().angle = kPivotAngle;
    for (size_t i = 1; i < points->size(); ++i) {
        SortPoint& p = (*points)[i];
        const float dy = p.y - pivot.y;
        p.angle = dy != 0.0f ? std::atan2(dy, p.x - pivot.x) : kLevelAngle;
    }
    std::stable_sort(points->begin(), points->end(),
                     [](const SortPoint& a, const SortPoint& b) { return a.angle > b.angle; });
}

// One pass over the sorted points: a point that does not turn away from the
// last two kept (collinear ones included) is dropped.
std::vector<HullPoint> Scan(const std::vector<SortPoint>& sorted) {
    std::vector<HullPoint> hull;
    hull.reserve(sorted.size());
    for (const SortPoint& s : sorted) {
        while (hull.size() >= 2) {
            const HullPoint& last = hull[hull.size() - 1];
            const HullPoint& prev = hull[hull.size() - 2];
            const float a = (s.y - last.y) * (last.x - prev.x);
            const float b = (last.y - prev.y) * (s.x - last.x);
            if (a - b < 0.0f) break;
            hull.pop_back();
        }
        hull.push_back({s.x, s.y});
    }
    return hull;
}

float SquaredLength(const HullPoint& a, const HullPoint& b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

HullPoint Midpoint(const HullPoint& a, const HullPoint& b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// Merges the shortest edge (the first among equals; the last edge closes
// the outline) into its midpoint until maxPoints points are left.
void Reduce(std::vector<HullPoint>* hull, size_t maxPoints) {
    std::vector<HullPoint>& h = *hull;
    std::vector<float> lengths(h.size());
    for (size_t i = 0; i < h.size(); ++i) lengths[i] = SquaredLength(h[i], h[(i + 1) % h.size()]);
    while (h.size() > maxPoints) {
        const size_t n = h.size();
        const auto m = size_t(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
        size_t merged;
        if (m == n - 1) {
            // The closing edge: the new point takes the last place.
            h[n - 1] = Midpoint(h[n - 1], h[0]);
            h.erase(h.begin());
            lengths.erase(lengths.begin());
            merged = n - 2;
        } else {
            h[m] = Midpoint(h[m], h[m + 1]);
            h.erase(h.begin() + std::ptrdiff_t(m) + 1);
            lengths.erase(lengths.begin() + std::ptrdiff_t(m) + 1);
            merged = m;
        }
        const size_t count = h.size();
        const size_t before = (merged + count - 1) % count;
        lengths[before] = SquaredLength(h[before], h[merged]);
        lengths[merged] = SquaredLength(h[merged], h[(merged + 1) % count]);
    }
}

}  // namespace

std::vector<HullPoint> Bitmap_ConvexHull(const CBitmap32& image, int32_t originX, int32_t originY,
                                         int32_t maxPoints) {
    if (!image.valid || image.pixels.pixels == nullptr || image.width <= 0 || image.height <= 0 ||
        int64_t(image.pixels.byteSize) < int64_t(image.width) * image.height * 4) {
        return {};
    }
    std::vector<SortPoint> points = CollectRowEnds(image, originX, originY);
    if (points.empty()) return {};
    SortAboutPivot(&points);
    std::vector<HullPoint> hull = Scan(points);
    if (maxPoints > 0 && hull.size() > size_t(maxPoints)) Reduce(&hull, size_t(maxPoints));
    return hull;
}

std::vector<HullPoint> Sprite_GetConvexHull(int32_t sprite, int32_t maxPoints, int32_t frame) {
    CSprite* s = Sprite_Get(sprite);
    if (s == nullptr || s->type != SPRITE_TYPE_BITMAP) return {};
    if (s->bitmaps.empty()) s->GenerateBitmaps();
    if (frame < 0 || size_t(frame) >= s->bitmaps.size() || s->bitmaps[size_t(frame)] == nullptr) return {};
    return Bitmap_ConvexHull(*s->bitmaps[size_t(frame)], s->originX, s->originY, maxPoints);
}
