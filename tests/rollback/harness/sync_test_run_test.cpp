// The rollback library in the real runner's start-up, no service faked: a
// one-room game whose Step event moves its instance runs 100 frames of a
// sync test. The test plays the engine's listener: it saves and loads the
// instance's position, and each frame (and each re-run) is the inputs, the
// runner's update and the session's advance. A Step event that also reads a
// count kept outside the saved state is reported at every checked frame.
// Start-up installs the library's message box, which an assertion shows.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_frame.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/rollback/rollback_log.h"
#include "runner/rollback/rollback_session.h"
#include "runner/rollback/sync.h"
#include "runner/rollback/sync_test_backend.h"
#include "tests/rollback/test_listener.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/window/window.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sync_test_run_test {
namespace {

constexpr int32_t kInstanceId = 100001;
constexpr int32_t kInputBytes = 2;

int32_t g_outside = 0;     // the count the unsaved Step event adds
bool g_readOutside = false;
int32_t g_steps = 0;

void StepEvent(CInstance* self, CInstance*) {
    ++g_steps;
    self->x += 1.0f;
    if (g_readOutside) self->x += float(++g_outside);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_mover_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// The engine's part, played by the test: the instance's position is the
// saved state; a re-run is one frame of the runner.
class PositionListener : public rollback_test::TestListener {
public:
    RollbackSession* session = nullptr;

    // One frame: every player's input, the runner's update, the advance.
    bool Frame() {
        uint8_t inputs[kInputBytes] = {};
        int32_t flags = 0;
        if (session->SynchronizeInput(inputs, kInputBytes, &flags) != RollbackResult::Ok) return false;
        Run_Update();
        session->AdvanceFrame();
        return true;
    }

    bool SaveGameState(uint8_t** bytes, int32_t* size, int32_t** ids, int32_t* count) override {
        ++saves;
        CInstance* instance = Instance_FindById(kInstanceId);
        float position[2] = {instance ? instance->x : 0.0f, instance ? instance->y : 0.0f};
        *bytes = static_cast<uint8_t*>(Allocate(sizeof position));
        std::memcpy(*bytes, position, sizeof position);
        *size = int32_t(sizeof position);
        *ids = static_cast<int32_t*>(Allocate(sizeof(int32_t)));
        **ids = kInstanceId;
        *count = 1;
        return true;
    }
    bool LoadGameState(const uint8_t* bytes, int32_t size, const int32_t* ids, int32_t count) override {
        ++loads;
        float position[2];
        if (size != int32_t(sizeof position) || count != 1) return false;
        std::memcpy(position, bytes, sizeof position);
        CInstance* instance = Instance_FindById(ids[0]);
        if (instance == nullptr) return false;
        instance->x = position[0];
        instance->y = position[1];
        return true;
    }
    bool AdvanceFrame() override {
        ++reruns;
        return Frame();
    }
};

// The mover game started in the real runner, its console quiet; stopped
// (exit code 0 expected) when the run goes.
class MoverRun {
public:
    MoverRun() {
        Run_ResetServices();
        GameFile_SetDescriptorInit(Descriptor);
        previous_ = Console_SetStdoutSink(Quiet);
        HarnessOptions options;
        options.gameData = databuild::Build(StepObjectGame("obj_mover", "RollbackMover"));
        started = harness_.Start(options);
    }
    ~MoverRun() {
        EXPECT_EQ(harness_.Stop(), 0);
        Console_SetStdoutSink(previous_);
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
    }
    bool started = false;

private:
    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

struct RunResult {
    std::string errors;  // what the sync test wrote to standard error
    float x = -1;
    int32_t steps = 0;
    int32_t verified = 0;
    PositionListener listener;
};

// Runs the frames of the mover game through a sync test.
void RunSyncTest(bool readOutside, int32_t frames, RunResult& result) {
    g_outside = 0;
    g_readOutside = readOutside;
    g_steps = 0;
    MoverRun run;
    ASSERT_TRUE(run.started);
    {
        RollbackSession session;
        result.listener.session = &session;
        ASSERT_EQ(session.StartSyncTest(&result.listener, "RollbackMover", 1, kInputBytes, false, false),
                  RollbackResult::Ok);
        session.Poll();
        testing::internal::CaptureStderr();
        for (int32_t frame = 0; frame < frames; ++frame) result.listener.Frame();
        result.errors = testing::internal::GetCapturedStderr();
        CInstance* instance = Instance_FindById(kInstanceId);
        result.x = instance ? instance->x : -1;
        result.steps = g_steps;
        result.verified = static_cast<SyncTestBackend*>(session.CurrentBackend())->LastVerified();
    }
    EXPECT_EQ(result.listener.liveBlocks, 0) << "the session freed its saved frames";
}

TEST(RollbackSyncTestRun, AHundredFramesOfADeterministicGameReportNothing) {
    RunResult run;
    RunSyncTest(false, 100, run);
    EXPECT_EQ(run.errors, "");
    ASSERT_EQ(run.listener.events.size(), 1u);
    EXPECT_EQ(run.listener.events[0].code, SESSION_EVENT_RUNNING);
    EXPECT_EQ(run.steps, 199) << "every frame but the first ran twice";
    EXPECT_EQ(run.listener.loads, 99);
    EXPECT_EQ(run.x, 100.0f) << "the re-runs started from the loaded position";
    EXPECT_EQ(run.verified, 100);
    EXPECT_TRUE(run.listener.logLabels.empty());
}

TEST(RollbackSyncTestRun, AStepThatReadsUnsavedStateIsReportedAtEveryCheckedFrame) {
    RunResult run;
    RunSyncTest(true, 100, run);
    std::vector<int32_t> frames;
    std::istringstream lines(run.errors);
    for (std::string line; std::getline(lines, line);) {
        const std::string head = "Checksum for frame ";
        ASSERT_EQ(line.rfind(head, 0), 0u) << line;
        frames.push_back(std::stoi(line.substr(head.size())));
        EXPECT_NE(line.find(" does not match saved ("), std::string::npos) << line;
    }
    ASSERT_EQ(frames.size(), 99u) << run.errors;
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i], int32_t(i) + 2);
    EXPECT_EQ(run.listener.logLabels.size(), 2u * 99u);
    EXPECT_EQ(run.listener.diffs, 99);
}

// Fails a check of the library in a running game.
void FailInARunningGame() {
    MoverRun run;
    if (!run.started) return;
    Sync sync(nullptr);
    sync.LoadFrame(3);
}

TEST(RollbackSyncTestRun, StartUpShowsAnAssertionInTheWindowsMessageBox) {
    {
        MoverRun run;
        ASSERT_TRUE(run.started);
        EXPECT_EQ(Rollback_Hooks().messageBox, &Platform_MessageBoxTitled);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FailInARunningGame(), testing::ExitedWithCode(1),
                "---- message: GGPO Assertion Failed ----\n.*Assertion: state->frame == frame @ [^ ]+:[0-9]+ "
                "\\(pid:[0-9]+\\)\n.*---- end of message ----");
}

}  // namespace
}  // namespace sync_test_run_test
