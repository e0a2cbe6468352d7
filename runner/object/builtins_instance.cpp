// The instance built-in variables: the fields of an instance as scripts see
// them, with the side effects of their setters, registered into the built-in
// variable registry ahead of every global variable.
#include "runner/object/builtins_instance.h"

#include <cmath>
#include <string_view>

#include "runner/core/arguments.h"
#include "runner/core/instance.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/core/value_convert.h"
#include "runner/object/object_services.h"
#include "runner/object/object_type.h"
#include "runner/object/physics_variables.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/vm_error.h"

namespace {

// Type words that Ref combines with an index. kRefSprite and kRefLayer are also passed to the
// argument conversion in SpriteArgument and SetLayer, so reading and writing agree on the type.
constexpr uint32_t kRefSprite = 0x1000001;
constexpr uint32_t kRefPath = 0x1000004;
constexpr uint32_t kRefTimeline = 0x1000007;
constexpr uint32_t kRefDsMap = 0x2000002;
constexpr uint32_t kRefLayer = 0x8000006;

// Any hook in this table may be null. Each use below tests the pointer first and falls back to a
// neutral result, so a new use needs the same test.
const ObjectServices& S() {
    return Object_Services();
}

// The kind is checked before the cast because self can be an object that is not an instance. Null
// and other kinds both give null, which the getters turn into undefined and the setters into an
// ignored assignment.
CInstance* AsInstance(ZQObjectBase* self) {
    return self != nullptr && self->objectKind == OBJECT_KIND_INSTANCE
               ? static_cast<CInstance*>(self)
               : nullptr;
}

// Returns true so that a getter can end with a single return statement. Where this code itself
// returns false, it has just raised an error.
bool Real(RValue* r, double value) {
    RValue_AssignReal(r, value);
    return true;
}

// The old value is released before the payload is overwritten; afterwards it could no longer be
// found. A missing index of -1 is passed on as 0xFFFFFFFF by the unsigned cast.
bool Ref(RValue* r, uint32_t type, int32_t index) {
    RValue_Free(r);
    r->v64 = RValue_MakeRef(type, uint32_t(index));
    r->flags = 0;
    r->kind = VALUE_REF;
    return true;
}

bool Undefined(RValue* r) {
    RValue_Free(r);
    RValue_InitUndefined(r);
    return true;
}

// Scripts see flags as the numbers 1 and 0, not as the raw bit.
bool Flag(RValue* r, const CInstance* i, uint32_t flag) {
    return Real(r, (i->instanceFlags & flag) != 0 ? 1.0 : 0.0);
}

void SetFlag(CInstance* i, uint32_t flag, bool on) {
    if (on) {
        i->instanceFlags |= flag;
    } else {
        i->instanceFlags &= ~flag;
    }
}

// Narrowing loses precision that scripts can notice: 0.1 is stored as roughly 0.10000000149 and
// reads back that way, and 16777217 becomes 16777216.
float ValueF(const RValue* v) {
    return float(RValue_ToReal(v));
}

// An index in brackets outside 0..11 (or none) means alarm 0.
int32_t AlarmIndex(int32_t index) {
    return index >= 0 && index < INSTANCE_ALARM_COUNT ? index : 0;
}

// The index of a sprite reference or number, not range-checked.
int32_t SpriteArgument(const RValue* v) {
    return Arg_GetRefIndexChecked(v, 1, 0, int32_t(kRefSprite), 0, nullptr, true, false);
}

// The two signature macros fix the parameter names self, index, r and v. The NEED_ macros and the
// field macros below refer to those names directly, so renaming one here breaks them.
#define INSTANCE_GETTER(name) bool name(ZQObjectBase* self, int32_t index, RValue* r)
#define INSTANCE_SETTER(name) bool name(ZQObjectBase* self, int32_t index, const RValue* v)
// Declares i for the rest of the body and leaves early with undefined if self is no instance, so
// it has to come before any use of i. The cast to void only quiets the unused-parameter warning.
#define NEED_INSTANCE                \
    CInstance* i = AsInstance(self); \
    (void)index;                     \
    if (i == nullptr) return Undefined(r);
// Setter counterpart: an assignment on something that is not an instance is dropped without an
// error and still reported as handled.
#define NEED_INSTANCE_SET            \
    CInstance* i = AsInstance(self); \
    (void)index;                     \
    if (i == nullptr) return true;

// A float field read and stored as it is.
#define PLAIN_FIELD(getter, setter, field) \
    INSTANCE_GETTER(getter) {              \
        NEED_INSTANCE                      \
        return Real(r, i->field);          \
    }                                      \
    INSTANCE_SETTER(setter) {              \
        NEED_INSTANCE_SET                  \
        i->field = ValueF(v);              \
        return true;                       \
    }

// A float field with a setter of the record.
#define METHOD_FIELD(getter, setter, field, method) \
    INSTANCE_GETTER(getter) {                       \
        NEED_INSTANCE                               \
        return Real(r, i->field);                   \
    }                                               \
    INSTANCE_SETTER(setter) {                       \
        NEED_INSTANCE_SET                           \
        i->method(ValueF(v));                       \
        return true;                                \
    }

// A flag, read-only.
#define FLAG_GETTER(getter, flag) \
    INSTANCE_GETTER(getter) {     \
        NEED_INSTANCE             \
        return Flag(r, i, flag);  \
    }

INSTANCE_GETTER(GetX) {
    NEED_INSTANCE
    return Real(r, i->x);
}
// Goes through SetPosition with the current y instead of storing the field, so moving by x, by y
// or by both takes the same route. xprevious and xstart are plain stores.
INSTANCE_SETTER(SetX) {
    NEED_INSTANCE_SET
    i->SetPosition(ValueF(v), i->y);
    return true;
}
INSTANCE_GETTER(GetY) {
    NEED_INSTANCE
    return Real(r, i->y);
}
INSTANCE_SETTER(SetY) {
    NEED_INSTANCE_SET
    i->SetPosition(i->x, ValueF(v));
    return true;
}
// The plain fields take any number without clamping, so a friction of -0.5 is kept as given. The
// four motion fields hspeed, vspeed, direction and speed go through the record's own methods
// instead, and must not be turned into plain stores.
PLAIN_FIELD(GetXPrevious, SetXPrevious, xprevious)
PLAIN_FIELD(GetYPrevious, SetYPrevious, yprevious)
PLAIN_FIELD(GetXStart, SetXStart, xstart)
PLAIN_FIELD(GetYStart, SetYStart, ystart)
METHOD_FIELD(GetHSpeed, SetHSpeed, hspeed, SetHSpeed)
METHOD_FIELD(GetVSpeed, SetVSpeed, vspeed, SetVSpeed)
METHOD_FIELD(GetDirection, SetDirection, direction, SetDirection)
METHOD_FIELD(GetSpeed, SetSpeed, speed, SetSpeed)
PLAIN_FIELD(GetFriction, SetFriction, friction)
PLAIN_FIELD(GetGravity, SetGravity, gravity)
PLAIN_FIELD(GetGravityDirection, SetGravityDirection, gravityDirection)
FLAG_GETTER(GetInCollisionTree, INSTANCE_FLAG_IN_SPATIAL_TREE)

INSTANCE_GETTER(GetObjectIndex) {
    NEED_INSTANCE
    return Ref(r, REF_OBJECT, i->objectIndex);
}

// Does not use NEED_INSTANCE because a self that is not an instance can still have an answer: -1
// for an object whose class name is "Object", undefined for everything else, null included.
INSTANCE_GETTER(GetId) {
    (void)index;
    if (CInstance* i = AsInstance(self)) return Ref(r, REF_INSTANCE, i->id);
    // className is tested for null first, since building a string_view from a null pointer is
    // undefined behaviour. The comparison is by content, not by address.
    if (self != nullptr && self->className != nullptr &&
        std::string_view(self->className) == "Object") {
        return Real(r, -1.0);
    }
    return Undefined(r);
}

// No index is rejected: alarm[12], alarm[-1] and a bare alarm all read alarm 0.
INSTANCE_GETTER(GetAlarm) {
    NEED_INSTANCE
    return Real(r, i->GetAlarm(AlarmIndex(index)));
}
// The index falls back to alarm 0 as in the getter, so writing alarm[12] changes alarm 0. The
// value is truncated, not rounded as the on/off variables are: 30.9 sets 30.
INSTANCE_SETTER(SetAlarm) {
    CInstance* i = AsInstance(self);
    if (i == nullptr) return true;
    i->SetAlarm(AlarmIndex(index), Real_TruncateToInt32(RValue_ToReal(v)));
    return true;
}

FLAG_GETTER(GetSolid, INSTANCE_FLAG_SOLID)
INSTANCE_SETTER(SetSolid) {
    NEED_INSTANCE_SET
    if (BuiltinVariable_Round(v) != 0) {
        i->instanceFlags |= INSTANCE_FLAG_SOLID;
        // Marking the box stale makes the next request for a fresh box recompute it. Setting solid
        // does this even if the flag was already on.
        Object_MarkBBoxDirty(i);
        return true;
    }
    i->instanceFlags &= ~INSTANCE_FLAG_SOLID;
    // Losing solidity takes the instance out of the spatial tree only if nothing else keeps it
    // there: not every instance is tracked, and its object type has neither collision flag. A
    // missing hook counts as not tracked, a missing object type as not relevant.
    const bool tracked = S().allInstancesTracked != nullptr && S().allInstancesTracked();
    const bool relevant =
        i->objectType != nullptr &&
        (i->objectType->flags & (OBJECT_FLAG_COLLISION_CHECKED | OBJECT_FLAG_COLLIDES)) != 0;
    if (!tracked && !relevant && S().removeFromSpatialTree != nullptr) S().removeFromSpatialTree(i);
    return true;
}
// SetVisible rounds before testing for zero, so 0.4 hides the instance and 0.6 shows it. solid and
// persistent use the same conversion.
FLAG_GETTER(GetVisible, INSTANCE_FLAG_VISIBLE)
INSTANCE_SETTER(SetVisible) {
    NEED_INSTANCE_SET
    SetFlag(i, INSTANCE_FLAG_VISIBLE, BuiltinVariable_Round(v) != 0);
    return true;
}
FLAG_GETTER(GetManaged, INSTANCE_FLAG_MANAGED)
INSTANCE_GETTER(GetCollisionSpace) {
    NEED_INSTANCE
    if ((i->instanceFlags & INSTANCE_FLAG_GUI_SPACE_UI_LAYER) != 0) return Real(r, 2);
    // The GUI-space bit was tested first, so an instance carrying both flags reads 2 and never
    // reaches this line.
    return Real(r, (i->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0 ? 1 : 0);
}
FLAG_GETTER(GetPersistent, INSTANCE_FLAG_PERSISTENT)
INSTANCE_SETTER(SetPersistent) {
    NEED_INSTANCE_SET
    SetFlag(i, INSTANCE_FLAG_PERSISTENT, BuiltinVariable_Round(v) != 0);
    return true;
}

INSTANCE_GETTER(GetDepth) {
    NEED_INSTANCE
    return Real(r, i->depth);
}
INSTANCE_SETTER(SetDepth) {
    NEED_INSTANCE_SET
    // With errors suppressed the raise returns and the depth is still set.
    if ((i->instanceFlags & INSTANCE_FLAG_ON_UI_LAYER) != 0)
        VM_RaiseError("Can't set depth on instance on ui layers");
    // Narrowed before the comparison, so that assigning 0.1 twice is seen as no change; the double
    // 0.1 would differ from the stored float each time. An unchanged depth returns without calling
    // the hook.
    const float depth = ValueF(v);
    if (depth == i->depth) return true;
    i->depth = depth;
    // Called after the store, so the hook finds the new depth in the instance.
    if (S().depthChanged != nullptr) S().depthChanged(i);
    return true;
}

// The box edges, recomputed first when the box is stale.
float BoxEdge(CInstance* i, float CInstance::*edge) {
    // The refresh has to come before the read, or a moved instance would report its old edges.
    // Passing the edge as a member pointer lets the four getters share this order.
    Object_FreshBoundingBox(i);
    return i->*edge;
}
INSTANCE_GETTER(GetBBoxLeft) {
    NEED_INSTANCE
    return Real(r, BoxEdge(i, &CInstance::bboxLeft));
}
INSTANCE_GETTER(GetBBoxRight) {
    NEED_INSTANCE
    return Real(r, BoxEdge(i, &CInstance::bboxRight));
}
INSTANCE_GETTER(GetBBoxTop) {
    NEED_INSTANCE
    return Real(r, BoxEdge(i, &CInstance::bboxTop));
}
INSTANCE_GETTER(GetBBoxBottom) {
    NEED_INSTANCE
    return Real(r, BoxEdge(i, &CInstance::bboxBottom));
}

INSTANCE_GETTER(GetSpriteIndex) {
    NEED_INSTANCE
    return Ref(r, kRefSprite, i->spriteIndex);
}
// SpriteArgument does not check the range, so an index that names no sprite also reaches the
// record. mask_index is handled the same way.
INSTANCE_SETTER(SetSpriteIndex) {
    NEED_INSTANCE_SET
    i->SetSpriteIndex(SpriteArgument(v));
    return true;
}
INSTANCE_GETTER(GetImageIndex) {
    NEED_INSTANCE
    return Real(r, i->GetImageIndex());
}
INSTANCE_SETTER(SetImageIndex) {
    NEED_INSTANCE_SET
    i->imageIndex = ValueF(v);
    // The carry belongs to the index just replaced, so it is cleared with it; SetImageSingle does
    // the same.
    i->imageWrapCarry = 0.0f;
    return true;
}
// Reads -1 while the instance animates. Only with a speed of exactly 0 does it give the current
// image.
INSTANCE_GETTER(GetImageSingle) {
    NEED_INSTANCE
    if (i->imageSpeed != 0.0f) return Real(r, -1);
    return Real(r, i->GetImageIndex());
}
INSTANCE_SETTER(SetImageSingle) {
    NEED_INSTANCE_SET
    const float value = ValueF(v);
    // A negative value restarts animation at speed 1, whatever the speed was before, and leaves
    // the index alone. Setting 3 stores index 3 and speed 0; setting -1 after that gives speed 1,
    // and image_single then reads -1. Writing back the -1 read at speed 0.5 therefore changes the
    // speed to 1.
    if (value < 0.0f) {
        i->imageSpeed = 1.0f;
        return true;
    }
    i->imageIndex = value;
    i->imageWrapCarry = 0.0f;
    i->imageSpeed = 0.0f;
    return true;
}
INSTANCE_GETTER(GetImageNumber) {
    NEED_INSTANCE
    return Real(r, i->GetImageNumber());
}

// Sprite size and origin scaled by the instance; 0 without a valid sprite.
enum class SpritePart { Width, Height, XOffset, YOffset };
// The scale keeps its sign: a sprite 32 wide at an x scale of -2 measures -64. Code that needs a
// size has to take the absolute value itself.
double SpriteMeasure(const CInstance* i, SpritePart part) {
    float width = 0, height = 0, xorigin = 0, yorigin = 0;
    // A missing hook and a hook that reports failure end the same way, before any of the four
    // measures is used.
    if (S().spriteSize == nullptr ||
        !S().spriteSize(i->spriteIndex, &width, &height, &xorigin, &yorigin))
        return 0.0;
    switch (part) {
        case SpritePart::Width:
            return double(width) * i->imageXScale;
        case SpritePart::Height:
            return double(height) * i->imageYScale;
        case SpritePart::XOffset:
            return double(xorigin) * i->imageXScale;
        case SpritePart::YOffset:
            return double(yorigin) * i->imageYScale;
    }
    // Not reached for the four parts above; it gives the function a return on every path.
    return 0.0;
}
INSTANCE_GETTER(GetSpriteWidth) {
    NEED_INSTANCE
    return Real(r, SpriteMeasure(i, SpritePart::Width));
}
INSTANCE_GETTER(GetSpriteHeight) {
    NEED_INSTANCE
    return Real(r, SpriteMeasure(i, SpritePart::Height));
}
INSTANCE_GETTER(GetSpriteXOffset) {
    NEED_INSTANCE
    return Real(r, SpriteMeasure(i, SpritePart::XOffset));
}
INSTANCE_GETTER(GetSpriteYOffset) {
    NEED_INSTANCE
    return Real(r, SpriteMeasure(i, SpritePart::YOffset));
}
// Scales and angle are stored through the record's methods. Alpha and blend below are written
// directly, so their setters have to call UpdateSimpleDrawFlag themselves.
METHOD_FIELD(GetImageXScale, SetImageXScale, imageXScale, SetImageXScale)
METHOD_FIELD(GetImageYScale, SetImageYScale, imageYScale, SetImageYScale)
METHOD_FIELD(GetImageAngle, SetImageAngle, imageAngle, SetImageAngle)
INSTANCE_GETTER(GetImageAlpha) {
    NEED_INSTANCE
    return Real(r, i->imageAlpha);
}
INSTANCE_SETTER(SetImageAlpha) {
    NEED_INSTANCE_SET
    i->imageAlpha = ValueF(v);
    // Has to follow the store: called earlier, it would still find the old alpha.
    i->UpdateSimpleDrawFlag();
    return true;
}
INSTANCE_GETTER(GetImageBlend) {
    NEED_INSTANCE
    return Real(r, double(i->imageBlend));
}
// Converted as an unsigned 32-bit integer, not through ValueF, because a float holds only 24
// significant bits: 4278190081 would turn into 4278190080. The getter's double holds any 32-bit
// value exactly.
INSTANCE_SETTER(SetImageBlend) {
    NEED_INSTANCE_SET
    i->imageBlend = Arg_GetUInt32(v, 1, 0);
    i->UpdateSimpleDrawFlag();
    return true;
}
PLAIN_FIELD(GetImageSpeed, SetImageSpeed, imageSpeed)
INSTANCE_GETTER(GetMaskIndex) {
    NEED_INSTANCE
    return Ref(r, kRefSprite, i->maskIndex);
}
INSTANCE_SETTER(SetMaskIndex) {
    NEED_INSTANCE_SET
    i->SetMaskIndex(SpriteArgument(v));
    return true;
}

// Path and time-line fields: the record's value, or the given default
// while the instance has no record.
template <typename T>
double RecordField(const CInstance* i, T PathTimelineState::*field, double absent) {
    // Reading never creates a record. The result passes through double so that one template serves
    // integer and float fields; 32-bit integers survive that unchanged.
    return i->pathTimeline != nullptr ? double(i->pathTimeline->*field) : absent;
}
// Without a record this is a path reference with index -1. The variable is registered without a
// setter, so scripts cannot assign it.
INSTANCE_GETTER(GetPathIndex) {
    NEED_INSTANCE
    return Ref(r, kRefPath, int32_t(RecordField(i, &PathTimelineState::pathIndex, -1)));
}
INSTANCE_GETTER(GetPathPosition) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathPosition, 0));
}
// The path and time-line setters call methods of the instance and do not write to the record here,
// because pathTimeline may be null and RecordField's fallback covers only reads.
INSTANCE_SETTER(SetPathPosition) {
    NEED_INSTANCE_SET
    i->SetPathPosition(ValueF(v));
    return true;
}
INSTANCE_GETTER(GetPathPositionPrevious) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathPositionPrevious, 0));
}
INSTANCE_SETTER(SetPathPositionPrevious) {
    NEED_INSTANCE_SET
    i->SetPathPositionPrevious(ValueF(v));
    return true;
}
INSTANCE_GETTER(GetPathSpeed) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathSpeed, 0));
}
INSTANCE_SETTER(SetPathSpeed) {
    NEED_INSTANCE_SET
    i->SetPathSpeed(ValueF(v));
    return true;
}
// The fallback is 1, not 0, because a scale of 1 leaves sizes unchanged.
INSTANCE_GETTER(GetPathScale) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathScale, 1));
}
INSTANCE_SETTER(SetPathScale) {
    NEED_INSTANCE_SET
    i->SetPathScale(ValueF(v));
    return true;
}
INSTANCE_GETTER(GetPathOrientation) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathOrientation, 0));
}
INSTANCE_SETTER(SetPathOrientation) {
    NEED_INSTANCE_SET
    i->SetPathOrientation(ValueF(v));
    return true;
}
INSTANCE_GETTER(GetPathEndAction) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::pathEndAction, 0));
}
// The end action is a whole number, so the value is rounded: 1.6 is passed on as 2.
INSTANCE_SETTER(SetPathEndAction) {
    NEED_INSTANCE_SET
    i->SetPathEndAction(BuiltinVariable_Round(v));
    return true;
}
INSTANCE_GETTER(GetTimelineIndex) {
    NEED_INSTANCE
    return Ref(r, kRefTimeline, int32_t(RecordField(i, &PathTimelineState::timelineIndex, -1)));
}
// Uses plain rounding, not the reference conversion that sprite_index and layer go through.
INSTANCE_SETTER(SetTimelineIndex) {
    NEED_INSTANCE_SET
    i->SetTimelineIndex(BuiltinVariable_Round(v));
    return true;
}
// Position and speed of the time line fall back to -1, where the path's position and speed fall
// back to 0. A script cannot tell a missing record from a stored -1.
INSTANCE_GETTER(GetTimelinePosition) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::timelinePosition, -1));
}
INSTANCE_SETTER(SetTimelinePosition) {
    NEED_INSTANCE_SET
    i->SetTimelinePosition(ValueF(v));
    return true;
}
INSTANCE_GETTER(GetTimelineSpeed) {
    NEED_INSTANCE
    return Real(r, RecordField(i, &PathTimelineState::timelineSpeed, -1));
}
INSTANCE_SETTER(SetTimelineSpeed) {
    NEED_INSTANCE_SET
    i->SetTimelineSpeed(ValueF(v));
    return true;
}
// The running and loop states are bits of the instance, not fields of the record, so they can be
// read and set while pathTimeline is null.
FLAG_GETTER(GetTimelineRunning, INSTANCE_FLAG_TIMELINE_RUNNING)
INSTANCE_SETTER(SetTimelineRunning) {
    NEED_INSTANCE_SET
    SetFlag(i, INSTANCE_FLAG_TIMELINE_RUNNING, BuiltinVariable_Flag(v));
    return true;
}
FLAG_GETTER(GetTimelineLoop, INSTANCE_FLAG_TIMELINE_LOOP)
INSTANCE_SETTER(SetTimelineLoop) {
    NEED_INSTANCE_SET
    SetFlag(i, INSTANCE_FLAG_TIMELINE_LOOP, BuiltinVariable_Flag(v));
    return true;
}

