// Adding keyframes to a store: key order, the array's growth, refusal of an
// equal key, the channel map handed over, the change stamps, and marking.
#include <cmath>
#include <limits>
#include <vector>

#include "runner/core/gc.h"
#include "tests/sequence/sequence_test_support.h"

namespace keyframe_store_tests {
namespace {

using KeyframeStores = SequenceTest;

std::vector<float> Keys(const KeyFrameStoreBase& store) {
    std::vector<float> keys;
    for (int32_t i = 0; i < store.GetKeyframeCount(); ++i) keys.push_back(store.GetKeyframe(i)->key);
    return keys;
}

bool Add(KeyFrameStoreBase& store, float key) {
    auto none = std::make_unique<KeyChannelMap>(1);
    return store.AddKeyframe(key, 0, false, false, none);
}

TEST_F(KeyframeStores, KeyframesGoInKeyOrderAndTheArrayDoubles) {
    auto* store = new CKeyFrameStore<CGraphicTrackKey>();
    struct Step {
        float key;
        std::vector<float> order;
        int32_t capacity;
    };
    const Step steps[] = {
        {5, {5}, 1},
        {1, {1, 5}, 2},
        {3, {1, 3, 5}, 4},
        {9, {1, 3, 5, 9}, 4},
        {0, {0, 1, 3, 5, 9}, 8},
    };
    for (const Step& step : steps) {
        EXPECT_TRUE(Add(*store, step.key)) << step.key;
        EXPECT_EQ(Keys(*store), step.order) << step.key;
        EXPECT_EQ(store->Capacity(), step.capacity) << step.key;
    }
    EXPECT_EQ(store->GetKeyframeCount(), 5);
    EXPECT_EQ(store->Get(0)->objectKind, OBJECT_KIND_KEYFRAME);
    EXPECT_STREQ(store->Get(0)->className, "SequenceKeyframe");
}

TEST_F(KeyframeStores, AnEqualKeyIsRefusedAndTheChannelsStayWithTheCaller) {
    auto* store = new CKeyFrameStore<CRealTrackKey>();
    for (float key : {5.0f, 1.0f, 3.0f}) ASSERT_TRUE(Add(*store, key));
    auto* key = new CRealTrackKey();
    key->channel = 2;
    std::unique_ptr<KeyChannelMap> channels = Channels({key});
    EXPECT_FALSE(store->AddKeyframe(3, 4, true, false, channels));
    EXPECT_EQ(store->GetKeyframeCount(), 3);
    ASSERT_NE(channels, nullptr) << "refused: the map is still the caller's";
    EXPECT_EQ(channels->Get(2), key);

    EXPECT_TRUE(store->AddKeyframe(4, 2, true, true, channels));
    EXPECT_EQ(channels, nullptr) << "taken: the map is the keyframe's";
    Keyframe<CRealTrackKey>* added = store->Get(2);
    EXPECT_EQ(added->key, 4);
    EXPECT_EQ(added->length, 2);
    EXPECT_TRUE(added->stretch);
    EXPECT_TRUE(added->disabled);
    EXPECT_EQ(added->GetKey(2), key);

    // A key that is not a number equals nothing, itself included.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(Add(*store, nan));
    EXPECT_TRUE(Add(*store, nan));
    EXPECT_EQ(store->GetKeyframeCount(), 6);
}

// Keys that are not a number go to the end in the order given, each at
// once: a store of many of them is built in linear time (it searched every
// keyframe for an equal key before, quadratic in their count); a number
// after them still finds its place among the numbers.
TEST_F(KeyframeStores, KeysThatAreNotANumberGoToTheEndAtOnce) {
    auto* store = new CKeyFrameStore<CRealTrackKey>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(Add(*store, 2));
    constexpr int32_t kMany = 1 << 16;
    for (int32_t i = 0; i < kMany; ++i) ASSERT_TRUE(Add(*store, nan));
    ASSERT_TRUE(Add(*store, 1));
    ASSERT_EQ(store->GetKeyframeCount(), kMany + 2);
    EXPECT_EQ(store->GetKeyframe(0)->key, 1);
    EXPECT_EQ(store->GetKeyframe(1)->key, 2);
    for (int32_t i = 2; i < kMany + 2; ++i) EXPECT_TRUE(std::isnan(store->GetKeyframe(i)->key)) << i;
}

TEST_F(KeyframeStores, AnAdditionMakesTheStoreNewerThanItsKeyframe) {
    auto* store = new CKeyFrameStore<CBoolTrackKey>();
    const int32_t before = Sequence_CurrentChangeStamp();
    ASSERT_TRUE(Add(*store, 2));
    KeyframeBase* keyframe = store->GetKeyframe(0);
    EXPECT_GT(store->changeStamp, keyframe->changeStamp);
    EXPECT_GE(keyframe->changeStamp, before);
    EXPECT_TRUE(keyframe->IsChangedSince(before - 1));
    EXPECT_TRUE(store->IsChangedSince(before));
    EXPECT_TRUE(store->IsChangedSince(keyframe->changeStamp));
}

// An already marked store answers false and greys none of its keyframes;
// an unmarked one greys them all.
TEST_F(KeyframeStores, MarkingAMarkedStoreGreysNoKeyframe) {
    auto* store = new CKeyFrameStore<CStringTrackKey>();
    for (float key : {1.0f, 2.0f}) ASSERT_TRUE(Add(*store, key));
    GCCollector& gc = GC_State();
    const uint32_t savedNumber = gc.collectionNumber;
    const int32_t savedGeneration = gc.markingGeneration;
    gc.collectionNumber = savedNumber + 10;
    gc.markingGeneration = 4;
    const size_t listed = gc.markList.size();

    store->markStamp = gc.collectionNumber;
    EXPECT_FALSE(store->Mark(nullptr, 0));
    EXPECT_EQ(gc.markList.size(), listed);
    EXPECT_EQ(store->GetKeyframe(0)->flags & OBJECT_FLAG_GREY, 0);

    store->markStamp = 0;
    EXPECT_TRUE(store->Mark(nullptr, 0));
    for (int32_t i = 0; i < 2; ++i) EXPECT_NE(store->GetKeyframe(i)->flags & OBJECT_FLAG_GREY, 0) << i;
    // The entries added (the keyframes, and what the base marking greyed)
    // leave the list again.
    for (size_t i = listed; i < gc.markList.size(); ++i) {
        if (gc.markList[i].object != nullptr) gc.markList[i].object->flags &= ~OBJECT_FLAG_GREY;
    }
    gc.markList.resize(listed);
    gc.collectionNumber = savedNumber;
    gc.markingGeneration = savedGeneration;
    store->markStamp = 0;
}

}  // namespace
}  // namespace keyframe_store_tests
