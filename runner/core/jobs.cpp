// The job manager: worker rings and threads, the inline worker run while the
// frame waits, and the task-token map.
#include "runner/core/jobs.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"

// Picks a worker for each job, queues it on that worker's ring and runs it on the worker's thread,
// or for the inline worker on whichever thread calls RunWhileWaiting or RunFrameJobs. A job passes
// from JobManager::AddJob through JobWorker::AddJob, which wakes or starts the thread, to RunOne
// and RunJob. A job stays queued while a token it depends on is in the manager's table, and its
// own token loses a reference after it has run. An idle thread ends itself and is joined later,
// and the next job starts a new one. Init must come first.
JobManager* g_pJobManager = nullptr;

namespace {

constexpr int32_t kFirstRingCapacity = 8;
constexpr int32_t kMaxProbedWorkers = 8;

// Shared by all workers, so ids are unique across rings. They start at 0, which leaves -1 free to
// mean "not queued" and "no current job".
std::atomic<int64_t> g_nextJobId{0};

}  // namespace

// Token 0 stays 0 through every step and comes out as 1, so even the first token cannot look like
// an empty entry.
int32_t JobTokenTraits::Hash(int32_t token) {
    uint32_t h = static_cast<uint32_t>(token);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Hash 0 marks an empty entry.
    return int32_t((h & 0x7FFFFFFFu) + 1);
}

namespace {

// The job's argument is not freed, so a job dropped unrun leaves its argument as it was.
void FreeJob(Job* job) {
    MemoryManager_Free(job->dependencies);
    MemoryManager_Free(job);
}

}  // namespace

void JobWorker::Init(JobManager* owner, int32_t workerIndex, bool isThreaded) {
    manager = owner;
    index = workerIndex;
    threaded = isThreaded;
    // If this fails the capacity is 0, and the first AddJob tries again through GrowRing, which
    // then asks for 2 slots.
    ring = static_cast<Job**>(MemoryManager_Alloc(sizeof(Job*) * kFirstRingCapacity, __FILE__, __LINE__, true));
    capacity = ring ? kFirstRingCapacity : 0;
    head = tail = 0;
    pending.store(0);
    highWaterMark = 0;
    state.store(JOBWORKER_NO_THREAD);
    currentJob.store(-1);
    idleSince = -1;
    Mutex_Create(&lock, "JobWorker");
    if (threaded) Mutex_Create(&termMutex, "TermMutex");
}

// The request is made under termMutex, but the join comes after the unlock: ThreadMain takes
// termMutex to read stopRequest, so joining with it held would never end.
void JobWorker::StopThread() {
    if (!threaded) return;
    Mutex_Lock(&termMutex);
    PlatformThread* running = thread;
    if (running) {
        running->stopRequest.store(1);
        running->Signal();
    }
    Mutex_Unlock(&termMutex);
    if (running) FreeThread();
    state.store(JOBWORKER_NO_THREAD);
}

void JobWorker::Shutdown() {
    StopThread();
    if (threaded) Mutex_Destroy(&termMutex);
    for (int32_t i = 0, slot = head; i < pending.load(); ++i, slot = (slot + 1) % capacity) {
        FreeJob(ring[slot]);
    }
    MemoryManager_Free(ring);
    ring = nullptr;
    capacity = head = tail = 0;
    pending.store(0);
    Mutex_Destroy(&lock);
}

// Doubles the ring; on failure the old ring and its jobs stay as they were. Example: with capacity
// 8, head 5 and tail 4, the seven jobs sit in slots 5 to 7 and 0 to 3. Slots 0 to 3 are copied to
// 8 to 11 and tail becomes 12, so the jobs run unbroken from 5 to 11.
bool JobWorker::GrowRing() {
    int32_t newCapacity = capacity == 0 ? 2 : capacity * 2;
    auto* grown = static_cast<Job**>(
        MemoryManager_Realloc(ring, sizeof(Job*) * size_t(newCapacity), __FILE__, __LINE__, true));
    if (!grown) return false;
    // A wrapped ring continues past the old end, so the entries before the
    // tail move up into the new half.
    if (tail < head) {
        std::memcpy(grown + capacity, grown, sizeof(Job*) * size_t(tail));
        tail += capacity;
    }
    ring = grown;
    capacity = newCapacity;
    return true;
}