// self is ignored here and in GetEventData, so both variables also answer outside an instance.
// Without a hook the result is a map reference with index -1.
bool GetAsyncLoad(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, kRefDsMap, S().asyncLoadMap != nullptr ? S().asyncLoadMap() : -1);
}
bool GetEventData(ZQObjectBase*, int32_t, RValue* r) {
    return Ref(r, kRefDsMap, S().eventDataMap != nullptr ? S().eventDataMap() : -1);
}

// The names of the physics variables, by their number.
const char* const kPhysicsNames[PHY_VARIABLE_COUNT] = {
    "phy_rotation",
    "phy_position_x",
    "phy_position_y",
    "phy_angular_velocity",
    "phy_linear_velocity_x",
    "phy_linear_velocity_y",
    "phy_speed_x",
    "phy_speed_y",
    "phy_angular_damping",
    "phy_linear_damping",
    "phy_bullet",
    "phy_fixed_rotation",
    "phy_active",
    "phy_mass",
    "phy_inertia",
    "phy_com_x",
    "phy_com_y",
    "phy_speed",
    "phy_dynamic",
    "phy_kinematic",
    "phy_sleeping",
    "phy_position_xprevious",
    "phy_position_yprevious",
    "phy_collision_points",
    "phy_collision_x",
    "phy_collision_y",
    "phy_col_normal_x",
    "phy_col_normal_y",
};

