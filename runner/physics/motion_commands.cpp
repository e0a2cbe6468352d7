// The motion cores: contact and outside walks, bounces, aiming, and the
// stepped, sliding move of move_and_collide.
#include "runner/physics/motion_commands.h"

#include <algorithm>
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/reference.h"
#include "runner/core/rvalue.h"
#include "runner/core/value_array.h"
#include "runner/core/value_hooks.h"
#include "runner/core/value_ops.h"
#include "runner/physics/collision_queries.h"

namespace {

// Moves an instance or changes its velocity after testing places around it. The contact and
// outside walks go in unit steps until a place is blocked or free, the bounce probes where the
// velocity leads and turns it, and both share the Free test. Command_MoveAndCollide splits its
// move into equal steps, tries slanted steps when one is blocked, and uses a Mover to limit each
// place and collect the handles met. Angles are in degrees with y growing downwards, so the sine
// is negated.
constexpr float kPi = 3.1415927f;
constexpr int32_t kLongestWalk = 1000;
constexpr int32_t kLongestAskedWalk = 100000;
// With steps of 10 degrees, 35 tries reach every heading on the circle except the starting one.
constexpr int32_t kBounceAngles = 35;

float Radians(float degrees) { return degrees * kPi / 180.0f; }

// Whether the caller is an instance; reported when not.
bool Caller(CInstance* self) {
    if (self != nullptr && Value_IsInstance(self)) return true;
    Core_RaiseError("current self is not an instance");
    return false;
}

bool Free(CInstance* self, float x, float y, bool any) {
    return any ? Command_PlaceEmpty(self, x, y, -3) : Command_PlaceFree(self, x, y);
}

// A maximum of 0 or less (or NaN) walks the longest default walk; any other is
// rounded and held to kLongestAskedWalk, so a huge maximum cannot walk for
// minutes past where a float position stops moving.
int32_t Steps(float maximum) {
    // Rounding can leave no steps at all: a maximum of 0.4 gives 0, not the default walk.
    if (!(maximum > 0)) return kLongestWalk;
    return maximum >= float(kLongestAskedWalk) ? kLongestAskedWalk : int32_t(std::nearbyint(maximum));
}

}  // namespace

