// The physics world over Box2D without a running game: fixture definitions
// and their points, the adapter's hulls, pieces, chains and collision bits,
// the world's steps, gravity and sync, binding, and the guards that keep
// values the library would abort on away from it.
#include <cmath>
#include <string>
#include <vector>

#include "tests/physics/physics_world_fixture.h"

namespace physics_world_tests {
namespace {

using physics_test_support::PhysicsWorldTest;

// The messages raised during the test.
std::vector<std::string>& g_raised = physics_test_support::Raised();

// Points are added clockwise on the screen (y down).
TEST_F(PhysicsWorldTest, PolygonPointsStayConvexAndClockwiseUpTo32) {
    CPhysicsFixture* none = Definition();
    EXPECT_FALSE(none->AddPoint(0, 0));
    EXPECT_EQ(g_raised, std::vector<std::string>{"physics_fixture_add_point called without shape having been set"});

    g_raised.clear();
    CPhysicsFixture* triangle = Definition();
    triangle->SetPolygonShape();
    EXPECT_TRUE(triangle->AddPoint(0, 0));
    EXPECT_TRUE(triangle->AddPoint(2, 0));
    EXPECT_TRUE(triangle->AddPoint(2, 2));
    EXPECT_TRUE(g_raised.empty());
    // (1, 0.5) lies inside the triangle: the polygon turns concave.
    EXPECT_FALSE(triangle->AddPoint(1, 0.5f));
    EXPECT_EQ(g_raised, std::vector<std::string>{"ERROR: The polygon shape for fixture " +
                                                 std::to_string(triangle->id) +
                                                 " is concave or ordered anti-clockwise"});
    EXPECT_EQ(triangle->Points().size(), 4u) << "the failing point stays";

    g_raised.clear();
    CPhysicsFixture* round = Definition();
    round->SetPolygonShape();
    for (int32_t k = 0; k < 32; ++k) {
        const float a = float(k) * 2.0f * 3.1415927f / 32.0f;
        ASSERT_TRUE(round->AddPoint(std::cos(a), std::sin(a))) << k;
    }
    EXPECT_FALSE(round->AddPoint(0.5f, 0.5f)) << "a 33rd point";
    EXPECT_EQ(round->Points().size(), 32u);
    EXPECT_TRUE(g_raised.empty());

    CPhysicsFixture* chain = Definition();
    chain->SetChainShape(false);
    for (int32_t k = 0; k < 100; ++k) ASSERT_TRUE(chain->AddPoint(float(k), float(k % 3))) << k;
    EXPECT_EQ(chain->Points().size(), 100u);

    // A box has no point list: nothing is written and the answer is false.
    CPhysicsFixture* box = Box(1, 1, 0);
    EXPECT_FALSE(box->AddPoint(5, 5));
    EXPECT_FALSE(box->HasPointList());
    EXPECT_EQ(box->shape.points.size(), 4u);
    CPhysicsFixture* circle = Definition();
    circle->SetCircleShape(1);
    EXPECT_FALSE(circle->AddPoint(5, 5));
}

TEST_F(PhysicsWorldTest, DefinitionIdsRunOnAndDeletingOneLeavesItsFixtures) {
    CPhysicsFixture* a = Definition();
    CPhysicsFixture* b = Definition();
    EXPECT_GE(a->id, 1);
    EXPECT_EQ(b->id, a->id + 1);
    EXPECT_EQ(PhysicsFixture_Find(a->id), a);
    EXPECT_EQ(PhysicsFixture_Find(0), nullptr);

    CPhysicsWorld& w = World();
    CInstance* i = Make(10, 10);
    b->SetCircleShape(0.5f);
    EXPECT_EQ(w.BindFixture(b, i, 0, 0, false), 0) << "fixture ids start at 0";
    EXPECT_EQ(w.BindFixture(b, i, 0, 0, false), 1);
    const int32_t deleted = b->id;
    EXPECT_TRUE(PhysicsFixture_Delete(deleted));
    EXPECT_FALSE(PhysicsFixture_Delete(deleted));
    EXPECT_EQ(PhysicsFixture_Find(deleted), nullptr);
    int32_t fixtures = 0;
    for (b2Fixture* f = BodyOf(i)->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
    EXPECT_EQ(fixtures, 2);
    CPhysicsFixture* c = Definition();
    EXPECT_EQ(c->id, deleted + 1) << "ids are not reused";
}

TEST_F(PhysicsWorldTest, HullsFallBackToTheLibrarysBox) {
    struct Case {
        const char* what;
        std::vector<b2Vec2> points;
        int32_t hull;
    };
    const Case cases[] = {
        {"collinear", {{0, 0}, {1, 0}, {2, 0}}, 0},
        {"tiny triangle", {{0, 0}, {0.006f, 0}, {0.003f, 0.00003f}}, 0},
        {"welded", {{0, 0}, {0.001f, 0}, {0, 0.001f}}, 0},
        {"square with an inner point", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}}, 4},
        {"not finite dropped", {{0, 0}, {1, 0}, {1, 1}, {NAN, 0}}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        b2Vec2 hull[PHYSICS_MAX_POLYGON_POINTS];
        EXPECT_EQ(PhysicsAdapter_ConvexHull(c.points.data(), int32_t(c.points.size()), hull), c.hull);
    }
    // Bound, the fallback is a box of half sizes 1 x 1 m.
    CPhysicsWorld& w = World(1.0f);
    CPhysicsFixture* line = Definition();
    line->SetPolygonShape();
    line->AddPoint(0, 0);
    line->AddPoint(1, 0);
    line->AddPoint(2, 0);
    CInstance* i = Make(0, 0);
    ASSERT_EQ(w.BindFixture(line, i, 0, 0, false), 0);
    const auto* shape = static_cast<const b2PolygonShape*>(BodyOf(i)->GetFixtureList()->GetShape());
    ASSERT_EQ(shape->m_count, 4);
    b2AABB box;
    shape->ComputeAABB(&box, b2Transform(b2Vec2(0, 0), b2Rot(0)), 0);
    EXPECT_NEAR(box.upperBound.x - box.lowerBound.x, 2.0f + 2 * b2_polygonRadius, 1e-4);
}

// A 20-point circle is one logical fixture of three library pieces, and a
// box dropped on it comes to rest on its top.
TEST_F(PhysicsWorldTest, ATwentyPointPolygonIsOneFixtureThatActsAsItsHull) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsFixture* round = Definition();
    round->SetPolygonShape();
    // Turned by half a step, so that an edge lies flat on top.
    for (int32_t k = 0; k < 20; ++k) {
        const float a = (float(k) + 0.5f) * 2.0f * 3.1415927f / 20.0f;
        ASSERT_TRUE(round->AddPoint(2 * std::cos(a), 2 * std::sin(a)));
    }
    CInstance* ground = Make(0, 0);
    ASSERT_EQ(w.BindFixture(round, ground, 0, 0, false), 0);
    CPhysicsObject* object = CPhysicsObject::Of(ground);
    PhysicsFixtureRecord* record = object->FindFixture(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pieces.size(), 3u);
    EXPECT_TRUE(object->HasFixture(record));
    int32_t library = 0;
    for (b2Fixture* f = object->body->GetFixtureList(); f; f = f->GetNext()) {
        EXPECT_EQ(PhysicsAdapter_Record(f), record);
        ++library;
    }
    EXPECT_EQ(library, 3);
    EXPECT_EQ(object->FindFixture(1), nullptr);

