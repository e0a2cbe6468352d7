// The audio layer's monotonic clock in nanoseconds: fades, source start
// times, the mix clock and the silent device read it. It is the platform's
// monotonic clock unless a host installs another (tests and the harness do,
// so that audio follows their stepped time).
#pragma once

#include <cstdint>

// A clock: now() in nanoseconds; user is passed back. now() is called from
// any audio thread, so it must be safe to call from several threads at once.
struct AudioClock {
    int64_t (*now)(void* user);
    void* user;
};

// Installs the clock; it is used, not copied, and must stay alive while it is
// installed. Null goes back to the platform clock. Set while no audio thread
// runs (before the layer starts, after it stops).
void AudioClock_Set(const AudioClock* clock);
// The installed clock's time in nanoseconds. Any thread.
int64_t AudioClock_Now();
// The platform's monotonic clock in nanoseconds, whatever is installed: for
// real waits (the layer's default sleep). Any thread.
int64_t AudioClock_MonotonicNow();
