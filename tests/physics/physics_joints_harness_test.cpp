// Joints in the running runner (in-process harness, the real start-up, no
// service faked, the null graphics device): a wheel's create event joins it
// to a post with a motor-driven revolute joint and its image_angle follows
// the motor; instance_change rebuilds the wheel's body, the library takes
// the joint with it and its id is unknown from then on; a gear goes with a
// joint it couples; and the bodies' debug outlines draw each kind of joint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gfx/draw_colour.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/physics/physics_joint.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/square_shapes.h"

namespace physics_joints_harness_tests {
namespace {

enum : int32_t { kPost = 0, kWheel = 1, kCrate = 2 };
enum : int32_t { kPostId = 100001, kWheelId = 100002, kCrateA = 100003, kCrateB = 100004, kCrateC = 100005 };
constexpr float kPi = 3.1415927f;
constexpr uint32_t kOutline = 0x123456;

int32_t g_motorJoint = -1;
float g_offsetX = 0, g_offsetY = 0;

// The wheel turns about its centre at 2 radians a second.
void WheelCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_wheel_create", self, other);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    CPhysicsObject* post = CPhysicsObject::Of(Instance_FindById(kPostId));
    g_motorJoint = world->CreateRevoluteJoint(post, CPhysicsObject::Of(self), self->x + 8, self->y + 8, 0, 0, false,
                                              10000, 2, true, false);
}
// Each body draws its own debug outline, joints included.
void BodyDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_body_draw", self, other);
    g_offsetX = Draw_GetOffsetX();
    g_offsetY = Draw_GetOffsetY();
    Draw_SetColour(kOutline);
    if (const CPhysicsObject* o = CPhysicsObject::Of(self)) o->DrawDebug(1.0f / o->world->scale);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_wheel_create", reinterpret_cast<CompiledFunction>(WheelCreate), nullptr},
    {"vnl_Event_body_draw", reinterpret_cast<CompiledFunction>(BodyDraw), nullptr},
};
enum : int32_t { kWheelCreateCode = 0, kDrawCode = 1 };

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

databuild::ObjectDescription Body(const char* name, float density) {
    databuild::ObjectDescription o =
        physics_test_support::PhysicsObject(name, 1, {0, 0, 16, 0, 16, 16, 0, 16}, density);
    o.events = {{8, 0, kDrawCode}};
    return o;
}

using physics_test_support::Put;
using physics_test_support::Room;

databuild::Description Game() {
    databuild::ObjectDescription post = Body("obj_post", 0);
    databuild::ObjectDescription wheel = Body("obj_wheel", 1);
    wheel.events.push_back({0, 0, kWheelCreateCode});
    databuild::ObjectDescription crate = Body("obj_crate", 1);
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{post, wheel, crate};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 16, 16)};
    game.rooms = std::vector<databuild::RoomDescription>{
        Room("rm_joints", true,
             {Put(kPostId, kPost, 10, 10), Put(kWheelId, kWheel, 100, 100), Put(kCrateA, kCrate, 200, 60),
              Put(kCrateB, kCrate, 260, 60), Put(kCrateC, kCrate, 200, 160)}),
    };
    return game;
}

using Vertex = physics_test_support::ShapeVertex;

// The vertices in the outline colour (lines, in pairs).
std::vector<Vertex> OutlineVertices(const NullGfxDevice& device) {
    std::vector<Vertex> out;
    for (const Vertex& v : physics_test_support::ShapeVertices(device, g_offsetX, g_offsetY)) {
        if (v.colour == kOutline) out.push_back(v);
    }
    return out;
}

// Whether the record holds the line from (x1, y1) to (x2, y2).
bool HasLine(const std::vector<Vertex>& v, float x1, float y1, float x2, float y2) {
    const auto near = [](const Vertex& p, float x, float y) {
        return std::fabs(p.x - x) < 0.05f && std::fabs(p.y - y) < 0.05f;
    };
    for (size_t k = 0; k + 1 < v.size(); k += 2) {
        if ((near(v[k], x1, y1) && near(v[k + 1], x2, y2)) || (near(v[k], x2, y2) && near(v[k + 1], x1, y1))) {
            return true;
        }
    }
    return false;
}

class PhysicsJointsHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void SetUp() override {
        g_motorJoint = -1;
        ASSERT_TRUE(StartGame(Game(), Descriptor, true));
        world_ = PhysicsWorld_Of(Room_Current);
        ASSERT_NE(world_, nullptr);
    }
    static CPhysicsObject* ObjectOf(int32_t id) { return CPhysicsObject::Of(Instance_FindById(id)); }

    CPhysicsWorld* world_ = nullptr;
};

