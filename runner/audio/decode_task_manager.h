// The decoder threads: four DecodeWorkers, each stepping its own decode
// tasks every 16 ms on a host thread, and the DecodeTaskManager that hands
// new tasks to the least busy worker, addresses messages to the worker that
// holds a task, and collects finished tasks. With the threaded setting at 0
// (harness runs) no thread starts and the main thread steps the workers from
// the layer's pass between event phases, so the result is the same on every
// run.
//
// Locks: each worker's lock guards its lists and message queue and is never
// held with another lock or while a stream decodes; the manager's condition
// (with its own mutex) serves the timed wait and the pause protocol.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "runner/audio/decode_task.h"

class DecodeTaskManager;

constexpr int32_t DECODE_WORKER_COUNT = 4;
constexpr int64_t DECODE_WORKER_PERIOD_NS = 16000000;

class DecodeWorker {
public:
    // Starts the worker's thread when the manager is threaded.
    explicit DecodeWorker(DecodeTaskManager* manager);
    // Stops and joins the thread, then closes every task it still holds.
    ~DecodeWorker();
    DecodeWorker(const DecodeWorker&) = delete;
    DecodeWorker& operator=(const DecodeWorker&) = delete;

    // Main thread, under the worker's lock.
    void Add(std::unique_ptr<DecodeTask> task);
    size_t TaskCount() const;
    // 1 queued for the task, 2 the task has finished, 0 not held here.
    int32_t Post(int32_t id, const DecodeMessage& message);
    void TakeFinished(std::vector<std::unique_ptr<DecodeTask>>& out);
    // True while the worker holds a task (new, active or finished and not
    // yet collected) of one of the sounds.
    bool HoldsTaskOf(const std::vector<AudioAsset*>& sounds) const;

    // New tasks join the active ones, messages reach their tasks, then each
    // active task steps once (outside the lock); ended ones move to the
    // finished list.
    void Update();

private:
    struct AddressedMessage {
        int32_t id;
        DecodeMessage message;
    };
    static int32_t ThreadMain(void* self);

    DecodeTaskManager* manager_;
    void* thread_ = nullptr;
    void* lock_ = nullptr;  // host mutex
    std::atomic<uint8_t> stop_{0};
    std::vector<std::unique_ptr<DecodeTask>> active_;
    std::vector<std::unique_ptr<DecodeTask>> new_;
    std::vector<std::unique_ptr<DecodeTask>> finished_;
    std::vector<AddressedMessage> messages_;
};

class DecodeTaskManager {
public:
    // Builds the four workers; threaded is the setting they run under, kept
    // for the manager's life.
    explicit DecodeTaskManager(int32_t threaded);
    ~DecodeTaskManager();
    DecodeTaskManager(const DecodeTaskManager&) = delete;
    DecodeTaskManager& operator=(const DecodeTaskManager&) = delete;

    // Joins every worker, closing the tasks they hold. Main thread.
    void DestroyWorkers();
    // Builds workers until there are four. Main thread.
    void BuildWorkers();
    DecodeWorker* Worker(int32_t index) const { return workers_[index].get(); }
    bool Threaded() const { return threaded_ != 0; }

    // The pause protocol: with the flag set each worker parks before its
    // next step; Pause returns once all four threads are parked (at once when
    // unthreaded); Resume lets them go on.
    void Pause();
    void Resume();
    bool Paused() const { return paused_.load() != 0; }
    int64_t ParkedCount() const { return parked_.load(); }

    // Worker threads: parks while paused; false when the worker should stop.
    void PausedWait(const std::atomic<uint8_t>& stop);
    // Worker threads: waits until the deadline (monotonic nanoseconds), a
    // pause or a stop.
    void TimedWait(int64_t deadline, const std::atomic<uint8_t>& stop);
    // Wakes every waiting worker (a stop was asked for).
    void WakeAll();

private:
    std::unique_ptr<DecodeWorker> workers_[DECODE_WORKER_COUNT];
    std::atomic<uint8_t> paused_{0};
    std::atomic<int64_t> parked_{0};
    std::mutex conditionMutex_;
    std::condition_variable condition_;
    const int32_t threaded_;
};

// The setting managers are made with: 1 (threads) unless a host sets 0 for
// stepped, deterministic runs. Main thread, while the layer is down.
void DecodeTaskManager_SetThreaded(int32_t threaded);
int32_t DecodeTaskManager_ThreadedSetting();

// Gives the task to the worker with the strictly smallest task count (the
// earlier on ties).
void DecodeTaskManager_AddTask(DecodeTaskManager* manager, std::unique_ptr<DecodeTask> task);
// Queues the message for the task of that instance id; a finished task
// refuses it with a warning, an unknown id with an error.
void DecodeTaskManager_PostMessage(DecodeTaskManager* manager, int32_t id, const DecodeMessage& message);
// Every worker's finished tasks, in worker order.
std::vector<std::unique_ptr<DecodeTask>> DecodeTaskManager_CollectFinished(DecodeTaskManager* manager);
// True while a worker holds a task of one of the sounds: its stream may still
// read their images. Main thread.
bool DecodeTaskManager_HoldsTaskOf(DecodeTaskManager* manager, const std::vector<AudioAsset*>& sounds);
// Steps the four workers on this thread when unthreaded; nothing otherwise.
void DecodeTaskManager_UpdateAll(DecodeTaskManager* manager);
