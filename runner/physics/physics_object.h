// An instance's body in a physics world: the library body, its logical
// fixtures by id and the offset between body and instance origins. Held in
// CInstance::physicsObject; deleting it destroys the body in its own world
// while that world lives. Main thread only.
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
    // Moves the body (metres), keeping its angle, and wakes it; positions
    // that are not finite are refused.
    void SetPosition(float x, float y);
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
    IntHashMap<PhysicsFixtureRecord> fixtures_{16};
};
