// The profiler on a runner clock the test moves: the call tree and its merged dump,
// the dump file's exact lines, the debugger report, switching profiling off
// in the middle of a frame, the profiler's own time and the tables' growth.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runner/core/run_clock.h"
#include "runner/data/buffer.h"
#include "runner/debug/profiler.h"
#include "tests/support/temp_path.h"

namespace {

// The test's clock in microseconds. Tests move it by hand, so expected times are exact.
int64_t g_now = 0;
// Microseconds the clock moves on at every read (the profiler's own cost).
int64_t g_costPerRead = 0;
std::string g_console;

// Returns the time from before the cost is added: with a cost of 10 at 1000, the first read gives
// 1000 and the next 1010.
int64_t Now(void*) {
    const int64_t t = g_now;
    g_now += g_costPerRead;
    return t;
}

// Gives null outside 0 to 1, which lets a test ask for a built-in that has no name.
const char* BuiltinName(int32_t index) {
    static const char* const kNames[] = {"instance_create", "draw_self"};
    return index >= 0 && index < 2 ? kNames[index] : nullptr;
}

// The null in the middle stands for a code entry without a name; an entry's position is its code
// id.
void CodeNames(std::vector<const char*>* names) {
    *names = {"obj_player_Step", nullptr, "obj_wall_Draw"};
}

// The added prefix makes a name that went through this hook differ from the one passed in.
std::string SavePath(const char* name) {
    return Test_TempPath(std::string("save_area_") + name);
}

// A file that cannot be opened reads as an empty string, so a missing dump shows up as a failed
// comparison.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The size is compared before subtracting because size_t would wrap around for a text wider than
// the column. Such a text is returned uncut.
std::string Pad(const std::string& text, size_t width) {
    return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

// A dump table row from its columns as printed.
std::string Row(const std::string& name, const std::string& msPerFrame, const std::string& msPerCall,
                const std::string& callsPerFrame) {
    // The last column is not padded, so a row has no trailing spaces.
    return Pad(name, 50) + " " + Pad(msPerFrame, 12) + " " + Pad(msPerCall, 12) + " " + callsPerFrame + "\n";
}

// Gives each test its own profiler, clock start and dump path. The clock, the hooks and
// g_ProfilerActive are still global, so tests of this fixture cannot run at the same time in one
// process.
class ProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        g_costPerRead = 0;
        g_console.clear();
        // Static, as the clock is passed by address and is used after SetUp returns. Its sleep
        // does nothing, so only reads with a cost and the tests themselves move the time.
        static const RunClock kClock{Now, [](void*, int64_t, bool) {}, nullptr};
        Run_SetClock(&kClock);
        static const ProfilerHooks kHooks = {
            .print = [](const char* text) { g_console += text; },
            .builtinName = BuiltinName,
            .codeNames = CodeNames,
            .savePath = SavePath,
            .gameDataPath = [] { return "/games/keeper/game.win"; },
        };
        Profiler_SetHooks(&kHooks);
        // One file per test and process: ctest runs the tests of this file
        // side by side, and other builds may run them at the same time.
        dumpPath_ = Test_TempPath(std::string("profiler_test_dump_") +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt");
        // Removes a dump left by an earlier run, which could otherwise be read as this test's
        // output.
        std::remove(dumpPath_.c_str());
    }

    // The profiler shuts down while its hooks and clock are still set; only then are they taken
    // away.
    void TearDown() override {
        profiler_.Shutdown();
        Profiler_SetHooks(nullptr);
        Run_SetClock(nullptr);
        std::remove(dumpPath_.c_str());
    }

    // Opens a sample, lets the clock run for work microseconds inside it,
    // and closes it.
    void Sample(int32_t category, int32_t id, int64_t work) {
        profiler_.BeginSample(category, id);
        g_now += work;
        profiler_.EndSample();
    }

    // Two frames: a step with a code entry sampled under two stages, and a
    // frame with one built-in call.
    void RecordTwoFrames() {
        // The first frame lasts 2000 microseconds: HandleStep takes 600, of which 300 are in code
        // 0, DrawRoom takes 400, of which 200 are in code 0, and 1000 pass after the step. The
        // second lasts 4000, of which 250 are in the built-in.
        profiler_.Init(dumpPath_.c_str(), 0);
        profiler_.FrameBegin();
        profiler_.BeginStep();
        profiler_.BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_HANDLE_STEP);
        Sample(PROFILE_CATEGORY_CODE, 0, 300);
        g_now += 300;
        profiler_.EndSample();
        profiler_.BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_ROOM);
        Sample(PROFILE_CATEGORY_CODE, 0, 200);
        g_now += 200;
        profiler_.EndSample();
        profiler_.EndStep();
        g_now += 1000;
        profiler_.FrameEnd();