    CInstance* box = Make(0, -4);
    ASSERT_EQ(w.BindFixture(Box(0.25f, 0.25f, 1), box, 0, 0, false), 0);
    TouchAll(ground);
    TouchAll(box);
    Frames(w, 180);
    // The flat top of the 20-gon of radius 2 is at y -1.975.
    EXPECT_NEAR(box->y, -1.975f - 0.25f, 0.04f);
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().Length(), 0.0f, 0.05f);
}

// 32-bit categories above bit 15 and groups: the rule applied by the filter.
TEST_F(PhysicsWorldTest, CategoriesAndGroupsFilterByTheRule) {
    struct Case {
        const char* what;
        uint32_t categoryA, maskA;
        int16_t groupA;
        uint32_t categoryB, maskB;
        int16_t groupB;
        bool collide;
    };
    const Case cases[] = {
        {"bits above 15 meet", 1u << 20, 1u << 21, 0, 1u << 21, 1u << 20, 0, true},
        {"one mask lacks the bit", 1u << 20, 1u << 21, 0, 1u << 21, 1u << 19, 0, false},
        {"bit 31", 1u << 31, 1u << 31, 0, 1u << 31, 1u << 31, 0, true},
        {"equal positive group beats masks", 1, 0, 3, 2, 0, 3, true},
        {"equal negative group beats masks", 1, 1, -3, 1, 1, -3, false},
        {"different groups use masks", 1, 1, -3, 1, 1, -4, true},
        {"category 0 meets nothing", 0, 0, 0, 1, 0xFFFFFFFF, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PhysicsFixtureRecord a, b;
        a.category = c.categoryA;
        a.mask = c.maskA;
        a.group = c.groupA;
        b.category = c.categoryB;
        b.mask = c.maskB;
        b.group = c.groupB;
        EXPECT_EQ(PhysicsAdapter_ShouldCollide(a, b), c.collide);
        EXPECT_EQ(PhysicsAdapter_ShouldCollide(b, a), c.collide);
    }
    // In a world: a box whose mask holds the floor's bit 20 lands, one
    // without falls through.
    for (bool meets : {true, false}) {
        SCOPED_TRACE(meets ? "meets" : "passes");
        CPhysicsWorld& w = World(1.0f);
        CInstance* floor = Make(0, 0);
        CInstance* box = Make(0, -2);
        ASSERT_EQ(w.BindFixture(Box(5, 0.5f, 0), floor, 0, 0, false), 0);
        ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), box, 0, 0, false), 0);
        PhysicsAdapter_SetFilter(CPhysicsObject::Of(floor)->FindFixture(0), 1u << 20, 1u << 21);
        PhysicsAdapter_SetFilter(CPhysicsObject::Of(box)->FindFixture(0), 1u << 21, meets ? 1u << 20 : 1u << 22);
        Frames(w, 90);
        if (meets) {
            EXPECT_NEAR(box->y, -1.0f, 0.05f);
        } else {
            EXPECT_GT(box->y, 2.0f);
        }
        for (CInstance* i : {floor, box}) {
            delete i->physicsObject;
            i->physicsObject = nullptr;
        }
    }
}

