// The instance commands on a running room: creating at a depth and on a
// layer, destroying once and freeing at the end of the phase, changing
// objects, room changes and their errors, snapping, and finding and
// counting instances.
#include "room_run_support.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/core/shared_string.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/raised_message.h"
#include "tests/support/text_console.h"

namespace room_commands_tests {

namespace {

using namespace roomtest;

// Each test starts in a running rm_main that holds one authored layer (id 40, depth -5) and no
// instances. Objects 0 and 1 are parent and child and object 2 stands apart, so a test can tell a
// family match from an exact one. rm_other is there as the target of room changes.
class RoomCommands : public RoomRunTest {
protected:
    void SetUp() override {
        RoomRunTest::SetUp();
        // The requested room and the ending state are global, so they are reset here and again in
        // TearDown. A fatal request left by one test would otherwise make the next one's room
        // changes be refused.
        g_RunRoom = RunRoomState{};
        databuild::RoomDescription room;
        room.name = "rm_main";
        databuild::LayerRecord layer;
        layer.name = "Actors";
        layer.id = 40;
        layer.depth = -5;
        room.layers = {layer};
        databuild::RoomDescription other;
        other.name = "rm_other";
        databuild::ObjectDescription child = TracedObject("obj_child");
        // The parent is given as an object index: 0 is obj_base, so searches for object 0 also
        // meet instances of object 1.
        child.parent = 0;
        Load({TracedObject("obj_base"), child, TracedObject("obj_other")}, {room, other});
        Room_Start(0, true);
        // The next and previous room commands step from this index, so it has to name the room
        // just started.
        g_RunRoom.currentRoom = 0;
        // Tests compare the whole trace, so anything recorded during the room start must go first.
        g_trace.clear();
    }
    void TearDown() override {
        g_RunRoom = RunRoomState{};
        RoomRunTest::TearDown();
    }
};

TEST_F(RoomCommands, ThreeHundredDestroysInOneStepAreFreedAtThePhaseEnd) {
    CRoom* room = Room_Current;
    const int32_t layersBefore = room->layerCount;
    std::vector<CInstance*> made;
    // All 300 share depth 100, so they gather on a single dynamic layer instead of making one
    // each.
    for (int32_t i = 0; i < 300; ++i) made.push_back(Command_CreateInstanceDepth(0, float(i), 0, 100, nullptr));
    EXPECT_EQ(room->activeInstances.count, 300);
    EXPECT_EQ(room->layerCount, layersBefore + 1);  // one dynamic layer of depth 100
    g_trace.clear();
    for (CInstance* instance : made) Instance_Destroy(instance);
    Instance_Destroy(made[0]);  // a second destroy runs nothing
    // 300 instances with a destroy and a clean-up event each give 600; had the repeated destroy
    // run, there would be 602.
    EXPECT_EQ(g_trace.size(), 600u);
    EXPECT_EQ(g_trace[0], E(kDestroyEvent, made[0]->id, 1));
    EXPECT_EQ(g_trace[1], E(kCleanUpEvent, made[0]->id, 12));
    // Until the phase ends they stay listed and findable, marked destroyed.
    EXPECT_EQ(room->activeInstances.count, 300);
    EXPECT_EQ(Room_DestroyedCount(), 300);
    EXPECT_EQ(Instance_FindById(made[299]->id), made[299]);
    // Counting skips instances marked destroyed, although the lookup by id just above still
    // returns them.
    EXPECT_EQ(Command_InstanceNumber(0), 0);

    // The id is copied now because the next call frees the instances, after which the pointers in
    // made must not be read.
    const int32_t firstId = made[0]->id;
    Room_ProcessDestroyedCurrent();
    EXPECT_EQ(room->activeInstances.count, 0);
    EXPECT_EQ(room->activeInstances.first, nullptr);
    EXPECT_EQ(Room_DestroyedCount(), 0);
    EXPECT_EQ(Instance_FindById(firstId), nullptr);
    EXPECT_EQ(ObjectType_Find(0)->ownInstances.Count(), 0);
    // The dynamic layer went with its last instance; the room's own stayed.
    EXPECT_EQ(room->layerCount, layersBefore);
    EXPECT_NE(room->FindLayerById(40), nullptr);
}

TEST_F(RoomCommands, CreatingRunsPreCreateThenCreateOnTheRightLayer) {
    CInstance* byDepth = Command_CreateInstanceDepth(0, 5, 6, 250, nullptr);
    ASSERT_NE(byDepth, nullptr);
    // Comparing the complete trace checks the order and also that no other event was sent.
    EXPECT_EQ(g_trace, (std::vector<std::string>{E(kPreCreateEvent, byDepth->id, 14), E(kCreateEvent, byDepth->id, 0)}));
    EXPECT_NE(byDepth->instanceFlags & INSTANCE_FLAG_CREATED, 0u);
    RoomLayer* dynamic = Room_Current->FindLayerById(byDepth->layer);
    ASSERT_NE(dynamic, nullptr);
    EXPECT_TRUE(dynamic->dynamic);
    EXPECT_EQ(dynamic->depth, 250);

    // The layer is called "Actors", so this also shows that the lookup by name ignores case.
    CInstance* byName = Command_CreateInstanceLayerName(0, 0, 0, "actors", nullptr);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->layer, 40);
    // No depth is passed when creating on a layer; the instance takes the layer's own.
    EXPECT_EQ(byName->depth, -5.0f);
    CInstance* byId = Command_CreateInstanceLayer(0, 0, 0, 40, nullptr);
    ASSERT_NE(byId, nullptr);
    // Only byName and byId are here, since byDepth sits on its dynamic layer.
    EXPECT_EQ(Room_Current->FindLayerById(40)->elementCount, 2);
    // Later ids go one above the last.
    EXPECT_EQ(byId->id, byName->id + 1);
}

// Each body must raise exactly the listed text. The change into object 7 passes a null instance
// and still gets the object's message, so the object index is checked before the instance matters.
TEST_F(RoomCommands, BadCreationsAndChangesRaiseTheirErrors) {
    struct Case {
        const char* expected;
        std::function<void()> body;
    };
    const Case cases[] = {
        {"Creating instance for non-existing object: 12", [] { Command_CreateInstanceDepth(12, 0, 0, 0, nullptr); }},
        {"instance_create_layer :: specified layer \"nowhere\" does not exist",
         [] { Command_CreateInstanceLayerName(0, 0, 0, "nowhere", nullptr); }},
        {"instance_create_layer :: specified layer (99) does not exist",
         [] { Command_CreateInstanceLayer(0, 0, 0, 99, nullptr); }},
        {"Asking to change into non-existing object: 7", [] { Command_InstanceChange(nullptr, 7, true); }},
        {"not an instance", [] { Instance_Destroy(nullptr); }},
        {"current self is not an instance", [] { Command_MoveSnap(nullptr, 16, 16); }},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedMessage(c.body), c.expected);
    // With errors suppressed the command goes on and makes nothing.
    g_VMErrorState.suppressed = true;
    EXPECT_EQ(Command_CreateInstanceDepth(12, 0, 0, 0, nullptr), nullptr);
    // Suppression stops the raise, not the record: the error is still marked pending.
    EXPECT_TRUE(g_VMErrorState.pending);
    // This covers the raising creations above as well: none of them left a half-made instance in
    // the room.
    EXPECT_EQ(Room_Current->activeInstances.count, 0);
}

TEST_F(RoomCommands, ChangingObjectsRunsTheEventsThatApply) {
    CInstance* instance = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr);
    const int32_t id = instance->id;
    g_trace.clear();
    Command_InstanceChange(instance, 0, true);  // same object: nothing
    EXPECT_TRUE(g_trace.empty());
    // With events on, the old object's destroy and clean-up run first, then the new object's
    // pre-create and create. The instance itself is kept, so its id does not change.
    Command_InstanceChange(instance, 2, true);
    EXPECT_EQ(g_trace, (std::vector<std::string>{E(kDestroyEvent, id, 1), E(kCleanUpEvent, id, 12),
                                                 E(kPreCreateEvent, id, 14), E(kCreateEvent, id, 0)}));
    EXPECT_EQ(instance->objectIndex, 2);
    EXPECT_EQ(instance->id, id);
    g_trace.clear();
    // An instance whose destruction has begun must not get its destroy and clean-up events a
    // second time, so only the pre-create and create are left.
    instance->instanceFlags |= INSTANCE_FLAG_DESTROY_STARTED;
    Command_InstanceChange(instance, 1, true);
    EXPECT_EQ(g_trace, (std::vector<std::string>{E(kPreCreateEvent, id, 14), E(kCreateEvent, id, 0)}));
    g_trace.clear();
    // Without events the object still changes, silently.
    Command_InstanceChange(instance, 0, false);
    EXPECT_TRUE(g_trace.empty());
    EXPECT_EQ(instance->objectIndex, 0);
}

