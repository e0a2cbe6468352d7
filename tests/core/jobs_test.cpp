// Tests of the job manager that need no worker thread: the inline worker run
// while the frame waits, its ring, dependencies on task tokens and the token
// map with its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/jobs.h"
#include "runner/core/log.h"

namespace jobs_tests {

namespace {

// Drives a JobManager from the test's own thread. Inline jobs go to the ring of Worker(-1) and run
// only inside RunWhileWaiting, which makes their order predictable. AddInline gives each job a
// Step, and RecordStep appends the step's value to the shared Recorder, whose order the tests then
// compare. Raised errors land in g_raised, which the fixture empties before each test.
std::vector<std::string> g_raised;

void RecordRaise(const char* message) { g_raised.emplace_back(message); }

struct Recorder {
    std::vector<int> order;
};

// The job receives a bare pointer to its Step, so the Step must stay alive at the same address
// until the job has run.
struct Step {
    Recorder* recorder;
    int value;
};

void RecordStep(void* argument) {
    auto* step = static_cast<Step*>(argument);
    step->recorder->order.push_back(step->value);
}

class JobsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform_InitClock();
        g_raised.clear();
        Core_SetRaiseErrorHook(&RecordRaise);
        manager.Init(2);
        // Queued jobs point into this vector, so it must not reallocate. The largest user queues
        // 40 steps; a test that needs more than 64 has to raise this number.
        steps.reserve(64);
    }
    // The hook is global and would otherwise still call RecordRaise in tests outside this fixture.
    void TearDown() override { Core_SetRaiseErrorHook(nullptr); }

    // Queues an inline job that records value when it runs.
    int64_t AddInline(int value, int32_t token = -1, std::vector<int32_t> dependencies = {}) {
        steps.push_back(Step{&recorder, value});
        // A token of -1 means the job holds none, and the final true makes it an inline job.
        return manager.AddJob(&RecordStep, 0, &steps.back(), token, dependencies.data(),
                              int32_t(dependencies.size()), true);
    }

    JobManager manager;
    Recorder recorder;
    std::vector<Step> steps;
};

TEST(JobManagerCount, WorkersAreHardwareThreadsLessTwoAtLeastOne) {
    // Each row is hardware threads, then workers: 8 gives 6, while 2 would give 0 and is lifted to
    // 1.
    const int32_t cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {64, 62}};
    for (const auto& c : cases) EXPECT_EQ(JobManager_WorkerCountFor(c[0]), c[1]) << c[0];
}

