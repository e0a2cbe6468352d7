// The phy_* instance variables: body values in room units and degrees.
#include "runner/physics/physics_variables.h"

#include <cfloat>
#include <cmath>

#include "runner/core/instance.h"
#include "runner/core/room.h"
#include "runner/core/value_convert.h"
#include "runner/lib/math_direct.h"
#include "runner/object/physics_variables.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"

namespace {

// Returns true so that each case can store its value and leave in one statement.
bool Real(RValue* r, double value) {
    RValue_AssignReal(r, value);
    return true;
}

bool Undefined(RValue* r) {
    // The old value is released before the slot is set up afresh; the other order would lose what
    // it held.
    RValue_Free(r);
    RValue_InitUndefined(r);
    return true;
}

// Kept apart from Undefined: it marks a contact entry that does not exist, while the variable
// itself can be read.
bool Unset(RValue* r) {
    RValue_Free(r);
    RValue_InitUnset(r);
    return true;
}

// A script number in single precision; one past the float range becomes an
// infinity, which the body operations refuse.
float Single(double value) {
    // The range is tested before the cast because C++ does not define the conversion of a double
    // too large for a float. 1e39 becomes an infinity; a NaN fails this comparison and is caught
    // by the next line.
    if (std::fabs(value) <= double(FLT_MAX)) return float(value);
    if (std::isnan(value)) return NAN;
    return value > 0 ? INFINITY : -INFINITY;
}

// The sign is kept: pi reads as 180.
float Degrees(float radians) { return radians * 180.0f / kMathPiFloat; }

// Whether the variable reads the world: room units, room speed or contacts.
bool UsesWorld(int32_t variable) {
    switch (variable) {
        case PHY_POSITION_X:
        case PHY_POSITION_Y:
        case PHY_LINEAR_VELOCITY_X:
        case PHY_LINEAR_VELOCITY_Y:
        case PHY_SPEED_X:
        case PHY_SPEED_Y:
        case PHY_SPEED:
        case PHY_COM_X:
        case PHY_COM_Y:
        case PHY_POSITION_XPREVIOUS:
        case PHY_POSITION_YPREVIOUS:
        case PHY_COLLISION_POINTS:
        case PHY_COLLISION_X:
        case PHY_COLLISION_Y:
        case PHY_COL_NORMAL_X:
        case PHY_COL_NORMAL_Y:
            return true;
        // What is left, such as rotation, damping, mass and the body's switches, is read from the
        // body alone and works without a world in the current room.
        default:
            return false;
    }
}

}  // namespace

bool PhysicsVariables_Get(const CInstance* instance, int32_t variable, int32_t index, double roomSpeed,
                          RValue* result) {
    const CPhysicsObject* object = CPhysicsObject::Of(instance);
    if (object == nullptr || object->body == nullptr || object->world == nullptr) return Undefined(result);
    // The contact cases below use the current room's world without a test of their own. A new
    // variable that does so must be listed in UsesWorld, or it would go through a null pointer.
    if (UsesWorld(variable) && PhysicsWorld_Of(Room_Current) == nullptr) return Undefined(result);
    const b2Body* body = object->body;
    // The body's own world converts its metres (the current room's, unless
    // the instance came from a persistent room whose world still lives).
    const float scale = object->world->scale;
    const b2Vec2 v = body->GetLinearVelocity();
    switch (variable) {
        case PHY_ROTATION:
            return Real(result, Degrees(body->GetAngle()));
        case PHY_POSITION_X:
            return Real(result, body->GetPosition().x / scale);
        case PHY_POSITION_Y:
            return Real(result, body->GetPosition().y / scale);
        case PHY_ANGULAR_VELOCITY:
            return Real(result, Degrees(body->GetAngularVelocity()));
        case PHY_LINEAR_VELOCITY_X:
            return Real(result, v.x / scale);
        case PHY_LINEAR_VELOCITY_Y:
            return Real(result, v.y / scale);
        case PHY_SPEED_X:
            // The library's velocity is per second and this one is per frame: 3 metres a second at
            // a scale of 0.1 is 30 room units a second, or 0.5 a frame at a room speed of 60.
            return Real(result, double(v.x / scale) / roomSpeed);
        case PHY_SPEED_Y:
            return Real(result, double(v.y / scale) / roomSpeed);
        case PHY_SPEED:
            return Real(result, std::hypot(double(v.x / scale) / roomSpeed, double(v.y / scale) / roomSpeed));
        case PHY_ANGULAR_DAMPING:
            return Real(result, body->GetAngularDamping());
        case PHY_LINEAR_DAMPING:
            return Real(result, body->GetLinearDamping());
        case PHY_BULLET:
            return Real(result, body->IsBullet() ? 1 : 0);
        case PHY_FIXED_ROTATION:
            return Real(result, body->IsFixedRotation() ? 1 : 0);
        case PHY_ACTIVE:
            return Real(result, body->IsEnabled() ? 1 : 0);
        case PHY_MASS:
            return Real(result, body->GetMass());
        case PHY_INERTIA:
            // The library gives it about the body origin already.
            return Real(result, body->GetInertia());
        case PHY_COM_X:
            return Real(result, body->GetWorldCenter().x / scale);
        case PHY_COM_Y:
            return Real(result, body->GetWorldCenter().y / scale);
        case PHY_DYNAMIC:
            return Real(result, body->GetType() == b2_dynamicBody ? 1 : 0);
        case PHY_KINEMATIC:
            return Real(result, body->GetType() == b2_kinematicBody ? 1 : 0);
        case PHY_SLEEPING:
            return Real(result, body->IsAwake() ? 0 : 1);
        case PHY_POSITION_XPREVIOUS:
            // Update stores this in metres just before it steps, so it is the body's place at the
            // start of the last update that was not paused.
            return Real(result, object->previousX / scale);
        case PHY_POSITION_YPREVIOUS:
            return Real(result, object->previousY / scale);
        case PHY_COLLISION_POINTS:
            // The contact belongs to the current room's world, which need not be the body's own.
            // The count is 0 outside collision events, when no contact is current.
            return Real(result, PhysicsWorld_Of(Room_Current)->GetContactPointCount(instance));
        case PHY_COLLISION_X:
        case PHY_COLLISION_Y: {
            b2Vec2 point;
            if (!PhysicsWorld_Of(Room_Current)->GetContactPoint(instance, index, &point)) return Unset(result);
            // GetContactPoint has already converted the point to room units, so no scale is
            // applied here.
            return Real(result, variable == PHY_COLLISION_X ? point.x : point.y);
        }
        case PHY_COL_NORMAL_X:
        case PHY_COL_NORMAL_Y: {
            b2Vec2 normal;
            if (!PhysicsWorld_Of(Room_Current)->GetContactNormal(instance, index, &normal)) return Unset(result);
            // A normal is a direction and has no scale. GetContactNormal has already turned it to
            // suit this instance's side of the contact.
            return Real(result, variable == PHY_COL_NORMAL_X ? normal.x : normal.y);
        }
        default:
            return Undefined(result);
    }
}

