// Room assets made and changed while the game runs: added, duplicated and
// assigned rooms, added instance records, the room order they stay out of,
// the room asset table of the asset lookup, and the start values a new load
// brings back.
#include <algorithm>

#include "room_run_support.h"
#include "runner/room/room_draw.h"

namespace room_assets_tests {

namespace {

using namespace roomtest;

class RoomAssets : public RoomRunTest {
public:
    // Five slots: rm_0 .. rm_4, the first holding one instance record with
    // creation code.
    void LoadFive() {
        std::vector<databuild::RoomDescription> rooms;
        for (int32_t i = 0; i < 5; ++i) {
            databuild::RoomDescription r;
            r.name = "rm_" + std::to_string(i);
            r.speed = uint32_t(40 + i);
            rooms.push_back(r);
        }
        databuild::RoomInstance a = Record(100001, 0, 5, 6);
        a.creationCode = kCreationCodeA;
        rooms[0].instances = {a};
        Load({TracedObject("obj_a")}, rooms, {0, 1, 2});
    }

    int32_t TraceCount(const std::string& prefix) const {
        return int32_t(std::count_if(g_trace.begin(), g_trace.end(),
                                     [&](const std::string& t) { return t.rfind(prefix, 0) == 0; }));
    }
};

TEST_F(RoomAssets, AddedAndDuplicatedRoomsTakeNewSlotsOutsideTheOrder) {
    LoadFive();
    EXPECT_EQ(Room_Add(), 5);
    EXPECT_STREQ(Room_GetName(5), "__newroom5");
    EXPECT_EQ(Room_Duplicate(1), 6);
    EXPECT_STREQ(Room_GetName(6), "__newroom6");
    EXPECT_EQ(Room_Count(), 7);
    EXPECT_EQ(Room_FindByName("__newroom6"), 6);
    EXPECT_EQ(Room_FindByName("__NEWROOM6"), -1);

    // A blank room: speed 30 in its own entry; the duplicate takes the
    // source's speed and an entry of its own.
    const CRoom* added = Room_GetAsset(5);
    const CRoom* copy = Room_GetAsset(6);
    ASSERT_TRUE(added->ownedEntry && copy->ownedEntry);
    EXPECT_EQ(added->ownedEntry->speed, 30);
    EXPECT_EQ(copy->ownedEntry->speed, 41);
    EXPECT_EQ(copy->speed, 41);
    EXPECT_NE(copy->dataEntry, Room_GetAsset(1)->dataEntry);
    EXPECT_TRUE(copy->madeAtRunTime);

    for (int32_t room : {5, 6}) {
        EXPECT_EQ(Room_Next(room), -1) << room;
        EXPECT_EQ(Room_Previous(room), -1) << room;
        EXPECT_FALSE(Room_IsFirstRoom(Room_GetAsset(room))) << room;
    }
    // A duplicate of the first room is not the first room.
    EXPECT_FALSE(Room_IsFirstRoom(Room_GetAsset(Room_Duplicate(0))));

    std::vector<int32_t> ids;
    Room_CollectIds(&ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));

