// Tests of the platform's threads, their wake-up signal and the recursive
// mutex, across real threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "runner/core/platform.h"

namespace {

struct Shared {
    std::atomic<int> value{0};
    std::atomic<bool> release{false};
    void* received = nullptr;
};

int64_t StoreArgument(void* p) {
    auto* shared = static_cast<Shared*>(p);
    shared->received = p;
    shared->value.store(42);
    return 7;
}

TEST(PlatformThread, StartsRunsAndJoinsAtEveryPriority) {
    // Priorities the system refuses are only logged, so every start succeeds.
    for (int priority : {0, 1, 2, 99}) {
        SCOPED_TRACE(priority);
        Shared shared;
        PlatformThread thread;
        ASSERT_TRUE(thread.Start(StoreArgument, &shared, "Test Thread", priority));
        EXPECT_NE(thread.handle, nullptr);
        EXPECT_TRUE(thread.Join());
        EXPECT_TRUE(thread.Join());  // a finished thread joins again at once
        EXPECT_EQ(thread.running.load(), 0);
        EXPECT_EQ(shared.value.load(), 42);
        EXPECT_EQ(shared.received, &shared);
        thread.Close();
        EXPECT_EQ(thread.handle, nullptr);
        EXPECT_EQ(thread.signal, nullptr);
        EXPECT_FALSE(thread.Join());
    }
}

int64_t RunUntilStopped(void* p) {
    auto* thread = static_cast<PlatformThread*>(p);
    auto* shared = static_cast<Shared*>(thread->argument);
    shared->received = p;
    shared->value.store(1);
    while (!thread->stopRequest.load()) std::this_thread::yield();
    return 0;
}

TEST(PlatformThread, PassSelfAndRunningFlag) {
    Shared shared;
    PlatformThread thread;
    thread.passSelf = 1;
    ASSERT_TRUE(thread.Start(RunUntilStopped, &shared, "Test Thread", 1));
    while (shared.value.load() == 0) std::this_thread::yield();
    EXPECT_EQ(thread.running.load(), 1);
    thread.stopRequest.store(1);
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_EQ(shared.received, &thread);
    thread.Close();
}

int64_t WaitOnSelf(void* p) {
    auto* thread = static_cast<PlatformThread*>(p);
    static_cast<Shared*>(thread->argument)->value.store(thread->Wait(-1));
    return 0;
}

// Signals once the waiter is asleep. The waiter sets its flag under the
// thread's lock and releases the lock only by sleeping, so a flag seen under
// the lock means the signal cannot be missed.
void SignalWaiter(PlatformThread* thread) {
    for (;;) {
        thread->Lock();
        bool asleep = thread->waiting != 0;
        if (asleep) thread->Signal();
        thread->Unlock();
        if (asleep) return;
        std::this_thread::yield();
    }
}

TEST(PlatformThread, WaitReturnsZeroWhenSignalled) {
    Shared shared;
    shared.value.store(-5);
    PlatformThread thread;
    thread.passSelf = 1;
    // The routine waits on its own object at once: the signalling block must
    // already exist.
    ASSERT_TRUE(thread.Start(WaitOnSelf, &shared, "Waiter", 1));
    SignalWaiter(&thread);
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(shared.value.load(), 0);
    thread.Close();
}

int64_t DoNothing(void*) { return 0; }

TEST(PlatformThread, WaitTimesOutAndEarlySignalIsLost) {
    PlatformThread thread;
    ASSERT_TRUE(thread.Start(DoNothing, nullptr, "Idle", 1));
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(thread.Wait(20000), 1);
    thread.Signal();  // nobody waits: not remembered
    EXPECT_EQ(thread.Wait(20000), 1);
    EXPECT_EQ(thread.Wait(0), 1);
    thread.Close();
}

int64_t SignalOwner(void* p) {
    auto* thread = static_cast<PlatformThread*>(p);
    auto* shared = static_cast<Shared*>(thread->argument);
    SignalWaiter(thread);
    while (!shared->release.load()) std::this_thread::yield();
    shared->value.store(1);
    // Blocks for as long as the owner holds the lock.
    thread->Lock();
    shared->value.store(2);
    thread->Unlock();
    return 0;
}

TEST(PlatformThread, WaitReleasesAndRestoresTheCallersHolds) {
    Shared shared;
    PlatformThread thread;
    thread.passSelf = 1;
    ASSERT_TRUE(thread.Start(SignalOwner, &shared, "Signaller", 1));
    thread.Lock();
    thread.Lock();
    // The signaller can only get in while every hold is given up.
    EXPECT_EQ(thread.Wait(-1), 0);
    shared.release.store(true);
    while (shared.value.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(shared.value.load(), 1);  // both holds are back
    thread.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(shared.value.load(), 1);
    thread.Unlock();
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(shared.value.load(), 2);
    thread.Close();
}

int64_t WaitAndSignalAfterClose(void* p) {
    auto* thread = static_cast<PlatformThread*>(p);
    auto* shared = static_cast<Shared*>(thread->argument);
    shared->value.store(1);
    // Nobody signals: the owner closes the thread during this wait.
    const int first = thread->Wait(300000);
    // The owner has closed the thread by now; its signals are still there.
    thread->Signal();
    const int second = thread->Wait(1000);
    shared->received = reinterpret_cast<void*>(intptr_t(first * 10 + second));
    shared->value.store(2);
    return 0;
}

TEST(PlatformThread, CloseWithoutJoinLeavesTheSignalsToTheRunningRoutine) {
    Shared shared;
    PlatformThread thread;
    thread.passSelf = 1;
    ASSERT_TRUE(thread.Start(WaitAndSignalAfterClose, &shared, "Closed early", 1));
    while (shared.value.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    thread.Close();
    EXPECT_EQ(thread.handle, nullptr);
    // The object lives until the routine has ended; the routine's end frees
    // the signalling block.
    while (thread.running.load() != 0) std::this_thread::yield();
    EXPECT_EQ(shared.value.load(), 2);
    EXPECT_EQ(shared.received, reinterpret_cast<void*>(intptr_t(11))) << "both waits timed out";
}

TEST(PlatformMutex, RecursiveHoldExcludesOtherThreads) {
    Mutex mutex;
    EXPECT_EQ(Mutex_Create(&mutex, "TestMutex"), &mutex);
    EXPECT_TRUE(Mutex_Lock(&mutex));
    EXPECT_TRUE(Mutex_Lock(&mutex));

    std::atomic<bool> acquired{false};
    std::thread other([&] {
        Mutex_Lock(&mutex);
        acquired.store(true);
        Mutex_Unlock(&mutex);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());
    Mutex_Unlock(&mutex);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(acquired.load());  // still held once
    Mutex_Unlock(&mutex);
    other.join();
    EXPECT_TRUE(acquired.load());

    Mutex_Destroy(&mutex);
    EXPECT_EQ(mutex.impl, nullptr);
}

TEST(PlatformMutex, GuardsSharedCounter) {
    Mutex mutex;
    Mutex_Create_2(&mutex, "TestMutex");
    int counter = 0;  // deliberately plain: the mutex alone must protect it
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::thread threads[kThreads];
    for (auto& t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < kRounds; ++i) {
                Mutex_Lock(&mutex);
                Mutex_Lock(&mutex);
                ++counter;
                Mutex_Unlock(&mutex);
                Mutex_Unlock(&mutex);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
    Mutex_Destroy(&mutex);
}

}  // namespace
