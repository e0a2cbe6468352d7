// The job manager: short pieces of work (image decoding, texture-group and
// file loads, zip work) run off the critical path on worker threads, or on the
// main thread while the frame waits. Jobs may wait for task tokens, counted
// handles that their producer releases when it is done.
//
// Locks are taken in the order: a worker's thread lock ("TermMutex"), then its
// "JobWorker" lock, then the "JobManager" lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "runner/core/hash_map.h"
#include "runner/core/platform.h"

// A job's work; runs once with the argument given to AddJob.
using JobFunction = void (*)(void* argument);

// One queued job (one tracked allocation each).
struct Job {
    int64_t id;
    JobFunction function;
    int64_t tag;             // kept with the job, not used by the manager
    void* argument;
    int32_t token;           // released when the job has run; -1 none
    int32_t* dependencies;   // owned copy; the job runs once none is live
    int32_t dependencyCount;
};

// Worker states.
constexpr int32_t JOBWORKER_NO_THREAD = 0;
constexpr int32_t JOBWORKER_RUNNING = 1;
constexpr int32_t JOBWORKER_IDLE = 2;
constexpr int32_t JOBWORKER_STOPPING = 3;
constexpr int32_t JOBWORKER_FINISHED = 4;

// How long a worker thread idles before it ends.
constexpr int64_t JOB_IDLE_STOP_MICROSECONDS = 10000000;
// How long a worker thread that finds only blocked jobs sleeps before it looks
// again.
constexpr int64_t JOB_BLOCKED_SLEEP_MICROSECONDS = 250;

class JobManager;

// One job queue with, for threaded workers, the thread that drains it. The
// inline worker (index -1) has no thread; the main thread drains it inside
// JobManager::RunWhileWaiting.
struct JobWorker {
    // Sets the worker up; a threaded worker starts its thread with its first
    // job.
    void Init(JobManager* owner, int32_t workerIndex, bool isThreaded);
    // Asks the thread to stop and joins it (the job it is running finishes).
    void StopThread();
    // Stops the thread and frees the jobs still queued, unrun, and the locks.
    void Shutdown();

    // Queues a job; returns its id, or -1 when it could not be queued (out of
    // memory). Callable from any thread.
    int64_t AddJob(JobFunction function, int64_t tag, void* argument, int32_t token,
                   const int32_t* dependencyTokens, int32_t dependencyCount);
    // One round of the worker loop: run a job if one may run, else idle (and,
    // on a thread, wait for work or stop after the idle time).
    void RunOne();
    // Runs the first queued job whose dependencies are all released; false
    // when none may run.
    bool RunJob();
    // The routine of a worker thread; the argument is the worker.
    static int64_t ThreadMain(void* worker);
    // Joins and frees a thread that has finished; the worker then has none.
    void ReapFinishedThread();

    // The worker's state; read by tests and diagnostics.
    JobManager* manager = nullptr;
    bool threaded = false;
    int32_t index = -1;
    Job** ring = nullptr;            // guarded by lock
    int32_t capacity = 0;
    int32_t head = 0;
    int32_t tail = 0;
    std::atomic<int32_t> pending{0};
    int32_t highWaterMark = 0;       // guarded by lock
    std::atomic<int32_t> state{JOBWORKER_NO_THREAD};
    PlatformThread* thread = nullptr;  // changed only under termMutex while no thread runs
    Mutex termMutex;                 // "TermMutex", the thread lock; threaded workers only
    Mutex lock;                      // "JobWorker"
    std::atomic<int64_t> currentJob{-1};
    int64_t idleSince = -1;          // touched only by the thread that drains the worker
    int64_t threadStartMicroseconds = 0;  // how long the last thread start took

private:
    bool GrowRing();
    void FreeThread();
    void StartThread();
};

