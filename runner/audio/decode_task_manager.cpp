// The decoder workers and their manager: the worker's thread and update, the
// choice of a worker, message addressing, collection, and the pause and
// timed-wait protocol.
#include "runner/audio/decode_task_manager.h"

#include <algorithm>
#include <chrono>

#include "runner/audio/audio_clock.h"
#include "runner/audio/zqal_host.h"

namespace {

// Changing this does not affect a manager that already exists, as each keeps its own threaded_.
int32_t g_threaded = 1;

}  // namespace

// The thread starts in the body, after every member is initialised, because ThreadMain uses stop_,
// the lists and the lock right away.
DecodeWorker::DecodeWorker(DecodeTaskManager* manager)
    : manager_(manager), lock_(ZQAL_MutexFunctions().create()) {
    if (manager_->Threaded()) ZQAL_ThreadFunctions().create(&thread_, ThreadMain, this);
}

// The order matters: the thread is joined before the lists are cleared, so they can be emptied
// without the lock, and the lock is destroyed last.
DecodeWorker::~DecodeWorker() {
    if (thread_ != nullptr) {
        stop_.store(1);
        manager_->WakeAll();
        ZQAL_ThreadFunctions().join(thread_);
        thread_ = nullptr;
    }
    // Each task closes its stream and marks its queue closed as it goes.
    active_.clear();
    new_.clear();
    finished_.clear();
    ZQAL_MutexFunctions().destroy(lock_);
}

int32_t DecodeWorker::ThreadMain(void* self) {
    auto* worker = static_cast<DecodeWorker*>(self);
    DecodeTaskManager* manager = worker->manager_;
    while (worker->stop_.load() == 0) {
        // PausedWait also returns on a stop and does not say which it was, hence the second test
        // of stop_.
        manager->PausedWait(worker->stop_);
        if (worker->stop_.load() != 0) break;
        // The deadline is taken before the work, so the period includes it: an update of 5 ms
        // leaves a wait of about 11 ms, and one longer than 16 ms is followed by the next at once.
        const int64_t deadline = AudioClock_MonotonicNow() + DECODE_WORKER_PERIOD_NS;
        worker->Update();
        manager->TimedWait(deadline, worker->stop_);
    }
    return 0;
}

// New tasks go to their own list, so the worker can walk active_ without the lock while the main
// thread adds.
void DecodeWorker::Add(std::unique_ptr<DecodeTask> task) {
    ZQALMutexLock lock(lock_);
    new_.push_back(std::move(task));
}

// Finished tasks are left out, as they cost the worker no more steps.
size_t DecodeWorker::TaskCount() const {
    ZQALMutexLock lock(lock_);
    return active_.size() + new_.size();
}

// Only queues the message here; Update hands it to the task, so a task's message list is not
// touched while the task steps.
int32_t DecodeWorker::Post(int32_t id, const DecodeMessage& message) {
    ZQALMutexLock lock(lock_);
    const auto holds = [id](const std::vector<std::unique_ptr<DecodeTask>>& list) {
        return std::any_of(list.begin(), list.end(), [id](const auto& task) { return task->GetId() == id; });
    };
    if (holds(active_) || holds(new_)) {
        messages_.push_back({id, message});
        return 1;
    }
    return holds(finished_) ? 2 : 0;
}

void DecodeWorker::TakeFinished(std::vector<std::unique_ptr<DecodeTask>>& out) {
    ZQALMutexLock lock(lock_);
    for (std::unique_ptr<DecodeTask>& task : finished_) out.push_back(std::move(task));
    // The moved-from entries are null and must go, since Post and HoldsTaskOf dereference each
    // entry. The tasks are destroyed by whoever receives them, outside this lock.
    finished_.clear();
}

bool DecodeWorker::HoldsTaskOf(const std::vector<AudioAsset*>& sounds) const {
    ZQALMutexLock lock(lock_);
    const auto holds = [&sounds](const std::vector<std::unique_ptr<DecodeTask>>& list) {
        return std::any_of(list.begin(), list.end(), [&sounds](const auto& task) {
            return std::find(sounds.begin(), sounds.end(), task->GetAsset()) != sounds.end();
        });
    };
    return holds(active_) || holds(new_) || holds(finished_);
}

void DecodeWorker::Update() {
    {
        ZQALMutexLock lock(lock_);
        // New tasks join before the messages are handed out, so a message posted straight after
        // Add finds its task.
        for (std::unique_ptr<DecodeTask>& task : new_) active_.push_back(std::move(task));
        new_.clear();
        for (const AddressedMessage& addressed : messages_) {
            for (const std::unique_ptr<DecodeTask>& task : active_) {
                if (task->GetId() != addressed.id) continue;
                task->Post(addressed.message);
                break;
            }
        }
        // A message whose task finished after it was queued has matched nothing above and is
        // dropped here.
        messages_.clear();
    }
    // Only this thread changes the active list, and only under the lock, so
    // it may read it here without.
    for (size_t i = 0; i < active_.size();) {
        // Checked before each task, so a pause need not wait for the whole list. Unthreaded, this
        // would park the main thread itself.
        if (manager_->Threaded()) manager_->PausedWait(stop_);
        DecodeTask* task = active_[i].get();
        task->Step();
        if (!task->IsOver()) {
            // The index moves on only when the task stays. If the second of three tasks is over,
            // the erase below shifts the third into its slot, and that one steps next.
            ++i;
            continue;
        }
        ZQALMutexLock lock(lock_);
        finished_.push_back(std::move(active_[i]));
        active_.erase(active_.begin() + std::ptrdiff_t(i));
    }
}

