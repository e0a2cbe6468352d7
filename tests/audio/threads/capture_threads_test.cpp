// An audio input's capture thread filling the ring from the fake back end
// while the main thread queues packets, counts and reads (under
// ThreadSanitizer and AddressSanitizer): every sample arrives once, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "runner/audio/audio_input.h"
#include "tests/audio/audio_test_support.h"
#include "tests/support/fake_capture.h"

namespace capture_threads_tests {

namespace {

TEST(CaptureThreads, TheCaptureThreadFillsTheRingWhileTheMainThreadReads) {
    InstallDefaultHostTables();
    FakeCapture& fake = FakeCapture::Get();
    fake.Install();
    fake.format = {16000, 1, 16};
    int32_t handle = -1;
    ASSERT_EQ(ZQAL_InputStart(0, &handle), ZQAL_OK);

    // 200 packets of 10 ms; fewer samples in all than the ring holds, so
    // none is dropped however the threads run.
    constexpr int32_t kPackets = 200;
    constexpr int32_t kFrames = 160;
    std::vector<int16_t> heard;
    int16_t next = 0;
    auto read = [&] {
        int32_t bytes = 0;
        ASSERT_EQ(ZQAL_InputGetAvailable(handle, &bytes), ZQAL_OK);
        if (bytes == 0) return;
        std::vector<int16_t> block(size_t(bytes / 2));
        ASSERT_EQ(ZQAL_InputRead(handle, reinterpret_cast<uint8_t*>(block.data()), bytes), ZQAL_OK);
        heard.insert(heard.end(), block.begin(), block.end());
    };
    for (int32_t p = 0; p < kPackets; ++p) {
        std::vector<int16_t> packet(kFrames);
        for (int16_t& sample : packet) sample = next++;
        fake.QueueInt16(packet);
        if (p % 7 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        read();
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (heard.size() < size_t(kPackets * kFrames) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        read();
    }
    ASSERT_EQ(heard.size(), size_t(kPackets * kFrames));
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], int16_t(i)) << i;

    ASSERT_EQ(ZQAL_InputStop(handle), ZQAL_OK);
    EXPECT_EQ(fake.closes, 1);
    fake.Uninstall();
}

}  // namespace

}  // namespace capture_threads_tests
