// Every table the runner keeps in its open-addressing map: each traits set
// against a standard map under random insertions, replacements, removals,
// growth, shrinking and rebuilds; and the slot order of each table for fixed
// insertion and removal sequences (struct member names, tag walks and event
// walks follow slot order, so a change of hash, threshold or growth point
// shows here).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runner/app/jobs.h"
#include "runner/app/tag_manager.h"
#include "runner/core/int_hash_map.h"
#include "runner/core/object_hash_set.h"
#include "runner/core/var_map.h"
#include "runner/object/object_type.h"
#include "runner/vm/name_hash_map.h"

namespace {

// A fixed pseudo-random sequence (a linear congruential generator).
struct Sequence {
    // Starts as the seed and is overwritten by each draw, so one seed gives one fixed sequence.
    uint32_t state;
    uint32_t Next() {
        // The unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform. The expected slot orders below depend on these two constants.
        state = state * 1664525u + 1013904223u;
        // The low bits of a power-of-two generator repeat quickly (the lowest byte within 256
        // draws), so they are dropped. Results lie in 0 to 16777215, and the callers' small
        // remainders come from the better bits.
        return state >> 8;
    }
};

// One step of a fixed sequence: a key, and whether the step removes it.
struct Step {
    // In the range 0 to keyRange - 1; each test maps it to its own kind of key.
    int32_t key;
    bool remove;
};

// Builds the whole sequence up front from a seed. Keys may repeat, so a step can replace an entry,
// and a removal may name a key that is absent. keyRange must not be 0, since it is a divisor.
std::vector<Step> Steps(uint32_t seed, int count, uint32_t keyRange, bool removals) {
    Sequence s{seed};
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        const auto key = int32_t(s.Next() % keyRange);
        // With removals a step takes two draws, and about one in four removes. Without them the &&
        // stops before the second draw, so the same seed yields different keys for the two
        // settings.
        steps.push_back(Step{key, removals && s.Next() % 4 == 0});
    }
    return steps;
}

// Counts the release callbacks of one traits set.
template <typename Traits>
struct Released {
    // One counter per traits set, shared by its runs; CheckAgainstStdMap resets it before it
    // starts counting.
    static inline int64_t count = 0;
    // Counts and does nothing else, so the test can compare how often the table calls back with
    // how often it should.
    static void Note(typename Traits::Entry*) { ++count; }
};

