// The spatial index in the running runner, from game data built by
// databuild: which instances are indexed and when, the solid flag, locked
// searches, mass frees, walking small objects, and room changes and the
// game end leaving no entry of the old room.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_room.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/gamedata/game_file.h"
#include "runner/object/object_type.h"
#include "runner/physics/spatial_index.h"
#include "runner/room/room.h"
#include "runner/room/room_elements.h"
#include "runner/vm/builtin_variables.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/rollback_state.h"
#include "runner/vm/script.h"
#include "tests/room/room_run_support.h"
#include "tests/support/call_registered.h"
#include "tools/databuild/databuild.h"

namespace spatial_index_harness_tests {

namespace {

using roomtest::Record;

// These values are the positions of the objects in the vector Game builds, so the two orders must
// stay the same.
enum : int32_t { kDeco = 0, kWall = 1, kHitter = 2, kFew = 3, kShapeless = 4, kManaged = 5 };
// These ids go into the room's records and its layer list, and the tests find the instances by
// them.
constexpr int32_t kDecoId = 100001;
constexpr int32_t kWallId = 100002;
constexpr int32_t kHitterId = 100003;
constexpr int32_t kPlainId = 100004;

void Nothing(CInstance*, CInstance*) {}

// Holds the script the hitter's collision event refers to by index 0. The event needs a body to
// exist, but the tests need nothing from it.
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_nothing", reinterpret_cast<CompiledFunction>(Nothing), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Drops the runner's console text while a test runs.
void Quiet(const char*) {}

// Four bytes per pixel, all 255, so the image is opaque throughout: size 8 takes 8 * 8 * 4 = 256
// bytes.
databuild::Image Square(int size) {
    databuild::Image image{size, size, std::vector<uint8_t>(size_t(size) * size_t(size) * 4, 255)};
    return image;
}

// Room 0: a decoration, a solid wall, an instance with a collision event
// with the wall and a plain decoration; room 1: one decoration.
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    databuild::Sprite square;
    square.name = "spr_square";
    square.frames = {Square(8)};
    // Leaves the frame uncropped, as the tests rely on the full 8 by 8 box.
    square.trim = false;
    game.sprites = std::vector<databuild::Sprite>{square};
    databuild::ObjectDescription deco;
    deco.name = "obj_deco";
    deco.spriteWord = 0;
    // Copying deco gives the wall the same sprite; the hitter and few objects are made the same
    // way and differ only in what is set after the copy.
    databuild::ObjectDescription wall = deco;
    wall.name = "obj_wall";
    wall.solid = true;
    databuild::ObjectDescription hitter = deco;
    hitter.name = "obj_hitter";
    // Event type 4 is a collision and its subtype is the other object, here the wall. This event,
    // not the solid flag, is what gets the hitter indexed from the start.
    hitter.events = {{4, kWall, 0}};
    databuild::ObjectDescription few = deco;
    few.name = "obj_few";
    // Built from scratch instead of copied from deco, so no sprite is set on it.
    databuild::ObjectDescription shapeless;
    shapeless.name = "obj_shapeless";
    shapeless.solid = true;
    // Copied from the wall, so it is solid as well and would be indexed if it were not for the
    // managed flag.
    databuild::ObjectDescription managed = wall;
    managed.name = "obj_managed";
    managed.managed = true;
    game.objects =
        std::vector<databuild::ObjectDescription>{deco, wall, hitter, few, shapeless, managed};
    databuild::RoomDescription first;
    first.name = "rm_first";
    first.instances = {Record(kDecoId, kDeco, 10, 10), Record(kWallId, kWall, 100, 10),
                       Record(kHitterId, kHitter, 200, 10), Record(kPlainId, kDeco, 300, 10)};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {kDecoId, kWallId, kHitterId, kPlainId};
    first.layers = {layer};
    databuild::RoomDescription second;
    second.name = "rm_second";
    second.instances = {Record(100010, kDeco, 10, 10)};
    // The layer is reused for the second room. The first room holds its own copy, so replacing the
    // list here does not touch it.
    layer.instances = {100010};
    second.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{first, second};
    return game;
}

bool Collect(CInstance* instance, void* context) {
    static_cast<std::set<CInstance*>*>(context)->insert(instance);
    return true;
}

// Returns the instances whose entries in one tree overlap the box. The default box reaches a
// million pixels each way, well past the positions used here, so leaving it out lists the whole
// tree.
std::set<CInstance*> InTree(int32_t kind, float l = -1e6f, float t = -1e6f, float r = 1e6f,
                            float b = 1e6f) {
    std::set<CInstance*> found;
    const float mn[2] = {l, t};
    const float mx[2] = {r, b};
    SpatialTree_Get(kind)->Search(mn, mx, Collect, &found);
    return found;
}

// For tests that care whether an instance is indexed at all and not in which tree.
bool InAnyTree(CInstance* instance) {
    for (int32_t kind = 0; kind < SPATIAL_TREE_KINDS; ++kind) {
        if (InTree(kind).count(instance) != 0) return true;
    }
    return false;
}

// Writes through the setter of the built-in variable, as a script assignment would, because the
// test is about what that write does to the index. Setting the flag directly would bypass it.
void SetSolid(CInstance* instance, bool on) {
    const BuiltinVariable* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find("solid"));
    ASSERT_NE(entry, nullptr);
    RValue v{};
    RValue_InitReal(&v, on ? 1.0 : 0.0);
    ASSERT_TRUE(entry->setter(instance, ARRAY_NO_INDEX, &v));
}

