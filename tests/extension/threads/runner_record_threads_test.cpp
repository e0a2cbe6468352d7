// A library thread adds to a ds_map through the runner record's slots while
// the main thread reads the map the way the ds_map built-ins do, under
// "DsMutex": run under ThreadSanitizer, no race may show.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "runner/core/rvalue.h"
#include "runner/core/shared_string.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_table.h"
#include "runner/extension/runner_record.h"

namespace {

// Fills a record directly, without starting a game, and lets two threads share one map made
// through it. The library thread adds 400 reals and 400 strings through the record's slots, while
// the main thread keeps looking up "r0" until the writer is done.
TEST(RunnerRecordThreads, ALibraryThreadAddsToAMapWhileTheMainThreadReadsIt) {
    ZQRunnerInterface record{};
    RunnerRecord_Fill(&record);
    const char* none = nullptr;
    const int32_t map = record.CreateDsMap(1, "start", 1.0, none);
    ASSERT_GE(map, 0);
    constexpr int kPairs = 400;
    std::atomic<bool> done{false};
    std::thread library([&] {
        char key[32];
        for (int i = 0; i < kPairs; ++i) {
            std::snprintf(key, sizeof key, "r%d", i);
            EXPECT_TRUE(record.DsMapAddReal(map, key, i));
            std::snprintf(key, sizeof key, "s%d", i);
            EXPECT_TRUE(record.DsMapAddString(map, key, "text"));
        }
        done.store(true);
    });

    RValue key{};
    RValue_InitUndefined(&key);
    Value_SetString(&key, "r0");
    int32_t reads = 0;
    double seen = -1;
    // Goes on for at least 50 reads of a filled map even if the writer ends first. The lock is
    // taken anew for each read, so the writer can get in between.
    while (!done.load() || reads < 50) {
        DsMutexGuard lock;
        const CDS_Map* live = DsMap_FromIndex(map);
        ASSERT_NE(live, nullptr);
        if (const DsMapPair* pair = live->Find(&key)) seen = pair->value.real;
        reads += live->Size() > 0 ? 1 : 0;
    }
    library.join();
    EXPECT_TRUE(seen == -1 || seen == 0.0) << "a read sees the pair whole or not at all";
    {
        DsMutexGuard lock;
        const CDS_Map* live = DsMap_FromIndex(map);
        // The "start" pair from creation plus 400 "r" and 400 "s" keys make 801, so no add was
        // lost.
        EXPECT_EQ(live->Size(), 1 + 2 * kPairs);
        const DsMapPair* pair = live->Find(&key);
        ASSERT_NE(pair, nullptr);
        EXPECT_EQ(pair->value.real, 0.0);
    }
    RValue_Free(&key);
    DestroyDsMap(map, false);
}

}  // namespace