// A chain is two-sided: a box lands on it from above, and one pushed up by
// gravity stops under it.
TEST_F(PhysicsWorldTest, AChainStopsBodiesFromEitherSide) {
    for (float gravity : {10.0f, -10.0f}) {
        SCOPED_TRACE(gravity);
        CPhysicsWorld& w = World(1.0f);
        w.SetGravity(0, gravity);
        CPhysicsFixture* chain = Definition();
        chain->SetChainShape(false);
        chain->AddPoint(-5, 0);
        chain->AddPoint(0, 0.0001f);
        chain->AddPoint(0.001f, 0.0001f);  // a segment shorter than the slop: left out
        chain->AddPoint(5, 0);
        CInstance* ground = Make(0, 0);
        ASSERT_EQ(w.BindFixture(chain, ground, 0, 0, false), 0);
        EXPECT_EQ(CPhysicsObject::Of(ground)->FindFixture(0)->pieces.size(), 2u);
        CInstance* box = Make(1, gravity > 0 ? -3.0f : 3.0f);
        ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), box, 0, 0, false), 0);
        TouchAll(ground);
        TouchAll(box);
        Frames(w, 120);
        EXPECT_NEAR(box->y, gravity > 0 ? -0.5f : 0.5f, 0.05f);
        for (CInstance* i : {ground, box}) {
            delete i->physicsObject;
            i->physicsObject = nullptr;
        }
    }
}

