// The frame timer.
#include "runner/app/frame_timer.h"

#include <algorithm>
#include <cmath>

FrameTimer g_FrameTimer;

double FrameTimer::GetFPS() const {
    const double speed = speed_.load();
    if (speed > 0.0 && limit_.load()) return speed;
    const int64_t interval = lastInterval_.load();
    if (interval > 0) return 1000000.0 / static_cast<double>(interval);
    return 30.0;
}

void FrameTimer::SetFPS(double speed) {
    if (std::isnan(speed)) speed = speed_.load();
    if (speed > 0.0) speed = std::clamp(speed, kMinSpeed, kMaxSpeed);
    speed_.store(speed);
    lastTick_.store(speed > 0.0 ? Run_Now() : 0);
    lastInterval_.store(0);
}

void FrameTimer::Update() {
    const double speed = speed_.load();
    const int64_t last = lastTick_.load();
    // With a set speed the tick follows the ideal period, not the clock, so
    // that the measured rate is the game speed exactly.
    const int64_t tick = speed > 0.0 && limit_.load()
                             ? last + static_cast<int64_t>(1.0 / speed * 1000000.0)
                             : Run_Now();
    lastInterval_.store(tick - last);
    lastTick_.store(tick);
}

void FrameTimer::Reset() {
    SetFPS(speed_.load());
}
