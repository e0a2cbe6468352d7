// Collision built-ins that walk instances while a candidate's box test poses
// its skeleton, in the real runner: the pose's Other 59 event runs game code
// that makes many instances and calls the same kind of built-in again, or
// destroys the grid being filled. The outer walk answers for the instances
// it started with, each once, and nothing is used after it went
// (AddressSanitizer watches).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/physics/motion_grid.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/sprite/skeleton_sprite_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

namespace skeleton_collision_harness_tests {
namespace {

constexpr int32_t kSkeletonId = 100001;
constexpr int32_t kBlockObject = 1;
// Enough new instances to outgrow any list the outer walk holds.
constexpr int32_t kMade = 64;

// What Other 59 does: nothing; make instances far away and deactivate an
// empty region; make instances inside the query rectangle around a nested
// query; or destroy the motion grid.
enum class InEvent { Nothing, MakeAndDeactivateRegion, MakeAndQuery, DestroyGrid };
InEvent g_inEvent = InEvent::Nothing;
int32_t g_events = 0;
int32_t g_grid = -1;
std::vector<int32_t> g_made;

// A built-in called for its effect, its result released.
void Call(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_MakeReal(n));
    RValue result = CallReleasing(name, std::move(args), self);
    RValue_Free(&result);
}

double Number(const char* name, std::vector<double> numbers, CInstance* self = nullptr) {
    std::vector<RValue> args;
    for (double n : numbers) args.push_back(RValue_MakeReal(n));
    return CallNumber(name, std::move(args), self);
}

// count instances of the block object from (x, y), step apart; their ids.
std::vector<int32_t> MakeBlocks(double x, double y, int32_t count, double step) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < count; ++i) {
        ids.push_back(int32_t(Number("instance_create_depth", {x + step * i, y, 0, kBlockObject})));
    }
    return ids;
}

void Append(std::vector<int32_t> ids) { g_made.insert(g_made.end(), ids.begin(), ids.end()); }

void AnimationEvent(CInstance*, CInstance*) {
    ++g_events;
    switch (g_inEvent) {
        case InEvent::Nothing:
            break;
        case InEvent::MakeAndDeactivateRegion:
            Append(MakeBlocks(5000, 5000, kMade, 1));
            Call("instance_deactivate_region", {-9000, -9000, 10, 10, 1, 0});
            break;
        case InEvent::MakeAndQuery:
            Append(MakeBlocks(300, 300, kMade / 2, 1));
            Call("collision_rectangle", {-9000, -9000, 9000, 9000, -3, 0, 0});
            Append(MakeBlocks(300, 320, kMade / 2, 1));
            break;
        case InEvent::DestroyGrid:
            Call("mp_grid_destroy", {double(g_grid)});
            break;
    }
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_skel_Other_59", reinterpret_cast<CompiledFunction>(AnimationEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription skel;
    skel.name = "obj_skel";
    skel.events = {{7, 59, 0}};
    databuild::ObjectDescription block;
    block.name = "obj_block";
    block.spriteWord = 0;
    databuild::Description game = OneRoomGame({skel, block});
    game.header->gameSpeed = 30;
    game.header->lastInstanceId = 100002;
    databuild::Sprite sprite;
    sprite.name = "spr_block";
    sprite.frames = {SolidImage(8, 8, 200, 10, 10)};
    game.sprites = std::vector<databuild::Sprite>{sprite};
    return game;
}

