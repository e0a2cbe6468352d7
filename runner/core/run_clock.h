// The runner's one clock: every reading of time that a game can observe
// (frame pacing and delta_time, current_time and the date variables,
// randomise, the presenter's pacing) goes through it. It is the platform's
// monotonic clock unless a test installs another, so that stepped runs see
// the same times on every run.
#pragma once

#include <cstdint>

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