    for (int32_t bad : {-1, 8, 100}) {
        EXPECT_EQ(Room_Duplicate(bad), -1) << bad;
        EXPECT_FALSE(Room_Assign(bad, 0)) << bad;
        EXPECT_FALSE(Room_Assign(0, bad)) << bad;
    }
    EXPECT_EQ(Room_Count(), 8);
}

TEST_F(RoomAssets, AddedRecordsTakeTheNextIdsAndRunNoCreationCode) {
    LoadFive();
    Instance_SetLastId(100010);
    CRoom* room = Room_GetAsset(0);
    EXPECT_EQ(room->AddInstanceRecord(-3.7, 8.9, 0), 100011);
    EXPECT_EQ(room->AddInstanceRecord(1.0, 2.0, 0), 100012);
    ASSERT_EQ(room->instanceRecords->size(), 3u);
    const RoomInstanceRecord& r = (*room->instanceRecords)[1];
    EXPECT_EQ(r.x, -3);
    EXPECT_EQ(r.y, 8);
    EXPECT_EQ(r.creationCode, -1);
    EXPECT_EQ(r.preCreationCode, -1);
    EXPECT_EQ(r.colour, 0xFFFFFFFFu);
    // The first room before its first entry: the loaded record keeps its
    // place ahead of the added ones.
    EXPECT_EQ(room->creationOrder, (std::vector<int32_t>{100001, 100011, 100012}));

    Room_Start(0, true);
    ASSERT_NE(Instance_FindById(100011), nullptr);
    EXPECT_EQ(TraceCount(C(kCreationCodeA, 100001)), 1);
    EXPECT_EQ(TraceCount(C(kCreationCodeA, 100011)), 0);
    // Code index 0 is the pre-create event of the fake table: run once, as
    // the event, never as the record's code.
    EXPECT_EQ(TraceCount("e0:100011:"), 1);
    EXPECT_EQ(TraceCount(E(kCreateEvent, 100011, 0)), 1);
    EXPECT_EQ(TraceCount(E(kCreateEvent, 100012, 0)), 1);
}

TEST_F(RoomAssets, RecordsAddedToARunningRoomsAssetWaitForItsNextEntry) {
    LoadFive();
    Room_Start(1, true);
    CRoom* asset = Room_GetAsset(1);
    const int32_t id = asset->AddInstanceRecord(0, 0, 0);
    EXPECT_EQ(Instance_FindById(id), nullptr);
    Room_End(1, false);
    Room_Start(1, false);
    EXPECT_NE(Instance_FindById(id), nullptr);
    // While the running room shares the asset's block, an add makes a new
    // one and the running room's stays as it was; once nothing shares the
    // block, adds grow it in place.
    const auto* shared = Room_Current->instanceRecords.get();
    const size_t sharedSize = shared->size();
    asset->AddInstanceRecord(1, 1, 0);
    EXPECT_NE(asset->instanceRecords.get(), shared);
    EXPECT_EQ(Room_Current->instanceRecords.get(), shared);
    EXPECT_EQ(shared->size(), sharedSize);
    const auto* own = asset->instanceRecords.get();
    asset->AddInstanceRecord(2, 2, 0);
    EXPECT_EQ(asset->instanceRecords.get(), own);
    EXPECT_EQ(own->size(), sharedSize + 2);
    asset->ClearInstanceRecords();
    EXPECT_FALSE(asset->instanceRecords);
    Room_End(1, false);
    Room_Start(1, false);
    EXPECT_EQ(Room_Current->activeInstances.count, 0);
}

TEST_F(RoomAssets, AssignCopiesRecordsWithoutLiveInstancesAndFreesTheReplacedRecord) {
    LoadFive();
    const CRoom* source = Room_GetAsset(0);
    // A room made at run time and running: the assign must not pull its
    // entry from under the running room.
    const int32_t made = Room_Duplicate(0);
    Room_Start(made, true);
    const void* runningEntry = Room_Current->dataEntry;
    ASSERT_TRUE(Room_Assign(made, 1));
    EXPECT_EQ(Room_Current->dataEntry, runningEntry);
    EXPECT_TRUE(Room_Current->ownedEntry);

    ASSERT_TRUE(Room_Assign(3, 0));
    const CRoom* assigned = Room_GetAsset(3);
    EXPECT_STREQ(Room_GetName(3), "rm_3");
    EXPECT_EQ(assigned->activeInstances.count, 0);
    EXPECT_EQ(assigned->instanceRecords, source->instanceRecords);
    // The one live instance of that record is the running room's.
    ASSERT_NE(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Room_Current->activeInstances.first, Instance_FindById(100001));
    // The running room ends after its asset was replaced (AddressSanitizer
    // watches the freed record).
    Room_End(made, false);
    Room_Start(3, false);
    EXPECT_NE(Instance_FindById(100001), nullptr);
    EXPECT_EQ(Room_Current->activeInstances.count, 1);
}

TEST_F(RoomAssets, FreeingTheRoomsResetsTheGuiSettings) {
    LoadFive();
    Gui_SetSize(320, 200);
    Room_FreeAll();
    const GuiSettings gui = Gui_GetSettings();
    EXPECT_EQ(gui.width, -1);
    EXPECT_EQ(gui.height, -1);
    EXPECT_FALSE(gui.maximise);
    EXPECT_EQ(gui.offsetX, kGuiOffsetNotSet);
    EXPECT_FALSE(Gui_InPass());
    EXPECT_EQ(Room_Count(), 0);
    EXPECT_TRUE(Room_Order().empty());
}

}  // namespace

}  // namespace room_assets_tests