// e = update speed / fps steps of at most 1 / update speed.
TEST_F(PhysicsWorldTest, UpdateSpeedAndFrameRateGiveTheSteps) {
    struct Case {
        int32_t speed, fps;
        std::vector<float> steps;
    };
    const Case cases[] = {
        {120, 60, {1.0f / 120, 1.0f / 120}},
        {30, 60, {1.0f / 60}},
        {90, 60, {1.0f / 90, 1.0f / 180}},
        {60, 60, {1.0f / 60}},
        {0, 60, {}},
        {60, 0, {}},
        // A count a float cannot step down from ends after one step.
        {1 << 30, 1, {1.0f / float(1 << 30)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " at " + std::to_string(c.fps));
        CPhysicsWorld& w = World(0.1f, c.speed);
        PhysicsAdapter_TakeSteps();
        w.Update(c.fps, false);
        const std::vector<float> steps = PhysicsAdapter_TakeSteps();
        ASSERT_EQ(steps.size(), c.steps.size());
        for (size_t k = 0; k < steps.size(); ++k) EXPECT_NEAR(steps[k], c.steps[k], 1e-6f);
    }
    CPhysicsWorld& w = World(0.1f, 120);
    w.paused = true;
    w.Update(60, false);
    EXPECT_TRUE(PhysicsAdapter_TakeSteps().empty()) << "paused";
}

TEST_F(PhysicsWorldTest, GravityWakesDynamicBodiesUnlessZeroAndIsCopied) {
    CPhysicsWorld& w = World(1.0f);
    CInstance* i = Make(0, 0);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), i, 0, 0, false), 0);
    b2Body* body = BodyOf(i);
    body->SetAwake(false);
    w.SetGravity(0, 0);
    EXPECT_FALSE(body->IsAwake());
    w.SetGravity(0, 3);
    EXPECT_TRUE(body->IsAwake());
    body->SetAwake(false);
    w.SetGravity(NAN, 1);  // refused
    EXPECT_FALSE(body->IsAwake());
    EXPECT_EQ(w.LibraryWorld()->GetGravity().y, 3.0f);

    w.iterations = 4;
    CPhysicsWorld copy(w);
    EXPECT_EQ(copy.LibraryWorld()->GetGravity().y, 3.0f);
    EXPECT_EQ(copy.scale, 1.0f);
    EXPECT_EQ(copy.updateSpeed, 60);
    EXPECT_EQ(copy.iterations, 4);
    EXPECT_EQ(copy.LibraryWorld()->GetBodyCount(), 0);
}

// A circle bound from object data keeps its offset in the body object; the
// sync puts the instance at the body plus the offset turned by the angle.
TEST_F(PhysicsWorldTest, TheSyncAddsTheOffsetTurnedByTheBodyAngle) {
    CPhysicsWorld& w = World(0.1f);
    w.SetGravity(0, 0);
    CPhysicsFixture* circle = Definition();
    circle->SetCircleShape(0.8f);
    circle->material.density = 1;
    CInstance* ball = Make(100, 50);
    ASSERT_EQ(w.BindFixture(circle, ball, -8, -8, true), 0);
    b2Body* body = BodyOf(ball);
    EXPECT_NEAR(body->GetPosition().x, 10.8f, 1e-5);
    EXPECT_NEAR(body->GetPosition().y, 5.8f, 1e-5);
    body->SetTransform(b2Vec2(12, 6), 0.5f);
    w.Update(60, false);
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    EXPECT_NEAR(ball->x, 120 + (-8 * c + 8 * s), 1e-3);
    EXPECT_NEAR(ball->y, 60 + (-8 * s - 8 * c), 1e-3);
    EXPECT_NEAR(ball->imageAngle, -0.5f * 180 / 3.1415927f, 1e-3);
    // A mirrored circle's negative radius is made positive.
    CPhysicsFixture* mirrored = Definition();
    mirrored->SetCircleShape(-0.8f);
    CInstance* other = Make(0, 0);
    ASSERT_EQ(w.BindFixture(mirrored, other, 0, 0, true), 0);
    EXPECT_FLOAT_EQ(BodyOf(other)->GetFixtureList()->GetShape()->m_radius, 0.8f);
}

