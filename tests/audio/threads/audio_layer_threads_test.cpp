// The audio layer on the silent device, whose own thread mixes on the real
// clock: sounds end on the device thread and reach the playback-end
// registry through the frame tick, and start-up and shutdown repeat with
// the thread joined each time (under ThreadSanitizer and AddressSanitizer).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/audio/audio_layer_support.h"

namespace {

class AudioLayerThreads : public SilentDeviceLayer {};

TEST_F(AudioLayerThreads, SoundsEndOnTheDeviceThreadAndTheLayerRestarts) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_NE(Context()->device->thread, nullptr);
        const int32_t sound = BufferSound(0.005, 0.5f);
        AudioNoise* voice = Play(sound);
        ASSERT_NE(voice, nullptr);
        const uint32_t id = voice->instanceId;
        std::vector<PlaybackEndEntry> ended;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (ended.empty() && std::chrono::steady_clock::now() < deadline) {
            ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
            ended = Finished();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_EQ(ended[0].instanceId, int32_t(id));
        EXPECT_EQ(ended[0].stoppedByRequest, 0);
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        EXPECT_EQ(voice->active, 0);
        ASSERT_EQ(ZQAL_Quit(), ZQAL_OK);
        ASSERT_EQ(ZQAL_Init(), ZQAL_OK);
    }
}

}  // namespace
