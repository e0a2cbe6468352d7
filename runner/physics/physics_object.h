// An instance's body in a physics world: the library body, its logical
// fixtures by id and the offset between body and instance origins, and the
// operations on them. Held in CInstance::physicsObject; deleting it destroys
// the body in its own world while that world lives. Every operation is a
// no-op without a body; values that are not finite change nothing (the
// library ends the process on many of them), and nothing is changed while
// the world steps. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/core/instance.h"
#include "runner/core/int_hash_map.h"
#include "runner/physics/physics_adapter.h"

class CPhysicsWorld;

class CPhysicsObject : public CPhysicsObjectBase {
public:
    CPhysicsObject(CPhysicsWorld* world, b2Body* body);
    // Destroys the body in its world (when both still live) and frees the
    // fixture records.
    ~CPhysicsObject() override;
    CPhysicsObject(const CPhysicsObject&) = delete;
    CPhysicsObject& operator=(const CPhysicsObject&) = delete;

    // Takes the logical fixture and answers the next id (ids are used up
    // even when the fixture has no piece on the body, and then it is dropped).
    int32_t AddFixture(std::unique_ptr<PhysicsFixtureRecord> fixture);
    // Whether the logical fixture is one of the body's.
    bool HasFixture(const PhysicsFixtureRecord* fixture) const;
    // The logical fixture under the id, or null.
    PhysicsFixtureRecord* FindFixture(int32_t id);
    // Destroys every piece of the logical fixture under the id (the body's
    // mass recomputed), clears it from the world's recorded contacts and
    // removes the id; false for an id not in the table (or
    // while the world steps, or by the adapter's mass check).
    bool RemoveFixture(int32_t id);

    // The material of the fixture under the id; 0 for an id not in the table.
    float GetDensity(int32_t id);
    float GetFriction(int32_t id);
    float GetRestitution(int32_t id);
    // Set on every piece of the fixture under the id (nothing for an id not
    // in the table); a density has the body's mass recomputed. Values the
    // library refuses are taken as a new fixture takes them, and a density
    // the mass check refuses changes nothing (physics_adapter.h).
    void SetDensity(int32_t id, float density);
    void SetFriction(int32_t id, float friction);
    void SetRestitution(int32_t id, float restitution);

    // The body's velocity in metres per second: a static body given a
    // non-zero one becomes kinematic first; the body is woken in all cases.
    void SetLinearVelocity(float vx, float vy);
    // Degrees per second, not negated; static bodies keep 0. Woken.
    void SetAngularVelocity(float degreesPerSecond);
    // Moves the body (metres), keeping its angle, and wakes it.
    void SetPosition(float x, float y);
    // Turns the body to the angle in degrees (not negated), keeping its
    // position, and wakes it.
    void SetAngle(float degrees);

    // Damping (not finite or below 0: 0) and the body flags: bullet, fixed
    // rotation (switching it zeroes the angular velocity; freeing it is
    // subject to the mass check), enabled (the fixtures enter or leave the
    // broad phase).
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void SetBullet(bool bullet);
    void SetFixedRotation(bool fixed);
    void SetActive(bool active);

    // Forces and impulses (metres, world or body coordinates as named): only
    // a dynamic body takes them, woken first.
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float ix, float iy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float ix, float iy);
    void ApplyAngularImpulse(float impulse);
    void ApplyTorque(float torque);

    // Gives a dynamic body the mass, local centre of mass (metres) and
    // rotational inertia about its origin; false, the body keeping its
    // mass, for values the library refuses (physics_adapter.h).
    bool SetMassProperties(float mass, float centreX, float centreY, float inertia);

    // The ray from (x1, y1) to (x2, y2) in room units (times the world's
    // scale) against the body's fixtures: the nearest hit, its fraction and
    // the unit normal there (see PhysicsAdapter_RayCast). False without a hit.
    bool RayCast(float x1, float y1, float x2, float y2, float maxFraction, PhysicsRayHit* hit) const;

    // Draws the body's circles and polygon outlines (a cut polygon as its
    // hull; edges and chains not drawn) in the current draw colour, every
    // position and radius in metres times the factor (1 / scale for room
    // units).
    void DrawDebug(float factor) const;

    // Called by the world being destroyed: the body dies with it.
    void ForgetBody();

    // The instance's body object (in whatever world), or null.
    static CPhysicsObject* Of(const CInstance* instance);

    b2Body* body;
    CPhysicsWorld* world;
    float offsetX = 0.0f, offsetY = 0.0f;      // room units
    float previousX = 0.0f, previousY = 0.0f;  // metres
    int32_t categorySlot = -1;
    int32_t nextFixtureId = 0;

private:
    // The body when it may be changed (it exists and its world is not
    // stepping), else null; the body when it is also dynamic.
    b2Body* Usable() const;
    b2Body* Dynamic() const;

    IntHashMap<PhysicsFixtureRecord> fixtures_{16};
};
