// The motion built-ins: argument reading and the instance checks around the
// motion cores, move_random and move_wrap.
#include "runner/physics/builtins_motion.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/core/value_hooks.h"
#include "runner/lib/random.h"
#include "runner/physics/builtins_collision.h"
#include "runner/physics/collision_queries.h"
#include "runner/physics/motion_commands.h"
#include "runner/sprite/sprite.h"

namespace {

// Backs the motion functions that scripts call by turning loosely typed script arguments into
// typed values and handing them to the calling instance or to a Command_ function. The contact,
// outside, bounce and towards-point handlers do nothing beyond that, while move_random and
// move_wrap compute a new place from the current room's size and write it through SetPosition. A
// caller that is not an instance raises an error in motion_add, motion_set, move_and_collide and
// move_random, but ends move_wrap quietly. The table at the end pairs script names with handlers,
// and Builtins_MotionRows hands it out.
constexpr int32_t kRandomTries = 100;

bool IsInstance(const CInstance* self) { return self != nullptr && Value_IsInstance(self); }
float F(RValue* args, int argc, int i) { return Arg_GetFloat(args, argc, i); }
bool B(RValue* args, int argc, int i) { return Arg_GetBool(args, argc, i); }
// An explicit undefined counts as left out, so a script can skip one optional argument and still
// give a later one. The index test comes first and keeps args[i] from being read past argc.
bool Given(RValue* args, int argc, int i) { return i < argc && RValue_Kind(&args[i]) != VALUE_UNDEFINED; }
// A reference or undefined is not a number here, which keeps it away from the RValue_AsReal
// comparison in F_MoveAndCollide.
bool Number(const RValue* v) {
    const uint32_t kind = RValue_Kind(v);
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

void F_MotionAdd(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("motion_add() can only be called from an instance\n");
        return;
    }
    self->AddMotion(F(args, argc, 0), F(args, argc, 1));
}

void F_MotionSet(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("motion_set() can only be called from an instance\n");
        return;
    }
    self->SetDirection(F(args, argc, 0));
    self->SetSpeed(F(args, argc, 1));
}

void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("Error:: move_and_collide::current self is not an instance");
        return;
    }
    // Set before anything is read, so the early return below still gives the script an array, an
    // empty one. Command_MoveAndCollide gets this same value to work on.
    Array_FromReals(&result, nullptr, 0);
    MoveAndCollide move;
    move.dx = F(args, argc, 0);
    move.dy = F(args, argc, 1);
    // An argument that is missing or undefined leaves the default MoveAndCollide gives the field.
    if (argc >= 4 && Given(args, argc, 3)) move.iterations = Arg_GetInt32(args, argc, 3);
    // The two offsets are looked at as a pair: with five arguments, argument 4 is not read. Once
    // six are there, either one may still be undefined.
    if (argc >= 6) {
        if (Given(args, argc, 4)) move.xoff = F(args, argc, 4);
        if (Given(args, argc, 5)) move.yoff = F(args, argc, 5);
    }
    // The limits follow the same pair rule and need eight arguments; with seven, argument 6 is not
    // read.
    if (argc >= 8) {
        if (Given(args, argc, 6)) move.maxX = F(args, argc, 6);
        if (Given(args, argc, 7)) move.maxY = F(args, argc, 7);
    }
    const RValue* object = Arg_GetValue(args, argc, 2);
    // The number -4 ends the call with the empty array and without moving. The kind is tested
    // first so that a reference is not converted to a real.
    if (Number(object) && RValue_AsReal(object) == -4) return;
    // Command_MoveAndCollide takes no other, so a handle that depends on self or other has to be
    // rewritten here, where both are known.
    const RValue handle = Collision_RewriteSelfOther(object, self, other);
    Command_MoveAndCollide(self, move, &handle, &result);
}

// Differs from the solid form in the last flag alone; the contact and outside pairs are built the
// same way.
void F_MoveBounceAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveBounce(self, B(args, argc, 0), true);
}
void F_MoveBounceSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveBounce(self, B(args, argc, 0), false);
}
void F_MoveContactAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveContact(self, F(args, argc, 0), F(args, argc, 1), true);
}
void F_MoveContactSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveContact(self, F(args, argc, 0), F(args, argc, 1), false);
}
void F_MoveOutsideAll(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveOutside(self, F(args, argc, 0), F(args, argc, 1), true);
}
void F_MoveOutsideSolid(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveOutside(self, F(args, argc, 0), F(args, argc, 1), false);
}

// One axis of move_random: a draw in [low, high) snapped down; an empty
// range keeps the current value (a draw needs a range of at least 1).
float RandomOnAxis(float current, int32_t low, int32_t high, int32_t snap) {
    // A box wider than the room also ends here: with the origin on its left edge, a width of 120
    // and a room of 100, low is 0 and high is -20, so the axis stays put.
    if (high <= low) return current;
    // A range wider than the int32 range (sides held to it) draws over its most.
    const int64_t range = std::min<int64_t>(int64_t(high) - low, INT32_MAX);
    float v = float(low) + float(Random_Int(int32_t(range)));
    // floor rounds toward negative infinity: with a snap of 32 a draw of 70 becomes 64 and one of
    // -5 becomes -32. A snap of 0 or less leaves the draw as it is, which also avoids dividing by
    // zero.
    if (snap > 0) v = float(snap) * std::floor(v / float(snap));
    return v;
}

