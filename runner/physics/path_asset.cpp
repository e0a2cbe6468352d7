// The path asset: editing the control points, computing the followed
// polyline (straight, or smoothed by quadratic subdivision), positions along
// it and the transformations.
#include "runner/physics/path_asset.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace {

// Keeps the control points and rebuilds the followed polyline from them. Edits and transformations
// change points_ and then call Compute, which refills computed_ from nothing, gives each entry its
// distance from the start and sets length_. GetPosition reads only that derived list, so a change
// to points_ or to the kind, closing or precision must be followed by Compute or positions stay
// stale. The turning, scaling and mirroring methods share one route: GetCentre, then AboutCentre,
// then Compute.
constexpr float kPi = 3.1415927f;
// Subdivision never goes deeper than scripts may ask (precision 8): a data
// file's larger precision would otherwise ask for 2^precision points a leg.
constexpr uint32_t kMaxSmoothDepth = 8;

PathComputedPoint Mid(const PathComputedPoint& a, const PathComputedPoint& b) {
    return PathComputedPoint{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2, 0};
}

PathComputedPoint FromControl(const PathPoint& p) { return PathComputedPoint{p.x, p.y, p.speed, 0}; }

float SquaredDistance(const PathComputedPoint& a, const PathComputedPoint& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

}  // namespace

// The returned index is that of the new point, so the first point of an empty path gives 0.
int32_t PathAsset::AddPoint(float x, float y, float speed) {
    points_.push_back(PathPoint{x, y, speed});
    Compute();
    return int32_t(points_.size()) - 1;
}

void PathAsset::InsertPoint(int32_t i, float x, float y, float speed) {
    // An index equal to the size is allowed here and appends; ChangePoint and DeletePoint refuse
    // it.
    if (i < 0 || size_t(i) > points_.size()) return;
    points_.insert(points_.begin() + i, PathPoint{x, y, speed});
    Compute();
}

void PathAsset::ChangePoint(int32_t i, float x, float y, float speed) {
    if (i < 0 || size_t(i) >= points_.size()) return;
    points_[size_t(i)] = PathPoint{x, y, speed};
    Compute();
}

void PathAsset::DeletePoint(int32_t i) {
    if (i < 0 || size_t(i) >= points_.size()) return;
    points_.erase(points_.begin() + i);
    Compute();
}

void PathAsset::ClearPoints() {
    // Swapping with a temporary releases the storage, which clear() would keep. Kind, closing and
    // precision stay as set.
    std::vector<PathPoint>().swap(points_);
    std::vector<PathComputedPoint>().swap(computed_);
    length_ = 0;
}

// Takes only the other path's points; this path's own kind, closing and precision decide how the
// joined list is computed.
void PathAsset::Append(const PathAsset& other) {
    if (other.points_.empty()) return;
    // A path appended to itself copies its points as they were.
    const std::vector<PathPoint> added = other.points_;
    points_.insert(points_.end(), added.begin(), added.end());
    Compute();
}

void PathAsset::Assign(const PathAsset& source) {
    if (&source == this) return;
    kind_ = source.kind_;
    closed_ = source.closed_;
    precision_ = source.precision_;
    points_ = source.points_;
    Compute();
}

void PathAsset::SetKind(int32_t kind) {
    // Values other than 0 and 1 become 0.
    kind_ = kind == 0 || kind == 1 ? uint32_t(kind) : 0;
    Compute();
}

void PathAsset::SetClosed(bool closed) {
    closed_ = closed;
    Compute();
}

void PathAsset::SetPrecision(int32_t precision) {
    // Clamped while still signed: -1 becomes 0, where a cast first would make it huge and then the
    // maximum.
    precision_ = uint32_t(std::clamp(precision, 0, 8));
    Compute();
}

PathPoint PathAsset::GetPoint(int32_t i) const {
    // An index outside the list reads as a point at the origin with speed 1.
    if (i < 0 || size_t(i) >= points_.size()) return PathPoint{0, 0, 1};
    return points_[size_t(i)];
}

