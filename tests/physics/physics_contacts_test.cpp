// The contacts a world records while it steps, without a running game: solid
// pairs once per solved step and sensors once when the overlap begins, under
// the logical fixtures (a cut polygon on a chain's edges is one pair), the
// eight-manifold cap and its warning, the stack's growth, the numbering of
// contact points across manifolds and the normal as each side reads it.
#include <cmath>
#include <string>
#include <vector>

#include "runner/vm/console.h"
#include "tests/physics/physics_world_fixture.h"

namespace physics_contacts_tests {
namespace {

using physics_test_support::PhysicsWorldTest;

std::vector<std::string> g_console;
void Capture(const char* text) { g_console.emplace_back(text); }

class PhysicsContactsTest : public PhysicsWorldTest {
protected:
    void SetUp() override {
        PhysicsWorldTest::SetUp();
        g_console.clear();
        previous_ = Console_SetStdoutSink(Capture);
    }
    void TearDown() override {
        Console_SetStdoutSink(previous_);
        PhysicsWorldTest::TearDown();
    }
    // One library step, as the world's update makes them, with nothing
    // dispatched after it.
    static void Step(CPhysicsWorld& w) { PhysicsAdapter_Step(w.LibraryWorld(), 1.0f / 60, w.iterations); }
    static void Drain(CPhysicsWorld& w) {
        while (w.contactStack.Pop() != nullptr) {
        }
    }
    // A static floor 20 m wide with its top at y = 19.5 m and a 1 m box
    // resting on it, both touching all.
    void FloorAndBox(CPhysicsWorld& w, CInstance** floor, CInstance** box) {
        *floor = Make(100, 200);
        ASSERT_EQ(w.BindFixture(Box(10, 0.5f, 0), *floor, 0, 0, false), 0);
        *box = Make(100, 190);
        ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), *box, 0, 0, false), 0);
        TouchAll(*floor);
        TouchAll(*box);
        // A sleeping pair is not solved, so not recorded.
        BodyOf(*box)->SetSleepingAllowed(false);
    }
    static PhysicsFixtureRecord* Fixture(const CInstance* i) { return CPhysicsObject::Of(i)->FindFixture(0); }
    // A manifold of n points (only the count matters to the stack).
    static b2Manifold Points(int32_t n) {
        b2Manifold m{};
        m.pointCount = n;
        return m;
    }
    static PhysicsWorldManifold At(b2Vec2 normal, b2Vec2 p0, b2Vec2 p1 = b2Vec2(0, 0)) {
        PhysicsWorldManifold m;
        m.normal = normal;
        m.points[0] = p0;
        m.points[1] = p1;
        return m;
    }

    ConsoleTextHook previous_ = nullptr;
};

TEST_F(PhysicsContactsTest, ARestingPairOverThreeStepsIsOneEntryOfThreeManifolds) {
    CPhysicsWorld& w = World();
    CInstance *floor, *box;
    FloorAndBox(w, &floor, &box);
    Frames(w, 5);
    EXPECT_EQ(w.contactStack.Count(), 0) << "the update dispatched and emptied the stack";
    for (int32_t k = 0; k < 3; ++k) Step(w);
    ASSERT_EQ(w.contactStack.Count(), 1);
    const PhysicsContactEntry& entry = w.contactStack.Entry(0);
    EXPECT_EQ(entry.manifoldCount, 3);
    EXPECT_TRUE((entry.fixtureA == Fixture(floor) && entry.fixtureB == Fixture(box)) ||
                (entry.fixtureA == Fixture(box) && entry.fixtureB == Fixture(floor)));
    // Box on box: two points each step, on the floor's top at the box's
    // sides, the normal along y.
    EXPECT_EQ(entry.PointCount(), 6);
    for (int32_t m = 0; m < 3; ++m) {
        EXPECT_NEAR(std::fabs(entry.worldManifolds[m].normal.y), 1.0f, 1e-5);
        for (const b2Vec2& p : entry.worldManifolds[m].points) {
            EXPECT_NEAR(p.y, 19.5f, 0.02f);
            EXPECT_NEAR(std::fabs(p.x - 10.0f), 0.5f, 0.02f);
        }
    }
    Drain(w);
    // Paused, nothing steps and nothing is recorded.
    w.paused = true;
    Frames(w, 3);
    EXPECT_EQ(w.contactStack.Count(), 0);
}

