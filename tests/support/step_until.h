// Steps a harness run's frames, with a little real time between them for
// request and worker threads, until a condition holds or ten seconds pass.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "runner/app/test_harness.h"

inline bool StepUntil(RunnerHarness& harness, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        harness.StepFrames(1);
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}
