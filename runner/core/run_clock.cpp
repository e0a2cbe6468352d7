/*
 * Routes time readings and sleeps through one replaceable set of function pointers, which starts
 * as the platform clock. Calendar time comes from that clock when it carries a start date and from
 * the system otherwise, and the broken-down date is built on it. The leap-year and month helpers
 * work from their arguments alone.
 */
#include "runner/core/run_clock.h"

#include <ctime>

#include "runner/core/platform.h"

namespace {

int64_t PlatformNow(void*) { return Platform_TimeMicroseconds(); }
void PlatformSleep(void*, int64_t microseconds, bool precise) { Platform_SleepMicroseconds(microseconds, precise); }

constexpr RunClock kPlatformClock = {PlatformNow, PlatformSleep, nullptr};

RunClock g_clock = kPlatformClock;

}  // namespace

// The struct is copied, but whatever user points to must outlive the installed clock.
void Run_SetClock(const RunClock* clock) { g_clock = clock ? *clock : kPlatformClock; }

int64_t Run_CalendarSeconds() {
    // Whole seconds only: startDate 1000 with now at 2,500,000 gives 1002.
    if (g_clock.startDate != 0) return g_clock.startDate + g_clock.now(g_clock.user) / 1000000;
    return static_cast<int64_t>(std::time(nullptr));
}

int64_t Run_Now() { return g_clock.now(g_clock.user); }

void Run_Sleep(int64_t microseconds, bool precise) { g_clock.sleep(g_clock.user, microseconds, precise); }

bool DateUseLocalTime = true;

bool Date_NowBrokenDown(std::tm* fields) {
    const auto now = static_cast<std::time_t>(Run_CalendarSeconds());
    *fields = std::tm{};
    return (DateUseLocalTime ? localtime_r(&now, fields) : gmtime_r(&now, fields)) != nullptr;
}

bool Date_IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int32_t Date_DaysInMonth(int32_t year, int32_t month) {
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kDays[month - 1];
}

int32_t Date_SecondOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                          int32_t second) {
    if (year < 0) return 0;
    int64_t days = 0;
    // For 1 March 2024 this adds 31 + 29 = 60 days, so midnight gives 60 x 86400 = 5,184,000.
    for (int32_t m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(year, m);
    const int64_t total = (days + day - 1) * 86400 + int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    return int32_t(total);
}
