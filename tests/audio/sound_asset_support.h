// Shared set-up of the sound-asset and audio-group tests: sounds registered
// as the game data's chunks register them, the layer restarted over them,
// a thread table whose threads run only when the test says, and checks of
// what the device heard.
#pragma once

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "runner/audio/audio_group.h"
#include "runner/audio/audio_sound_queries.h"
#include "tests/audio/decode_task_support.h"

// Threads made through this table run their entry when the test runs them,
// or at the latest when the layer joins them; all on the calling thread.
struct SteppedThreads {
    struct Thread {
        ZQALThreadEntry entry;
        void* argument;
        bool ran = false;
    };
    static std::vector<Thread*>& Live() {
        static std::vector<Thread*> live;
        return live;
    }
    static void Run(Thread* thread) {
        if (thread->ran) return;
        thread->ran = true;
        thread->entry(thread->argument);
    }
    // Runs the threads made so far that have not run yet, oldest first.
    static void RunAll() {
        for (Thread* thread : std::vector<Thread*>(Live())) Run(thread);
    }
    static void Install() {
        static constexpr ZQALThreadFuncs kStepped = {
            [](void** out, ZQALThreadEntry entry, void* argument) {
                auto* thread = new Thread{entry, argument};
                Live().push_back(thread);
                *out = thread;
            },
            [](void* handle) {
                auto* thread = static_cast<Thread*>(handle);
                Run(thread);
                std::erase(Live(), thread);
                delete thread;
            },
            [](int32_t) {},
            [](void*) { return false; },
        };
        ZQAL_SetThreadFunctions(&kStepped);
    }
};

class SoundAssetLayer : public DecodeLayer {
protected:
    void TearDown() override {
        DecodeLayer::TearDown();
        // Images the layer handed back after its shutdown.
        void* data = nullptr;
        while (ZQAL_GroupPollDataToFree(&data) == ZQAL_OK) {
        }
    }

    // Registers a sound as the sound chunk does, then gives it the image (as
    // the audio chunk or a group file does) when there is one.
    int32_t Register(const char* name, int32_t typeCode, const std::vector<uint8_t>* image = nullptr,
                     int32_t group = 0, float duration = 1.0f) {
        AudioSoundDescription description;
        description.name = name;
        description.typeCode = typeCode;
        description.groupId = group;
        description.indexInGroup = nextIndexInGroup[group]++;
        description.duration = duration;
        int32_t index = -1;
        EXPECT_EQ(ZQAL_AudioCreate(&description, &index), ZQAL_OK);
        if (image != nullptr) {
            const std::vector<uint8_t>& data = images.emplace_back(LengthPrefixed(*image));
            EXPECT_EQ(ZQAL_GroupSetAssetData(group, description.indexInGroup, data.data()), ZQAL_OK);
        }
        return index;
    }

    // The layer restarted as a game starts: groups 0 .. groups - 1 created
    // (as the group chunk does), the sounds registration makes, then the
    // start-up that prepares group 0.
    void StartWith(int32_t groups, const std::function<void()>& registration) {
        ZQAL_Quit();
        nextIndexInGroup.clear();
        for (int32_t g = 0; g < groups; ++g) {
            int32_t id = -1;
            const std::string name = "audiogroup" + std::to_string(g);
            ASSERT_EQ(ZQAL_GroupCreate(name.c_str(), (name + ".dat").c_str(), &id), ZQAL_OK);
            ASSERT_EQ(id, g);
        }
        registration();
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    }

    AudioAsset& Asset(int32_t index) const { return *Audio_GetAsset(index); }

    std::map<int32_t, int32_t> nextIndexInGroup;
    std::deque<std::vector<uint8_t>> images;
};

// The left channel, from its first sound on, is the samples at one gain for
// frames frames (output starts at the first sample that is not 0).
inline void ExpectHeard(const std::vector<float>& left, const std::vector<int16_t>& samples, size_t frames) {
    size_t first = 0;
    while (first < left.size() && std::fabs(left[first]) < 1e-7f) ++first;
    size_t skip = 0;
    while (skip < samples.size() && samples[skip] == 0) ++skip;
    ASSERT_LT(first, left.size()) << "nothing was played";
    ASSERT_GE(left.size() - first, frames);
    ASSERT_GE(samples.size() - skip, frames);
    double product = 0.0;
    double square = 0.0;
    for (size_t f = 0; f < frames; ++f) {
        const double x = double(samples[skip + f]) / 32768.0;
        product += double(left[first + f]) * x;
        square += x * x;
    }
    const double gain = product / square;
    ASSERT_GT(gain, 0.1);
    for (size_t f = 0; f < frames; ++f)
        ASSERT_NEAR(left[first + f], gain * double(samples[skip + f]) / 32768.0, 2e-5) << "frame " << f;
}

// The samples an Ogg image decodes to through the layer's decoder.
inline std::vector<int16_t> DecodedSamples(const std::vector<uint8_t>& ogg) {
    VorbisMemoryStream stream(ogg.data(), ogg.size());
    stream.Open();
    return DecodeAll(stream);
}
