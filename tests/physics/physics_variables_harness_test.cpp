// The phy_* instance variables in the running runner (in-process harness,
// the real start-up, no service faked), at scale 0.1 and room speed 60:
// game code sets a dynamic body's velocity and moves a kinematic body, the
// instances follow their bodies and phy_speed_x reads back the step; each
// variable read against the body it reads and written against the body it
// writes; and an instance without physics refuses the setters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "runner/app/frame_timer.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/square_shapes.h"

// Each VNL_VAR line provides a link record called vnl_var_ plus the name in brackets. Get and Set
// take that record, and its name field labels the failures in the loops below.
VNL_VAR(phy_rotation);
VNL_VAR(phy_position_x);
VNL_VAR(phy_position_y);
VNL_VAR(phy_angular_velocity);
VNL_VAR(phy_linear_velocity_x);
VNL_VAR(phy_linear_velocity_y);
VNL_VAR(phy_speed_x);
VNL_VAR(phy_speed_y);
VNL_VAR(phy_angular_damping);
VNL_VAR(phy_linear_damping);
VNL_VAR(phy_bullet);
VNL_VAR(phy_fixed_rotation);
VNL_VAR(phy_active);
VNL_VAR(phy_mass);
VNL_VAR(phy_inertia);
VNL_VAR(phy_com_x);
VNL_VAR(phy_com_y);
VNL_VAR(phy_speed);
VNL_VAR(phy_dynamic);
VNL_VAR(phy_kinematic);
VNL_VAR(phy_sleeping);
VNL_VAR(phy_position_xprevious);
VNL_VAR(phy_position_yprevious);
VNL_VAR(image_angle);

