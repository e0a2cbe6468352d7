#include "runner/core/run_clock.h"

#include <ctime>

#include "runner/core/platform.h"

namespace {

int64_t PlatformNow(void*) { return Platform_TimeMicroseconds(); }
void PlatformSleep(void*, int64_t microseconds, bool precise) { Platform_SleepMicroseconds(microseconds, precise); }

constexpr RunClock kPlatformClock = {PlatformNow, PlatformSleep, nullptr};

RunClock g_clock = kPlatformClock;

}  // namespace

void Run_SetClock(const RunClock* clock) { g_clock = clock ? *clock : kPlatformClock; }

int64_t Run_CalendarSeconds() {
    if (g_clock.startDate != 0) return g_clock.startDate + g_clock.now(g_clock.user) / 1000000;
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t Run_Now() { return g_clock.now(g_clock.user); }

void Run_Sleep(int64_t microseconds, bool precise) { g_clock.sleep(g_clock.user, microseconds, precise); }
