// The linear and potential planners: what a planner counts as a free place,
// the potential planner's process-wide settings and its one-candidate try.
// The planners themselves are the calling instance's operations
// (CInstance::LinearStep, LinearPath, PotentialStep, PotentialPath). Every
// place test moves the instance to the tested place and back. Main thread.
#pragma once

#include <cstdint>

struct CInstance;

// Where a planner may put the calling instance: isFree answers for a place.
// The built-ins' tests keep their target in object and checkall; a test of
// its own may keep what it needs in context.
struct PlannerFreeTest {
    bool (*isFree)(const PlannerFreeTest& test, CInstance* self, float x, float y) = nullptr;
    int32_t object = -3;
    bool checkall = false;
    void* context = nullptr;

    bool IsFree(CInstance* self, float x, float y) const { return isFree(*this, self, x, y); }
};

// Free of solid instances (checkall false) or of all instances (true).
PlannerFreeTest Planner_FreeOfSolids(bool checkall);
// Free where no instance of the object (or the instance) is met.
PlannerFreeTest Planner_FreeOfObject(int32_t object);

// The potential planner's settings: the largest turn in one step and the
// fan's angle step (degrees), how many steps ahead a direction must be free,
// and whether a blocked instance turns on the spot.
struct PotentialSettings {
    float maxRotation = 30;
    float rotationStep = 10;
    float ahead = 3;
    bool rotateOnSpot = true;
};

// Stores the settings, each number raised to at least 1 (not a number reads
// as 1).
void Motion_PotentialSettings(float maxrot, float rotstep, float ahead, bool onspot);
const PotentialSettings& Motion_GetPotentialSettings();
// Back to the defaults (the end of a run).
void Motion_PotentialSettingsReset();

// One candidate direction for self: within the largest turn of its
// direction, free ahead and free one step on; then self turns to dir and
// takes the step. Answers whether it did.
bool Motion_PotentialTryDirection(CInstance* self, float dir, float stepsize, const PlannerFreeTest& free);

// The most steps one path walk takes before it gives up (its path holds the
// walk so far): a walk of tiny steps toward a far goal, or with a huge
// length budget, would otherwise run for minutes and fill memory.
constexpr int32_t PLANNER_MOST_WALK_STEPS = 100000;
// How many steps in a row the potential walk may take without lengthening
// its path before it gives up.
constexpr int32_t PLANNER_MOST_STILL_STEPS = 100;
