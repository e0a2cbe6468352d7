// The device thread rendering and advancing while the main thread plays,
// pauses and stops sources and changes buses, under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "tests/audio/audio_test_support.h"

namespace {

// The main thread takes eight sources through play, pause, fade and stop while a second thread
// renders 256 frames at a time. Source calls are made without holding the mixer's lock here, but
// changes to the bus and to the mixer's list are made under it. The test then waits for ten
// periods, joins the thread and only afterwards tears the mixer and context down.
TEST(MixerThreads, TheDeviceThreadMixesWhileTheMainThreadChangesSourcesAndBuses) {
    InstallDefaultHostTables();
    ALCdevice_test device(AL_FORMAT_STEREO_FLOAT32, 48000);
    ALCcontext_struct* context = zqalcCreateContext(&device);
    zqalcMakeContextCurrent(context);
    AudioMixer* mixer = AudioMixer_Create();
    AudioMixer_SetCurrent(mixer);
    // Moves between the test and the mixer's list.
    auto owned = std::make_unique<MixBus>();
    // Moving the unique_ptr moves ownership and not the object, so this reference stays valid
    // whether the test or the mixer's list holds the bus.
    MixBus& bus = *owned;
    int32_t emitter = 0;

    const std::vector<int16_t> frames(4000, 3000);
    int32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    zqalBufferData(buffer, AL_FORMAT_MONO16, frames.data(), int32_t(frames.size() * 2), 44100);
    std::vector<int32_t> ids(8);
    zqalGenSources(int32_t(ids.size()), ids.data());

    std::atomic<bool> done{false};
    std::atomic<int32_t> periods{0};
    std::thread deviceThread([&] {
        while (!done.load()) {
            device.Render(256);
            periods.fetch_add(1);
        }
    });
    for (int32_t round = 0; round < 400; ++round) {
        // Eight sources against five actions: source 0 comes up in rounds 0, 8, 16, 24 and 32 and
        // gets cases 0, 3, 1, 4 and 2, so 40 rounds give each source every action.
        const int32_t id = ids[size_t(round) % ids.size()];
        switch (round % 5) {
            case 0:
                zqalSourcei(id, AL_BUFFER, buffer);
                // This case runs in rounds 0, 5, 10 and so on, so looping alternates between off
                // and on.
                zqalSourcei(id, AL_LOOPING, round % 2);
                zqalSourcePlay(id);
                break;
            case 1: zqalSourcePause(id); break;
            case 2: zqalSourcePlay(id); break;
            case 3: {
                int32_t atOnce = 0;
                zqalSourceFadeStop(id, &atOnce);
                break;
            }
            default: zqalSourceStop(id); break;
        }
        zqalSourcef(ids[0], AL_PITCH, 0.5f + float(round % 4));
        // Held to the end of the round, so the list and the bus's settings change together as the
        // device thread sees them, provided it mixes under the same lock.
        ZQALMutexLock lock(mixer->lock);
        // The bus enters the list in round 0, leaves in round 50 and so on. The last switch, in
        // round 350, is the eighth and hands it back to the test.
        if (round % 50 == 0) {
            if (mixer->buses.empty()) {
                mixer->buses.push_back(std::move(owned));
            } else {
                owned = std::move(mixer->buses.back());
                mixer->buses.clear();
            }
        }
        bus.SetBypass(round % 3 == 0);
        bus.Gain().UpdateParameters(1, double(round % 7) / 7.0);
        if (round % 11 == 0) {
            if (bus.Emitters().empty())
                bus.Emitters().push_back(reinterpret_cast<AudioEmitter*>(&emitter));
            else
                bus.Emitters().clear();
        }
    }
    while (periods.load() < 10) std::this_thread::yield();
    done.store(true);
    // Stopping the sources and destroying the mixer come after the join, when no render call can
    // still be running on that thread.
    deviceThread.join();

    zqalSourceStopv(int32_t(ids.size()), ids.data());
    {
        ZQALMutexLock lock(mixer->lock);
        mixer->buses.clear();
    }
    EXPECT_GE(periods.load(), 10);
    AudioMixer_Destroy(mixer);
    // The context is made non-current before it is destroyed, so no current context is left
    // pointing at freed state.
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
    MixClock_Reset();
}

}  // namespace
