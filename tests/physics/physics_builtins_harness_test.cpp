// The physics built-ins in the running runner (in-process harness, the real
// start-up, no service faked, the null graphics device), in a room made
// without physics. The controller's create event, written with the
// authoring layer, makes the world, a box and a six-point polygon, binds
// them to a floor, a crate and a wheel and joins the wheel to the crate with
// a motor; its step event follows the joint's angle and casts a ray down
// through the crate. The tests then read what the game saw, call the
// built-ins' edge cases through the registry and hold every message once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/physics/builtins_physics.h"
#include "runner/physics/physics_assert.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_joint.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "runner/vm/function_registry.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/call_registered.h"
#include "tests/support/raised_message.h"

// Runs a small game from start to finish and checks the physics built-ins from two sides. The
// controller's events call them as compiled game code would and leave what they got in g_seen,
// while the tests call them by name through Number, Message and CallReleasing. Start has to come
// first in a test, because it clears g_seen and then starts the game, which runs the create event;
// harness_.StepFrames then runs the step event once a frame. Values read by the events can be
// checked only after those frames, but the world, its bodies and the joint exist as soon as
// Start(true) returns.
VNL_FUNC(physics_world_gravity);
VNL_FUNC(physics_fixture_set_polygon_shape);
VNL_FUNC(physics_fixture_add_point);
VNL_FUNC(physics_fixture_set_density);
VNL_FUNC(physics_fixture_set_friction);
VNL_FUNC(physics_joint_revolute_create);
VNL_FUNC(physics_joint_enable_motor);
VNL_FUNC(physics_joint_get_value);
VNL_FUNC(physics_raycast);
VNL_FUNC(instanceof);
VNL_FUNC(typeof);
VNL_VAR(normalX);
VNL_VAR(normalY);
VNL_VAR(hitpointX);
VNL_VAR(hitpointY);
VNL_VAR(fraction);
VNL_VAR(instance);