// Joins the thread and frees its record; the caller holds termMutex or the
// thread can no longer be reached by anyone else.
void JobWorker::FreeThread() {
    thread->Join();
    thread->Close();
    // The record was built with placement new in tracked memory, so it is destroyed by hand before
    // its memory is freed.
    thread->~PlatformThread();
    MemoryManager_Free(thread);
    thread = nullptr;
}

void JobWorker::ReapFinishedThread() {
    Mutex_Lock(&termMutex);
    if (state.load() == JOBWORKER_FINISHED) {
        if (thread) FreeThread();
        state.store(JOBWORKER_NO_THREAD);
    }
    Mutex_Unlock(&termMutex);
}

// Called with termMutex held. On failure the state stays at "no thread" and the job stays queued,
// so the next AddJob on this worker tries to start a thread again.
void JobWorker::StartThread() {
    // Every path back to "no thread" frees the record first, and an old
    // thread could not be joined here anyway: it needs termMutex, held here.
    assert(!thread);
    int64_t started = Platform_TimeMicroseconds();
    void* memory = MemoryManager_Alloc(sizeof(PlatformThread), __FILE__, __LINE__, true);
    if (!memory) return;
    thread = new (memory) PlatformThread;
    thread->mutex = &termMutex;
    if (thread->Start(&JobWorker::ThreadMain, this, "Job Worker Thread", 1)) {
        // The new thread blocks on termMutex (held here) before it can change
        // the state, so this store cannot overwrite its own.
        state.store(JOBWORKER_RUNNING);
    } else {
        Log_Write(LogLevel::Warning, "jobs", "job worker thread %d could not start (error %u)", index,
                  thread->lastError);
        thread->~PlatformThread();
        MemoryManager_Free(thread);
        thread = nullptr;
    }
    threadStartMicroseconds = Platform_TimeMicroseconds() - started;
}

// Takes the token reference and builds the job before locking the ring, so a failure up to there
// only has to undo those two. A threaded worker then holds termMutex through the queueing and the
// wake-up, which keeps its thread from moving to stopping in between.
int64_t JobWorker::AddJob(JobFunction function, int64_t tag, void* argument, int32_t token,
                          const int32_t* dependencyTokens, int32_t dependencyCount) {
    bool tokenMissing = false;
    int32_t missingToken = token;
    if (token >= 0 && !manager->AcquireTaskToken(token)) {
        // The job keeps no token it holds no reference to, so it releases
        // nothing when it has run.
        tokenMissing = true;
        token = -1;
    }
    auto* job = static_cast<Job*>(MemoryManager_Alloc(sizeof(Job), __FILE__, __LINE__, true));
    int32_t* dependencies = nullptr;
    if (job && dependencyCount > 0 && dependencyTokens) {
        dependencies = static_cast<int32_t*>(
            MemoryManager_Alloc(sizeof(int32_t) * size_t(dependencyCount), __FILE__, __LINE__, false));
        if (dependencies) std::memcpy(dependencies, dependencyTokens, sizeof(int32_t) * size_t(dependencyCount));
    }
    // A job whose dependency list could not be copied is refused, since without the list it would
    // run before its dependencies were released.
    if (!job || (dependencyCount > 0 && dependencyTokens && !dependencies)) {
        MemoryManager_Free(job);
        if (token >= 0) manager->ReleaseTaskToken(token);
        return -1;
    }
    int64_t id = g_nextJobId.fetch_add(1);
    *job = Job{id, function, tag, argument, token, dependencies, dependencies ? dependencyCount : 0};

    if (threaded) {
        // A stopping thread no longer looks at its ring; wait until it has
        // ended so that it can be replaced. The state only becomes stopping
        // under termMutex, so once the lock is held it stays as seen.
        for (;;) {
            while (state.load() == JOBWORKER_STOPPING) Platform_SleepMilliseconds(0);
            Mutex_Lock(&termMutex);
            if (state.load() != JOBWORKER_STOPPING) break;
            Mutex_Unlock(&termMutex);
        }
    }
    Mutex_Lock(&lock);
    // One slot is kept free, so a ring of 8 takes 7 jobs and grows for the eighth. A full ring
    // therefore never has head equal to tail, which GrowRing relies on to tell whether the entries
    // wrap.
    bool queued = pending.load() < capacity - 1 || GrowRing();
    if (queued) {
        ring[tail] = job;
        tail = (tail + 1) % capacity;
        int32_t count = pending.fetch_add(1) + 1;
        highWaterMark = std::max(highWaterMark, count);
        if (threaded) {
            // Turns a finished thread into "no thread", so that the branch below starts a new one.
            // It locks termMutex again while this thread already holds it, so the mutex must allow
            // nested locking by its owner. A running worker needs no signal, because it checks
            // pending before it goes idle.
            ReapFinishedThread();
            if (state.load() == JOBWORKER_IDLE) {
                thread->Signal();
            } else if (state.load() == JOBWORKER_NO_THREAD) {
                StartThread();
            }
        }
    }
    Mutex_Unlock(&lock);
    if (threaded) Mutex_Unlock(&termMutex);

    if (!queued) {
        FreeJob(job);
        if (token >= 0) manager->ReleaseTaskToken(token);
        id = -1;
    }
    // Raised last: on the main thread the error unwinds, and the job is queued
    // by then.
    if (tokenMissing) Core_RaiseError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", missingToken);
    return id;
}

