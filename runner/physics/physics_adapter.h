// The one way the physics area reaches Box2D 2.4. It holds what the world,
// bodies and fixtures expect where the library differs: 32-bit collision
// categories and masks applied by a contact filter of our own, polygons of
// up to 32 points cut into convex pieces of at most 8, two-sided chains made
// of edges, one logical fixture over several library fixtures, and the
// checks that keep every value handed to the library inside what its
// assertions accept (the packaged library ends the process on a failed one).
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

// Most points a polygon definition holds.
constexpr int32_t PHYSICS_MAX_POLYGON_POINTS = 32;

// Shape kinds of a fixture definition.
enum PhysicsShapeKind : int32_t {
    PHYSICS_SHAPE_NONE = -1,
    PHYSICS_SHAPE_CIRCLE = 0,
    PHYSICS_SHAPE_EDGE = 1,
    PHYSICS_SHAPE_POLYGON = 2,
    PHYSICS_SHAPE_CHAIN = 3,
};

// A shape in metres as a definition describes it: a circle (centre and
// radius), an edge (2 points), a polygon (its points, any order; the hull is
// taken) or a chain (its points, closed when loop is set).
struct PhysicsShape {
    int32_t kind = PHYSICS_SHAPE_NONE;
    float radius = 0.0f;
    b2Vec2 centre{0.0f, 0.0f};
    std::vector<b2Vec2> points;
    bool loop = false;
};

// The shape moved by the offset (metres).
PhysicsShape PhysicsShape_Moved(const PhysicsShape& shape, b2Vec2 offset);

// What a fixture is made of besides its shape.
struct PhysicsMaterial {
    float density = 0.0f;
    float friction = 0.2f;
    float restitution = 0.0f;
    bool sensor = false;
};

// One logical fixture: the library fixtures it is made of (each one's user
// data points back here), our 32-bit collision bits and, for a polygon, its
// hull in body metres (what its debug outline draws, whatever its pieces).
struct PhysicsFixtureRecord {
    std::vector<b2Fixture*> pieces;
    std::vector<b2Vec2> outline;
    uint32_t category = 1;
    uint32_t mask = 0xFFFF;
    int16_t group = 0;
};

// The logical fixture a library fixture belongs to, or null.
PhysicsFixtureRecord* PhysicsAdapter_Record(const b2Fixture* fixture);

// Whether two logical fixtures may touch: equal non-zero groups collide when
// positive and never when negative; otherwise each mask must hold the other
// category.
bool PhysicsAdapter_ShouldCollide(const PhysicsFixtureRecord& a, const PhysicsFixtureRecord& b);

// The filter installed on every world: the rule above over our bits.
class PhysicsContactFilter : public b2ContactFilter {
public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
};

// The convex hull of the points as the library builds it (finite points
// only, points closer than half the linear slop welded, gift wrapping from
// the rightmost point), written to hull (room for PHYSICS_MAX_POLYGON_POINTS);
// its vertex count, or 0 when the hull has fewer than 3 points or an area at
// or below the library's epsilon (the caller then takes the 1 x 1 m box).
int32_t PhysicsAdapter_ConvexHull(const b2Vec2* points, int32_t count, b2Vec2* hull);

// Makes the logical fixture's library fixtures on the body: a circle, one
// two-sided edge, a polygon's hull in pieces of at most 8 vertices (a fan
// from vertex 0), or a chain's segments as two-sided edges (segments shorter
// than the linear slop left out). Material values that are negative (density,
// friction) or not finite become 0. False, with nothing made, when the world
// is stepping, a shape value is not a number within 1e6 m, or the body's mass
// could not be recomputed (see the mass check below); a shape that yields no
// piece (a chain of short segments) makes no library fixture.
bool PhysicsAdapter_CreateFixture(b2Body* body, const PhysicsShape& shape, const PhysicsMaterial& material,
                                  PhysicsFixtureRecord* record);