TEST_F(PhysicsJointsHarness, AMotorTurnsTheWheelAndARebuiltBodyTakesItsJointAlong) {
    ASSERT_GT(g_motorJoint, 0) << "made by the wheel's create event";
    CInstance* wheel = Instance_FindById(kWheelId);
    ASSERT_NE(wheel, nullptr);
    harness_.StepFrames(30);
    const float angle = CPhysicsObject::Of(wheel)->body->GetAngle();
    EXPECT_NEAR(angle, 2.0f * 30 / 60, 0.1f) << "half a second at 2 radians a second";
    EXPECT_NEAR(wheel->imageAngle, -angle * 180 / kPi, 1e-3);
    EXPECT_NEAR(wheel->x + 8 * std::cos(angle) - 8 * std::sin(angle), 108, 0.5f) << "turning about its centre";

    // instance_change rebuilds the body: the library destroys the joint with
    // the old body, and the id no longer names anything.
    wheel->ChangeObject(kCrate);
    EXPECT_EQ(PhysicsJoint_Find(g_motorJoint), nullptr);
    EXPECT_FALSE(world_->DeleteJoint(g_motorJoint));
    EXPECT_EQ(world_->LibraryWorld()->GetJointCount(), 0);
    EXPECT_EQ(harness_.StepFrames(10), 10);
    EXPECT_TRUE(harness_.Running());
}

TEST_F(PhysicsJointsHarness, AGearGoesWithAJointItCouplesAndTheWorldStepsOn) {
    CPhysicsObject* post = ObjectOf(kPostId);
    const int32_t one = world_->CreateRevoluteJoint(post, ObjectOf(kCrateA), 208, 68, 0, 0, false, 0, 0, false, false);
    const int32_t two = world_->CreateRevoluteJoint(post, ObjectOf(kCrateB), 268, 68, 0, 0, false, 0, 0, false, false);
    const int32_t gear = world_->CreateGearJoint(ObjectOf(kCrateA), ObjectOf(kCrateB), one, two, 1);
    ASSERT_GT(gear, 0);
    EXPECT_EQ(harness_.StepFrames(5), 5);
    EXPECT_TRUE(world_->DeleteJoint(one));
    EXPECT_EQ(PhysicsJoint_Find(gear), nullptr);
    EXPECT_NE(PhysicsJoint_Find(two), nullptr);
    // And a gear on a joint whose body goes: destroying the post takes both
    // revolute joints and the gear over them.
    const int32_t three = world_->CreateRevoluteJoint(post, ObjectOf(kCrateA), 208, 68, 0, 0, false, 0, 0, false, false);
    const int32_t again = world_->CreateGearJoint(ObjectOf(kCrateA), ObjectOf(kCrateB), three, two, 1);
    ASSERT_GT(again, 0);
    Instance_FindById(kPostId)->ChangeObject(kPost);
    for (int32_t id : {two, three, again}) EXPECT_EQ(PhysicsJoint_Find(id), nullptr) << id;
    EXPECT_EQ(harness_.StepFrames(10), 10);
    EXPECT_TRUE(harness_.Running());
}

TEST_F(PhysicsJointsHarness, BodyOutlinesDrawTheirJointsByKind) {
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    world_->paused = true;
    CPhysicsObject* post = ObjectOf(kPostId);
    CPhysicsObject* a = ObjectOf(kCrateA);
    CPhysicsObject* b = ObjectOf(kCrateB);
    CPhysicsObject* c = ObjectOf(kCrateC);
    ASSERT_GT(world_->CreatePrismaticJoint(post, a, 208, 68, 1, 0, 0, 0, false, 0, 0, false, false), 0);
    ASSERT_GT(world_->CreateDistanceJoint(a, b, 204, 64, 264, 64, false), 0);
    ASSERT_GT(world_->CreatePulleyJoint(b, c, 260, 20, 200, 20, 0, 0, 0, 0, 1, false), 0);
    ASSERT_GT(world_->CreateRopeJoint(a, c, 210, 70, 210, 170, 120, false), 0);
    device->ClearRecord();
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const std::vector<Vertex> lines = OutlineVertices(*device);
    // The wheel's revolute joint, anchored at its centre (108, 108).
    EXPECT_TRUE(HasLine(lines, 106, 106, 110, 110));
    EXPECT_TRUE(HasLine(lines, 106, 110, 110, 106));
    // Prismatic: from anchor A to the crate's body position (its origin).
    EXPECT_TRUE(HasLine(lines, 208, 68, 200, 60));
    // Distance: anchor to anchor.
    EXPECT_TRUE(HasLine(lines, 204, 64, 264, 64));
    // Pulley: each body's anchor to its ground anchor, and the ground line.
    EXPECT_TRUE(HasLine(lines, 260, 60, 260, 20));
    EXPECT_TRUE(HasLine(lines, 200, 160, 200, 20));
    EXPECT_TRUE(HasLine(lines, 260, 20, 200, 20));
    // The rope draws nothing.
    EXPECT_FALSE(HasLine(lines, 210, 70, 210, 170));
}

}  // namespace
}  // namespace physics_joints_harness_tests
