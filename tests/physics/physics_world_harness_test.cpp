// The physics world in the running runner (in-process harness, the real
// start-up, no service faked): a room with physics on makes its world from
// the game data, its instances get their bodies from their objects, fall,
// land and rest on a static floor and follow their bodies; instance_change
// rebuilds a body; leaving and re-entering the room gives a fresh world, and
// instances that outlive the world (carried, deactivated) are let go
// cleanly. A room with a world and no physics instances still runs paths but
// no built-in motion and no collision pass. Collision categories come from
// the objects' collision events.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/object/event_lists.h"
#include "runner/physics/path_asset.h"
#include "runner/physics/physics_adapter.h"
#include "runner/physics/physics_fixture.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_world.h"
#include "runner/room/room_instances.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/physics/physics_harness_game.h"
#include "tests/support/raised_message.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace physics_world_harness_tests {
namespace {

enum : int32_t { kFloor = 0, kBox = 1, kBall = 2, kMover = 3, kPlatform = 4, kWatcher = 5, kChild = 6, kFirstLonely = 7 };
enum : int32_t { kPhysicsRoom = 0, kPlainRoom = 1, kPathRoom = 2 };
// Objects that only collide with themselves: enough to take every category.
constexpr int32_t kLonelyCount = 33;

int32_t g_collisions = 0;
int32_t g_pathEnds = 0;

void Collision(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_collision", self, other);
    ++g_collisions;
}
// The mover follows the line relative to where it stands, 2 pixels a step;
// the watcher has a speed.
void MoverCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_mover_create", self, other);
    self->StartPath(0, 2, 1, 0, true, 0);
}
void WatcherCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_watcher_create", self, other);
    self->SetHSpeed(3);
    self->SetVSpeed(1);
}
void PlatformCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_platform_create", self, other);
    self->StartPath(0, 2, 1, 0, true, 0);
}
void PathEnd(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Event_path_end", self, other);
    ++g_pathEnds;
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_collision", reinterpret_cast<CompiledFunction>(Collision), nullptr},
    {"vnl_Event_mover_create", reinterpret_cast<CompiledFunction>(MoverCreate), nullptr},
    {"vnl_Event_platform_create", reinterpret_cast<CompiledFunction>(PlatformCreate), nullptr},
    {"vnl_Event_path_end", reinterpret_cast<CompiledFunction>(PathEnd), nullptr},
    {"vnl_Event_watcher_create", reinterpret_cast<CompiledFunction>(WatcherCreate), nullptr},
};
enum : int32_t { kCollisionCode = 0, kMoverCreateCode = 1, kPlatformCreateCode = 2, kPathEndCode = 3, kWatcherCreateCode = 4 };

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

using physics_test_support::PhysicsObject;

using physics_test_support::Put;
using physics_test_support::Room;

databuild::Description Game() {
    // Boxes are given clockwise on the screen from their top-left corner; a
    // circle is its centre and radius.
    const std::vector<float> square = {0, 0, 16, 0, 16, 16, 0, 16};
    databuild::ObjectDescription floor = PhysicsObject("obj_floor", 1, {0, 0, 320, 0, 320, 16, 0, 16}, 0);
    databuild::ObjectDescription box = PhysicsObject("obj_box", 1, square, 1);
    databuild::ObjectDescription ball = PhysicsObject("obj_ball", 0, {8, 8, 8, 0}, 1);
    floor.events = {{4, kBox, kCollisionCode}, {4, kBall, kCollisionCode}};
    box.events = {{4, kFloor, kCollisionCode}, {4, kBall, kCollisionCode}};
    ball.events = {{4, kFloor, kCollisionCode}, {4, kBox, kCollisionCode}};
    databuild::ObjectDescription mover;
    mover.name = "obj_mover";
    mover.spriteWord = 0;
    mover.events = {{0, 0, kMoverCreateCode}, {7, 8, kPathEndCode}, {4, kWatcher, kCollisionCode}};
    databuild::ObjectDescription platform = PhysicsObject("obj_platform", 1, square, 0);
    platform.events = {{0, 0, kPlatformCreateCode}, {7, 8, kPathEndCode}};
    databuild::ObjectDescription watcher;
    watcher.name = "obj_watcher";
    watcher.spriteWord = 0;
    watcher.events = {{0, 0, kWatcherCreateCode}, {4, kMover, kCollisionCode}};
    // The child inherits its parent's events: as many pairs as the parent.
    databuild::ObjectDescription child = PhysicsObject("obj_child", 1, square, 1);
    child.parent = kBox;
    std::vector<databuild::ObjectDescription> objects = {floor, box, ball, mover, platform, watcher, child};
    for (int32_t k = 0; k < kLonelyCount; ++k) {
        databuild::ObjectDescription lonely = PhysicsObject(("obj_lonely" + std::to_string(k)).c_str(), 1, square, 1);
        lonely.events = {{4, uint32_t(kFirstLonely + k), kCollisionCode}};
        objects.push_back(lonely);
    }
    databuild::Description game;
    game.header->roomOrder = {kPhysicsRoom, kPlainRoom, kPathRoom};
    game.objects = objects;
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 16, 16)};
    game.rooms = std::vector<databuild::RoomDescription>{
        Room("rm_physics", true,
             {Put(100001, kFloor, 0, 200), Put(100002, kBox, 100, 150), Put(100003, kBall, 200, 150)}),
        Room("rm_plain", false, {}),
        Room("rm_paths", true,
             {Put(100011, kMover, 40, 40), Put(100012, kWatcher, 40, 40), Put(100013, kPlatform, 40, 100)}),
    };
    databuild::PathDescription line;
    line.name = "pth_line";
    line.points = {{0, 0, 100}, {100, 0, 100}};
    game.paths = {line};
    return game;
}