// A damping, density or friction as the library accepts it: a value that is
// not finite or below 0 gives 0.
float PhysicsAdapter_NonNegative(float value);

// Sets the logical fixture's bits and has the library re-filter its contacts.
void PhysicsAdapter_SetFilter(PhysicsFixtureRecord* record, uint32_t category, uint32_t mask);

// The mass check: the library recomputes a dynamic body's mass whenever a
// fixture with density comes or goes, a density changes or rotation is freed,
// and ends the process when the inertia about the centre of mass comes out at
// 0 or below, which rounding gives for a small fixture far from the body
// origin (a 0.1 m circle 1000 m away). The operations below that would have
// it recompute such a mass change nothing and answer false.

// Destroys the logical fixture's library fixtures (the library recomputes
// the body's mass after each); the record is left empty. False, with nothing
// destroyed, while the world steps or by the mass check.
bool PhysicsAdapter_DestroyFixture(PhysicsFixtureRecord* record);

// The logical fixture's material as its first piece holds it (the pieces
// all hold the same).
PhysicsMaterial PhysicsAdapter_Material(const PhysicsFixtureRecord& record);
// Set on every piece, as a new fixture takes them: density and friction not
// finite or below 0 become 0, restitution not finite 0. A new density has
// the body's mass recomputed once (false, nothing set, by the mass check).
bool PhysicsAdapter_SetDensity(PhysicsFixtureRecord* record, float density);
void PhysicsAdapter_SetFriction(PhysicsFixtureRecord* record, float friction);
void PhysicsAdapter_SetRestitution(PhysicsFixtureRecord* record, float restitution);

// Fixes or frees the body's rotation (switching zeroes its angular
// velocity); false, nothing changed, while the world steps or by the mass
// check.
bool PhysicsAdapter_SetFixedRotation(b2Body* body, bool fixed);

// Hands the mass, local centre (metres) and rotational inertia about the
// body origin to the body. False, with the body keeping its mass, when a
// value is not finite, the world steps, or the inertia is positive but not
// above mass x |centre|^2 on a body that may turn (the library's check,
// which ends the process).
bool PhysicsAdapter_SetMassData(b2Body* body, float mass, b2Vec2 centre, float inertia);

// A ray's hit: the fraction of the ray at the hit and the library's unit
// normal there.
struct PhysicsRayHit {
    float fraction = 0.0f;
    b2Vec2 normal{0.0f, 0.0f};
};

// The ray from p1 to p2 (metres; up to maxFraction of its length) against
// every piece of the body's fixtures at the body's transform: the smallest
// fraction wins, the first (in the body's fixture order, a logical
// fixture's pieces in their own order) on ties. A cut polygon answers as its
// hull: no hit from a ray that starts inside it. False when nothing is hit,
// the body has no fixture, a point is not finite or maxFraction is not a
// finite number of 0 or more.
bool PhysicsAdapter_RayCast(const b2Body* body, b2Vec2 p1, b2Vec2 p2, float maxFraction, PhysicsRayHit* hit);

// Whether the body's fixtures, placed at the transform, overlap the other
// body's at its own transform: child 0 of each shape, where all pieces of a
// cut polygon stand for its child 0 and a chain's first edge for the chain.
// False for a transform that is not finite.
bool PhysicsAdapter_TestOverlap(const b2Body* body, const b2Transform& transform, const b2Body* other);

// A body definition's values as the library accepts them: damping not
// finite or below 0 becomes 0. False when the position or angle is not finite.
bool PhysicsAdapter_CheckBodyDef(b2BodyDef* def);

// One step of the world (dt seconds, iterations velocity and position
// iterations); the adapter keeps the step lengths for tests.
void PhysicsAdapter_Step(b2World* world, float dt, int32_t iterations);
// The step lengths since the last call, oldest first (at most 256 kept).
std::vector<float> PhysicsAdapter_TakeSteps();