TEST_F(PhysicsWorldTest, ADestroyedInstancesBodyIsGoneBeforeTheStep) {
    CPhysicsWorld& w = World(1.0f);
    CInstance* a = Make(0, 0);
    CInstance* b = Make(5, 0);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), a, 0, 0, false), 0);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), b, 0, 0, false), 0);
    b->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    const float y = b->y;
    w.Update(60, false);
    EXPECT_EQ(b->physicsObject, nullptr);
    EXPECT_EQ(BodyCount(w), 1);
    EXPECT_EQ(b->y, y) << "not synced";
    EXPECT_GT(a->y, 0.0f);
}

TEST_F(PhysicsWorldTest, BindingRulesAndMessages) {
    CPhysicsWorld& w = World(1.0f);
    CPhysicsFixture* two = Definition();
    two->SetPolygonShape();
    two->AddPoint(0, 0);
    two->AddPoint(1, 0);
    CInstance* i = Make(0, 0);
    EXPECT_EQ(w.BindFixture(two, i, 0, 0, false), -1);
    EXPECT_EQ(g_raised, std::vector<std::string>{"Too few vertices in polygon shape fixture for <undefined>"});
    g_raised.clear();
    EXPECT_EQ(w.BindFixture(Definition(), i, 0, 0, false), -1);
    EXPECT_EQ(g_raised, std::vector<std::string>{"No fixture shape data present for <undefined>\n"});
    EXPECT_EQ(i->physicsObject, nullptr);
    EXPECT_EQ(BodyCount(w), 0);

    // A body made static stays static while it has a fixture.
    ASSERT_EQ(w.BindFixture(Box(1, 1, 0), i, 0, 0, false), 0);
    EXPECT_EQ(BodyOf(i)->GetType(), b2_staticBody);
    EXPECT_EQ(w.BindFixture(Box(1, 1, 5), i, 0, 0, false), 1);
    EXPECT_EQ(BodyOf(i)->GetType(), b2_staticBody);
    // Kinematic without density; dynamic with it.
    CPhysicsFixture* kinematic = Box(1, 1, 0);
    kinematic->kinematic = true;
    CInstance* k = Make(0, 0);
    ASSERT_EQ(w.BindFixture(kinematic, k, 0, 0, false), 0);
    EXPECT_EQ(BodyOf(k)->GetType(), b2_kinematicBody);

    // Without the object flag the offset moves the shape, not the body.
    CInstance* o = Make(10, 10);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), o, 2, 0, false), 0);
    EXPECT_EQ(BodyOf(o)->GetPosition(), b2Vec2(10, 10));
    const auto* moved = static_cast<const b2PolygonShape*>(BodyOf(o)->GetFixtureList()->GetShape());
    EXPECT_NEAR(moved->m_centroid.x, 2.0f, 1e-5);
    // An instance without collision events gets category and mask 0.
    PhysicsFixtureRecord* record = CPhysicsObject::Of(o)->FindFixture(0);
    EXPECT_EQ(record->category, 0u);
    EXPECT_EQ(record->mask, 0u);
}