class PhysicsWorldHarness : public physics_test_support::PhysicsHarnessTest {
protected:
    void SetUp() override {
        g_collisions = 0;
        g_pathEnds = 0;
        ASSERT_TRUE(StartGame(Game(), Descriptor));
        PhysicsAdapter_TakeSteps();
    }
    void TearDown() override {
        PhysicsHarnessTest::TearDown();
        Path_FreeAll();
    }
    void GoTo(int32_t room) {
        Command_RoomGoto(room);
        harness_.StepFrames(1);
    }
    static CInstance* Find(int32_t id) { return Instance_FindById(id); }
    static b2Body* BodyOf(const CInstance* i) {
        const CPhysicsObject* o = CPhysicsObject::Of(i);
        return o != nullptr ? o->body : nullptr;
    }
    // The instance stands where its body says: body / scale plus the offset
    // turned by the body angle, image_angle the negated body angle.
    static void ExpectFollowsBody(const CInstance* i, float scale) {
        const CPhysicsObject* o = CPhysicsObject::Of(i);
        ASSERT_NE(o, nullptr);
        const float a = o->body->GetAngle();
        const float ox = o->offsetX * std::cos(a) - o->offsetY * std::sin(a);
        const float oy = o->offsetX * std::sin(a) + o->offsetY * std::cos(a);
        EXPECT_NEAR(i->x, o->body->GetPosition().x / scale + ox, 1e-3);
        EXPECT_NEAR(i->y, o->body->GetPosition().y / scale + oy, 1e-3);
        EXPECT_NEAR(i->imageAngle, -a * 180 / 3.1415927f, 1e-3);
    }

};

