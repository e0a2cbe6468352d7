// End to end on the runner's own start-up, no service faked: a step event
// builds a sequence from nothing through the sequence_* built-ins and the
// struct properties (an instance track keying an object, its keyframe and
// key joined through "channels", "keyframes" and "tracks"), plays it with
// layer_sequence_create, and traces over the frames that the track makes
// its object's instance, that the head advances, that activeTracks gives
// one node per track, and that sequence_instance_override_object makes the
// track drive an instance the code made instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_variable.h"
#include "tests/sequence/sequence_harness_run.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tests/support/raised_message.h"

namespace sequence_builtins_harness_tests {
namespace {

constexpr int32_t kSpawned = 1;  // the object the track keys

struct Frame {
    double spawned = -1;
    double head = -1;
    double nodes = -1;
};

struct Record {
    int32_t frame = 0;
    vnl::Value instance;  // the sequence instance's struct
    int32_t own = -1;     // the instance the code made
    std::vector<Frame> frames;
    bool ownDriven = false;
    double spawnedAfterOverride = -1;
    std::string raised;
};
Record g_record;

LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

double Number(const vnl::Value& value) { return RValue_ToReal(value.Raw()); }

void StepEvent(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_builder_Step_0", self, other);
    const int32_t frame = g_record.frame++;
    g_record.raised += RaisedMessage([&] {
        if (frame == 0) {
            g_record.instance = SequenceHarness_BuildAndPlay(f, self, 14, "objectIndex", kSpawned, 0, 0);
            return;
        }
        if (frame > 5) return;
        Frame seen;
        seen.spawned = Number(SequenceHarness_Call("instance_number", {vnl::Value(double(kSpawned))}, self));
        seen.head = Number(vnl::GetOn(f, g_record.instance, Var("headPosition")));
        const vnl::Value nodes = vnl::GetOn(f, g_record.instance, Var("activeTracks"));
        seen.nodes = RValue_Kind(nodes.Raw()) == VALUE_ARRAY ? nodes.Raw()->arr->length : -1;
        g_record.frames.push_back(seen);
        if (frame == 3) {
            const vnl::Value made = SequenceHarness_Call("instance_create_depth",
                                          {vnl::Value(50.0), vnl::Value(50.0), vnl::Value(0.0), vnl::Value(double(kSpawned))}, self);
            g_record.own = int32_t(Number(made));
            SequenceHarness_Call("sequence_instance_override_object", {g_record.instance, vnl::Value(double(kSpawned)), made}, self);
        }
        if (frame == 5) {
            g_record.spawnedAfterOverride = seen.spawned;
            const CInstance* own = Instance_FindById(g_record.own);
            g_record.ownDriven = own != nullptr && (own->instanceFlags & INSTANCE_FLAG_IN_SEQUENCE) != 0;
            g_record.instance = vnl::Value();
        }
    });
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_builder_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

TEST(SequenceBuiltinsHarness, ASequenceBuiltFromNothingPlaysAndItsObjectCanBeOverridden) {
    g_record = Record{};
    databuild::ObjectDescription builder;
    builder.name = "obj_builder";
    builder.events = {{3, 0, 0}};
    databuild::Description game = OneRoomGame({builder});
    databuild::ObjectDescription spawned;
    spawned.name = "obj_spawned";
    game.objects->push_back(spawned);
    // Instances made later take ids after the builder's.
    game.header->lastInstanceId = 100001;
    SequenceHarness_Run(game, Descriptor, 8);

    EXPECT_EQ(g_record.raised, "");
    EXPECT_EQ(g_record.frame, 8) << "the builder lives on";
    ASSERT_GE(g_record.frames.size(), 3u);
    EXPECT_EQ(g_record.frames[0].spawned, 1) << "the track made its object's instance";
    EXPECT_EQ(g_record.frames[0].nodes, 1) << "one node for the one track";
    EXPECT_GT(g_record.frames[1].head, g_record.frames[0].head);
    EXPECT_GT(g_record.frames[2].head, g_record.frames[1].head);
    EXPECT_EQ(g_record.spawnedAfterOverride, 1) << "the made instance gave way to the code's";
    EXPECT_TRUE(g_record.ownDriven);
}

}  // namespace
}  // namespace sequence_builtins_harness_tests