// Having no body is not an error when reading: the result is undefined, while PhysicsSet raises an
// error for the same instance.
bool PhysicsGet(int32_t variable, ZQObjectBase* self, int32_t index, RValue* r) {
    CInstance* i = AsInstance(self);
    if (i == nullptr || i->physicsObject == nullptr) return Undefined(r);
    // Relies on the numbering: the variables from PHY_COLLISION_X on need an index, and
    // phy_collision_points, just before them, does not. A variable added after that point would
    // need one too. Only negative indices are caught here; the upper end is left to the hook.
    if (variable >= PHY_COLLISION_X && index < 0) {
        VM_RaiseError("Invalid index passed to %s %d", kPhysicsNames[variable], index);
        return false;
    }
    if (S().physicsGet == nullptr) return Undefined(r);
    return S().physicsGet(i, variable, index, r);
}

// The name goes to a %s in an error message, where a null pointer would be undefined behaviour.
const char* ObjectNameOf(const CInstance* i) {
    const char* name = Object_GetName(i->objectIndex);
    return name != nullptr ? name : "<undefined>";
}

// The checks run from the outside in: instance, room and world, body, hook. An instance without a
// body in a room without a world therefore gets the message about the room when its position is
// set.
bool PhysicsSet(int32_t variable, ZQObjectBase* self, const RValue* v) {
    CInstance* i = AsInstance(self);
    if (i == nullptr) return true;
    // Only position, linear velocity and speed depend on the room's world. Others, such as
    // phy_rotation or the dampings, go straight to the body check.
    const bool needsWorld = variable == PHY_POSITION_X || variable == PHY_POSITION_Y ||
                            variable == PHY_LINEAR_VELOCITY_X ||
                            variable == PHY_LINEAR_VELOCITY_Y || variable == PHY_SPEED_X ||
                            variable == PHY_SPEED_Y;
    if (needsWorld) {
        // With no current room the assignment is dropped silently; the error is kept for a room
        // that exists but has no physics world.
        if (Room_Current == nullptr) return true;
        if (S().roomHasPhysicsWorld == nullptr || !S().roomHasPhysicsWorld()) {
            VM_RaiseError(
                "Can not set any physics properties as physics has not been in this room.");
            return false;
        }
    }
    if (i->physicsObject == nullptr) {
        VM_RaiseError(
            "Can not set the physics property for object \"%s\", as physics have not been enabled "
            "for this object.",
            ObjectNameOf(i));
        // The return is needed because the raise comes back when errors are suppressed; without it
        // the hook would be handed an instance that has no body.
        return false;
    }
    // Without a hook the value is discarded and the assignment still counts as handled.
    return S().physicsSet == nullptr || S().physicsSet(i, variable, v);
}

