// Audio groups on real threads, under ThreadSanitizer and AddressSanitizer:
// a group of Ogg and WAV images prepared on its loader thread while the main
// thread ticks and the silent device's thread mixes a playing sound, then
// played, unloaded and shut down; and shutdown right after a group of ten
// sounds starts loading.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/audio/sound_asset_support.h"

namespace {

std::mutex g_logLock;
std::vector<std::string> g_lines;

class GroupThreads : public SoundAssetLayer {
protected:
    void SetUp() override {
        SoundAssetLayer::SetUp();
        static constexpr ZQALLoggerFuncs kLocked = {[](int32_t level, const char* text) {
            std::lock_guard<std::mutex> hold(g_logLock);
            g_lines.push_back(std::to_string(level) + ":" + text);
        }};
        ZQAL_SetLogger(&kLocked);
        // The silent device, mixing on its own thread by the real clock.
        zqalcSetOutputFactory(nullptr);
        AudioClock_Set(nullptr);
    }

    int32_t State(int32_t group) {
        int32_t state = -1;
        EXPECT_EQ(ZQAL_GroupGetState(group, &state), ZQAL_OK);
        return state;
    }
    // Frames of the main thread until the group reaches the state.
    bool TickUntil(int32_t group, int32_t state) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(ZQAL_Tick(), ZQAL_OK);
            EXPECT_EQ(ZQAL_SubTick(), ZQAL_OK);
            if (State(group) == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    const std::vector<int16_t> saw = SawSamples(48000);
    const std::vector<uint8_t> wav = WavImage(saw, 1, 48000);
    const std::vector<uint8_t> ogg = OggImage(saw, 1, 48000);
    std::vector<uint8_t> groupFile = std::vector<uint8_t>(16, 0);
};

TEST_F(GroupThreads, AGroupLoadsWhileTheMainThreadTicksAndTheDeviceMixes) {
    int32_t background = -1;
    std::vector<int32_t> sounds;
    StartWith(2, [&] {
        background = Register("snd_background", 101, &wav, 0);
        sounds.push_back(Register("snd_decoded", 103, &ogg, 1));
        sounds.push_back(Register("snd_compressed", 102, &ogg, 1));
        sounds.push_back(Register("snd_plain", 101, &wav, 1));
        sounds.push_back(Register("snd_plain2", 101, &wav, 1));
    });
    ASSERT_NE(Context()->device->thread, nullptr);
    ASSERT_NE(Play(background), nullptr);

    ASSERT_EQ(ZQAL_GroupLoad(1, groupFile.data()), ZQAL_OK);
    ASSERT_TRUE(TickUntil(1, kAudioGroupLoaded));
    EXPECT_GT(Asset(sounds[0]).bufferName, 0);
    EXPECT_NE(Asset(sounds[1]).image, nullptr);
    EXPECT_GT(Asset(sounds[2]).bufferName, 0);

    ASSERT_NE(Play(sounds[0]), nullptr);
    ASSERT_NE(StartStream(sounds[1]), nullptr);
    ASSERT_NE(Play(sounds[2]), nullptr);
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        ASSERT_EQ(ZQAL_SubTick(), ZQAL_OK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(ZQAL_GroupUnload(1), ZQAL_OK);
    ASSERT_TRUE(TickUntil(1, kAudioGroupUnloaded));
    void* back = nullptr;
    ASSERT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
    EXPECT_EQ(back, groupFile.data());
    ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
    std::lock_guard<std::mutex> hold(g_logLock);
    EXPECT_NE(std::find(g_lines.begin(), g_lines.end(), "4:Decoding snd_decoded...\n"), g_lines.end());
}

TEST_F(GroupThreads, QuitRightAfterATenSoundGroupStartsLoading) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        StartWith(2, [&] {
            for (int32_t i = 0; i < 10; ++i) Register("snd", i % 2 == 0 ? 103 : 101, i % 2 == 0 ? &ogg : &wav, 1);
        });
        ASSERT_EQ(ZQAL_GroupLoad(1, groupFile.data()), ZQAL_OK);
        ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
        void* back = nullptr;
        ASSERT_EQ(ZQAL_GroupPollDataToFree(&back), ZQAL_OK);
        EXPECT_EQ(back, groupFile.data());
    }
}

}  // namespace
