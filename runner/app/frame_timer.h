// The frame timer that holds the game speed, and the clock the frame paces
// against: the platform's monotonic clock, or a clock that a test installs so
// that frames can be stepped without real waiting.
#pragma once

#include <atomic>
#include <cstdint>

// A clock for the frame: now() in microseconds, and a sleep of the given
// length (precise: hand all but the sleep margin to the system timer, spin
// the rest). user is passed back to both.
struct RunClock {
    int64_t (*now)(void* user);
    void (*sleep)(void* user, int64_t microseconds, bool precise);
    void* user;
    // The calendar time (seconds since 1970) at which now() read 0; 0 reads
    // the system's calendar instead. A fixed date makes runs repeat exactly.
    int64_t startDate = 0;
};

// Installs the frame's clock (a copy is kept); null goes back to the
// platform clock. Main thread, between frames.
void Run_SetClock(const RunClock* clock);
// The frame clock's time in microseconds.
int64_t Run_Now();
// The calendar time in seconds since 1970: the clock's start date plus its
// time when it has one, else the system's.
int64_t Run_CalendarSeconds();
// Sleeps on the frame clock.
void Run_Sleep(int64_t microseconds, bool precise);

// The game speed and the measured frame interval. Written on the main
// thread; the fields are atomic because the collector's thread reads the
// frame rate.
class FrameTimer {
public:
    // Speed 0, limit flag set, no interval measured.
    FrameTimer() = default;

    // The game speed while it limits the frame rate; otherwise the rate the
    // last interval measured, or 30 before any was measured.
    double GetFPS() const;
    // The range a set game speed is held to, in frames per second: the
    // frame period and the rate then fit the integers they are used as.
    static constexpr double kMinSpeed = 0.001;
    static constexpr double kMaxSpeed = 1000000.0;
    // Sets the game speed (0 or less: none; a positive speed is clamped to
    // [kMinSpeed, kMaxSpeed]; NaN keeps the speed) and restarts the
    // measurement.
    void SetFPS(double speed);
    // Called once a frame: advances the tick by the ideal period while the
    // speed limits the rate, else to the clock, and records the interval.
    void Update();
    // SetFPS with the current speed.
    void Reset();

    // The limit flag: while set, the game speed limits the frame rate
    // (display_set_timing_method clears it for method 2).
    void SetLimit(bool limit) { limit_.store(limit); }
    bool Limit() const { return limit_.load(); }
    // The game speed as stored (0 or less: none).
    double Speed() const { return speed_.load(); }
    // Time between the last two updates, microseconds.
    int64_t LastInterval() const { return lastInterval_.load(); }

private:
    std::atomic<int64_t> lastTick_{0};
    std::atomic<bool> limit_{true};
    std::atomic<double> speed_{0.0};
    std::atomic<int64_t> lastInterval_{0};
};

// The runner's frame timer.
extern FrameTimer g_FrameTimer;
