// Tests of the frame on a test clock: the frame timer and the speed
// built-ins, pacing (the waits slept, the swap interval, no pacing for timing
// method 2), jobs and deferred deletions spent inside the wait, the update
// phases in order with the queued changes between them, and a room switch
// requested during the update carried out at the frame's end.
#include "runner/app/run_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app_test_util.h"
#include "runner/app/builtins_run.h"
#include "runner/app/frame_timer.h"
#include "runner/app/run_lifecycle.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/core/jobs.h"
#include "runner/debug/profiler.h"
#include "tests/support/call_registered.h"

namespace {

// A clock that only moves when slept on or advanced; sleeps are recorded.
struct TestClock {
    int64_t now = 5000000;
    std::vector<int64_t> sleeps;
};

TestClock g_clock;
// What the probes saw, in order.
std::vector<std::string> g_events;

int64_t ClockNow(void*) {
    return g_clock.now;
}
void ClockSleep(void*, int64_t microseconds, bool) {
    g_clock.sleeps.push_back(microseconds);
    g_clock.now += Platform_SleepLengthMicroseconds(microseconds);
}

void Record(const std::string& event) {
    g_events.push_back(event);
}

class FrameTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const RunClock clock = {ClockNow, ClockSleep, nullptr};
        Run_SetClock(&clock);
        StartClean();
    }

    void TearDown() override {
        StartClean();
        g_Runner = RunnerProcessState{};
        g_FrameTimer.SetFPS(0.0);
        Run_SetClock(nullptr);
        AppTest::TearDown();
    }

    // A running game at 60 frames per second whose services do nothing.
    static void StartClean() {
        g_clock = TestClock{};
        g_events.clear();
        Run_ResetServices();
        g_RunFrame = RunFrameState{};
        g_RunFrame.endOfPacing = g_clock.now;
        g_RunRoom = RunRoomState{};
        g_Runner.running = true;
        g_FrameTimer.SetLimit(true);
        g_FrameTimer.SetFPS(60.0);
    }

    // Runs frames and returns the sleeps they made.
    static std::vector<int64_t> RunFrames(int count) {
        g_clock.sleeps.clear();
        for (int i = 0; i < count; ++i) Run_Frame();
        return g_clock.sleeps;
    }

    // Calls a registered built-in by name.
    static RValue Call(const char* name, std::vector<RValue> args) {
        return CallRegistered(name, args);
    }

    static RValue Real(double value) {
        RValue v;
        RValue_InitReal(&v, value);
        return v;
    }
};

TEST_F(FrameTest, TheFrameTimerFollowsTheSpeedOrMeasuresTheInterval) {
    g_FrameTimer.Update();
    EXPECT_EQ(g_FrameTimer.LastInterval(), 16666);  // the ideal period, not the clock
    EXPECT_DOUBLE_EQ(g_FrameTimer.GetFPS(), 60.0);

    g_FrameTimer.SetFPS(0.0);
    EXPECT_DOUBLE_EQ(g_FrameTimer.GetFPS(), 30.0);  // nothing measured yet
    g_FrameTimer.Update();
    g_clock.now += 40000;
    g_FrameTimer.Update();
    EXPECT_EQ(g_FrameTimer.LastInterval(), 40000);
    EXPECT_DOUBLE_EQ(g_FrameTimer.GetFPS(), 25.0);

    g_FrameTimer.SetFPS(50.0);
    g_FrameTimer.SetLimit(false);
    EXPECT_DOUBLE_EQ(g_FrameTimer.GetFPS(), 30.0);  // interval restarted, speed does not limit
}

