// End to end through the in-process harness: a two-room game whose
// persistent walker moves every step and sends the game back and forth
// between the rooms, while each room makes its own instances anew.
#include <gtest/gtest.h>

#include <cstdlib>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tools/databuild/databuild.h"

namespace room_harness_test {

constexpr int32_t kWalker = 100001;
constexpr int32_t kStepsPerRoom = 50;

int32_t g_steps = 0;
int32_t g_endCodeRuns = 0;
int32_t g_endAtStep = 0;
int32_t g_localCreates = 0;
int32_t g_walkerCreates = 0;
std::vector<int32_t> g_roomsEntered;

// The compiled code: 0 the walker's step, 1 the locals' create, 2 the
// walker's create, 3 everyone's room start.
void WalkerStep(CInstance* self, CInstance*) {
    self->SetPosition(self->x + 1.0f, self->y);
    if (g_steps + 1 == g_endAtStep) {
        Command_GameEnd(std::nullopt);
        Command_GameEnd(std::nullopt);
    }
    if (++g_steps % kStepsPerRoom == 0) Command_RoomGoto(g_RunRoom.currentRoom == 0 ? 1 : 0);
}
void LocalCreate(CInstance*, CInstance*) { ++g_localCreates; }
void WalkerCreate(CInstance*, CInstance*) { ++g_walkerCreates; }
void GameEndCode(CInstance*, CInstance*) { ++g_endCodeRuns; }
void RoomStart(CInstance* self, CInstance*) {
    if (self->id == kWalker) g_roomsEntered.push_back(g_RunRoom.currentRoom);
}

// 5 an object's failing step, 6 a failing room creation code.
void FailingStep(CInstance*, CInstance*) {
    VM_RaiseError("the step failed");
}
void FailingCreation(CInstance*, CInstance*) {
    VM_RaiseError("the creation code failed");
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_walker_step", reinterpret_cast<CompiledFunction>(WalkerStep), nullptr},
    {"vnl_Event_local_create", reinterpret_cast<CompiledFunction>(LocalCreate), nullptr},
    {"vnl_Event_walker_create", reinterpret_cast<CompiledFunction>(WalkerCreate), nullptr},
    {"vnl_Event_room_start", reinterpret_cast<CompiledFunction>(RoomStart), nullptr},
    {"vnl_Event_game_end", reinterpret_cast<CompiledFunction>(GameEndCode), nullptr},
    {"vnl_Event_failing_step", reinterpret_cast<CompiledFunction>(FailingStep), nullptr},
    {"vnl_Room_failing_creation", reinterpret_cast<CompiledFunction>(FailingCreation), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

databuild::Description TwoRoomGame() {
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    databuild::ObjectDescription walker;
    walker.name = "obj_walker";
    walker.persistent = true;
    walker.events = {{3, 0, 0}, {0, 0, 2}, {7, 4, 3}};
    databuild::ObjectDescription local;
    local.name = "obj_local";
    local.events = {{0, 0, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{walker, local};
    databuild::RoomDescription hub;
    hub.name = "rm_hub";
    databuild::RoomInstance w;
    w.id = kWalker;
    w.objectIndex = 0;
    databuild::RoomInstance a;
    a.id = 100002;
    a.objectIndex = 1;
    databuild::RoomInstance b = a;
    b.id = 100003;
    hub.instances = {w, a, b};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kWalker, 100002, 100003};
    hub.layers = {layer};
    databuild::RoomDescription cave;
    cave.name = "rm_cave";
    databuild::RoomInstance c = a;
    c.id = 100004;
    cave.instances = {c};
    databuild::LayerRecord tiles;
    tiles.name = "Tiles";
    tiles.id = 2;
    tiles.type = databuild::LAYER_TYPE_TILEMAP;
    tiles.depth = 100;
    tiles.tileSet = 0;
    tiles.tileWidth = 8;
    tiles.tileHeight = 8;
    tiles.cells.assign(64, 3);
    cave.layers = {tiles};
    game.rooms = std::vector<databuild::RoomDescription>{hub, cave};
    return game;
}

TEST(RoomHarness, TwoRoomGameCarriesItsWalkerBackAndForth) {
    g_steps = g_localCreates = g_walkerCreates = g_endAtStep = 0;
    g_roomsEntered.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(TwoRoomGame());
    ASSERT_TRUE(harness.Start(options));
    ASSERT_NE(Room_Current, nullptr);
    CInstance* walker = Instance_FindById(kWalker);
    ASSERT_NE(walker, nullptr);

    // A full collection halfway: the global object container must keep the
    // rooms' instances, carried or not, alive.
    EXPECT_EQ(harness.StepFrames(150), 150);
    GC_CollectAll();
    EXPECT_EQ(harness.StepFrames(150), 150);
    EXPECT_TRUE(harness.Running());
    EXPECT_EQ(g_steps, 300);
    // Six switches: the walker is the same instance all along and has moved
    // every step, in whichever room it was.
    EXPECT_EQ(Instance_FindById(kWalker), walker);
    EXPECT_EQ(walker->x, 300.0f);
    EXPECT_EQ(g_walkerCreates, 1);
    EXPECT_EQ(g_roomsEntered, (std::vector<int32_t>{0, 1, 0, 1, 0, 1, 0}));
    EXPECT_EQ(g_RunRoom.currentRoom, 0);
    // The hub makes its two locals each time it is entered, the cave its one.
    EXPECT_EQ(g_localCreates, 4 * 2 + 3 * 1);
    EXPECT_EQ(Room_Current->activeInstances.count, 3);
    EXPECT_NE(Instance_FindById(100002), nullptr);
    EXPECT_EQ(Instance_FindById(100004), nullptr);

    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_EQ(Room_Current, nullptr);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

TEST(RoomHarness, GameEndRunsTheGameEndCodeOnce) {
    g_steps = g_localCreates = g_walkerCreates = g_endCodeRuns = 0;
    g_endAtStep = 20;
    g_roomsEntered.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    databuild::Description game = TwoRoomGame();
    game.gameEndCode = std::vector<uint32_t>{4};
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    RunnerHarness harness;
    ASSERT_TRUE(harness.Start(options));
    EXPECT_EQ(harness.StepFrames(100), 20);
    EXPECT_FALSE(harness.Running());
    EXPECT_EQ(g_endCodeRuns, 1);
    EXPECT_EQ(harness.Stop(), 0);
    EXPECT_EQ(g_endCodeRuns, 1);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
    g_endAtStep = 0;
}

TEST(RoomHarness, EachStartLoadsTheSameCodeTable) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    HarnessOptions options;
    options.gameData = databuild::Build(TwoRoomGame());
    std::vector<int32_t> counts;
    std::vector<int32_t> listed;
    for (int32_t start = 0; start < 2; ++start) {
        RunnerHarness harness;
        ASSERT_TRUE(harness.Start(options));
        counts.push_back(Code_Count());
        listed.push_back(Code_ListedCount());
        harness.StepFrames(2);
        EXPECT_EQ(harness.Stop(), 0);
        EXPECT_EQ(Code_Count(), 0) << "the table goes with the game data";
    }
    EXPECT_GT(counts[0], 0);
    EXPECT_EQ(counts[1], counts[0]);
    EXPECT_EQ(listed[1], listed[0]);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

// In the child: the two-room game with a failing step event of obj_local or
// a failing creation code of rm_cave (entered after kStepsPerRoom steps),
// run through the harness, whose frames hand an uncaught error to the
// fatal-error handler as the main loop does; the child ends with the exit
// code the handler stored.
[[noreturn]] void RunUntilTheError(bool failingStep) {
    Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(FillDescriptor);
    databuild::Description game = TwoRoomGame();
    if (failingStep) {
        (*game.objects)[1].events.push_back({3, 0, 5});
    } else {
        (*game.rooms)[1].creationCode = 6;
    }
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    RunnerHarness harness;
    if (harness.Start(options)) {
        harness.StepFrames(kStepsPerRoom + 5);
        if (!harness.Running()) std::_Exit(harness.Stop());
    }
    std::_Exit(99);
}

TEST(RoomHarnessDeathTest, ErrorReportsNameTheObjectAndTheRoomWhoseCodeFailed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunUntilTheError(true), ::testing::ExitedWithCode(1),
                "ERROR in action number 1\nerror: of  Step Event0 for object obj_local:\nerror: the step failed");
    EXPECT_EXIT(RunUntilTheError(false), ::testing::ExitedWithCode(1),
                "FATAL ERROR in Room Creation Code for room rm_cave\n(error: \n)*error: the creation code failed");
}

}  // namespace room_harness_test