namespace physics_variables_harness_tests {
namespace {

// Indices into game.objects, so their order must follow the list that Game() builds. A new object
// needs its number here and its entry at the same place there.
enum : int32_t { kBall = 0, kPlatform = 1, kPlain = 2, kProbe = 3 };
// The ids Put() gives the placed instances, by which the tests find them again with
// Instance_FindById.
enum : int32_t { kBallId = 100001, kPlatformId = 100002, kPlainId = 100003, kProbeId = 100004 };
// Metres per pixel: a body at 5 m stands for an instance at 50 pixels.
constexpr float kScale = 0.1f;
constexpr float kPi = 3.1415927f;

// What the ball's step event read: phy_speed_x each frame.
std::vector<double> g_ballSpeeds;

// The ball starts at 120 pixels a second to the right.
void BallCreate(CInstance* self, CInstance* other) {
    // Sets the velocity in pixels a second; the body holds metres, so 120 x 0.1 gives the 12 m/s
    // the first test looks for.
    vnl::Frame f("vnl_Event_ball_create", self, other);
    vnl::Set(f, vnl_var_phy_linear_velocity_x, 120.0);
}
void BallStep(CInstance* self, CInstance* other) {
    // Reads the speed inside the step event, where game code would: 120 pixels a second over 60
    // steps is 2.
    vnl::Frame f("vnl_Event_ball_step", self, other);
    g_ballSpeeds.push_back(vnl::Get(f, vnl_var_phy_speed_x).Real());
}
// The platform is carried 3 pixels a step.
void PlatformStep(CInstance* self, CInstance* other) {
    // The platform is given no velocity, so its motion comes from this read and write alone; ten
    // frames carry it 30 pixels.
    vnl::Frame f("vnl_Event_platform_step", self, other);
    vnl::Set(f, vnl_var_phy_position_x, vnl::Get(f, vnl_var_phy_position_x).Real() + 3);
}

// Events refer to these rows by position, so the order is tied to the enum of code indices below.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_ball_create", reinterpret_cast<CompiledFunction>(BallCreate), nullptr},
    {"vnl_Event_ball_step", reinterpret_cast<CompiledFunction>(BallStep), nullptr},
    {"vnl_Event_platform_step", reinterpret_cast<CompiledFunction>(PlatformStep), nullptr},
};
// Rows of g_scripts, used as the last number of an event entry in Game().
enum : int32_t { kBallCreateCode = 0, kBallStepCode = 1, kPlatformStepCode = 2 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

// A 16 x 16 pixel box from the instance origin to its lower right: the
// fixture's centre lies off the body origin.
databuild::ObjectDescription Box(const char* name, float density, bool kinematic) {
    databuild::ObjectDescription o;
    o.name = name;
    o.spriteWord = 0;
    o.usesPhysics = true;
    o.shape = 1;
    // Corners as x, y pairs in pixels; at 0.1 m a pixel the box is 1.6 m wide, with its centre 0.8
    // m right of and below the body origin.
    o.points = {0, 0, 16, 0, 16, 16, 0, 16};
    o.density = density;
    o.kinematic = kinematic;
    // Without damping a velocity keeps its value from step to step, which the exact distances per
    // frame depend on.
    o.linearDamping = 0;
    o.angularDamping = 0;
    return o;
}

using physics_test_support::Put;

databuild::Description Game() {
    databuild::ObjectDescription ball = Box("obj_ball", 1, false);
    ball.events = {{0, 0, kBallCreateCode}, {3, 0, kBallStepCode}};
    databuild::ObjectDescription platform = Box("obj_platform", 0, true);
    platform.events = {{3, 0, kPlatformStepCode}};
    // usesPhysics is left at its default here, unlike in Box(); this is the instance the refusal
    // test needs.
    databuild::ObjectDescription plain;
    plain.name = "obj_plain";
    plain.spriteWord = 0;
    databuild::ObjectDescription probe = Box("obj_probe", 1, false);
    // The ball's row lies 100 pixels above the platform's, and the probe starts 210 pixels to the
    // right of the ball. Over the few frames stepped, the 16 pixel boxes do not meet and no
    // contact disturbs the numbers.
    databuild::RoomDescription room = physics_test_support::Room(
        "rm_physics", true,
        {Put(kBallId, kBall, 40, 100), Put(kPlatformId, kPlatform, 40, 200), Put(kPlainId, kPlain, 300, 200),
         Put(kProbeId, kProbe, 250, 100)});
    // With gravity the ball would fall, and the exact checks on y as well as the expected
    // velocities would fail.
    room.gravityY = 0;
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{ball, platform, plain, probe};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 16, 16)};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class PhysicsVariablesHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void SetUp() override {
        // The list is global and outlives a test, so it is emptied before the start-up can run any
        // event of the new game.
        g_ballSpeeds.clear();
        ASSERT_TRUE(StartGame(Game(), Descriptor));
    }
    // Gives null for an instance that has no physics object. The tests use the result unchecked,
    // so pass it the id of an object built by Box().
    static b2Body* BodyOf(int32_t id) {
        const CPhysicsObject* o = CPhysicsObject::Of(Instance_FindById(id));
        return o != nullptr ? o->body : nullptr;
    }
};

