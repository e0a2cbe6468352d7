// The linear and potential planners over the calling instance: steps toward
// a goal, the potential planner's fan of candidate directions, and the path
// walks that record where the steps lead and then put the instance back.
#include "runner/physics/motion_planning.h"

#include <cmath>
#include <vector>

#include "runner/core/instance.h"
#include "runner/lib/math_direct.h"
#include "runner/physics/collision_queries.h"
#include "runner/physics/path_asset.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kPointSpeed = 100;

PotentialSettings g_settings;

bool FreeOfSolids(const PlannerFreeTest& test, CInstance* self, float x, float y) {
    return test.checkall ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

bool FreeOfObject(const PlannerFreeTest& test, CInstance* self, float x, float y) {
    return !Command_PlaceMeeting(self, test.object, x, y);
}

float Modulo360(float angle) {
    angle = std::fmod(angle, 360.0f);
    return angle < 0 ? angle + 360.0f : angle;
}

float DistanceTo(const CInstance* self, float x, float y) {
    const float dx = x - self->x, dy = y - self->y;
    return std::sqrt(dx * dx + dy * dy);
}

bool StandsOn(const CInstance* self, float x, float y) { return self->x == x && self->y == y; }

bool Finite(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Turns toward (x, y) and moves there when the place is free. A place that
// is not a finite number (a goal or step that is not) is never free: the
// instance would be lost there.
void MoveIfFree(CInstance* self, float x, float y, const PlannerFreeTest& free) {
    if (!Finite(x, y) || !free.IsFree(self, x, y)) return;
    self->SetDirection(Math_PointDirection(self->x, self->y, x, y));
    self->SetPosition(x, y);
}

// One fan of candidates around the goal direction, nearest first, g - m
// before g + m; when none is taken and the settings say so, a turn on the
// spot by the largest turn.
void PotentialFan(CInstance* self, float xgoal, float ygoal, float stepsize, const PlannerFreeTest& free) {
    const float goal = Math_PointDirection(self->x, self->y, xgoal, ygoal);
    for (float m = 0; m < 180; m += g_settings.rotationStep) {
        if (Motion_PotentialTryDirection(self, goal - m, stepsize, free)) return;
        if (Motion_PotentialTryDirection(self, goal + m, stepsize, free)) return;
    }
    if (g_settings.rotateOnSpot) self->SetDirection(self->direction + g_settings.maxRotation);
}

// What a path walk changes on the instance, put back when the walk ends.
class SavedPlace {
public:
    explicit SavedPlace(CInstance* self)
        : self_(self), x_(self->x), y_(self->y), direction_(self->direction), hspeed_(self->hspeed),
          vspeed_(self->vspeed) {}
    ~SavedPlace() {
        self_->SetPosition(x_, y_);
        self_->SetDirection(direction_);
        // The velocity as it was, not as recomputed from the direction.
        self_->hspeed = hspeed_;
        self_->vspeed = vspeed_;
    }
    SavedPlace(const SavedPlace&) = delete;
    SavedPlace& operator=(const SavedPlace&) = delete;

private:
    CInstance* self_;
    float x_, y_, direction_, hspeed_, vspeed_;
};

// The points of a walk with the length the path will have (summed as the
// path sums its straight legs), written into the path once at the end: no
// game code runs during a walk, so nothing can see the path between steps.
class WalkRecord {
public:
    void Add(float x, float y) {
        if (!points_.empty()) {
            const PathPoint& q = points_.back();
            length_ = length_ + std::sqrt((x - q.x) * (x - q.x) + (y - q.y) * (y - q.y));
        }
        points_.push_back(PathPoint{x, y, kPointSpeed});
    }
    float Length() const { return length_; }
    void WriteTo(PathAsset* path) const {
        path->LoadFromPoints(PATH_KIND_STRAIGHT, false, path->GetPrecision(), points_);
    }

private:
    std::vector<PathPoint> points_;
    float length_ = 0;
};

// Whether a walk may start: a path, a step above 0 and finite places (a walk
// toward a place that is not a number would never end).
bool WalkCanStart(const CInstance* self, const PathAsset* path, float xgoal, float ygoal, float stepsize) {
    return path != nullptr && stepsize > 0 && std::isfinite(stepsize) && Finite(xgoal, ygoal) &&
           Finite(self->x, self->y);
}

}  // namespace

PlannerFreeTest Planner_FreeOfSolids(bool checkall) {
    PlannerFreeTest test;
    test.isFree = FreeOfSolids;
    test.checkall = checkall;
    return test;
}

PlannerFreeTest Planner_FreeOfObject(int32_t object) {
    PlannerFreeTest test;
    test.isFree = FreeOfObject;
    test.object = object;
    return test;
}

void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot) {
    auto atLeastOne = [](float v) { return v >= 1 ? v : 1.0f; };
    g_settings.maxRotation = atLeastOne(maxrot);
    g_settings.rotationStep = atLeastOne(rotstep);
    g_settings.ahead = atLeastOne(ahead);
    g_settings.rotateOnSpot = onspot;
}

