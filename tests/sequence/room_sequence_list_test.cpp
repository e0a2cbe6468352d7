// A room entry's sequence list read with the runner's own start-up wiring:
// the room asset gets a "Sequence" layer at depth 0 above every layer id of
// the data, with an element, not yet playing, for each index that names a
// sequence; a running room built from the asset plays them, and the
// instances go when it tears its layers down.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "runner/app/sequence_startup.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/sequence/sequence_services.h"
#include "tests/room/room_test_util.h"
#include "tests/sequence/sequence_test_support.h"

namespace room_sequence_list_tests {
namespace {

class RoomSequenceList : public SequenceTest {
protected:
    void SetUp() override {
        SequenceTest::SetUp();
        SequenceManager_Init();
        Runner_ConnectSequences();
    }
    void TearDown() override {
        Room_FreeAll();
        Room_SetElementServices(nullptr);
        Sequence_SetServices(nullptr);
        SequenceManager::FreeAll();
        SequenceTest::TearDown();
    }

    static void Place(int32_t index, const char* name) {
        auto* sequence = new CSequence();
        sequence->name = name;
        ASSERT_TRUE(SequenceManager::PlaceSequence(index, sequence));
    }

    // The sequence elements of a layer: (sequence, instance id), by sequence.
    static std::vector<std::pair<int32_t, int32_t>> Elements(const RoomLayer* layer) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const LayerElement* e = layer->first; e; e = e->next) {
            EXPECT_EQ(e->Kind(), LAYER_ELEMENT_SEQUENCE);
            if (e->Kind() != LAYER_ELEMENT_SEQUENCE) continue;
            const auto* element = static_cast<const LayerSequenceElement*>(e);
            out.emplace_back(element->sequence, element->sequenceInstanceId);
        }
        std::sort(out.begin(), out.end());
        return out;
    }
};

databuild::RoomDescription ListedRoom(std::vector<int32_t> sequences) {
    databuild::RoomDescription room;
    room.name = "rm_listed";
    room.layers = {roomtest::InstanceLayer("Instances", 7, 100, {})};
    room.sequences = std::move(sequences);
    return room;
}

TEST_F(RoomSequenceList, TheListBecomesALayerOfElementsThatARunningRoomPlays) {
    SequenceManager::ResetSequenceTable(3);
    Place(0, "seq_a");
    Place(2, "seq_b");
    // 1 is an empty slot, 9 and -1 lie outside the table: skipped silently.
    ASSERT_TRUE(roomtest::Load(roomtest::Build({ListedRoom({2, 1, 9, -1, 0})})));
    CRoom* asset = Room_GetAsset(0);
    const RoomLayer* layer = asset->FindLayerByName("Sequence");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->depth, 0);
    EXPECT_EQ(layer->id, 8) << "after the data's layer ids";
    EXPECT_EQ(Room_HighestDataLayerId(), 8);
    EXPECT_EQ(asset->layerCount, 2);
    EXPECT_EQ(Elements(layer), (std::vector<std::pair<int32_t, int32_t>>{{0, -1}, {2, -1}}));
    EXPECT_EQ(SequenceManager::InstanceCount(), 0) << "the asset never plays";

    CRoom running;
    running.CopyLayersFrom(*asset);
    running.InstantiateLayers();
    const RoomLayer* playing = running.FindLayerById(8);
    ASSERT_NE(playing, nullptr);
    const auto played = Elements(playing);
    ASSERT_EQ(played.size(), 2u);
    for (const auto& [sequence, id] : played) {
        const CSequenceInstance* instance = SequenceManager::GetInstance(id);
        ASSERT_NE(instance, nullptr) << sequence;
        EXPECT_EQ(instance->sequenceIndex, sequence);
    }
    running.UninstantiateLayers();
    EXPECT_EQ(SequenceManager::InstanceCount(), 0);
}

TEST_F(RoomSequenceList, ALayerIsMadeEvenWhenNoIndexNamesASequenceButNotForNoList) {
    ASSERT_TRUE(roomtest::Load(roomtest::Build({ListedRoom({5}), ListedRoom({})})));
    const RoomLayer* listed = Room_GetAsset(0)->FindLayerByName("Sequence");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->first, nullptr);
    EXPECT_EQ(Room_GetAsset(1)->FindLayerByName("Sequence"), nullptr);
    EXPECT_EQ(Room_GetAsset(1)->layerCount, 1);
}

}  // namespace
}  // namespace room_sequence_list_tests
