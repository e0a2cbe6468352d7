// The replaceable audio clock over CLOCK_MONOTONIC.
#include "runner/audio/audio_clock.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<const AudioClock*> g_clock{nullptr};

}  // namespace

// The release store pairs with the acquire load in AudioClock_Now, so a thread that reads the new
// pointer also sees the now and user fields written before it.
void AudioClock_Set(const AudioClock* clock) { g_clock.store(clock, std::memory_order_release); }

int64_t AudioClock_MonotonicNow() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t AudioClock_Now() {
    const AudioClock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? clock->now(clock->user) : AudioClock_MonotonicNow();
}
