// The sequence manager on the runner's own start-up: a sequence made after
// start-up is an asset for asset_get_index and asset_get_ids; a room whose
// asset layer holds a sequence element gets a sequence instance playing it
// from the element's head position at its speed scale, which leaves its slot
// with the room and is then reclaimed; tearing an instance down destroys the
// object instance it made (destroy and clean-up events) and releases the one
// it only drove; the room whose entry lists sequences has a "Sequence" layer
// at depth 0 above the data's layer ids, which game code finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/asset/asset_lookup.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_manager.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sequence_manager_harness_tests {
namespace {

// Plays a two-room game for eight frames and lets a persistent director's step event act as a
// script keyed by frame number. Frame 0 does the asset look-ups and the manual teardown in the
// first room, frame 2 inspects the second room, frame 4 checks what leaving it did, and frame 6
// checks reclamation. The handlers only write measurements into one global record; the test body
// judges them after the harness has stopped, when game objects can no longer be queried. Each
// measured field starts at a value its expectation rejects, so a step that never ran or returned
// early shows up as a failure.
struct Record {
    int32_t frame = 0;
    double foundIndex = -2;
    std::vector<double> listedIds;
    int32_t playedSequence = -2;
    float headPosition = -1;
    float speedScale = -1;
    // Kept as a bare address beyond the life of the object; after frame 2 it is only compared,
    // never dereferenced.
    CSequenceInstance* elementInstance = nullptr;
    bool ownedExists = true;
    bool drivenExists = false;
    uint32_t drivenFlags = 0xFFFFFFFFu;
    bool drivenHasOwner = true;
    // Running totals raised by the event handlers; the AtTeardown fields are copies taken at one
    // moment.
    int32_t destroyEvents = 0;
    int32_t cleanUpEvents = 0;
    int32_t destroyEventsAtTeardown = -1;
    int32_t cleanUpEventsAtTeardown = -1;
    int32_t instancesAfterLeaving = -1;
    bool slotEmptyAfterLeaving = false;
    bool reclaimed = false;
    double sequenceLayerInFirstRoom = -2;
    double sequenceLayer = -2;
    double sequenceLayerDepth = -2;
    double sequenceLayerElements = -2;
};
// Global because the event handlers are plain functions with a fixed signature and have no other
// way to reach the test.
Record g_record;

// Compares addresses only, so the argument may point to an object that has already been freed.
bool Registered(const ZQObjectBase* object) {
    const GCSlotTable& slots = GC_Slots();
    for (int32_t i = 0; i < slots.capacity; ++i) {
        if (slots.objects[i] == object) return true;
    }
    return false;
}

// A sequence instance that made one object instance and drives another.
void TearDownAnInstanceDrivingTwoObjects(CInstance* self) {
    // Takes instance slot 0 for a while; the destroy below empties it again, so the second room's
    // element instance can be looked up there.
    CSequenceInstance* sequenceInstance = SequenceManager::CreateInstance();
    // The arguments are x, y, depth and object index; 1 is obj_made, the object Game() adds after
    // the director.
    const auto owned = int32_t(CallNumber("instance_create_depth", RealArguments({0, 0, 0, 1}), self));
    const auto driven = int32_t(CallNumber("instance_create_depth", RealArguments({0, 0, 0, 1}), self));
    for (int32_t id : {owned, driven}) {
        CInstance* instance = Instance_FindById(id);
        // Leaving early keeps the record's defaults, so the expectations fail instead of the test
        // crashing.
        if (instance == nullptr) return;
        // Both objects are marked as being in a sequence, but only the owned one as created by it.
        // That second bit is the difference under test.
        instance->instanceFlags |= INSTANCE_FLAG_IN_SEQUENCE | (id == owned ? INSTANCE_FLAG_CREATED_BY_SEQUENCE : 0);
        instance->owningSequence = sequenceInstance;
        // The owner pointer was stored directly in a collected object, so the collector has to be
        // told of the new reference.
        GC_WriteBarrier(instance, sequenceInstance);
        // Two tracks: paths of one and of two items.
        TrackPath path;
        // The differing lengths make two distinct map keys, so the second insert does not land on
        // the first entry.
        path.items.assign(size_t(id == owned ? 1 : 2), sequenceInstance);
        sequenceInstance->trackInstances.Insert(path, SequenceTrackInstance{nullptr, -1, id, id == owned});
    }
    SequenceManager::DestroyInstance(sequenceInstance);
    // Copied straight after the call: events that were merely queued for later would leave 0 here
    // instead of 1.
    g_record.destroyEventsAtTeardown = g_record.destroyEvents;
    g_record.cleanUpEventsAtTeardown = g_record.cleanUpEvents;
    g_record.ownedExists = CallNumber("instance_exists", RealArguments({double(owned)}), self) > 0;
    CInstance* survivor = Instance_FindById(driven);
    g_record.drivenExists = survivor != nullptr;
    if (survivor != nullptr) {
        // Masked to the two sequence bits, so other flags the instance carries cannot disturb the
        // comparison with 0.
        g_record.drivenFlags = survivor->instanceFlags & (INSTANCE_FLAG_IN_SEQUENCE | INSTANCE_FLAG_CREATED_BY_SEQUENCE);
        g_record.drivenHasOwner = survivor->owningSequence != nullptr;
    }
}

// The counter goes on across room changes because the director is persistent. Each check comes two
// frames after the request it depends on, which leaves the odd frames idle while the change takes
// effect.
void DirectorStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    const int32_t frame = g_record.frame++;
    if (frame == 0) {
        g_record.sequenceLayerInFirstRoom = CallNumber("layer_get_id", TextArguments("Sequence"), self);
        g_record.foundIndex = CallNumber("asset_get_index", TextArguments("seq_walk"), self);
        std::vector<RValue> kind = RealArguments({double(ASSET_SEQUENCE)});
        RValue ids = CallRegistered("asset_get_ids", kind, self);
        if (RValue_Kind(&ids) == VALUE_ARRAY) {
            for (int32_t i = 0; i < ids.arr->length; ++i) g_record.listedIds.push_back(NumberOrRefIndex(&ids.arr->items[i]));
        }
        // The ids have been copied out as plain doubles, so the array can be released.
        RValue_Free(&ids);
        // Must come before the room change: the element instance of the next room is expected in
        // slot 0, which this teardown vacates.
        TearDownAnInstanceDrivingTwoObjects(self);
        CallNumber("room_goto", RealArguments({1}), self);
    }
    if (frame == 2) {
        g_record.sequenceLayer = CallNumber("layer_get_id", TextArguments("Sequence"), self);
        g_record.sequenceLayerDepth = CallNumber("layer_get_depth", RealArguments({g_record.sequenceLayer}), self);
        g_record.sequenceLayerElements =
            CallNumber("layer_get_all_elements", RealArguments({g_record.sequenceLayer}), self);
        CSequenceInstance* played = SequenceManager::GetInstance(0);
        g_record.elementInstance = played;
        if (played != nullptr) {
            g_record.playedSequence = played->sequenceIndex;
            // The value belongs to this exact frame: each step adds 0.5 * 2 = 1, so 5 has become 7
            // after two steps and would read 8 one frame later.
            g_record.headPosition = played->headPosition;
            g_record.speedScale = played->speedScale;
        }
        CallNumber("room_goto", RealArguments({0}), self);
    }
    if (frame == 4) {
        g_record.slotEmptyAfterLeaving = SequenceManager::GetInstance(0) == nullptr;
        g_record.instancesAfterLeaving = SequenceManager::InstanceCount();
        std::vector<RValue> none;
        // Requested only after the room has let go of the instance; the result is read two frames
        // later, at frame 6.
        RValue result = CallRegistered("gc_collect", none, self);
        RValue_Free(&result);
    }
    if (frame == 6) g_record.reclaimed = !Registered(g_record.elementInstance);
}

