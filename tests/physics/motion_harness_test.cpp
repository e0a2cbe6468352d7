// The motion pass in the running runner (in-process harness, the runner's own
// services): a falling instance follows gravity and friction frame by frame,
// path followers receive the end-of-path event by their end action, an
// instance made during the pass gets no end-of-path event in it, and the
// outside-room and boundary events follow real bounding boxes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/physics/path_asset.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tests/support/one_room_game.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace motion_harness_tests {

namespace {

enum : int32_t { kFaller = 0, kRestarter = 1, kStopper = 2, kLate = 3 };

int32_t g_path = -1;
int32_t g_frame = 0;
std::vector<float> g_fallerY;
std::vector<int32_t> g_restartEnds, g_stopEnds, g_lateEnds;
int32_t g_lateMadeAt = -1;

void FallerCreate(CInstance* self, CInstance*) {
    self->gravity = 0.5f;
    self->gravityDirection = 270.0f;
    self->friction = 0.1f;
}
void FallerStep(CInstance* self, CInstance*) {
    ++g_frame;
    g_fallerY.push_back(self->y);
}
// Path followers: 25 pixels a step along a 100-pixel line.
void RestarterCreate(CInstance* self, CInstance*) { self->StartPath(g_path, 25, 1, 0, false, 1); }
void StopperCreate(CInstance* self, CInstance*) { self->StartPath(g_path, 25, 1, 0, false, 0); }
void LateCreate(CInstance* self, CInstance*) { self->StartPath(g_path, 100, 1, 0, false, 0); }
void RestarterEnd(CInstance*, CInstance*) { g_restartEnds.push_back(g_frame); }
// The stopper's end makes a follower that reaches its end in one step.
void StopperEnd(CInstance*, CInstance*) {
    g_stopEnds.push_back(g_frame);
    g_lateMadeAt = g_frame;
    Command_CreateInstanceDepth(kLate, 0, 0, 0, nullptr);
}
void LateEnd(CInstance*, CInstance*) { g_lateEnds.push_back(g_frame); }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_faller_create", reinterpret_cast<CompiledFunction>(FallerCreate), nullptr},
    {"vnl_Event_faller_step", reinterpret_cast<CompiledFunction>(FallerStep), nullptr},
    {"vnl_Event_restarter_create", reinterpret_cast<CompiledFunction>(RestarterCreate), nullptr},
    {"vnl_Event_restarter_end", reinterpret_cast<CompiledFunction>(RestarterEnd), nullptr},
    {"vnl_Event_stopper_create", reinterpret_cast<CompiledFunction>(StopperCreate), nullptr},
    {"vnl_Event_stopper_end", reinterpret_cast<CompiledFunction>(StopperEnd), nullptr},
    {"vnl_Event_late_create", reinterpret_cast<CompiledFunction>(LateCreate), nullptr},
    {"vnl_Event_late_end", reinterpret_cast<CompiledFunction>(LateEnd), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::Description Game() {
    databuild::ObjectDescription faller, restarter, stopper, late;
    faller.name = "obj_faller";
    faller.events = {{0, 0, 0}, {3, 0, 1}};
    restarter.name = "obj_restarter";
    restarter.events = {{0, 0, 2}, {7, 8, 3}};
    stopper.name = "obj_stopper";
    stopper.events = {{0, 0, 4}, {7, 8, 5}};
    late.name = "obj_late";
    late.events = {{0, 0, 6}, {7, 8, 7}};
    databuild::Description game = OneRoomGame({faller, restarter, stopper});
    game.objects->push_back(late);
    databuild::PathDescription line;
    line.name = "pth_line";
    line.points = {{0, 0, 100}, {100, 0, 100}};
    game.paths = {line};
    return game;
}

TEST(MotionHarness, GravityPathsAndTheEndOfPathEvent) {
    g_frame = 0;
    g_fallerY.clear();
    g_restartEnds.clear();
    g_stopEnds.clear();
    g_lateEnds.clear();
    g_lateMadeAt = -1;
    // The followers' path comes with the game data, as path 0.
    g_path = 0;
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(120);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
    Path_FreeAll();

    // Friction (0.1) comes off the speed before gravity (0.5) is added, so
    // after pass n the speed is 0.5 + 0.4 (n - 1) and y = 0.5 n + 0.2 n (n - 1);
    // the step event of frame k sees k - 1 passes.
    ASSERT_EQ(g_fallerY.size(), 120u);
    for (size_t k = 1; k <= g_fallerY.size(); ++k) {
        const double n = double(k - 1), expected = 0.5 * n + 0.2 * n * (n - 1);
        EXPECT_NEAR(g_fallerY[k - 1], expected, 1e-4 * expected + 1e-3) << "frame " << k;
    }
    // Four steps to an end; restart keeps going, stop ends once.
    ASSERT_GE(g_restartEnds.size(), 3u);
    EXPECT_EQ(g_restartEnds[0], 4);
    EXPECT_EQ(g_restartEnds[1], 8);
    EXPECT_EQ(g_restartEnds[2], 12);
    EXPECT_EQ(g_stopEnds, std::vector<int32_t>{4});
    // The follower made during the pass gets no end-of-path event in it, and
    // its one step to the end gives the event in the next frame's pass.
    EXPECT_EQ(g_lateMadeAt, 4);
    EXPECT_EQ(g_lateEnds, std::vector<int32_t>{5});
}

// Outside-room and boundary events from real boxes: a leaver with an 8 x 8
// sprite (origin 0) from x 300 and a dot without one from x 310, both 4
// pixels a step to the right in a 320 x 240 room.
std::vector<int32_t> g_leaverOut, g_leaverBoundary, g_dotOut;
int32_t g_counted = 0;
void CounterStep(CInstance*, CInstance*) { ++g_counted; }
void MoverCreate(CInstance* self, CInstance*) { self->SetHSpeed(4); }
void LeaverOut(CInstance*, CInstance*) { g_leaverOut.push_back(g_counted); }
void LeaverBoundary(CInstance*, CInstance*) { g_leaverBoundary.push_back(g_counted); }
void DotOut(CInstance*, CInstance*) { g_dotOut.push_back(g_counted); }

ScriptTableRecord g_outsideScripts[] = {
    {"vnl_Event_counter_step", reinterpret_cast<CompiledFunction>(CounterStep), nullptr},
    {"vnl_Event_mover_create", reinterpret_cast<CompiledFunction>(MoverCreate), nullptr},
    {"vnl_Event_leaver_out", reinterpret_cast<CompiledFunction>(LeaverOut), nullptr},
    {"vnl_Event_leaver_boundary", reinterpret_cast<CompiledFunction>(LeaverBoundary), nullptr},
    {"vnl_Event_dot_out", reinterpret_cast<CompiledFunction>(DotOut), nullptr},
};

void OutsideDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_outsideScripts));
    d->scriptTable = g_outsideScripts;
}