TEST_F(FrameTest, SpeedBuiltinsReadAndSetTheFrameTimer) {
    for (const BuiltinRow& row : Builtins_GameSpeedRows()) Function_Add(row.name, row.function, row.argc);
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {Real(0)}).real, 60.0);
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {Real(1)}).real, 1000000.0 / 60.0);

    struct Case {
        double value;
        int type;
        double speed;  // afterwards
    };
    const Case cases[] = {
        {30, 0, 30},
        {20000, 1, 50},
        {45, 7, 50},  // other types do nothing
        {0, 1, 0},    // 0 removes the speed whatever the type
    };
    for (const Case& c : cases) {
        Call("game_set_speed", {Real(c.value), Real(c.type)});
        EXPECT_DOUBLE_EQ(g_FrameTimer.Speed(), c.speed) << c.value << " " << c.type;
    }
    // Without a speed the measured rate is reported; nothing is measured yet.
    EXPECT_DOUBLE_EQ(Call("game_get_speed", {Real(0)}).real, 30.0);

    Call("game_set_speed", {Real(-1), Real(0)});
    EXPECT_NE(raised.find("game_set_speed() - game time can't run backwards"), std::string::npos)
        << raised;
    EXPECT_DOUBLE_EQ(g_FrameTimer.Speed(), 0.0);
}

TEST_F(FrameTest, PacingSleepsWhatIsLeftOfTheFrame) {
    struct Case {
        const char* what;
        double speed;
        int32_t timingMethod;
        int64_t workPerFrame;  // frame-step time on the clock
        bool presenterWaits;   // a presenter that waits for vertical blanks
        int64_t refreshRate;
        std::vector<int64_t> sleeps;  // of three frames
        int32_t swapInterval;
    };
    const Case cases[] = {
        {"60 fps, no work", 60, 1, 0, false, 60, {16666, 16666, 16666}, 0},
        {"30 fps", 30, 1, 0, false, 60, {33333, 33333, 33333}, 0},
        {"work is taken off the wait", 60, 1, 5000, false, 60, {16666, 11666, 11666}, 0},
        {"a frame longer than its period", 60, 1, 20000, false, 60, {16666, 0, 0}, 0},
        {"timing method 2 does not pace", 60, 2, 0, false, 60, {}, 0},
        {"the blanks pace 60 fps at 60 Hz", 60, 1, 0, true, 60, {0, 0, 0}, 1},
        {"the blanks pace 30 fps at 60 Hz", 30, 1, 0, true, 60, {0, 0, 0}, 2},
        {"24 fps at 60 Hz: 2.5 rounds down", 24, 3, 0, true, 60, {0, 0, 0}, 2},
        {"10 fps at 60 Hz is left to the sleep", 10, 1, 0, true, 60, {100000, 100000, 100000}, 0},
        {"the presenter's refresh rate counts", 60, 1, 0, true, 120, {0, 0, 0}, 2},
    };
    static int64_t work = 0;
    static bool presenterWaits = false;
    static float refreshRate = 60;
    for (const Case& c : cases) {
        StartClean();
        work = c.workPerFrame;
        presenterWaits = c.presenterWaits;
        refreshRate = static_cast<float>(c.refreshRate);
        RunServices& s = Run_Services();
        s.updatePhases[RUN_PHASE_STEP] = [] { g_clock.now += work; };
        s.presenterWaitsForVerticalBlank = [] { return presenterWaits; };
        s.displayRefreshRate = [] { return refreshRate; };
        g_FrameTimer.SetFPS(c.speed);
        g_RunFrame.timingMethod = c.timingMethod;
        EXPECT_EQ(RunFrames(3), c.sleeps) << c.what;
        EXPECT_EQ(g_RunFrame.swapInterval, c.swapInterval) << c.what;
    }
}

// The time the profiler spent sampling in a profiled frame is not counted as
// the game's when the next frame paces.
TEST_F(FrameTest, TheProfilersOwnTimeIsLeftOutOfThePacing) {
    Profiler& profiler = Profiler_Get();
    profiler.Init(nullptr, 0);
    profiler.SetEnabled(true);
    Run_Services().updatePhases[RUN_PHASE_STEP] = [] {
        // 5000 of work and 2000 of the profiler's own.
        g_clock.now += 7000;
        Profiler_Get().overhead += 2000;
    };
    EXPECT_EQ(RunFrames(3), (std::vector<int64_t>{16666, 11666, 11666}));
    profiler.SetEnabled(false);
    EXPECT_EQ(RunFrames(2), (std::vector<int64_t>{9666, 9666}));
    profiler.Shutdown();
}