// Drives a table of the traits set and a std::map side by side. Keys and
// values are small integers; key(k) makes the table's key for k (lookups use
// it, so text keys are compared through other copies of the text),
// entry(k, v) the entry, value(entry) gives v back.
template <typename Traits, typename MakeKey, typename MakeEntry, typename ValueOf>
void CheckAgainstStdMap(uint32_t seed, int32_t keyRange, MakeKey key, MakeEntry entry, ValueOf value) {
    SCOPED_TRACE(seed);
    HashMap<Traits> map;
    map.Init();
    map.release = Released<Traits>::Note;
    Released<Traits>::count = 0;
    int64_t expectedReleases = 0;
    std::map<int32_t, int32_t> reference;
    // The standard fixes the output of mt19937, so a failing seed, shown by the trace above,
    // replays the same steps.
    std::mt19937 random(seed);
    int32_t largestCapacity = 0;
    bool shrank = false;

    // Compares the whole state: the stored count, the entries a walk reaches, each key's presence
    // and value, and the callbacks so far.
    auto verify = [&] {
        ASSERT_EQ(map.count, int32_t(reference.size()));
        int32_t visited = 0;
        map.ForEach([&](const typename Traits::Entry&) { ++visited; });
        ASSERT_EQ(visited, map.count);
        // Looks up absent keys as well as present ones, so an entry lost by a removal or rebuild
        // shows up, and so does one that should be gone.
        for (int32_t k = 0; k < keyRange; ++k) {
            auto* found = map.Find(key(k));
            auto it = reference.find(k);
            ASSERT_EQ(found != nullptr, it != reference.end()) << "key " << k;
            if (found != nullptr) {
                ASSERT_EQ(value(*found), it->second) << "key " << k;
            }
        }
        ASSERT_EQ(Released<Traits>::count, expectedReleases);
    };

    for (int32_t round = 0; round < 6000; ++round) {
        const auto k = int32_t(random() % uint32_t(keyRange));
        // Out of 1000: 600 insert or replace, 390 remove, 5 shrink, 4 rebuild at the same capacity
        // and 1 clears. Insertions outweigh removals, so the table fills up between clears.
        const uint32_t action = random() % 1000;
        if (action < 600) {
            // Replacing a key releases the old entry once, while a new key releases nothing. This
            // must be asked before the reference takes the new value.
            if (reference.count(k) != 0) ++expectedReleases;
            auto* placed = map.Insert(entry(k, round));
            ASSERT_NE(placed, nullptr);
            // The round number serves as the value, so a stale entry left by a replacement differs
            // from the one just placed.
            ASSERT_EQ(value(*placed), round);
            reference[k] = round;
        } else if (action < 990) {
            // The reference is erased first, because its answer is what Remove must return: true
            // for a present key, false for an absent one.
            const bool present = reference.erase(k) != 0;
            if (present) ++expectedReleases;
            ASSERT_EQ(map.Remove(key(k)), present);
        } else if (action < 995) {
            // Shrink: every entry passes through the callback.
            const int32_t capacity = HashMap_ShrunkCapacity(map.count, 8);
            if (capacity < map.capacity) shrank = true;
            // An open-addressing table needs an empty slot to end the search for an absent key, so
            // the new capacity must exceed the count.
            if (capacity > map.count) {
                expectedReleases += map.count;
                map.Rebuild(capacity);
            }
        } else if (action < 999) {
            // Rebuilding at the same size also passes the entries through the callback, so the
            // full count is expected here too.
            expectedReleases += map.count;
            map.Rebuild(map.capacity);
        } else {
            // Read before Clear, which brings the count to 0.
            expectedReleases += map.count;
            map.Clear();
            reference.clear();
        }
        // Taken after each round, since a later shrink may lower the capacity again.
        if (map.capacity > largestCapacity) largestCapacity = map.capacity;
        if (round % 97 == 0) verify();
    }
    // The last check inside the loop falls on round 5917 (61 * 97); this one covers the rounds
    // after it.
    verify();
    EXPECT_GE(largestCapacity, 64) << "the table grew";
    EXPECT_TRUE(shrank) << "the table shrank";
    // Comes after the final verify, so callbacks made here do not enter the compared total.
    map.ReleaseEach();
    map.Destroy();
}

// Integers carried as pointers (never null).
template <typename T>
T* AsPointer(int32_t v) {
    // Value 0 becomes address 16 and value 5 becomes 96. These pointers carry numbers and are not
    // to be dereferenced.
    return reinterpret_cast<T*>(uintptr_t(v) * 16 + 16);
}
template <typename T>
int32_t FromPointer(const T* p) {
    // Undoes AsPointer: 96 gives (96 - 16) / 16 = 5.
    return int32_t((reinterpret_cast<uintptr_t>(p) - 16) / 16);
}

// Texts of the text-keyed tables: the keys, and other copies for lookups.
struct Texts {
    std::vector<std::string> stored;
    std::vector<std::string> lookups;
    explicit Texts(int32_t count) {
        for (int32_t i = 0; i < count; ++i) stored.push_back("text_" + std::to_string(i * 7919));
        stored[0] = "";  // the name whose hash is moved off 0
        // Copied after stored[0] is set, so both lists hold equal texts at different addresses. A
        // table that compared pointers instead of characters would find nothing.
        lookups = stored;
    }
};