// The getter signature has no place for a variable number, so the template makes one function per
// number, each of which can be stored in the table.
template <int32_t Variable>
bool PhysicsGetter(ZQObjectBase* self, int32_t index, RValue* r) {
    return PhysicsGet(Variable, self, index, r);
}
// The index is dropped, which fits the table: none of the variables that require one is registered
// as settable.
template <int32_t Variable>
bool PhysicsSetter(ZQObjectBase* self, int32_t, const RValue* v) {
    return PhysicsSet(Variable, self, v);
}

// This getter and the two after it ignore self. The first two fall back to 0 without their hook,
// and webgl_enabled is the constant 1.
bool GetDisplayAA(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, S().displayAA != nullptr ? S().displayAA() : 0);
}
bool GetDeltaTime(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, S().deltaTime != nullptr ? double(S().deltaTime()) : 0.0);
}
bool GetWebGLEnabled(ZQObjectBase*, int32_t, RValue* r) {
    return Real(r, 1);
}

INSTANCE_GETTER(GetLayer) {
    NEED_INSTANCE
    int32_t id = -1;
    // The flag decides first: an instance not on a layer reads -1 even if its layer field holds an
    // id.
    if ((i->instanceFlags & INSTANCE_FLAG_ON_LAYER) != 0 && S().reportedLayer != nullptr)
        id = S().reportedLayer(i);
    return Ref(r, kRefLayer, id);
}
INSTANCE_SETTER(SetLayer) {
    NEED_INSTANCE_SET
    const int32_t id = Arg_GetRefIndexChecked(v, 1, 0, int32_t(kRefLayer), 0, nullptr, true, false);
    // With the hook, the move is left entirely to it. Without it only the id is recorded, and
    // since GetLayer asks its own hook and not this field, the id need not read back.
    if (S().moveToLayer != nullptr) {
        S().moveToLayer(i, id);
    } else {
        i->layer = id;
    }
    return true;
}
INSTANCE_GETTER(GetOnUILayer) {
    NEED_INSTANCE
    return Real(r, S().onUILayer != nullptr && S().onUILayer(i) ? 1 : 0);
}
FLAG_GETTER(GetInSequence, INSTANCE_FLAG_IN_SEQUENCE)
INSTANCE_GETTER(GetSequenceInstance) {
    NEED_INSTANCE
    if (i->owningSequence == nullptr) return Undefined(r);
    // The old value is released before the object is written over it. Without an owning sequence
    // the getter has already returned undefined.
    RValue_Free(r);
    RValue_InitObject(r, i->owningSequence);
    return true;
}
// The setter converts with Arg_GetBool, while visible rounds and timeline_running uses
// BuiltinVariable_Flag. Borderline values may be treated differently by the three, so they are not
// interchangeable.
FLAG_GETTER(GetDrawnBySequence, INSTANCE_FLAG_SEQUENCE_DRAWN)
INSTANCE_SETTER(SetDrawnBySequence) {
    NEED_INSTANCE_SET
    SetFlag(i, INSTANCE_FLAG_SEQUENCE_DRAWN, Arg_GetBool(v, 1, 0));
    return true;
}

