// Allocation and freeing from many threads at once, also run under
// ThreadSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "runner/core/memory_manager.h"

TEST(MemoryManagerThreads, ManyThreadsAllocateAndFreeAcrossThreads) {
    MemoryManager_Init();
    constexpr int kThreads = 6;
    constexpr int kRounds = 3000;
    // Each thread frees half of what it made and hands the rest to its
    // neighbour, so cells are freed on threads other than their maker.
    std::vector<std::vector<void*>> handed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &handed] {
            std::vector<void*> mine;
            for (int i = 0; i < kRounds; ++i) {
                size_t size = size_t((i * 37 + t * 11) % 700 + 1);
                if (i % 97 == 0) size = 16384;
                auto* p = static_cast<unsigned char*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
                ASSERT_NE(p, nullptr);
                p[0] = static_cast<unsigned char>(t);
                p[size - 1] = static_cast<unsigned char>(t);
                if (i % 2) {
                    MemoryManager_Free(p);
                } else {
                    mine.push_back(p);
                }
            }
            handed[t] = std::move(mine);
        });
    }
    for (auto& th : threads) th.join();
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &handed] {
            for (void* p : handed[(t + 1) % kThreads]) MemoryManager_Free(p);
        });
    }
    for (auto& th : threads) th.join();
    MemoryManager_CheckFreeLists();
    EXPECT_FALSE(MemoryManager_CheckFailed());
}

TEST(MemoryManagerThreads, MemberCellsFreeWhileOtherThreadsAddChunks) {
    MemoryManager_Init();
    // Freeing threads give back cells made earlier while the allocating
    // threads hold on to theirs, so that the pool keeps adding chunks.
    constexpr int kFreers = 2;
    constexpr int kAllocators = 2;
    constexpr int kFreed = 20000;
    constexpr int kHeld = 70000;  // more than a chunk each
    std::vector<std::vector<void*>> toFree(kFreers);
    for (auto& cells : toFree) {
        for (int i = 0; i < kFreed; ++i) cells.push_back(MemoryManager_AllocMemberCell());
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kAllocators; ++t) {
        threads.emplace_back([] {
            std::vector<void*> held;
            held.reserve(kHeld);
            for (int i = 0; i < kHeld; ++i) {
                void* cell = MemoryManager_AllocMemberCell();
                ASSERT_NE(cell, nullptr);
                held.push_back(cell);
            }
            for (void* cell : held) MemoryManager_FreeMemberCell(cell);
        });
    }
    for (auto& cells : toFree) {
        threads.emplace_back([&cells] {
            for (void* cell : cells) {
                MemoryManager_FreeMemberCell(cell);
                std::this_thread::yield();
            }
        });
    }
    for (auto& th : threads) th.join();
    MemoryManager_CheckFreeLists();
    EXPECT_FALSE(MemoryManager_CheckFailed());
}
