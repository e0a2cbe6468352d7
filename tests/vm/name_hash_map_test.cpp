// Tests of the name map (insert, replace, grow, the Robin Hood lookup stop)
// and of MurmurHash3 against published values and a reference computation.
#include "runner/vm/name_hash_map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Textbook MurmurHash3 x86 32-bit, written independently of the runner's.
uint32_t ReferenceMurmur(const std::vector<uint8_t>& data, uint32_t seed) {
    auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    uint32_t h = seed;
    size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) {
        uint32_t k;
        std::memcpy(&k, &data[i], 4);  // little-endian host
        k = rotl(k * 0xcc9e2d51u, 15) * 0x1b873593u;
        h = rotl(h ^ k, 13) * 5 + 0xe6546b64u;
    }
    uint32_t k = 0;
    for (size_t j = data.size(); j > i; --j) k = (k << 8) | data[j - 1];
    if (data.size() > i) h ^= rotl(k * 0xcc9e2d51u, 15) * 0x1b873593u;
    h ^= uint32_t(data.size());
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    return h ^ (h >> 16);
}

TEST(MurmurHash3Test, PublishedValues) {
    struct Case {
        const char* text;
        int length;
        uint32_t seed;
        uint32_t hash;
    };
    const Case cases[] = {
        {"", 0, 0, 0},
        {"", 0, 1, 0x514E28B7u},
        {"", 0, 0xFFFFFFFFu, 0x81F16F39u},
        {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"a", 1, 0x9747B28Cu, 0x7FA09EA6u},
        {"ab", 2, 0x9747B28Cu, 0x74875592u},
        {"abc", 3, 0x9747B28Cu, 0xC84A62DDu},
        {"abcd", 4, 0x9747B28Cu, 0xF0478627u},
        {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 43, 0x9747B28Cu, 0x2FA826CDu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MurmurHash3_x86_32(c.text, c.length, c.seed), c.hash);
    }
}

TEST(MurmurHash3Test, MatchesReferenceForEveryTailLength) {
    std::mt19937 random(7);
    for (size_t length = 0; length <= 40; ++length) {
        std::vector<uint8_t> data(length);
        for (uint8_t& byte : data) byte = uint8_t(random());
        SCOPED_TRACE(length);
        EXPECT_EQ(MurmurHash3_x86_32(data.data(), int(length), 0), ReferenceMurmur(data, 0));
        EXPECT_EQ(MurmurHash3_x86_32(data.data(), int(length), 0x9747B28Cu), ReferenceMurmur(data, 0x9747B28Cu));
    }
}

TEST(NameHashMapTest, HashClearsTheTopBitAndNeverGivesZero) {
    for (const char* name : {"alpha", "room_width", "x", "__ruzovazo_class_element"}) {
        uint32_t murmur = MurmurHash3_x86_32(name, int(std::strlen(name)), 0);
        EXPECT_EQ(NameHashMap::Hash(name), int32_t(murmur & 0x7FFFFFFFu)) << name;
    }
    // The empty name hashes to 0, which would mark an empty slot.
    EXPECT_EQ(NameHashMap::Hash(""), 1);
}

TEST(NameHashMapTest, ManyNamesAreFoundAfterGrowing) {
    NameHashMap map;
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) names.push_back("name_" + std::to_string(i * 7919));
    names.push_back("");
    for (size_t i = 0; i < names.size(); ++i) map.Insert(names[i].c_str(), int32_t(i));

    EXPECT_EQ(map.count, int32_t(names.size()));
    EXPECT_EQ(map.capacity & (map.capacity - 1), 0) << "capacity stays a power of two";
    EXPECT_EQ(map.mask, map.capacity - 1);
    EXPECT_LE(map.count, map.growThreshold + 1);
    for (size_t i = 0; i < names.size(); ++i) {
        NameHashMapEntry* entry = map.Find(names[i].c_str());
        ASSERT_NE(entry, nullptr) << names[i];
        EXPECT_EQ(entry->id, int32_t(i));
    }
    for (const char* absent : {"name_1", "name_", "missing", "name_7919x"}) {
        EXPECT_EQ(map.Find(absent), nullptr) << absent;
    }
    // Every resident lies within the longest probe of its home slot.
    for (int32_t p = 0; p < map.capacity; ++p) {
        const NameHashMapEntry& e = map.entries[p];
        if (e.hash == 0) continue;
        EXPECT_LE((map.capacity + p - (e.hash & map.mask)) & map.mask, map.longestProbe);
    }
    map.Free();
}

std::vector<int32_t> g_released;
void RecordRelease(NameHashMapEntry* entry) { g_released.push_back(entry->id); }

TEST(NameHashMapTest, EqualNameReplacesTheEntryAndReleasesTheOldOne) {
    g_released.clear();
    NameHashMap map;
    map.release = RecordRelease;
    map.Insert("alpha", 1);
    map.Insert("beta", 2);
    const std::string alphaAgain = "alpha";  // equal text, different pointer
    map.Insert(alphaAgain.c_str(), 3);
    EXPECT_EQ(map.count, 2);
    ASSERT_NE(map.Find("alpha"), nullptr);
    EXPECT_EQ(map.Find("alpha")->id, 3);
    EXPECT_EQ(map.Find("alpha")->name, alphaAgain.c_str());
    EXPECT_EQ(g_released, std::vector<int32_t>{1});

    map.Free();
    EXPECT_EQ(g_released.size(), 3u);
    EXPECT_EQ(map.capacity, 8);
    EXPECT_EQ(map.count, 0);
    EXPECT_EQ(map.Find("beta"), nullptr);
}

TEST(NameHashMapTest, LookupStopsAtAResidentCloserToItsHome) {
    NameHashMap map;
    map.Init();
    const char* target = "target";
    const int32_t hash = NameHashMap::Hash(target);
    const int32_t home = hash & map.mask;
    // Fake hashes with a chosen home slot (high bits keep them apart from the target's).
    auto fakeHash = [&](int32_t slot) { return int32_t(0x40000000 | ((hash & 0x3FFFFFF8) ^ 0x8) | slot); };

    // home: a resident at its own home; home+2: the target, as if displaced.
    map.entries[home] = {10, "first", fakeHash(home)};
    map.entries[(home + 2) & map.mask] = {42, target, hash};

    // home+1 holds a resident displaced by one: the chain goes on to the target.
    map.entries[(home + 1) & map.mask] = {11, "second", fakeHash(home)};
    NameHashMapEntry* found = map.Find(target);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->id, 42);

    // home+1 holds a resident at its own home (distance 0 < 1 step): the
    // target could not lie beyond it, so the lookup stops there.
    map.entries[(home + 1) & map.mask] = {11, "second", fakeHash((home + 1) & map.mask)};
    EXPECT_EQ(map.Find(target), nullptr);
    map.Free();
}

}  // namespace
