// A room's physics world: one library world with the conversion between
// room units and metres, the step rate, pausing, the sync of bodies back onto
// instances after each frame, the 32 collision-category slots and the
// binding of fixture definitions to instances, the contacts recorded during
// the steps with the collision events made from them, the debug view and the
// joints. Particle groups have their place here and are filled by their own
// part. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/core/room.h"
#include "runner/physics/physics_adapter.h"
#include "runner/physics/physics_contacts.h"
#include "runner/physics/physics_debug_draw.h"
#include "runner/physics/physics_joint.h"

struct CInstance;
class CPhysicsFixture;
class CPhysicsObject;

// Told by the library when a body it destroys takes joints with it: their
// wrappers leave the joint table and are freed.
class PhysicsJointListener : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
};

// The particle-group definition the particle-group built-ins assemble.
struct PhysicsParticleGroupDef {
    uint32_t particleFlags = 0;
    uint32_t groupFlags = 0;
    float x = 0.0f, y = 0.0f;
    float angle = 0.0f;
    float linearVelocityX = 0.0f, linearVelocityY = 0.0f;
    float angularVelocity = 0.0f;
    uint32_t colour = 0;
    float strength = 1.0f;
    int32_t shape = -1;
    bool destroyAutomatically = true;
    uintptr_t userData = 0;
};

// One collision-category slot: the object it belongs to (-1 free) and its bits.
struct PhysicsCategorySlot {
    int32_t objectIndex = -1;
    uint32_t category = 0;
    uint32_t mask = 0;
};

constexpr int32_t PHYSICS_CATEGORY_SLOTS = 32;
// Velocity and position iterations of a new world.
constexpr int32_t PHYSICS_DEFAULT_ITERATIONS = 10;

class CPhysicsWorld : public CPhysicsWorldBase {
public:
    // A world of gravity (0, 10) with the scale (metres per room unit) and
    // update speed (steps per second).
    CPhysicsWorld(float scale, int32_t updateSpeed);
    // A copy of the settings (scale, update speed, iterations and the
    // current gravity); bodies are not copied.
    explicit CPhysicsWorld(const CPhysicsWorld& source);
    CPhysicsWorld& operator=(const CPhysicsWorld&) = delete;
    // Clears every body object whose body is in this world (the instances
    // lose their bodies), then destroys the library world.
    ~CPhysicsWorld() override;

    // Clears paused and the current contact, empties the particle groups and
    // frees the category slots; installs the contact filter, the contact
    // listener and the debug renderer.
    void Init();
    // Gravity in metres per second squared; every dynamic body is woken
    // unless both are 0. Values that are not finite are refused.
    void SetGravity(float x, float y);
    // One frame (the motion phase of the current room): paths, then unless
    // paused the destroyed instances' bodies, the steps, the sync and the
    // collision events of the contact stack.
    void Update(int32_t framesPerSecond, bool anyPathActive);
    // Destroys the object's body in this world (not while the world steps).
    void DestroyBody(CPhysicsObject* object);
    // Clears a fixture about to be freed from the recorded contacts and the
    // current one.
    void ForgetFixture(const PhysicsFixtureRecord* fixture);
    // Whether the instance's fixtures, placed at (x, y) metres turned by the
    // angle in radians, overlap the other instance's at its body's
    // transform: child 0 of each shape (all pieces of a cut polygon, a
    // chain's first edge). False when either has no body or a value is not
    // finite.
    static bool TestOverlap(const CInstance* instance, const CInstance* other, float x, float y, float angle);

    // The category slot for the object (and its partners' masks), or -1;
    // raises when all 32 slots are taken, unless deferred is given (the
    // message is then left there).
    int32_t AssignCategory(int32_t objectIndex, bool* deferredFailure = nullptr);
    // Binds the definition to the instance, making its body on the first
    // binding: answers the fixture's id in the body, or -1 (no shape, a
    // position or angle that is not finite, the world stepping).
    int32_t BindFixture(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY,
                        bool fromObject);

    // Called by the contact listener inside a step: records the contact.
    void RecordContact(b2Contact* contact) { contactStack.Push(contact); }
    // The contact queries for the instance, answered while the current
    // contact's events run and only when one of its two fixtures belongs to
    // the instance's body (0 or false otherwise): the number of contact
    // points; the normal of the manifold holding point number index,
    // pointing from the instance towards the other body; the point in room
    // units. False for an index not below the point count.
    int32_t GetContactPointCount(const CInstance* instance) const;
    bool GetContactNormal(const CInstance* instance, int32_t index, b2Vec2* normal) const;
    bool GetContactPoint(const CInstance* instance, int32_t index, b2Vec2* point) const;
    // Draws the library's debug view of the world for the script's flags
    // (physics_debug_draw.h) in room units.
    void DrawDebug(uint32_t flags);