TEST(HashMapTables, EveryTraitsSetAgreesWithAStandardMap) {
    constexpr int32_t kKeys = 400;
    for (uint32_t seed : {1u, 2u}) {
        // Mixes negative and large positive keys: k = 0, 1, 3 give -1, 100001, -4. The key and
        // entry lambdas must use the same formula.
        CheckAgainstStdMap<VarMapTraits>(
            seed, kKeys, [](int32_t k) { return k % 3 == 0 ? -1 - k : 100000 + k; },
            [](int32_t k, int32_t v) { return VarMapEntry{AsPointer<RValue>(v), k % 3 == 0 ? -1 - k : 100000 + k, 0}; },
            [](const VarMapEntry& e) { return FromPointer(e.cell); });
        // Keys spaced like heap objects, so that hashes collide in the low bits.
        auto objectKey = [](int32_t k) { return reinterpret_cast<const ZQObjectBase*>(uintptr_t(k + 1) * 64 * 1024); };
        // The k + 1 keeps the first key off null: keys run from 0x10000 to 0x1900000. The value is
        // a different pointer from the key, so mixing up the two fields would show.
        CheckAgainstStdMap<ObjectHashSetTraits>(
            seed, kKeys, objectKey,
            [&](int32_t k, int32_t v) {
                return ObjectHashSetEntry{AsPointer<ZQObjectBase>(v), const_cast<ZQObjectBase*>(objectKey(k)), 0};
            },
            [](const ObjectHashSetEntry& e) { return FromPointer(e.value); });
        // Keys run from -1000 to 1793 in steps of 7, crossing from negative to positive.
        CheckAgainstStdMap<IntObjectMapTraits>(
            seed, kKeys, [](int32_t k) { return k * 7 - 1000; },
            [](int32_t k, int32_t v) { return IntObjectMapEntry{AsPointer<ZQObjectBase>(v), k * 7 - 1000, 0}; },
            [](const IntObjectMapEntry& e) { return FromPointer(e.object); });
        // Keys that differ only in bit 31 share a hash.
        auto roomKey = [](int32_t k) { return int32_t(uint32_t(k / 2) | (k % 2 != 0 ? 0x80000000u : 0u)); };
        // k = 2 and k = 3 give 1 and 0x80000001. Such a pair must be told apart by comparing the
        // keys themselves, as the hashes are equal.
        CheckAgainstStdMap<IntHashMapTraits>(
            seed, kKeys, roomKey, [&](int32_t k, int32_t v) { return IntHashMapSlot{AsPointer<void>(v), roomKey(k), 0}; },
            [](const IntHashMapSlot& e) { return FromPointer(e.value); });
        using EventTraits = ObjectMapTraits<uint64_t, CEvent*, EventKeyHash>;
        auto eventKey = [](int32_t k) { return EventKey(k % 14, k); };
        CheckAgainstStdMap<EventTraits>(
            seed, kKeys, eventKey,
            [&](int32_t k, int32_t v) { return EventTraits::Entry{AsPointer<CEvent>(v), eventKey(k), 0}; },
            [](const EventTraits::Entry& e) { return FromPointer(e.value); });
        using ChildTraits = ObjectMapTraits<int32_t, ObjectType*, ObjectIndexHash>;
        CheckAgainstStdMap<ChildTraits>(
            seed, kKeys, [](int32_t k) { return k; },
            [](int32_t k, int32_t v) { return ChildTraits::Entry{AsPointer<ObjectType>(v), k, 0}; },
            [](const ChildTraits::Entry& e) { return FromPointer(e.value); });
        // The entries hold pointers into these strings, so the object must outlive both text-keyed
        // checks and its vectors must not change meanwhile.
        Texts names(kKeys);
        CheckAgainstStdMap<NameHashMapTraits>(
            seed, kKeys, [&](int32_t k) { return names.lookups[size_t(k)].c_str(); },
            [&](int32_t k, int32_t v) { return NameHashMapEntry{v, names.stored[size_t(k)].c_str(), 0}; },
            [](const NameHashMapEntry& e) { return e.id; });
        using TagTextMapTraits = TagMapTraits<const char*, const char*, TagTextTraits>;
        // Value v is represented by the address kValues + v. Rounds reach 5999, so the addresses
        // stay within the array and subtracting kValues gives v back.
        static const char kValues[6001] = {};
        CheckAgainstStdMap<TagTextMapTraits>(
            seed, kKeys, [&](int32_t k) { return names.lookups[size_t(k)].c_str(); },
            [&](int32_t k, int32_t v) {
                return TagTextMapTraits::Entry{kValues + v, names.stored[size_t(k)].c_str(), 0};
            },
            [](const TagTextMapTraits::Entry& e) { return int32_t(e.value - kValues); });
        // Entries that own memory (a vector of tags) are moved, never copied
        // bitwise: AddressSanitizer sees a lost or doubly freed vector.
        using AssetTraits = TagMapTraits<AssetKey, AssetTagList, AssetKeyTraits>;
        auto assetKey = [](int32_t k) { return AssetKey_Make(k, k % 14); };
        CheckAgainstStdMap<AssetTraits>(
            seed, kKeys, assetKey,
            [&](int32_t k, int32_t v) {
                AssetTagList list;
                // One to five equal tags, so the vectors differ in size: v = 7 gives three copies
                // of kValues + 7, and back() recovers 7.
                list.tags.assign(size_t(v % 5 + 1), kValues + v);
                return AssetTraits::Entry{std::move(list), assetKey(k), 0};
            },
            [](const AssetTraits::Entry& e) { return int32_t(e.value.tags.back() - kValues); });
        CheckAgainstStdMap<JobTokenTraits>(
            seed, kKeys, [](int32_t k) { return k; }, [](int32_t k, int32_t v) { return JobTokenEntry{v, k, 0}; },
            [](const JobTokenEntry& e) { return e.count; });
    }
}