namespace physics_builtins_harness_tests {
namespace {

// Object numbers are positions in game.objects, so this order must match the list in Game().
// Instance ids start far above them, and the calls below pass either kind as a target: kCrate is
// the object, kCrateId its one instance.
enum : int32_t { kFloor = 0, kCrate = 1, kWheel = 2, kControl = 3, kSpare = 4 };
enum : int32_t { kFloorId = 100001, kCrateId = 100002, kWheelId = 100003, kControlId = 100004 };
constexpr double kMotorSpeed = 2.0;  // radians a second
// Three seconds at 60 frames a second: one for the crate to fall and settle, two over which the
// wheel's turning is measured.
constexpr int32_t kFrames = 180;

// What the game saw: the joint, its angle after each step event (index 0
// for frame 1), and the frame-180 ray's record.
struct Seen {
    // With false both events return at once, so a test gets the same room and instances but no
    // world, fixtures or joint.
    bool buildScene = true;
    int32_t frame = 0;
    double joint = -1;
    double motorSpeed = -1;
    std::vector<double> angles;
    // The -1 values cannot come from a real hit, so a ray that never ran or missed fails the
    // checks on fraction and instance instead of passing by luck.
    double normalX = 0, normalY = 0, hitX = 0, hitY = 0, fraction = -1, instance = -1;
    double records = -1;
    std::string className, typeName;
} g_seen;

void ControlCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_control_create", self, other);
    if (!g_seen.buildScene) return;
    f.Line(1);
    // The scale is 0.1 metres to a room unit. The crate's half size of 10 units is then 1 m, which
    // makes it 2 m x 2 m and 4 kg at density 1.
    vnl::Call(f, vnl_fn_physics_world_create, 0.1);
    vnl::Call(f, vnl_fn_physics_world_gravity, 0, 10);
    f.Line(2);
    const vnl::Value floor = vnl::Call(f, vnl_fn_physics_fixture_create);
    // Box sizes are half sizes. Placed at (160, 200), the floor covers x 0 to 320 and y 190 to
    // 210, so its top is at 190. Only the crate and the wheel are given a density.
    vnl::Call(f, vnl_fn_physics_fixture_set_box_shape, floor, 160, 10);
    const vnl::Value box = vnl::Call(f, vnl_fn_physics_fixture_create);
    vnl::Call(f, vnl_fn_physics_fixture_set_box_shape, box, 10, 10);
    vnl::Call(f, vnl_fn_physics_fixture_set_density, box, 1);
    vnl::Call(f, vnl_fn_physics_fixture_set_friction, box, 0.5);
    f.Line(3);
    // A hexagon of radius 5, clockwise on the screen.
    const vnl::Value hexagon = vnl::Call(f, vnl_fn_physics_fixture_create);
    // This has to come before the points are added: physics_fixture_add_point raises a message on
    // a fixture whose shape takes no points, such as a box.
    vnl::Call(f, vnl_fn_physics_fixture_set_polygon_shape, hexagon);
    for (int32_t k = 0; k < 6; ++k) {
        // Room y grows downwards, so a growing angle goes clockwise on the screen, the order a
        // polygon needs. The first points are (5, 0), then about (2.5, 4.33), then (-2.5, 4.33).
        // Six points stay within the limit of eight.
        const double a = k * 3.14159265358979 / 3;
        vnl::Call(f, vnl_fn_physics_fixture_add_point, hexagon, 5 * std::cos(a), 5 * std::sin(a));
    }
    vnl::Call(f, vnl_fn_physics_fixture_set_density, hexagon, 1);
    f.Line(4);
    vnl::Call(f, vnl_fn_physics_fixture_bind, floor, kFloor);
    vnl::Call(f, vnl_fn_physics_fixture_bind, box, kCrate);
    vnl::Call(f, vnl_fn_physics_fixture_bind, hexagon, kWheel);
    // Bound fixtures are copies: the definitions may go.
    for (const vnl::Value& definition : {floor, box, hexagon}) vnl::Call(f, vnl_fn_physics_fixture_delete, definition);
    f.Line(5);
    // The wheel by its object, the crate by its id; the motor at 2 rad/s.
    const vnl::Value joint = vnl::Call(f, vnl_fn_physics_joint_revolute_create, kWheel, kCrateId, 160, 170, 0, 0,
                                       false, 1000, kMotorSpeed, false, false);
    // The joint was created with its motor flag false, so the wheel would not be driven without
    // this call. The speed given at creation is kept and used from here on.
    vnl::Call(f, vnl_fn_physics_joint_enable_motor, joint, true);
    g_seen.joint = joint.Real();
    // Value 7 of a revolute joint is its motor speed. It is read before any frame has run, so it
    // shows what the creator stored.
    g_seen.motorSpeed = vnl::Call(f, vnl_fn_physics_joint_get_value, joint, 7).Real();
}

void ControlStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_control_step", self, other);
    if (!g_seen.buildScene) return;
    // Counted before the reading, so the first step event is frame 1 and its angle goes to
    // angles[0]; frame 60 is angles[59].
    ++g_seen.frame;
    f.Line(1);
    // Value 8 is the joint's angle. The joint is found again by its id on each frame, so a test
    // that deletes the joint must clear buildScene before it steps further, or this call raises "A
    // joint does not exist".
    g_seen.angles.push_back(vnl::Call(f, vnl_fn_physics_joint_get_value, g_seen.joint, 8).Real());
    if (g_seen.frame != kFrames) return;
    f.Line(2);
    // The ray goes straight down the middle of the crate, 160 units long, from y 100 to y 260. The
    // floor also lies on that line but is no target here, so only the crate can answer.
    const vnl::Value hits = vnl::Call(f, vnl_fn_physics_raycast, 160, 100, 160, 260, kCrate);
    // A ray that hits nothing answers undefined, not an empty array, so the kind is checked before
    // the array's length is read.
    g_seen.records = hits.Kind() == VALUE_ARRAY ? hits.Raw()->arr->length : 0;
    if (g_seen.records < 1) return;
    const vnl::Value hit = vnl::Index(hits, 0);
    g_seen.normalX = vnl::Member(hit, vnl_var_normalX).Real();
    g_seen.normalY = vnl::Member(hit, vnl_var_normalY).Real();
    g_seen.hitX = vnl::Member(hit, vnl_var_hitpointX).Real();
    g_seen.hitY = vnl::Member(hit, vnl_var_hitpointY).Real();
    g_seen.fraction = vnl::Member(hit, vnl_var_fraction).Real();
    g_seen.instance = vnl::Member(hit, vnl_var_instance).Real();
    // Asks the language itself what the record is: the hit has to look like a plain struct to game
    // code, with class name "Object" and type "struct".
    g_seen.className = vnl::Call(f, vnl_fn_instanceof, hit).Text();
    g_seen.typeName = vnl::Call(f, vnl_fn_typeof, hit).Text();
}

