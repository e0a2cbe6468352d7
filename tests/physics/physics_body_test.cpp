// Operations on an instance's body without a running game: velocities and
// the static body turned kinematic, forces and impulses on each body type,
// fixture removal and materials over logical fixtures, mass properties, ray
// casts and the overlap test over cut polygons and chains, and the values
// the library would abort on, which leave the body as stated.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/room.h"
#include "runner/object/physics_variables.h"
#include "runner/physics/physics_variables.h"
#include "tests/physics/physics_world_fixture.h"

namespace physics_body_tests {
namespace {

constexpr float kPi = 3.1415927f;

class PhysicsBodyTest : public physics_test_support::PhysicsWorldTest {
protected:
    // A regular polygon of n points on a circle of the radius, the first at
    // 0 degrees, added clockwise on the screen.
    CPhysicsFixture* Round(int32_t n, float radius, float density) {
        CPhysicsFixture* f = Definition();
        f->SetPolygonShape();
        for (int32_t k = 0; k < n; ++k) {
            const float a = float(k) * 2.0f * kPi / float(n);
            f->AddPoint(radius * std::cos(a), radius * std::sin(a));
        }
        f->material.density = density;
        return f;
    }
    CPhysicsFixture* Chain(const std::vector<b2Vec2>& points) {
        CPhysicsFixture* f = Definition();
        f->SetChainShape(false);
        for (const b2Vec2& p : points) f->AddPoint(p.x, p.y);
        return f;
    }
    CPhysicsObject* Bound(CPhysicsWorld& w, CPhysicsFixture* f, float x, float y) {
        CInstance* i = Make(x, y);
        EXPECT_EQ(w.BindFixture(f, i, 0, 0, false), 0);
        return CPhysicsObject::Of(i);
    }
    static CInstance* Owner(const CPhysicsObject* o) {
        return reinterpret_cast<CInstance*>(o->body->GetUserData().pointer);
    }
};

// The area of the regular n-gon of the radius.
double RoundArea(int32_t n, double radius) { return 0.5 * n * radius * radius * std::sin(2 * M_PI / n); }

TEST_F(PhysicsBodyTest, AVelocityTurnsAStaticBodyKinematicAndAnglesAreDegrees) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsObject* o = Bound(w, Box(1, 1, 0), 0, 0);
    const CInstance* i = Owner(o);
    o->SetLinearVelocity(0, 0);
    EXPECT_EQ(o->body->GetType(), b2_staticBody);
    o->SetAngularVelocity(90);
    EXPECT_EQ(o->body->GetAngularVelocity(), 0.0f) << "a static body does not turn";
    o->SetLinearVelocity(3, 0);
    EXPECT_EQ(o->body->GetType(), b2_kinematicBody);
    EXPECT_EQ(o->body->GetLinearVelocity(), b2Vec2(3, 0));
    Frames(w, 60);
    EXPECT_NEAR(i->x, 3.0f, 1e-3) << "one second at 3 m/s";

    // Degrees, not negated (the instance's image_angle is the negated one).
    o->SetAngularVelocity(90);
    EXPECT_NEAR(o->body->GetAngularVelocity(), kPi / 2, 1e-6);
    o->SetAngle(30);
    EXPECT_NEAR(o->body->GetAngle(), kPi / 6, 1e-6);
    EXPECT_NEAR(o->body->GetPosition().x, 3.0f, 1e-3) << "the position is kept";