// Returns true in every case, also when there is no body or the variable cannot be written.
bool PhysicsVariables_Set(CInstance* instance, int32_t variable, const RValue* value, double roomSpeed) {
    CPhysicsObject* object = CPhysicsObject::Of(instance);
    if (object == nullptr || object->body == nullptr || object->world == nullptr) return true;
    // The double is kept for the yes or no variables, and its single-precision form serves the
    // rest.
    const double number = RValue_ToReal(value);
    const float v = Single(number);
    const b2Body* body = object->body;
    const float scale = object->world->scale;
    // Turns room units a frame into metres a second, the reverse of the read: a scale of 0.1 and a
    // room speed of 60 give 6, so a speed of 0.5 becomes 3.
    const float perSecond = scale * Single(roomSpeed);
    // Position and velocity are read first so that writing one component can pass the other back
    // unchanged. They are in metres already and must not be scaled again.
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 velocity = body->GetLinearVelocity();
    switch (variable) {
        case PHY_ROTATION:
            // Passed on in degrees as the script gave it, without a conversion here.
            object->SetAngle(v);
            break;
        case PHY_POSITION_X:
            object->SetPosition(v * scale, p.y);
            break;
        case PHY_POSITION_Y:
            object->SetPosition(p.x, v * scale);
            break;
        case PHY_ANGULAR_VELOCITY:
            object->SetAngularVelocity(v);
            break;
        case PHY_LINEAR_VELOCITY_X:
            object->SetLinearVelocity(v * scale, velocity.y);
            break;
        case PHY_LINEAR_VELOCITY_Y:
            object->SetLinearVelocity(velocity.x, v * scale);
            break;
        case PHY_SPEED_X:
            object->SetLinearVelocity(v * perSecond, velocity.y);
            break;
        case PHY_SPEED_Y:
            object->SetLinearVelocity(velocity.x, v * perSecond);
            break;
        case PHY_ANGULAR_DAMPING:
            object->SetAngularDamping(v);
            break;
        case PHY_LINEAR_DAMPING:
            object->SetLinearDamping(v);
            break;
        case PHY_BULLET:
            // Values above 0.5 count as true; 0.5 itself and NaN count as false.
            object->SetBullet(number > 0.5);
            break;
        case PHY_FIXED_ROTATION:
            object->SetFixedRotation(number > 0.5);
            break;
        case PHY_ACTIVE:
            object->SetActive(number > 0.5);
            break;
        // Variables without a case, such as phy_speed, the mass, the centre of mass and the
        // previous position, ignore the write.
        default:
            break;
    }
    return true;
}
