// The frame timer that holds the game speed. The frame paces against the
// runner's clock (runner/core/run_clock.h), which a test may replace so that
// frames can be stepped without real waiting.
#pragma once

#include <atomic>
#include <cstdint>

#include "runner/core/run_clock.h"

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