    // Every setter wakes a sleeping body, a zero velocity too.
    CPhysicsObject* d = Bound(w, Box(1, 1, 1), 10, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> wakers = {
        {"zero velocity", [d] { d->SetLinearVelocity(0, 0); }},
        {"zero angular velocity", [d] { d->SetAngularVelocity(0); }},
        {"position", [d] { d->SetPosition(10, 1); }},
        {"angle", [d] { d->SetAngle(45); }},
    };
    for (const auto& [what, set] : wakers) {
        SCOPED_TRACE(what);
        d->body->SetAwake(false);
        set();
        EXPECT_TRUE(d->body->IsAwake());
    }
    EXPECT_NEAR(d->body->GetAngle(), kPi / 4, 1e-6);
    EXPECT_EQ(d->body->GetPosition(), b2Vec2(10, 1));
}

// A 2 x 2 m box of density 1 (mass 4, inertia 8/3 about its centre) at
// rest without gravity; each push for one step of 1/60 s.
TEST_F(PhysicsBodyTest, ForcesAndImpulsesMoveOnlyDynamicBodies) {
    struct Case {
        const char* what;
        std::function<void(CPhysicsObject*)> apply;
        b2Vec2 velocity;  // of the dynamic body after the step
        float angularVelocity;
    };
    const float inertia = 8.0f / 3.0f;
    const Case cases[] = {
        {"force at the centre", [](CPhysicsObject* o) { o->ApplyForce(o->body->GetPosition().x, 0, 240, 0); },
         {1, 0}, 0},
        {"impulse at the centre", [](CPhysicsObject* o) { o->ApplyImpulse(o->body->GetPosition().x, 0, 4, 0); },
         {1, 0}, 0},
        {"impulse below the centre turns",
         [](CPhysicsObject* o) { o->ApplyImpulse(o->body->GetPosition().x, 1, 4, 0); }, {1, 0}, -4 / inertia},
        // Turned by 90 degrees: the body's x axis is the world's y.
        {"local force", [](CPhysicsObject* o) { o->SetAngle(90), o->ApplyLocalForce(0, 0, 240, 0); }, {0, 1}, 0},
        {"local impulse", [](CPhysicsObject* o) { o->SetAngle(90), o->ApplyLocalImpulse(0, 0, 4, 0); }, {0, 1}, 0},
        {"angular impulse", [inertia](CPhysicsObject* o) { o->ApplyAngularImpulse(inertia); }, {0, 0}, 1},
        {"torque", [inertia](CPhysicsObject* o) { o->ApplyTorque(inertia * 60); }, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        for (b2BodyType type : {b2_staticBody, b2_kinematicBody, b2_dynamicBody}) {
            SCOPED_TRACE(std::string(c.what) + " on type " + std::to_string(int(type)));
            CPhysicsWorld& w = World(1.0f);
            w.SetGravity(0, 0);
            CPhysicsFixture* box = Box(1, 1, type == b2_dynamicBody ? 1.0f : 0.0f);
            box->kinematic = type == b2_kinematicBody;
            CPhysicsObject* o = Bound(w, box, 5, 0);
            ASSERT_EQ(o->body->GetType(), type);
            o->body->SetAwake(false);
            c.apply(o);
            Frames(w, 1);
            if (type == b2_dynamicBody) {
                EXPECT_TRUE(o->body->IsAwake());
                EXPECT_NEAR(o->body->GetLinearVelocity().x, c.velocity.x, 1e-4);
                EXPECT_NEAR(o->body->GetLinearVelocity().y, c.velocity.y, 1e-4);
                EXPECT_NEAR(o->body->GetAngularVelocity(), c.angularVelocity, 1e-4);
            } else {
                EXPECT_EQ(o->body->GetLinearVelocity(), b2Vec2(0, 0));
                EXPECT_EQ(o->body->GetAngularVelocity(), 0.0f);
                EXPECT_EQ(o->body->GetPosition(), b2Vec2(5, 0));
            }
        }
    }
}

TEST_F(PhysicsBodyTest, RemovingAFixtureTakesAllItsPiecesAndItsIdForGood) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsObject* o = Bound(w, Round(20, 2, 1), 0, 0);
    CInstance* i = Owner(o);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), i, 0, 0, false), 1);
    PhysicsFixtureRecord* round = o->FindFixture(0);
    PhysicsFixtureRecord* box = o->FindFixture(1);
    ASSERT_EQ(round->pieces.size(), 3u);
    EXPECT_EQ(FixtureCount(o->body), 4);
    EXPECT_NEAR(o->body->GetMass(), RoundArea(20, 2) + 1, 1e-3);
    // A recorded contact of the fixture not yet dispatched, and one past the
    // live entries, which stays as it is.
    const b2Manifold manifold{};
    w.contactStack.Record(round, box, manifold, PhysicsWorldManifold{});
    w.contactStack.Record(box, box, manifold, PhysicsWorldManifold{});
    PhysicsContactEntry* popped = w.contactStack.Pop();
    popped->fixtureA = box;
    popped->fixtureB = round;
    // And the contact whose events run.
    PhysicsContactEntry current;
    current.fixtureA = box;
    current.fixtureB = round;
    w.currentContact = &current;

    EXPECT_TRUE(o->RemoveFixture(0));
    EXPECT_EQ(FixtureCount(o->body), 1);
    EXPECT_EQ(o->FindFixture(0), nullptr);
    EXPECT_NEAR(o->body->GetMass(), 1.0f, 1e-5) << "the mass is recomputed";
    ASSERT_EQ(w.contactStack.Count(), 1);
    EXPECT_EQ(w.contactStack.Entry(0).fixtureA, nullptr);
    EXPECT_EQ(w.contactStack.Entry(0).fixtureB, box);
    EXPECT_EQ(popped->fixtureB, round) << "not a live entry";
    EXPECT_EQ(current.fixtureA, box);
    EXPECT_EQ(current.fixtureB, nullptr);
    w.contactStack.Pop();
    w.currentContact = nullptr;

    EXPECT_FALSE(o->RemoveFixture(0)) << "a second time";
    EXPECT_FALSE(o->RemoveFixture(7)) << "never made";
    EXPECT_FALSE(o->RemoveFixture(-1));
    EXPECT_EQ(FixtureCount(o->body), 1);
    EXPECT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), i, 0, 0, false), 2) << "ids are not reused";
    EXPECT_TRUE(o->RemoveFixture(1));
    EXPECT_TRUE(o->RemoveFixture(2));
    EXPECT_EQ(FixtureCount(o->body), 0);
    PhysicsRayHit hit;
    EXPECT_FALSE(o->RayCast(-10, 0, 10, 0, 1, &hit)) << "a body without fixtures is never hit";
    Frames(w, 2);
}