    // Makes the library joint and its wrapper under the next id, in the
    // table; null while the world steps, for a definition of one body or
    // without bodies, or once the ids are used up.
    CPhysicsJoint* CreateJoint(const b2JointDef& def, int32_t kind);
    // Deletes the joint of the id (in whatever world it is) and its wrapper,
    // with every gear coupling it; false for an id not in the table or while
    // that world steps.
    bool DeleteJoint(int32_t id);
    // The builders: two instances' bodies in this world (A the first), the
    // arguments of the matching built-in, positions in room units, angles in
    // degrees; the new joint's id, or -1 when a body is missing or not in
    // this world, both are one body, the world steps, or a value is not
    // finite or one the library would refuse (limits the wrong way round, a
    // pulley ratio not above 0, negative maximum forces, frequencies or
    // damping ratios, a gear over joints other than two revolute or
    // prismatic joints of this world with different bodies B).
    int32_t CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                                bool collideConnected);
    int32_t CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, float ax, float ay, float bx, float by,
                            float maxLength, bool collideConnected);
    int32_t CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float lowerDegrees,
                                float upperDegrees, bool limit, float maxMotorTorque, float motorSpeed, bool motor,
                                bool collideConnected);
    int32_t CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                                 float lower, float upper, bool limit, float maxMotorForce, float motorSpeed,
                                 bool motor, bool collideConnected);
    // Ground anchors in room units; the local anchors in metres.
    int32_t CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, float groundAX, float groundAY, float groundBX,
                              float groundBY, float localAX, float localAY, float localBX, float localBY, float ratio,
                              bool collideConnected);
    int32_t CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float axisX, float axisY,
                             bool motor, float maxMotorTorque, float motorSpeed, float frequency, float dampingRatio,
                             bool collideConnected);
    int32_t CreateGearJoint(CPhysicsObject* a, CPhysicsObject* b, int32_t joint1, int32_t joint2, float ratio);
    int32_t CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float referenceDegrees,
                            float frequency, float dampingRatio, bool collideConnected);
    int32_t CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, float x, float y, float maxForce,
                                float maxTorque, bool collideConnected);

    b2World* LibraryWorld() { return world_.get(); }
    const PhysicsCategorySlot& CategorySlot(int32_t slot) const { return categories[slot]; }

    PhysicsContactStack contactStack;
    // The entry whose collision events run (popped, in the stack's array),
    // or null.
    PhysicsContactEntry* currentContact = nullptr;

private:
    std::unique_ptr<b2World> world_;
    std::unique_ptr<CRunnerContactListener> contactListener_;
    std::unique_ptr<CPhysicsDebugRender> debugRender_;

public:
    PhysicsParticleGroupDef particleGroupDef;
    std::vector<void*> particleGroups;
    int32_t updateSpeed;
    int32_t iterations = PHYSICS_DEFAULT_ITERATIONS;
    float scale;
    bool paused = false;
    PhysicsCategorySlot categories[PHYSICS_CATEGORY_SLOTS];

private:
    void RefilterCategorised();
    void SyncInstances();

    // The current contact's entry when one of its fixtures is the
    // instance's, and whether that one is its fixture B.
    const PhysicsContactEntry* ContactOf(const CInstance* instance, bool* isB) const;
    void DispatchContacts(CRoom* room);
    // The two objects' bodies for a joint of this world, woken; false when
    // they cannot be joined.
    bool JointBodies(const CPhysicsObject* a, const CPhysicsObject* b, b2Body** bodyA, b2Body** bodyB) const;
    // Deletes the gears coupling the joint, and those coupling any joint on
    // the body (which the library's destruction of the body would leave
    // holding a freed joint).
    void DeleteGearsOf(const b2Joint* joint);
    void DeleteGearsOnBody(b2Body* body);
    // Frees the wrappers of every joint of the world (which is going).
    void ForgetJoints();

    PhysicsContactFilter filter_;
    PhysicsJointListener jointListener_;
};

// The room's world, or null.
CPhysicsWorld* PhysicsWorld_Of(const CRoom* room);
// The world of a room asset just read with physics enabled: the asset's
// scale, the game speed as update speed, the asset's gravity.
CPhysicsWorld* PhysicsWorld_MakeForRoom(const CRoom& asset, int32_t updateSpeed);