void MadeDestroy(CInstance*, CInstance*) { ++g_record.destroyEvents; }
void MadeCleanUp(CInstance*, CInstance*) { ++g_record.cleanUpEvents; }

// Row order matters: the last number of each event in Game() is the row of its handler here.
ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(DirectorStep), nullptr},
    {"vnl_Object_obj_made_Destroy_0", reinterpret_cast<CompiledFunction>(MadeDestroy), nullptr},
    {"vnl_Object_obj_made_CleanUp_0", reinterpret_cast<CompiledFunction>(MadeCleanUp), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    director.persistent = true;
    // Event type 3 is the step event; below, 1 is destroy and 12 is clean-up.
    director.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({director});
    databuild::ObjectDescription made;
    made.name = "obj_made";
    made.events = {{1, 0, 1}, {12, 0, 2}};
    game.objects->push_back(made);

    databuild::RoomDescription room;
    room.name = "rm_sequence";
    databuild::LayerRecord assets;
    assets.name = "Assets";
    // The highest layer id in this room's data, which is why the test expects the made "Sequence"
    // layer at 3.
    assets.id = 2;
    assets.type = databuild::LAYER_TYPE_ASSETS;
    databuild::SpriteItem element;
    // Names sequence 0, which the data does not contain; the test creates it after start-up and
    // before this room is entered.
    element.index = 0;
    element.frame = 5;
    element.animationSpeed = 2;
    assets.sequences = {element};
    room.layers = {assets};
    // The game data holds no sequence: the list names none that exists, and
    // still makes its layer.
    room.sequences = {0, 3};
    game.rooms->push_back(room);
    game.header->roomOrder = {0, 1};
    // Ids made at run time follow the room data's.
    game.header->lastInstanceId = 100001;
    return game;
}