TEST_F(PhysicsBodyTest, MaterialsReachEveryPieceAndDensityGivesTheHullsMass) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsObject* o = Bound(w, Round(20, 2, 1), 0, 0);
    const PhysicsFixtureRecord* record = o->FindFixture(0);
    ASSERT_EQ(record->pieces.size(), 3u);
    o->SetDensity(0, 2.5f);
    o->SetFriction(0, 0.7f);
    o->SetRestitution(0, 0.3f);
    for (const b2Fixture* piece : record->pieces) {
        EXPECT_EQ(piece->GetDensity(), 2.5f);
        EXPECT_EQ(piece->GetFriction(), 0.7f);
        EXPECT_EQ(piece->GetRestitution(), 0.3f);
    }
    EXPECT_EQ(o->GetDensity(0), 2.5f);
    EXPECT_EQ(o->GetFriction(0), 0.7f);
    EXPECT_EQ(o->GetRestitution(0), 0.3f);
    // The pieces together weigh what the whole 20-gon does, centred on it.
    EXPECT_NEAR(o->body->GetMass(), 2.5 * RoundArea(20, 2), 1e-3);
    EXPECT_NEAR(o->body->GetLocalCenter().Length(), 0.0f, 1e-5);

    EXPECT_EQ(o->GetDensity(3), 0.0f);
    EXPECT_EQ(o->GetFriction(3), 0.0f);
    EXPECT_EQ(o->GetRestitution(3), 0.0f);
    const float mass = o->body->GetMass();
    o->SetDensity(3, 9);
    o->SetFriction(3, 9);
    o->SetRestitution(3, 9);
    EXPECT_EQ(o->body->GetMass(), mass) << "an unknown id changes nothing";
}

TEST_F(PhysicsBodyTest, MassPropertiesTakeTheInertiaAboutTheOrigin) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsObject* o = Bound(w, Box(1, 1, 1), 0, 0);
    EXPECT_TRUE(o->SetMassProperties(2, 0.5f, 0, 3));
    EXPECT_EQ(o->body->GetMass(), 2.0f);
    EXPECT_EQ(o->body->GetLocalCenter(), b2Vec2(0.5f, 0));
    EXPECT_NEAR(o->body->GetInertia(), 3.0f, 1e-5);
    // Inertia 0: the body no longer turns, which the library accepts.
    EXPECT_TRUE(o->SetMassProperties(2, 0.5f, 0, 0));
    o->ApplyAngularImpulse(1);
    EXPECT_EQ(o->body->GetAngularVelocity(), 0.0f);
    // A static body keeps no mass.
    CPhysicsObject* s = Bound(w, Box(1, 1, 0), 5, 0);
    s->SetMassProperties(2, 0, 0, 1);
    EXPECT_EQ(s->body->GetMass(), 0.0f);
}

