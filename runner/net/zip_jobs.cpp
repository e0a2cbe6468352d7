// The run serial and the count of running zip jobs.
#include "runner/net/zip_jobs.h"

#include <atomic>

#include "runner/core/platform.h"

namespace {

std::atomic<uint64_t> g_serial{1};
std::atomic<int32_t> g_running{0};

}  // namespace

uint64_t ZipJobs_Serial() { return g_serial.load(); }

bool ZipJobs_Enter(uint64_t serial) {
    // Counted before the check: the shutdown changes the serial before it
    // waits for the count, so either it sees this job or the job sees it.
    g_running.fetch_add(1);
    if (serial == g_serial.load()) return true;
    g_running.fetch_sub(1);
    return false;
}

void ZipJobs_Leave() { g_running.fetch_sub(1); }

bool ZipJobs_Add(JobFunction function, void* record, bool inlineWorker) {
    if (g_pJobManager == nullptr) return false;
    return g_pJobManager->AddJob(function, 0, record, -1, nullptr, 0, inlineWorker) >= 0;
}

void ZipJobs_Shutdown() {
    g_serial.fetch_add(1);
    while (g_running.load() != 0) Platform_SleepMilliseconds(1);
}
