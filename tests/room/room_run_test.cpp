// Running rooms built from their assets: the creation order and the events
// of entering a room, carried persistent instances, stored persistent rooms,
// freeing destroyed instances at the end of the phase, and layers copied
// into the running room with its instances placed on them.
#include "room_run_support.h"

namespace room_run_tests {

namespace {

using namespace roomtest;

class RoomRun : public RoomRunTest {};

constexpr int32_t kA = 100001, kB = 100002, kC = 100003;

databuild::RoomDescription CreationRoom() {
    databuild::RoomDescription r;
    r.name = "rm_first";
    r.creationCode = kRoomCreationCode;
    databuild::RoomInstance a = Record(kA, 0, 10, 20);
    a.creationCode = kCreationCodeA;
    a.preCreationCode = kPreCreationCodeA;
    a.xscale = 2.0f;
    a.colour = 0x80FF00FF;
    databuild::RoomInstance b = Record(kB, 0, 30, 40);
    b.creationCode = kCreationCodeB;
    b.preCreationCode = kPreCreationCodeB;
    r.instances = {a, b, Record(kC, -1)};
    // The stored order differs from the record order.
    r.creationOrder = {kB, kA, kC};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.depth = 200;
    layer.instances = {kA, kB, kC};
    r.layers = {layer};
    return r;
}

databuild::RoomDescription Plain(const char* name) {
    databuild::RoomDescription r;
    r.name = name;
    return r;
}

TEST_F(RoomRun, FirstEntryFollowsTheStoredCreationOrderThenRecordOrder) {
    Load({TracedObject("obj_a")}, {CreationRoom(), Plain("rm_second")});
    Room_Start(0, true);
    const std::vector<std::string> first = {
        E(kPreCreateEvent, kB, 14), C(kPreCreationCodeB, kB), E(kCreateEvent, kB, 0), C(kCreationCodeB, kB),
        E(kPreCreateEvent, kA, 14), C(kPreCreationCodeA, kA), E(kCreateEvent, kA, 0), C(kCreationCodeA, kA),
        E(kGameStartEvent, kA, 7),  E(kGameStartEvent, kB, 7), "room:-2",
        E(kRoomStartEvent, kA, 7),  E(kRoomStartEvent, kB, 7)};
    EXPECT_EQ(roomtest::g_trace, first);

    CRoom* room = Room_Current;
    ASSERT_NE(room, nullptr);
    EXPECT_EQ(room, Room_GetStored(0));
    EXPECT_EQ(room->activeInstances.count, 2);
    EXPECT_EQ(Instance_FindById(kC), nullptr);  // a record with no object is never made
    CInstance* a = Instance_FindById(kA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(room->activeInstances.first, a);  // the list keeps record order
    EXPECT_NE(a->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
    EXPECT_EQ(a->x, 10.0f);
    EXPECT_EQ(a->imageXScale, 2.0f);
    EXPECT_EQ(a->imageBlend, 0xFF00FFu);
    EXPECT_NEAR(a->imageAlpha, 128.0f / 255.0f, 1e-6);
    // The instances sit on the layer whose elements name them.
    EXPECT_EQ(a->layer, 1);
    EXPECT_EQ(a->depth, 200.0f);
    EXPECT_EQ(room->GetInstanceLayerId(kB), 1);
    EXPECT_TRUE(room->creationOrder.empty());

    roomtest::g_trace.clear();
    Room_End(0, false);
    EXPECT_EQ(roomtest::g_trace, (std::vector<std::string>{E(kRoomEndEvent, kA, 7), E(kRoomEndEvent, kB, 7),
                                                 E(kCleanUpEvent, kA, 12), E(kCleanUpEvent, kB, 12)}));
    EXPECT_EQ(Room_Current, nullptr);
    EXPECT_EQ(Room_GetStored(0), nullptr);
    EXPECT_EQ(Instance_FindById(kA), nullptr);

    // Entering the first room again goes by record order, without game start.
    roomtest::g_trace.clear();
    Room_Start(0, false);
    const std::vector<std::string> again = {
        E(kPreCreateEvent, kA, 14), C(kPreCreationCodeA, kA), E(kCreateEvent, kA, 0), C(kCreationCodeA, kA),
        E(kPreCreateEvent, kB, 14), C(kPreCreationCodeB, kB), E(kCreateEvent, kB, 0), C(kCreationCodeB, kB),
        "room:-2",                  E(kRoomStartEvent, kA, 7), E(kRoomStartEvent, kB, 7)};
    EXPECT_EQ(roomtest::g_trace, again);
}

TEST_F(RoomRun, PersistentInstancesAreCarriedAndReplaceTheirRecord) {
    databuild::RoomDescription first = Plain("rm_a");
    first.instances = {Record(kA, 1), Record(kB, 0)};
    databuild::RoomDescription second = Plain("rm_b");
    // A record with the carried instance's id is not made again.
    second.instances = {Record(kA, 1, 500, 500), Record(kC, 0)};
    Load({TracedObject("obj_plain"), TracedObject("obj_keeper", true)}, {first, second});
    Room_Start(0, true);
    CInstance* keeper = Instance_FindById(kA);
    ASSERT_NE(keeper, nullptr);
    EXPECT_NE(keeper->instanceFlags & INSTANCE_FLAG_PERSISTENT, 0u);
    keeper->x = 77.0f;

    Room_End(0, false);
    EXPECT_EQ(Room_CarriedInstances().size(), 1u);
    EXPECT_EQ(Instance_FindById(kB), nullptr);
    roomtest::g_trace.clear();
    Room_Start(1, false);
    EXPECT_TRUE(Room_CarriedInstances().empty());
    EXPECT_EQ(Instance_FindById(kA), keeper);
    EXPECT_EQ(keeper->x, 77.0f);
    EXPECT_EQ(keeper->instanceFlags & INSTANCE_FLAG_CARRIED, 0u);
    EXPECT_NE(keeper->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
    EXPECT_EQ(Room_Current->activeInstances.count, 2);
    // Only the new room's own instance is created; both get room start, the
    // carried one after the room's own, since it joins the list after them.
    const std::vector<std::string> expected = {E(kPreCreateEvent, kC, 14), E(kCreateEvent, kC, 0),
                                               E(kRoomStartEvent, kC, 7), E(kRoomStartEvent, kA, 7)};
    EXPECT_EQ(roomtest::g_trace, expected);
    // The keeper is still one of its object's instances.
    const ObjectType* type = ObjectType_Find(1);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->ownInstances.Count(), 1);
}

TEST_F(RoomRun, PersistentRoomsAreStoredAndEnteredAgainWithoutCreation) {
    databuild::RoomDescription kept = Plain("rm_kept");
    kept.persistent = true;
    kept.instances = {Record(kA, 0)};
    Load({TracedObject("obj")}, {kept, Plain("rm_other")});
    Room_Start(0, true);
    CInstance* a = Instance_FindById(kA);
    a->y = 9.0f;
    Room_End(0, false);
    ASSERT_NE(Room_GetStored(0), nullptr);
    EXPECT_EQ(Instance_FindById(kA), nullptr);  // out of the id map while away
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 0);
    Room_Start(1, false);
    Room_End(1, false);
    roomtest::g_trace.clear();
    Room_Start(0, false);
    EXPECT_EQ(Instance_FindById(kA), a);
    EXPECT_EQ(a->y, 9.0f);
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 1);
    EXPECT_EQ(roomtest::g_trace, (std::vector<std::string>{E(kRoomStartEvent, kA, 7)}));
}

}  // namespace

}  // namespace room_run_tests