// One live task token and its reference count; hash 0 marks a free entry.
struct JobTokenEntry {
    int32_t count;
    int32_t token;
    int32_t hash;
};
// The token table's rules: growth once the next token would pass 0.6 load,
// no long-probe rule.
struct JobTokenTraits : HashMapRules {
    using Key = int32_t;
    using Entry = JobTokenEntry;
    static constexpr int32_t kGrowAhead = 1;
    static constexpr bool kGrowBeforeLookup = true;
    static constexpr bool kLongProbeRule = false;
    static int32_t Hash(int32_t token);
    static int32_t KeyOf(const JobTokenEntry& entry) { return entry.token; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// The set of workers, the inline worker and the task tokens.
class JobManager {
public:
    // An empty manager; Init makes the workers.
    JobManager();
    // Stops and joins the worker threads and frees every queued job. The
    // runner keeps its manager for the whole process; call only once no job
    // is being added.
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Creates the workers: hardware threads less two, at least one, unless
    // workerCount (above 0) asks for another number. Once, before any job.
    void Init(int32_t workerCount = 0);

    // Queues a job on the inline worker when forced or when there are no
    // threaded workers, else on a lightly loaded threaded worker. A token of 0
    // or more gains a reference that is released when the job has run. Returns
    // the job id, or -1 when the job could not be queued. Callable from any
    // thread; inline jobs run only on the main thread.
    int64_t AddJob(JobFunction function, int64_t tag, void* argument, int32_t token,
                   const int32_t* dependencyTokens, int32_t dependencyCount, bool forceInline);
    // A new task token with one reference; -1 when it cannot be stored.
    int32_t CreateTaskToken();
    // Drops one reference; the last one lets the jobs that depend on the token
    // run. A token that does not exist raises a runtime error.
    void ReleaseTaskToken(int32_t token);
    // Adds a reference to an existing token; false when it does not exist.
    bool AcquireTaskToken(int32_t token);
    // True while the token exists.
    bool TaskTokenExists(int32_t token);
    // True when no dependency of the job is a live token.
    bool DependenciesReleased(const Job* job);

    // The frame pacing's wait: runs inline jobs (at least one when any is
    // pending) until the budget is used, reaps one finished worker thread, and
    // returns the budget left (0 or more). Under fixed-frame delivery the
    // inline jobs are left for RunFrameJobs. Main thread only.
    int64_t RunWhileWaiting(int64_t budgetMicroseconds);
    // The frame's fixed point for held work: under fixed-frame delivery runs
    // every inline job that may run, in the order queued, until none may;
    // otherwise nothing. Main thread only.
    void RunFrameJobs();

    // The idle time after which worker threads end (10 s at start).
    void SetIdleStopMicroseconds(int64_t microseconds) { idleStop_.store(microseconds); }
    int64_t IdleStopMicroseconds() const { return idleStop_.load(); }

    // The number of threaded workers.
    int32_t WorkerCount() const { return workerCount_; }
    // Threaded worker index, or the inline worker for -1; null out of range.
    JobWorker* Worker(int32_t index);

private:
    JobWorker* workers_ = nullptr;
    int32_t workerCount_ = 0;
    JobWorker inline_;
    std::atomic<int32_t> nextToken_{0};
    HashMap<JobTokenTraits> tokens_;  // guarded by lock_
    Mutex lock_;                     // "JobManager"
    std::atomic<int64_t> idleStop_{JOB_IDLE_STOP_MICROSECONDS};
    uint32_t reapTurn_ = 0;          // which worker RunWhileWaiting looks at next
};

// Fixed-frame delivery, for stepped test runs: while on, every job goes to
// the inline worker and runs only in JobManager::RunFrameJobs, which the frame
// calls at one fixed point, so background work reaches the game in the same
// frame and order on every run, however many workers there are. Off by
// default. Main thread, outside frames.
void Jobs_SetFixedFrameDelivery(bool on);
bool Jobs_FixedFrameDelivery();

// The number of threaded workers for a machine's hardware thread count.
int32_t JobManager_WorkerCountFor(int32_t hardwareThreads);

// The runner's job manager, made at start-up ("Create Error Form") and kept for
// the whole process; null before.
extern JobManager* g_pJobManager;