// The collision event has nothing to do; it is there because the crate needs an event with the
// floor for the two to touch.
void Nothing(CInstance*, CInstance*) {}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_control_create", reinterpret_cast<CompiledFunction>(ControlCreate), nullptr},
    {"vnl_Event_control_step", reinterpret_cast<CompiledFunction>(ControlStep), nullptr},
    {"vnl_Event_crate_collision", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
};
// Positions in g_scripts, which the object events use to name their code. A row put in or moved
// there has to be followed here.
enum : int32_t { kCreateCode = 0, kStepCode = 1, kCollisionCode = 2 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

databuild::ObjectDescription Object(const char* name, std::vector<databuild::ObjectEvent> events) {
    databuild::ObjectDescription o;
    o.name = name;
    o.events = std::move(events);
    return o;
}

using physics_test_support::Put;

databuild::Description Game() {
    databuild::Description game;
    // The game has one room, index 0, and starts in it.
    game.header->roomOrder = {0};
    // The crate's collision event with the floor gives the two categories
    // that touch (objects marked as using physics have the pairs made); the
    // wheel touches nothing. No body comes from object data: the room has
    // no world when the instances are made.
    databuild::ObjectDescription crate = Object("obj_crate", {{4, kFloor, kCollisionCode}});
    crate.usesPhysics = true;
    // The order gives the object numbers kFloor to kSpare. Each event is a type, a subtype and a
    // code index: {0, 0} is create, {3, 0} is step, and type 4 is a collision whose subtype is the
    // other object. obj_spare gets no instance, so it stands for an object that exists but has
    // nothing to act on.
    game.objects = std::vector<databuild::ObjectDescription>{
        Object("obj_floor", {}),
        crate,
        Object("obj_wheel", {}),
        Object("obj_control", {{0, 0, kCreateCode}, {3, 0, kStepCode}}),
        Object("obj_spare", {}),
    };
    // The false makes the room without physics. The crate and the wheel share the point (160,
    // 170), which is also the joint's anchor, so the wheel turns about the crate's centre. The
    // controller comes last, after the instances its create event binds to.
    game.rooms = std::vector<databuild::RoomDescription>{physics_test_support::Room(
        "rm_builtins", false,
        {Put(kFloorId, kFloor, 160, 200), Put(kCrateId, kCrate, 160, 170), Put(kWheelId, kWheel, 160, 170),
         Put(kControlId, kControl, 0, 0)})};
    return game;
}

RValue R(double x) { return RealArgument(x); }

// An array value of reals.
RValue Reals(const std::vector<double>& numbers) {
    RValue array{};
    // Starts as undefined and becomes an array at the first element written. With no numbers it
    // therefore stays undefined and is not an empty array.
    RValue_InitUndefined(&array);
    for (size_t k = 0; k < numbers.size(); ++k) RValue_InitReal(Array_GetElementForWrite(&array, int32_t(k)), numbers[k]);
    return array;
}

// The records of a ray cast result: (fraction, instance) each.
struct Record {
    double fraction, instance;
};
// Takes over the result: both numbers of each hit are copied out before the value is freed. A ray
// without a hit gives undefined, which comes out as an empty list.
std::vector<Record> Records(RValue result) {
    std::vector<Record> out;
    for (int32_t i = 0; i < Array_Length(&result); ++i) {
        const RValue* hit = Array_GetElement(&result, i);
        out.push_back({StructMemberReal(hit, "fraction"), StructMemberReal(hit, "instance")});
    }
    RValue_Free(&result);
    return out;
}

class PhysicsBuiltinsHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void Start(bool buildScene) {
        // Cleared before the game starts, because the create event runs inside StartGame and reads
        // buildScene. Clearing it afterwards would lose the joint id that event stored.
        g_seen = Seen{};
        g_seen.buildScene = buildScene;
        ASSERT_TRUE(StartGame(Game(), Descriptor, true));
    }
    void TearDown() override {
        // Reporting belongs to no single world, so a test that stops early with physics_debug on
        // would pass it to the next one. It is turned off before the game is taken down.
        PhysicsAssert_SetReporting(false);
        PhysicsHarnessTest::TearDown();
    }
    static CInstance* Find(int32_t id) { return Instance_FindById(id); }
    // Calls by name with the controller as self unless told otherwise. The controller has no body,
    // so built-ins that act on the caller's own body need kCrateId as the last argument.
    static double Number(const char* name, std::vector<double> numbers, int32_t selfId = kControlId) {
        return CallNumber(name, RealArguments(numbers), Find(selfId));
    }
    // Gives the text of the message the call raised, or an empty string when it raised none; the
    // tests for silence rely on the latter.
    static std::string Message(const char* name, std::vector<double> numbers, int32_t selfId = kControlId) {
        return RaisedMessage([&] { RealResult(CallReleasing(name, RealArguments(numbers), Find(selfId))); });
    }
};

TEST_F(PhysicsBuiltinsHarness, TheCrateRestsTheWheelTurnsAtItsMotorSpeedAndTheRayFindsTheCrate) {
    Start(true);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr) << "made by physics_world_create in a room without physics";
    EXPECT_FLOAT_EQ(world->scale, 0.1f);
    EXPECT_EQ(world->updateSpeed, 60) << "the game speed";
    ASSERT_GT(g_seen.joint, 0);
    EXPECT_NEAR(g_seen.motorSpeed, kMotorSpeed, 1e-6);
    // The floor, the crate and the wheel; the controller has no body.
    EXPECT_EQ(world->LibraryWorld()->GetBodyCount(), 3);

    ASSERT_EQ(harness_.StepFrames(kFrames), kFrames);
    ASSERT_EQ(g_seen.angles.size(), size_t(kFrames));
    CInstance* crate = Find(kCrateId);
    // The crate's centre rests its half size above the floor's top: 190 - 10 = 180. It began at
    // 170, so it has really fallen.
    EXPECT_NEAR(crate->y, 180, 0.3) << "resting on the floor's top at 190";
    EXPECT_NEAR(crate->x, 160, 0.3);
    EXPECT_NEAR(crate->imageAngle, 0, 0.5);
    EXPECT_LT(CPhysicsObject::Of(crate)->body->GetLinearVelocity().Length(), 0.01f);
    // Two seconds between frames 60 and 180 at 2 rad/s.
    const double turned = g_seen.angles[kFrames - 1] - g_seen.angles[59];
    // 120 frames at 60 a second is two seconds, so the turn is 4 radians; in degrees it would be
    // about 229 and fail. Only the size is compared, not the direction. Starting at frame 60
    // leaves out the fall and the motor's start.
    EXPECT_NEAR(std::fabs(turned), kMotorSpeed * 2, 0.05);

    ASSERT_EQ(g_seen.records, 1);
    EXPECT_NEAR(g_seen.normalX, 0, 1e-4);
    // The ray meets the crate's top, whose normal points up the screen, and up is negative y.
    EXPECT_NEAR(g_seen.normalY, -1, 1e-4);
    EXPECT_NEAR(g_seen.hitX, 160, 1e-3);
    EXPECT_NEAR(g_seen.hitY, 170, 0.3) << "the crate's top";
    // The ray starts at 100 and the crate's top is at 170, so it has gone 70 of its 160 units, or
    // 0.4375.
    EXPECT_NEAR(g_seen.fraction, 70.0 / 160, 0.002);
    EXPECT_EQ(g_seen.instance, kCrateId);
    EXPECT_EQ(g_seen.className, "Object");
    EXPECT_EQ(g_seen.typeName, "struct");
}

