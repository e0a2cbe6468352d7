// The room family in the running runner: room_goto_next and
// room_goto_previous walk the room order, room_next and room_previous answer
// room references, one room order rules the start, and the asset lookup
// knows the rooms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/core/reference.h"
#include "runner/room/room.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace room_order_harness_tests {

namespace {

// Collects the runner's console text, which is printed if the harness fails to start.
std::string g_stdout;
void Capture(const char* text) { g_stdout += text; }

class RoomOrderHarness : public ::testing::Test {
protected:
    void SetUp() override {
        g_stdout.clear();
        previous_ = Console_SetStdoutSink(Capture);
        Run_ResetServices();
        // The numbers are indices into the rooms below: rm_a is 0, rm_b is 1, rm_c is 2, so play
        // goes rm_c, rm_a, rm_b. As this differs from index order, a walk that merely added one to
        // the index would fail.
        databuild::Description game;
        // The header's order starts in rm_c.
        game.header->roomOrder = {2, 0, 1};
        std::vector<databuild::RoomDescription> rooms;
        for (const char* name : {"rm_a", "rm_b", "rm_c"}) {
            databuild::RoomDescription room;
            room.name = name;
            rooms.push_back(room);
        }
        game.rooms = rooms;
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        ASSERT_TRUE(harness_.Start(options)) << g_stdout;
    }
    void TearDown() override {
        // The test bodies call Stop themselves to check its result, so this covers a test that
        // ended before doing so.
        if (harness_.Started()) harness_.Stop();
        Run_ResetServices();
        // Put back last, so that text written while stopping and resetting still goes to Capture.
        Console_SetStdoutSink(previous_);
    }

    // Runs a built-in without arguments and then one frame, so callers look at the current room
    // only after the runner has had a frame to act on the request.
    void Call(const char* name) {
        std::vector<RValue> none;
        RValue result = CallRegistered(name, none);
        RValue_Free(&result);
        harness_.StepFrames(1);
    }

    // The room index of the room reference a built-in answers, -2 for any
    // other value.
    static int32_t RoomOf(const char* name, std::vector<RValue> args) {
        RValue result = CallRegistered(name, args);
        AssetKind kind = -1;
        const int32_t index = Asset_FromRef(&result, &kind);
        // Worked out before the free, since it still reads the result. The answer -1 is a room
        // reference that names no room, so a plain number -1 must not pass for it and gives -2
        // instead.
        const bool isRoom = RValue_Kind(&result) == VALUE_REF && kind == ASSET_ROOM;
        RValue_Free(&result);
        return isRoom ? index : -2;
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

TEST_F(RoomOrderHarness, GotoNextAndPreviousWalkTheOrder) {
    // The walk is 2, 0, 1, then a restart that stays in 1, then back through 0 to 2.
    EXPECT_EQ(g_RunRoom.currentRoom, 2);
    Call("room_goto_next");
    EXPECT_EQ(g_RunRoom.currentRoom, 0);
    Call("room_goto_next");
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    Call("room_restart");
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    Call("room_goto_previous");
    EXPECT_EQ(g_RunRoom.currentRoom, 0);
    Call("room_goto_previous");
    EXPECT_EQ(g_RunRoom.currentRoom, 2);
    EXPECT_TRUE(harness_.Running());
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(RoomOrderHarness, NextAndPreviousAnswerRoomReferences) {
    struct Case {
        const char* name;
        double room;
        int32_t answer;
    };
    // Each row is the built-in, the room passed and the index expected. With the order 2, 0, 1,
    // the room after 0 is 1 and the one before it is 2. Rooms 7 and -1 are not in the order, so
    // they answer -1 just as its two ends do.
    const Case cases[] = {
        {"room_next", 2, 0},      {"room_next", 0, 1},     {"room_next", 1, -1},  // the last room
        {"room_previous", 1, 0},  {"room_previous", 0, 2}, {"room_previous", 2, -1},
        {"room_next", 7, -1},     {"room_previous", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RoomOf(c.name, {RValue_MakeReal(c.room)}), c.answer) << c.name << " " << c.room;
    }
    // A room reference is read as its room.
    RValue room{};
    Asset_InitRef(&room, 0, ASSET_ROOM);
    EXPECT_EQ(RoomOf("room_next", {room}), 1);
    // A room made at run time is outside the order.
    const int32_t added = Room_Add();
    EXPECT_EQ(RoomOf("room_next", {RValue_MakeReal(added)}), -1);
    EXPECT_EQ(RoomOf("room_previous", {RValue_MakeReal(added)}), -1);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(RoomOrderHarness, AssetLookupAnswersRoomReferences) {
    RValue result = CallReleasing("asset_get_index", {TextArgument("rm_b")});
    AssetKind kind = -1;
    // The index is the room's place in the room list, not in the order, where rm_b comes third.
    EXPECT_EQ(Asset_FromRef(&result, &kind), 1);
    EXPECT_EQ(kind, ASSET_ROOM);
    RValue_Free(&result);
    EXPECT_EQ(harness_.Stop(), 0);
}

TEST_F(RoomOrderHarness, TheRoomsAreasOrderChoosesTheFirstRoom) {
    // Replaces the order while the game runs in room 2. Ending in room 1 shows that the restart
    // took the first entry of the loaded order, not of the header's.
    RoomOrder_Load({1, 0, 2});
    Call("game_restart");
    // Call has already run one frame, so the restart gets two before the room is read.
    harness_.StepFrames(1);
    EXPECT_EQ(g_RunRoom.currentRoom, 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_order_harness_tests
