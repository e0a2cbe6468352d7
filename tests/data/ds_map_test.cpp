// ds_map: key equality by kind, Set keeping the place, iteration order,
// neighbours at the ends, the asynchronous-event entry points and copies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/crc32.h"
#include "tests/data/ds_test_util.h"

namespace {

using DsMap = DsTest;

// Collects the real field of each key in visiting order, so it suits only maps whose keys are
// reals.
std::vector<double> KeysInOrder(const CDS_Map& map) {
    std::vector<double> keys;
    map.ForEach([&](const DsMapPair& pair) { keys.push_back(pair.key.real); });
    return keys;
}

// Numeric keys are equal across kinds when they give the same double: int32 1, real 1.0 and true
// all find one entry. Add answers false for a key already present. Text "1" is not converted, so
// it becomes a second entry.
TEST_F(DsMap, OneAndOnePointZeroAreOneKeyAndTextIsAnother) {
    CDS_Map map;
    Value text;
    Text(text, "1");
    RValue one = Int32(1);
    RValue oneReal = Real(1.0);
    RValue value = Real(0);
    EXPECT_TRUE(map.Add(&one, &value));
    EXPECT_FALSE(map.Add(&oneReal, &value));
    EXPECT_TRUE(map.Add(text.p(), &value));
    EXPECT_EQ(map.Size(), 2);
    // Map keys ignore the tolerance that list searches apply: a difference of 1e-9 is enough to
    // miss.
    RValue near = Real(1.000000001);
    EXPECT_FALSE(map.Exists(&near)) << "reals whose bits differ are different keys";
    RValue truth{};
    RValue_InitBool(&truth, true);
    EXPECT_TRUE(map.Exists(&truth));
}

// Equal keys must hash alike or they would land in different buckets. Numbers are therefore hashed
// as the eight bytes of their double, so int64 7 gives the hash of 7.0. Text hashes its
// characters, and an undefined key gives 0.
TEST_F(DsMap, KeysHashByKindWithoutTheFinalInversion) {
    Value text;
    Text(text, "id");
    EXPECT_EQ(DsMap_HashKey(text.p()), Crc32_String("id"));
    RValue real = Real(2.5);
    double bits = 2.5;
    EXPECT_EQ(DsMap_HashKey(&real), Crc32_Buffer(&bits, 8));
    RValue number = Int64(7);
    bits = 7.0;
    EXPECT_EQ(DsMap_HashKey(&number), Crc32_Buffer(&bits, 8));
    Value undefined;
    EXPECT_EQ(DsMap_HashKey(undefined.p()), 0u);
}

TEST_F(DsMap, SetKeepsThePlaceAndStoresTheGivenKey) {
    // A single bucket makes the visiting order the insertion order, so FindFirst and FindLast can
    // show whether Set moved an entry.
    CDS_Map map(1);
    RValue keys[] = {Real(5.0), Real(6), Real(7)};
    RValue value = Real(1);
    for (RValue& key : keys) map.Add(&key, &value);
    RValue five = Int64(5);
    RValue two = Real(2);
    RValue old{};
    RValue_InitUndefined(&old);
    // The int64 5 finds the entry stored under real 5.0. Set then overwrites both key and value in
    // place: the entry stays first, its key kind becomes int64, and the old value 1 goes to the
    // third argument.
    map.Set(&five, &two, &old);
    EXPECT_EQ(old.real, 1);
    EXPECT_EQ(map.Size(), 3);
    const DsMapPair* first = map.FindFirst();
    EXPECT_EQ(RValue_Kind(&first->key), VALUE_INT64);
    EXPECT_EQ(first->key.v64, 5);
    EXPECT_EQ(first->value.real, 2);

    RValue missing = Real(9);
    // For a key that was not there, the old-value argument reads 2 afterwards, the value just
    // stored, and not the 1 left by the earlier call. The new entry goes to the end.
    map.Set(&missing, &two, &old);
    EXPECT_EQ(old.real, 2);
    EXPECT_EQ(map.FindLast()->key.real, 9);

    RValue illegal{};
    // A null-kind key is refused with a single error, and the size stays at four.
    illegal.kind = VALUE_NULL;
    map.Set(&illegal, &two);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Illegal key type for ds_map");
    EXPECT_EQ(map.Size(), 4);

    EXPECT_TRUE(map.Replace(&missing, &value));
    EXPECT_EQ(map.Find(&missing)->value.real, 1);
    RValue added = Real(10);
    // The result tells whether the key already existed, not whether anything was stored: false
    // here still comes with a new entry, taking the size from four to five.
    EXPECT_FALSE(map.Replace(&added, &value));
    EXPECT_EQ(map.Size(), 5);
}

TEST_F(DsMap, OneBucketVisitsInInsertionOrderAndReAddMovesToTheEnd) {
    CDS_Map map(1);
    EXPECT_EQ(map.BucketCount(), 1);
    const double order[] = {40, 3, 17, 8, 1000};
    RValue value = Real(0);
    for (double k : order) {
        RValue key = Real(k);
        map.Add(&key, &value);
    }
    EXPECT_EQ(KeysInOrder(map), (std::vector<double>{40, 3, 17, 8, 1000}));
    RValue three = Real(3);
    // Deleting closes the gap without disturbing the others, and adding the key again puts it
    // last. This differs from Set, which leaves an existing entry where it is.
    map.Delete(&three);
    EXPECT_EQ(KeysInOrder(map), (std::vector<double>{40, 17, 8, 1000}));
    map.Add(&three, &value);
    EXPECT_EQ(KeysInOrder(map), (std::vector<double>{40, 17, 8, 1000, 3}));

    // The neighbour searches answer null at either end, and also for a key the map does not hold,
    // so a null result alone does not tell these cases apart.
    EXPECT_EQ(map.FindNext(&three), nullptr);
    RValue missing = Real(99);
    EXPECT_EQ(map.FindNext(&missing), nullptr);
    RValue first = Real(40);
    EXPECT_EQ(map.FindPrevious(&first), nullptr);
    EXPECT_EQ(map.FindNext(&first)->key.real, 17);
    EXPECT_EQ(map.FindPrevious(&three)->key.real, 1000);

    CDS_Map empty(0);
    EXPECT_EQ(empty.BucketCount(), 256);
    EXPECT_EQ(empty.FindFirst(), nullptr);
    EXPECT_EQ(empty.FindLast(), nullptr);
}

TEST_F(DsMap, ManyBucketsVisitBucketsInOrder) {
    CDS_Map map;
    RValue value = Real(0);
    for (int k = 0; k < 300; ++k) {
        RValue key = Real(k);
        map.Add(&key, &value);
    }
    std::vector<uint32_t> buckets;
    // With the default 256 buckets, the low eight bits of the hash pick the bucket. The recorded
    // numbers may repeat but must not fall, since a walk goes through the buckets in ascending
    // order.
    map.ForEach([&](const DsMapPair& pair) { buckets.push_back(DsMap_HashKey(&pair.key) & 255u); });
    ASSERT_EQ(buckets.size(), 300u);
    for (size_t i = 1; i < buckets.size(); ++i) EXPECT_LE(buckets[i - 1], buckets[i]);
    // Walking by FindNext from the first visits every entry once.
    int visited = 0;
    // 300 keys in 256 buckets force at least some to share one, so FindNext has to step along
    // inside a bucket as well as on to the next filled one.
    for (const DsMapPair* pair = map.FindFirst(); pair != nullptr; pair = map.FindNext(&pair->key)) ++visited;
    EXPECT_EQ(visited, 300);
}

// The bucket count a script asks for: below 1 the default, past the most a
// map holds (the table never shrinks and every walk passes each bucket) that
// many, so INT32_MAX does not make gigabytes of buckets.
TEST_F(DsMap, BucketCountsAreDefaultedAndCapped) {
    // The rows pair each limit with its neighbour: 0 falls back to 256 while 1 is honoured, and
    // kMostBuckets is kept while one more is cut back to it.
    const struct {
        int32_t asked;
        int32_t made;
    } cases[] = {{0, 256}, {-5, 256}, {1, 1}, {64, 64}, {CDS_Map::kMostBuckets, CDS_Map::kMostBuckets},
                 {CDS_Map::kMostBuckets + 1, CDS_Map::kMostBuckets}, {INT32_MAX, CDS_Map::kMostBuckets}};
    for (const auto& c : cases) EXPECT_EQ(CDS_Map(c.asked).BucketCount(), c.made) << c.asked;
}

TEST_F(DsMap, CreateDsMapKeepsTheFirstOfEqualKeys) {
    // The leading count is the number of triples of name, real and text. A null text stores the
    // real; otherwise the text is stored and the real ignored. The second "id" is dropped because
    // the name is already taken, which leaves two entries.
    const int32_t index = CreateDsMap(3, "id", 3.0, static_cast<const char*>(nullptr), "id", 0.0, "x",
                                      "url", 0.0, "http://a");
    CDS_Map* map = DsMap_FromIndex(index);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 2);
    Value id;
    Text(id, "id");
    EXPECT_EQ(RValue_Kind(&map->Find(id.p())->value), VALUE_REAL);
    EXPECT_EQ(map->Find(id.p())->value.real, 3);
    Value url;
    Text(url, "url");
    EXPECT_EQ(TextOf(&map->Find(url.p())->value), "http://a");