TEST_F(PhysicsBuiltinsHarness, RayCastsOverlapTestsBindingAndFixtureRemovalAnswerAsTheRunnerDoes) {
    Start(true);
    ASSERT_EQ(harness_.StepFrames(60), 60);
    // Targets: the floor, then the crate (fractions 0.5625 and 0.4375).
    const auto cast = [](double x1, double y1, double x2, double y2, std::vector<double> targets,
                         std::vector<double> options) {
        // The four coordinates are followed by one array of targets. The options come last and may
        // be left out: first whether every hit is wanted, then the greatest fraction that counts.
        std::vector<RValue> args = RealArguments({x1, y1, x2, y2});
        args.push_back(Reals(targets));
        for (double o : options) args.push_back(R(o));
        return Records(CallReleasing("physics_raycast", std::move(args), Find(kControlId)));
    };
    const std::vector<Record> all = cast(160, 100, 160, 260, {kFloor, kCrateId}, {1});
    ASSERT_EQ(all.size(), 2u) << "one record per instance hit";
    EXPECT_EQ(all[0].instance, kFloorId) << "in iteration order, not sorted";
    // The floor's top at 190 is 90 units down the ray, 0.5625. It is farther than the crate yet
    // comes first, since the records follow the order of the targets.
    EXPECT_NEAR(all[0].fraction, 90.0 / 160, 0.002);
    EXPECT_EQ(all[1].instance, kCrateId);
    // Without the first option only the nearest hit comes back, so the crate wins although the
    // floor is named first.
    const std::vector<Record> nearest = cast(160, 100, 160, 260, {kFloor, kCrateId}, {});
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_EQ(nearest[0].instance, kCrateId);
    // The crate is hit at 0.4375 and the limit is 0.3, so the ray stops counting before it gets
    // there.
    EXPECT_TRUE(cast(160, 100, 160, 260, {kCrate}, {0, 0.3}).empty()) << "the crate lies past the maximum fraction";
    RValue none = CallReleasing("physics_raycast", RealArguments({0, 0, 10, 0, -3}), Find(kControlId));
    EXPECT_EQ(RValue_Kind(&none), uint32_t(VALUE_UNDEFINED)) << "no hit";
    // A single target, the controller without a body among -3's instances.
    EXPECT_EQ(cast(330, 195, -10, 195, {-3}, {1}).size(), 1u) << "only the floor lies on this line";

    // The crate's box tested where it stands (on the floor) and high above it.
    EXPECT_EQ(Number("physics_test_overlap", {160, 185, 0, kFloor}, kCrateId), 1);
    // The crate is tested as if it stood at the given place. At y 185 its bottom would be at 195,
    // inside the floor that starts at 190; at y 50 it would be at 60, far above it.
    EXPECT_EQ(Number("physics_test_overlap", {160, 50, 0, kFloor}, kCrateId), 0) << "nothing overlaps";
    EXPECT_EQ(Number("physics_test_overlap", {160, 50, 0, -1}, kCrateId), 0) << "-1 is the caller, elsewhere";

    // Binding to an object without instances is silent and answers -1.
    const double box = Number("physics_fixture_create", {});
    Number("physics_fixture_set_box_shape", {box, 4, 4});
    EXPECT_EQ(Message("physics_fixture_bind", {box, kSpare}), "");
    EXPECT_EQ(Number("physics_fixture_bind", {box, kSpare}), -1);
    // The answer is the new fixture's id on its instance. The hexagon bound in the create event
    // has 0, so this one has 1, the id the removals below use.
    EXPECT_EQ(Number("physics_fixture_bind_ext", {box, kWheelId, 2, 0}), 1) << "the wheel's second fixture";

    EXPECT_EQ(Number("physics_remove_fixture", {kWheelId, 1}), 1);
    EXPECT_EQ(Number("physics_remove_fixture", {kWheelId, 1}), 0) << "gone already";
    // The three answers differ: 1 for removed, 0 for a body without that fixture, -1 when there is
    // no body to look at.
    EXPECT_EQ(Number("physics_remove_fixture", {kSpare, 0}), -1) << "no instance with a body";
    Number("physics_fixture_delete", {box});
    EXPECT_EQ(Message("physics_fixture_delete", {box}), "") << "an unknown id is silent";
}

