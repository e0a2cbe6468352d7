// The in-process harness for end-to-end tests: starts the runner on a
// game-data file, steps frames on a fake or the real clock, and shuts the
// runner down so that the next test can start it again in the same process.
// One harness runs at a time; main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "runner/audio/audio_clock.h"

class NullPadsBackend;
class NullWindowBackend;

// The calendar time (seconds since 1970) at which a fake-clock run starts.
constexpr int64_t kHarnessStartDate = 1781524800;  // 2026-06-15 12:00:00 UTC

// How a harness run starts.
struct HarnessOptions {
    // The game-data file's bytes (e.g. from databuild::Build); written to a
    // temporary folder that Stop removes. Used when not empty.
    std::vector<uint8_t> gameData;
    // Otherwise a game-data file on disk.
    std::string gameDataPath;
    // Further command-line arguments, e.g. "-debugoutput log.txt".
    std::string arguments;
    // Pace against a clock that only the frame's sleeps and Advance move,
    // so that stepping takes no real time; false uses the real clock.
    bool fakeClock = true;
    // Gives the null window the null graphics device, whose record of draws
    // the test can read; false runs without a device.
    bool nullGraphics = false;
    // Runs once start-up has prepared the game, right before its first room
    // starts: where a test starts a debug input recording or its playback so
    // that it covers the game from the first frame on.
    std::function<void()> beforeFirstRoom;
    // Runs after each main-loop pass that StepFrames runs (after the audio
    // step): where a test takes its per-frame record of the game's state.
    std::function<void()> afterFrame;
};

// The per-frame audio step of harness runs: StepFrames calls it after each
// main-loop pass, for the test audio device to render that frame's samples.
// Null (nothing is rendered) until a device installs it.
using HarnessAudioFrameHook = void (*)(void* user);
void Harness_SetAudioFrameHook(HarnessAudioFrameHook hook, void* user);

class RunnerHarness {
public:
    RunnerHarness() = default;
    // Stops the run if it is still started.
    ~RunnerHarness();
    RunnerHarness(const RunnerHarness&) = delete;
    RunnerHarness& operator=(const RunnerHarness&) = delete;

    // Runs the whole start-up on the game, up to the first frame, with the
    // null window backend unless the test installed a backend of its own.
    // True when the game is running; false when start-up failed (no game,
    // bad data, no window) or the game ended before its first room.
    bool Start(const HarnessOptions& options);
    // Runs up to count main-loop passes (frame and message pump), stopping
    // early once the game has ended; answers how many ran. Runs whether or
    // not "-headless" was given. A script error that nothing caught in a
    // frame goes to the fatal-error handler as in the main loop (reported,
    // its exit code kept for Stop) and ends the game; the process goes on.
    int32_t StepFrames(int32_t count);
    // True while the game runs (its end clears it at a frame's end).
    bool Running() const;
    // True from a Start, even one that failed or a game that has ended,
    // until Stop: what a test's tear-down checks before it frees the state
    // the runner still holds.
    bool Started() const { return started_; }
    // Ends the game if it still runs (as a quit would), shuts the runner
    // down and answers the process exit code the run would have had. The
    // relaunch of "-exit" is not followed.
    int32_t Stop();

    // The fake clock's time in microseconds (0 at Start).
    int64_t Now() const { return now_.load(); }
    // Moves the fake clock on, as work that takes time would.
    void Advance(int64_t microseconds) { now_.fetch_add(microseconds); }
    // The null window the harness installed, for injecting events; null when
    // the test installed its own backend.
    NullWindowBackend* Window() const { return window_; }
    // The null game-controller backend the harness installed, for plugging
    // in controllers; null when the test installed its own backend.
    NullPadsBackend* Pads() const { return pads_; }

private:
    static int64_t ClockNow(void* harness);
    static void ClockSleep(void* harness, int64_t microseconds, bool precise);
    static int64_t AudioClockNow(void* harness);
    static void GameStart(void* harness);

    bool started_ = false;
    int32_t pass_ = 0;
    // Read by audio threads too (through the audio clock), hence atomic.
    std::atomic<int64_t> now_{0};
    AudioClock audioClock_{AudioClockNow, this};
    NullWindowBackend* window_ = nullptr;
    bool ownsWindow_ = false;
    NullPadsBackend* pads_ = nullptr;
    bool ownsPads_ = false;
    std::string tempFolder_;
    std::function<void()> beforeFirstRoom_;
    std::function<void()> afterFrame_;
};