const PotentialSettings& Motion_GetPotentialSettings() { return g_settings; }

void Motion_PotentialSettingsReset() { g_settings = PotentialSettings{}; }

bool Motion_PotentialTryDirection(CInstance* self, float dir, float stepsize, const PlannerFreeTest& free) {
    float turn = std::fabs(Modulo360(self->direction) - Modulo360(dir));
    if (turn > 180) turn = 360 - turn;
    if (turn > g_settings.maxRotation) return false;
    const float radians = dir * kPi / 180.0f;
    const float c = std::cos(radians), s = std::sin(radians);
    const float ahead = stepsize * g_settings.ahead;
    const float aheadX = self->x + c * ahead, aheadY = self->y - s * ahead;
    if (!Finite(aheadX, aheadY) || !free.IsFree(self, aheadX, aheadY)) return false;
    const float x = self->x + c * stepsize, y = self->y - s * stepsize;
    if (!Finite(x, y) || !free.IsFree(self, x, y)) return false;
    self->SetDirection(dir);
    self->SetPosition(x, y);
    return true;
}

bool CInstance::LinearStep(float gx, float gy, float stepsize, const PlannerFreeTest& free) {
    if (StandsOn(this, gx, gy)) return true;
    const float d = DistanceTo(this, gx, gy);
    if (stepsize >= d) {
        MoveIfFree(this, gx, gy, free);
        return true;
    }
    MoveIfFree(this, x + (gx - x) * stepsize / d, y + (gy - y) * stepsize / d, free);
    return false;
}

bool CInstance::LinearPath(PathAsset* path, float xgoal, float ygoal, float stepsize, const PlannerFreeTest& free) {
    if (!WalkCanStart(this, path, xgoal, ygoal, stepsize)) return false;
    const SavedPlace saved(this);
    WalkRecord walk;
    walk.Add(x, y);
    bool reached = false;
    for (int32_t step = 0; step < PLANNER_MOST_WALK_STEPS; ++step) {
        if (StandsOn(this, xgoal, ygoal)) {
            walk.Add(xgoal, ygoal);
            reached = true;
            break;
        }
        const float px = x, py = y;
        if (LinearStep(xgoal, ygoal, stepsize, free)) {
            walk.Add(xgoal, ygoal);
            reached = true;
            break;
        }
        if (x == px && y == py) break;
        walk.Add(x, y);
    }
    walk.WriteTo(path);
    return reached;
}

bool CInstance::PotentialStep(float gx, float gy, float stepsize, const PlannerFreeTest& free) {
    if (StandsOn(this, gx, gy)) return true;
    if (DistanceTo(this, gx, gy) <= stepsize) {
        MoveIfFree(this, gx, gy, free);
        return true;
    }
    PotentialFan(this, gx, gy, stepsize, free);
    return false;
}

bool CInstance::PotentialPath(PathAsset* path, float xgoal, float ygoal, float stepsize, float factor,
                              const PlannerFreeTest& free) {
    if (!WalkCanStart(this, path, xgoal, ygoal, stepsize) || !(factor >= 1) || !std::isfinite(factor)) return false;
    const SavedPlace saved(this);
    const float budget = factor * DistanceTo(this, xgoal, ygoal);
    WalkRecord walk;
    walk.Add(x, y);
    bool reached = false;
    float previous = walk.Length();
    int32_t still = 0;
    for (int32_t step = 0; step < PLANNER_MOST_WALK_STEPS; ++step) {
        if (StandsOn(this, xgoal, ygoal)) {
            walk.Add(xgoal, ygoal);
            reached = true;
            break;
        }
        if (DistanceTo(this, xgoal, ygoal) <= stepsize) {
            MoveIfFree(this, xgoal, ygoal, free);
            walk.Add(xgoal, ygoal);
            reached = true;
            break;
        }
        PotentialFan(this, xgoal, ygoal, stepsize, free);
        walk.Add(x, y);
        const float length = walk.Length();
        if (length > budget) break;
        if (length != previous) {
            previous = length;
            still = 0;
        } else if (++still > PLANNER_MOST_STILL_STEPS) {
            break;
        }
    }
    walk.WriteTo(path);
    return reached;
}