// A 20-gon of radius 2 m whose body stands at (10, 0) m, at scale 0.5: rays
// in room units along y = 0.6 (0.3 m), inside its edge between the vertices
// at 162 and 180 degrees (on the left) and 0 and 18 degrees (on the right).
TEST_F(PhysicsBodyTest, ARayHitsTheNearestEdgeOfACutPolygonWithItsOutwardNormal) {
    CPhysicsWorld& w = World(0.5f);
    CPhysicsObject* o = Bound(w, Round(20, 2, 1), 20, 0);
    ASSERT_EQ(o->FindFixture(0)->pieces.size(), 3u);
    const auto crossing = [](float degreesA, float degreesB) {
        const float ax = 2 * std::cos(degreesA * kPi / 180), ay = 2 * std::sin(degreesA * kPi / 180);
        const float bx = 2 * std::cos(degreesB * kPi / 180), by = 2 * std::sin(degreesB * kPi / 180);
        return 10 + ax + (bx - ax) * (0.3f - ay) / (by - ay);
    };
    const float left = crossing(180, 162), right = crossing(0, 18);
    struct Case {
        const char* what;
        float x1, x2, maxFraction;
        bool hit;
        float fraction, normalDegrees;
    };
    const Case cases[] = {
        {"from the left", 0, 40, 1, true, left / 20, 171},
        {"from the right", 40, 0, 1, true, (20 - right) / 20, 9},
        {"short of it", 0, 40, 0.3f, false, 0, 0},
        {"past it", 0, 10, 1, false, 0, 0},
        {"from inside", 20, 40, 1, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRayHit hit;
        ASSERT_EQ(o->RayCast(c.x1, 0.6f, c.x2, 0.6f, c.maxFraction, &hit), c.hit);
        if (!c.hit) continue;
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-5);
        EXPECT_NEAR(hit.normal.x, std::cos(c.normalDegrees * kPi / 180), 1e-5);
        EXPECT_NEAR(hit.normal.y, std::sin(c.normalDegrees * kPi / 180), 1e-5);
    }
    // One library polygon (8 points, not cut) is not hit from inside either.
    CPhysicsObject* whole = Bound(w, Round(8, 2, 1), 100, 0);
    ASSERT_EQ(whole->FindFixture(0)->pieces.size(), 1u);
    PhysicsRayHit hit;
    EXPECT_FALSE(whole->RayCast(100, 0.6f, 120, 0.6f, 1, &hit));
    EXPECT_TRUE(whole->RayCast(80, 0.6f, 120, 0.6f, 1, &hit));
}

// The chain (0, 1) - (0, 0) - (1, 0) - (1, -2) at the origin, scale 1.
TEST_F(PhysicsBodyTest, ARayHitsAChainOnAnyEdgeAndTheFirstWinsATie) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsObject* o = Bound(w, Chain({{0, 1}, {0, 0}, {1, 0}, {1, -2}}), 0, 0);
    ASSERT_EQ(o->FindFixture(0)->pieces.size(), 3u);
    struct Case {
        const char* what;
        b2Vec2 p1, p2;
        float fraction;
        b2Vec2 normal;
    };
    const Case cases[] = {
        // Through the corner at (0, 0): the first two edges at the same
        // fraction; the first edge's normal faces the ray.
        {"tie at the corner", {-1, -1}, {1, 1}, 0.5f, {-1, 0}},
        {"the last edge alone", {3, -1}, {-1, -1}, 0.5f, {1, 0}},
        {"the middle edge from below", {0.5f, -1}, {0.5f, 1}, 0.5f, {0, -1}},
        {"the middle edge from above", {0.5f, 0.5f}, {0.5f, -0.5f}, 0.5f, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsRayHit hit;
        ASSERT_TRUE(o->RayCast(c.p1.x, c.p1.y, c.p2.x, c.p2.y, 1, &hit));
        EXPECT_NEAR(hit.fraction, c.fraction, 1e-6);
        EXPECT_NEAR(hit.normal.x, c.normal.x, 1e-6);
        EXPECT_NEAR(hit.normal.y, c.normal.y, 1e-6);
    }
}

