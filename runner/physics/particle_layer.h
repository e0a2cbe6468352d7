// Our particle layer beside Box2D 2.4 (which has no particles): one per
// physics world, stepped after the bodies in every world step. Particles are
// parallel arrays indexed by their place; a particle whose flags hold
// PHYSICS_PARTICLE_ZOMBIE leaves at the start of the next step and the later
// ones move down in order. Each group owns the contiguous range
// [first, first + count), kept contiguous by creation, joins and removals.
// The step is simple on purpose: gravity, damping of the relative motion
// of neighbours, a pressure push between neighbours closer than one diameter,
// collision with every fixture (bodies feel nothing), wall particles that
// never move and rigid groups that move as one. Everything in metres. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runner/physics/physics_adapter.h"
#include "runner/physics/physics_debug_draw.h"

// Particle flag bits the layer acts on; the others are kept as given.
constexpr uint32_t PHYSICS_PARTICLE_ZOMBIE = 0x2;
constexpr uint32_t PHYSICS_PARTICLE_WALL = 0x4;
// Group flag bit of a group that moves as one.
constexpr uint32_t PHYSICS_PARTICLE_GROUP_RIGID = 0x2;
// Most grid points one group's fill tests, and most particles a system
// holds whatever its maximum count: script values cannot make a fill or the
// arrays unbounded.
constexpr double PHYSICS_PARTICLE_GRID_LIMIT = double(1 << 22);
constexpr int32_t PHYSICS_PARTICLE_HARD_LIMIT = 1 << 20;
// The largest particle radius, in metres.
constexpr float PHYSICS_PARTICLE_MAX_RADIUS = 1e6f;

// One group: its range of the arrays and its transform (the definition's at
// creation, moved only while the group is rigid).
struct PhysicsParticleGroup {
    int32_t first = 0;
    int32_t count = 0;
    uint32_t groupFlags = 0;
    float strength = 1.0f;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
};

// What a new group is made from (metres, radians).
struct PhysicsParticleGroupFill {
    uint32_t particleFlags = 0;
    uint32_t groupFlags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    int32_t category = 0;
};

// A group's mass figures (metres and radians).
struct PhysicsParticleGroupFigures {
    float mass = 0.0f;
    float inertia = 0.0f;
    b2Vec2 centre{0.0f, 0.0f};
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
};

class PhysicsParticleSystem {
public:
    // Called with a group the step is about to free because it has no
    // particle left; the group must not be used once the call returns.
    using GroupGone = void (*)(void* context, PhysicsParticleGroup* group);
    PhysicsParticleSystem(GroupGone onGroupGone, void* context);
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // One particle at the end of the arrays; its index, or -1 past the
    // maximum count.
    int32_t CreateParticle(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour,
                           int32_t category);
    // A group filled over the shape (a circle, or a polygon whose points are
    // taken as their hull, a degenerate one as the 1 m box) placed at the
    // group's transform: a grid of spacing 0.75 x diameter over the placed
    // shape's bounds, the points inside kept (as many as the maximum count
    // allows). Never null; a shape of no kind gives an empty group, which
    // the next step frees.
    PhysicsParticleGroup* CreateGroup(const PhysicsParticleGroupFill& fill, const PhysicsShape& shape);
    // Moves b's particles to follow a's range and frees b.
    void JoinGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    // Marks every particle of the group; the group goes with them at the
    // next step.
    void DestroyGroupParticles(PhysicsParticleGroup* group);
    // Marks every particle inside the shape placed at the transform.
    void DestroyParticlesInShape(const PhysicsShape& shape, const b2Transform& transform);

    // One step of dt seconds of the particles against the world's fixtures,
    // the world's gravity times the gravity scale.
    void Step(b2World* world, float dt);

    PhysicsParticleGroupFigures Figures(const PhysicsParticleGroup& group) const;
    // density x (0.75 x diameter)^2.
    float ParticleMass() const;

    int32_t Count() const { return int32_t(flags_.size()); }
    uint32_t* Flags() { return flags_.data(); }
    const b2Vec2* Positions() const { return positions_.data(); }
    const b2Vec2* Velocities() const { return velocities_.data(); }
    const PhysicsParticleColour* Colours() const { return colours_.data(); }
    const int32_t* Categories() const { return categories_.data(); }
    // The group a particle belongs to, or null.
    PhysicsParticleGroup* GroupOf(int32_t index) const { return groupOf_[size_t(index)]; }

    // Settings, at the defaults of a new system. A maximum count of 0 means
    // no limit; one below the current count refuses new particles only.
    int32_t maxCount = 0;
    float radius = 1.0f;
    float density = 1.0f;
    float damping = 1.0f;
    float gravityScale = 1.0f;

private:
    bool Full() const { return Count() >= PHYSICS_PARTICLE_HARD_LIMIT || (maxCount > 0 && Count() >= maxCount); }
    void Append(uint32_t flags, b2Vec2 position, b2Vec2 velocity, PhysicsParticleColour colour, int32_t category,
                PhysicsParticleGroup* group);
    // Drops marked particles and frees the groups left empty.
    void RemoveMarked();
    void SolveNeighbours(bool push);
    void ApplyPushes();
    void CollideWithFixtures(b2World* world);
    void MoveRigidGroups(float dt);
    void BuildGrid();

    GroupGone onGroupGone_;
    void* context_;
    std::vector<uint32_t> flags_;
    std::vector<b2Vec2> positions_;
    std::vector<b2Vec2> velocities_;
    std::vector<PhysicsParticleColour> colours_;
    std::vector<int32_t> categories_;
    std::vector<PhysicsParticleGroup*> groupOf_;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups_;
    // The step's scratch: positions before the step, the neighbours' pushes
    // and the neighbour grid
    // (particle indices sorted by the hash of their one-diameter cell).
    std::vector<b2Vec2> before_;
    std::vector<b2Vec2> push_;
    std::vector<int32_t> cellStart_;
    std::vector<int32_t> sorted_;
    std::vector<uint32_t> cellOf_;
};

// Whether the point (metres) lies inside the shape placed at the transform;
// a polygon as its hull (a degenerate one as the 1 m box).
bool PhysicsParticles_ShapeHolds(const PhysicsShape& shape, const b2Transform& transform, b2Vec2 point);