// Takes the job out under the lock but runs it after the unlock, so the job's function may itself
// queue work on this worker.
bool JobWorker::RunJob() {
    if (pending.load() == 0) return false;
    Mutex_Lock(&lock);
    int32_t found = -1;
    int32_t count = pending.load();
    for (int32_t i = 0, slot = head; i < count; ++i, slot = (slot + 1) % capacity) {
        if (manager->DependenciesReleased(ring[slot])) {
            found = slot;
            break;
        }
    }
    if (found < 0) {
        Mutex_Unlock(&lock);
        return false;
    }
    Job* job = ring[found];
    // The head job fills the gap, so nothing has to be shifted. Blocked jobs can change places by
    // this: with A, B, C queued and only C free to run, B and then A remain.
    ring[found] = ring[head];
    ring[head] = nullptr;
    head = (head + 1) % capacity;
    pending.fetch_sub(1);
    Mutex_Unlock(&lock);

    currentJob.store(job->id);
    job->function(job->argument);
    int32_t token = job->token;
    FreeJob(job);
    currentJob.store(-1);
    // Last, because on the main thread a token error unwinds from here.
    if (token >= 0) manager->ReleaseTaskToken(token);
    return true;
}

// With jobs pending the state is running, even if all of them are blocked, so such a worker does
// not count as idle and cannot reach the idle stop. A thread then sleeps briefly between tries, as
// a token release wakes nobody; the inline worker returns at once.
void JobWorker::RunOne() {
    if (pending.load() > 0) {
        state.store(JOBWORKER_RUNNING);
        if (!RunJob() && thread) Platform_SleepMicroseconds(JOB_BLOCKED_SLEEP_MICROSECONDS, false);
    }

    int64_t idleStop = manager->IdleStopMicroseconds();
    if (threaded) Mutex_Lock(&termMutex);
    Mutex_Lock(&lock);
    if (pending.load() == 0) {
        int64_t now = Platform_TimeMicroseconds();
        // The first empty round only starts the idle clock. A later round that finds the worker
        // still idle, with the idle time used up, asks the thread to stop, and ThreadMain sees the
        // request before its next round.
        if (state.load() != JOBWORKER_IDLE) {
            idleSince = now;
            state.store(JOBWORKER_IDLE);
        } else if (threaded && thread && now - idleSince >= idleStop) {
            state.store(JOBWORKER_STOPPING);
            thread->stopRequest.store(1);
            thread->Signal();
        }
    }
    Mutex_Unlock(&lock);
    if (!threaded) return;
    if (state.load() != JOBWORKER_IDLE || !thread) {
        Mutex_Unlock(&termMutex);
        return;
    }
    // The wake-up lock is taken before termMutex is let go: a job added from
    // here on signals only once this thread is waiting, so no wake-up is lost.
    thread->Lock();
    Mutex_Unlock(&termMutex);
    // Both are checked again because a job or a stop request may have come in since termMutex was
    // released.
    if (pending.load() == 0 && thread->stopRequest.load() == 0) thread->Wait(idleStop);
    thread->Unlock();
}