TEST_F(PhysicsVariablesHarness, GameCodeMovesBodiesAndTheInstancesFollow) {
    CInstance* ball = Instance_FindById(kBallId);
    CInstance* platform = Instance_FindById(kPlatformId);
    ASSERT_TRUE(ball && platform);
    ASSERT_EQ(g_FrameTimer.GetFPS(), 60.0);
    ASSERT_EQ(BodyOf(kBallId)->GetType(), b2_dynamicBody);
    ASSERT_EQ(BodyOf(kPlatformId)->GetType(), b2_kinematicBody);
    EXPECT_NEAR(BodyOf(kBallId)->GetLinearVelocity().x, 12.0f, 1e-5) << "120 px/s at 0.1 m/px";
    // Drops whatever step events ran during the start-up, so that the ten frames below leave
    // exactly ten entries.
    g_ballSpeeds.clear();
    // Taken after the start-up, so the distances hold however many frames have already run.
    const float ballX = ball->x, platformX = platform->x;
    for (int32_t frame = 1; frame <= 10; ++frame) {
        harness_.StepFrames(1);
        SCOPED_TRACE(frame);
        // 120 px/s is 2 px a frame; the platform is carried 3.
        EXPECT_NEAR(ball->x, ballX + 2.0f * float(frame), 1e-3);
        EXPECT_NEAR(platform->x, platformX + 3.0f * float(frame), 1e-3);
        // Compares the instance with its body as well as with the expected path: a body that moved
        // without its instance, or the reverse, fails here.
        EXPECT_NEAR(ball->x, BodyOf(kBallId)->GetPosition().x / kScale, 1e-3);
        EXPECT_NEAR(platform->x, BodyOf(kPlatformId)->GetPosition().x / kScale, 1e-3);
        EXPECT_EQ(ball->y, 100.0f);
        EXPECT_EQ(platform->y, 200.0f);
    }
    ASSERT_EQ(g_ballSpeeds.size(), 10u);
    for (double speed : g_ballSpeeds) EXPECT_NEAR(speed, 2.0, 1e-5);
}

TEST_F(PhysicsVariablesHarness, AnInstanceWithoutPhysicsRefusesTheSetters) {
    CInstance* plain = Instance_FindById(kPlainId);
    ASSERT_NE(plain, nullptr);
    // A frame made by hand with the instance as self and other, so Get and Set act on it as they
    // would in its own event.
    vnl::Frame f("vnl_test_plain", plain, plain);
    // Reading without physics gives undefined and raises nothing; only the setters below raise.
    EXPECT_TRUE(vnl::Get(f, vnl_var_phy_mass).IsUndefined());
    EXPECT_TRUE(vnl::Get(f, vnl_var_phy_position_x).IsUndefined());
    const std::string refused =
        "Can not set the physics property for object \"obj_plain\", as physics have not been enabled for this object.";
    // The message names the object and not the variable, so one expected text serves all four
    // setters.
    for (const LinkRecord* variable : {&vnl_var_phy_position_x, &vnl_var_phy_linear_velocity_x, &vnl_var_phy_rotation,
                                       &vnl_var_phy_active}) {
        SCOPED_TRACE(variable->name);
        EXPECT_EQ(RaisedMessage([&] { vnl::Set(f, *variable, 5.0); }), refused);
    }
    EXPECT_EQ(plain->x, 300.0f);
    // Steps once more after the refusals to show that the game still runs.
    harness_.StepFrames(1);
}

