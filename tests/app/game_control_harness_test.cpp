// The game-control built-ins of the game family in the running runner:
// sleep on the run clock, the scheduler resolution set at start-up and
// changed by scripts, and game_end called again from the game-end code list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/builtins_run.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/platform.h"
#include "runner/core/run_clock.h"
#include "runner/gamedata/game_file.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace game_control_harness_tests {

namespace {

// The console sink is a plain function with no context argument, so the text it receives gathers
// here; SetUp empties it for each test.
std::string g_stdout;
void Capture(const char* text) { g_stdout += text; }

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Calls a built-in by its registered name with real arguments. An undefined result comes back as
// -12345, which no expectation here uses, so it cannot pass for a real answer.
double Num(const char* name, const std::vector<double>& numbers) {
    std::vector<RValue> args = RealArguments(numbers);
    RValue result = CallRegistered(name, args);
    const double value = RValue_Kind(&result) == VALUE_UNDEFINED ? -12345 : RValue_AsReal(&result);
    RValue_Free(&result);
    return value;
}

// Code 0 does nothing; code 1, the game-end code list, calls game_end (5).
void Nothing(CInstance*, CInstance*) {}
void EndCode(CInstance*, CInstance*) { Num("game_end", {5}); }
// A record's position is its code index: gameEndCode in SetUp names EndCode by the 1 it has here,
// so reordering the table changes what runs at game end.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
    {"vnl_Event_game_end", reinterpret_cast<CompiledFunction>(EndCode), nullptr},
};
void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

class GameControl : public ::testing::Test {
protected:
    // The sink goes in before Start so that a failed start can print what the runner wrote, and
    // the descriptor hook is set before Start so that the script table is known when the game data
    // refers to it.
    void SetUp() override {
        g_stdout.clear();
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
        GameFile_SetDescriptorInit(FillDescriptor);
        databuild::Description game;
        game.header->roomOrder = {0};
        databuild::RoomDescription room;
        room.name = "rm_only";
        game.rooms = std::vector<databuild::RoomDescription>{room};
        game.gameEndCode = std::vector<uint32_t>{1};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
    }
    void TearDown() override {
        // A test may already have stopped the harness, or its game may have ended by itself.
        if (harness_.Running()) {
            harness_.Stop();
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }
    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(GameControl, SleepWaitsOnTheRunClock) {
    struct Case {
        double milliseconds;
        int64_t advance;
    };
    // The clock counts microseconds: 10 ms moves it by 10000. Zero and negative times do not move
    // it, and 5000 ms is cut to 3000 ms, hence 3000000.
    const Case cases[] = {{10, 10000}, {0, 0}, {-5, 0}, {5000, 3000000}};
    for (const Case& c : cases) {
        const int64_t before = Run_Now();
        Num("sleep", {c.milliseconds});
        EXPECT_EQ(Run_Now() - before, c.advance) << c.milliseconds;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(GameControl, SchedulerResolutionIsSetAtStartAndFollowsScripts) {
    EXPECT_EQ(Num("scheduler_resolution_get", {}), 1);
    EXPECT_LE(Platform_GetSleepMargin(), 1);
    struct Case {
        double set;
        double got;
    };
    // The cases run in order on one state. Zero or less unsets the resolution, which then reads as
    // -1; 5000 is cut to 1000, and the -3 after it is what logs the unsetting of 1000.
    const Case cases[] = {{0, -1}, {4, 4}, {5000, 1000}, {-3, -1}, {1, 1}};
    for (const Case& c : cases) {
        Num("scheduler_resolution_set", {c.set});
        EXPECT_EQ(Num("scheduler_resolution_get", {}), c.got) << c.set;
        // With the resolution unset there is no value to bound the sleep margin.
        if (c.got > 0) {
            EXPECT_LE(Platform_GetSleepMargin(), c.got) << c.set;
        }
    }
    EXPECT_NE(g_stdout.find("Setting scheduler resolution to 1000\n"), std::string::npos);
    EXPECT_NE(g_stdout.find("Unsetting previous scheduler resolution of 1000\n"), std::string::npos);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(GameControl, GameEndFromTheGameEndCodeListSetsTheCodeAndTheMarkerIsWrittenOnce) {
    // Drops the start-up output, so the marker count covers only the end of the game.
    g_stdout.clear();
    // The direct form compiled code calls; the list then calls the built-in.
    RValue code = RValue_MakeReal(3);
    Game_End(1, &code);
    Num("game_end", {7});  // the end was requested: nothing more
    harness_.StepFrames(5);
    EXPECT_FALSE(harness_.Running());
    EXPECT_EQ(CountOf(g_stdout, "###game_end###"), 1u) << g_stdout;
    // The code is the 5 given by EndCode while the game was ending; it replaces the 3 of the first
    // request, and the 7 is ignored.
    EXPECT_NE(g_stdout.find("###game_end###5\n"), std::string::npos) << g_stdout;
    EXPECT_EQ(harness_.Stop(), 5);
}

}  // namespace

}  // namespace game_control_harness_tests