int64_t JobWorker::ThreadMain(void* argument) {
    auto* worker = static_cast<JobWorker*>(argument);
    for (;;) {
        // On the first pass this waits until the AddJob that started the thread lets go of
        // termMutex, by which time the thread pointer is set.
        Mutex_Lock(&worker->termMutex);
        bool stop = worker->thread->stopRequest.load() != 0;
        Mutex_Unlock(&worker->termMutex);
        if (stop) break;
        worker->RunOne();
    }
    // Must stay the last use of the worker: from here on another thread may join this one and free
    // its record.
    worker->state.store(JOBWORKER_FINISHED);
    return 0;
}

// For example, 8 hardware threads give 6 workers, while 2, 1 or 0 give 1.
int32_t JobManager_WorkerCountFor(int32_t hardwareThreads) { return std::max(1, hardwareThreads - 2); }

JobManager::JobManager() = default;

JobManager::~JobManager() {
    if (!lock_.impl) return;
    // Every thread ends before any worker is freed: a job still running may
    // queue work on another worker.
    for (int32_t i = 0; i < workerCount_; ++i) workers_[i].StopThread();
    for (int32_t i = 0; i < workerCount_; ++i) {
        workers_[i].Shutdown();
        workers_[i].~JobWorker();
    }
    MemoryManager_Free(workers_);
    inline_.Shutdown();
    tokens_.Destroy();
    Mutex_Destroy(&lock_);
}

void JobManager::Init(int32_t workerCount) {
    assert(!lock_.impl);
    Mutex_Create(&lock_, "JobManager");
    int32_t count = workerCount > 0 ? workerCount : JobManager_WorkerCountFor(Platform_HardwareConcurrency());
    workers_ = static_cast<JobWorker*>(MemoryManager_Alloc(sizeof(JobWorker) * size_t(count), __FILE__, __LINE__, true));
    // Without memory for the workers the count is 0, and AddJob sends every job to the inline
    // worker.
    workerCount_ = workers_ ? count : 0;
    for (int32_t i = 0; i < workerCount_; ++i) {
        new (&workers_[i]) JobWorker;
        workers_[i].Init(this, i, true);
    }
    inline_.Init(this, -1, false);
    nextToken_.store(0);
    tokens_.Init();
}

JobWorker* JobManager::Worker(int32_t index) {
    if (index == -1) return &inline_;
    if (index < 0 || index >= workerCount_) return nullptr;
    return &workers_[index];
}

namespace {
std::atomic<bool> g_fixedFrameDelivery{false};
}  // namespace

void Jobs_SetFixedFrameDelivery(bool on) { g_fixedFrameDelivery.store(on); }
bool Jobs_FixedFrameDelivery() { return g_fixedFrameDelivery.load(); }

int64_t JobManager::AddJob(JobFunction function, int64_t tag, void* argument, int32_t token,
                           const int32_t* dependencyTokens, int32_t dependencyCount, bool forceInline) {
    JobWorker* chosen = nullptr;
    if (workerCount_ == 0 || forceInline || Jobs_FixedFrameDelivery()) {
        chosen = &inline_;
    } else {
        // Up to 8 workers are looked at in order; with more, 8 random picks are made, which may
        // repeat.
        int32_t probes = std::min(kMaxProbedWorkers, workerCount_);
        for (int32_t i = 0; i < probes; ++i) {
            JobWorker* worker = workerCount_ > kMaxProbedWorkers ? &workers_[std::rand() % workerCount_] : &workers_[i];
            int32_t load = worker->pending.load();
            // A load of 0 alone does not mean free, since a job leaves the count before it runs.
            // An idle, empty worker therefore wins at once, and otherwise the smallest load does,
            // the earlier worker on a tie.
            if (worker->state.load() == JOBWORKER_IDLE && load == 0) {
                chosen = worker;
                break;
            }
            if (!chosen || load < chosen->pending.load()) chosen = worker;
        }
    }
    if (!chosen) return -1;
    return chosen->AddJob(function, tag, argument, token, dependencyTokens, dependencyCount);
}

