// Joints over the library without a running game: ids and the joint table,
// values by number, the guards that keep refused values from the library,
// and each kind's behaviour over world steps (scale 0.1; positions given in
// room units, lengths read in room units).
#include <cmath>
#include <vector>

#include "runner/physics/physics_joint.h"
#include "tests/physics/physics_world_fixture.h"

namespace physics_joints_tests {
namespace {

constexpr float kPi = 3.1415927f;

class PhysicsJointsTest : public physics_test_support::PhysicsWorldTest {
protected:
    // A box of the half size (metres) at (x, y) in room units; density 0
    // makes it static. Instances of no object collide with nothing.
    CPhysicsObject* Body(CPhysicsWorld& w, float x, float y, float half = 0.5f, float density = 1.0f) {
        CInstance* i = Make(x, y);
        EXPECT_EQ(w.BindFixture(Box(half, half, density), i, 0, 0, false), 0);
        return CPhysicsObject::Of(i);
    }
    static int32_t JointCount(CPhysicsWorld& w) { return w.LibraryWorld()->GetJointCount(); }
    static float Distance(const CPhysicsObject* a, const CPhysicsObject* b) {
        return b2Distance(a->body->GetPosition(), b->body->GetPosition());
    }
};

TEST_F(PhysicsJointsTest, IdsRunOnAndValuesFollowTheKinds) {
    CPhysicsWorld& w = World();
    CPhysicsObject* a = Body(w, 100, 100);
    CPhysicsObject* b = Body(w, 130, 100);
    const int32_t first = w.CreateDistanceJoint(a, b, 100, 100, 130, 100, false);
    ASSERT_GE(first, 1);
    EXPECT_TRUE(w.DeleteJoint(first));
    EXPECT_FALSE(w.DeleteJoint(first));
    const int32_t distance = w.CreateDistanceJoint(a, b, 100, 100, 130, 100, false);
    EXPECT_EQ(distance, first + 1) << "a deleted id is not given again";
    CPhysicsJoint* d = PhysicsJoint_Find(distance);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PhysicsJoint_FindByJoint(d->joint), d);
    EXPECT_EQ(d->kind, PHYSICS_JOINT_DISTANCE);

    // A distance joint: no motor speed; its length written in metres reads
    // in room units.
    EXPECT_EQ(d->GetValue(PHYSICS_JOINT_MOTOR_SPEED), 0.0f);
    d->SetValue(PHYSICS_JOINT_MOTOR_SPEED, 5);
    EXPECT_EQ(d->GetValue(PHYSICS_JOINT_MOTOR_SPEED), 0.0f);
    EXPECT_NEAR(d->GetValue(PHYSICS_JOINT_LENGTH_1), 30.0f, 1e-4);
    d->SetValue(PHYSICS_JOINT_LENGTH_1, 3);
    EXPECT_NEAR(d->GetValue(PHYSICS_JOINT_LENGTH_1), 3 / 0.1f, 1e-3);
    EXPECT_NEAR(d->GetValue(PHYSICS_JOINT_ANCHOR_B_X), 130.0f, 1e-3);
    EXPECT_EQ(d->GetValue(25), 0.0f);
    EXPECT_EQ(d->GetValue(-1), 0.0f);

    // Revolute limits in degrees, stored as radians without the sign change
    // of body angles.
    const int32_t revolute = w.CreateRevoluteJoint(a, b, 115, 100, -45, 45, true, 0, 0, false, false);
    CPhysicsJoint* r = PhysicsJoint_Find(revolute);
    ASSERT_NE(r, nullptr);
    auto* library = static_cast<b2RevoluteJoint*>(r->joint);
    EXPECT_NEAR(library->GetLowerLimit(), -kPi / 4, 1e-6);
    EXPECT_NEAR(library->GetUpperLimit(), kPi / 4, 1e-6);
    EXPECT_NEAR(r->GetValue(PHYSICS_JOINT_LOWER_ANGLE_LIMIT), -45, 1e-4);
    EXPECT_EQ(r->GetValue(PHYSICS_JOINT_ANGLE_LIMITS), 1.0f);

    // A gear over a revolute and a distance joint is refused, and makes nothing.
    const int32_t joints = JointCount(w);
    EXPECT_EQ(w.CreateGearJoint(a, b, revolute, distance, 1), -1);
    EXPECT_EQ(JointCount(w), joints);