// Values the library would abort on never reach it: refused or clamped.
TEST_F(PhysicsWorldTest, ValuesTheLibraryRefusesAreKeptFromIt) {
    CPhysicsWorld& w = World(1.0f);
    CInstance* far = Make(NAN, 0);
    EXPECT_EQ(w.BindFixture(Box(1, 1, 1), far, 0, 0, false), -1);
    CInstance* turned = Make(0, 0);
    turned->imageAngle = INFINITY;
    EXPECT_EQ(w.BindFixture(Box(1, 1, 1), turned, 0, 0, false), -1);
    CInstance* shifted = Make(0, 0);
    EXPECT_EQ(w.BindFixture(Box(1, 1, 1), shifted, NAN, 0, false), -1);
    EXPECT_EQ(BodyCount(w), 0);

    CPhysicsFixture* odd = Box(1, 1, -2);
    odd->linearDamping = -1;
    odd->angularDamping = NAN;
    odd->material.friction = -3;
    odd->material.restitution = INFINITY;
    CInstance* i = Make(0, 0);
    ASSERT_EQ(w.BindFixture(odd, i, 0, 0, false), 0);
    b2Body* body = BodyOf(i);
    EXPECT_EQ(body->GetType(), b2_staticBody) << "negative density makes no dynamic body";
    EXPECT_EQ(body->GetLinearDamping(), 0.0f);
    EXPECT_EQ(body->GetAngularDamping(), 0.0f);
    EXPECT_EQ(body->GetFixtureList()->GetDensity(), 0.0f);
    EXPECT_EQ(body->GetFixtureList()->GetFriction(), 0.0f);
    EXPECT_EQ(body->GetFixtureList()->GetRestitution(), 0.0f);
    // Shapes of values that are not numbers, or past 1e6 m, make nothing.
    CPhysicsFixture* circle = Definition();
    circle->SetCircleShape(NAN);
    EXPECT_EQ(w.BindFixture(circle, i, 0, 0, false), -1);
    circle->SetCircleShape(1e30f);
    EXPECT_EQ(w.BindFixture(circle, i, 0, 0, false), -1);
    EXPECT_EQ(w.BindFixture(Box(1e7f, 1, 1), i, 0, 0, false), -1);
    CPhysicsFixture* polygon = Definition();
    polygon->SetPolygonShape();
    polygon->AddPoint(0, 0);
    polygon->AddPoint(1, 0);
    polygon->AddPoint(1, 1);
    polygon->AddPoint(NAN, 0);
    EXPECT_EQ(w.BindFixture(polygon, i, 0, 0, false), -1);
    int32_t fixtures = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) ++fixtures;
    EXPECT_EQ(fixtures, 1);
    CPhysicsObject::Of(i)->SetPosition(NAN, 1);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0, 0));
}

// Nothing is made or destroyed while the library steps (a contact listener
// runs inside the step).
class BindWhileStepping : public b2ContactListener {
public:
    void BeginContact(b2Contact*) override {
        ++contacts;
        bound = world->BindFixture(definition, instance, 0, 0, false);
        world->DestroyBody(CPhysicsObject::Of(victim));
    }
    CPhysicsWorld* world = nullptr;
    CPhysicsFixture* definition = nullptr;
    CInstance* instance = nullptr;
    CInstance* victim = nullptr;
    int32_t contacts = 0;
    int32_t bound = 0;
};

TEST_F(PhysicsWorldTest, NothingIsMadeOrDestroyedWhileTheWorldSteps) {
    CPhysicsWorld& w = World(1.0f);
    CInstance* floor = Make(0, 0);
    CInstance* box = Make(0, -1.2f);
    ASSERT_EQ(w.BindFixture(Box(5, 0.5f, 0), floor, 0, 0, false), 0);
    ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), box, 0, 0, false), 0);
    TouchAll(floor);
    TouchAll(box);
    BindWhileStepping listener;
    listener.world = &w;
    listener.definition = Box(1, 1, 1);
    listener.instance = Make(20, 20);
    listener.victim = floor;
    w.LibraryWorld()->SetContactListener(&listener);
    Frames(w, 30);
    w.LibraryWorld()->SetContactListener(nullptr);
    ASSERT_GT(listener.contacts, 0);
    EXPECT_EQ(listener.bound, -1);
    EXPECT_EQ(listener.instance->physicsObject, nullptr);
    // The floor's body was disowned, not destroyed: it dies with the world.
    EXPECT_EQ(BodyCount(w), 2);
    EXPECT_EQ(CPhysicsObject::Of(floor)->body, nullptr);
}

}  // namespace
}  // namespace physics_world_tests