TEST(SequenceManagerHarness, SequencesAreAssetsAndSequenceElementsPlayThemUntilTheirRoomEnds) {
    g_record = Record{};
    Run_ResetServices();
    // Has to be in place before Start, and is cleared after Stop so that later tests do not pick
    // up this script table.
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    // An empty table also means the next sequence gets index 0, the one the room's element names.
    ASSERT_EQ(SequenceManager::SequenceCapacity(), 0) << "no sequence before the game makes one";
    CSequence* walk = SequenceManager::CreateSequence();
    walk->name = "seq_walk";
    walk->length = 100;
    // Covers frames 0 to 7; the last check runs at frame 6.
    harness.StepFrames(8);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();

    EXPECT_EQ(g_record.foundIndex, 0);
    EXPECT_EQ(g_record.listedIds, (std::vector<double>{0}));
    EXPECT_EQ(g_record.playedSequence, 0) << "element instance 0 plays the element's sequence";
    EXPECT_EQ(g_record.headPosition, 7) << "from 5, two steps of 0.5 frames (30 a second at 60 steps a second) "
                                           "at speed scale 2";
    EXPECT_EQ(g_record.speedScale, 2);
    EXPECT_FALSE(g_record.ownedExists) << "made by the sequence instance: destroyed with it";
    EXPECT_EQ(g_record.destroyEventsAtTeardown, 1);
    EXPECT_EQ(g_record.cleanUpEventsAtTeardown, 1);
    EXPECT_TRUE(g_record.drivenExists) << "only driven: released";
    EXPECT_EQ(g_record.drivenFlags, 0u);
    EXPECT_FALSE(g_record.drivenHasOwner);
    EXPECT_TRUE(g_record.slotEmptyAfterLeaving);
    EXPECT_EQ(g_record.instancesAfterLeaving, 0);
    EXPECT_TRUE(g_record.reclaimed);
    EXPECT_EQ(g_record.sequenceLayerInFirstRoom, -1) << "a room without a list has none";
    EXPECT_EQ(g_record.sequenceLayer, 3) << "above the data's layer ids";
    EXPECT_EQ(g_record.sequenceLayerDepth, 0);
    EXPECT_EQ(g_record.sequenceLayerElements, 0);
    EXPECT_EQ(SequenceManager::SequenceCapacity(), 0) << "released at shutdown";
}

}  // namespace
}  // namespace sequence_manager_harness_tests
