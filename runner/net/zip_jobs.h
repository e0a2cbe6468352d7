// The run that zip work on the job workers belongs to: a job queued by one
// run of the game and reached after its end (a harness run stopped, the
// next one started) only frees its own record, and the end of a run waits
// for the jobs already running on a worker.
#pragma once

#include <cstdint>

#include "runner/core/jobs.h"

// The current run's serial, kept in a job's record when it is queued.
uint64_t ZipJobs_Serial();
// Called first by a job: true when the job's run is still the current one
// (the job then counts as running until ZipJobs_Leave); false when it is
// not, and the job only frees its record. Any thread.
bool ZipJobs_Enter(uint64_t serial);
void ZipJobs_Leave();
// Queues a job (on a worker, or on the inline worker when forced); false
// when it could not be queued or there is no job manager. Any thread.
bool ZipJobs_Add(JobFunction function, void* record, bool inlineWorker);
// Ends the run's zip work: later jobs of it find their run gone; returns
// once no job of it runs. Main thread, at shutdown.
void ZipJobs_Shutdown();
