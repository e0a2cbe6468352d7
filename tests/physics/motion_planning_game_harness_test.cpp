// The planners in the real runner's start-up (harness, null graphics device,
// no fake service): a databuild room with a wall of solid blocks, and game
// code written with the authoring layer. Walkers on rows across the wall
// call the step forms every step; a pathfinder plans its way with
// mp_potential_path in its create event and follows it with path_start.
// Their places per frame are checked against the wall and the goal.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/physics/path_asset.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/room/room_run_support.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace motion_planning_game_harness_tests {

// In this namespace: the folder's files are compiled together, and another
// declares path_add and path_start at file scope.
VNL_FUNC(mp_potential_step);
VNL_FUNC(mp_linear_step);
VNL_FUNC(mp_linear_step_object);
VNL_FUNC(mp_potential_step_object);
VNL_FUNC(mp_potential_path);
VNL_FUNC(path_add);
VNL_FUNC(path_start);

namespace {

enum : int32_t { kWall = 0, kMarker, kPotential, kLinear, kPathfinder, kLinearObject, kPotentialObject };

// The wall: 16 x 16 blocks at x 160 from y 40 down to 232.
constexpr float kWallLeft = 160, kWallRight = 176, kWallTop = 40, kWallBottom = 232;
constexpr int32_t kBlocks = 12;
constexpr float kStartX = 64, kGoalX = 272, kStep = 4;
// Each walker's row (its start and goal y), by object.
const std::map<int32_t, float> kRow = {
    {kPotential, 120}, {kLinear, 104}, {kPathfinder, 136}, {kLinearObject, 88}, {kPotentialObject, 152}};

struct Place {
    float x, y;
};
std::map<int32_t, std::vector<Place>> g_places;
double g_planned = -1;
int32_t g_path = -1;

float RowOf(const CInstance* self) { return kRow.at(self->objectIndex); }

void PotentialStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_potential_Step_0", self, other);
    vnl::Call(f, vnl_fn_mp_potential_step, kGoalX, RowOf(self), kStep, false);
}
void LinearStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_linear_Step_0", self, other);
    vnl::Call(f, vnl_fn_mp_linear_step, kGoalX, RowOf(self), kStep, false);
}
// Through the wall: only the marker, far away, counts.
void LinearObjectStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_linear_object_Step_0", self, other);
    vnl::Call(f, vnl_fn_mp_linear_step_object, kGoalX, RowOf(self), kStep, kMarker);
}
void PotentialObjectStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_potential_object_Step_0", self, other);
    vnl::Call(f, vnl_fn_mp_potential_step_object, kGoalX, RowOf(self), kStep, kWall);
}
void PathfinderCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_pathfinder_Create_0", self, other);
    const vnl::Value path = vnl::Call(f, vnl_fn_path_add);
    g_path = path.Int();
    g_planned = vnl::Call(f, vnl_fn_mp_potential_path, path, kGoalX, RowOf(self), kStep, 4, false).Real();
    vnl::Call(f, vnl_fn_path_start, path, kStep, 0, true);
}
void Record(CInstance* self, CInstance*) { g_places[self->objectIndex].push_back({self->x, self->y}); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_potential_Step_0", reinterpret_cast<CompiledFunction>(PotentialStep), nullptr},
    {"vnl_Object_obj_linear_Step_0", reinterpret_cast<CompiledFunction>(LinearStep), nullptr},
    {"vnl_Object_obj_linear_object_Step_0", reinterpret_cast<CompiledFunction>(LinearObjectStep), nullptr},
    {"vnl_Object_obj_potential_object_Step_0", reinterpret_cast<CompiledFunction>(PotentialObjectStep), nullptr},
    {"vnl_Object_obj_pathfinder_Create_0", reinterpret_cast<CompiledFunction>(PathfinderCreate), nullptr},
    {"vnl_Object_all_Step_2", reinterpret_cast<CompiledFunction>(Record), nullptr},
};
constexpr int32_t kRecordCode = 5;

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

void Quiet(const char*) {}

databuild::ObjectDescription Object(const char* name, uint32_t sprite, std::vector<databuild::ObjectEvent> events) {
    databuild::ObjectDescription o;
    o.name = name;
    o.spriteWord = sprite;
    o.events = std::move(events);
    return o;
}

databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_block", 16, 16), OpaqueSprite("spr_mover", 8, 8)};
    databuild::ObjectDescription wall = Object("obj_wall", 0, {});
    wall.solid = true;
    const databuild::ObjectEvent record{3, 2, kRecordCode};
    game.objects = std::vector<databuild::ObjectDescription>{
        wall,
        Object("obj_marker", 0, {}),
        Object("obj_potential", 1, {{3, 0, 0}, record}),
        Object("obj_linear", 1, {{3, 0, 1}, record}),
        Object("obj_pathfinder", 1, {{0, 0, 4}, record}),
        Object("obj_linear_object", 1, {{3, 0, 2}, record}),
        Object("obj_potential_object", 1, {{3, 0, 3}, record}),
    };
    databuild::RoomDescription room;
    room.name = "rm_wall";
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    int32_t id = 100001;
    auto add = [&](int32_t object, float x, float y) {
        room.instances.push_back(roomtest::Record(id, object, int32_t(x), int32_t(y)));
        layer.instances.push_back(id++);
    };
    for (int32_t i = 0; i < kBlocks; ++i) add(kWall, kWallLeft, kWallTop + 16 * float(i));
    add(kMarker, 400, 400);
    for (const auto& [object, row] : kRow) add(object, kStartX, row);
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// Whether an 8 x 8 mover at (x, y) overlaps the wall (by more than half a
// pixel: standing against it is no touch).
bool InWall(const Place& p) {
    return p.x + 8 > kWallLeft + 0.5f && p.x < kWallRight - 0.5f && p.y + 8 > kWallTop + 0.5f &&
           p.y < kWallBottom - 0.5f;
}
bool EverInWall(const std::vector<Place>& places) {
    for (const Place& p : places) {
        if (InWall(p)) return true;
    }
    return false;
}

}  // namespace

TEST(MotionPlanningGame, WalkersGoAroundTheWallOrStopAtItAndAPlannedPathIsFollowed) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_places.clear();
    g_planned = -1;
    g_path = -1;
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    options.nullGraphics = true;
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(300);
    std::vector<Place> planned;
    if (const PathAsset* path = Path_Find(g_path)) {
        for (int32_t i = 0; i < path->GetNumber(); ++i) planned.push_back({path->GetPoint(i).x, path->GetPoint(i).y});
    }
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    for (const auto& [object, row] : kRow) {
        SCOPED_TRACE(object);
        ASSERT_EQ(g_places[object].size(), 300u);
        const Place last = g_places[object].back();
        if (object == kLinear) {
            // Straight at the goal until the wall is in the way, then no further.
            EXPECT_LE(last.x + 8, kWallLeft + 0.5f);
            EXPECT_GT(last.x + 8, kWallLeft - kStep);
            EXPECT_FLOAT_EQ(last.y, row);
            EXPECT_FALSE(EverInWall(g_places[object]));
            continue;
        }
        EXPECT_FLOAT_EQ(last.x, kGoalX);
        EXPECT_FLOAT_EQ(last.y, row);
        // The object form that names only the marker goes through the wall;
        // every other walker keeps out of it.
        EXPECT_EQ(EverInWall(g_places[object]), object == kLinearObject);
    }
    // The potential walker left its row to get round.
    float furthest = 0;
    for (const Place& p : g_places[kPotential]) furthest = std::fmax(furthest, std::fabs(p.y - kRow.at(kPotential)));
    EXPECT_GT(furthest, 16);

    // The planned path: from the start round the wall to the goal, its
    // points clear of the wall; the walk it led to ended at the goal.
    EXPECT_EQ(g_planned, 1);
    ASSERT_GE(planned.size(), 3u);
    EXPECT_FLOAT_EQ(planned.front().x, kStartX);
    EXPECT_FLOAT_EQ(planned.back().x, kGoalX);
    EXPECT_FLOAT_EQ(planned.back().y, kRow.at(kPathfinder));
    EXPECT_FALSE(EverInWall(planned));
}

}  // namespace motion_planning_game_harness_tests