    EXPECT_TRUE(DsMapAddRealChecked(index, "status", 1));
    // The result reports that the map and name were usable, not that a value was written: it is
    // true for an existing name whose value stays 3. A null name, a destroyed map or an index with
    // no map gives false.
    EXPECT_TRUE(DsMapAddRealChecked(index, "id", 9));
    EXPECT_EQ(map->Find(id.p())->value.real, 3) << "an existing key keeps its value";
    EXPECT_TRUE(DsMapAddBoolChecked(index, "ok", 2));
    Value ok;
    Text(ok, "ok");
    EXPECT_EQ(RValue_Kind(&map->Find(ok.p())->value), VALUE_BOOL);
    EXPECT_FALSE(DsMapAddRealChecked(index, nullptr, 1));

    DestroyDsMap(index, false);
    EXPECT_EQ(DsMap_FromIndex(index), nullptr);
    EXPECT_FALSE(DsMapAddRealChecked(index, "late", 1));
    EXPECT_FALSE(DsMapAddBoolChecked(index + 5, "late", 1));
    EXPECT_EQ(LiveMaps(), 0);
}

// Two of the three calls reach a map that is already gone, yet together they leave one line of
// output. The hook is taken off before the string it writes to goes out of scope.
TEST_F(DsMap, DestroyingADeadMapPrintsOnce) {
    std::string printed;
    static std::string* sink = &printed;
    Core_SetPrintHooks([](const char* text) { *sink += text; }, nullptr);
    const int32_t index = CreateDsMap(0);
    DestroyDsMap(index, false);
    DestroyDsMap(index, false);
    DestroyDsMap(index, true);
    Core_SetPrintHooks(nullptr, nullptr);
    EXPECT_EQ(printed, "DestroyDsMap Attempting to destroy map that has already been destroyed 0\n");
}

