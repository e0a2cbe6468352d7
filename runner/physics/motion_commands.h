// The motion cores behind the move_* built-ins: one-pixel walks into and out
// of contact, bounces, aiming at a point, and move_and_collide. Each moves
// the calling instance with CInstance::SetPosition. Main thread.
#pragma once

#include <cstdint>

struct CInstance;
struct RValue;

// Walks one pixel at a time in direction (degrees) while the next place is
// free, at most the rounded maximum steps (1000 for a maximum <= 0). Free
// means no instance at all with any, else no solid instance. Nothing when
// the current place is not free.
void Command_MoveContact(CInstance* self, float direction, float maximum, bool any);
// Steps one pixel at a time in direction until the place is free, at most
// the same number of steps. Nothing when the current place is free.
void Command_MoveOutside(CInstance* self, float direction, float maximum, bool any);
// Reverses (plain) or mirrors (advanced) the velocity against what the
// instance would meet.
void Command_MoveBounce(CInstance* self, bool advanced, bool any);
// Aims the velocity at (px, py) with the given speed.
void Command_MoveTowardsPoint(CInstance* self, float px, float py, float speed);

// move_and_collide's settings; a maximum below 0 is inactive. The passes are
// held to kMostMoveIterations (a move costs in proportion to them).
constexpr int32_t kMostMoveIterations = 10000;
struct MoveAndCollide {
    float dx = 0, dy = 0;
    int32_t iterations = 4;
    float xoff = 0, yoff = 0;
    float maxX = -1, maxY = -1;
};
// Moves self by (dx, dy) in steps, sliding past what the handle names, and
// sets result (an array the caller made) to the handles met, each once, in
// the order first met.
void Command_MoveAndCollide(CInstance* self, const MoveAndCollide& move, const RValue* handle, RValue* result);
