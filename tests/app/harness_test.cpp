// End-to-end tests through the harness: the runner started in-process on a
// databuild game, frames stepped on the fake clock, and shut down again:
// game_end and its exit code, the window's close, game_restart running the
// game's start again, room switches at the frame's end, and a second run in
// the same process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app_test_util.h"
#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/window/window.h"
#include "runner/core/main_thread.h"
#include "runner/core/shared_string.h"
#include "runner/core/gc.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"

namespace harness_tests {

namespace {

std::string g_stdout;
// What the room hooks and probes saw, in order.
std::vector<std::string> g_events;
// The frame (1 = first) in which the step probe acts, and what it does.
int32_t g_actFrame = 0;
void (*g_action)() = nullptr;
int32_t g_frame = 0;

void CaptureStdout(const char* text) {
    g_stdout += text;
}
void CaptureLog(LogLevel, const char* area, const char* text, void*) {
    g_stdout += std::string(area) + ": " + text + "\n";
}

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Calls a registered built-in by name with real arguments.
void CallBuiltin(const char* name, std::vector<double> arguments) {
    int32_t id = -1;
    BuiltinFunction function = nullptr;
    const char* registered = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_FindByName(name, &id)) << name;
    ASSERT_TRUE(Function_GetInfo(id, &registered, &function, &argc));
    std::vector<RValue> args(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i) RValue_InitReal(&args[i], arguments[i]);
    RValue result;
    RValue_InitUndefined(&result);
    function(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
}

class HarnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousSink_ = Console_SetStdoutSink(CaptureStdout);
        Log_SetSink(CaptureLog, nullptr);
        InstallProbes();
    }

    // Room hooks, present and the end step record themselves; the step
    // phase counts frames and acts in the frame At names.
    static void InstallProbes() {
        g_stdout.clear();
        g_events.clear();
        g_actFrame = 0;
        g_action = nullptr;
        g_frame = 0;
        Run_ResetServices();
        RunServices& s = Run_Services();
        s.startRoom = [](int32_t room, bool gameStart) {
            g_events.push_back("start " + std::to_string(room) + (gameStart ? " game start" : ""));
        };
        s.endRoom = [](int32_t room, bool gameEnding) {
            g_events.push_back("end " + std::to_string(room) + (gameEnding ? " game ending" : ""));
        };
        s.present = [](bool, int32_t) { g_events.push_back("present"); };
        s.updatePhases[RUN_PHASE_STEP] = [] {
            if (++g_frame == g_actFrame && g_action) g_action();
        };
        s.updatePhases[RUN_PHASE_END_STEP] = [] { g_events.push_back("end step"); };
    }

    void TearDown() override {
        Run_ResetServices();
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
        AppTest::ResetState();
    }

    static HarnessOptions Game(std::vector<uint32_t> roomOrder = {0, 1}) {
        databuild::Description game;
        game.header->roomOrder = std::move(roomOrder);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        return options;
    }

    // Starts the harness; start-up registers the run built-ins with the
    // game family.
    void Start(const HarnessOptions& options) { ASSERT_TRUE(harness_.Start(options)) << g_stdout; }