// threaded_ is set before the workers are built, because their constructors read it to decide
// whether to start a thread.
DecodeTaskManager::DecodeTaskManager(int32_t threaded) : threaded_(threaded) { BuildWorkers(); }

DecodeTaskManager::~DecodeTaskManager() { DestroyWorkers(); }

// Leaves the slots null. BuildWorkers must fill them again before a task is added, a message
// posted or finished tasks collected, as those calls use the slots unchecked.
void DecodeTaskManager::DestroyWorkers() {
    for (std::unique_ptr<DecodeWorker>& worker : workers_) worker.reset();
}

void DecodeTaskManager::BuildWorkers() {
    for (std::unique_ptr<DecodeWorker>& worker : workers_)
        if (!worker) worker = std::make_unique<DecodeWorker>(this);
}

// A worker in the middle of a step completes it before parking, so this can block for that long.
// When threaded, all four workers must exist or the count is not reached.
void DecodeTaskManager::Pause() {
    std::unique_lock<std::mutex> lock(conditionMutex_);
    paused_.store(1);
    condition_.notify_all();
    if (!Threaded()) return;
    // The wait releases the mutex, which the workers need in order to park.
    condition_.wait(lock, [this] { return parked_.load() >= DECODE_WORKER_COUNT; });
}

// Does not wait for the workers to leave. If Pause follows before one has woken, that worker finds
// the flag set again and stays parked and counted.
void DecodeTaskManager::Resume() {
    std::lock_guard<std::mutex> lock(conditionMutex_);
    paused_.store(0);
    condition_.notify_all();
}

void DecodeTaskManager::PausedWait(const std::atomic<uint8_t>& stop) {
    std::unique_lock<std::mutex> lock(conditionMutex_);
    if (paused_.load() == 0) return;
    // The fourth to park tells the pausing thread that all have stopped.
    if (parked_.fetch_add(1) + 1 == DECODE_WORKER_COUNT) condition_.notify_all();
    condition_.wait(lock, [&] { return paused_.load() == 0 || stop.load() != 0; });
    parked_.fetch_sub(1);
}

void DecodeTaskManager::TimedWait(int64_t deadline, const std::atomic<uint8_t>& stop) {
    std::unique_lock<std::mutex> lock(conditionMutex_);
    // A wake-up may be spurious or meant for another worker, so the time left is worked out again:
    // woken 10 ms into a 16 ms wait, it waits 6 ms more.
    for (;;) {
        if (paused_.load() != 0 || stop.load() != 0) return;
        const int64_t now = AudioClock_MonotonicNow();
        if (now >= deadline) return;
        condition_.wait_for(lock, std::chrono::nanoseconds(deadline - now));
    }
}

// Taking the mutex closes a gap: a worker holds it from its test of stop until it sleeps, so a
// stop stored before this call is either seen by that test or followed by a notification that
// reaches the sleeper.
void DecodeTaskManager::WakeAll() {
    std::lock_guard<std::mutex> lock(conditionMutex_);
    condition_.notify_all();
}

void DecodeTaskManager_SetThreaded(int32_t threaded) { g_threaded = threaded; }

int32_t DecodeTaskManager_ThreadedSetting() { return g_threaded; }

void DecodeTaskManager_AddTask(DecodeTaskManager* manager, std::unique_ptr<DecodeTask> task) {
    int32_t chosen = 0;
    // The largest value, so the first worker is taken at first. With counts 2, 1, 1, 3 the second
    // worker is chosen.
    size_t fewest = SIZE_MAX;
    for (int32_t i = 0; i < DECODE_WORKER_COUNT; ++i) {
        const size_t count = manager->Worker(i)->TaskCount();
        if (count < fewest) {
            fewest = count;
            chosen = i;
        }
    }
    manager->Worker(chosen)->Add(std::move(task));
}

void DecodeTaskManager_PostMessage(DecodeTaskManager* manager, int32_t id, const DecodeMessage& message) {
    for (int32_t i = 0; i < DECODE_WORKER_COUNT; ++i) {
        const int32_t result = manager->Worker(i)->Post(id, message);
        if (result == 1) return;
        if (result == 2) {
            ZQAL_Log(ZQAL_LOG_WARNING,
                     "Warning: Message for sound with id %d was rejected as it has finished and is waiting to "
                     "deinitialise\n",
                     id);
            return;
        }
    }
    ZQAL_Log(ZQAL_LOG_ERROR, "Error: Could not find decoding task for sound with id %d\n", id);
}

// The caller becomes the owner; destroying the tasks closes their streams and flags their queues.
std::vector<std::unique_ptr<DecodeTask>> DecodeTaskManager_CollectFinished(DecodeTaskManager* manager) {
    std::vector<std::unique_ptr<DecodeTask>> finished;
    for (int32_t i = 0; i < DECODE_WORKER_COUNT; ++i) manager->Worker(i)->TakeFinished(finished);
    return finished;
}

bool DecodeTaskManager_HoldsTaskOf(DecodeTaskManager* manager, const std::vector<AudioAsset*>& sounds) {
    for (int32_t i = 0; i < DECODE_WORKER_COUNT; ++i)
        if (manager->Worker(i) != nullptr && manager->Worker(i)->HoldsTaskOf(sounds)) return true;
    return false;
}

void DecodeTaskManager_UpdateAll(DecodeTaskManager* manager) {
    if (manager->Threaded()) return;
    for (int32_t i = 0; i < DECODE_WORKER_COUNT; ++i) manager->Worker(i)->Update();
}