TEST_F(RoomCommands, RoomGotoRequestsAndRefuses) {
    TextConsole debug;
    // The console is a local object, so the global pointer has to be put back before the test
    // returns. The checks in between are EXPECTs, which carry on after a failure and so reach the
    // restore.
    tagIConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &debug;
    Command_RoomGoto(1);
    EXPECT_EQ(g_RunRoom.request, 1);
    EXPECT_EQ(RaisedMessage([] { Command_RoomGoto(5); }), "Unexisting room number: 5");
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_FATAL);
    // While the game ends, a room change is refused with a log line.
    Command_RoomGoto(0);
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_FATAL);
    EXPECT_NE(debug.text.find("Unable to change room when exiting the game\n"), std::string::npos);

    // Brings back the state of a running game after the fatal request; otherwise the next command
    // would be refused like the one above. The same is done after the second error.
    g_RunRoom.request = ROOM_REQUEST_NONE;
    g_RunRoom.gameEnding = false;
    Command_RoomGotoNext();
    EXPECT_EQ(g_RunRoom.request, 1);
    g_RunRoom.request = ROOM_REQUEST_NONE;
    // Room 1 is the last of the two, so there is nothing to move on to.
    g_RunRoom.currentRoom = 1;
    EXPECT_EQ(RaisedMessage([] { Command_RoomGotoNext(); }), "Moving to next room after the last room.");
    EXPECT_EQ(g_RunRoom.request, ROOM_REQUEST_FATAL);
    g_RunRoom.request = ROOM_REQUEST_NONE;
    g_RunRoom.gameEnding = false;
    g_RunRoom.currentRoom = 0;
    EXPECT_EQ(RaisedMessage([] { Command_RoomGotoPrevious(); }), "Moving to previous room before the first room.");
    g_pDebugConsole = saved;
}

