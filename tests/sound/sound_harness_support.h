// Shared set-up of the sound harness tests: the runner's standard output
// kept, the services of a run put back, the test device's render of every
// stepped frame kept (channel 0, one frame's 800 samples at 48,000 Hz and 60
// frames a second), and the harness stopped after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/vm/console.h"

// What the run printed to standard output.
inline std::string& SoundHarness_Printed() {
    static std::string printed;
    return printed;
}

// Channel 0 of each stepped frame's render, in frame order.
inline std::vector<std::vector<float>>& SoundHarness_Renders() {
    static std::vector<std::vector<float>> renders;
    return renders;
}

constexpr int32_t kSoundHarnessFrameSamples = 800;

// The audio frame hook that keeps the render.
inline void SoundHarness_KeepRender(void*) {
    auto* device = dynamic_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    std::vector<float> samples(kSoundHarnessFrameSamples);
    for (int32_t i = 0; i < kSoundHarnessFrameSamples; ++i) samples[size_t(i)] = device->Sample(i, 0);
    SoundHarness_Renders().push_back(samples);
}

// The renders of frames [first, last] (from 1) in one run of samples.
inline std::vector<float> SoundHarness_Heard(int32_t first, int32_t last) {
    const auto& renders = SoundHarness_Renders();
    std::vector<float> out;
    for (int32_t frame = first; frame <= last && frame <= int32_t(renders.size()); ++frame)
        out.insert(out.end(), renders[size_t(frame - 1)].begin(), renders[size_t(frame - 1)].end());
    return out;
}

class SoundHarnessTest : public ::testing::Test {
protected:
    // Then the test's own set-up: its descriptor, its game.
    void SetUp() override {
        previous_ = Console_SetStdoutSink([](const char* text) { SoundHarness_Printed() += text; });
        SoundHarness_Printed().clear();
        SoundHarness_Renders().clear();
        Run_ResetServices();
    }
    void TearDown() override {
        Harness_SetAudioFrameHook(nullptr, nullptr);
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    RunnerHarness harness_;

private:
    ConsoleTextHook previous_ = nullptr;
};