// The length starts at 0 and is filled in by Compute's last pass; the first entry keeps its 0.
void PathAsset::AddComputed(float x, float y, float speed) {
    // Grown geometrically: a fixed step would copy the list over and over
    // for the thousands of points a smoothed path can have.
    computed_.push_back(PathComputedPoint{x, y, speed, 0});
}

// Halves a quadratic curve from s to e with control point k. For s (0,0), k (8,0), e (8,8) the
// middle m is (6,2). The left half is added before m and the right half after, so points come out
// in travel order. The ends s and e are never added here, and a depth of d gives at most 2^d - 1
// points.
void PathAsset::SmoothSegment(uint32_t depth, const PathComputedPoint& s, const PathComputedPoint& k,
                              const PathComputedPoint& e) {
    if (depth == 0) return;
    const PathComputedPoint m{(s.x + 2 * k.x + e.x) / 4, (s.y + 2 * k.y + e.y) / 4,
                              (s.speed + 2 * k.speed + e.speed) / 4, 0};
    // A half is refined only while its control leg is longer than 4 units (16 squared), so short
    // curves stop before the depth runs out.
    if (SquaredDistance(s, k) > 16) SmoothSegment(depth - 1, s, Mid(s, k), m);
    AddComputed(m.x, m.y, m.speed);
    if (SquaredDistance(k, e) > 16) SmoothSegment(depth - 1, m, Mid(k, e), e);
}

void PathAsset::ComputeSmooth() {
    const size_t n = points_.size();
    if (n == 0) return;
    if (!closed_) AddComputed(points_[0].x, points_[0].y, points_[0].speed);
    // An open path has one curve per inner point, and the test keeps n - 2 from wrapping below
    // zero. A closed path has one per point: with n = 4, the last uses points 3, 0 and 1.
    const size_t segments = closed_ ? n : (n >= 2 ? n - 2 : 0);
    const uint32_t depth = std::min(precision_, kMaxSmoothDepth);
    for (size_t i = 0; i < segments; ++i) {
        const PathComputedPoint a = FromControl(points_[i]);
        const PathComputedPoint b = FromControl(points_[(i + 1) % n]);
        const PathComputedPoint c = FromControl(points_[(i + 2) % n]);
        // Curves run between leg midpoints, so each starts where the one before ended and the
        // control point b only pulls the line towards it.
        SmoothSegment(depth, Mid(a, b), b, Mid(b, c));
    }
    if (!closed_) {
        AddComputed(points_[n - 1].x, points_[n - 1].y, points_[n - 1].speed);
    } else if (!computed_.empty()) {
        // With precision 0 no curve point exists and the list stays empty.
        const PathComputedPoint first = computed_.front();
        AddComputed(first.x, first.y, first.speed);
    }
}

void PathAsset::Compute() {
    computed_.clear();
    if (kind_ == PATH_KIND_SMOOTH) {
        ComputeSmooth();
    } else {
        for (const PathPoint& p : points_) AddComputed(p.x, p.y, p.speed);
        // Repeating the first point makes the closing leg count: a closed unit square has five
        // entries and length 4.
        if (closed_ && !points_.empty()) AddComputed(points_[0].x, points_[0].y, points_[0].speed);
    }
    // Running distances: (0,0), (3,4), (3,10) get 0, 5 and 11. They never decrease, which
    // GetPosition's binary search needs.
    for (size_t i = 1; i < computed_.size(); ++i) {
        PathComputedPoint& p = computed_[i];
        const PathComputedPoint& q = computed_[i - 1];
        p.length = q.length + std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
    }
    length_ = computed_.empty() ? 0.0f : computed_.back().length;
}