    // Makes the step phase of frame n run action.
    static void At(int32_t frame, void (*action)()) {
        g_actFrame = frame;
        g_action = action;
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previousSink_ = nullptr;
};

TEST_F(HarnessTest, GameEndPrintsTheMarkerAndEndsWithItsCodeAtTheFrameEnd) {
    Start(Game());
    At(3, [] {
        CallBuiltin("game_end", {3});
        CallBuiltin("game_end", {5});  // the game is ending already: nothing more
    });
    EXPECT_EQ(harness_.StepFrames(10), 3);
    EXPECT_FALSE(harness_.Running());
    EXPECT_EQ(CountOf(g_stdout, "###game_end###"), 1u);
    EXPECT_NE(g_stdout.find("###game_end###3\n"), std::string::npos);
    EXPECT_EQ(harness_.Stop(), 3);
    // The game ended after its end-of-frame, then its room with the game-end events.
    const std::vector<std::string> expected = {"start 0 game start", "end step", "present",
                                               "end step",           "present",  "present",
                                               "end 0 game ending"};
    EXPECT_EQ(g_events, expected);
}

TEST_F(HarnessTest, GameEndWithoutACodeEndsWithZero) {
    Start(Game());
    At(1, [] { CallBuiltin("game_end", {}); });
    harness_.StepFrames(5);
    EXPECT_NE(g_stdout.find("###game_end###0\n"), std::string::npos);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The audio step runs once after every stepped frame, and not after the
// frames a game end cut short.
TEST_F(HarnessTest, TheAudioStepRunsOnceASteppedFrame) {
    int32_t calls = 0;
    Harness_SetAudioFrameHook([](void* user) { ++*static_cast<int32_t*>(user); }, &calls);
    Start(Game());
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(calls, 3);
    At(4, [] { CallBuiltin("game_end", {}); });
    const int32_t ran = harness_.StepFrames(5);
    EXPECT_EQ(calls, 3 + ran);
    Harness_SetAudioFrameHook(nullptr, nullptr);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(HarnessTest, ClosingTheWindowPrintsTheMarkerAndEndsWith254) {
    Start(Game());
    ASSERT_NE(harness_.Window(), nullptr);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    WindowEvent close;
    close.kind = WindowEventKind::Close;
    harness_.Window()->Inject(close);
    // The close is taken by the pump at the end of the next pass.
    EXPECT_EQ(harness_.StepFrames(5), 1);
    EXPECT_FALSE(harness_.Running());
    EXPECT_EQ(CountOf(g_stdout, "###game_end###254\n"), 1u);
    EXPECT_EQ(harness_.Stop(), WINDOW_CLOSE_EXIT_CODE);
    EXPECT_EQ(g_events.back(), "end 0 game ending");
}

TEST_F(HarnessTest, AnErrorOnAWorkerThreadEndsTheGameAtTheNextFrame) {
    Start(Game());
    static std::vector<bool> clearsOnMain;
    clearsOnMain.clear();
    Run_Services().clearInput = [] { clearsOnMain.push_back(Thread_IsMain()); };
    EXPECT_EQ(harness_.StepFrames(2), 2);
    std::thread worker([] { VM_RaiseError("a job failed"); });
    worker.join();
    EXPECT_TRUE(clearsOnMain.empty()) << "nothing of the main thread's changes on the worker";
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.StepFrames(5), 1);
    EXPECT_FALSE(harness_.Running());
    EXPECT_NE(g_stdout.find("a job failed"), std::string::npos);
    ASSERT_FALSE(clearsOnMain.empty());
    EXPECT_EQ(std::count(clearsOnMain.begin(), clearsOnMain.end(), false), 0);
    EXPECT_EQ(harness_.Stop(), 0);
    // The aborting flag lasts for the process; the next test starts afresh.
    g_VMErrorState = VMErrorState{};
}

TEST_F(HarnessTest, GameRestartEndsTheGameAndRunsItsStartAgain) {
    Start(Game());
    At(2, [] { CallBuiltin("game_restart", {}); });
    EXPECT_EQ(harness_.StepFrames(4), 4);
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(CountOf(g_stdout, "Done g_EffectsManager.Init()\n"), 2u);
    EXPECT_EQ(CountOf(g_stdout, "Done Extension_Initialize\n"), 2u);
    EXPECT_EQ(CountOf(g_stdout, "About to startroom\n"), 2u);
    const std::vector<std::string> expected = {
        "start 0 game start", "end step", "present", "present",  "end 0 game ending",
        "start 0 game start", "end step", "present", "end step", "present"};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(HarnessTest, RoomSwitchRequestsAreCarriedOutAtTheFrameEnd) {
    struct Case {
        const char* what;
        void (*action)();
        std::vector<std::string> events;  // of the frame with the request and the next
        int32_t room;                     // current afterwards
    };
    const Case cases[] = {
        {"go to room 1",
         [] { Run_RequestRoomSwitch(1); },
         {"present", "end 0", "start 1", "end step", "present"},
         1},
        {"go to the current room",
         [] { Run_RequestRoomSwitch(0); },
         {"present", "end 0", "start 0", "end step", "present"},
         0},
        {"a room not in the order",
         [] { Run_RequestRoomSwitch(9); },
         {"present", "end 0", "start 9", "end step", "present"},
         9},
        {"load a saved game",
         [] { Run_RequestRoomSwitch(ROOM_REQUEST_LOAD); },
         {"present", "load", "end step", "present"},
         0},
    };
    for (const Case& c : cases) {
        InstallProbes();
        Run_Services().loadGame = [] { g_events.push_back("load"); };
        Start(Game());
        At(1, c.action);
        g_events.clear();
        EXPECT_EQ(harness_.StepFrames(2), 2) << c.what;
        EXPECT_EQ(g_events, c.events) << c.what;
        EXPECT_EQ(g_RunRoom.currentRoom, c.room) << c.what;
        EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_NONE) << c.what;
        EXPECT_EQ(harness_.Stop(), 0) << c.what;
    }
}

TEST_F(HarnessTest, TheFakeClockAdvancesByTheFramePeriods) {
    Start(Game());
    EXPECT_EQ(harness_.StepFrames(60), 60);
    EXPECT_EQ(harness_.Now(), 60 * 16666);
    // Work that takes time is taken off the next frame's wait.
    Run_Services().updatePhases[RUN_PHASE_STEP] = [] {};
    harness_.Advance(10000);
    const int64_t before = harness_.Now();
    harness_.StepFrames(1);
    EXPECT_EQ(harness_.Now() - before, 16666 - 10000);
    harness_.Stop();
}

TEST_F(HarnessTest, TheRunnerStartsAgainInTheSameProcess) {
    Start(Game());
    harness_.StepFrames(3);
    At(1, [] { CallBuiltin("game_end", {7}); });
    g_frame = 0;
    harness_.StepFrames(3);
    EXPECT_EQ(harness_.Stop(), 7);

    g_stdout.clear();
    g_frame = 0;
    g_action = nullptr;
    HarnessOptions second = Game({1});
    Start(second);
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_NE(g_stdout.find("Entering main loop.\n"), std::string::npos);
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

// What a run sets up for game code goes with its shutdown, so that the next
// run or test in the process starts from a clean state: the variable tables
// (while they are set up, runtime errors are thrown as script exceptions),
// the global object with its container, and an error that ended the game
// (which would keep every later error from being shown).
TEST_F(HarnessTest, AStoppedRunLeavesNoScriptStateBehind) {
    GameFile_SetDescriptorInit([](GameDescriptor*) {});  // a game with code, none of it called
    Start(Game());
    harness_.StepFrames(1);
    EXPECT_TRUE(Code_Variable_TablesReady());
    EXPECT_NE(GC_ObjectContainer(), nullptr);
    VM_ReportError("the game ends here", true, true);
    EXPECT_TRUE(g_VMErrorState.aborting);
    harness_.StepFrames(2);
    harness_.Stop();
    GameFile_SetDescriptorInit(nullptr);

    EXPECT_FALSE(Code_Variable_TablesReady());
    EXPECT_EQ(GC_GlobalObject(), nullptr);
    EXPECT_EQ(GC_ObjectContainer(), nullptr);
    EXPECT_FALSE(g_VMErrorState.aborting);
    EXPECT_NO_THROW(VM_ReportError("shown after the run", false, false));
    EXPECT_NE(VM_LastErrorText().find("shown after the run"), std::string::npos);
}

TEST_F(HarnessTest, AGameWithoutRoomsOrDataDoesNotStart) {
    databuild::Description noRooms;
    HarnessOptions options;
    options.gameData = databuild::Build(noRooms);
    EXPECT_FALSE(harness_.Start(options));
    EXPECT_NE(g_stdout.find("Game ended before loading first room: the room order is empty\n"),
              std::string::npos);
    EXPECT_EQ(harness_.Stop(), 0);

    options = HarnessOptions{};
    options.gameDataPath = "/nonexistent/game.win";
    EXPECT_FALSE(harness_.Start(options));
    EXPECT_EQ(harness_.Stop(), 1);
}

// In the child: the game-end events (the room's end) raise a script error
// while the run winds down.
[[noreturn]] void EndWithAFailingGameEnd() {
    Run_ResetServices();
    // What an uncaught throw in the game's code sends up.
    Run_Services().endRoom = [](int32_t, bool) {
        RValue thrown{};
        RValue_InitUndefined(&thrown);
        Value_SetString(&thrown, "the room end failed");
        const ScriptException exception(&thrown);
        RValue_Free(&thrown);
        throw exception;
    };
    databuild::Description game;
    game.header->roomOrder = {0};
    HarnessOptions options;
    options.gameData = databuild::Build(game);
    RunnerHarness harness;
    if (harness.Start(options)) harness.Stop();
    std::_Exit(99);
}

TEST(HarnessDeathTest, AnErrorWhileTheRunWindsDownReachesTheFatalErrorHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(EndWithAFailingGameEnd(), ::testing::ExitedWithCode(1), "the room end failed");
}

}  // namespace

}  // namespace harness_tests
