// Shared set-up of the decode-task tests: the layer started with the
// decoder stepped on the main thread (or on its threads), streamed sounds
// over fixture files, and voices started as a play starts a decoded sound.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runner/audio/audio_engine.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/vorbis_stream.h"
#include "tests/audio/audio_layer_support.h"
#include "tests/audio/stream_fixtures.h"

// Distinct, never-zero mono samples, so output can be aligned on its first
// sound and every frame told apart.
inline std::vector<int16_t> SawSamples(int64_t frames) {
    std::vector<int16_t> samples;
    for (int64_t f = 0; f < frames; ++f) samples.push_back(int16_t(1000 + (f * 37) % 20000));
    return samples;
}

// A saw of 1 s at the device's rate as a WAV file and an Ogg file, with the
// samples each decodes to (the Ogg's through the layer's own decoder).
struct LoopedFiles {
    struct File {
        const char* name;
        std::string path;
        bool compressed;
        std::vector<int16_t> samples;
    };
    explicit LoopedFiles(const FixtureFolder& folder) {
        const std::vector<int16_t> saw = SawSamples(48000);
        const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
        VorbisMemoryStream reference(ogg.data(), ogg.size());
        reference.Open();
        files.push_back({"wav", folder.Write("loop.wav", WavImage(saw, 1, 48000)), false, saw});
        files.push_back({"ogg", folder.Write("loop.ogg", ogg), true, DecodeAll(reference)});
        reference.Close();
    }
    std::vector<File> files;
};

// The loop of the looped-playback tests, in frames at 48 kHz.
constexpr int64_t kLoopStartFrame = 12000;
constexpr int64_t kLoopEndFrame = 24000;

class DecodeLayer : public AudioLayer {
protected:
    explicit DecodeLayer(int32_t threaded = 0) : threaded_(threaded) {}
    void SetUp() override {
        DecodeTaskManager_SetThreaded(threaded_);
        AudioLayer::SetUp();
    }
    void TearDown() override {
        AudioLayer::TearDown();
        DecodeTaskManager_SetThreaded(1);
    }

    DecodeTaskManager* Manager() const { return AudioEngine_Get()->DecodeTasks(); }

    // A streamed sound over a file (Ogg when compressed); its sound index.
    int32_t StreamedSound(const std::string& path, bool compressed, double duration = 1.0) {
        auto asset = std::make_unique<AudioAsset>();
        asset->name = "snd_stream";
        asset->streamed = 1;
        asset->compressed = compressed ? 1 : 0;
        asset->filePath = path;
        asset->duration = duration;
        return AddAsset(std::move(asset), Audio_AssetTables().assets, 0);
    }

    // Chooses and sets up a voice, makes its decode task, hands it to the
    // engine, then plays the source: a play of a decoded sound.
    AudioNoise* StartStream(int32_t sound, bool loop = false) {
        AudioNoise* voice = Audio_GetSoundSourceToPlay(sound, 0.0f);
        if (voice == nullptr) return nullptr;
        NoisePlayParams params;
        params.Init(sound, 0.0f, loop);
        voice->Init(params);
        voice->active = 1;
        AudioEngine_Get()->AddDecodeTask(std::make_unique<DecodeTask>(*params.asset, *voice));
        zqalSourcePlay(voice->SourceName());
        PlaybackEndRegistry_Get()->Register(voice->SourceName(), int32_t(voice->instanceId), sound);
        return voice;
    }

    // The file as a streamed sound looping from 0.25 s to 0.5 s, started.
    AudioNoise* StartLoopedStream(const LoopedFiles::File& file) {
        const int32_t sound = StreamedSound(file.path, file.compressed);
        Audio_AssetTables().assets[size_t(sound)]->loopStart = 0.25;
        Audio_AssetTables().assets[size_t(sound)]->loopEnd = 0.5;
        return StartStream(sound, true);
    }

    BufferQueue* QueueOf(const AudioNoise* voice) const { return Source(voice)->bufferQueue; }

    // Periods of 800 frames in the runner's order (the tick, the decoder's
    // pass, the device), the left channel of all of them; beforeRender runs
    // just before each period is rendered.
    std::vector<float> RenderPeriods(int32_t periods, const std::function<void()>& beforeRender = {}) {
        std::vector<float> left;
        for (int32_t i = 0; i < periods; ++i) {
            ZQAL_Tick();
            ZQAL_SubTick();
            if (beforeRender) beforeRender();
            Device()->Render(800);
            fake.AdvanceMilliseconds(16);
            for (int32_t f = 0; f < 800; ++f) left.push_back(Device()->Sample(f, 0));
        }
        return left;
    }

    FixtureFolder folder;

private:
    int32_t threaded_;
};


// The played left channel, from its first sound on, is the mono file at one
// gain taken around the loop frame by frame; at least two passes are heard.
inline void ExpectLoopedPlayback(const std::vector<float>& left, const std::vector<int16_t>& file, int64_t loopStart,
                                 int64_t loopEnd) {
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-7f) ++first;
    ASSERT_LT(first, left.size()) << "nothing was played";
    const float gain = left[first] / (float(file[0]) / 32768.0f);
    ASSERT_GT(gain, 0.1f);
    int64_t f = 0;
    int32_t wraps = 0;
    for (size_t i = first; i < left.size(); ++i) {
        const float expected = gain * float(file[size_t(f)]) / 32768.0f;
        ASSERT_NEAR(left[i], expected, 2e-5f) << "output frame " << i - first << ", file frame " << f;
        if (++f == loopEnd) {
            f = loopStart;
            ++wraps;
        }
    }
    EXPECT_GE(wraps, 2);
}