// One row of the registration table. A null setter marks a variable that has no way to be
// assigned, such as id or the box edges.
struct InstanceVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

// The flag chooses between a setter and null. The name given here is the one scripts use, while
// the index error in PhysicsGet takes its text from kPhysicsNames, so a renamed variable has to
// change in both places.
#define PHY(id, name, settable) \
    { name, PhysicsGetter<id>, (settable) ? PhysicsSetter<id> : nullptr }

// The registration order is fixed: the indices are the variables' slot ids.
const InstanceVariable kInstanceVariables[] = {
    {"x", GetX, SetX},
    {"y", GetY, SetY},
    {"xprevious", GetXPrevious, SetXPrevious},
    {"yprevious", GetYPrevious, SetYPrevious},
    {"xstart", GetXStart, SetXStart},
    {"ystart", GetYStart, SetYStart},
    {"hspeed", GetHSpeed, SetHSpeed},
    {"vspeed", GetVSpeed, SetVSpeed},
    {"direction", GetDirection, SetDirection},
    {"speed", GetSpeed, SetSpeed},
    {"friction", GetFriction, SetFriction},
    {"gravity", GetGravity, SetGravity},
    {"gravity_direction", GetGravityDirection, SetGravityDirection},
    {"in_collision_tree", GetInCollisionTree, nullptr},
    {"object_index", GetObjectIndex, nullptr},
    {"id", GetId, nullptr},
    {"alarm", GetAlarm, SetAlarm},
    {"solid", GetSolid, SetSolid},
    {"visible", GetVisible, SetVisible},
    {"managed", GetManaged, nullptr},
    {"collision_space", GetCollisionSpace, nullptr},
    {"persistent", GetPersistent, SetPersistent},
    {"depth", GetDepth, SetDepth},
    {"bbox_left", GetBBoxLeft, nullptr},
    {"bbox_right", GetBBoxRight, nullptr},
    {"bbox_top", GetBBoxTop, nullptr},
    {"bbox_bottom", GetBBoxBottom, nullptr},
    {"sprite_index", GetSpriteIndex, SetSpriteIndex},
    {"image_index", GetImageIndex, SetImageIndex},
    {"image_single", GetImageSingle, SetImageSingle},
    {"image_number", GetImageNumber, nullptr},
    {"sprite_width", GetSpriteWidth, nullptr},
    {"sprite_height", GetSpriteHeight, nullptr},
    {"sprite_xoffset", GetSpriteXOffset, nullptr},
    {"sprite_yoffset", GetSpriteYOffset, nullptr},
    {"image_xscale", GetImageXScale, SetImageXScale},
    {"image_yscale", GetImageYScale, SetImageYScale},
    {"image_angle", GetImageAngle, SetImageAngle},
    {"image_alpha", GetImageAlpha, SetImageAlpha},
    {"image_blend", GetImageBlend, SetImageBlend},
    {"image_speed", GetImageSpeed, SetImageSpeed},
    {"mask_index", GetMaskIndex, SetMaskIndex},
    {"path_index", GetPathIndex, nullptr},
    {"path_position", GetPathPosition, SetPathPosition},
    {"path_positionprevious", GetPathPositionPrevious, SetPathPositionPrevious},
    {"path_speed", GetPathSpeed, SetPathSpeed},
    {"path_scale", GetPathScale, SetPathScale},
    {"path_orientation", GetPathOrientation, SetPathOrientation},
    {"path_endaction", GetPathEndAction, SetPathEndAction},
    {"timeline_index", GetTimelineIndex, SetTimelineIndex},
    {"timeline_position", GetTimelinePosition, SetTimelinePosition},
    {"timeline_speed", GetTimelineSpeed, SetTimelineSpeed},
    {"timeline_running", GetTimelineRunning, SetTimelineRunning},
    {"timeline_loop", GetTimelineLoop, SetTimelineLoop},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
    PHY(PHY_ROTATION, "phy_rotation", true),
    PHY(PHY_POSITION_X, "phy_position_x", true),
    PHY(PHY_POSITION_Y, "phy_position_y", true),
    PHY(PHY_ANGULAR_VELOCITY, "phy_angular_velocity", true),
    PHY(PHY_LINEAR_VELOCITY_X, "phy_linear_velocity_x", true),
    PHY(PHY_LINEAR_VELOCITY_Y, "phy_linear_velocity_y", true),
    PHY(PHY_SPEED_X, "phy_speed_x", true),
    PHY(PHY_SPEED_Y, "phy_speed_y", true),
    PHY(PHY_ANGULAR_DAMPING, "phy_angular_damping", true),
    PHY(PHY_LINEAR_DAMPING, "phy_linear_damping", true),
    PHY(PHY_BULLET, "phy_bullet", true),
    PHY(PHY_FIXED_ROTATION, "phy_fixed_rotation", true),
    PHY(PHY_ACTIVE, "phy_active", true),
    PHY(PHY_MASS, "phy_mass", false),
    PHY(PHY_INERTIA, "phy_inertia", false),
    PHY(PHY_COM_X, "phy_com_x", false),
    PHY(PHY_COM_Y, "phy_com_y", false),
    PHY(PHY_SPEED, "phy_speed", false),
    PHY(PHY_DYNAMIC, "phy_dynamic", false),
    PHY(PHY_KINEMATIC, "phy_kinematic", false),
    PHY(PHY_SLEEPING, "phy_sleeping", false),
    PHY(PHY_POSITION_XPREVIOUS, "phy_position_xprevious", false),
    PHY(PHY_POSITION_YPREVIOUS, "phy_position_yprevious", false),
    PHY(PHY_COLLISION_POINTS, "phy_collision_points", false),
    PHY(PHY_COLLISION_X, "phy_collision_x", false),
    PHY(PHY_COLLISION_Y, "phy_collision_y", false),
    PHY(PHY_COL_NORMAL_X, "phy_col_normal_x", false),
    PHY(PHY_COL_NORMAL_Y, "phy_col_normal_y", false),
    {"display_aa", GetDisplayAA, nullptr},
    {"delta_time", GetDeltaTime, nullptr},
    {"webgl_enabled", GetWebGLEnabled, nullptr},
    {"layer", GetLayer, SetLayer},
    {"on_ui_layer", GetOnUILayer, nullptr},
    {"in_sequence", GetInSequence, nullptr},
    {"sequence_instance", GetSequenceInstance, nullptr},
    {"drawn_by_sequence", GetDrawnBySequence, SetDrawnBySequence},
};

}  // namespace

// Adds the rows strictly in table order. A row inserted after y would move xprevious and
// everything behind it one slot on, so additions belong at the end.
void Variable_BuiltIn_RegisterInstance() {
    for (const InstanceVariable& v : kInstanceVariables)
        Variable_BuiltIn_Add(v.name, v.getter, v.setter);
}
