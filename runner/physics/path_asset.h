// Path assets: control points (x, y, speed) followed as straight segments or
// as quadratic curves through the midpoints of their legs, the computed
// polyline with its cumulative lengths, the position at a fraction of the
// length, the transformations and the drawing of a path; and the one
// process-wide path registry (indices, names, paths made at run time, the
// PATH chunk of the game data). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A control point; speed is a percentage of the follower's path speed.
struct PathPoint {
    float x = 0, y = 0;
    float speed = 100;
};

// A point of the followed polyline with its distance from the first one.
struct PathComputedPoint {
    float x = 0, y = 0, speed = 100;
    float length = 0;
};

// Where a path is at a fraction t of its length.
struct PathPosition {
    float x = 0, y = 0, speed = 100;
};

constexpr uint32_t PATH_KIND_STRAIGHT = 0;
constexpr uint32_t PATH_KIND_SMOOTH = 1;

class PathAsset {
public:
    // A new path: no points, straight, closed, precision 4, length 0.
    PathAsset() = default;

    // Appends a point; answers its index.
    int32_t AddPoint(float x, float y, float speed);
    // Inserts before point i (0 to the count inclusive; else nothing).
    void InsertPoint(int32_t i, float x, float y, float speed);
    // Point i from 0 to count - 1; else nothing.
    void ChangePoint(int32_t i, float x, float y, float speed);
    void DeletePoint(int32_t i);
    // Drops every point; kind, closed and precision stay.
    void ClearPoints();
    // Appends the other path's control points.
    void Append(const PathAsset& other);
    // Copies kind, closed, precision and the control points.
    void Assign(const PathAsset& source);
    // 0 or 1; any other value gives 0.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);

    // The control point, or {0, 0, 1} for an index out of range.
    PathPoint GetPoint(int32_t i) const;
    uint32_t GetKind() const { return kind_; }
    bool GetClosed() const { return closed_; }
    uint32_t GetPrecision() const { return precision_; }
    int32_t GetNumber() const { return int32_t(points_.size()); }
    float GetLength() const { return length_; }

    // The position at fraction t (clamped to 0..1) of the length; (0, 0)
    // with speed 100 for a path with nothing computed.
    PathPosition GetPosition(float t) const;
    float GetX(float t) const { return GetPosition(t).x; }
    float GetY(float t) const { return GetPosition(t).y; }
    float GetSpeed(float t) const { return GetPosition(t).speed; }
    // The centre of the control points' bounding box ((0, 0) for none).
    void GetCentre(float* x, float* y) const;

    // Transformations of the control points; all but Shift and Reverse work
    // about the centre. Rotate takes degrees, counter-clockwise on screen.
    void Shift(float dx, float dy);
    void Rescale(float sx, float sy);
    void Rotate(float angle);
    void Flip();
    void Mirror();
    void Reverse();

    // Draws the path as line strips in the current colour, alpha and depth:
    // from (x, y) when not absolute, else where its points lie.
    void Draw(float x, float y, bool absolute) const;

    // Takes a loaded record as stored (precision unclamped) and computes.
    void LoadFromData(uint32_t kind, bool closed, uint32_t precision, std::vector<PathPoint> points);
    // The same from a copy of the points, made in the path's own storage
    // (kept from load to load, so that a path found again and again takes
    // no new memory).
    void LoadFromPoints(uint32_t kind, bool closed, uint32_t precision, const std::vector<PathPoint>& points);

    // The computed polyline (for tests and drawing).
    const std::vector<PathComputedPoint>& Computed() const { return computed_; }

    // Derives the computed points and lengths from the control points.
    void Compute();

private:
    void ComputeSmooth();
    void SmoothSegment(uint32_t depth, const PathComputedPoint& s, const PathComputedPoint& k,
                       const PathComputedPoint& e);
    void AddComputed(float x, float y, float speed);

    std::vector<PathPoint> points_;
    std::vector<PathComputedPoint> computed_;
    uint32_t kind_ = PATH_KIND_STRAIGHT;
    bool closed_ = true;
    uint32_t precision_ = 4;
    float length_ = 0;
};

// The registry. Indices are never reused: a deleted path leaves an empty slot.
// A new default path named "__newpath<index>" in a new slot; its index.
int32_t Path_Add();
// A copy of the path in a new slot; -1 for an invalid index or empty slot.
int32_t Path_Duplicate(int32_t index);
// Makes destination a copy of source (keeping its name); an empty
// destination slot gets a path. False for invalid indices or a missing
// source; raises "ERROR: Can not assign a path to itself!" for one index.
bool Path_Assign(int32_t destination, int32_t source);
// Frees the path and its name; false for an invalid index or empty slot.
bool Path_Delete(int32_t index);
// The path of an index; null out of range or for an empty slot.
PathAsset* Path_Find(int32_t index);
bool Path_Exists(int32_t index);
// The path a planner writes into; null after raising "Trying to assign to a
// non-existing path." when none is there.
PathAsset* Path_FindToAssign(int32_t index);
// The lowest index holding a path of exactly that name, else -1.
int32_t Path_FindByName(const char* name);
// The name, or "<undefined>" for an invalid index or empty slot.
const char* Path_GetName(int32_t index);
// Slots, empty ones included.
int32_t Path_Count();
// Slots that hold a path.
int32_t Path_CountExisting();
// The indices of the slots that hold a path, ascending.
void Path_CollectIds(std::vector<int32_t>& ids);
// Frees every path and empties the registry.
void Path_FreeAll();
// Reads the PATH chunk (offsets count from the start of the file). False,
// with "PATH chunk: ..." in error and an empty registry, when the chunk is
// malformed.
bool Path_Load(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t chunkSize, std::string* error);
