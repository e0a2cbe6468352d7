// The runner's one clock: every reading of time that a game can observe
// (frame pacing and delta_time, current_time and the date variables,
// randomise, the presenter's pacing) goes through it. It is the platform's
// monotonic clock unless a test installs another, so that stepped runs see
// the same times on every run.
#pragma once

#include <cstdint>
#include <ctime>

// A clock: now() in microseconds, and a sleep of the given length (precise:
// hand all but the sleep margin to the system timer, spin the rest). user is
// passed back to both.
struct RunClock {
    int64_t (*now)(void* user);
    void (*sleep)(void* user, int64_t microseconds, bool precise);
    void* user;
    // The calendar time (seconds since 1970) at which now() read 0; 0 reads
    // the system's calendar instead. A fixed date makes runs repeat exactly.
    int64_t startDate = 0;
};

// Installs the clock (a copy is kept); null goes back to the platform clock.
// Main thread, between frames.
void Run_SetClock(const RunClock* clock);
// The clock's time in microseconds.
int64_t Run_Now();
// The calendar time in seconds since 1970: the clock's start date plus its
// time when it has one, else the system's.
int64_t Run_CalendarSeconds();
// Sleeps on the clock.
void Run_Sleep(int64_t microseconds, bool precise);

// Calendar fields of the run's dates.
//
// The time-zone setting for every date the runner splits: true (the start
// value) splits in local time, false in UTC. date_set_timezone changes it.
extern bool DateUseLocalTime;
// The current calendar time (Run_CalendarSeconds) split into fields by the
// time-zone setting; false when it cannot be split.
bool Date_NowBrokenDown(std::tm* fields);
// Seconds from the start of the year to the given moment (month 1 to 12):
// ((days of the months before, February 29 in leap years) + day - 1) x 86400
// + hour x 3600 + minute x 60 + second; 0 for a negative year.
int32_t Date_SecondOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);
// True for a leap year of the Gregorian calendar.
bool Date_IsLeapYear(int32_t year);
// Days of month 1 to 12 in the year; 0 for another month.
int32_t Date_DaysInMonth(int32_t year, int32_t month);