TEST(MotionHarness, OutsideRoomEventsFollowRealBoxes) {
    g_leaverOut.clear();
    g_leaverBoundary.clear();
    g_dotOut.clear();
    g_counted = 0;
    databuild::ObjectDescription counter, leaver, dot;
    counter.name = "obj_counter";
    counter.events = {{3, 0, 0}};
    leaver.name = "obj_leaver";
    leaver.spriteWord = 0;
    leaver.events = {{0, 0, 1}, {7, 0, 2}, {7, 1, 3}};
    dot.name = "obj_dot";
    dot.events = {{0, 0, 1}, {7, 0, 4}};
    databuild::Description game = OneRoomGame({counter, leaver, dot});
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.width = 320;
    room.height = 240;
    room.instances[1].x = 300;
    room.instances[1].y = 100;
    room.instances[2].x = 310;
    room.instances[2].y = 100;

    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(OutsideDescriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(9);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    // Pass n puts the leaver at 300 + 4n: its box crosses the right edge
    // from x 316 (n 4) and lies wholly past it from 324 (n 6); the outside
    // event fires once per exit, the boundary event every frame.
    EXPECT_EQ(g_leaverOut, std::vector<int32_t>{6});
    EXPECT_EQ(g_leaverBoundary, (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
    // Without a sprite the position counts: 322 after pass 3.
    EXPECT_EQ(g_dotOut, std::vector<int32_t>{3});
}

}  // namespace

}  // namespace motion_harness_tests
