// The debug output tap between a publishing thread and a reader, and the
// layer's default threads and mutexes, under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "runner/audio/audio_buffer.h"
#include "tests/audio/audio_test_support.h"

namespace {

class TapThreads : public ::testing::Test {
protected:
    void SetUp() override { InstallDefaultHostTables(); }
};

// Each published block holds its sequence number in every sample. The
// reader must always see one whole block, never an older one than before,
// and, once a publish has both begun and ended since its last release, the
// last block finished: a publish that ends while the reader holds a slot
// flips nothing, so the copy after it is the first one sure to be handed on.
TEST_F(TapThreads, TheReaderAlwaysGetsTheLastFinishedCopy) {
    DebugOutputTap tap;
    std::atomic<int32_t> finished{0};
    std::atomic<bool> done{false};
    std::thread publisher([&] {
        AudioBuffer block;
        for (int32_t n = 1; n <= 3000; ++n) {
            block.Resize(2, 64);
            for (int32_t f = 0; f < 64; ++f) {
                block.SetSample(0, f, float(n));
                block.SetSample(1, f, float(n));
            }
            tap.Publish(block);
            finished.store(n);
        }
        done.store(true);
    });
    int32_t lastSeen = 0;
    int32_t afterRelease = 0;
    int32_t reads = 0;
    while (!done.load() || reads < 10) {
        const int32_t before = finished.load();
        const AudioBuffer& copy = tap.Acquire();
        const auto seen = int32_t(copy.GetSample(0, 0));
        if (before >= afterRelease + 2) {
            ASSERT_GE(seen, before);
        }
        ASSERT_GE(seen, lastSeen);
        for (int32_t f = 0; f < copy.GetFrames(); ++f)
            for (int32_t c = 0; c < copy.GetChannels(); ++c) ASSERT_EQ(int32_t(copy.GetSample(c, f)), seen);
        lastSeen = seen;
        std::this_thread::yield();
        tap.Release();
        afterRelease = finished.load();
        ++reads;
    }
    publisher.join();
    // Finished while nothing is held: handed on at once.
    AudioBuffer block;
    block.Resize(1, 8);
    block.SetSample(0, 7, 3001.0f);
    tap.Publish(block);
    const AudioBuffer& last = tap.Acquire();
    EXPECT_EQ(last.GetChannels(), 1);
    EXPECT_EQ(last.GetSample(0, 7), 3001.0f);
    tap.Release();
}

struct Worker {
    void* thread = nullptr;
    void* mutex = nullptr;
    int64_t rounds = 0;
};

int32_t WorkerLoop(void* argument) {
    auto* worker = static_cast<Worker*>(argument);
    const ZQALThreadFuncs& threads = ZQAL_ThreadFunctions();
    const ZQALMutexFuncs& mutexes = ZQAL_MutexFunctions();
    while (!threads.shouldStop(worker->thread)) {
        mutexes.lock(worker->mutex);
        mutexes.lock(worker->mutex);  // recursive
        ++worker->rounds;
        mutexes.unlock(worker->mutex);
        mutexes.unlock(worker->mutex);
        threads.sleep(1);
    }
    return 0;
}

TEST_F(TapThreads, DefaultJoinStopsALoopingWorker) {
    const ZQALMutexFuncs& mutexes = ZQAL_MutexFunctions();
    Worker worker;
    worker.mutex = mutexes.create();
    // The worker reads its own handle: hold it back until the handle is out.
    mutexes.lock(worker.mutex);
    ZQAL_ThreadFunctions().create(&worker.thread, WorkerLoop, &worker);
    mutexes.unlock(worker.mutex);
    while (true) {
        mutexes.lock(worker.mutex);
        const int64_t rounds = worker.rounds;
        mutexes.unlock(worker.mutex);
        if (rounds >= 3) break;
        std::this_thread::yield();
    }
    ZQAL_ThreadFunctions().join(worker.thread);
    EXPECT_GE(worker.rounds, 3);
    mutexes.destroy(worker.mutex);
}

}  // namespace