TEST_F(PhysicsContactsTest, ASensorIsRecordedOnlyWhenTheOverlapBegins) {
    CPhysicsWorld& w = World();
    w.SetGravity(0, 0);
    CInstance* zone = Make(100, 100);
    CPhysicsFixture* sensor = Box(3, 3, 0);
    sensor->material.sensor = true;
    ASSERT_EQ(w.BindFixture(sensor, zone, 0, 0, false), 0);
    CInstance* ball = Make(100, 100);
    CPhysicsFixture* round = Definition();
    round->SetCircleShape(0.5f);
    round->material.density = 1;
    ASSERT_EQ(w.BindFixture(round, ball, 0, 0, false), 0);
    TouchAll(zone);
    TouchAll(ball);
    std::vector<int32_t> counts;
    for (int32_t k = 0; k < 10; ++k) {
        Step(w);
        counts.push_back(w.contactStack.Count());
        if (w.contactStack.Count() > 0) {
            EXPECT_EQ(w.contactStack.Entry(0).manifoldCount, 1);
            EXPECT_EQ(w.contactStack.Entry(0).PointCount(), 0) << "a sensor's contact has no points";
        }
        Drain(w);
    }
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Out and back in: a new overlap.
    CPhysicsObject::Of(ball)->SetPosition(50, 50);
    Step(w);
    Drain(w);
    CPhysicsObject::Of(ball)->SetPosition(10, 10);
    Step(w);
    EXPECT_EQ(w.contactStack.Count(), 1);
}

// A 20-point polygon (cut into pieces) resting across several edges of a
// chain: one logical pair, one entry, its manifolds from every piece and edge.
TEST_F(PhysicsContactsTest, ACutPolygonOnAChainIsOneLogicalPair) {
    CPhysicsWorld& w = World();
    CInstance* ground = Make(0, 0);
    CPhysicsFixture* chain = Definition();
    chain->SetChainShape(false);
    for (int32_t k = 0; k <= 40; ++k) ASSERT_TRUE(chain->AddPoint(float(k) * 0.5f, 20.0f));
    ASSERT_EQ(w.BindFixture(chain, ground, 0, 0, false), 0);
    CInstance* wheel = Make(100, 170);
    CPhysicsFixture* polygon = Definition();
    polygon->SetPolygonShape();
    for (int32_t k = 0; k < 20; ++k) {
        // Half a side turned: a flat side at the bottom.
        const float a = (float(k) + 0.5f) * 2.0f * 3.1415927f / 20.0f;
        ASSERT_TRUE(polygon->AddPoint(2.0f * std::cos(a), 2.0f * std::sin(a))) << k;
    }
    polygon->material.density = 1;
    polygon->material.friction = 1;
    ASSERT_EQ(w.BindFixture(polygon, wheel, 0, 0, false), 0);
    ASSERT_GT(Fixture(wheel)->pieces.size(), 1u);
    TouchAll(ground);
    TouchAll(wheel);
    BodyOf(wheel)->SetSleepingAllowed(false);
    // The wheel is a 20-gon of 2 m radius: it lands on a flat side 0.63 m
    // long, which spans more than one 0.5 m edge.
    Frames(w, 120);
    Step(w);
    ASSERT_EQ(w.contactStack.Count(), 1);
    const PhysicsContactEntry& entry = w.contactStack.Entry(0);
    EXPECT_GE(entry.manifoldCount, 2) << "pieces and edges add to the one entry";
    EXPECT_TRUE(entry.fixtureA == Fixture(wheel) || entry.fixtureB == Fixture(wheel));
    EXPECT_TRUE(entry.fixtureA == Fixture(ground) || entry.fixtureB == Fixture(ground));
}

TEST_F(PhysicsContactsTest, ANinthManifoldOfAPairIsLoggedAndDropped) {
    CPhysicsWorld& w = World();
    CInstance *floor, *box;
    FloorAndBox(w, &floor, &box);
    Frames(w, 5);
    // Ten steps a frame: the pair is solved ten times.
    w.updateSpeed = 600;
    Frames(w, 1);
    EXPECT_EQ(g_console, std::vector<std::string>(2, "WARNING: Too many manifolds in collision\n"));
    g_console.clear();
    for (int32_t k = 0; k < 8; ++k) Step(w);
    ASSERT_EQ(w.contactStack.Count(), 1);
    EXPECT_EQ(w.contactStack.Entry(0).manifoldCount, 8);
    EXPECT_TRUE(g_console.empty()) << "eight fit";
}