TEST_F(PhysicsBodyTest, OverlapLooksAtChildZeroOfEachShape) {
    CPhysicsWorld& w = World(1.0f);
    // A chain whose first edge lies far to the left; its later edges run
    // through the box at (2, 0).
    CPhysicsObject* chain = Bound(w, Chain({{-20, 0}, {-19, 0}, {0, 0}, {5, 0}}), 0, 0);
    CPhysicsObject* box = Bound(w, Box(0.5f, 0.5f, 1), 2, 0);
    const CInstance* chainInstance = Owner(chain);
    const CInstance* boxInstance = Owner(box);
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(chainInstance, boxInstance, 0, 0, 0));
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(boxInstance, chainInstance, 2, 0, 0));
    // Moved so that its first edge crosses the box, and the box onto it.
    EXPECT_TRUE(CPhysicsWorld::TestOverlap(chainInstance, boxInstance, 21.5f, 0, 0));
    EXPECT_TRUE(CPhysicsWorld::TestOverlap(boxInstance, chainInstance, -19.5f, 0, 0));

    // Every piece of a cut polygon counts: a small box just inside its rim,
    // all the way round.
    CPhysicsObject* round = Bound(w, Round(20, 2, 1), 0, 10);
    const CInstance* roundInstance = Owner(round);
    CPhysicsObject* small = Bound(w, Box(0.1f, 0.1f, 1), 50, 50);
    const CInstance* smallInstance = Owner(small);
    for (int32_t k = 0; k < 24; ++k) {
        const float a = float(k) * 2 * kPi / 24;
        EXPECT_TRUE(CPhysicsWorld::TestOverlap(smallInstance, roundInstance, 1.7f * std::cos(a),
                                               10 + 1.7f * std::sin(a), 0))
            << k;
    }
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(smallInstance, roundInstance, 2.3f, 10, 0));
    // The test angle turns the instance's shapes: a 4 x 0.2 m bar above the
    // polygon reaches down into it only when upright.
    CPhysicsObject* bar = Bound(w, Box(2, 0.1f, 1), 60, 60);
    const CInstance* barInstance = Owner(bar);
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(barInstance, roundInstance, 0, 7.5f, 0));
    EXPECT_TRUE(CPhysicsWorld::TestOverlap(barInstance, roundInstance, 0, 7.5f, kPi / 2));

    CInstance* none = Make(2, 0);
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(none, boxInstance, 2, 0, 0));
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(boxInstance, none, 2, 0, 0));
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(boxInstance, chainInstance, NAN, 0, 0));
    EXPECT_FALSE(CPhysicsWorld::TestOverlap(boxInstance, chainInstance, -19.5f, 0, INFINITY));
}

