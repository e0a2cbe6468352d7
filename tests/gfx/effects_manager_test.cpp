// The effects manager's information map: its start state, replacement of a
// name entered twice, and the release of every record at exit.
#include <gtest/gtest.h>

#include "runner/gfx/effects_manager.h"

namespace {

int g_released = 0;

struct CountedInfo : EffectInfo {
    ~CountedInfo() override { ++g_released; }
};

TEST(EffectsManager, StartsEmptyAtCapacityEightAndReleasesWhatItHolds) {
    const EffectInfoMap& map = EffectsManager_Get().infoMap;
    // A process starts with the slots made; a release at exit (an earlier
    // run of this test) drops them and the next entry makes them again.
    EXPECT_TRUE(map.capacity == 8 || map.capacity == 0) << map.capacity;
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.longestProbe, 0);
    EXPECT_NE(map.release, nullptr);
    EXPECT_EQ(EffectsManager_LookupInfo("_filter_tintfilter"), nullptr) << "nothing before the data is read";

    g_released = 0;
    auto* first = new CountedInfo;
    auto* second = new CountedInfo;
    EffectsManager_AddInfo("_filter_tintfilter", first);
    EXPECT_EQ(map.capacity, 8);
    EXPECT_EQ(map.mask, 7);
    EXPECT_EQ(map.growThreshold, 4);
    EXPECT_EQ(map.probeThreshold, 3);
    EffectsManager_AddInfo("_effect_glow", new CountedInfo);
    EXPECT_EQ(EffectsManager_LookupInfo("_filter_tintfilter"), first);
    EffectsManager_AddInfo("_filter_tintfilter", second);
    EXPECT_EQ(g_released, 1) << "the replaced record is released";
    EXPECT_EQ(EffectsManager_LookupInfo("_filter_tintfilter"), second);
    EXPECT_EQ(EffectsManager_LookupInfo("_FILTER_TINTFILTER"), nullptr);
    for (int i = 0; i < 20; ++i) EffectsManager_AddInfo(("_effect_" + std::to_string(i)).c_str(), new CountedInfo);
    EXPECT_EQ(map.count, 22);
    EffectsManager_FreeInfo();
    EXPECT_EQ(g_released, 23);
    EXPECT_EQ(EffectsManager_LookupInfo("_effect_glow"), nullptr);
    EffectsManager_AddInfo("_effect_after_exit", new CountedInfo);
    EXPECT_NE(EffectsManager_LookupInfo("_effect_after_exit"), nullptr);
    EffectsManager_FreeInfo();
    EXPECT_EQ(g_released, 24);
}

}  // namespace
