// Paths and motion-planning grids in the real runner's start-up (harness,
// null graphics device, no fake service): game code written with the
// authoring layer builds a path with path_add and path_add_point and starts
// an instance on it, routes another around blocked cells with mp_grid_*,
// and draws a path of the game data found by asset_get_index; positions per
// frame, the end-of-path events and the drawn vertices are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/null/null_gfx.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/gfx_globals.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

VNL_FUNC(path_add);
VNL_FUNC(path_add_point);
VNL_FUNC(path_set_closed);
VNL_FUNC(path_start);
VNL_FUNC(path_get_length);
VNL_FUNC(mp_grid_create);
VNL_FUNC(mp_grid_add_cell);
VNL_FUNC(mp_grid_path);
VNL_FUNC(mp_grid_destroy);
VNL_FUNC(asset_get_index);
VNL_FUNC(draw_path);

namespace path_harness_tests {

namespace {

struct Sample {
    float x, y;
};

int32_t g_frame = 0;
std::vector<Sample> g_walker, g_router;
std::vector<int32_t> g_walkerEnds, g_routerEnds;
double g_routeFound = -1, g_routeLength = -1;
int32_t g_drawnPath = -2;

// A path of two points, 40 pixels long, followed at 10 pixels a step from
// its start (absolute), stopping at its end.
void WalkerCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_walker_Create_0", self, other);
    const vnl::Value path = vnl::Call(f, vnl_fn_path_add);
    vnl::Call(f, vnl_fn_path_set_closed, path, false);
    vnl::Call(f, vnl_fn_path_add_point, path, 0, 0, 100);
    vnl::Call(f, vnl_fn_path_add_point, path, 40, 0, 100);
    vnl::Call(f, vnl_fn_path_start, path, 10, 0, true);
}

// A 5 x 5 grid of 16-pixel cells whose column 1 is blocked in rows 0 to 2:
// the way from cell (0, 0) to cell (2, 0) goes down, across row 3 and up.
void RouterCreate(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_router_Create_0", self, other);
    const vnl::Value grid = vnl::Call(f, vnl_fn_mp_grid_create, 0, 0, 5, 5, 16, 16);
    for (int32_t row = 0; row < 3; ++row) vnl::Call(f, vnl_fn_mp_grid_add_cell, grid, 1, row);
    const vnl::Value path = vnl::Call(f, vnl_fn_path_add);
    g_routeFound = vnl::Call(f, vnl_fn_mp_grid_path, grid, path, 8, 8, 40, 8, false).Real();
    g_routeLength = vnl::Call(f, vnl_fn_path_get_length, path).Real();
    vnl::Call(f, vnl_fn_path_start, path, 8, 0, true);
    vnl::Call(f, vnl_fn_mp_grid_destroy, grid);
}

void Record(std::vector<Sample>& samples, CInstance* self) { samples.push_back({self->x, self->y}); }
void WalkerEndStep(CInstance* self, CInstance*) {
    ++g_frame;
    Record(g_walker, self);
}
void RouterEndStep(CInstance* self, CInstance*) { Record(g_router, self); }
void WalkerPathEnd(CInstance*, CInstance*) { g_walkerEnds.push_back(g_frame + 1); }
void RouterPathEnd(CInstance*, CInstance*) { g_routerEnds.push_back(g_frame + 1); }

// Draws the game data's path at its own place.
void DrawerDraw(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_drawer_Draw_0", self, other);
    const vnl::Value path = vnl::Call(f, vnl_fn_asset_get_index, "pth_data");
    g_drawnPath = path.Int();
    vnl::Call(f, vnl_fn_draw_path, path, 0, 0, true);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_walker_Create_0", reinterpret_cast<CompiledFunction>(WalkerCreate), nullptr},
    {"vnl_Object_obj_walker_Step_2", reinterpret_cast<CompiledFunction>(WalkerEndStep), nullptr},
    {"vnl_Object_obj_walker_Other_8", reinterpret_cast<CompiledFunction>(WalkerPathEnd), nullptr},
    {"vnl_Object_obj_router_Create_0", reinterpret_cast<CompiledFunction>(RouterCreate), nullptr},
    {"vnl_Object_obj_router_Step_2", reinterpret_cast<CompiledFunction>(RouterEndStep), nullptr},
    {"vnl_Object_obj_router_Other_8", reinterpret_cast<CompiledFunction>(RouterPathEnd), nullptr},
    {"vnl_Object_obj_drawer_Draw_0", reinterpret_cast<CompiledFunction>(DrawerDraw), nullptr},
};

void Descriptor(GameDescriptor* d) { *d = *GameDescriptor_Init(g_scripts, int32_t(std::size(g_scripts))); }

void Quiet(const char*) {}

// The point at distance d along a polyline.
Sample Along(const std::vector<Sample>& points, float d) {
    for (size_t i = 1; i < points.size(); ++i) {
        const float dx = points[i].x - points[i - 1].x, dy = points[i].y - points[i - 1].y;
        const float leg = std::sqrt(dx * dx + dy * dy);
        if (d <= leg) return {points[i - 1].x + dx * d / leg, points[i - 1].y + dy * d / leg};
        d -= leg;
    }
    return points.back();
}

databuild::Description Game() {
    databuild::ObjectDescription walker, router, drawer;
    walker.name = "obj_walker";
    walker.events = {{0, 0, 0}, {3, 2, 1}, {7, 8, 2}};
    router.name = "obj_router";
    router.events = {{0, 0, 3}, {3, 2, 4}, {7, 8, 5}};
    drawer.name = "obj_drawer";
    drawer.events = {{8, 0, 6}};
    databuild::Description game = OneRoomGame({walker, router, drawer});
    databuild::PathDescription data;
    data.name = "pth_data";
    data.points = {{0, 0, 100}, {16, 0, 100}};
    databuild::PathDescription unused;
    unused.present = false;
    game.paths = {unused, data};
    return game;
}

}  // namespace