// The probe: a dynamic 1.6 x 1.6 m box of density 1 whose fixture spans
// (0, 0) to (1.6, 1.6) m from the body origin, put in a known state.
TEST_F(PhysicsVariablesHarness, EachVariableReadsAndWritesItsBody) {
    CInstance* probe = Instance_FindById(kProbeId);
    ASSERT_NE(probe, nullptr);
    b2Body* body = BodyOf(kProbeId);
    // A body angle of pi / 2 reads 90; after the sync image_angle reads its
    // negation.
    body->SetTransform(body->GetPosition(), kPi / 2);
    // The step copies the angle to the instance. It also fixes the previous position read further
    // down: the turn was about the body origin, which stayed at (250, 100).
    harness_.StepFrames(1);
    vnl::Frame f("vnl_test_probe", probe, probe);
    EXPECT_NEAR(vnl::Get(f, vnl_var_phy_rotation).Real(), 90.0, 1e-4);
    EXPECT_NEAR(vnl::Get(f, vnl_var_image_angle).Real(), -90.0, 1e-4);

    // Puts back position, angle, velocities and wakefulness, and nothing else: damping, bullet,
    // fixed rotation and the enabled state keep what was last written. In pixels the state is
    // (415, 92.5), moving at (30, -40) a second.
    const auto reset = [body] {
        body->SetTransform(b2Vec2(41.5f, 9.25f), 0.3f);
        body->SetLinearVelocity(b2Vec2(3, -4));
        body->SetAngularVelocity(-1.5f);
        body->SetAwake(true);
    };
    reset();
    body->SetLinearDamping(0.25f);
    body->SetAngularDamping(0.75f);
    body->SetBullet(true);
    const double mass = 1.6 * 1.6;
    // About the centre m (w^2 + h^2) / 12, moved to the origin by m |c|^2.
    const double inertia = mass * (2 * 1.6 * 1.6) / 12 + mass * (2 * 0.8 * 0.8);
    // Turn the local centre (0.8, 0.8) by the body's 0.3 radians; the centre of mass then reads
    // about (420.28, 102.51) pixels.
    const double c = std::cos(0.3), s = std::sin(0.3);
    struct Read {
        const LinkRecord* variable;
        double expected;
    };
    // Expected values are in game units: pixels, degrees, and pixels a second for velocities. The
    // speeds are per frame, so 3 m/s is 30 pixels a second and 0.5 a frame, and the length of (30,
    // -40) gives 50 / 60.
    const Read reads[] = {
        {&vnl_var_phy_rotation, 0.3 * 180 / kPi},
        {&vnl_var_phy_position_x, 415},
        {&vnl_var_phy_position_y, 92.5},
        {&vnl_var_phy_angular_velocity, -1.5 * 180 / kPi},
        {&vnl_var_phy_linear_velocity_x, 30},
        {&vnl_var_phy_linear_velocity_y, -40},
        {&vnl_var_phy_speed_x, 30.0 / 60},
        {&vnl_var_phy_speed_y, -40.0 / 60},
        {&vnl_var_phy_speed, 50.0 / 60},
        {&vnl_var_phy_angular_damping, 0.75},
        {&vnl_var_phy_linear_damping, 0.25},
        {&vnl_var_phy_bullet, 1},
        {&vnl_var_phy_fixed_rotation, 0},
        {&vnl_var_phy_active, 1},
        {&vnl_var_phy_mass, mass},
        {&vnl_var_phy_inertia, inertia},
        {&vnl_var_phy_com_x, (41.5 + 0.8 * c - 0.8 * s) / kScale},
        {&vnl_var_phy_com_y, (9.25 + 0.8 * s + 0.8 * c) / kScale},
        {&vnl_var_phy_dynamic, 1},
        {&vnl_var_phy_kinematic, 0},
        {&vnl_var_phy_sleeping, 0},
        // Where the body stood before the last step.
        {&vnl_var_phy_position_xprevious, 250},
        {&vnl_var_phy_position_yprevious, 100},
        {&vnl_var_phy_collision_points, 0},
    };
    for (const Read& r : reads) {
        SCOPED_TRACE(r.variable->name);
        // The tolerance grows with the value, 0.0415 for 415, and stays at 1e-4 for values below
        // 1.
        EXPECT_NEAR(vnl::Get(f, *r.variable).Real(), r.expected, 1e-4 * std::max(1.0, std::fabs(r.expected)));
    }
    EXPECT_EQ(vnl::GetElement(f, vnl_var_phy_collision_x, 0).Kind(), VALUE_UNSET) << "no contact point yet";
    // Done after the table, since putting a Box2D body to sleep clears its velocities and the
    // table expects them.
    body->SetAwake(false);
    EXPECT_EQ(vnl::Get(f, vnl_var_phy_sleeping).Real(), 1.0);

    // The value is in game units while the check looks at the body itself, in metres and radians,
    // so a wrong conversion cannot cancel out between setter and getter.
    struct Write {
        const char* what;
        const LinkRecord* variable;
        double value;
        bool asleep;  // put to sleep first (which stops it)
        std::function<void(const b2Body*)> check;
    };
    // Captures by copy because the check runs long after this call has returned. It also asks for
    // an awake body, so the cases that start asleep prove that the setter wakes it.
    const auto at = [](float x, float y, float angle) {
        return [=](const b2Body* b) {
            EXPECT_NEAR(b->GetPosition().x, x, 1e-5);
            EXPECT_NEAR(b->GetPosition().y, y, 1e-5);
            EXPECT_NEAR(b->GetAngle(), angle, 1e-6);
            EXPECT_TRUE(b->IsAwake());
        };
    };
    // Checks both components, since setting one must leave the other as reset() put it.
    const auto moving = [](float vx, float vy) {
        return [=](const b2Body* b) {
            EXPECT_NEAR(b->GetLinearVelocity().x, vx, 1e-5);
            EXPECT_NEAR(b->GetLinearVelocity().y, vy, 1e-5);
        };
    };
    // The per-frame speeds go back through both factors: 1 pixel x 60 x 0.1 is 6 m/s. Input at the
    // edges is covered too: NAN leaves the body where it was, a negative damping becomes 0, and
    // 0.4 counts as false for bullet.
    const Write writes[] = {
        {"position x keeps y and the angle", &vnl_var_phy_position_x, 50, true, at(5, 9.25f, 0.3f)},
        {"position y keeps x", &vnl_var_phy_position_y, 30, true, at(41.5f, 3, 0.3f)},
        {"rotation in degrees keeps the position", &vnl_var_phy_rotation, 45, true, at(41.5f, 9.25f, kPi / 4)},
        {"position not a number", &vnl_var_phy_position_x, NAN, false, at(41.5f, 9.25f, 0.3f)},
        {"angular velocity in degrees", &vnl_var_phy_angular_velocity, 90, false,
         [](const b2Body* b) { EXPECT_NEAR(b->GetAngularVelocity(), kPi / 2, 1e-6); }},
        {"linear velocity x keeps y", &vnl_var_phy_linear_velocity_x, 20, false, moving(2, -4)},
        {"linear velocity y keeps x", &vnl_var_phy_linear_velocity_y, 10, false, moving(3, 1)},
        {"speed x is per frame", &vnl_var_phy_speed_x, 1, false, moving(6, -4)},
        {"speed y keeps x", &vnl_var_phy_speed_y, 0.5, false, moving(3, 3)},
        {"angular damping", &vnl_var_phy_angular_damping, 0.4, false,
         [](const b2Body* b) { EXPECT_FLOAT_EQ(b->GetAngularDamping(), 0.4f); }},
        {"negative linear damping", &vnl_var_phy_linear_damping, -1, false,
         [](const b2Body* b) { EXPECT_EQ(b->GetLinearDamping(), 0.0f); }},
        {"bullet 0.4", &vnl_var_phy_bullet, 0.4, false, [](const b2Body* b) { EXPECT_FALSE(b->IsBullet()); }},
        {"fixed rotation stops the turning", &vnl_var_phy_fixed_rotation, 1, false,
         [](const b2Body* b) {
             EXPECT_TRUE(b->IsFixedRotation());
             EXPECT_EQ(b->GetAngularVelocity(), 0.0f);
         }},
        {"inactive", &vnl_var_phy_active, 0, false, [](const b2Body* b) { EXPECT_FALSE(b->IsEnabled()); }},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        reset();
        // Must follow reset(), which wakes the body. The velocity cases stay awake, as sleep would
        // clear the component they expect to be kept.
        if (w.asleep) body->SetAwake(false);
        vnl::Set(f, *w.variable, w.value);
        w.check(body);
        // reset() does not touch these two states, so they are undone here; otherwise later cases
        // and the closing steps would run on a body that cannot turn or is disabled.
        body->SetFixedRotation(false);
        body->SetEnabled(true);
    }
    // Steps the world after all the writes, NAN among them, to show that the instance still gets a
    // finite position.
    harness_.StepFrames(2);
    EXPECT_TRUE(std::isfinite(probe->x));
}

}  // namespace
}  // namespace physics_variables_harness_tests