// Point numbers run through the manifolds in order; the normal is stored
// from the entry's fixture A towards its B whatever order a later contact of
// the pair came in, and each side reads it pointing away from itself.
TEST_F(PhysicsContactsTest, PointNumbersRunAcrossManifoldsAndEachSideReadsTheNormalAwayFromItself) {
    CPhysicsWorld& w = World(0.5f);
    CInstance* a = Make(0, 0);
    CInstance* b = Make(10, 0);
    CInstance* outsider = Make(40, 0);
    for (CInstance* i : {a, b, outsider}) ASSERT_EQ(w.BindFixture(Box(0.5f, 0.5f, 1), i, 0, 0, false), 0);
    PhysicsFixtureRecord* fa = Fixture(a);
    PhysicsFixtureRecord* fb = Fixture(b);

    // One manifold of two points.
    w.contactStack.Record(fa, fb, Points(2), At(b2Vec2(1, 0), b2Vec2(1, 2), b2Vec2(3, 4)));
    w.currentContact = w.contactStack.Pop();
    b2Vec2 v;
    EXPECT_EQ(w.GetContactPointCount(a), 2);
    EXPECT_EQ(w.GetContactPointCount(b), 2);
    EXPECT_EQ(w.GetContactPointCount(outsider), 0);
    ASSERT_TRUE(w.GetContactPoint(a, 1, &v));
    EXPECT_EQ(v, b2Vec2(6, 8)) << "room units: metres / 0.5";
    EXPECT_FALSE(w.GetContactPoint(a, 2, &v));
    EXPECT_FALSE(w.GetContactPoint(a, -1, &v));
    EXPECT_FALSE(w.GetContactNormal(outsider, 0, &v));
    ASSERT_TRUE(w.GetContactNormal(a, 0, &v));
    EXPECT_EQ(v, b2Vec2(1, 0));
    ASSERT_TRUE(w.GetContactNormal(b, 1, &v));
    EXPECT_EQ(v, b2Vec2(-1, 0));

    // Two manifolds of one point; the second came with the fixtures swapped.
    w.contactStack.Record(fa, fb, Points(1), At(b2Vec2(0, 1), b2Vec2(1, 1)));
    w.contactStack.Record(fb, fa, Points(1), At(b2Vec2(0, -1), b2Vec2(2, 2)));
    ASSERT_EQ(w.contactStack.Count(), 1);
    w.currentContact = w.contactStack.Pop();
    EXPECT_EQ(w.currentContact->manifoldCount, 2);
    EXPECT_EQ(w.GetContactPointCount(a), 2);
    ASSERT_TRUE(w.GetContactPoint(b, 1, &v));
    EXPECT_EQ(v, b2Vec2(4, 4)) << "number 1 is the second manifold's point 0";
    ASSERT_TRUE(w.GetContactNormal(a, 1, &v));
    EXPECT_EQ(v, b2Vec2(0, 1)) << "from a towards b";
    ASSERT_TRUE(w.GetContactNormal(b, 1, &v));
    EXPECT_EQ(v, b2Vec2(0, -1));

    // A cleared side no longer reads the contact; outside the events no one does.
    w.ForgetFixture(fb);
    EXPECT_EQ(w.GetContactPointCount(b), 0);
    EXPECT_EQ(w.GetContactPointCount(a), 2);
    w.currentContact = nullptr;
    EXPECT_EQ(w.GetContactPointCount(a), 0);
    EXPECT_FALSE(w.GetContactNormal(a, 0, &v));
}

// Ten entries at first, ten more at each growth, the live ones copied over;
// popping never shrinks it, and a pair recorded again after its entry was
// popped starts a new one.
TEST_F(PhysicsContactsTest, TheStackGrowsByTenAndKeepsItsEntries) {
    CPhysicsWorld& w = World();
    std::vector<PhysicsFixtureRecord> records(26);
    PhysicsContactStack& stack = w.contactStack;
    EXPECT_EQ(stack.Capacity(), 10);
    for (int32_t k = 0; k < 25; ++k) {
        stack.Record(&records[size_t(k)], &records[size_t(k) + 1], Points(1), At(b2Vec2(1, 0), b2Vec2(float(k), 0)));
    }
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.Capacity(), 30);
    for (int32_t k = 0; k < 25; ++k) {
        EXPECT_EQ(stack.Entry(k).fixtureA, &records[size_t(k)]);
        EXPECT_EQ(stack.Entry(k).worldManifolds[0].points[0].x, float(k));
    }
    // The pair of entry 3, either way round, joins it.
    stack.Record(&records[4], &records[3], Points(1), At(b2Vec2(1, 0), b2Vec2(0, 0)));
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.Entry(3).manifoldCount, 2);
    PhysicsContactEntry* last = stack.Pop();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->fixtureA, &records[24]);
    stack.Record(&records[24], &records[25], Points(1), At(b2Vec2(1, 0), b2Vec2(0, 0)));
    EXPECT_EQ(stack.Count(), 25);
    EXPECT_EQ(stack.Entry(24).manifoldCount, 1) << "a fresh entry where the popped one stood";
    Drain(w);
    EXPECT_EQ(stack.Capacity(), 30);
    EXPECT_EQ(stack.Pop(), nullptr);
    // A cleared entry takes no more manifolds: its pair starts another.
    stack.Record(&records[0], &records[1], Points(1), At(b2Vec2(1, 0), b2Vec2(0, 0)));
    stack.ClearFixture(&records[1]);
    stack.Record(&records[0], &records[1], Points(1), At(b2Vec2(1, 0), b2Vec2(0, 0)));
    EXPECT_EQ(stack.Count(), 2);
    EXPECT_EQ(stack.Entry(0).fixtureB, nullptr);
    Drain(w);
}

}  // namespace
}  // namespace physics_contacts_tests
