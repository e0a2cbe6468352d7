// The asynchronous event queue under contention: threads posting thousands
// of events while the main thread dispatches lose and duplicate none and keep
// each thread's order; "HttpMutex" made by two threads at once is one lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runner/core/platform.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_req_context.h"

namespace {

constexpr int32_t kThreads = 4;
constexpr int32_t kPerThread = 2500;

// Filled on the main thread by the buffer hook: each post's tag once.
std::vector<int32_t> g_delivered;

TEST(AsyncPostThreads, ThreadsPostingWhileTheMainThreadDispatchesLoseAndDuplicateNothing) {
    g_delivered.clear();
    AsyncHooks hooks{};
    // The buffer index carries the tag (thread * kPerThread + sequence).
    hooks.bufferFree = [](int32_t tag) { g_delivered.push_back(tag); };
    Async_SetHooks(&hooks);

    std::atomic<int32_t> finished{0};
    std::vector<std::thread> posters;
    for (int32_t t = 0; t < kThreads; ++t) {
        posters.emplace_back([t, &finished] {
            for (int32_t i = 0; i < kPerThread; ++i)
                Async_PostEventWithBuffer(-1, t * kPerThread + i, 70);
            finished.fetch_add(1);
        });
    }
    while (finished.load() < kThreads) Async_DispatchEvents();
    for (std::thread& poster : posters) poster.join();
    Async_DispatchEvents();

    ASSERT_EQ(g_delivered.size(), size_t(kThreads * kPerThread));
    std::vector<int32_t> next(kThreads, 0);
    std::vector<int32_t> seen(kThreads * kPerThread, 0);
    for (int32_t tag : g_delivered) {
        ASSERT_EQ(seen[tag]++, 0) << "delivered twice: " << tag;
        const int32_t thread = tag / kPerThread;
        EXPECT_EQ(tag % kPerThread, next[thread]++) << "out of order for thread " << thread;
    }
    EXPECT_EQ(HttpRequests_Count(), 0);
    Async_SetHooks(nullptr);
    Async_Shutdown();
}

TEST(AsyncPostThreads, TwoThreadsMakingHttpMutexTogetherGetOneLock) {
    std::atomic<int32_t> ready{0};
    Mutex* made[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([i, &ready, &made] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            made[i] = HttpMutex_Get();
        });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_NE(made[0], nullptr);
    EXPECT_EQ(made[0], made[1]);
    EXPECT_EQ(HttpMutex_Get(), made[0]);
}

}  // namespace