// Each value is one the library asserts on (the packaged library then ends
// the process) or that the rule turns into 0; the body is left as stated and
// the world steps on.
TEST_F(PhysicsBodyTest, ValuesTheLibraryWouldAbortOnLeaveTheBodyAsStated) {
    struct Case {
        const char* what;
        std::function<void(CPhysicsObject*)> apply;
        std::function<void(const CPhysicsObject*)> check;
    };
    const auto unmoved = [](const CPhysicsObject* o) {
        EXPECT_EQ(o->body->GetPosition(), b2Vec2(0, 0));
        EXPECT_EQ(o->body->GetAngle(), 0.0f);
        EXPECT_EQ(o->body->GetLinearVelocity(), b2Vec2(0, 0));
        EXPECT_EQ(o->body->GetAngularVelocity(), 0.0f);
    };
    const auto keepsMass = [](const CPhysicsObject* o) {
        EXPECT_EQ(o->body->GetMass(), 4.0f);
        EXPECT_EQ(o->body->GetLocalCenter(), b2Vec2(0, 0));
    };
    const auto densityZero = [](const CPhysicsObject* o) {
        EXPECT_EQ(o->body->GetFixtureList()->GetDensity(), 0.0f);
        EXPECT_EQ(o->body->GetMass(), 0.0f);
    };
    const Case cases[] = {
        {"negative density", [](CPhysicsObject* o) { o->SetDensity(0, -3); }, densityZero},
        {"density not a number", [](CPhysicsObject* o) { o->SetDensity(0, NAN); }, densityZero},
        {"infinite density", [](CPhysicsObject* o) { o->SetDensity(0, INFINITY); }, densityZero},
        {"negative friction", [](CPhysicsObject* o) { o->SetFriction(0, -1); },
         [](const CPhysicsObject* o) { EXPECT_EQ(o->body->GetFixtureList()->GetFriction(), 0.0f); }},
        {"infinite restitution", [](CPhysicsObject* o) { o->SetRestitution(0, INFINITY); },
         [](const CPhysicsObject* o) { EXPECT_EQ(o->body->GetFixtureList()->GetRestitution(), 0.0f); }},
        {"negative damping", [](CPhysicsObject* o) { o->SetLinearDamping(-2), o->SetAngularDamping(-2); },
         [](const CPhysicsObject* o) {
             EXPECT_EQ(o->body->GetLinearDamping(), 0.0f);
             EXPECT_EQ(o->body->GetAngularDamping(), 0.0f);
         }},
        {"damping not a number", [](CPhysicsObject* o) { o->SetLinearDamping(NAN), o->SetAngularDamping(INFINITY); },
         [](const CPhysicsObject* o) {
             EXPECT_EQ(o->body->GetLinearDamping(), 0.0f);
             EXPECT_EQ(o->body->GetAngularDamping(), 0.0f);
         }},
        // The library moves the inertia to the centre and asserts it stays
        // above 0: 1.5 - 2 x 1^2 does not.
        {"inertia not above mass x centre^2",
         [](CPhysicsObject* o) { EXPECT_FALSE(o->SetMassProperties(2, 1, 0, 1.5f)); }, keepsMass},
        {"mass 0 counts as 1", [](CPhysicsObject* o) { EXPECT_FALSE(o->SetMassProperties(0, 1, 0, 0.9f)); },
         keepsMass},
        {"mass not a number", [](CPhysicsObject* o) { EXPECT_FALSE(o->SetMassProperties(NAN, 0, 0, 1)); },
         keepsMass},
        {"centre infinite", [](CPhysicsObject* o) { EXPECT_FALSE(o->SetMassProperties(1, INFINITY, 0, 1)); },
         keepsMass},
        {"inertia not a number", [](CPhysicsObject* o) { EXPECT_FALSE(o->SetMassProperties(1, 0, 0, NAN)); },
         keepsMass},
        {"position not a number", [](CPhysicsObject* o) { o->SetPosition(NAN, 0); }, unmoved},
        {"infinite angle", [](CPhysicsObject* o) { o->SetAngle(INFINITY); }, unmoved},
        {"an angle past the float range in radians", [](CPhysicsObject* o) { o->SetAngle(3e38f); }, unmoved},
        {"velocity not a number", [](CPhysicsObject* o) { o->SetLinearVelocity(1, NAN); }, unmoved},
        {"infinite angular velocity", [](CPhysicsObject* o) { o->SetAngularVelocity(-INFINITY); }, unmoved},
        {"force not a number", [](CPhysicsObject* o) { o->ApplyForce(0, 0, NAN, 1); }, unmoved},
        {"force at an infinite point", [](CPhysicsObject* o) { o->ApplyForce(INFINITY, 0, 1, 1); }, unmoved},
        {"infinite impulse", [](CPhysicsObject* o) { o->ApplyImpulse(0, 0, INFINITY, 0); }, unmoved},
        {"local force not a number", [](CPhysicsObject* o) { o->ApplyLocalForce(0, NAN, 1, 1); }, unmoved},
        {"local impulse not a number", [](CPhysicsObject* o) { o->ApplyLocalImpulse(0, 0, 1, NAN); }, unmoved},
        {"torque not a number", [](CPhysicsObject* o) { o->ApplyTorque(NAN); }, unmoved},
        {"infinite angular impulse", [](CPhysicsObject* o) { o->ApplyAngularImpulse(INFINITY); }, unmoved},
        {"ray fractions that never hit",
         [](CPhysicsObject* o) {
             PhysicsRayHit hit;
             for (float fraction : {-1.0f, NAN, INFINITY, -INFINITY}) {
                 EXPECT_FALSE(o->RayCast(-50, 0, 50, 0, fraction, &hit)) << fraction;
             }
             EXPECT_FALSE(o->RayCast(NAN, 0, 50, 0, 1, &hit));
             EXPECT_FALSE(o->RayCast(-50, 0, INFINITY, 0, 1, &hit));
             EXPECT_TRUE(o->RayCast(-50, 0, 50, 0, 1, &hit));
         },
         unmoved},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPhysicsWorld& w = World(1.0f);
        w.SetGravity(0, 0);
        CPhysicsObject* o = Bound(w, Box(1, 1, 1), 0, 0);
        ASSERT_EQ(o->body->GetMass(), 4.0f);
        c.apply(o);
        c.check(o);
        Frames(w, 2);
        EXPECT_TRUE(std::isfinite(o->body->GetPosition().x));
    }
}

