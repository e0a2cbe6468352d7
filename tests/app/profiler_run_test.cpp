// The profiler in a harness run on the fake clock: "-profiledump" with and
// without periodic dumps into the save area, the frame that ends the game
// closed like any other, a script exception thrown out of a sampled code
// entry, and the generations new objects start in while
// the game data loads and while the first room runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app_test_util.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/object.h"
#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "runner/debug/profiler.h"
#include "runner/vm/code.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/call_registered.h"
#include "tests/support/temp_path.h"

namespace {

std::string g_stdout;
int32_t g_frame = 0;
// A plain function pointer, so a test's action cannot capture anything. That is why the tests
// below hand results out through static variables.
void (*g_action)() = nullptr;

// Moves on by one character after each match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

class ProfilerRunTest : public ::testing::Test {
protected:
    // The services are reset before the step phase is replaced, since a later reset would undo the
    // replacement.
    void SetUp() override {
        g_stdout.clear();
        g_frame = 0;
        g_action = nullptr;
        previousSink_ = Console_SetStdoutSink([](const char* text) { g_stdout += text; });
        Run_ResetServices();
        // The step phase counts frames and runs the test's action in frame 2.
        Run_Services().updatePhases[RUN_PHASE_STEP] = [] {
            // The counter is tested first, so it advances in every frame whether or not an action
            // is set.
            if (++g_frame == 2 && g_action) g_action();
        };
    }

    void TearDown() override {
        // The harness stops while the replaced services are still in place, and only then are they
        // reset.
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        Console_SetStdoutSink(previousSink_);
        AppTest::ResetState();
    }