        // Sets the clock outright, so the second frame starts 16667 microseconds after the first
        // one started. The idle time between them belongs to the period but not to either frame's
        // time.
        g_now = 1000 + 16667;
        profiler_.FrameBegin();
        Sample(PROFILE_CATEGORY_BUILTIN, 1, 250);
        g_now += 3750;
        profiler_.FrameEnd();
    }

    Profiler profiler_;
    std::string dumpPath_;
};

TEST_F(ProfilerTest, OneFunctionUnderTwoParentsIsTwoNodesAndOneDumpRow) {
    RecordTwoFrames();
    // Root, DoAStep, HandleStep, code 0, DrawRoom, code 0 again, the built-in.
    ASSERT_EQ(profiler_.nodes.size(), 7u);
    const uint32_t code = Profile_Key(PROFILE_CATEGORY_CODE, 0);
    // A node stands for a function under one parent, so the same key may appear in several nodes,
    // each with its own total.
    EXPECT_EQ(profiler_.nodes[3].key, code);
    EXPECT_EQ(profiler_.nodes[5].key, code);
    EXPECT_EQ(profiler_.nodes[3].total, 300u);
    EXPECT_EQ(profiler_.nodes[5].total, 200u);
    // Links are indexes into the node table. Siblings follow the order in which they were first
    // opened, here HandleStep (2) and then DrawRoom (4).
    EXPECT_EQ(profiler_.nodes[2].firstChild, 3);
    EXPECT_EQ(profiler_.nodes[4].firstChild, 5);
    EXPECT_EQ(profiler_.nodes[2].nextSibling, 4);
    EXPECT_EQ(profiler_.nodes[0].firstChild, 1);
    EXPECT_EQ(profiler_.nodes[1].nextSibling, 6);

    profiler_.Dump();
    // Times include the children. Code 0 merges its two nodes: 300 + 200 = 500 microseconds over 2
    // frames and 2 calls gives 0.250 per frame, 0.250 per call and 1.000 calls per frame. DoAStep
    // ran once in 1000 microseconds, hence 0.500, 1.000 and 0.500.
    const std::string expected =
        "/games/keeper/game.win (Win32)\n"
        "\n" +
        Pad("Frame Count:", 30) + " 2\n" + Pad("Frame total ms:", 30) + " 6\n" +
        Pad("Average frame time(ms):", 30) + " 3.00\n" + Pad("Average step time(ms):", 30) + " 0.50\n" +
        "\n" + Pad("CALL", 50) + " " + Pad("MS/FRAME", 12) + " " + Pad("MS/CALL", 12) + " CALLS/FRAME\n" +
        Row("[DoAStep]", "0.500", "1.000", "0.500") + Row("[HandleStep]", "0.300", "0.600", "0.500") +
        Row("obj_player_Step", "0.250", "0.250", "1.000") + Row("[DrawRoom]", "0.200", "0.400", "0.500") +
        Row("draw_self", "0.125", "0.250", "0.500");
    EXPECT_EQ(ReadFile(dumpPath_), expected);
    EXPECT_EQ(g_console, "Dumping profile data to " + dumpPath_ + "\n");
    // Dumping resets nothing.
    EXPECT_EQ(profiler_.frameCount, 2);
    // Two frames have one gap between their starts, so the total period is a single 16667.
    EXPECT_EQ(profiler_.totalPeriod, 16667u);
}

