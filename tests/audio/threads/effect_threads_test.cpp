// Effect parameters written by the main thread while the device thread runs
// the effects in the main bus (under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_output.h"
#include "tests/audio/audio_test_support.h"

namespace {

// The main thread fills eight slots of the main bus with effects, then keeps rewriting their
// parameters and the bus gain while a second thread renders from the same device. Nothing here
// checks the sound itself: the test counts rendered periods and leaves the finding of races to the
// sanitizer.
TEST(EffectThreads, ParametersChangeWhileTheDeviceThreadMixes) {
    InstallDefaultHostTables();
    ALCdevice_test device(AL_FORMAT_STEREO_FLOAT32, 48000);
    ALCcontext_struct* context = zqalcCreateContext(&device);
    zqalcMakeContextCurrent(context);
    AudioMixer* mixer = AudioMixer_Create();
    AudioMixer_SetCurrent(mixer);
    const OutputFormat format{48000, 2};
    const double values[8] = {0.0, 0.5, 0.5, 0.5, 0.05, 0.25, 1.0, 0.0};
    std::vector<std::shared_ptr<AudioEffect>> effects;
    for (int32_t code : {0, 1, 4, 5, 6, 7, 11, 10}) {
        effects.push_back(AudioEffect_Create(code, values, &format));
        mixer->mainBus->Slots()[effects.size() - 1] = effects.back();
    }
    std::atomic<bool> done{false};
    std::atomic<int32_t> periods{0};
    std::thread deviceThread([&] {
        while (!done.load()) {
            device.Render(256);
            periods.fetch_add(1);
        }
    });
    // Both conditions must fail before the loop ends: with 2000 rounds done but only 5 periods
    // rendered it goes on, so a device thread that starts late still overlaps the writes.
    for (int32_t round = 0; round < 2000 || periods.load() < 20; ++round) {
        for (const std::shared_ptr<AudioEffect>& effect : effects)
            effect->UpdateParameters(round % 7, double(round % 10) / 10.0);
        mixer->mainBus->Gain().UpdateParameters(1, double(round % 3) / 2.0);
    }
    done.store(true);
    // The thread uses the local device and counters, so it must have ended before the mixer and
    // context are destroyed.
    deviceThread.join();
    EXPECT_GE(periods.load(), 20);
    AudioMixer_Destroy(mixer);
    zqalcDestroyContext(context);
    MixClock_Reset();
}

}  // namespace