void Command_MoveContact(CInstance* self, float direction, float maximum, bool any) {
    if (!Caller(self)) return;
    const float sx = std::cos(Radians(direction)), sy = -std::sin(Radians(direction));
    if (!Free(self, self->x, self->y, any)) return;
    const int32_t n = Steps(maximum);
    for (int32_t i = 0; i < n; ++i) {
        // The next place is tested before the move, so the instance stops at the last free one.
        const float x = self->x + sx, y = self->y + sy;
        if (!Free(self, x, y, any)) return;
        self->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maximum, bool any) {
    if (!Caller(self)) return;
    const float sx = std::cos(Radians(direction)), sy = -std::sin(Radians(direction));
    if (Free(self, self->x, self->y, any)) return;
    const int32_t n = Steps(maximum);
    for (int32_t i = 0; i < n; ++i) {
        // Here the move comes before the test, so when no place is free the instance still ends up
        // the full number of steps away.
        self->SetPosition(self->x + sx, self->y + sy);
        if (Free(self, self->x, self->y, any)) return;
    }
}

void Command_MoveBounce(CInstance* self, bool advanced, bool any) {
    if (!Caller(self)) return;
    bool collided = false;
    if (!Free(self, self->x, self->y, any)) {
        // Goes back to the previous position first, so the probes below start from there and not
        // from inside what was met.
        self->SetPosition(self->xprevious, self->yprevious);
        collided = true;
    }
    const float x = self->x, y = self->y;
    if (!advanced) {
        const float h = self->hspeed, v = self->vspeed;
        // Each axis is probed alone to find which one is blocked. With h = 3 and v = 2, a wall on
        // the right blocks only the first probe, so h becomes -3 and v stays.
        const bool f1 = Free(self, x + h, y, any), f2 = Free(self, x, y + v, any);
        if (!f1) {
            self->SetHSpeed(-h);
            if (!f2) self->SetVSpeed(-v);
        } else if (f2) {
            // Both axes are free alone but not together, as at an outer corner, so both are
            // reversed.
            if (!Free(self, x + h, y + v, any)) {
                self->SetHSpeed(-h);
                self->SetVSpeed(-v);
            }
        } else {
            self->SetVSpeed(-v);
        }
        return;
    }
    const float speed = self->speed;
    // The search runs on whole tens of degrees: a direction of 44 starts from 40.
    const float f = std::nearbyint(self->direction / 10.0f) * 10.0f;
    auto freeAt = [&](float angle) {
        return Free(self, x + std::cos(Radians(angle)) * speed, y - std::sin(Radians(angle)) * speed, any);
    };
    float a = f;
    // Takes the first free heading at smaller angles; the next loop does the same at larger ones.
    // Having to skip one marks a collision.
    for (int32_t i = 1; i <= kBounceAngles; ++i) {
        a = f - 10.0f * float(i);
        if (freeAt(a)) break;
        collided = true;
    }
    float b = f;
    for (int32_t i = 1; i <= kBounceAngles; ++i) {
        b = f + 10.0f * float(i);
        if (freeAt(b)) {
            // Nothing was blocked on either side and the instance did not begin in contact, so the
            // velocity stays as it is.
            if (!collided) return;
            break;
        }
        collided = true;
    }
    // Mirrors the heading about the surface found between the two free angles. Heading 30 with
    // first free angles -90 and 90 gives -90 + 90 + 180 - 30 = 150.
    self->SetDirection(a + b + 180.0f - f);
}

void Command_MoveTowardsPoint(CInstance* self, float px, float py, float speed) {
    if (self == nullptr || !Value_IsInstance(self)) return;
    // The whole offset to the point goes in first to fix the direction; SetSpeed comes last to
    // give the velocity its length.
    self->SetHSpeed(px - self->x);
    self->SetVSpeed(py - self->y);
    self->SetSpeed(speed);
}

namespace {

bool SameHandle(const RValue* a, const RValue* b) {
    return RValue_Kind(a) == VALUE_REF && RValue_Kind(b) == VALUE_REF && RValue_RefType(a) == RValue_RefType(b) &&
           RValue_RefIndex(a) == RValue_RefIndex(b);
}

// The place tests of one move_and_collide call and the array of what they
// met.
struct Mover {
    CInstance* self;
    const RValue* handle;
    RValue* result;
    // The place where the call began. The limits are measured from it, so they bound the whole
    // move and not a single step.
    float x0, y0;
    const MoveAndCollide& move;

    float ClampX(float x) const {
        return move.maxX >= 0 ? std::clamp(x, x0 - move.maxX, x0 + move.maxX) : x;
    }
    float ClampY(float y) const {
        return move.maxY >= 0 ? std::clamp(y, y0 - move.maxY, y0 + move.maxY) : y;
    }
    // Whether (x, y), clamped, is free; what is met there is noted.
    bool TryAt(float x, float y, float* outX, float* outY) {
        *outX = ClampX(x);
        *outY = ClampY(y);
        RValue hit{};
        self->InstancePlaceHandle(*outX, *outY, handle, &hit);
        // A hit is reported as a reference; a value of another kind means the place is free.
        if (RValue_Kind(&hit) != VALUE_REF) return true;
        Note(&hit);
        return false;
    }
    void Note(const RValue* hit) {
        const int32_t n = Array_Length(result);
        for (int32_t i = 0; i < n; ++i) {
            if (SameHandle(ValueArray::ItemAt(result->arr, i), hit)) return;
        }
        Array_PushValue(result, hit);
    }
};

}  // namespace

void Command_MoveAndCollide(CInstance* self, const MoveAndCollide& move, const RValue* handle, RValue* result) {
    Mover m{self, handle, result, self->x, self->y, move};
    RValue here{};
    self->InstancePlaceHandle(self->x, self->y, handle, &here);
    // Overlapping something at the start is recorded, and the instance does not move.
    if (RValue_Kind(&here) == VALUE_REF) {
        m.Note(&here);
        return;
    }
    // Also keeps the division by length below away from 0.
    if (std::fabs(move.dx) < Math_Epsilon && std::fabs(move.dy) < Math_Epsilon) return;
    const float slideLength = std::sqrt(move.xoff * move.xoff + move.yoff * move.yoff);
    const bool slides = move.xoff != 0 || move.yoff != 0;
    const float sx = slides ? move.xoff / slideLength : 0, sy = slides ? move.yoff / slideLength : 0;
    const float length = std::sqrt(move.dx * move.dx + move.dy * move.dy);
    const float ux = move.dx / length, uy = move.dy / length;
    if (move.iterations <= 0) return;
    const int32_t iterations = std::min(move.iterations, kMostMoveIterations);
    // A length of 10 with 4 iterations gives steps of 2.5.
    const float step = length / float(iterations);
    constexpr float c = 0.70710677f;
    float remaining = length;
    for (int32_t r = 0; r < iterations; ++r) {
        if (remaining <= 0) return;
        // A blocked pass may try only as many slants as there are passes left.
        const int32_t budget = iterations - r;
        const float s = std::min(step, remaining);
        float x = 0, y = 0;
        if (m.TryAt(self->x + ux * s, self->y + uy * s, &x, &y)) {
            self->SetPosition(x, y);
            remaining -= s;
            continue;
        }
        bool moved = false;
        for (int32_t k = 1; k <= budget && !moved; ++k) {
            const float fk = float(k);
            if (slides) {
                moved = m.TryAt(self->x + (ux + fk * sx) * c * s, self->y + (uy + fk * sy) * c * s, &x, &y);
            } else {
                // Slants to one side, then the other, growing steeper with k. For a move to the
                // right with s = 2.5, k = 1 tries about (1.77, -1.77), then (1.77, 1.77).
                moved = m.TryAt(self->x + (ux + fk * uy) * c * s, self->y + (uy - fk * ux) * c * s, &x, &y) ||
                        m.TryAt(self->x + (ux - fk * uy) * c * s, self->y + (uy + fk * ux) * c * s, &x, &y);
            }
            if (moved) {
                self->SetPosition(x, y);
                // A steeper slant uses up more of the move: k = 2 with s = 2.5 costs 5. The rest
                // may fall below 0, which ends the loop.
                remaining -= fk * s;
            }
        }
        if (!moved) return;
    }
}
