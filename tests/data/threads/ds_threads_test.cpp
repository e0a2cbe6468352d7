// Worker threads build asynchronous-event maps with CreateDsMap while the
// main thread creates, reads and destroys lists and reads the map table:
// the tables grow under "DsMutex" while other threads read them, and the
// workers add to their maps through the native operations extensions use.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "runner/data/ds_list.h"
#include "runner/data/ds_map.h"
#include "runner/data/ds_native.h"
#include "runner/data/ds_table.h"
#include "runner/data/ds_value.h"

namespace {

TEST(DsThreads, WorkersBuildMapsWhileTheMainThreadUsesLists) {
    constexpr int kWorkers = 3;
    constexpr int kMapsPerWorker = 300;
    std::atomic<int> finished{0};
    std::vector<std::vector<int32_t>> made(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([w, &made, &finished] {
            for (int i = 0; i < kMapsPerWorker; ++i) {
                made[w].push_back(CreateDsMap(3, "id", static_cast<double>(i), static_cast<const char*>(nullptr),
                                              "status", 200.0, static_cast<const char*>(nullptr), "result", 0.0,
                                              "some text"));
                // Extensions add to the maps they are handed on their own threads.
                EXPECT_TRUE(DsMapAddString(made[w].back(), "url", "http://x"));
                EXPECT_TRUE(DsMapAddInt64(made[w].back(), "bytes", i));
            }
            finished.fetch_add(1);
        });
    }

    std::vector<int32_t> lists;
    int64_t sum = 0;
    int round = 0;
    while (finished.load() < kWorkers || round < 200) {
        int32_t index;
        {
            DsMutexGuard lock;
            index = DsList_AllocSlot();
            DsList_GetTable().Store(index, new CDS_List());
        }
        lists.push_back(index);
        for (int i = 0; i < 20; ++i) {
            RValue value = RValue_MakeReal(i);
            DsList_FromIndex(index)->Add(&value);
        }
        for (int32_t held : lists) sum += static_cast<int64_t>(DsList_GetTable().Get(held)->GetItem(19)->real);
        int32_t highest = -1;
        DsMap_CountLive(&highest, nullptr);
        if (highest >= 0 && DsMap_FromIndex(highest) != nullptr) ++sum;
        if (round % 3 == 2) {
            Ds_DestroyWithNested(DS_KIND_LIST, lists.front());
            lists.erase(lists.begin());
        }
        ++round;
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_GT(sum, 0);

    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), kWorkers * kMapsPerWorker);
    for (const std::vector<int32_t>& indices : made) {
        ASSERT_EQ(indices.size(), static_cast<size_t>(kMapsPerWorker));
        for (int i = 0; i < kMapsPerWorker; ++i) {
            CDS_Map* map = DsMap_FromIndex(indices[i]);
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->Size(), 5);
            EXPECT_EQ(map->FindFirst() != nullptr, true);
        }
    }
    DS_FreeAll();
    EXPECT_EQ(DsMap_CountLive(nullptr, nullptr), 0);
    EXPECT_EQ(DsList_CountLive(nullptr, nullptr), 0);
}

}  // namespace