// Joins the order into one string, so a mismatch prints both sequences in full.
std::string Show(const std::vector<int64_t>& order) {
    std::string text;
    for (int64_t k : order) text += std::to_string(k) + ",";
    return text;
}

TEST(HashMapTables, MemberMapSlotOrder) {
    VarMap* map = VarMap_Create();
    // One cell serves for all keys, since the slot order under test comes from the keys.
    RValue cell{};
    for (const Step& step : Steps(1, 60, 90, true)) {
        if (step.remove) {
            VarMap_Remove(map, 100000 + step.key);
        } else {
            VarMap_Insert(map, 100000 + step.key, &cell);
        }
    }
    std::vector<int64_t> order;
    for (int32_t i = 0; i < map->capacity; ++i) {
        // A hash of 0 marks an empty slot, so walking the raw array by index lists the occupied
        // slots in order.
        if (map->entries[i].hash != 0) order.push_back(map->entries[i].slot);
    }
    // The capacity ends the list, so a changed growth point fails even if the order happens to
    // agree.
    order.push_back(map->capacity);
    EXPECT_EQ(Show(order),
              "100030,100040,100042,100043,100047,100048,100050,100057,100058,100060,100062,100001,100002,100005,100006,100073,100074,100014,100015,100016,100082,100083,100019,100020,100084,100021,100023,100088,100024,100025,100026,100028,100029,64,");
    VarMap_Destroy(map);
}

TEST(HashMapTables, ObjectSetSlotOrder) {
    ObjectHashSet set{};
    set.Init();
    for (const Step& step : Steps(2, 80, 120, true)) {
        // Addresses 96 bytes apart stand in for objects: key 2 is 0x100C0, and (0x100C0 - 0x10000)
        // / 96 gives 2 back below.
        auto* key = reinterpret_cast<ZQObjectBase*>(uintptr_t(0x10000) + uintptr_t(step.key) * 96);
        if (step.remove) {
            set.Remove(key);
        } else {
            set.Insert(key, key);
        }
    }
    std::vector<int64_t> order;
    for (int32_t i = 0; i < set.capacity; ++i) {
        if (set.entries[i].hash != 0) order.push_back(int64_t((uintptr_t(set.entries[i].key) - 0x10000) / 96));
    }
    order.push_back(set.capacity);
    // Keeps the multiples of 3, which leaves 11 entries in a table of 128 slots.
    for (uintptr_t k = 0; k < 120; ++k) {
        if (k % 3 != 0) set.Remove(reinterpret_cast<ZQObjectBase*>(uintptr_t(0x10000) + k * 96));
    }
    // Shrinks from 128 to 32 slots and places the survivors anew: 87, 51, 3 came first before,
    // 117, 87, 102 do now.
    set.Rebuild(ObjectHashSet_ShrunkCapacity(set.count, 8));
    for (int32_t i = 0; i < set.capacity; ++i) {
        if (set.entries[i].hash != 0) order.push_back(int64_t((uintptr_t(set.entries[i].key) - 0x10000) / 96));
    }
    order.push_back(set.capacity);
    EXPECT_EQ(Show(order),
              "110,74,87,38,14,51,2,112,3,113,101,52,89,77,65,16,53,29,102,17,5,54,79,67,43,31,104,19,7,117,56,69,20,57,9,82,119,58,47,23,97,48,85,36,73,128,117,87,102,69,57,51,54,48,36,9,3,32,");
    set.Destroy();
}

TEST(HashMapTables, RoomMapSlotOrder) {
    IntHashMap<int> map(8);
    int value = 0;
    for (const Step& step : Steps(3, 70, 100, true)) {
        if (step.remove) {
            map.Remove(step.key * 3 - 50);
        } else {
            map.Insert(step.key * 3 - 50, &value);
        }
    }
    std::vector<int64_t> order;
    // ForEach visits the slots in array order, so this gives the same kind of list as an index
    // walk.
    map.ForEach([&](const IntHashMapBase::Slot& slot) { order.push_back(slot.key); });
    order.push_back(map.Capacity());
    EXPECT_EQ(Show(order),
              "-17,175,-47,34,166,-26,136,25,217,-5,157,-35,238,46,208,97,229,118,199,-23,58,139,190,160,49,130,211,181,-20,61,31,193,1,163,-29,244,214,-38,64,");
}