    static HarnessOptions Game(const std::string& arguments) {
        databuild::Description game;
        game.header->roomOrder = {0};
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.arguments = arguments;
        return options;
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previousSink_ = nullptr;
};

TEST_F(ProfilerRunTest, ProfileDumpWritesIntoTheSaveAreaEveryIntervalAndAfterTheMainLoop) {
    // Removes whatever an earlier run left, so a file found later was written by this test.
    const std::string dataHome = Test_TempPath("profiler_run_save");
    std::filesystem::remove_all(dataHome);
    EnvironmentGuard env;
    // Set before Start, because the relative name in the arguments has to resolve under this
    // folder.
    env.Set("XDG_DATA_HOME", dataHome.c_str());
    const std::string dumpPath = dataHome + "/TestGame/profile.txt";
    const std::string dumping = "Dumping profile data to " + dumpPath + "\n";

    // The last argument is the interval in seconds: 5 corresponds to the 5000000 clock units
    // checked below, and 0 turns periodic dumps off.
    const struct {
        const char* arguments;
        bool periodic;
    } cases[] = {{"-profiledump profile.txt 5", true}, {"-profiledump profile.txt 0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        g_stdout.clear();
        ASSERT_TRUE(harness_.Start(Game(c.arguments))) << g_stdout;
        ASSERT_EQ(harness_.StepFrames(1), 1);
        // The interval counts from the first profiled frame's end.
        const int64_t first = harness_.Now();
        int64_t dumpedAt = -1;
        int64_t before = first;
        // Stops at the first dump. The 399 frames must cover more than 5000000 units, so a frame
        // has to advance the fake clock by over about 12530 on average, or the periodic case never
        // dumps.
        for (int32_t frame = 2; frame <= 400 && dumpedAt < 0; ++frame) {
            before = harness_.Now();
            ASSERT_EQ(harness_.StepFrames(1), 1);
            if (CountOf(g_stdout, dumping) > 0) dumpedAt = harness_.Now();
        }
        if (c.periodic) {
            ASSERT_GE(dumpedAt, 0) << g_stdout;
            // The two checks bracket the dump: the frame ended past the interval, but when it
            // began the interval had not yet been exceeded. Together they rule out a dump that is
            // early or a frame late.
            EXPECT_GT(dumpedAt - first, 5000000);
            EXPECT_LE(before - first, 5000000) << "dumped at the first frame end past the interval";
            EXPECT_NE(std::string::npos, g_stdout.find("Dumping profile data to"));
        } else {
            EXPECT_LT(dumpedAt, 0) << "no periodic dumps";
        }
        // Taken before the three extra frames, so the single additional dump expected after Stop
        // also shows that those frames made none.
        const size_t duringRun = CountOf(g_stdout, dumping);
        harness_.StepFrames(3);
        EXPECT_EQ(harness_.Stop(), 0);
        EXPECT_EQ(CountOf(g_stdout, dumping), duringRun + 1) << g_stdout;
        EXPECT_TRUE(std::filesystem::exists(dumpPath));
        // The second case uses the same path, and its existence check must not be met by this
        // case's file.
        std::filesystem::remove(dumpPath);
    }
}

TEST_F(ProfilerRunTest, TheFrameThatEndsTheGameIsClosedLikeAnyOther) {
    const std::string dumpPath = Test_TempPath("profiler_run_game_end.txt");
    // Ends the game from inside frame 2, while the profiler has that frame open.
    g_action = [] {
        std::vector<RValue> none;
        CallRegistered("game_end", none);
    };
    ASSERT_TRUE(harness_.Start(Game("-profiledump \"" + dumpPath + "\" 0"))) << g_stdout;
    // Five frames are asked for but two run: the one that ends the game still completes and is
    // counted.
    EXPECT_EQ(harness_.StepFrames(5), 2);
    EXPECT_FALSE(harness_.Running());
    // Read before Stop, so these values show how the last frame left the profiler, not what
    // shutting down did to it.
    EXPECT_EQ(Profiler_Get().frameCount, 2);
    EXPECT_FALSE(Profiler_Get().inFrame);
    EXPECT_EQ(harness_.Stop(), 0);
    std::remove(dumpPath.c_str());
}

// Stands in for a compiled script entry that throws. The exception is built while the value is
// still held, and the value is freed before the throw because nothing after it would run.
void Throw(CInstance*, CInstance*) {
    RValue thrown{};
    Value_SetString(&thrown, "thrown inside a sampled entry");
    const ScriptException exception(&thrown);
    RValue_Free(&thrown);
    throw exception;
}

TEST_F(ProfilerRunTest, AScriptExceptionOutOfASampledCodeEntryLeavesTheSamplesBalanced) {
    const std::string dumpPath = Test_TempPath("profiler_run_exception.txt");
    // Static because the action captures nothing. The checks sit in the test body, after the
    // frames have run.
    static size_t depthBefore = 0, depthAfter = 0;
    static bool caught = false, active = false;
    g_action = [] {
        static ScriptTableRecord record{"vnl_Object_obj_thrower_Step_0",
                                        reinterpret_cast<CompiledFunction>(Throw), nullptr};
        // A code index past the script table: the entry has no record of its
        // own until given this one.
        CCode code(1000, 0);
        code.record = &record;
        // Recorded because an inactive profiler would take no samples, and the equal depths would
        // then prove nothing.
        active = g_ProfilerActive;
        depthBefore = Profiler_Get().sampleStack.size();
        RValue result{};
        RValue_InitUndefined(&result);
        try {
            // The exception leaves through this call, so the sample opened for the entry has to be
            // closed during unwinding. Catching it here lets the step phase return normally and
            // the game run on.
            Code_Execute(nullptr, nullptr, &code, &result, 0);
        } catch (const ScriptException&) {
            caught = true;
        }
        depthAfter = Profiler_Get().sampleStack.size();
    };
    ASSERT_TRUE(harness_.Start(Game("-profiledump \"" + dumpPath + "\" 0"))) << g_stdout;
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_TRUE(active);
    EXPECT_TRUE(caught);
    EXPECT_EQ(depthBefore, 2u) << "DoAStep and HandleStep";
    EXPECT_EQ(depthAfter, depthBefore);
    const Profiler& profiler = Profiler_Get();
    // The key combines the category with the code index, so it matches only the entry made above
    // with index 1000.
    const uint32_t key = Profile_Key(PROFILE_CATEGORY_CODE, 1000);
    size_t closed = 0;
    for (const ProfileNode& node : profiler.nodes) {
        // Summed over the nodes, as the same key may appear in more than one place in the tree. A
        // total of 1 shows the interrupted call was recorded once.
        if (node.key == key) closed += node.calls;
    }
    EXPECT_EQ(closed, 1u);
    EXPECT_EQ(harness_.Stop(), 0);
    std::remove(dumpPath.c_str());
}

TEST_F(ProfilerRunTest, ObjectsMadeWhileTheDataLoadsAreOldestAndThoseOfTheFirstRoomNewest) {
    // -1 is not an expected generation, so an action that never ran fails the comparisons with 0.
    static int32_t roomGeneration = -1, askedInRoom = -1;
    g_action = [] {
        // Asks for the generation new objects should get and then makes one, so the setting and
        // its effect are checked separately.
        askedInRoom = GC_GetNewObjectGeneration();
        roomGeneration = ZQObjectBase_Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT)->generation;
    };
    ASSERT_TRUE(harness_.Start(Game(""))) << g_stdout;
    ASSERT_NE(GC_GlobalObject(), nullptr);
    // The global object is made during loading, so it carries the oldest generation, 4, while
    // objects made in the room start at 0.
    EXPECT_EQ(GC_GlobalObject()->generation, 4);
    // Two frames, because the action runs in the second.
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(askedInRoom, 0);
    EXPECT_EQ(roomGeneration, 0);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace
