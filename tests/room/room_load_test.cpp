// The ROOM chunk inside a whole game-data load: rooms, room order and the
// last instance id arrive with the load, and a corrupt room fails the whole
// load with its reason.
#include "../app/app_test_util.h"
#include "room_test_util.h"
#include "runner/object/instance_binding.h"

namespace {

using RoomLoad = AppTest;

databuild::Description Game() {
    databuild::Description d;
    d.header->roomOrder = {1, 0};
    d.header->lastInstanceId = 100050;
    databuild::RoomDescription a;
    a.name = "rm_a";
    databuild::RoomDescription b;
    b.name = "rm_b";
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 2;
    b.layers = {layer};
    d.rooms = std::vector<databuild::RoomDescription>{a, b};
    return d;
}

TEST_F(RoomLoad, RoomsArriveWithTheGameData) {
    ASSERT_TRUE(Load(Game())) << GameFile_LastError();
    EXPECT_EQ(Room_Count(), 2);
    EXPECT_EQ(Room_FindByName("rm_b"), 1);
    EXPECT_EQ(Room_First(), 1);
    EXPECT_EQ(Room_Next(1), 0);
    EXPECT_EQ(Instance_LastId(), 100050);
    EXPECT_NE(Room_GetAsset(1)->FindLayerByName("instances"), nullptr);
    Room_FreeAll();
}

TEST_F(RoomLoad, ACorruptLayerRecordFailsTheLoad) {
    roomtest::Bytes bytes = databuild::Build(Game());
    const uint32_t layer = roomtest::LayerOf(bytes, 1, 0);
    roomtest::SetWord(bytes, layer + 0x30, 0x7FFFFFFF);  // instance count
    EXPECT_FALSE(Load(bytes));
    EXPECT_NE(std::string(GameFile_LastError()).find("ROOM chunk: room 1"), std::string::npos)
        << GameFile_LastError();
    EXPECT_EQ(Room_Count(), 0);
}

}  // namespace