TEST_F(PhysicsWorldHarness, BodiesFallLandAndRestOnTheFloor) {
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->scale, 0.1f);
    EXPECT_EQ(world->updateSpeed, 60);
    EXPECT_EQ(world->LibraryWorld()->GetGravity(), b2Vec2(0, 10));
    CInstance* floor = Find(100001);
    CInstance* box = Find(100002);
    CInstance* ball = Find(100003);
    ASSERT_TRUE(floor && box && ball);
    EXPECT_EQ(BodyOf(floor)->GetType(), b2_staticBody);
    EXPECT_EQ(BodyOf(box)->GetType(), b2_dynamicBody);
    EXPECT_EQ(BodyOf(ball)->GetType(), b2_dynamicBody);
    // The ball's body sits at its circle's centre; the instance keeps its place.
    EXPECT_NEAR(BodyOf(ball)->GetPosition().x, 20.8f, 1e-4);
    EXPECT_FLOAT_EQ(CPhysicsObject::Of(ball)->offsetX, -8.0f);
    // Each of the three has a slot, and the floor's mask holds the others'.
    for (CInstance* i : {floor, box, ball}) EXPECT_GE(CPhysicsObject::Of(i)->categorySlot, 0);
    const PhysicsCategorySlot& floorSlot = world->CategorySlot(CPhysicsObject::Of(floor)->categorySlot);
    const PhysicsCategorySlot& boxSlot = world->CategorySlot(CPhysicsObject::Of(box)->categorySlot);
    EXPECT_NE(floorSlot.mask & boxSlot.category, 0u);
    EXPECT_NE(boxSlot.mask & floorSlot.category, 0u);

    harness_.StepFrames(20);
    EXPECT_GT(box->y, 151.0f) << "falling";
    EXPECT_GT(ball->y, 151.0f);
    ExpectFollowsBody(box, 0.1f);
    ExpectFollowsBody(ball, 0.1f);
    harness_.StepFrames(100);
    // Resting on the floor's top at 200 (the library keeps a skin of under
    // a quarter of a pixel).
    EXPECT_NEAR(box->y, 184.0f, 0.3f);
    EXPECT_NEAR(ball->y, 184.0f, 0.3f);
    EXPECT_NEAR(box->x, 100.0f, 0.5f);
    EXPECT_NEAR(ball->x, 200.0f, 0.5f);
    EXPECT_NEAR(BodyOf(box)->GetLinearVelocity().Length(), 0.0f, 0.05f);
    EXPECT_NEAR(BodyOf(ball)->GetLinearVelocity().Length(), 0.0f, 0.05f);
    ExpectFollowsBody(box, 0.1f);
    ExpectFollowsBody(ball, 0.1f);
    EXPECT_EQ(floor->y, 200.0f);
    // One step of 1/60 s per frame at 60 frames per second.
    const std::vector<float> steps = PhysicsAdapter_TakeSteps();
    EXPECT_EQ(steps.size(), 120u);
    if (!steps.empty()) {
        EXPECT_FLOAT_EQ(steps.back(), 1.0f / 60);
    }
}

TEST_F(PhysicsWorldHarness, InstanceChangeRebuildsTheBody) {
    harness_.StepFrames(5);
    CInstance* box = Find(100002);
    const int32_t bodies = PhysicsWorld_Of(Room_Current)->LibraryWorld()->GetBodyCount();
    box->ChangeObject(kBall);
    b2Body* after = BodyOf(box);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(PhysicsWorld_Of(Room_Current)->LibraryWorld()->GetBodyCount(), bodies);
    EXPECT_EQ(after->GetFixtureList()->GetShape()->GetType(), b2Shape::e_circle);
    EXPECT_EQ(after->GetType(), b2_dynamicBody);
    const float y = box->y;
    harness_.StepFrames(10);
    EXPECT_GT(box->y, y + 1.0f) << "still falling, as a ball";
    ExpectFollowsBody(box, 0.1f);
}

// Leaving the room clears its world; instances that outlive it lose their
// bodies with it; coming back gives a fresh world.
TEST_F(PhysicsWorldHarness, ARoomSwitchAndBackGivesAFreshWorld) {
    harness_.StepFrames(30);
    CInstance* ball = Find(100003);
    CInstance* box = Find(100002);
    ball->instanceFlags |= INSTANCE_FLAG_PERSISTENT;
    box->Deactivate();
    harness_.StepFrames(1);
    GoTo(kPlainRoom);
    EXPECT_EQ(PhysicsWorld_Of(Room_Current), nullptr);
    ASSERT_EQ(Find(100003), ball) << "carried";
    EXPECT_EQ(ball->physicsObject, nullptr) << "its body died with the world";
    const float y = ball->y;
    harness_.StepFrames(3);
    EXPECT_EQ(ball->y, y) << "no world moves it here";
    // Freeing the carried instance touches no dead world.
    ball->instanceFlags |= INSTANCE_FLAG_DESTROYED;
    Room_CountDestroyed();
    harness_.StepFrames(1);
    EXPECT_EQ(Find(100003), nullptr);

    GoTo(kPhysicsRoom);
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->LibraryWorld()->GetBodyCount(), 3);
    CInstance* fresh = Find(100002);
    ASSERT_NE(fresh, nullptr);
    EXPECT_LT(fresh->y, 152.0f) << "back at its start";
    ExpectFollowsBody(fresh, 0.1f);
}

