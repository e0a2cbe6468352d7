// The motion pass in the running runner (in-process harness, the runner's own
// services): a falling instance follows gravity frame by frame, path
// followers receive the end-of-path event by their end action, and an
// instance made during the pass gets no end-of-path event in it.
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
#include "tools/databuild/databuild.h"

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
    return game;
}

TEST(MotionHarness, GravityPathsAndTheEndOfPathEvent) {
    g_frame = 0;
    g_fallerY.clear();
    g_restartEnds.clear();
    g_stopEnds.clear();
    g_lateEnds.clear();
    g_lateMadeAt = -1;
    Path_FreeAll();
    g_path = Path_Add(std::make_unique<PathAsset>(std::vector<PathPoint>{{0, 0}, {100, 0}}));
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

    // The step event of frame k sees k - 1 motion passes: y = 0.5 (k - 1) k / 2.
    ASSERT_EQ(g_fallerY.size(), 120u);
    for (size_t k = 1; k <= g_fallerY.size(); ++k) {
        EXPECT_FLOAT_EQ(g_fallerY[k - 1], 0.25f * float(k - 1) * float(k)) << "frame " << k;
    }
    // Four steps to an end; restart keeps going, stop ends once.
    ASSERT_GE(g_restartEnds.size(), 3u);
    EXPECT_EQ(g_restartEnds[0], 4);
    EXPECT_EQ(g_restartEnds[1], 8);
    EXPECT_EQ(g_restartEnds[2], 12);
    EXPECT_EQ(g_stopEnds, std::vector<int32_t>{4});
    // The follower made during the pass gets no end-of-path event in it.
    EXPECT_EQ(g_lateMadeAt, 4);
    for (int32_t frame : g_lateEnds) EXPECT_NE(frame, 4);
}

}  // namespace