TEST_F(FrameTest, NoSpeedOrNoPacingMeansNoWait) {
    g_FrameTimer.SetLimit(false);
    EXPECT_EQ(RunFrames(2), (std::vector<int64_t>{0, 0}));
    EXPECT_FALSE(g_RunFrame.hasSpeed);
    g_FrameTimer.SetLimit(true);
    g_RunFrame.pacingEnabled = false;
    EXPECT_TRUE(RunFrames(2).empty());
}

TEST_F(FrameTest, FramesAreCountedAndTheDeltaTimeMeasured) {
    RunFrames(3);
    EXPECT_EQ(g_RunFrame.totalFrames, 3);
    EXPECT_EQ(g_RunFrame.frameCounter, 3);
    EXPECT_EQ(g_RunFrame.deltaTime, 16666);
    // A whole second later the frames of the second before are published.
    RunFrames(60);
    EXPECT_GE(g_RunFrame.fps, 57);
    EXPECT_LE(g_RunFrame.fps, 61);
    EXPECT_EQ(g_RunFrame.lastFrameTime, 16666);  // from the frame's start, its wait included
}

TEST_F(FrameTest, InlineJobsRunInsideTheWait) {
    JobManager* saved = g_pJobManager;
    JobManager manager;
    manager.Init(1);
    g_pJobManager = &manager;
    static int ran = 0;
    ran = 0;
    // The job takes 4 ms of the frame's wait.
    auto job = [](void*) {
        ++ran;
        g_clock.now += 4000;
    };
    manager.AddJob(job, 0, nullptr, -1, nullptr, 0, true);
    EXPECT_EQ(ran, 0);  // inline jobs run only while a frame waits
    EXPECT_EQ(RunFrames(1), (std::vector<int64_t>{12666}));
    EXPECT_EQ(ran, 1);
    g_pJobManager = saved;
}

// A deferred object whose deletion takes 1 ms of the test clock.
struct SlowObject : DeferredDeletion {
    ~SlowObject() override {
        g_clock.now += 1000;
        ++deleted;
    }
    static int deleted;
};
int SlowObject::deleted = 0;

TEST_F(FrameTest, DeferredDeletionsUseTheWaitAndCheckTheClockEveryEighth) {
    struct Case {
        int firstList;   // objects in list 0
        int secondList;  // objects in list 5
        int64_t wait;
        int deleted;
        int64_t left;
    };
    const Case cases[] = {
        {20, 3, 16666, 23, 0},  // checks after 8 and 16 only: all go
        {40, 3, 16666, 24, 0},  // the check after 24 stops the walk
        {4, 0, 16666, 4, 12666},
        {0, 0, 5000, 0, 5000},
    };
    for (const Case& c : cases) {
        SlowObject::deleted = 0;
        for (int i = 0; i < c.firstList; ++i) Run_DeferDeletion(0, new SlowObject);
        for (int i = 0; i < c.secondList; ++i) Run_DeferDeletion(5, new SlowObject);
        EXPECT_EQ(Run_ProcessIdleDeletes(c.wait), c.left) << c.firstList;
        EXPECT_EQ(SlowObject::deleted, c.deleted) << c.firstList;
        EXPECT_EQ(Run_DeferredCount(0) + Run_DeferredCount(5),
                  c.firstList + c.secondList - c.deleted);
        Run_FreeDeferredDeletions();
        EXPECT_EQ(Run_DeferredCount(0) + Run_DeferredCount(5), 0);
    }
    // In a frame the deletions come out of the wait before the sleep.
    StartClean();
    SlowObject::deleted = 0;
    for (int i = 0; i < 4; ++i) Run_DeferDeletion(29, new SlowObject);
    EXPECT_EQ(RunFrames(1), (std::vector<int64_t>{12666}));
    EXPECT_EQ(SlowObject::deleted, 4);
}