TEST_F(PhysicsBuiltinsHarness, DefinitionsAndMaterialsTakeTheirConversionsAndAWorldMadeAgainKeepsItsBodies) {
    Start(true);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    const double id = Number("physics_fixture_create", {});
    const CPhysicsFixture* fixture = PhysicsFixture_Find(int32_t(id));
    // The pointer is kept for the checks below, which read each setter's effect through it. It
    // must not be used after the definition is deleted at the end of this part.
    ASSERT_NE(fixture, nullptr);
    Number("physics_fixture_set_friction", {id, -2});
    EXPECT_EQ(fixture->material.friction, 0) << "negative friction becomes 0";
    Number("physics_fixture_set_collision_group", {id, 70000});
    // 70000 does not fit in 16 bits and wraps round to 70000 - 65536 = 4464.
    EXPECT_EQ(fixture->group, int16_t(70000 - 65536)) << "kept to 16 bits";
    Number("physics_fixture_set_kinematic", {id});
    EXPECT_TRUE(fixture->kinematic);
    Number("physics_fixture_set_circle_shape", {id, 30});
    // 30 room units times 0.1 is 3 metres. The edge's points below go the same way, so its second
    // y of 40 becomes 4.
    EXPECT_FLOAT_EQ(fixture->shape.radius, 3) << "room units times the scale";
    Number("physics_fixture_set_edge_shape", {id, 10, 20, 30, 40});
    ASSERT_EQ(fixture->shape.points.size(), 2u);
    EXPECT_FLOAT_EQ(fixture->shape.points[1].y, 4);
    // A box has no point list to add to.
    Number("physics_fixture_set_box_shape", {id, 10, 10});
    EXPECT_EQ(Message("physics_fixture_add_point", {id, 1, 1}),
              "The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
    Number("physics_fixture_delete", {id});

    // The crate's materials by fixture id: 0 is its box; 7 is not on it.
    EXPECT_EQ(Number("physics_get_density", {0}, kCrateId), 1);
    // An id that is not on the body answers 0 and is no error.
    EXPECT_EQ(Number("physics_get_density", {7}, kCrateId), 0);
    EXPECT_EQ(Number("physics_set_friction", {0, -1}, kCrateId), 0);
    EXPECT_EQ(Number("physics_get_friction", {0}, kCrateId), 0) << "negative friction becomes 0";
    Number("physics_set_restitution", {0, 0.25}, kCrateId);
    // 0.25 has an exact value as a float, so it comes back unchanged and can be compared for
    // equality.
    EXPECT_EQ(Number("physics_get_restitution", {0}, kCrateId), 0.25);

    // An impulse of 1 N s on the crate's 4 kg (2 m x 2 m at density 1).
    const b2Body* crate = CPhysicsObject::Of(Find(kCrateId))->body;
    // No frame has run yet, so the crate's centre is still at (160, 170) and the impulse goes
    // through it without adding spin. 4 N s on 4 kg gives 1 m/s.
    Number("physics_apply_impulse", {160, 170, 4, 0}, kCrateId);
    EXPECT_NEAR(crate->GetLinearVelocity().x, 1, 1e-4);

    // Made again: the units and the rate change, the bodies and joint stay.
    Number("physics_world_update_speed", {30});
    EXPECT_EQ(world->updateSpeed, 30);
    // Creating a world where the room has one changes that world in place, so pointers to it stay
    // good. The rate goes back to the game speed of 60 and does not keep the 30 set just before.
    Number("physics_world_create", {0.2});
    EXPECT_EQ(PhysicsWorld_Of(Room_Current), world);
    EXPECT_FLOAT_EQ(world->scale, 0.2f);
    EXPECT_EQ(world->updateSpeed, 60);
    EXPECT_EQ(world->LibraryWorld()->GetBodyCount(), 3);
    EXPECT_NE(PhysicsJoint_Find(int32_t(g_seen.joint)), nullptr);
    Number("physics_pause_enable", {1});
    EXPECT_TRUE(world->paused);
    Number("physics_world_update_iterations", {4});
    EXPECT_EQ(world->iterations, 4);
    // A paused world does not hold up the game: all five frames run, and the step event still
    // reads the joint's angle.
    EXPECT_EQ(harness_.StepFrames(5), 5);
}

TEST_F(PhysicsBuiltinsHarness, EveryMessageIsRaisedOnce) {
    Start(false);
    ASSERT_EQ(PhysicsWorld_Of(Room_Current), nullptr);
    // Fixture definitions can be made before there is a world; only binding them needs one.
    const double fixture = Number("physics_fixture_create", {});
    struct Case {
        const char* name;
        std::vector<double> args;
        const char* message;
    };
    // The tables below keep plain pointers into these strings, so the strings have to live as long
    // as the tables and must not be changed in between.
    const std::string w = "The current room does not have a physics world representation";
    const std::string i = "The instance does not have an associated physics representation";
    const std::string bodyless = ": An instance does not have an associated physics representation";
    // Some rows also fix the order of the checks. The revolute creator looks for its instances
    // first, so an unknown id or an object without instances is reported even though the world is
    // missing too; only with both instances found does the missing world show. The fixture setters
    // report an unknown fixture and never mention the world.
    const std::vector<Case> withoutWorld = {
        {"physics_world_gravity", {0, 10}, w.c_str()},
        {"physics_pause_enable", {1}, "physics_pause_enable() The current room does not have a physics world "
                                      "representation"},
        {"physics_raycast", {0, 0, 1, 1, -3},
         "physics_raycast() The current room does not have a physics world representation"},
        {"physics_fixture_set_density", {999999, 1}, "The physics fixture does not exist"},
        {"physics_fixture_set_box_shape", {999999, 1, 1}, "The physics fixture does not exist"},
        {"physics_fixture_bind", {fixture, -3},
         "Cannot bind a fixture if no physics world exists for the current room"},
        {"physics_apply_force", {0, 0, 1, 1}, i.c_str()},
        {"physics_joint_revolute_create", {123456789, kCrateId, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Unable to find instance: 123456789"},
        {"physics_joint_revolute_create", {kCrateId, kSpare, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "Unable to find instance: 4"},
        {"physics_joint_revolute_create", {kCrateId, kWheelId, 0, 0, 0, 0, 0, 0, 0, 0, 0}, w.c_str()},
        {"physics_joint_get_value", {12345, 0}, "A joint does not exist"},
    };
    for (const Case& c : withoutWorld) EXPECT_EQ(Message(c.name, c.args), c.message) << c.name;

    // The instances are older than this world and nothing is bound to them, so they have no
    // bodies, which is what most of the next messages need.
    Number("physics_world_create", {0.1});
    ASSERT_NE(PhysicsWorld_Of(Room_Current), nullptr);
    // The texts are compared letter for letter. The rope creator's message starts with
    // physics_rope_distance_create, which is not the name it is called by, and the expected text
    // has to keep that.
    const std::vector<Case> withWorld = {
        {"physics_raycast", {0, 0, 1, 1}, "physics_raycast() :: must have at least 5 parameters"},
        {"physics_joint_revolute_create", {kCrateId, kWheelId, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "physics_joint_revolute_create: An instance does not have an associated physics representation"},
        {"physics_joint_rope_create", {kCrateId, kWheelId, 0, 0, 0, 0, 0, 0},
         "physics_rope_distance_create: An instance does not have an associated physics representation"},
        {"physics_joint_set_value", {12345, 7, 1}, "A joint does not exist"},
        {"physics_test_overlap", {0, 0, 0, -3}, i.c_str()},
    };
    for (const Case& c : withWorld) EXPECT_EQ(Message(c.name, c.args), c.message) << c.name;
    EXPECT_EQ(Message("physics_joint_delete", {12345}), "") << "an unknown joint is silent";

    // No room at all.
    CRoom* room = Room_Current;
    // Both messages are collected while the room is gone and compared only after it is back, so
    // nothing that could leave the test stands between the two assignments.
    Room_Current = nullptr;
    const std::string noRoom = Message("physics_world_create", {0.1});
    const std::string noRoomGravity = Message("physics_world_gravity", {0, 1});
    Room_Current = room;
    EXPECT_EQ(noRoom, "No room is available to create a physics world for");
    EXPECT_EQ(noRoomGravity, "No room is available to create a physics world for");

    // The layer's checks: silent until physics_debug(true).
    EXPECT_EQ(RaisedMessage([] { PhysicsAssert_Check(false, L"index<m_count && index>=0"); }), "");
    Number("physics_debug", {1});
    // With reporting on, a check that holds still says nothing; only a failed one gives its text.
    EXPECT_EQ(RaisedMessage([] { PhysicsAssert_Check(true, L"held"); }), "");
    EXPECT_EQ(RaisedMessage([] { PhysicsAssert_Check(false, L"index<m_count && index>=0"); }),
              "index<m_count && index>=0");
    Number("physics_debug", {0});
    EXPECT_EQ(RaisedMessage([] { PhysicsAssert_Check(false, L"index<m_count && index>=0"); }), "");
    Number("physics_fixture_delete", {fixture});
}

// Every built-in of the family called with each hostile number in each
// argument position (the ids it needs left valid), on the crate's body: the
// library's checks end the process on some of these, so none may reach it.
TEST_F(PhysicsBuiltinsHarness, HostileNumbersInEveryArgumentReachNoLibraryCheck) {
    Start(true);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    const double nan = std::nan(""), inf = HUGE_VAL;
    // Besides NaN and the infinities, 3e38 is just below the largest float, so it is still finite
    // but overflows as soon as it is multiplied by much, and 2147483648 is one more than a 32-bit
    // signed integer holds.
    const std::vector<double> hostile = {nan, inf, -inf, 1e30, -1e30, 3e38, 0, -1, 2147483648.0};
    const double fixture = Number("physics_fixture_create", {});
    Number("physics_fixture_set_box_shape", {fixture, 5, 5});
    Number("physics_fixture_set_density", {fixture, 1});
    const double hinge = Number("physics_joint_revolute_create",
                                {kCrateId, kWheelId, 160, 170, -10, 10, 1, 10, 1, 1, 0});
    // A gear joins two joints that are revolute or prismatic, so one of each is made here for the
    // gear creator to work on.
    const double slide = Number("physics_joint_prismatic_create",
                                {kWheelId, kFloorId, 160, 170, 1, 0, -1, 1, 1, 10, 1, 1, 0});
    ASSERT_GT(hinge, 0);
    ASSERT_GT(slide, 0);
    // The leading arguments that must name something: definitions, the two
    // instances of a creator (and a gear's joints), a joint.
    const auto leading = [&](const std::string& name) -> std::vector<double> {
        // rfind with position 0 asks whether the name begins with the prefix. The order of these
        // tests matters: the gear is also a creator, and creators also begin with physics_joint_,
        // so the narrower test has to come first.
        if (name.rfind("physics_fixture_", 0) == 0 && name != "physics_fixture_create") return {fixture};
        if (name == "physics_joint_gear_create") return {kCrateId, kFloorId, hinge, slide};
        if (name.find("_create") != std::string::npos && name.rfind("physics_joint_", 0) == 0) {
            return {kCrateId, kWheelId};
        }
        if (name.rfind("physics_joint_", 0) == 0) return {hinge};
        return {};
    };
    // What only takes things away is left out, as is what makes joints
    // without end (a gear goes with its joints) past the first value.
    const std::vector<std::string> skipped = {"physics_fixture_delete", "physics_joint_delete",
                                              "physics_remove_fixture"};
    for (const BuiltinRow& row : Builtins_PhysicsRows()) {
        const std::string name = row.name;
        if (std::find(skipped.begin(), skipped.end(), name) != skipped.end()) continue;
        const std::vector<double> fixed = leading(name);
        // At least seven positions are tried, so that the options physics_raycast takes past its
        // registered five are reached as well. That makes 7 positions times 9 values, 63 calls,
        // for it alone.
        const int32_t count = std::max<int32_t>(row.argc, 7);
        for (int32_t at = int32_t(fixed.size()); at < count; ++at) {
            for (double value : hostile) {
                // Each call has one hostile number: the rest are 1, the leading ids are put over
                // the first places, and the position under test starts after them, so the ids are
                // never overwritten.
                std::vector<double> args(size_t(count), 1.0);
                std::copy(fixed.begin(), fixed.end(), args.begin());
                args[size_t(at)] = value;
                // The fifth argument is the target. -3 lets the ray look at all instances while
                // another argument is being tried.
                if (name == "physics_raycast") args[4] = at == 4 ? value : -3;
                // A raised message is caught and dropped, as it is a fair answer here. What counts
                // is that the process is still alive for the next call.
                Message(row.name, args, kCrateId);
                // The world's units and rate go back for the next call.
                world->scale = 0.1f;
                // The pointer taken at the start is still the room's world, although
                // physics_world_create is among the calls: it reuses an existing world.
                world->updateSpeed = 60;
                world->iterations = 10;
                world->paused = false;
            }
        }
    }
    // physics_debug is one of the rows, and its last calls pass 1 as the first argument, which
    // leaves reporting on.
    PhysicsAssert_SetReporting(false);
    // Huge finite forces, torques, masses and joint limits were taken as
    // given: the joints go and the bodies are put back at rest (a NaN angle
    // would end the game with its own error).
    std::vector<int32_t> joints;
    for (b2Joint* j = world->LibraryWorld()->GetJointList(); j != nullptr; j = j->GetNext()) {
        // Only the ids are collected while the library's list is walked. Deleting during the walk
        // would pull the joint out from under j.
        if (const CPhysicsJoint* wrapper = PhysicsJoint_Of(j)) joints.push_back(wrapper->id);
    }
    for (int32_t id : joints) world->DeleteJoint(id);
    // Without this the step event would ask for the deleted joint on the next frame and raise its
    // message.
    g_seen.buildScene = false;  // the controller's joint is gone too
    for (b2Body* body = world->LibraryWorld()->GetBodyList(); body != nullptr; body = body->GetNext()) {
        // Library positions are in metres: (16, 17) is the room point (160, 170) at scale 0.1.
        // ResetMassData below works the mass out again from the fixtures, which undoes what
        // physics_mass_properties set.
        body->SetTransform(b2Vec2(16, 17), 0);
        body->SetLinearVelocity(b2Vec2(0, 0));
        body->SetAngularVelocity(0);
        body->ResetMassData();
    }
    // Forces add up on a body until the world steps, and no frame has run since the calls, so all
    // the huge ones would act together on the first step.
    world->LibraryWorld()->ClearForces();
    EXPECT_EQ(harness_.StepFrames(30), 30);
    EXPECT_TRUE(harness_.Running());
    EXPECT_NE(CPhysicsObject::Of(Find(kCrateId)), nullptr);
}

TEST_F(PhysicsBuiltinsHarness, TheRegistryHoldsTheFamilyInOrderWithItsCounts) {
    Start(false);
    // The names are in the order they are registered, each with its argument count.
    // physics_raycast is listed with 5, its least number, although it takes more.
    const std::vector<std::pair<const char*, int32_t>> expected = {
        {"physics_world_create", 1}, {"physics_world_gravity", 2}, {"physics_world_update_speed", 1},
        {"physics_world_update_iterations", 1}, {"physics_world_draw_debug", 1}, {"physics_pause_enable", 1},
        {"physics_draw_debug", 0}, {"physics_debug", 1}, {"physics_fixture_create", 0},
        {"physics_fixture_set_kinematic", 1}, {"physics_fixture_set_awake", 2}, {"physics_fixture_set_density", 2},
        {"physics_fixture_set_restitution", 2}, {"physics_fixture_set_friction", 2},
        {"physics_fixture_set_collision_group", 2}, {"physics_fixture_set_sensor", 2},
        {"physics_fixture_set_linear_damping", 2}, {"physics_fixture_set_angular_damping", 2},
        {"physics_fixture_set_circle_shape", 2}, {"physics_fixture_set_box_shape", 3},
        {"physics_fixture_set_edge_shape", 5}, {"physics_fixture_set_polygon_shape", 1},
        {"physics_fixture_set_chain_shape", 2}, {"physics_fixture_add_point", 3}, {"physics_fixture_bind", 2},
        {"physics_fixture_bind_ext", 4}, {"physics_fixture_delete", 1}, {"physics_apply_force", 4},
        {"physics_apply_impulse", 4}, {"physics_apply_angular_impulse", 1}, {"physics_apply_local_force", 4},
        {"physics_apply_local_impulse", 4}, {"physics_apply_torque", 1}, {"physics_mass_properties", 4},
        {"physics_get_density", 1}, {"physics_get_friction", 1}, {"physics_get_restitution", 1},
        {"physics_set_density", 2}, {"physics_set_friction", 2}, {"physics_set_restitution", 2},
        {"physics_remove_fixture", 2}, {"physics_test_overlap", 4}, {"physics_raycast", 5},
        {"physics_joint_distance_create", 7}, {"physics_joint_rope_create", 8},
        {"physics_joint_revolute_create", 11}, {"physics_joint_prismatic_create", 13},
        {"physics_joint_pulley_create", 12}, {"physics_joint_wheel_create", 12}, {"physics_joint_gear_create", 5},
        {"physics_joint_weld_create", 8}, {"physics_joint_friction_create", 7}, {"physics_joint_enable_motor", 2},
        {"physics_joint_get_value", 2}, {"physics_joint_set_value", 3}, {"physics_joint_delete", 1},
        {"physics_particle_create", 8}, {"physics_particle_delete", 1}, {"physics_particle_delete_region_circle", 3},
        {"physics_particle_delete_region_box", 4}, {"physics_particle_delete_region_poly", 1},
        {"physics_particle_set_flags", 2}, {"physics_particle_set_category_flags", 2}, {"physics_particle_draw", 4},
        {"physics_particle_draw_ext", 9}, {"physics_particle_count", 0}, {"physics_particle_get_data", 2},
        {"physics_particle_get_data_particle", 2}, {"physics_particle_group_begin", 12},
        {"physics_particle_group_circle", 2}, {"physics_particle_group_box", 3},
        {"physics_particle_group_polygon", 1}, {"physics_particle_group_add_point", 3},
        {"physics_particle_group_end", 0}, {"physics_particle_group_join", 2}, {"physics_particle_group_delete", 1},
        {"physics_particle_group_count", 1}, {"physics_particle_group_get_data", 3},
        {"physics_particle_group_get_mass", 1}, {"physics_particle_group_get_inertia", 1},
        {"physics_particle_group_get_centre_x", 1}, {"physics_particle_group_get_centre_y", 1},
        {"physics_particle_group_get_vel_x", 1}, {"physics_particle_group_get_vel_y", 1},
        {"physics_particle_group_get_ang_vel", 1}, {"physics_particle_group_get_x", 1},
        {"physics_particle_group_get_y", 1}, {"physics_particle_group_get_angle", 1},
        {"physics_particle_set_group_flags", 2}, {"physics_particle_get_group_flags", 1},
        {"physics_particle_get_max_count", 0}, {"physics_particle_get_radius", 0},
        {"physics_particle_get_density", 0}, {"physics_particle_get_damping", 0},
        {"physics_particle_get_gravity_scale", 0}, {"physics_particle_set_max_count", 1},
        {"physics_particle_set_radius", 1}, {"physics_particle_set_density", 1}, {"physics_particle_set_damping", 1},
        {"physics_particle_set_gravity_scale", 1},
    };
    // Guards the table itself, so that a row lost in an edit fails here and does not simply go
    // unchecked.
    ASSERT_EQ(expected.size(), 100u);
    int32_t previous = -1;
    for (const auto& [name, count] : expected) {
        int32_t index = -1;
        ASSERT_TRUE(Function_FindByName(name, &index)) << name;
        if (previous >= 0) {
            // The first name may sit anywhere in the registry, but each later one must have the
            // very next index, so a built-in put into the middle of the family fails here.
            EXPECT_EQ(index, previous + 1) << name << " follows the one before it";
        }
        previous = index;
        const char* found = nullptr;
        BuiltinFunction function = nullptr;
        // Begins at a value no row expects, so a count that was never filled in cannot match.
        int32_t argc = -2;
        ASSERT_TRUE(Function_GetInfo(index, &found, &function, &argc));
        EXPECT_EQ(argc, count) << name;
    }
}

}  // namespace
}  // namespace physics_builtins_harness_tests