void F_MoveRandom(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    if (!IsInstance(self)) {
        Core_RaiseError("move_random() can only be called from an instance\n");
        return;
    }
    CRoom* room = Room_Current;
    if (room == nullptr) return;
    const int32_t hsnap = Arg_GetInt32(args, argc, 0), vsnap = Arg_GetInt32(args, argc, 1);
    // Without a usable sprite the instance counts as a point that may land anywhere in the room.
    int32_t xlow = 0, xhigh = room->width, ylow = 0, yhigh = room->height;
    // The mask sprite wins over the drawn one; a negative mask index means there is none.
    const int32_t sprite = self->maskIndex >= 0 ? self->maskIndex : self->spriteIndex;
    if (sprite >= 0 && Sprite_Get(sprite) != nullptr) {
        self->UpdateCollisionSkeleton(true);
        // Positions and boxes of any size (NaN, infinite) are held to the
        // int32 range.
        xlow = Real_ClampToInt32(std::nearbyint(self->x - self->bboxLeft));
        // The origin's distance to each box edge turns the room's sides into limits for x. With x
        // at 100, a box from 84 to 116 and a room 640 wide, xlow is 16 and xhigh is 640 + 100 -
        // 116 = 624.
        xhigh = Real_ClampToInt32(std::nearbyint(float(room->width) + self->x - self->bboxRight));
        ylow = Real_ClampToInt32(std::nearbyint(self->y - self->bboxTop));
        yhigh = Real_ClampToInt32(std::nearbyint(float(room->height) + self->y - self->bboxBottom));
    }
    // Tries random places and takes the first free one. When no try succeeds the instance stays
    // where it is, with no error.
    for (int32_t i = 0; i < kRandomTries; ++i) {
        // x is drawn before y, and an axis with an empty range draws nothing; changing either
        // alters the places a given random sequence leads to.
        const float x = RandomOnAxis(self->x, xlow, xhigh, hsnap);
        const float y = RandomOnAxis(self->y, ylow, yhigh, vsnap);
        if (Command_PlaceFree(self, x, y)) {
            self->SetPosition(x, y);
            return;
        }
    }
}

void F_MoveTowardsPoint(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    Command_MoveTowardsPoint(self, F(args, argc, 0), F(args, argc, 1), F(args, argc, 2));
}

// Wraps one coordinate across a room side of the given size.
float Wrapped(float v, float size, float margin) {
    // The overshoot past the margin is kept: with size 640 and margin 16, -20 lies 4 beyond the
    // edge at -16 and becomes 652, 4 inside the edge at 656.
    if (v < -margin) v = size + v + 2 * margin;
    // The mirror case: 660 becomes 660 - 640 - 32 = -12. One call shifts by a single span of size
    // + 2 * margin, so a coordinate many rooms away needs several calls.
    if (v > size + margin) v = v - size - 2 * margin;
    return v;
}

void F_MoveWrap(RValue&, CInstance* self, CInstance*, int argc, RValue* args) {
    CRoom* room = Room_Current;
    if (!IsInstance(self) || room == nullptr) return;
    const float margin = F(args, argc, 2);
    if (B(args, argc, 0)) {
        const float x = Wrapped(self->x, float(room->width), margin);
        // An instance still inside the margins gets no position write.
        if (x != self->x) self->SetPosition(x, self->y);
    }
    if (B(args, argc, 1)) {
        const float y = Wrapped(self->y, float(room->height), margin);
        // Passes self->x as the horizontal wrap left it, so leaving through a corner wraps both
        // axes.
        if (y != self->y) self->SetPosition(self->x, y);
    }
}

// Rows stay in the order the header promises. move_and_collide is listed with 5, yet its handler
// goes by argc and reads up to eight arguments.
const BuiltinRow kRows[] = {
    {"move_random", 2, F_MoveRandom},
    {"move_towards_point", 3, F_MoveTowardsPoint},
    {"move_contact_solid", 2, F_MoveContactSolid},
    {"move_contact_all", 2, F_MoveContactAll},
    {"move_outside_solid", 2, F_MoveOutsideSolid},
    {"move_outside_all", 2, F_MoveOutsideAll},
    {"move_and_collide", 5, F_MoveAndCollide},
    {"move_bounce_solid", 1, F_MoveBounceSolid},
    {"move_bounce_all", 1, F_MoveBounceAll},
    {"move_wrap", 3, F_MoveWrap},
    {"motion_set", 2, F_MotionSet},
    {"motion_add", 2, F_MotionAdd},
};

}  // namespace

std::span<const BuiltinRow> Builtins_MotionRows() { return kRows; }
