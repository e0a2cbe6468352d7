// Shared set-up of the audio layer's interface tests: the layer started on
// the test device (counting its opens) with the fake clock, static buffer
// sounds made by hand, and voices started the way a play starts them.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "runner/audio/audio_asset.h"
#include "runner/audio/audio_emitter.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_mixer.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/sound_instance.h"
#include "runner/audio/voice_pool.h"
#include "tests/audio/audio_test_support.h"

// The test device, counting how many were made and how many closed.
inline int& TestDeviceOpens() {
    static int opens = 0;
    return opens;
}
inline int& TestDeviceCloses() {
    static int closes = 0;
    return closes;
}

class CountedTestDevice : public ALCdevice_test {
public:
    CountedTestDevice() : ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 48000) { ++TestDeviceOpens(); }
    void CloseOutput() override { ++TestDeviceCloses(); }
};

inline ALCdevice_struct* MakeCountedTestDevice() { return new CountedTestDevice; }

class AudioLayer : public ::testing::Test {
protected:
    void SetUp() override {
        InstallDefaultHostTables();
        InstallLogCapture();
        AudioClock_Set(&fake.clock);
        fake.nanoseconds = 1000000000;
        ALC_ResetChangeSignal();
        TestDeviceOpens() = 0;
        TestDeviceCloses() = 0;
        zqalcSetOutputFactory(MakeCountedTestDevice);
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    }
    void TearDown() override {
        ZQAL_EngineSetFalloffModel(0);
        ZQAL_Quit();
        zqalcSetOutputFactory(nullptr);
        ALC_ResetChangeSignal();
        AudioClock_Set(nullptr);
        zqalGetError();
    }

    ALCcontext_struct* Context() const { return zqalcGetCurrentContext(); }
    ALCdevice_test* Device() const { return static_cast<ALCdevice_test*>(Context()->device); }
    ALsource* Source(const AudioNoise* voice) const { return ALsource_Find(Context(), voice->SourceName()); }

    // A buffer sound of seconds of mono float samples of one value at
    // 48,000 Hz; its sound index.
    int32_t BufferSound(double seconds = 1.0, float value = 0.25f) {
        auto& samples = storage.emplace_back(size_t(seconds * 48000.0), value);
        int32_t buffer = 0;
        zqalGenBuffers(1, &buffer);
        zqalBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), int32_t(samples.size() * sizeof(float)),
                       48000);
        auto asset = std::make_unique<AudioAsset>();
        asset->bufferName = buffer;
        asset->duration = seconds;
        asset->sampleRate = 48000;
        asset->channels = 1;
        return AddAsset(std::move(asset), Audio_AssetTables().bufferSounds, kAudioBufferSoundBase);
    }
    // A compressed sound: it plays through the decoder.
    int32_t DecodedSound() {
        auto asset = std::make_unique<AudioAsset>();
        asset->compressed = 1;
        asset->duration = 3.0;
        return AddAsset(std::move(asset), Audio_AssetTables().assets, 0);
    }
    int32_t QueueSound() {
        auto asset = std::make_unique<AudioAsset>();
        asset->isQueue = 1;
        return AddAsset(std::move(asset), Audio_AssetTables().queues, kAudioQueueBase);
    }
    int32_t AddAsset(std::unique_ptr<AudioAsset> asset, std::vector<std::unique_ptr<AudioAsset>>& table,
                     int64_t base) {
        table.push_back(std::move(asset));
        return int32_t(base + int64_t(table.size()) - 1);
    }

    // A voice chosen, set up and started as a play does it; null when no
    // voice may be had.
    AudioNoise* Play(int32_t sound, float priority = 0.0f, const NoisePlayParams* request = nullptr) {
        AudioNoise* voice = Audio_GetSoundSourceToPlay(sound, priority);
        if (voice == nullptr) return nullptr;
        NoisePlayParams params;
        if (request != nullptr)
            params = *request;
        else
            params.Init(sound, priority, false);
        voice->Init(params);
        zqalSourcePlay(voice->SourceName());
        voice->decoded = params.asset != nullptr && params.asset->IsDecoded() ? 1 : 0;
        voice->active = 1;
        if (!Audio_IsQueueIndex(sound))
            PlaybackEndRegistry_Get()->Register(voice->SourceName(), int32_t(voice->instanceId), sound);
        return voice;
    }

    // Plays through the layer's interface (on the emitter, when one is
    // given); the instance id, or -1 when refused.
    int32_t PlaySound(int32_t sound, int32_t emitter = -1, double startOffset = -1.0) {
        AudioPlayParams params;
        params.kind = emitter >= 0 ? kNoiseKindEmitter : kNoiseKindPlain;
        params.sound = sound;
        params.emitter = emitter;
        // The runner hands an existing emitter's mask along.
        if (const AudioEmitter* found = Audio_GetEmitter(emitter)) params.listenerMask = found->listenerMask;
        params.startOffset = startOffset;
        int32_t id = -2;
        EXPECT_EQ(ZQAL_AudioPlay(&params, &id), ZQAL_OK);
        return id;
    }

    // The runner's order: the tick, then one frame's period of output.
    void Frame(int32_t frames = 800) {
        ZQAL_Tick();
        Device()->Render(frames);
        fake.AdvanceMilliseconds(frames * 1000 / 48000);
    }

    std::vector<PlaybackEndEntry> Finished() {
        std::vector<PlaybackEndEntry> entries;
        PlaybackEndEntry entry;
        while (PlaybackEndRegistry_Get()->PopFinished(&entry)) entries.push_back(entry);
        return entries;
    }

    FakeAudioClock fake;
    std::deque<std::vector<float>> storage;
};

// The layer restarted on the silent device, whose own thread mixes on the
// real clock.
class SilentDeviceLayer : public AudioLayer {
protected:
    void SetUp() override {
        AudioLayer::SetUp();
        ZQAL_Quit();
        zqalcSetOutputFactory(nullptr);
        AudioClock_Set(nullptr);
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    }
};
