// Tests of the job manager's worker threads: jobs run on workers, tokens hold
// back dependent jobs and report completion, idle workers stop and restart,
// and jobs queued from jobs, inline and threaded at once, under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "runner/core/jobs.h"
#include "runner/core/log.h"

namespace {

// Polls until the condition holds; a generous limit keeps a broken build from
// hanging the run.
bool WaitUntil(const std::function<bool()>& condition) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return true;
}

std::atomic<int> g_raisedCount{0};
void CountRaise(const char*) { g_raisedCount.fetch_add(1); }

class JobsThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform_InitClock();
        g_raisedCount.store(0);
        Core_SetRaiseErrorHook(&CountRaise);
    }
    void TearDown() override {
        EXPECT_EQ(g_raisedCount.load(), 0);
        Core_SetRaiseErrorHook(nullptr);
    }
};

struct Counter {
    std::atomic<int> runs{0};
    std::atomic<int> onMainThread{0};
    std::thread::id mainThread = std::this_thread::get_id();
};

void CountRun(void* argument) {
    auto* counter = static_cast<Counter*>(argument);
    if (std::this_thread::get_id() == counter->mainThread) counter->onMainThread.fetch_add(1);
    counter->runs.fetch_add(1);
}

TEST_F(JobsThreadsTest, JobsRunOnWorkerThreads) {
    JobManager manager;
    manager.Init(4);
    Counter counter;
    for (int i = 0; i < 200; ++i) ASSERT_GE(manager.AddJob(&CountRun, 0, &counter, -1, nullptr, 0, false), 0);
    ASSERT_TRUE(WaitUntil([&] { return counter.runs.load() == 200; }));
    EXPECT_EQ(counter.onMainThread.load(), 0);
    int started = 0;
    for (int32_t i = 0; i < manager.WorkerCount(); ++i) started += manager.Worker(i)->thread != nullptr;
    EXPECT_GE(started, 1);
}

struct TokenedWork {
    JobManager* manager;
    std::atomic<int> producerJobs{0};
    std::atomic<int> dependentJobs{0};
    std::atomic<int> dependentRanEarly{0};
    static constexpr int kProducers = 40;
};

void ProducerJob(void* argument) {
    auto* work = static_cast<TokenedWork*>(argument);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    work->producerJobs.fetch_add(1);
}

void DependentJob(void* argument) {
    auto* work = static_cast<TokenedWork*>(argument);
    if (work->producerJobs.load() != TokenedWork::kProducers) work->dependentRanEarly.fetch_add(1);
    work->dependentJobs.fetch_add(1);
}

TEST_F(JobsThreadsTest, TokensReportCompletionAndHoldBackDependentJobs) {
    JobManager manager;
    manager.Init(3);
    TokenedWork work{&manager};
    int32_t token = manager.CreateTaskToken();
    for (int i = 0; i < 10; ++i) manager.AddJob(&DependentJob, 0, &work, -1, &token, 1, i % 2 == 0);
    for (int i = 0; i < TokenedWork::kProducers; ++i) manager.AddJob(&ProducerJob, 0, &work, token, nullptr, 0, false);
    manager.ReleaseTaskToken(token);

    // The token disappears only once every job holding it has returned.
    ASSERT_TRUE(WaitUntil([&] { return !manager.TaskTokenExists(token); }));
    EXPECT_EQ(work.producerJobs.load(), TokenedWork::kProducers);
    ASSERT_TRUE(WaitUntil([&] {
        manager.RunWhileWaiting(100);
        return work.dependentJobs.load() == 10;
    }));
    EXPECT_EQ(work.dependentRanEarly.load(), 0);
}

TEST_F(JobsThreadsTest, IdleWorkersStopAndAreRestartedByTheNextJob) {
    JobManager manager;
    manager.Init(2);
    manager.SetIdleStopMicroseconds(20000);
    Counter counter;
    for (int32_t i = 0; i < 2; ++i) manager.Worker(i)->AddJob(&CountRun, 0, &counter, -1, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return counter.runs.load() == 2; }));
    ASSERT_TRUE(WaitUntil([&] {
        return manager.Worker(0)->state.load() == JOBWORKER_FINISHED &&
               manager.Worker(1)->state.load() == JOBWORKER_FINISHED;
    }));

    // The frame's wait reaps one finished thread per call.
    manager.RunWhileWaiting(0);
    int reaped = 0;
    for (int32_t i = 0; i < 2; ++i) {
        if (manager.Worker(i)->state.load() == JOBWORKER_NO_THREAD) {
            EXPECT_EQ(manager.Worker(i)->thread, nullptr);
            ++reaped;
        }
    }
    EXPECT_EQ(reaped, 1);

    // A new job restarts a reaped worker and a finished one alike.
    for (int32_t i = 0; i < 2; ++i) manager.Worker(i)->AddJob(&CountRun, 0, &counter, -1, nullptr, 0);
    ASSERT_TRUE(WaitUntil([&] { return counter.runs.load() == 4; }));
    EXPECT_EQ(counter.onMainThread.load(), 0);
}

