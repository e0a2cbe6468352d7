// A room's physics world: one library world with the conversion between
// room units and metres, the step rate, pausing, the sync of bodies back onto
// instances after each frame, the 32 collision-category slots and the
// binding of fixture definitions to instances, the contacts recorded during
// the steps with the collision events made from them, the debug view and the
// joints, and the particle layer with its group table. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/core/room.h"
#include "runner/physics/physics_adapter.h"
#include "runner/physics/physics_contacts.h"
#include "runner/physics/physics_debug_draw.h"
#include "runner/physics/physics_joint.h"
#include "runner/physics/particle_layer.h"

struct CInstance;
class CPhysicsFixture;
class IBuffer;
class CPhysicsObject;

// Told by the library when a body it destroys takes joints with it: their
// wrappers leave the joint table and are freed.
class PhysicsJointListener : public b2DestructionListener {
public:
    void SayGoodbye(b2Joint* joint) override;
    void SayGoodbye(b2Fixture*) override {}
};

// The particle-group definition the particle-group calls assemble (metres,
// radians); its shape stays for later groups.
struct PhysicsParticleGroupDef {
    uint32_t particleFlags = 0;
    uint32_t groupFlags = 0;
    float x = 0.0f, y = 0.0f;
    float angle = 0.0f;
    float linearVelocityX = 0.0f, linearVelocityY = 0.0f;
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    PhysicsShape shape;
    bool destroyAutomatically = true;
    int32_t category = 0;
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

    // Particles (physics_particles.cpp). Positions and sizes in room units,
    // velocities in room units per second, angles in degrees, all taken
    // through the scale; a value that is not finite is refused (-1 or
    // nothing). One particle; its index, or -1.
    int32_t CreateParticle(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, float alpha,
                           int32_t category);
    // The definition's fields but its shape: the angle negated to radians,
    // the angular velocity to radians per second unnegated.
    void BeginParticleGroup(uint32_t flags, uint32_t groupFlags, float x, float y, float angle, float vx, float vy,
                            float angularVelocity, uint32_t colour, float alpha, float strength, int32_t category);
    // The definition's shape: a circle of |radius x scale| about (0, 0); a
    // box of the half sizes (a half size of exactly 0 taken as 1); an empty
    // polygon, to which points are appended up to 32.
    void SetParticleGroupCircle(float radius);
    void SetParticleGroupBox(float halfWidth, float halfHeight);
    void SetParticleGroupPolygon();
    void AddParticleGroupPoint(float x, float y);
    // Makes the group from the definition: its handle, the first empty
    // slot of the table or the first of a grown one.
    int32_t EndParticleGroup();
    // Moves b's particles into a and clears b's slot, when both hold groups.
    void JoinParticleGroups(int32_t a, int32_t b);
    // Marks the group's particles to go at the next step and clears its slot.
    void DeleteParticleGroup(int32_t handle);
    // Marks the particle to go at the next step; an index outside the
    // particles goes to the physics checks' handler as a failed check.
    void DeleteParticle(int32_t index);
    // Mark every particle inside the shape: a circle at (x, y); an unturned
    // box about (x, y); the polygon of the first min(count, 32) points.
    void DeleteParticlesInCircle(float x, float y, float radius);
    void DeleteParticlesInBox(float x, float y, float halfWidth, float halfHeight);
    void DeleteParticlesInPolygon(const float* points, int32_t count);
    void SetParticleFlags(int32_t index, uint32_t flags);
    // Every particle of the category (0: every particle).
    void SetParticleCategoryFlags(int32_t category, uint32_t flags);
    void SetParticleGroupFlags(int32_t handle, uint32_t flags);
    // The group queries: 0 for a handle that holds no group.
    uint32_t GetParticleGroupFlags(int32_t handle) const;
    int32_t GetParticleGroupCount(int32_t handle) const;
    float GetParticleGroupMass(int32_t handle) const;
    float GetParticleGroupInertia(int32_t handle) const;
    float GetParticleGroupCentreX(int32_t handle) const;
    float GetParticleGroupCentreY(int32_t handle) const;
    float GetParticleGroupVelocityX(int32_t handle) const;
    float GetParticleGroupVelocityY(int32_t handle) const;
    // Degrees per second and degrees, as the layer turns (not negated).
    float GetParticleGroupAngularVelocity(int32_t handle) const;
    float GetParticleGroupAngle(int32_t handle) const;
    float GetParticleGroupX(int32_t handle) const;
    float GetParticleGroupY(int32_t handle) const;
    // The layer's settings: maximum count (0 no limit), radius in room
    // units, density, damping and gravity scale as they are.
    void SetParticleMaxCount(int32_t count);
    int32_t GetParticleMaxCount() const;
    void SetParticleRadius(float radius);
    float GetParticleRadius() const;
    void SetParticleDensity(float density);
    float GetParticleDensity() const;
    void SetParticleDamping(float damping);
    float GetParticleDamping() const;
    void SetParticleGravityScale(float scale);
    float GetParticleGravityScale() const;
    int32_t GetParticleCount() const;
    // Draws the particles that pass the filter (flags 0 or sharing a bit with
    // the type mask; category 0 or equal) with the sprite's frame at the
    // current depth, one quad each (physics_particle_draw.cpp).
    void DrawParticles(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage);
    // As above, scaled, turned by the angle in radians and tinted.
    void DrawParticlesExt(uint32_t typeMask, int32_t category, int32_t sprite, int32_t subimage, float xscale,
                          float yscale, float angle, uint32_t colour, float alpha);
    // Writes the fields of flags for the particles [first, end) with the
    // buffer's typed writes and seeks back to where it began; nothing unless
    // 0 <= first < count and first <= end <= count.
    void WriteParticleData(IBuffer* buffer, uint32_t flags, int32_t first, int32_t end);
    // The same over every particle, a group's range, or one particle.
    void WriteParticleData(IBuffer* buffer, uint32_t flags);
    void WriteParticleGroupData(IBuffer* buffer, uint32_t flags, int32_t handle);
    void WriteParticleDataOf(IBuffer* buffer, uint32_t flags, int32_t index);
    PhysicsParticleSystem& Particles() { return *particles_; }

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
    std::unique_ptr<PhysicsParticleSystem> particles_;

public:
    PhysicsParticleGroupDef particleGroupDef;
    // Group handles are slots; a slot is null once its group is gone.
    std::vector<PhysicsParticleGroup*> particleGroups;
    int32_t updateSpeed;
    int32_t iterations = PHYSICS_DEFAULT_ITERATIONS;
    float scale;
    bool paused = false;
    PhysicsCategorySlot categories[PHYSICS_CATEGORY_SLOTS];

private:
    void RefilterCategorised();
    PhysicsParticleGroup* Group(int32_t handle) const;
    PhysicsParticleGroupFigures GroupFigures(int32_t handle) const;
    static void ForgetParticleGroup(void* world, PhysicsParticleGroup* group);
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