TEST_F(JobsTest, InlineJobsRunOnlyWhileWaitingAndAtLeastOnePerCall) {
    for (int i = 0; i < 3; ++i) ASSERT_GE(AddInline(i), 0);
    EXPECT_TRUE(recorder.order.empty());
    EXPECT_EQ(manager.Worker(-1)->pending.load(), 3);

    // A budget of 0 still runs exactly one pending job.
    EXPECT_EQ(manager.RunWhileWaiting(0), 0);
    EXPECT_EQ(recorder.order, (std::vector<int>{0}));

    int64_t left = manager.RunWhileWaiting(1000000);
    // What comes back is the unused part of the budget, so it lies between 0 and the amount passed
    // in.
    EXPECT_GE(left, 0);
    EXPECT_LE(left, 1000000);
    EXPECT_EQ(recorder.order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(manager.Worker(-1)->pending.load(), 0);
    EXPECT_EQ(manager.Worker(-1)->state.load(), JOBWORKER_IDLE);
    // Inline jobs never start a worker thread.
    EXPECT_EQ(manager.Worker(0)->thread, nullptr);
}

TEST_F(JobsTest, JobIdsAreDistinctAndIncreasing) {
    int64_t first = AddInline(0);
    int64_t second = AddInline(1);
    EXPECT_GE(first, 0);
    EXPECT_GT(second, first);
}

TEST_F(JobsTest, RingGrowsAcrossTheWrapKeepingOrder) {
    for (int i = 0; i < 5; ++i) AddInline(i);
    for (int i = 0; i < 3; ++i) manager.RunWhileWaiting(0);
    // The head is now past the start, so further jobs wrap before the ring
    // has to grow.
    for (int i = 5; i < 40; ++i) AddInline(i);
    EXPECT_GE(manager.Worker(-1)->capacity, 40);
    // Three of the first five jobs have run, so 2 are pending when 35 more arrive: the peak is 37,
    // although 40 were queued in all.
    EXPECT_EQ(manager.Worker(-1)->highWaterMark, 37);
    manager.RunWhileWaiting(1000000);
    std::vector<int> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(i);
    EXPECT_EQ(recorder.order, expected);
}

TEST_F(JobsTest, BlockedJobsWaitForTheirTokensWhileLaterJobsRun) {
    int32_t first = manager.CreateTaskToken();
    int32_t second = manager.CreateTaskToken();
    AddInline(1, -1, {first});
    // The -1 in a dependency list names no token and does not block the job; only second holds it
    // back.
    AddInline(2, -1, {-1, second});
    AddInline(3);
    manager.RunWhileWaiting(0);
    // Both remaining jobs are blocked by now, so this call runs nothing and returns instead of
    // waiting for a token.
    manager.RunWhileWaiting(0);
    EXPECT_EQ(recorder.order, (std::vector<int>{3}));
    EXPECT_EQ(manager.Worker(-1)->pending.load(), 2);

    // The head job took the slot of the job that ran, so once both tokens
    // are released the second job comes first.
    manager.ReleaseTaskToken(first);
    manager.ReleaseTaskToken(second);
    manager.RunWhileWaiting(1000000);
    // The ring held 1, 2, 3. Running 3 moved 1 into its slot and left 2, 1, which is the order
    // seen here.
    EXPECT_EQ(recorder.order, (std::vector<int>{3, 2, 1}));
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(JobsTest, JobWithANeverReleasedTokenNeverRuns) {
    int32_t token = manager.CreateTaskToken();
    AddInline(1, -1, {token});
    AddInline(2);
    for (int i = 0; i < 5; ++i) manager.RunWhileWaiting(0);
    EXPECT_EQ(recorder.order, (std::vector<int>{2}));
    EXPECT_EQ(manager.Worker(-1)->pending.load(), 1);
}

TEST_F(JobsTest, AJobHoldsItsTokenUntilItHasRun) {
    int32_t token = manager.CreateTaskToken();
    // The token now has two holders, its creator and this job, so the release below does not end
    // it.
    AddInline(1, token);
    AddInline(2, -1, {token});
    manager.ReleaseTaskToken(token);
    // The queued job still holds a reference.
    EXPECT_TRUE(manager.TaskTokenExists(token));
    manager.RunWhileWaiting(0);
    // Running job 1 gave up the last reference. The token's disappearance is what lets job 2 run
    // in the next call.
    EXPECT_FALSE(manager.TaskTokenExists(token));
    manager.RunWhileWaiting(0);
    EXPECT_EQ(recorder.order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(JobsTest, TokenErrorsAreRaisedAndTheJobIsStillQueued) {
    int32_t token = manager.CreateTaskToken();
    manager.ReleaseTaskToken(token);
    EXPECT_TRUE(g_raised.empty());
    manager.ReleaseTaskToken(token);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "JobManager::ReleaseTaskToken() - token " + std::to_string(token) + " doesn't exist\n");

    g_raised.clear();
    // Token 12345 was not created, so acquiring it raises an error, yet the job still gets a valid
    // id.
    EXPECT_GE(AddInline(7, 12345), 0);
    ASSERT_EQ(g_raised.size(), 1u);
    EXPECT_EQ(g_raised[0], "JobManager::AcquireTaskToken() - token 12345 doesn't exist\n");
    // It runs, and releases nothing it never held.
    manager.RunWhileWaiting(0);
    EXPECT_EQ(recorder.order, (std::vector<int>{7}));
    // A job that tried to release the token it failed to acquire would have raised a second error
    // here.
    EXPECT_EQ(g_raised.size(), 1u);
}

TEST_F(JobsTest, TokenMapKeepsEveryLiveTokenThroughGrowthAndRemoval) {
    std::vector<int32_t> tokens;
    for (int i = 0; i < 300; ++i) tokens.push_back(manager.CreateTaskToken());
    for (int i = 0; i < 300; ++i) EXPECT_EQ(tokens[i], i);
    for (int i = 0; i < 300; i += 3) manager.ReleaseTaskToken(tokens[i]);
    for (int i = 1; i < 300; i += 3) {
        // Taking and giving back a reference must leave the token alive, since its creator still
        // holds one.
        ASSERT_TRUE(manager.AcquireTaskToken(tokens[i]));
        manager.ReleaseTaskToken(tokens[i]);
    }
    for (int i = 0; i < 300; ++i) EXPECT_EQ(manager.TaskTokenExists(tokens[i]), i % 3 != 0) << i;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0) manager.ReleaseTaskToken(tokens[i]);
    }
    for (int i = 0; i < 300; ++i) EXPECT_FALSE(manager.TaskTokenExists(tokens[i])) << i;
    // A live token lost while others were removed would have raised a "doesn't exist" error on its
    // later release.
    EXPECT_TRUE(g_raised.empty());
}

TEST_F(JobsTest, CurrentJobIsSetWhileAJobRuns) {
    struct Probe {
        JobWorker* worker;
        int64_t seen;
    } probe{manager.Worker(-1), -2};
    int64_t id = manager.AddJob(
        [](void* argument) {
            auto* p = static_cast<Probe*>(argument);
            p->seen = p->worker->currentJob.load();
        },
        0, &probe, -1, nullptr, 0, true);
    manager.RunWhileWaiting(0);
    EXPECT_EQ(probe.seen, id);
    EXPECT_EQ(manager.Worker(-1)->currentJob.load(), -1);
}

}  // namespace

}  // namespace jobs_tests