// The budget is checked after each round, so a long job can overrun it: with 2000 microseconds
// given and a job of 3000, the result is 0, not -1000. Blocked inline jobs keep the loop turning
// until the budget is used.
int64_t JobManager::RunWhileWaiting(int64_t budgetMicroseconds) {
    int64_t start = Platform_TimeMicroseconds();
    int64_t end = start + budgetMicroseconds;
    while (!Jobs_FixedFrameDelivery() && inline_.pending.load() > 0) {
        inline_.RunOne();
        if (Platform_TimeMicroseconds() >= end) break;
    }
    if (workerCount_ > 0) {
        JobWorker& worker = workers_[reapTurn_++ % uint32_t(workerCount_)];
        if (worker.state.load() == JOBWORKER_FINISHED) worker.ReapFinishedThread();
    }
    return std::max<int64_t>(0, end - Platform_TimeMicroseconds());
}

void JobManager::RunFrameJobs() {
    if (!Jobs_FixedFrameDelivery()) return;
    // Each RunJob searches from the head again, so jobs queued or unblocked by a job in this loop
    // still run in the same call.
    while (inline_.RunJob()) {
    }
}

int32_t JobManager::CreateTaskToken() {
    Mutex_Lock(&lock_);
    int32_t token = nextToken_.load();
    if (token < 0) token = 0;
    // Numbers run from 0 to INT32_MAX and then start over at 0, so a token is never negative and
    // -1 can mean none.
    nextToken_.store(token == INT32_MAX ? 0 : token + 1);
    bool stored = tokens_.Insert(JobTokenEntry{1, token, 0}) != nullptr;
    Mutex_Unlock(&lock_);
    return stored ? token : -1;
}

bool JobManager::AcquireTaskToken(int32_t token) {
    Mutex_Lock(&lock_);
    JobTokenEntry* entry = tokens_.Find(token);
    if (entry) ++entry->count;
    Mutex_Unlock(&lock_);
    return entry != nullptr;
}

bool JobManager::TaskTokenExists(int32_t token) {
    Mutex_Lock(&lock_);
    bool exists = tokens_.Find(token) != nullptr;
    Mutex_Unlock(&lock_);
    return exists;
}

// A token counts as released once it is not in the table, whatever the reason, so a number that
// was never created does not hold a job back.
bool JobManager::DependenciesReleased(const Job* job) {
    if (job->dependencyCount == 0) return true;
    Mutex_Lock(&lock_);
    bool released = true;
    for (int32_t i = 0; i < job->dependencyCount && released; ++i) {
        if (tokens_.Find(job->dependencies[i])) released = false;
    }
    Mutex_Unlock(&lock_);
    return released;
}

// Example: a new token has count 1 and a job queued with it makes 2. The creator's release leaves
// 1, and the release after the job has run removes the entry, which is what frees the dependent
// jobs.
void JobManager::ReleaseTaskToken(int32_t token) {
    Mutex_Lock(&lock_);
    JobTokenEntry* entry = tokens_.Find(token);
    bool missing = entry == nullptr;
    bool badCount = false;
    int32_t shownCount = 0;
    if (entry) {
        if (entry->count == 1) {
            tokens_.RemoveEntry(entry);
        } else if (entry->count <= 0) {
            badCount = true;
            // The count a decrement would have given, for the message only; the entry itself is
            // left unchanged.
            shownCount = entry->count - 1;
        } else {
            --entry->count;
        }
    }
    Mutex_Unlock(&lock_);
    // Raised outside the lock: on the main thread the error unwinds.
    if (missing) {
        Core_RaiseError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    } else if (badCount) {
        Core_RaiseError(
            "JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
            token, shownCount);
    }
}