TEST_F(RoomCommands, MoveSnapRoundsHalvesToEven) {
    struct Case {
        // Start position, horizontal and vertical snap, and the expected position.
        float x, y, h, v, x2, y2;
    };
    const Case cases[] = {
        {24, 8, 16, 16, 32, 0},   // 1.5 -> 2, 0.5 -> 0
        {40, -24, 16, 16, 32, -32},  // 2.5 -> 2, -1.5 -> -2
        {13, 13, 0, -4, 13, 13},  // a snap of 0 or less leaves the coordinate
        {7, 9, 5, 2, 5, 8},
    };
    CInstance* instance = Command_CreateInstanceDepth(0, 0, 0, 0, nullptr);
    for (const Case& c : cases) {
        // The position is set anew for each case, so no case builds on the snapped result of the
        // one before. In the last case 7 / 5 = 1.4 rounds to 1, giving 5, and 9 / 2 = 4.5 goes to
        // the even 4, giving 8.
        instance->SetPosition(c.x, c.y);
        Command_MoveSnap(instance, c.h, c.v);
        EXPECT_EQ(instance->x, c.x2) << c.x << " by " << c.h;
        EXPECT_EQ(instance->y, c.y2) << c.y << " by " << c.v;
    }
}

TEST_F(RoomCommands, NearestFurthestAndNumberGoByTargetAndListOrder) {
    CInstance* a = Command_CreateInstanceDepth(0, 10, 0, 0, nullptr);
    CInstance* b = Command_CreateInstanceDepth(1, -10, 0, 0, nullptr);  // a child of object 0
    CInstance* far = Command_CreateInstanceDepth(2, 100, 0, 0, nullptr);
    // Equal distances: the first met wins.
    EXPECT_EQ(Command_InstanceNearest(0, 0, -3), a);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 0), a);
    // From x = -9 the child b is 1 away and a is 19 away, so searching for object 0 does reach its
    // children.
    EXPECT_EQ(Command_InstanceNearest(-9, 0, 1), b);
    EXPECT_EQ(Command_InstanceFurthest(0, 0, -3), far);
    // Object 2 is not in this family, which rules out far; a and b tie at distance 10 and a is met
    // first.
    EXPECT_EQ(Command_InstanceFurthest(0, 0, 0), a);
    EXPECT_EQ(Command_InstanceNearest(0, 0, 55), nullptr);
    // The nearest search does not take an instance id as its target, whereas the count below does.
    EXPECT_EQ(Command_InstanceNearest(0, 0, a->id), nullptr);

    EXPECT_EQ(Command_InstanceNumber(-3), 3);
    EXPECT_EQ(Command_InstanceNumber(0), 2);  // with its child
    EXPECT_EQ(Command_InstanceNumber(1), 1);
    EXPECT_EQ(Command_InstanceNumber(a->id), 1);
    EXPECT_EQ(Command_InstanceNumber(55), 0);
    // The phase has not ended, so b is still listed; the count and the search have to pass over it
    // by its mark.
    Instance_Destroy(b);
    EXPECT_EQ(Command_InstanceNumber(0), 1);
    EXPECT_EQ(Command_InstanceNearest(-9, 0, -3), a);
    // A change not applied yet already counts for the new object.
    Command_InstanceChange(far, 1, false);
    // far is now of object 1 and counts for the parent too: a and far make 2, with b left out as
    // destroyed.
    EXPECT_EQ(Command_InstanceNumber(0), 2);
    EXPECT_EQ(Command_InstanceNumber(2), 0);
}

}  // namespace

}  // namespace room_commands_tests