// The runner on the game, the instance given the figure sprite, held still
// at frame 10 and posed there; stopped when the test ends.
struct CollisionRun {
    ConsoleTextHook previous = Console_SetStdoutSink([](const char*) {});
    RunnerHarness harness;
    bool started = false;
    CollisionRun() {
        g_inEvent = InEvent::Nothing;
        g_events = 0;
        g_grid = -1;
        g_made.clear();
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        started = harness.Start(options);
        if (!started) return;
        CInstance* instance = Skeleton();
        if (instance == nullptr) {
            started = false;
            return;
        }
        instance->SetSpriteIndex(skeleton_sprite_fixture::AddFigureSprite("spr_figure"));
        instance->imageSpeed = 0;
        instance->imageIndex = 10;
        started = harness.StepFrames(2) == 2 && g_events == 0;
    }
    ~CollisionRun() {
        if (harness.Started()) {
            EXPECT_EQ(harness.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous);
    }
    static CInstance* Skeleton() { return Instance_FindById(kSkeletonId); }
    // The next collision pose passes the "step" key (frame 15): Other 59.
    static void ArmEvent(InEvent what) {
        g_inEvent = what;
        Skeleton()->imageIndex = 16;
    }
};

bool Deactivated(int32_t id) {
    const CInstance* instance = Instance_FindById(id);
    return instance != nullptr && (instance->instanceFlags & INSTANCE_FLAG_DEACTIVATED) != 0;
}

// instance_deactivate_region walks its collected list of the active
// instances; the skeleton's box test makes instances and calls the region
// built-in again, which collects its own list.
TEST(SkeletonCollisionHarness, DeactivateRegionKeepsItsOwnListWhileAPoseRunsTheRegionCallAgain) {
    CollisionRun run;
    ASSERT_TRUE(run.started);
    const std::vector<int32_t> inside = MakeBlocks(600, 600, 4, 10);
    CInstance* caller = Instance_FindById(inside[0]);
    ASSERT_NE(caller, nullptr);
    CollisionRun::ArmEvent(InEvent::MakeAndDeactivateRegion);
    Call("instance_deactivate_region", {500, 500, 400, 400, 1, 0}, caller);
    EXPECT_EQ(g_events, 1);
    ASSERT_EQ(g_made.size(), size_t(kMade));
    for (int32_t id : inside) EXPECT_TRUE(Deactivated(id)) << id << " lies in the region";
    for (int32_t id : g_made) EXPECT_FALSE(Deactivated(id)) << id << " was made far from both regions";
    EXPECT_FALSE(Deactivated(kSkeletonId));
    EXPECT_FALSE(Deactivated(100002));
    ASSERT_EQ(run.harness.StepFrames(2), 2);
}

// collision_rectangle_list over every instance searches the index; the
// skeleton's box test makes instances inside the rectangle on both sides of
// a nested query. The list holds the instances there when the call began,
// each once.
TEST(SkeletonCollisionHarness, RectangleListAnswersEachInstanceOnceWhileAPoseMakesInstancesAndQueries) {
    CollisionRun run;
    ASSERT_TRUE(run.started);
    std::vector<int32_t> before = MakeBlocks(200, 200, 40, 10);
    before.push_back(kSkeletonId);
    before.push_back(100002);
    const double list = Number("ds_list_create", {});
    CollisionRun::ArmEvent(InEvent::MakeAndQuery);
    CInstance* caller = Instance_FindById(100002);
    const double count = Number("collision_rectangle_list", {-9000, -9000, 9000, 9000, -3, 0, 0, list, 0}, caller);
    EXPECT_EQ(g_events, 1);
    ASSERT_EQ(g_made.size(), size_t(kMade));
    std::vector<int32_t> found;
    const int32_t size = int32_t(Number("ds_list_size", {list}));
    for (int32_t i = 0; i < size; ++i) found.push_back(int32_t(Number("ds_list_find_value", {list, double(i)})));
    EXPECT_EQ(count, double(size));
    std::vector<int32_t> sortedFound = found, sortedBefore = before;
    std::sort(sortedFound.begin(), sortedFound.end());
    std::sort(sortedBefore.begin(), sortedBefore.end());
    EXPECT_EQ(std::adjacent_find(sortedFound.begin(), sortedFound.end()), sortedFound.end()) << "an instance twice";
    EXPECT_EQ(sortedFound, sortedBefore) << "the instances there when the call began";
    // Later queries see the made instances.
    EXPECT_EQ(Number("collision_rectangle_list", {-9000, -9000, 9000, 9000, -3, 0, 0, list, 0}, caller),
              double(before.size() + g_made.size()));
    ASSERT_EQ(run.harness.StepFrames(2), 2);
}

// mp_grid_add_instances fills the grid the skeleton's pose destroys.
TEST(SkeletonCollisionHarness, GridAddInstancesStopsWhenAPoseDestroysTheGrid) {
    for (const bool precise : {false, true}) {
        CollisionRun run;
        ASSERT_TRUE(run.started);
        g_grid = int32_t(Number("mp_grid_create", {-320, -320, 40, 40, 16, 16}));
        ASSERT_GE(g_grid, 0);
        CollisionRun::ArmEvent(InEvent::DestroyGrid);
        Call("mp_grid_add_instances", {double(g_grid), -3, precise ? 1.0 : 0.0}, Instance_FindById(100002));
        EXPECT_EQ(g_events, 1) << precise;
        EXPECT_EQ(MPGrid_Find(g_grid), nullptr) << precise;
        ASSERT_EQ(run.harness.StepFrames(2), 2);
    }
}

}  // namespace
}  // namespace skeleton_collision_harness_tests