TEST_F(JobsThreadsTest, EachJobRunsWhateverStateItsWorkerIsIn) {
    JobManager manager;
    manager.Init(1);
    // With no idle time the thread ends right after each job, so jobs meet it
    // running, idle, stopping, finished and gone; none may be stranded.
    manager.SetIdleStopMicroseconds(0);
    Counter counter;
    for (int i = 1; i <= 1000; ++i) {
        manager.AddJob(&CountRun, 0, &counter, -1, nullptr, 0, false);
        ASSERT_TRUE(WaitUntil([&] { return counter.runs.load() == i; })) << "job " << i;
        if (i % 16 == 0) manager.RunWhileWaiting(0);
    }
}

// A tree of work: each root job makes a token, queues children that hold it,
// a threaded and an inline job that depend on it, and releases its own
// reference. Every lock of the manager is taken from several threads at once.
struct Tree {
    JobManager* manager;
    std::atomic<int> roots{0};
    std::atomic<int> children{0};
    std::atomic<int> dependents{0};
    std::atomic<int> inlineRuns{0};
    std::atomic<int> inlineOffMain{0};
    std::atomic<int> dependentsEarly{0};
    std::thread::id mainThread = std::this_thread::get_id();
    static constexpr int kRoots = 64;
    static constexpr int kChildren = 3;
    std::array<std::atomic<int>, kRoots> childrenOf{};
};

struct Branch {
    Tree* tree;
    int root;
};

std::array<Branch, Tree::kRoots> g_branches;

void ChildJob(void* argument) {
    auto* branch = static_cast<Branch*>(argument);
    branch->tree->childrenOf[size_t(branch->root)].fetch_add(1);
    branch->tree->children.fetch_add(1);
}

void TreeDependentJob(void* argument) {
    auto* branch = static_cast<Branch*>(argument);
    if (branch->tree->childrenOf[size_t(branch->root)].load() != Tree::kChildren) {
        branch->tree->dependentsEarly.fetch_add(1);
    }
    branch->tree->dependents.fetch_add(1);
}

void TreeInlineJob(void* argument) {
    auto* tree = static_cast<Tree*>(argument);
    if (std::this_thread::get_id() != tree->mainThread) tree->inlineOffMain.fetch_add(1);
    tree->inlineRuns.fetch_add(1);
}

void RootJob(void* argument) {
    auto* branch = static_cast<Branch*>(argument);
    JobManager* manager = branch->tree->manager;
    int32_t token = manager->CreateTaskToken();
    for (int i = 0; i < Tree::kChildren; ++i) manager->AddJob(&ChildJob, 0, branch, token, nullptr, 0, false);
    manager->AddJob(&TreeDependentJob, 0, branch, -1, &token, 1, false);
    manager->AddJob(&TreeInlineJob, 0, branch->tree, -1, nullptr, 0, true);
    manager->ReleaseTaskToken(token);
    branch->tree->roots.fetch_add(1);
}

TEST_F(JobsThreadsTest, JobsQueuedFromJobsAllRunInDependencyOrder) {
    JobManager manager;
    manager.Init(4);
    manager.SetIdleStopMicroseconds(2000);
    Tree tree;
    tree.manager = &manager;
    for (int i = 0; i < Tree::kRoots; ++i) {
        g_branches[size_t(i)] = Branch{&tree, i};
        manager.AddJob(&RootJob, 0, &g_branches[size_t(i)], -1, nullptr, 0, false);
        if (i % 8 == 0) manager.RunWhileWaiting(200);
    }
    ASSERT_TRUE(WaitUntil([&] {
        manager.RunWhileWaiting(500);
        return tree.dependents.load() == Tree::kRoots && tree.inlineRuns.load() == Tree::kRoots;
    }));
    EXPECT_EQ(tree.roots.load(), Tree::kRoots);
    EXPECT_EQ(tree.children.load(), Tree::kRoots * Tree::kChildren);
    EXPECT_EQ(tree.dependentsEarly.load(), 0);
    EXPECT_EQ(tree.inlineOffMain.load(), 0);
}

}  // namespace