class SpatialIndexHarness : public ::testing::Test {
protected:
    void SetUp() override {
        // The old sink is kept so that TearDown can put it back.
        previous_ = Console_SetStdoutSink(Quiet);
        Run_ResetServices();
        GameFile_SetDescriptorInit(FillDescriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        ASSERT_TRUE(harness_.Start(options));
        ASSERT_NE(Room_Current, nullptr);
    }
    void TearDown() override {
        if (harness_.Running()) {
            // Skipped when the test has already stopped the game itself or Start failed.
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Console_SetStdoutSink(previous_);
        // The rollback flag and the exclusion of managed instances are global. They are reset here
        // too, so that a test that ended early does not pass them on.
        g_RollbackState.running = false;
        SpatialTree_IncludeManaged();
    }
    RunnerHarness harness_;
    ConsoleTextHook previous_{};
};

// Follows the index from the room's start through a first query, a move and the other results of
// PrepareQuery. As used here, 1 means search the tree, 2 means look at the instances without it,
// and -1 means there is nothing to look for.
TEST_F(SpatialIndexHarness, DecorationIsIndexedOnlyOnceAQueryNamesItsObject) {
    CInstance* deco = Instance_FindById(kDecoId);
    CInstance* wall = Instance_FindById(kWallId);
    CInstance* hitter = Instance_FindById(kHitterId);
    ASSERT_TRUE(deco && wall && hitter);
    // The wall is in for being solid and the hitter for its collision event; the two decorations
    // have neither.
    EXPECT_EQ(InTree(0), (std::set<CInstance*>{wall, hitter}));
    EXPECT_EQ(deco->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE, 0u);
    // The solid wall's box: the 8x8 sprite at (100, 10), origin 0.
    EXPECT_EQ(InTree(0, 100, 10, 107, 17), std::set<CInstance*>{wall});

    ObjectType* type = nullptr;
    EXPECT_EQ(SpatialTree_PrepareQuery(kDeco, &type), 1);
    EXPECT_EQ(type, ObjectType_Find(kDeco));
    // The query names the object, so both of its instances enter: the two from before and two
    // decorations make four.
    EXPECT_EQ(InTree(0).size(), 4u);
    EXPECT_NE(deco->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE, 0u);
    // Later queries use the tree as it is; moving the instance moves its
    // entry at the next refresh.
    EXPECT_EQ(SpatialTree_PrepareQuery(kDeco, nullptr), 1);
    EXPECT_EQ(InTree(0).size(), 4u);
    deco->SetPosition(500, 500);
    // SetPosition alone does not move the entry; the flush recomputes the box and updates the
    // tree.
    Instance_FlushBBoxUpdates();
    EXPECT_EQ(InTree(0, 500, 500, 501, 501), std::set<CInstance*>{deco});
    // Checks the old place too, as an entry added at the new place without removing the old one
    // would pass the line before.
    EXPECT_EQ(InTree(0, 10, 10, 11, 11), std::set<CInstance*>{});

    EXPECT_EQ(SpatialTree_PrepareQuery(-5, nullptr), -1);
    EXPECT_EQ(SpatialTree_PrepareQuery(kFew, nullptr), -1);  // no instances
    // Naming a single instance by its id needs no tree.
    EXPECT_EQ(SpatialTree_PrepareQuery(kDecoId, nullptr), 2);

    // The game goes on with the index in place.
    EXPECT_EQ(harness_.StepFrames(3), 3);
    EXPECT_EQ(InTree(0).size(), 4u);
}

TEST_F(SpatialIndexHarness, SolidInsertsAtTheNextRefreshAndClearingRemovesUnlessIndexed) {
    CInstance* deco = Instance_FindById(kDecoId);
    ASSERT_NE(deco, nullptr);
    // The two directions differ in timing: setting solid waits for the refresh to insert the
    // entry, while clearing it removes the entry at once.
    SetSolid(deco, true);
    EXPECT_FALSE(InAnyTree(deco));
    Instance_FlushBBoxUpdates();
    EXPECT_TRUE(InAnyTree(deco));
    SetSolid(deco, false);
    EXPECT_FALSE(InAnyTree(deco));
    EXPECT_EQ(deco->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE, 0u);

    // Once a query indexed its type, clearing solid keeps the entry.
    SetSolid(deco, true);
    Instance_FlushBBoxUpdates();
    // From here on the type itself is the reason for the entry, so the solid flag no longer
    // decides whether it stays.
    EXPECT_EQ(SpatialTree_PrepareQuery(kDeco, nullptr), 1);
    SetSolid(deco, false);
    EXPECT_TRUE(InAnyTree(deco));
}

TEST_F(SpatialIndexHarness, BoxRecomputedInsideASearchKeepsItsOldEntry) {
    CInstance* wall = Instance_FindById(kWallId);
    ASSERT_NE(wall, nullptr);
    const float mn[2] = {100, 10};
    const float mx[2] = {101, 11};
    // The tree is locked while the callback runs, so moving an entry then would change nodes the
    // search is still walking. The box is recomputed, but the entry stays where it was.
    const int count = SpatialTree_Get(0)->Search(
        mn, mx,
        [](CInstance* i, void*) {
            i->SetPosition(700, 700);
            Instance_UpdateBBoxNow(i);
            return true;
        },
        nullptr);
    EXPECT_EQ(count, 1);
    // Box and entry now disagree: the instance is at 700 while the tree still finds it at its old
    // place near 100.
    EXPECT_EQ(wall->bboxLeft, 700.0f);
    EXPECT_EQ(InTree(0, 100, 10, 101, 11), std::set<CInstance*>{wall});
    EXPECT_EQ(InTree(0, 700, 700, 701, 701), std::set<CInstance*>{});
    // The next change of its box moves the entry (removed through the
    // root's cover, as its recorded box no longer leads to it).
    wall->SetPosition(710, 700);
    Instance_FlushBBoxUpdates();
    EXPECT_EQ(InTree(0, 710, 700, 711, 701), std::set<CInstance*>{wall});
    EXPECT_EQ(InTree(0, 100, 10, 101, 11), std::set<CInstance*>{});
}

TEST_F(SpatialIndexHarness, MoreThan250FreedAtOnceRebuildTheTrees) {
    // Runs both sides of the limit: 250 frees are taken out one by one, 251 replace the tree.
    for (const int32_t many : {250, 251}) {
        for (int32_t i = 0; i < many; ++i) {
            CInstance* made = Room_Current->CreateInstanceAtDepth(float(i), 50, 0, kWall);
            // Destroying only marks the instance. The frees happen together in ProcessDestroyed,
            // which is what makes them count as one batch.
            Instance_Destroy(made);
        }
        // Kept just to compare addresses; after a rebuild it must not be dereferenced.
        const InstanceTree* before = SpatialTree_Get(0);
        Room_Current->ProcessDestroyed();
        if (many == 250) {
            EXPECT_EQ(SpatialTree_Get(0), before);
        } else {
            EXPECT_NE(SpatialTree_Get(0), before);
        }
        // Either way only the room's own solid and colliding instances remain.
        EXPECT_EQ(InTree(0),
                  (std::set<CInstance*>{Instance_FindById(kWallId), Instance_FindById(kHitterId)}));
    }
}

TEST_F(SpatialIndexHarness, SmallObjectIsWalkedWhenTheTreeIsDeep) {
    // The multipliers scatter the walls over a 2000 pixel square: i = 60 lands at (2220 % 2000,
    // 5460 % 2000) = (220, 1460).
    for (int32_t i = 0; i < 3000; ++i) {
        Room_Current->CreateInstanceAtDepth(float((i * 37) % 2000), float((i * 91) % 2000), 0,
                                            kWall);
    }
    // A precondition of the case: in a shallow tree the query below could choose the tree instead.
    ASSERT_GE(SpatialTree_Get(0)->Root()->level, 4);
    for (int32_t i = 0; i < 3; ++i)
        Room_Current->CreateInstanceAtDepth(float(i * 20), 900, 0, kFew);
    ObjectType* type = nullptr;
    // With three instances against a deep tree, walking them is preferred, so the result is 2.
    EXPECT_EQ(SpatialTree_PrepareQuery(kFew, &type), 2);
    EXPECT_EQ(type, ObjectType_Find(kFew));
    // The object was not marked as indexed, so a later query for it can decide afresh.
    EXPECT_EQ(type->flags & OBJECT_FLAG_COLLISION_CHECKED, 0u);
    EXPECT_EQ(harness_.StepFrames(1), 1);
}

TEST_F(SpatialIndexHarness, RoomChangeAndGameEndLeaveNoEntryOfTheOldRoom) {
    // -3 stands for all instances, so the decorations enter as well and the old room leaves four
    // entries to clean up.
    EXPECT_EQ(SpatialTree_PrepareQuery(-3, nullptr), 1);
    EXPECT_EQ(InTree(0).size(), 4u);
    Command_RoomGoto(1);
    // The change of room is only requested above and carried out while frames are stepped.
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(g_RunRoom.currentRoom, 1);
    // The query for all instances is forgotten with the new room.
    EXPECT_FALSE(SpatialTree_AllInstancesTracked());
    for (int32_t kind = 0; kind < SPATIAL_TREE_KINDS; ++kind) {
        for (CInstance* instance : InTree(kind)) {
            bool inRoom = false;
            // Each entry must belong to the current room's active list. The pointers are compared
            // without reading the instance, which might be a freed one if an entry had stayed
            // behind.
            for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext)
                inRoom |= i == instance;
            EXPECT_TRUE(inRoom);
        }
    }
    EXPECT_EQ(SpatialTree_PrepareQuery(kDeco, nullptr), 1);
    // The second room holds a single decoration, so one entry is the whole tree.
    EXPECT_EQ(InTree(0).size(), 1u);
    // Stopped inside the test so that the trees and lists can be checked after the game's end;
    // TearDown then finds nothing running.
    EXPECT_EQ(harness_.Stop(), 0);
    for (int32_t kind = 0; kind < SPATIAL_TREE_KINDS; ++kind) EXPECT_TRUE(InTree(kind).empty());
    EXPECT_EQ(SpatialTree_RefreshList().count, 0);
    EXPECT_EQ(SpatialTree_CollisionCheckList().count, 0);
}

TEST_F(SpatialIndexHarness, ShapelessInstanceEntersOnlyWhenAQueryNamesItsObject) {
    CInstance* point = Room_Current->CreateInstanceAtDepth(40, 60, 0, kShapeless);
    ASSERT_NE(point, nullptr);
    // The move gives the refresh a reason to handle this instance, so its absence afterwards is a
    // decision and not a missed update.
    point->SetPosition(41, 61);
    Instance_FlushBBoxUpdates();
    EXPECT_FALSE(InAnyTree(point));  // solid, but without sprite or mask
    EXPECT_EQ(SpatialTree_PrepareQuery(kShapeless, nullptr), 1);
    // The query box is a single point at the instance's position, as there is no sprite to give it
    // a size.
    EXPECT_EQ(InTree(0, 41, 61, 41, 61), std::set<CInstance*>{point});
}

TEST_F(SpatialIndexHarness, EntryLeavesWithItsInstanceAfterAChangeOfTreeKind) {
    CInstance* wall = Instance_FindById(kWallId);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(InTree(0).count(wall), 1u);
    // Put on a UI layer after it was indexed on an ordinary one: its entry
    // must still leave tree 0 with it, or the tree would keep a freed
    // instance.
    wall->instanceFlags |= INSTANCE_FLAG_ON_UI_LAYER;
    // The instance is freed in ProcessDestroyed. Its flags now point to another tree than the one
    // holding its entry, so removal has to go by where the entry really is.
    Instance_Destroy(wall);
    Room_Current->ProcessDestroyed();
    EXPECT_EQ(InTree(0).count(wall), 0u);
    // The hitter is what remains.
    EXPECT_EQ(InTree(0).size(), 1u);
    EXPECT_EQ(harness_.StepFrames(2), 2);
}

// A change of layer class moves the entry to the tree of the new class at
// the next refresh, though the box stays the same: by the `layer` write and
// by layer_element_move, onto a UI layer, a screen-space one and back.
TEST_F(SpatialIndexHarness, EntryFollowsItsInstanceToTheTreeOfItsNewLayerClass) {
    CInstance* wall = Instance_FindById(kWallId);
    ASSERT_NE(wall, nullptr);
    ASSERT_EQ(InTree(0).count(wall), 1u);
    const int32_t ui = Room_Current->CreateLayer(0, "ui", LAYER_CLASS_VIEW_UI)->id;
    const int32_t gui = Room_Current->CreateLayer(0, "gui", LAYER_CLASS_GUI)->id;
    auto write = [wall](int32_t layer) { Room_MoveInstanceToLayer(wall, layer); };
    auto move = [wall](int32_t layer) {
        // layer_element_move takes the id of the layer element that carries the instance, not the
        // instance's own id, hence the lookup.
        std::vector<RValue> args = {RValue_MakeReal(Room_Current->instanceElementMap.Get(wall->id)->id),
                                    RValue_MakeReal(layer)};
        RValue result = CallRegistered("layer_element_move", args);
        RValue_Free(&result);
    };
    // Each step starts from where the one before ended, so the order is part of the test. Layer 1
    // is the room's ordinary layer and belongs to tree 0, the view UI layer to tree 1 and the
    // screen layer to tree 2.
    const struct {
        const char* name;
        std::function<void(int32_t)> change;
        int32_t layer;
        int32_t tree;
    } steps[] = {{"written onto a UI layer", write, ui, 1},     {"written back", write, 1, 0},
                 {"moved onto a UI layer", move, ui, 1},       {"moved onto a screen layer", move, gui, 2},
                 {"moved back", move, 1, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(step.layer);
        ASSERT_EQ(wall->layer, step.layer);
        Instance_FlushBBoxUpdates();
        // Looks in each tree, so an entry left behind in the old one fails as well as one missing
        // from the new.
        for (int32_t kind = 0; kind < SPATIAL_TREE_KINDS; ++kind)
            EXPECT_EQ(InTree(kind).count(wall), kind == step.tree ? 1u : 0u) << "tree " << kind;
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
}

TEST_F(SpatialIndexHarness, ManagedInstancesStayOutWhileARollbackGameRuns) {
    g_RollbackState.running = true;
    // The flag is set and managed instances are excluded before the instance is created, so the
    // creation itself meets the rule.
    SpatialTree_ExcludeManaged();
    CInstance* managed = Room_Current->CreateInstanceAtDepth(60, 60, 0, kManaged);
    ASSERT_NE(managed, nullptr);
    ASSERT_NE(managed->instanceFlags & INSTANCE_FLAG_MANAGED, 0u);
    EXPECT_FALSE(InAnyTree(managed));
    // A query for the object still gets an answer, but by walking its instances, since the tree
    // does not hold them.
    EXPECT_EQ(SpatialTree_PrepareQuery(kManaged, nullptr), 2);
    // The rest of the room is indexed as before.
    EXPECT_EQ(InTree(0),
              (std::set<CInstance*>{Instance_FindById(kWallId), Instance_FindById(kHitterId)}));
    g_RollbackState.running = false;
    // Managed instances come back into the trees with this call; no refresh is needed before the
    // check.
    SpatialTree_IncludeManaged();
    EXPECT_TRUE(InAnyTree(managed));
}

}  // namespace

}  // namespace spatial_index_harness_tests
