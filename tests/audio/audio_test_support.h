// Shared set-up of the audio layer's tests: the layer's default host tables,
// a current context, a clean error word, and a fake audio clock that the
// test moves by hand.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/audio/audio_clock.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/zqal_host.h"

// A clock that only the test moves; safe to read from other threads.
struct FakeAudioClock {
    std::atomic<int64_t> nanoseconds{0};
    AudioClock clock{Now, this};
    static int64_t Now(void* self) { return static_cast<FakeAudioClock*>(self)->nanoseconds.load(); }
    void AdvanceMilliseconds(int64_t ms) { nanoseconds.fetch_add(ms * 1000000); }
};

inline void InstallDefaultHostTables() {
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetFileSystem(nullptr);
    ZQAL_SetLogger(nullptr);
    ZQAL_SetMutexFunctions(nullptr);
    ZQAL_SetThreadFunctions(nullptr);
}

// The lines the layer logged since InstallLogCapture, as "level:text".
// Main thread only.
inline std::vector<std::string>& CapturedLogLines() {
    static std::vector<std::string> lines;
    return lines;
}

inline void InstallLogCapture() {
    CapturedLogLines().clear();
    static constexpr ZQALLoggerFuncs kCapture = {
        [](int32_t level, const char* text) { CapturedLogLines().push_back(std::to_string(level) + ":" + text); }};
    ZQAL_SetLogger(&kCapture);
}

class AudioLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDefaultHostTables();
        AudioClock_Set(&fake.clock);
        context = zqalcCreateContext(nullptr);
        zqalcMakeContextCurrent(context);
        zqalGetError();
    }
    void TearDown() override {
        zqalcDestroyContext(context);
        AudioClock_Set(nullptr);
        zqalGetError();
    }

    FakeAudioClock fake;
    ALCcontext_struct* context = nullptr;
};
