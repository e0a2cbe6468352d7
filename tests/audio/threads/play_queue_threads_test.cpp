// Play queues on the silent device, whose own thread mixes on the real
// clock and hands played buffers to the finished list while the main thread
// queues, ticks (collecting) and frees queues (under ThreadSanitizer and
// AddressSanitizer): every buffer comes back exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "runner/audio/play_queue.h"
#include "tests/audio/audio_layer_support.h"

namespace play_queue_threads_tests {

namespace {

class PlayQueueThreads : public SilentDeviceLayer {};

TEST_F(PlayQueueThreads, BuffersPlayedOnTheDeviceThreadComeBackOnceWhileQueuesComeAndGo) {
    ASSERT_NE(Context()->device->thread, nullptr);
    // 2 ms of 16-bit mono samples at 48,000 Hz a block.
    const std::vector<int16_t> block(96, 4000);
    std::vector<int32_t> returned;
    int32_t queuedTotal = 0;
    auto drain = [&] {
        int32_t count = 0;
        ASSERT_EQ(ZQAL_QueueGetNumEvents(&count), ZQAL_OK);
        std::vector<ZQALQueueEvent> records(static_cast<size_t>(count));
        ASSERT_EQ(ZQAL_QueueGetEvents(records.data(), count), ZQAL_OK);
        for (const ZQALQueueEvent& r : records) returned.push_back(r.scriptBufferId);
    };
    for (int round = 0; round < 20; ++round) {
        int32_t queue = -1;
        ASSERT_EQ(ZQAL_QueueCreate(2, 48000, 0, true, &queue), ZQAL_OK);
        int32_t id = -1;
        for (int b = 0; b < 4; ++b) {
            ASSERT_EQ(ZQAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), queuedTotal++, 0,
                                       int32_t(block.size() * 2), &id),
                      ZQAL_OK);
        }
        AudioPlayParams params;
        params.sound = queue;
        int32_t played = -1;
        ASSERT_EQ(ZQAL_AudioPlay(&params, &played), ZQAL_OK);
        // More buffers while it plays, a tick between each.
        for (int b = 0; b < 4; ++b) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + round % 3));
            ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
            ASSERT_EQ(ZQAL_QueueBuffer(queue, reinterpret_cast<const uint8_t*>(block.data()), queuedTotal++, 0,
                                       int32_t(block.size() * 2), &id),
                      ZQAL_OK);
        }
        ASSERT_EQ(ZQAL_Tick(), ZQAL_OK);
        ASSERT_EQ(ZQAL_QueueFree(queue), ZQAL_OK);
        drain();
    }
    std::sort(returned.begin(), returned.end());
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < queuedTotal; ++i) expected.push_back(i);
    EXPECT_EQ(returned, expected);
    for (const std::unique_ptr<AudioAsset>& sound : Audio_AssetTables().bufferSounds) EXPECT_EQ(sound, nullptr);
}

}  // namespace

}  // namespace play_queue_threads_tests