TEST_F(ProfilerTest, KeysWithoutANameDumpAsUnknown) {
    profiler_.Init(dumpPath_.c_str(), 0);
    // Puts a shorter table in place of the one the hook would build. Code id 2 has a name in the
    // hook's table, so "<?>" for it shows that the flag below keeps this table in use.
    profiler_.codeNames = {"obj_player_Step", nullptr};
    profiler_.codeNamesBuilt = true;
    // Covers a valid id and one past the end for all three categories, a null entry inside the
    // code table, and a category that does not exist.
    const struct {
        int32_t category;
        int32_t id;
        const char* name;
    } cases[] = {
        {PROFILE_CATEGORY_BUILTIN, 0, "instance_create"}, {PROFILE_CATEGORY_BUILTIN, 2, "<?>"},
        {PROFILE_CATEGORY_CODE, 0, "obj_player_Step"},    {PROFILE_CATEGORY_CODE, 1, "<?>"},
        {PROFILE_CATEGORY_CODE, 2, "<?>"},                {PROFILE_CATEGORY_STAGE, 26, "[End_Frame]"},
        {PROFILE_CATEGORY_STAGE, 27, "<?>"},              {3, 0, "<?>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profiler_.NameOf(Profile_Key(c.category, c.id)), c.name) << c.category << " " << c.id;
    }
}

// The little-endian fields of a debugger report.
struct ReportReader {
    // Only refers to the buffer, which must outlive the reader. Reads are not checked against the
    // end, so the tests assert the written length first.
    const IBuffer& buffer;
    uint32_t at = 0;
    // Each read moves the offset on by 4, so fields must be read in the order they were written.
    // The memcpy avoids reading through a pointer that may not be aligned.
    uint32_t U32() {
        uint32_t v = 0;
        std::memcpy(&v, buffer.data + at, 4);
        at += 4;
        return v;
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    float F32() {
        float v = 0;
        std::memcpy(&v, buffer.data + at, 4);
        at += 4;
        return v;
    }
};

// In both cases the report is a single zero word, the place where the frame count stands
// otherwise.
TEST_F(ProfilerTest, TheDebuggerReportIsZeroWithoutACompletedFrameOrInsideAFrame) {
    struct Case {
        const char* what;
        void (*record)(Profiler&);
    };
    const Case cases[] = {
        {"no frame", [](Profiler&) {}},
        {"inside a frame",
         [](Profiler& p) {
             p.FrameBegin();
             p.FrameEnd();
             // One frame is complete by now, yet the open second frame alone is enough to hold the
             // report back.
             p.FrameBegin();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        profiler_.Init(dumpPath_.c_str(), 0);
        c.record(profiler_);
        IBuffer buffer(0, buffer_grow, 1);
        profiler_.WriteDebuggerReport(&buffer);
        ASSERT_EQ(buffer.position, 4u);
        EXPECT_EQ(ReportReader{buffer}.S32(), 0);
    }
}

TEST_F(ProfilerTest, TheDebuggerReportOfARootOnlyTreeHasNoNodeEntries) {
    profiler_.Init(dumpPath_.c_str(), 0);
    profiler_.FrameBegin();
    g_now += 1500;
    profiler_.FrameEnd();
    IBuffer buffer(0, buffer_grow, 1);
    profiler_.WriteDebuggerReport(&buffer);
    // Six fields of 4 bytes: frame count, frame time, step time, period, node count and the
    // closing zero.
    ASSERT_EQ(buffer.position, 24u);
    ReportReader r{buffer};
    EXPECT_EQ(r.S32(), 1);
    EXPECT_EQ(r.F32(), 1.5f);
    EXPECT_EQ(r.F32(), 0.0f);
    // The period needs two frame starts, so after one frame it is still zero.
    EXPECT_EQ(r.F32(), 0.0f);
    // The root is counted here although no entry follows for it. A reader of the report must treat
    // a count of 1 as an empty list.
    EXPECT_EQ(r.S32(), 1);
    EXPECT_EQ(r.U32(), 0u);
}

TEST_F(ProfilerTest, TheDebuggerReportListsTheTreeAndStartsANewCollection) {
    RecordTwoFrames();
    IBuffer buffer(0, buffer_grow, 1);
    profiler_.WriteDebuggerReport(&buffer);
    // Five header fields, seven nodes of five fields and a closing word make 41 words, or 164
    // bytes.
    ASSERT_EQ(buffer.position, 4u * (5 + 7 * 5 + 1));
    ReportReader r{buffer};
    EXPECT_EQ(r.S32(), 2);
    EXPECT_EQ(r.F32(), 6.0f);
    EXPECT_EQ(r.F32(), 1.0f);
    EXPECT_EQ(r.F32(), 16.667f);
    EXPECT_EQ(r.S32(), 7);
    // The category is folded into the key code: code entry 0 becomes 100000, while built-in 1
    // stays 1. Totals are in microseconds, unlike the header's milliseconds, and -1 means no child
    // or no sibling.
    const struct {
        uint32_t keyCode, calls, total;
        int32_t firstChild, nextSibling;
    } nodes[] = {
        {0, 0, 0, 1, -1},          {600021, 1, 1000, 2, 6}, {600004, 1, 600, 3, 4}, {100000, 1, 300, -1, -1},
        {600012, 1, 400, 5, -1},   {100000, 1, 200, -1, -1}, {1, 1, 250, -1, -1},
    };
    for (const auto& n : nodes) {
        EXPECT_EQ(r.U32(), n.keyCode);
        EXPECT_EQ(r.U32(), n.calls);
        EXPECT_EQ(r.U32(), n.total);
        EXPECT_EQ(r.S32(), n.firstChild);
        EXPECT_EQ(r.S32(), n.nextSibling);
    }
    EXPECT_EQ(r.U32(), 0u);

    // Unlike a dump, writing the report clears the counters and cuts the tree back to its root, so
    // the next report covers new frames only.
    EXPECT_EQ(profiler_.frameCount, 0);
    EXPECT_EQ(profiler_.totalFrameTime, 0u);
    EXPECT_EQ(profiler_.totalStepTime, 0u);
    EXPECT_EQ(profiler_.totalPeriod, 0u);
    ASSERT_EQ(profiler_.nodes.size(), 1u);
    EXPECT_EQ(profiler_.nodes[0].firstChild, -1);
}

// Disabling and suspending must behave alike, so both run through the same steps.
TEST_F(ProfilerTest, SwitchingProfilingOffMidFrameStopsSamplingAtOnce) {
    const struct {
        const char* what;
        void (*off)(Profiler&);
        void (*on)(Profiler&);
    } cases[] = {
        {"disabled", [](Profiler& p) { p.SetEnabled(false); }, [](Profiler& p) { p.SetEnabled(true); }},
        {"suspended", [](Profiler& p) { p.SetSuspended(true); }, [](Profiler& p) { p.SetSuspended(false); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        profiler_.Init(dumpPath_.c_str(), 0);
        profiler_.FrameBegin();
        ASSERT_TRUE(g_ProfilerActive);
        // Left open on purpose: the switch below comes before its end.
        profiler_.BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_HANDLE_STEP);
        c.off(profiler_);
        EXPECT_FALSE(g_ProfilerActive);
        {
            // Opens and closes while sampling is off, as an instrumented place in the runner
            // would.
            ProfilerScope site(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_ROOM);
            g_now += 100;
        }
        g_now += 100;
        profiler_.FrameEnd();
        // The frame that was cut short is discarded whole, so it cannot distort the averages.
        EXPECT_EQ(profiler_.frameCount, 0);
        EXPECT_EQ(profiler_.totalFrameTime, 0u);
        EXPECT_EQ(profiler_.nodes.size(), 2u) << "the site after the switch adds no node";
        // A call is counted when its sample ends, and this one never did, so its node stays in the
        // tree with zero calls.
        EXPECT_EQ(profiler_.nodes[1].calls, 0u);

        // While off, frames are not profiled; once on again, the next frame
        // drops the sample left open.
        profiler_.FrameBegin();
        EXPECT_FALSE(g_ProfilerActive);
        profiler_.FrameEnd();
        c.on(profiler_);
        profiler_.FrameBegin();
        EXPECT_TRUE(g_ProfilerActive);
        // If the old sample were still on the stack, the next one would be filed beneath it.
        EXPECT_TRUE(profiler_.sampleStack.empty());
        Sample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_ROOM, 40);
        profiler_.FrameEnd();
        EXPECT_EQ(profiler_.frameCount, 1);
        // The nodes from before the switch are kept; the new stage joins them as a sibling of node
        // 1.
        ASSERT_EQ(profiler_.nodes.size(), 3u);
        EXPECT_EQ(profiler_.nodes[1].nextSibling, 2);
        EXPECT_EQ(profiler_.nodes[2].total, 40u) << "opened under the root, not under the dropped sample";
        // Closes this case's collection before the next case calls Init on the same profiler.
        profiler_.Shutdown();
    }
}

TEST_F(ProfilerTest, TheProfilersOwnTimeIsTakenOutOfSamplesAndFrames) {
    profiler_.Init(dumpPath_.c_str(), 0);
    g_costPerRead = 10;
    profiler_.FrameBegin();                                              // reads 1000
    profiler_.BeginSample(PROFILE_CATEGORY_STAGE, PROFILE_STAGE_DRAW_ROOM);  // 1010, 1020
    profiler_.EndSample();                                               // 1030
    profiler_.FrameEnd();                                                // 1040
    // BeginSample reads the clock on entry and again when it is done, and the 10 between the two
    // reads is the overhead.
    EXPECT_EQ(profiler_.overhead, 10u);
    // The sample runs from the second read at 1020 to the one at 1030, so the cost of opening it
    // is left out.
    EXPECT_EQ(profiler_.nodes[1].total, 10u);
    // The frame spans 1000 to 1040, and taking off the overhead of 10 leaves 30.
    EXPECT_EQ(profiler_.totalFrameTime, 30u);
    profiler_.FrameBegin();
    // The next frame's start publishes the finished frame's overhead and then begins again from
    // zero.
    EXPECT_EQ(g_ProfilerLastFrameOverhead, 10u);
    EXPECT_EQ(profiler_.overhead, 0u);
}

TEST_F(ProfilerTest, UnpairedEndsAndDeepTreesAreSafe) {
    profiler_.Init(dumpPath_.c_str(), 0);
    profiler_.FrameBegin();
    // With no sample open, the end must not touch the root, which is the current node.
    profiler_.EndSample();
    EXPECT_EQ(profiler_.nodes[0].calls, 0u);
    EXPECT_EQ(profiler_.nodes.capacity(), 128u);
    EXPECT_EQ(profiler_.sampleStack.capacity(), 10u);

    // 126 children fill the table to capacity - 1; the next one doubles it.
    for (int32_t id = 0; id < 126; ++id) Sample(PROFILE_CATEGORY_CODE, id, 1);
    // The root and 126 children make 127 nodes. Growth comes one node before the table is full:
    // the 128th node already doubles the capacity to 256.
    EXPECT_EQ(profiler_.nodes.size(), 127u);
    EXPECT_EQ(profiler_.nodes.capacity(), 128u);
    Sample(PROFILE_CATEGORY_CODE, 126, 1);
    EXPECT_EQ(profiler_.nodes.capacity(), 256u);

    // Eleven nested samples are one more than the stack's first capacity of 10, which doubles it.
    for (int32_t depth = 0; depth < 11; ++depth) profiler_.BeginSample(PROFILE_CATEGORY_STAGE, depth);
    EXPECT_EQ(profiler_.sampleStack.capacity(), 20u);
    // One end more than there were begins; the last must leave the current node at the root.
    for (int32_t depth = 0; depth < 12; ++depth) profiler_.EndSample();
    EXPECT_EQ(profiler_.currentNode, 0);
    profiler_.FrameEnd();
}

TEST_F(ProfilerTest, DumpFilesGoToTheSaveAreaAndAFailedOpenKeepsTheData) {
    profiler_.Init("profile.txt", 0);
    EXPECT_TRUE(profiler_.enabled);
    // A bare file name goes through the save path hook, while the path with folders further down
    // is kept as given.
    EXPECT_EQ(profiler_.dumpFileName, SavePath("profile.txt"));
    profiler_.Shutdown();

    profiler_.Init("/no/such/folder/profile.txt", 0);
    EXPECT_EQ(profiler_.dumpFileName, "/no/such/folder/profile.txt");
    profiler_.FrameBegin();
    profiler_.FrameEnd();
    // The open fails because the folder does not exist. The failure is reported on the console,
    // and the collected frame remains.
    profiler_.DumpAtExit();
    EXPECT_EQ(g_console, "Dumping profile data to /no/such/folder/profile.txt\n...FAILED to open file\n");
    EXPECT_EQ(profiler_.frameCount, 1);
    profiler_.Shutdown();

    // Without a file the profiler stays off and writes nothing at exit.
    g_console.clear();
    profiler_.Init(nullptr, 5);
    profiler_.FrameBegin();
    EXPECT_FALSE(g_ProfilerActive);
    profiler_.FrameEnd();
    profiler_.DumpAtExit();
    EXPECT_EQ(g_console, "");
}

}  // namespace
