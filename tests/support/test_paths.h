// Paths for tests: an open straight path through the given points, entered
// in the path registry.
#pragma once

#include <initializer_list>

#include "runner/physics/path_asset.h"

// Adds an open straight path of the points (speed 100 where not given) and
// answers its index.
inline int32_t TestPath_AddOpen(std::initializer_list<PathPoint> points) {
    const int32_t index = Path_Add();
    PathAsset* path = Path_Find(index);
    path->SetClosed(false);
    for (const PathPoint& p : points) path->AddPoint(p.x, p.y, p.speed);
    return index;
}