// Without physics instances the world still runs paths, but no instance
// moves by its speed and no collision event fires; paused, paths and
// non-dynamic bodies still move but nothing steps.
TEST_F(PhysicsWorldHarness, PathsRunButNoBuiltInMotionOrCollisionPass) {
    GoTo(kPathRoom);
    ASSERT_NE(PhysicsWorld_Of(Room_Current), nullptr);
    CInstance* mover = Find(100011);
    CInstance* watcher = Find(100012);
    CInstance* platform = Find(100013);
    ASSERT_TRUE(mover && watcher && platform);
    harness_.StepFrames(10);
    // 2 pixels a step along the path, none by speed.
    EXPECT_NEAR(mover->x, 40.0f + 2 * 10, 2.01f);
    EXPECT_EQ(watcher->hspeed, 3.0f);
    EXPECT_EQ(watcher->x, 40.0f);
    EXPECT_EQ(watcher->y, 40.0f);
    EXPECT_EQ(g_collisions, 0) << "the mover passes over the watcher";
    // The static platform's body follows its path.
    EXPECT_NEAR(BodyOf(platform)->GetPosition().x, platform->x * 0.1f, 1e-4);

    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    world->paused = true;
    PhysicsAdapter_TakeSteps();
    const float x = mover->x;
    harness_.StepFrames(10);
    EXPECT_NEAR(mover->x, x + 20, 1e-3);
    EXPECT_NEAR(BodyOf(platform)->GetPosition().x, platform->x * 0.1f, 1e-4);
    EXPECT_TRUE(PhysicsAdapter_TakeSteps().empty());
    world->paused = false;
    harness_.StepFrames(40);
    EXPECT_EQ(g_pathEnds, 2) << "mover and platform reach the end";
    EXPECT_EQ(g_collisions, 0);
}

// Categories: a child with as many pairs as its parent shares its slot; the
// 33rd object needing one gets the message, and its fixture 0 and 0.
TEST_F(PhysicsWorldHarness, CategoriesFollowTheCollisionPairs) {
    CPhysicsWorld* world = PhysicsWorld_Of(Room_Current);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(Object_CollisionPartners(kChild).size(), Object_CollisionPartners(kBox).size());
    const int32_t boxSlot = CPhysicsObject::Of(Find(100002))->categorySlot;
    EXPECT_EQ(world->AssignCategory(kChild), boxSlot);
    EXPECT_EQ(world->CategorySlot(boxSlot).objectIndex, kBox);
    // The floor, box and ball hold three slots; 29 more fill the table.
    for (int32_t k = 0; k < 29; ++k) ASSERT_GE(world->AssignCategory(kFirstLonely + k), 0) << k;
    EXPECT_EQ(world->CategorySlot(31).objectIndex, kFirstLonely + 28);
    EXPECT_EQ(world->CategorySlot(31).category, 1u << 31);
    const std::string message =
        RaisedMessage([] { Room_Current->CreateInstanceAtDepth(50, 50, 0, kFirstLonely + 29); });
    CInstance* late = Room_Current->activeInstances.last;
    EXPECT_EQ(message,
              "Unable to assign a collision category for object obj_lonely29.\nConsider using parenting to reduce "
              "collision overheads where possible.");
    ASSERT_EQ(late->objectIndex, kFirstLonely + 29);
    CPhysicsObject* object = CPhysicsObject::Of(late);
    ASSERT_NE(object, nullptr) << "bound all the same";
    PhysicsFixtureRecord* record = object->FindFixture(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->category, 0u);
    EXPECT_EQ(record->mask, 0u);
    EXPECT_EQ(object->categorySlot, -1);
    harness_.StepFrames(1);
}

}  // namespace
}  // namespace physics_world_harness_tests

namespace physics_world_harness_tests {
namespace {

// Object data the world cannot use is reported as the game's error when the
// room is built, never a crash: a box given anti-clockwise, in the room the
// game goes to after its first.
TEST(PhysicsWorldBadData, AnAntiClockwiseShapeIsReportedWhenTheRoomIsBuilt) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    databuild::ObjectDescription bad = PhysicsObject("obj_bad", 1, {0, 0, 0, 16, 16, 16, 16, 0}, 1);
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    game.objects = std::vector<databuild::ObjectDescription>{bad};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 16, 16)};
    game.rooms = std::vector<databuild::RoomDescription>{Room("rm_first", false, {}),
                                                         Room("rm_bad", true, {Put(100001, 0, 50, 50)})};
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness.Start(options));
    Command_RoomGoto(1);
    harness.StepFrames(3);
    EXPECT_FALSE(harness.Running());
    const int32_t exitCode = harness.Stop();
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
    EXPECT_NE(exitCode, 0) << "the error ends the game";
}

}  // namespace
}  // namespace physics_world_harness_tests
