// A room entry's sequence list on the runner's own start-up: game code in
// the room finds the "Sequence" layer the list made, at depth 0 with an id
// above the data's layer ids; a room without a list has none.
#include <gtest/gtest.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/reference.h"
#include "runner/vm/authoring.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace room_sequence_list_harness_tests {
namespace {

// What one step of the director read. The -2 defaults differ from -1, the id answered for a layer
// that isn't there, so a field still at -2 was never asked for.
struct Seen {
    double layerId = -2;
    double depth = -2;
    double elements = -2;
    double dataLayerId = -2;
};
std::vector<Seen> g_seen;

// A number or a reference's index; -99 for anything else.
double Number(const RValue* value) {
    // A reference is answered by its index, so a built-in may hand back an id as a reference or as
    // a real and the tests compare the same number.
    if (RValue_Kind(value) == VALUE_REF) return RValue_RefIndex(value);
    return RValue_Kind(value) == VALUE_REAL ? value->real : -99;
}

// Owns what it is given: the result and each argument are freed before the return, so callers pass
// fresh values and keep none. An array counts as its length, 0 when it has no storage, which must
// be read before the free.
double Call(const char* name, std::vector<RValue> args, CInstance* self) {
    RValue result = CallRegistered(name, args, self);
    double value = Number(&result);
    if (RValue_Kind(&result) == VALUE_ARRAY) value = result.arr != nullptr ? result.arr->length : 0;
    RValue_Free(&result);
    for (RValue& a : args) RValue_Free(&a);
    return value;
}

std::vector<RValue> Text(const char* text) {
    std::vector<RValue> args(1);
    args[0] = TextArgument(text);
    return args;
}

void DirectorStep(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_director_Step_0", self, other);
    Seen seen;
    seen.layerId = Call("layer_get_id", Text("Sequence"), self);
    // Depth and elements are asked for only with a real layer id; in a room without the layer they
    // stay at -2.
    if (seen.layerId >= 0) {
        seen.depth = Call("layer_get_depth", RealArguments({seen.layerId}), self);
        seen.elements = Call("layer_get_all_elements", RealArguments({seen.layerId}), self);
    }
    seen.dataLayerId = Call("layer_get_id", Text("Instances"), self);
    g_seen.push_back(seen);
    // Only the first step changes room, so record 0 comes from the listed room and a later one
    // from rm_plain.
    if (g_seen.size() == 1) Call("room_goto", RealArguments({1}), self);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_director_Step_0", reinterpret_cast<CompiledFunction>(DirectorStep), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription director;
    director.name = "obj_director";
    // Persistence carries the director over the room change; rm_plain places no instance that
    // could record there.
    director.persistent = true;
    director.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({director});
    databuild::RoomDescription& listed = (*game.rooms)[0];
    // 40 is the highest layer id in the data, as rm_plain uses 2, so the made layer is expected at
    // 41.
    listed.layers[0].id = 40;
    // No sequence comes from this game's data: the list names none that
    // exists, and still makes its layer.
    listed.sequences = {0, 3};
    databuild::RoomDescription plain;
    plain.name = "rm_plain";
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 2;
    plain.layers = {layer};
    game.rooms->push_back(plain);
    game.header->roomOrder = {0, 1};
    return game;
}

TEST(RoomSequenceListHarness, GameCodeFindsTheSequenceLayerOfARoomWithAList) {
    g_seen.clear();
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    harness.StepFrames(3);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();

    // Guards the indexing below: g_seen[1] exists only if the director also stepped after the room
    // change.
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].dataLayerId, 40);
    EXPECT_EQ(g_seen[0].layerId, 41) << "above the data's layer ids";
    EXPECT_EQ(g_seen[0].depth, 0);
    EXPECT_EQ(g_seen[0].elements, 0) << "no index names a sequence";
    // Id 2 proves that this record was taken in rm_plain, not in the first room again.
    EXPECT_EQ(g_seen[1].dataLayerId, 2);
    EXPECT_EQ(g_seen[1].layerId, -1) << "a room without a list has no such layer";
}

}  // namespace
}  // namespace room_sequence_list_harness_tests
