#include "runner/physics/path_asset.h"

#include <algorithm>
#include <cmath>

namespace {

std::vector<std::unique_ptr<PathAsset>> g_paths;

}  // namespace

PathAsset::PathAsset(std::vector<PathPoint> points, bool closed) : points_(std::move(points)) {
    if (closed && !points_.empty()) points_.push_back(points_.front());
    distances_.resize(points_.size(), 0.0f);
    for (size_t i = 1; i < points_.size(); ++i) {
        const double dx = double(points_[i].x) - points_[i - 1].x, dy = double(points_[i].y) - points_[i - 1].y;
        distances_[i] = distances_[i - 1] + float(std::sqrt(dx * dx + dy * dy));
    }
    length_ = distances_.empty() ? 0.0f : distances_.back();
}

PathPosition PathAsset::PointAt(float t) const {
    if (points_.empty()) return PathPosition{};
    if (points_.size() == 1 || !(length_ > 0.0f)) {
        return PathPosition{points_[0].x, points_[0].y, points_[0].speed};
    }
    const float at = std::clamp(std::isfinite(t) ? t : 0.0f, 0.0f, 1.0f) * length_;
    size_t i = size_t(std::upper_bound(distances_.begin(), distances_.end(), at) - distances_.begin());
    i = std::clamp<size_t>(i, 1, points_.size() - 1);
    const PathPoint& a = points_[i - 1];
    const PathPoint& b = points_[i];
    const float span = distances_[i] - distances_[i - 1];
    const float f = span > 0.0f ? (at - distances_[i - 1]) / span : 0.0f;
    return PathPosition{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.speed + (b.speed - a.speed) * f};
}

PathAsset* Path_Find(int32_t index) {
    if (index < 0 || size_t(index) >= g_paths.size()) return nullptr;
    return g_paths[size_t(index)].get();
}

int32_t Path_Add(std::unique_ptr<PathAsset> path) {
    g_paths.push_back(std::move(path));
    return int32_t(g_paths.size() - 1);
}

void Path_FreeAll() { g_paths.clear(); }