TEST(HashMapTables, ObjectTypeMapSlotOrder) {
    EventMap events(8);
    ChildMap children(4);
    for (const Step& step : Steps(4, 50, 200, false)) {
        // The upper half holds a number from 0 to 13 and the lower half the key: 193 becomes (11
        // << 32) | 193. Null values still occupy slots, as a slot's use depends on its hash.
        events.Insert((uint64_t(step.key % 14) << 32) | uint64_t(step.key), nullptr);
        children.Insert(step.key, nullptr);
    }
    std::vector<int64_t> order;
    // Masks off the upper half, leaving the step's key.
    events.ForEach([&](uint64_t key, CEvent*) { order.push_back(int64_t(key & 0xFFFFFFFFu)); });
    order.push_back(events.Capacity());
    children.ForEach([&](int32_t key, ObjectType*) { order.push_back(key); });
    order.push_back(children.Capacity());
    EXPECT_EQ(Show(order),
              "193,141,173,41,44,65,163,34,132,66,155,46,3,176,199,110,156,90,165,4,177,134,16,91,80,126,124,136,159,182,73,171,137,85,94,183,117,192,74,83,106,138,20,43,118,128,34,183,136,110,16,3,165,118,199,173,126,66,134,74,155,176,163,137,90,171,43,124,192,132,4,85,106,46,80,20,182,41,156,177,83,117,138,91,44,159,65,193,73,141,94,128,");
}

TEST(HashMapTables, NameMapSlotOrder) {
    NameHashMap map;
    std::vector<std::string> names;
    // Filled completely before the first c_str() is taken: growing the vector moves the strings
    // and would leave the map's pointers dangling.
    for (int i = 0; i < 100; ++i) names.push_back("name_" + std::to_string(i));
    // Repeated keys replace their entry, so these 60 insertions leave 41 names.
    for (const Step& step : Steps(5, 60, 100, false)) map.Insert(names[size_t(step.key)].c_str(), step.key);
    std::vector<int64_t> order;
    for (int32_t i = 0; i < map.capacity; ++i) {
        if (map.entries[i].hash != 0) order.push_back(map.entries[i].id);
    }
    order.push_back(map.capacity);
    EXPECT_EQ(Show(order),
              "87,16,58,10,22,34,82,4,60,36,67,62,6,63,30,27,15,43,51,9,41,78,20,33,75,32,39,44,52,84,2,72,47,23,65,77,5,73,42,68,53,128,");
    map.Free();
}

TEST(HashMapTables, TagMapSlotOrder) {
    TagNameMap names;
    AssetTagMap assets;
    std::vector<std::string> texts;
    for (int i = 0; i < 100; ++i) texts.push_back("tag" + std::to_string(i));
    for (const Step& step : Steps(6, 60, 100, false)) {
        names.Insert(texts[size_t(step.key)].c_str(), texts[size_t(step.key)].c_str());
        assets.Insert(AssetKey_Make(step.key, step.key % 14), AssetTagList{});
    }
    std::vector<int64_t> order;
    // Skips the three letters of "tag", so "tag35" is listed as 35.
    names.ForEach([&](const char* key, const char*) { order.push_back(std::stoi(key + 3)); });
    order.push_back(names.Capacity());
    // The low 24 bits of the asset key hold the step's key.
    assets.ForEach([&](AssetKey key, const AssetTagList&) { order.push_back(int64_t(key & 0xFFFFFFu)); });
    order.push_back(assets.Capacity());
    EXPECT_EQ(Show(order),
              "35,68,10,43,26,66,86,0,96,76,87,85,99,33,62,72,70,58,20,40,98,32,56,75,16,65,67,6,22,50,37,74,3,97,46,92,91,52,94,17,95,83,36,77,55,41,93,79,128,0,68,55,76,16,97,50,3,37,58,92,79,32,66,6,87,40,74,95,35,22,56,43,77,17,98,85,72,93,46,33,67,20,41,75,62,96,83,36,70,10,91,65,99,52,86,26,94,128,");
}

}  // namespace