// The library ends the process when a recomputed mass leaves no inertia
// about the centre of mass, which rounding gives for a 0.1 m circle 1000 m
// from its body's origin: every operation that would recompute such a mass
// changes nothing.
TEST_F(PhysicsBodyTest, AMassTheLibraryCannotRecomputeIsRefused) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsFixture* far = Definition();
    far->SetCircleShape(0.1f);
    far->material.density = 1;
    CInstance* alone = Make(0, 0);
    EXPECT_EQ(w.BindFixture(far, alone, 1000, 0, false), -1) << "a new dynamic body of the far circle alone";
    EXPECT_EQ(alone->physicsObject, nullptr);
    EXPECT_EQ(BodyCount(w), 0);

    // Beside a box at the origin the far circle is fine.
    CPhysicsObject* o = Bound(w, Box(1, 1, 1), 0, 0);
    CInstance* i = Owner(o);
    ASSERT_EQ(w.BindFixture(far, i, 1000, 0, false), 1);
    const float mass = o->body->GetMass();
    EXPECT_NEAR(mass, 4 + 0.01f * kPi, 1e-4);
    // Without the box's mass it would be alone again.
    o->SetDensity(0, 0);
    EXPECT_EQ(o->GetDensity(0), 1.0f);
    EXPECT_FALSE(o->RemoveFixture(0));
    EXPECT_EQ(FixtureCount(o->body), 2);
    EXPECT_NE(o->FindFixture(0), nullptr);
    EXPECT_EQ(o->body->GetMass(), mass);
    // With rotation fixed the library skips the inertia; freeing it again
    // would recompute it.
    o->SetFixedRotation(true);
    EXPECT_TRUE(o->RemoveFixture(0));
    EXPECT_NEAR(o->body->GetMass(), 0.01f * kPi, 1e-6);
    o->SetFixedRotation(false);
    EXPECT_TRUE(o->body->IsFixedRotation());
    Frames(w, 2);

    // A near circle is recomputed as ever.
    CPhysicsFixture* near = Definition();
    near->SetCircleShape(0.1f);
    near->material.density = 1;
    CInstance* close = Make(5, 5);
    EXPECT_EQ(w.BindFixture(near, close, 1, 0, false), 0);
    CPhysicsObject::Of(close)->SetFixedRotation(true);
    CPhysicsObject::Of(close)->SetFixedRotation(false);
    EXPECT_FALSE(BodyOf(close)->IsFixedRotation());
}

// Without a current room, and so without its world, the variables in room
// units and of contacts read undefined; the others read the body.
TEST_F(PhysicsBodyTest, VariablesInRoomUnitsNeedTheCurrentRoomsWorld) {
    CPhysicsWorld& w = World(0.1f);
    CPhysicsObject* o = Bound(w, Box(1, 1, 1), 10, 0);
    ASSERT_EQ(Room_Current, nullptr);
    struct Case {
        int32_t variable;
        uint32_t kind;
    };
    const Case cases[] = {
        {PHY_POSITION_X, VALUE_UNDEFINED}, {PHY_SPEED_X, VALUE_UNDEFINED},
        {PHY_COM_Y, VALUE_UNDEFINED},      {PHY_POSITION_XPREVIOUS, VALUE_UNDEFINED},
        {PHY_COLLISION_POINTS, VALUE_UNDEFINED}, {PHY_MASS, VALUE_REAL},
        {PHY_ROTATION, VALUE_REAL},        {PHY_DYNAMIC, VALUE_REAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        RValue r;
        RValue_InitUndefined(&r);
        EXPECT_TRUE(PhysicsVariables_Get(Owner(o), c.variable, 0, 60, &r));
        EXPECT_EQ(RValue_Kind(&r), c.kind);
        RValue_Free(&r);
    }
    RValue r;
    RValue_InitReal(&r, 1);
    EXPECT_TRUE(PhysicsVariables_Get(Make(0, 0), PHY_MASS, 0, 60, &r));
    EXPECT_EQ(RValue_Kind(&r), VALUE_UNDEFINED) << "no body";
}

}  // namespace
}  // namespace physics_body_tests