// Maps t, a fraction of the length rather than of the point count, to a place and speed. With
// running distances 0, 5 and 11, t = 0.5 gives d = 5.5, which falls in the second segment at f =
// 0.5 / 6.
PathPosition PathAsset::GetPosition(float t) const {
    const size_t n = computed_.size();
    if (n == 0) return PathPosition{};
    const PathComputedPoint& first = computed_.front();
    if (n == 1 || length_ == 0.0f) return PathPosition{first.x, first.y, first.speed};
    // Not a number reads as the start.
    t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    if (t == 0.0f) return PathPosition{first.x, first.y, first.speed};
    const PathComputedPoint& last = computed_.back();
    if (t == 1.0f) return PathPosition{last.x, last.y, last.speed};
    const float d = length_ * t;
    // The first segment b (0 .. n - 3) whose end lies beyond d, else n - 2.
    const auto end = computed_.begin() + std::ptrdiff_t(n - 1);
    const auto beyond = std::upper_bound(computed_.begin() + 1, end, d,
                                         [](float value, const PathComputedPoint& p) { return value < p.length; });
    const size_t b = size_t(beyond - computed_.begin()) - 1;
    const PathComputedPoint& p = computed_[b];
    const PathComputedPoint& q = computed_[b + 1];
    const float span = q.length - p.length;
    if (span == 0.0f) return PathPosition{p.x, p.y, p.speed};
    const float f = (d - p.length) / span;
    return PathPosition{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.speed + (q.speed - p.speed) * f};
}

// Centre of the control points' bounding box, not their average: x values 0, 0 and 10 give 5. With
// no points the starting limits cancel out to (0, 0).
void PathAsset::GetCentre(float* x, float* y) const {
    float minX = 1e8f, minY = 1e8f, maxX = -1e8f, maxY = -1e8f;
    for (const PathPoint& p : points_) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    *x = (minX + maxX) / 2;
    *y = (minY + maxY) / 2;
}

void PathAsset::Shift(float dx, float dy) {
    for (PathPoint& p : points_) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

namespace {

// Applies change to every point taken relative to the centre.
template <typename Change>
void AboutCentre(std::vector<PathPoint>& points, float cx, float cy, Change change) {
    for (PathPoint& p : points) {
        float x = p.x - cx, y = p.y - cy;
        change(x, y);
        p.x = x + cx;
        p.y = y + cy;
    }
}

}  // namespace

void PathAsset::Rescale(float sx, float sy) {
    float cx = 0, cy = 0;
    GetCentre(&cx, &cy);
    AboutCentre(points_, cx, cy, [&](float& x, float& y) {
        x *= sx;
        y *= sy;
    });
    Compute();
}

// Takes degrees. At 90 an offset of (1, 0) becomes (0, -1), counterclockwise where y grows
// downwards.
void PathAsset::Rotate(float angle) {
    float cx = 0, cy = 0;
    GetCentre(&cx, &cy);
    const float a = angle * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    AboutCentre(points_, cx, cy, [&](float& x, float& y) {
        // Both results are worked out before either is stored, since ny still needs the old x.
        const float nx = x * c + y * s;
        const float ny = y * c - x * s;
        x = nx;
        y = ny;
    });
    Compute();
}

// Reflects top to bottom about the box centre: with y from 2 to 8, a point at 3 moves to 7.
void PathAsset::Flip() {
    float cx = 0, cy = 0;
    GetCentre(&cx, &cy);
    AboutCentre(points_, cx, cy, [](float&, float& y) { y = -y; });
    Compute();
}

void PathAsset::Mirror() {
    float cx = 0, cy = 0;
    GetCentre(&cx, &cy);
    AboutCentre(points_, cx, cy, [](float& x, float&) { x = -x; });
    Compute();
}

// Each speed travels with its point.
void PathAsset::Reverse() {
    if (points_.size() < 2) return;
    std::reverse(points_.begin(), points_.end());
    Compute();
}

// Stores kind and precision unchecked, unlike the setters: Compute treats any kind but the smooth
// one as straight, and ComputeSmooth caps the depth.
void PathAsset::LoadFromData(uint32_t kind, bool closed, uint32_t precision, std::vector<PathPoint> points) {
    kind_ = kind;
    closed_ = closed;
    precision_ = precision;
    points_ = std::move(points);
    Compute();
}

void PathAsset::LoadFromPoints(uint32_t kind, bool closed, uint32_t precision, const std::vector<PathPoint>& points) {
    kind_ = kind;
    closed_ = closed;
    precision_ = precision;
    // Copies, so the caller's list is left intact, where LoadFromData takes over the vector it is
    // handed.
    points_.assign(points.begin(), points.end());
    Compute();
}