const char* const kPhaseNames[RUN_UPDATE_PHASE_COUNT] = {
    "images",   "layers",    "begin step", "sockets",   "timelines",  "time sources", "alarms",
    "keyboard", "joystick",  "mouse",      "step",      "broadcasts", "motion",       "outside",
    "async",    "collision", "end step",   "particles", "wallpaper"};

template <size_t... Phase>
void ProbePhases(std::index_sequence<Phase...>) {
    ((Run_Services().updatePhases[Phase] = [] { Record(kPhaseNames[Phase]); }), ...);
}

// Installs probes on every update phase, the queued-change pass, drawing,
// present and the room hooks.
void ProbeEverything() {
    ProbePhases(std::make_index_sequence<RUN_UPDATE_PHASE_COUNT>());
    RunServices& s = Run_Services();
    s.applyActivationChanges = [] { Record("P"); };
    s.drawRoom = [] { Record("draw"); };
    s.present = [](bool waitForBlank, int32_t) {
        Record(waitForBlank ? "present" : "present now");
    };
    s.startRoom = [](int32_t room, bool) { Record("start room " + std::to_string(room)); };
    s.endRoom = [](int32_t room, bool) { Record("end room " + std::to_string(room)); };
}

TEST_F(FrameTest, TheUpdatePhasesRunInOrderWithTheQueuedChangesBetween) {
    ProbeEverything();
    Run_Frame();
    const std::vector<std::string> expected = {
        "images",  "layers",    "begin step", "P",        "sockets",    "P",        "time sources",
        "P",       "alarms",    "P",          "keyboard", "P",          "joystick", "P",
        "mouse",   "P",         "step",       "P",        "broadcasts", "motion",   "P",
        "outside", "P",         "async",      "P",        "collision",  "P",        "end step",
        "P",       "particles", "wallpaper",  "draw",     "P",          "P",        "present"};
    EXPECT_EQ(g_events, expected);

    // Time lines run only when the image advance found one running.
    g_events.clear();
    Run_Services().updatePhases[RUN_PHASE_ADVANCE_IMAGES] = [] {
        g_RunFrame.timelineRunning = true;
    };
    Run_Frame();
    ASSERT_GE(g_events.size(), 4u);
    EXPECT_EQ(g_events[3], "sockets");
    EXPECT_EQ(g_events[5], "timelines");
}

TEST_F(FrameTest, ARoomSwitchRequestedInTheUpdateHappensAtTheFrameEnd) {
    databuild::Description game;
    game.header->roomOrder = {0, 3};
    ASSERT_TRUE(Load(game));
    g_RunRoom.currentRoom = 0;
    ProbeEverything();
    Run_Services().updatePhases[RUN_PHASE_STEP] = [] {
        Record("step");
        Run_RequestRoomSwitch(3);
    };
    Run_Frame();
    // The rest of the update, the draw and the collector step are skipped;
    // present does not wait for the blank; then the room changes.
    const std::vector<std::string> expected = {"images",
                                               "layers",
                                               "begin step",
                                               "P",
                                               "sockets",
                                               "P",
                                               "time sources",
                                               "P",
                                               "alarms",
                                               "P",
                                               "keyboard",
                                               "P",
                                               "joystick",
                                               "P",
                                               "mouse",
                                               "P",
                                               "step",
                                               "P",
                                               "present now",
                                               "P",
                                               "end room 0",
                                               "start room 3",
                                               "P"};
    EXPECT_EQ(g_events, expected);
    EXPECT_EQ(g_RunRoom.currentRoom, 3);
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_NONE);
    EXPECT_EQ(g_RunFrame.frameCounter, 0);

    // A room left out of the room order is entered all the same.
    g_events.clear();
    Run_Services().updatePhases[RUN_PHASE_STEP] = [] { Run_RequestRoomSwitch(7); };
    Run_Frame();
    EXPECT_EQ(g_RunRoom.currentRoom, 7);
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_NONE);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "end room 3"), 1);
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "start room 7"), 1);
}

}  // namespace