    // A weld has no motor: enabling it changes nothing, nor wakes a body.
    const int32_t weld = w.CreateWeldJoint(a, b, 115, 100, 30, 0, 0, false);
    CPhysicsJoint* welded = PhysicsJoint_Find(weld);
    ASSERT_NE(welded, nullptr);
    EXPECT_NEAR(welded->GetValue(PHYSICS_JOINT_ANGLE), -30 * kPi / 180, 1e-6) << "the reference angle, negated";
    a->body->SetAwake(false);
    b->body->SetAwake(false);
    welded->EnableMotor(true);
    EXPECT_FALSE(a->body->IsAwake());
    r->EnableMotor(true);
    EXPECT_TRUE(library->IsMotorEnabled());
    EXPECT_TRUE(a->body->IsAwake()) << "a revolute motor wakes its bodies";
}

// Everything the library would end the process on is refused first.
TEST_F(PhysicsJointsTest, ValuesTheLibraryWouldRefuseAreRefusedFirst) {
    CPhysicsWorld& w = World();
    CPhysicsObject* a = Body(w, 100, 100, 0.5f, 0);
    CPhysicsObject* b = Body(w, 130, 100);
    const int32_t joints = JointCount(w);
    const int32_t revolute = w.CreateRevoluteJoint(a, b, 115, 100, 0, 0, false, 1, 0, false, false);
    const int32_t prismatic = w.CreatePrismaticJoint(a, b, 115, 100, 1, 0, 0, 1, false, 1, 0, false, false);
    // Body B of this one is the static a.
    const int32_t onStatic = w.CreateRevoluteJoint(b, a, 115, 100, 0, 0, false, 1, 0, false, false);
    ASSERT_GT(revolute, 0);
    ASSERT_GT(prismatic, 0);
    ASSERT_GT(onStatic, 0);
    // A negative scale turns limits in order in room units round in metres.
    w.scale = -0.1f;
    const int32_t turnedRound = w.CreatePrismaticJoint(a, b, 115, 100, 1, 0, -1, 1, true, 1, 0, false, false);
    w.scale = 0.1f;
    const struct {
        const char* what;
        int32_t id;
    } refused[] = {
        {"a position that is not a number", w.CreateDistanceJoint(a, b, NAN, 100, 130, 100, false)},
        {"the same body twice", w.CreateDistanceJoint(b, b, 100, 100, 130, 100, false)},
        {"no body", w.CreateWeldJoint(a, nullptr, 0, 0, 0, 0, 0, false)},
        {"revolute limits the wrong way", w.CreateRevoluteJoint(a, b, 115, 100, 10, -10, true, 0, 0, false, false)},
        {"an infinite motor speed", w.CreateRevoluteJoint(a, b, 115, 100, 0, 0, false, 1, INFINITY, true, false)},
        {"prismatic limits the wrong way", w.CreatePrismaticJoint(a, b, 115, 100, 1, 0, 5, 1, true, 1, 0, false, false)},
        {"a pulley ratio of 0", w.CreatePulleyJoint(a, b, 100, 50, 130, 50, 0, 0, 0, 0, 0, false)},
        {"a negative pulley ratio", w.CreatePulleyJoint(a, b, 100, 50, 130, 50, 0, 0, 0, 0, -1, false)},
        {"a negative friction force", w.CreateFrictionJoint(a, b, 115, 100, -1, 1, false)},
        {"a negative wheel frequency", w.CreateWheelJoint(a, b, 115, 100, 0, 1, false, 0, 0, -2, 0.7f, false)},
        {"a gear over an unknown joint", w.CreateGearJoint(a, b, revolute, 999999, 1)},
        {"a gear over one joint twice", w.CreateGearJoint(a, b, revolute, revolute, 1)},
        {"a gear whose joints share their body B", w.CreateGearJoint(a, b, revolute, prismatic, 1)},
        {"a gear over a joint whose body B is static", w.CreateGearJoint(a, b, onStatic, prismatic, 1)},
        {"prismatic limits turned round by a negative scale", turnedRound},
    };
    for (const auto& r : refused) EXPECT_EQ(r.id, -1) << r.what;
    EXPECT_EQ(JointCount(w), joints + 3);

    // Writes the library would refuse leave the joint as it was.
    CPhysicsJoint* joint = PhysicsJoint_Find(revolute);
    joint->SetValue(PHYSICS_JOINT_UPPER_ANGLE_LIMIT, 30);
    joint->SetValue(PHYSICS_JOINT_LOWER_ANGLE_LIMIT, 45);
    EXPECT_NEAR(joint->GetValue(PHYSICS_JOINT_LOWER_ANGLE_LIMIT), 0, 1e-5) << "a lower limit above the upper";
    joint->SetValue(PHYSICS_JOINT_UPPER_ANGLE_LIMIT, -10);
    EXPECT_NEAR(joint->GetValue(PHYSICS_JOINT_UPPER_ANGLE_LIMIT), 30, 1e-4);
    joint->SetValue(PHYSICS_JOINT_MAX_MOTOR_TORQUE, NAN);
    EXPECT_EQ(joint->GetValue(PHYSICS_JOINT_MAX_MOTOR_TORQUE), 1.0f);
    const int32_t friction = w.CreateFrictionJoint(a, b, 115, 100, 2, 3, false);
    CPhysicsJoint* f = PhysicsJoint_Find(friction);
    ASSERT_NE(f, nullptr);
    f->SetValue(PHYSICS_JOINT_MAX_FORCE, -1);
    f->SetValue(PHYSICS_JOINT_MAX_TORQUE, -INFINITY);
    EXPECT_EQ(f->GetValue(PHYSICS_JOINT_MAX_FORCE), 2.0f);
    EXPECT_EQ(f->GetValue(PHYSICS_JOINT_MAX_TORQUE), 3.0f);

    // Nothing is made or destroyed while the library steps.
    struct Inside : b2ContactListener {
        CPhysicsWorld* world;
        CPhysicsObject *a, *b;
        int32_t made = 0, deleted = 0, calls = 0;
        int32_t id = 0;
        void BeginContact(b2Contact*) override {
            ++calls;
            made += world->CreateDistanceJoint(a, b, 100, 100, 130, 100, false) >= 0 ? 1 : 0;
            deleted += world->DeleteJoint(id) ? 1 : 0;
        }
    } inside;
    inside.world = &w;
    inside.a = a;
    inside.b = b;
    inside.id = friction;
    // A third body, joined to nothing, overlapping the first.
    CPhysicsObject* c = Body(w, 105, 100);
    PhysicsAdapter_SetFilter(a->FindFixture(0), 1, 1);
    PhysicsAdapter_SetFilter(c->FindFixture(0), 1, 1);
    w.LibraryWorld()->SetContactListener(&inside);
    PhysicsAdapter_Step(w.LibraryWorld(), 1.0f / 60, 10);
    w.Init();
    ASSERT_GT(inside.calls, 0);
    EXPECT_EQ(inside.made, 0);
    EXPECT_EQ(inside.deleted, 0);
    EXPECT_NE(PhysicsJoint_Find(friction), nullptr);
}

// Each kind over world steps (gravity 10 m/s^2 down unless turned off).
TEST_F(PhysicsJointsTest, DistanceJointsHoldTheirLengthRigidOrAsASpring) {
    CPhysicsWorld& w = World();
    // Rigid: two falling bodies 3 m apart stay so.
    CPhysicsObject* a = Body(w, 100, 100);
    CPhysicsObject* b = Body(w, 130, 100);
    ASSERT_GT(w.CreateDistanceJoint(a, b, 100, 100, 130, 100, false), 0);
    b->body->ApplyLinearImpulseToCenter(b2Vec2(0, -3), true);
    // A spring of 4 Hz under a fixed point, pulled 1 m past its length.
    CPhysicsObject* hook = Body(w, 300, 100, 0.5f, 0);
    CPhysicsObject* weight = Body(w, 300, 130);
    const int32_t spring = w.CreateDistanceJoint(hook, weight, 300, 100, 300, 130, false);
    CPhysicsJoint* s = PhysicsJoint_Find(spring);
    s->SetValue(PHYSICS_JOINT_FREQUENCY, 4);
    s->SetValue(PHYSICS_JOINT_DAMPING_RATIO, 0.1f);
    EXPECT_EQ(s->GetValue(PHYSICS_JOINT_FREQUENCY), 4.0f);
    weight->SetPosition(30, 14);
    float shortest = 100, longest = 0;
    for (int32_t k = 0; k < 60; ++k) {
        Frames(w, 1);
        EXPECT_NEAR(Distance(a, b), 3.0f, 0.02f) << k;
        shortest = std::fmin(shortest, Distance(hook, weight));
        longest = std::fmax(longest, Distance(hook, weight));
    }
    EXPECT_GT(a->body->GetLinearVelocity().y, 1.0f) << "falling all the while";
    // Around its length (3 m, sagging a little under gravity), both ways.
    EXPECT_LT(shortest, 3.0f);
    EXPECT_GT(longest, 3.5f);
    // Back to rigid at a new length.
    s->SetValue(PHYSICS_JOINT_FREQUENCY, 0);
    s->SetValue(PHYSICS_JOINT_LENGTH_1, 2);
    Frames(w, 30);
    EXPECT_NEAR(Distance(hook, weight), 2.0f, 0.02f);
}

TEST_F(PhysicsJointsTest, ARopeHoldsItsBodiesFromPartingButNotFromMeeting) {
    CPhysicsWorld& w = World();
    CPhysicsObject* hook = Body(w, 100, 100, 0.5f, 0);
    CPhysicsObject* weight = Body(w, 100, 120);
    const int32_t rope = w.CreateRopeJoint(hook, weight, 100, 100, 100, 120, 30, false);
    ASSERT_GT(rope, 0);
    CPhysicsJoint* r = PhysicsJoint_Find(rope);
    EXPECT_EQ(r->kind, PHYSICS_JOINT_ROPE);
    EXPECT_NEAR(r->GetValue(PHYSICS_JOINT_MAX_LENGTH), 30.0f, 1e-4);
    EXPECT_EQ(r->GetValue(PHYSICS_JOINT_LENGTH_1), 0.0f) << "a rope is not a distance joint";
    float longest = 0;
    for (int32_t k = 0; k < 90; ++k) {
        Frames(w, 1);
        longest = std::fmax(longest, Distance(hook, weight));
    }
    EXPECT_LT(longest, 3.02f);
    EXPECT_NEAR(Distance(hook, weight), 3.0f, 0.02f) << "hanging at its full length";
    // Thrown up, it comes closer.
    weight->SetLinearVelocity(0, -8);
    Frames(w, 10);
    EXPECT_LT(Distance(hook, weight), 2.5f);
}

TEST_F(PhysicsJointsTest, MotorsTurnAndSlideAtTheirSpeedWithinTheirLimits) {
    CPhysicsWorld& w = World();
    w.SetGravity(0, 0);
    CPhysicsObject* ground = Body(w, 0, 0, 0.5f, 0);
    CPhysicsObject* wheel = Body(w, 100, 100);
    const int32_t revolute = w.CreateRevoluteJoint(ground, wheel, 100, 100, 0, 0, false, 1000, 2, true, false);
    CPhysicsObject* slider = Body(w, 200, 100);
    const int32_t prismatic = w.CreatePrismaticJoint(ground, slider, 200, 100, 1, 0, -20, 20, true, 1000, 1, true, false);
    ASSERT_GT(revolute, 0);
    ASSERT_GT(prismatic, 0);
    Frames(w, 30);
    EXPECT_NEAR(wheel->body->GetAngularVelocity(), 2.0f, 1e-3);
    CPhysicsJoint* p = PhysicsJoint_Find(prismatic);
    EXPECT_NEAR(p->GetValue(PHYSICS_JOINT_SPEED), 1.0f, 1e-3);
    EXPECT_NEAR(p->GetValue(PHYSICS_JOINT_TRANSLATION), 5.0f, 0.5f) << "half a second at 1 m/s, in room units";
    Frames(w, 120);
    EXPECT_NEAR(p->GetValue(PHYSICS_JOINT_TRANSLATION), 20.0f, 0.1f) << "held at the upper limit";
    EXPECT_NEAR(slider->body->GetPosition().y, 10.0f, 1e-4) << "along its axis only";
    // Reversed through its value, and stopped.
    p->SetValue(PHYSICS_JOINT_MOTOR_SPEED, -1);
    Frames(w, 60);
    EXPECT_NEAR(p->GetValue(PHYSICS_JOINT_SPEED), -1.0f, 1e-3);
    PhysicsJoint_Find(revolute)->EnableMotor(false);
    PhysicsJoint_Find(revolute)->SetValue(PHYSICS_JOINT_MOTOR_SPEED, 0);
    EXPECT_EQ(PhysicsJoint_Find(revolute)->GetValue(PHYSICS_JOINT_MOTOR_SPEED), 0.0f);
}

TEST_F(PhysicsJointsTest, APulleyAGearAWeldAFrictionJointAndAWheelDoWhatTheyShould) {
    CPhysicsWorld& w = World();
    CPhysicsObject* ground = Body(w, 0, 0, 0.5f, 0);
    // Pulley: length A + ratio x length B stays as it was.
    CPhysicsObject* left = Body(w, 100, 200, 0.5f, 2);
    CPhysicsObject* right = Body(w, 200, 200);
    const int32_t pulley = w.CreatePulleyJoint(left, right, 100, 100, 200, 100, 0, 0, 0, 0, 2, false);
    ASSERT_GT(pulley, 0);
    auto* library = static_cast<b2PulleyJoint*>(PhysicsJoint_Find(pulley)->joint);
    const float total = library->GetCurrentLengthA() + 2 * library->GetCurrentLengthB();
    EXPECT_NEAR(PhysicsJoint_Find(pulley)->GetValue(PHYSICS_JOINT_LENGTH_1), 100.0f, 1e-3);
    // Gear: two wheels on revolute joints, the first driven, the second
    // turned back at half its speed by a ratio of 2.
    CPhysicsObject* driven = Body(w, 300, 100);
    CPhysicsObject* follower = Body(w, 400, 100);
    const int32_t one = w.CreateRevoluteJoint(ground, driven, 300, 100, 0, 0, false, 1000, 1, true, false);
    const int32_t two = w.CreateRevoluteJoint(ground, follower, 400, 100, 0, 0, false, 0, 0, false, false);
    const int32_t gear = w.CreateGearJoint(driven, follower, one, two, 2);
    ASSERT_GT(gear, 0);
    // Weld: two bodies joined at an edge keep their angle under a torque.
    CPhysicsObject* welded = Body(w, 500, 100);
    CPhysicsObject* partner = Body(w, 510, 100);
    ASSERT_GT(w.CreateWeldJoint(welded, partner, 505, 100, 0, 0, 0, false), 0);
    // Friction: a body sliding at 5 m/s is stopped.
    CPhysicsObject* puck = Body(w, 600, 100);
    ASSERT_GT(w.CreateFrictionJoint(ground, puck, 600, 100, 50, 10, false), 0);
    puck->SetLinearVelocity(5, 0);
    // Wheel: a chassis hangs on its suspension under a fixed axle.
    CPhysicsObject* chassis = Body(w, 700, 100);
    const int32_t wheel = w.CreateWheelJoint(ground, chassis, 700, 100, 0, 1, false, 0, 0, 2, 0.3f, false);
    ASSERT_GT(wheel, 0);
    CPhysicsJoint* suspension = PhysicsJoint_Find(wheel);
    EXPECT_EQ(suspension->GetValue(PHYSICS_JOINT_FREQUENCY), 2.0f);
    EXPECT_NEAR(suspension->GetValue(PHYSICS_JOINT_DAMPING_RATIO), 0.3f, 1e-6);

    float deepest = 0;
    for (int32_t k = 0; k < 120; ++k) {
        welded->ApplyTorque(2);
        Frames(w, 1);
        EXPECT_NEAR(library->GetCurrentLengthA() + 2 * library->GetCurrentLengthB(), total, 0.02f) << k;
        EXPECT_NEAR(partner->body->GetAngle() - welded->body->GetAngle(), 0.0f, 0.01f) << k;
        deepest = std::fmax(deepest, suspension->GetValue(PHYSICS_JOINT_TRANSLATION));
    }
    EXPECT_NEAR(driven->body->GetAngularVelocity(), 1.0f, 1e-3);
    EXPECT_NEAR(follower->body->GetAngularVelocity(), -0.5f, 0.01f) << "by the gear's ratio";
    EXPECT_LT(puck->body->GetLinearVelocity().Length(), 1e-3f) << "stopped by the friction joint";
    // Under 10 m/s^2 a 2 Hz suspension rests 10 / (2 pi 2)^2 = 0.063 m down
    // (0.63 room units), having swung past it and come back.
    const float rest = suspension->GetValue(PHYSICS_JOINT_TRANSLATION);
    EXPECT_NEAR(rest, 0.63f, 0.1f);
    EXPECT_GT(deepest, rest + 0.1f);
}

}  // namespace
}  // namespace physics_joints_tests
