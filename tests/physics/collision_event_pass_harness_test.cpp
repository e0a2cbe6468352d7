// The collision-event pass as the real runner installs it (no fake
// service), over frames of a databuild game: resting and moving pairs, a
// type with no event of its own, the solid put-back, animated precise masks,
// instances made during the events, a room switch asked for by an event,
// rooms with a physics world, the legacy re-advance and the brute-force
// pairing of managed instances in a rollback game.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/physics/collision_event_pass.h"
#include "runner/physics/path_asset.h"
#include "runner/physics/physics_world.h"
#include "runner/physics/spatial_index.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "tests/room/room_run_support.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"
#include "tests/support/test_paths.h"

namespace collision_event_pass_harness_tests {

namespace {

using roomtest::Record;

enum : int32_t { kMover = 0, kTarget = 1, kWall = 2, kAnimated = 3, kGhost = 4 };
constexpr int32_t kM1 = 100001, kM2 = 100002, kT1 = 100003, kW1 = 100004, kA1 = 100005, kG1 = 100006;

// What one collision event saw: self, other and both positions.
struct Seen {
    int32_t self, other;
    float selfX, otherX;
    bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_seen;
int32_t g_endSteps = 0;
void (*g_onCollision)(CInstance* self, CInstance* other) = nullptr;

void Nothing(CInstance*, CInstance*) {}
void Collided(CInstance* self, CInstance* other) {
    g_seen.push_back(Seen{self->id, other->id, self->x, other->x});
    if (g_onCollision != nullptr) g_onCollision(self, other);
}
void EndStep(CInstance*, CInstance*) { ++g_endSteps; }
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
    {"vnl_Event_collided", reinterpret_cast<CompiledFunction>(Collided), nullptr},
    {"vnl_Event_end_step", reinterpret_cast<CompiledFunction>(EndStep), nullptr},
};
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

constexpr int32_t kCollided = 1, kEndStep = 2;
constexpr int32_t kCollision = 4, kStep = 3, kEndStepSub = 2;

databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->lastInstanceId = kG1;
    const databuild::Sprite square = OpaqueSprite("spr_square", 8, 8);
    databuild::Sprite animated = square;
    animated.name = "spr_animated";
    animated.frames.push_back(animated.frames[0]);
    game.sprites = std::vector<databuild::Sprite>{square, animated};
    databuild::ObjectDescription mover;
    mover.name = "obj_mover";
    mover.spriteWord = 0;
    mover.events = {{kCollision, kMover, kCollided},
                    {kCollision, kTarget, kCollided},
                    {kCollision, kWall, kCollided},
                    {kStep, kEndStepSub, kEndStep}};
    databuild::ObjectDescription target = mover;
    target.name = "obj_target";
    target.events = {};
    databuild::ObjectDescription wall = mover;
    wall.name = "obj_wall";
    wall.solid = true;
    wall.events = {{kCollision, kMover, kCollided}};
    databuild::ObjectDescription anim = mover;
    anim.name = "obj_animated";
    anim.spriteWord = 1;
    anim.events = {{kCollision, kTarget, kCollided}};
    // Managed: kept out of the index while a rollback game runs.
    databuild::ObjectDescription ghost = mover;
    ghost.name = "obj_ghost";
    ghost.managed = true;
    ghost.events = {{kCollision, kTarget, kCollided}};
    game.objects = std::vector<databuild::ObjectDescription>{mover, target, wall, anim, ghost};
    databuild::RoomDescription room;
    room.name = "rm_pass";
    room.instances = {Record(kM1, kMover, 100, 100), Record(kM2, kMover, 200, 100), Record(kT1, kTarget, 300, 100),
                      Record(kW1, kWall, 400, 100), Record(kA1, kAnimated, 500, 100),
                      Record(kG1, kGhost, 600, 100)};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kM1, kM2, kT1, kW1, kA1, kG1};
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

CInstance* I(int32_t id) { return Instance_FindById(id); }

class CollisionEventPass : public ::testing::Test {
protected:
    void SetUp() override {
        Run_ResetServices();
        GameFile_SetDescriptorInit(FillDescriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        ASSERT_TRUE(harness_.Start(options));
        ASSERT_NE(Room_Current, nullptr);
        for (int32_t id : {kM1, kM2, kT1, kW1, kA1, kG1}) ASSERT_NE(I(id), nullptr) << id;
        g_seen.clear();
        g_endSteps = 0;
    }
    void TearDown() override {
        g_onCollision = nullptr;
        g_RollbackState.running = false;
        Sprite_SetInclusiveBBox(false);
        if (harness_.Running()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
    }
    // Places an instance and lets one frame pass with nothing recorded.
    static void Put(int32_t id, float x, float y) { I(id)->SetPosition(x, y); }

    RunnerHarness harness_;
};

TEST_F(CollisionEventPass, RestingOverlapGivesEventsEveryUpdateAndOnlyTheInterestedSideRuns) {
    // The target's type has no collision event: the mover's still runs.
    Put(kT1, 104, 100);
    Put(kM1, 100, 100);
    for (int frame = 1; frame <= 4; ++frame) {
        harness_.StepFrames(1);
        ASSERT_EQ(g_seen.size(), size_t(frame)) << "frame " << frame;
        EXPECT_EQ(g_seen.back(), (Seen{kM1, kT1, 100, 104}));
    }
}

TEST_F(CollisionEventPass, TwoMoversGetOneEventEachPerUpdate) {
    Put(kM2, 104, 100);
    I(kM1)->SetHSpeed(1);
    I(kM2)->SetHSpeed(1);
    for (int frame = 1; frame <= 3; ++frame) {
        g_seen.clear();
        harness_.StepFrames(1);
        ASSERT_EQ(g_seen.size(), 2u) << "frame " << frame;
        EXPECT_EQ(g_seen[0].self, g_seen[1].other);
        EXPECT_EQ(g_seen[0].other, g_seen[1].self);
        EXPECT_NE(g_seen[0].self, g_seen[1].self);
    }
}

TEST_F(CollisionEventPass, ASolidIsPutBackBeforeEitherEventRuns) {
    Put(kW1, 120, 100);
    Put(kM1, 108, 100);
    harness_.StepFrames(1);
    ASSERT_TRUE(g_seen.empty());
    I(kM1)->SetHSpeed(6);  // 114: its box meets the wall's at 120
    harness_.StepFrames(1);
    ASSERT_EQ(g_seen.size(), 2u);
    // Mover first (it moved and was examined), then the wall; both see the
    // mover back at its previous place.
    EXPECT_EQ(g_seen[0], (Seen{kM1, kW1, 108, 120}));
    EXPECT_EQ(g_seen[1], (Seen{kW1, kM1, 120, 108}));
    EXPECT_EQ(I(kM1)->x, 108.0f);
}

// A solid path follower is put back to the place and the path position it
// had before the step, not to the path's start.
TEST_F(CollisionEventPass, APathFollowerIsPutBackToItsPreviousPathPosition) {
    Path_FreeAll();
    const int32_t path = TestPath_AddOpen({{0, 0}, {100, 0}});
    Put(kW1, 120, 100);
    Put(kM1, 100, 100);
    harness_.StepFrames(1);
    // 4 pixels a step along the 100-pixel line, from where the mover stands.
    I(kM1)->StartPath(path, 4, 1, 0, true, 0);
    std::vector<float> xs, positions;
    for (int frame = 1; frame <= 5; ++frame) {
        harness_.StepFrames(1);
        xs.push_back(I(kM1)->x);
        positions.push_back(I(kM1)->pathTimeline->pathPosition);
    }
    Path_FreeAll();
    // It reaches 112; the step to 116 meets the wall at 120 and is undone,
    // every frame after.
    EXPECT_EQ(xs, (std::vector<float>{104, 108, 112, 112, 112}));
    for (size_t k = 3; k < positions.size(); ++k) EXPECT_NEAR(positions[k], 0.12f, 1e-5f) << k;
    ASSERT_FALSE(g_seen.empty());
    EXPECT_EQ(g_seen.front(), (Seen{kM1, kW1, 112, 120}));
}

TEST_F(CollisionEventPass, APreciseMaskOfSeveralFramesStaysOnTheCheckListWhileStill) {
    harness_.StepFrames(2);
    EXPECT_NE(I(kA1)->collisionCheckLink.owner, nullptr);
    EXPECT_EQ(I(kT1)->collisionCheckLink.owner, nullptr);
    EXPECT_EQ(I(kM1)->collisionCheckLink.owner, nullptr);
    // And it still finds a target that comes to rest on it, every update.
    Put(kT1, 504, 100);
    harness_.StepFrames(3);
    int32_t events = 0;
    for (const Seen& s : g_seen) events += s.self == kA1 ? 1 : 0;
    EXPECT_EQ(events, 3);
}

TEST_F(CollisionEventPass, AnInstanceMadeDuringTheEventsWaitsForTheNextPass) {
    Put(kT1, 104, 100);
    static int32_t made = -1;
    made = -1;
    g_onCollision = [](CInstance* self, CInstance*) {
        if (made >= 0 || self->id != kM1) return;
        made = Command_CreateInstanceDepth(kMover, 100, 100, 0, nullptr)->id;
    };
    const int32_t passBefore = Collision_PassNumber();
    harness_.StepFrames(1);
    ASSERT_GE(made, 0);
    EXPECT_EQ(Collision_PassNumber(), passBefore + 1);
    for (const Seen& s : g_seen) EXPECT_NE(s.self, made) << "examined in the pass that made it";
    g_seen.clear();
    harness_.StepFrames(1);
    bool newcomer = false;
    for (const Seen& s : g_seen) newcomer = newcomer || s.self == made || s.other == made;
    EXPECT_TRUE(newcomer);
}

TEST_F(CollisionEventPass, ARoomSwitchAskedForInAnEventSkipsTheRestOfTheUpdate) {
    Put(kT1, 104, 100);
    harness_.StepFrames(1);
    const int32_t endStepsOfOneFrame = g_endSteps;
    ASSERT_GT(endStepsOfOneFrame, 0);
    g_endSteps = 0;
    g_onCollision = [](CInstance*, CInstance*) { g_RunRoom.request = 0; };
    harness_.StepFrames(1);
    EXPECT_EQ(g_endSteps, 0);
}

TEST_F(CollisionEventPass, ARoomWithAPhysicsWorldRunsNoPass) {
    Put(kT1, 104, 100);
    Room_Current->physicsWorld = std::make_unique<CPhysicsWorld>(0.1f, 60);
    const int32_t before = Collision_PassNumber();
    Collision_EventPass();
    EXPECT_EQ(Collision_PassNumber(), before);
    EXPECT_TRUE(g_seen.empty());
    Room_Current->physicsWorld.reset();
    Collision_EventPass();
    EXPECT_EQ(g_seen, (std::vector<Seen>{{kM1, kT1, 100, 104}}));
}

TEST_F(CollisionEventPass, LegacyModeReAdvancesSolidPairsAfterTheirEvents) {
    // The mover runs into the solid wall; its event turns it round. The
    // legacy mode moves both on by their speeds at once (the wall stays) and
    // puts them back only when they still overlap.
    struct Case {
        bool legacy;
        bool turns;
        float x;
    };
    for (const Case c : {Case{false, true, 108}, Case{true, true, 102}, Case{true, false, 108}}) {
        Sprite_SetInclusiveBBox(c.legacy);
        g_seen.clear();
        I(kM1)->SetHSpeed(0);
        Put(kW1, 120, 100);
        Put(kM1, 108, 100);
        harness_.StepFrames(1);
        g_onCollision = nullptr;
        if (c.turns) {
            g_onCollision = [](CInstance* self, CInstance*) {
                if (self->id == kM1) self->SetHSpeed(-6);
            };
        }
        I(kM1)->SetHSpeed(6);
        harness_.StepFrames(1);
        g_onCollision = nullptr;
        EXPECT_EQ(g_seen.size(), 2u) << c.legacy << c.turns;
        EXPECT_FLOAT_EQ(I(kM1)->x, c.x) << "legacy " << c.legacy << " turns " << c.turns;
    }
    Sprite_SetInclusiveBBox(false);
}

TEST_F(CollisionEventPass, ManagedInstancesArePairedByBruteForceWhileARollbackGameRuns) {
    g_RollbackState.running = true;
    SpatialTree_ExcludeManaged();
    Put(kG1, 304, 100);
    Put(kT1, 300, 100);
    for (int pass = 1; pass <= 2; ++pass) {
        g_seen.clear();
        Collision_EventPass();
        EXPECT_EQ(g_seen, (std::vector<Seen>{{kG1, kT1, 304, 300}})) << "pass " << pass;
    }
    g_RollbackState.running = false;
    SpatialTree_IncludeManaged();
}

}  // namespace

}  // namespace collision_event_pass_harness_tests
