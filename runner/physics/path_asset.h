// Path assets as the instance motion reads them: points (x, y, speed), the
// total length and the point at a fraction of it. The least the instances
// need until the path area brings path kinds, precision and the PATH chunk:
// straight segments between the points, and a table that code fills.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct PathPoint {
    float x = 0, y = 0;
    float speed = 100;  // point speed; 100 is the path speed as given
};

// Where a path is at a fraction t of its length.
struct PathPosition {
    float x = 0, y = 0, speed = 100;
};

class PathAsset {
public:
    explicit PathAsset(std::vector<PathPoint> points, bool closed = false);
    // The length along the points (back to the first when closed).
    float GetLength() const { return length_; }
    // The point at t (clamped to 0..1) of the length, its speed interpolated.
    PathPosition PointAt(float t) const;

private:
    std::vector<PathPoint> points_;  // closed paths repeat the first at the end
    std::vector<float> distances_;   // distance of each point from the first
    float length_ = 0;
};

// The path of an index; null for a missing one.
PathAsset* Path_Find(int32_t index);
// Enters a path at the next index and answers it.
int32_t Path_Add(std::unique_ptr<PathAsset> path);
// Frees every path.
void Path_FreeAll();
