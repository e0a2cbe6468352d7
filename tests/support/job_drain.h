// Waits for a job manager's threaded workers to run every job they hold, for
// tests that tear down what the jobs use (the texture load manager, files)
// while loads they cancelled may still be decoding. A job may post another
// before it returns; that one is counted before its poster's worker goes
// idle, so a drained manager stays drained until the test adds work. Main
// thread.
#pragma once

#include <chrono>
#include <thread>

#include "runner/core/jobs.h"

namespace test_support {

// True once every threaded worker has an empty queue and is not running a
// job; false when they are still busy after the limit.
inline bool DrainJobWorkers(JobManager& jobs, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        bool busy = false;
        for (int32_t i = 0; i < jobs.WorkerCount() && !busy; ++i) {
            const JobWorker* worker = jobs.Worker(i);
            // A worker is running from before it takes a job off its queue
            // until after the job has returned.
            busy = worker->pending.load() > 0 || worker->state.load() == JOBWORKER_RUNNING;
        }
        if (!busy) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace test_support