TEST(PathHarness, GameCodeFollowsMadeAndPlannedPathsAndDrawsADataPath) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    g_frame = 0;
    g_walker.clear();
    g_router.clear();
    g_walkerEnds.clear();
    g_routerEnds.clear();
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    options.nullGraphics = true;
    ASSERT_TRUE(harness.Start(options));
    auto* device = dynamic_cast<NullGfxDevice*>(g_pDevice);
    ASSERT_NE(device, nullptr);
    device->ClearRecord();
    harness.StepFrames(1);
    // The data path, 16 pixels long, drawn as four vertices at x 0, 4, 8, 12.
    std::vector<std::vector<float>> strips;
    for (const NullGfxDraw& d : device->Draws()) {
        if (d.topology != GfxPrimitiveTopology::LineStrip || d.stride != 16) continue;
        std::vector<float> xs;
        for (size_t at = 0; at + 16 <= d.vertices.size(); at += 16) {
            float x = 0;
            std::memcpy(&x, d.vertices.data() + at, 4);
            xs.push_back(x);
        }
        strips.push_back(xs);
    }
    harness.StepFrames(19);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    EXPECT_EQ(g_drawnPath, 1);
    ASSERT_EQ(strips.size(), 1u);
    EXPECT_EQ(strips[0], (std::vector<float>{0, 4, 8, 12}));

    // The walker: 10 pixels a frame, stopping at x 40 on frame 4.
    ASSERT_GE(g_walker.size(), 6u);
    for (size_t frame = 1; frame <= 6; ++frame) {
        EXPECT_FLOAT_EQ(g_walker[frame - 1].x, std::fmin(10.0f * float(frame), 40.0f)) << frame;
        EXPECT_FLOAT_EQ(g_walker[frame - 1].y, 0.0f) << frame;
    }
    EXPECT_EQ(g_walkerEnds, std::vector<int32_t>{4});

    // The router: start, the centres of the cells around the wall, goal; 8
    // pixels a frame along its 128 pixels, ending on frame 16.
    EXPECT_EQ(g_routeFound, 1.0);
    EXPECT_EQ(g_routeLength, 128.0);
    const std::vector<Sample> route = {{8, 8},   {8, 24},  {8, 40},  {8, 56}, {24, 56},
                                       {40, 56}, {40, 40}, {40, 24}, {40, 8}};
    ASSERT_GE(g_router.size(), 18u);
    for (size_t frame = 1; frame <= 18; ++frame) {
        const Sample want = Along(route, std::fmin(8.0f * float(frame), 128.0f));
        EXPECT_NEAR(g_router[frame - 1].x, want.x, 1e-3) << frame;
        EXPECT_NEAR(g_router[frame - 1].y, want.y, 1e-3) << frame;
    }
    EXPECT_EQ(g_routerEnds, std::vector<int32_t>{16});
}

}  // namespace path_harness_tests
