// The integer-keyed Robin Hood map of rooms: growth thresholds, replacement,
// removal with backward shift, and agreement with a reference map.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "runner/core/int_hash_map.h"

namespace {

// Exercises IntHashMap, which stores pointers under 32-bit keys: when it grows, how it replaces
// and removes entries, and whether it matches a std::map after a long random run. The release hook
// counts in g_released, which has to be global because a lambda without captures cannot reach
// locals. A test that reads the counter sets it to zero first.
int g_released = 0;

TEST(IntHashMapTest, GrowsOnceTheCountPassesSixTenths) {
    IntHashMap<int> map(8);
    int values[8] = {};
    EXPECT_EQ(map.GrowThreshold(), 4);
    for (int i = 0; i < 5; ++i) map.Insert(i, &values[i]);
    EXPECT_EQ(map.Capacity(), 8);  // the fifth insert saw a count of 4
    // The sixth insert finds a count of 5, above the threshold of 4, so the capacity doubles to
    // 16.
    map.Insert(5, &values[5]);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.Count(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(map.Get(i), &values[i]);
}

TEST(IntHashMapTest, ReplacingKeepsTheCountAndCallsTheHook) {
    IntHashMap<int> map(8);
    map.release = [](IntHashMapBase::Slot*) { ++g_released; };
    int a = 1, b = 2;
    g_released = 0;
    map.Insert(7, &a);
    map.Insert(7, &b);
    EXPECT_EQ(map.Count(), 1);
    EXPECT_EQ(map.Get(7), &b);
    // Only the second insert displaced a value, so the hook ran once; the removal below makes it
    // two.
    EXPECT_EQ(g_released, 1);
    map.Remove(7);
    EXPECT_EQ(g_released, 2);
    EXPECT_EQ(map.Get(7), nullptr);
    map.Remove(7);  // absent: nothing
    EXPECT_EQ(map.Count(), 0);
}

TEST(IntHashMapTest, KeysThatShareAHashStayApart) {
    // Keys that differ only in bit 31 hash alike.
    IntHashMap<int> map(8);
    int a = 1, b = 2;
    map.Insert(5, &a);
    map.Insert(int32_t(5u | 0x80000000u), &b);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Get(5), &a);
    EXPECT_EQ(map.Get(int32_t(5u | 0x80000000u)), &b);
    EXPECT_NE(IntHash(0), 0);
    for (int32_t key : {0, 1, -1, 123456}) EXPECT_GT(IntHash(key), 0);
}

TEST(IntHashMapTest, AgreesWithAReferenceMapUnderInsertsAndRemovals) {
    IntHashMap<int> map(8);
    std::map<int32_t, int*> reference;
    std::vector<int> storage(4096);
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
        // The cast comes before the subtraction so that keys run from -500 to 2499 instead of
        // wrapping as unsigned.
        const int32_t key = int32_t(random() % 3000) - 500;
        int* value = &storage[size_t(step) % storage.size()];
        if (random() % 3 == 0) {
            map.Remove(key);
            reference.erase(key);
        } else {
            map.Insert(key, value);
            reference[key] = value;
        }
    }
    EXPECT_EQ(map.Count(), int32_t(reference.size()));
    // The range reaches 100 keys past either end of those inserted, so absent keys are looked up
    // too.
    for (int32_t key = -600; key < 2600; ++key) {
        auto it = reference.find(key);
        EXPECT_EQ(map.Get(key), it == reference.end() ? nullptr : it->second) << key;
    }
}

}  // namespace