TEST_F(DsMap, AssignCopiesInTheSourceOrder) {
    CDS_Map source(4);
    Value text;
    Text(text, "t");
    const double keys[] = {9, 2, 7, 4, 1};
    for (double k : keys) {
        RValue key = Real(k);
        source.Add(&key, text.p());
    }
    CDS_Map copy(4);
    RValue stale = Real(100);
    copy.Add(&stale, &stale);
    // The copy is compared with the source and not with a written-out list, because with four
    // buckets the visiting order depends on the hashes. Both maps have the same bucket count. The
    // stale entry must vanish, and the text is shared by pointer.
    copy.Assign(&source);
    EXPECT_EQ(KeysInOrder(copy), KeysInOrder(source));
    EXPECT_FALSE(copy.Exists(&stale));
    EXPECT_EQ(copy.FindFirst()->value.str, text.p()->str);
}

// Key and value are separate structs, so each must be kept alive in its own right. Clearing the
// map lets go of both, and the next collection removes them.
TEST_F(DsMap, AStructKeyOrValueLivesWhileTheMapHoldsIt) {
    const int32_t index = NewMap();
    ZQObjectBase* key = NewStruct();
    ZQObjectBase* value = NewStruct();
    RValue keyValue{};
    RValue_InitObject(&keyValue, key);
    RValue valueValue{};
    RValue_InitObject(&valueValue, value);
    Map(index)->Add(&keyValue, &valueValue);
    GC_CollectAll();
    EXPECT_TRUE(Registered(key));
    EXPECT_TRUE(Registered(value));
    Map(index)->Clear();
    GC_CollectAll();
    EXPECT_FALSE(Registered(key));
    EXPECT_FALSE(Registered(value));
}

}  // namespace
