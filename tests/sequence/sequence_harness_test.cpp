// End to end through the in-process harness with the runner's own start-up:
// a step event holds a sequence and a sequence instance in globals, writes
// "loopmode" and "length" through the struct and reads them back; the
// collector, run every frame, keeps them while held and reclaims them once
// the globals let go; the shutdown leaves the module's tables empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/sequence/sequence.h"
#include "runner/sequence/sequence_tables.h"
#include "runner/sequence/sequence_track.h"
#include "runner/vm/authoring.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/support/call_registered.h"
#include "tests/support/one_room_game.h"
#include "tools/databuild/databuild.h"

namespace sequence_harness_tests {
namespace {

// The starting values of -99 and -1 differ from every expected result, so a step that never ran
// fails the checks instead of passing them.
struct Record {
    int32_t frame = 0;
    std::vector<ZQObjectBase*> made;
    double loopmode = -99;
    double length = -99;
    int32_t liveWhileHeld = -1;
    int32_t liveAfterDrop = -1;
    int32_t tracksWhileHeld = -1;
    std::string console;
};
Record g_record;

// Compares addresses only and never looks inside the recorded objects, since after the drop they
// may already have been reclaimed. The scan covers the table's whole capacity, and the break
// counts each object at most once.
int32_t CountRegistered() {
    int32_t n = 0;
    const GCSlotTable& slots = GC_Slots();
    for (ZQObjectBase* object : g_record.made) {
        for (int32_t i = 0; i < slots.capacity; ++i) {
            if (slots.objects[i] == object) {
                ++n;
                break;
            }
        }
    }
    return n;
}

// Builds the link record on the spot, finding or adding the variable's name, so that the step can
// use struct members without a prepared link table.
LinkRecord Var(const char* name) { return LinkRecord{name, Variable_FindOrAddName(name), 0}; }

vnl::Value Hold(ZQObjectBase* object) {
    vnl::Value value;
    RValue_InitObject(value.Raw(), object);
    return value;
}

// Runs on a timeline: frame 0 builds and holds the objects, frame 4 counts them and lets go, frame
// 7 counts again. The collector runs at the end of each step, so the first count follows four
// collections and the second follows three more after the drop.
void StepEvent(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_sequence_holder_Step_0", self, other);
    ZQObjectBase* global = GC_GlobalObject();
    const int32_t frame = g_record.frame++;
    if (frame == 0) {
        // The objects made here have no matching delete; once they are out of use, the collector
        // reclaims them.
        auto* sequence = new CSequence();
        auto* track = new CSequenceGraphicTrack();
        sequence->AddTrack(track, true);
        auto* key = new CGraphicTrackKey();
        key->channel = 0;
        auto channels = std::make_unique<KeyChannelMap>(1);
        channels->Insert(0, key);
        track->Store()->AddKeyframe(0, 10, false, false, channels);
        auto* instance = new CSequenceInstance();
        auto* node = new TrackEvalNode();
        node->SetTrack(track);
        instance->SetActiveTracks(node);
        // Seven objects are recorded but only the sequence and the instance go into globals. The
        // other five (track, store, keyframe, key and node) survive only if the collector reaches
        // them through those two.
        g_record.made = {sequence, track, track->store, track->Store()->Get(0), key, instance, node};
        global->AddObjectByName("held_sequence", sequence, 0);
        global->AddObjectByName("held_instance", instance, 0);

        const vnl::Value held = Hold(sequence);
        // Both writes are out of range on purpose: loopmode 3 and length -5 each read back as 0,
        // and the loopmode write also prints a console message.
        vnl::SetOn(f, held, Var("loopmode"), vnl::Value(3.0));
        vnl::SetOn(f, held, Var("length"), vnl::Value(-5.0));
        g_record.loopmode = vnl::GetOn(f, held, Var("loopmode")).Real();
        g_record.length = vnl::GetOn(f, held, Var("length")).Real();
        // The stack keeps its array after the pop; the exit releases it.
        Sequence_PushActive(sequence);
        Sequence_PushActive(track);
        Sequence_PopActive();
        Sequence_PopActive();
    }
    // The counts are taken before the globals are overwritten with -1, which removes the last
    // deliberate hold on the objects.
    if (frame == 4) {
        g_record.liveWhileHeld = CountRegistered();
        g_record.tracksWhileHeld = Sequence_TrackTableCount();
        global->AddRealByName("held_sequence", -1, 0);
        global->AddRealByName("held_instance", -1, 0);
    }
    if (frame == 7) g_record.liveAfterDrop = CountRegistered();
    std::vector<RValue> none;
    RValue result = CallRegistered("gc_collect", none, self);
    RValue_Free(&result);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_sequence_holder_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// Appends every piece of output, so the search for the message covers the whole run from start-up
// to shutdown.
void Capture(const char* text) { g_record.console += text; }

TEST(SequenceHarness, AHeldSequenceKeepsItsWrittenValuesAndGoesWhenDropped) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Capture);
    g_record = Record{};
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);

    databuild::ObjectDescription holder;
    holder.name = "obj_sequence_holder";
    holder.events = {{3, 0, 0}};
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(OneRoomGame({holder}));
    ASSERT_TRUE(harness.Start(options));
    // Nine steps run frames 0 to 8, enough to pass the last count at frame 7.
    harness.StepFrames(9);
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);

    EXPECT_EQ(g_record.loopmode, 0) << "3 is out of bounds";
    EXPECT_EQ(g_record.length, 0);
    EXPECT_NE(g_record.console.find("Trying to set loopmode property of sequence to out-of-bounds value 3.000000"),
              std::string::npos);
    EXPECT_EQ(g_record.liveWhileHeld, int32_t(g_record.made.size()));
    EXPECT_EQ(g_record.tracksWhileHeld, 1);
    EXPECT_EQ(g_record.liveAfterDrop, 0);
    // The table and stack checks come after Stop, since the capacities drop to zero only at exit;
    // the pops at frame 0 emptied the stack but kept its array.
    EXPECT_EQ(Sequence_TrackTableCount(), 0);
    EXPECT_EQ(Sequence_TrackTableCapacity(), 0) << "released at exit";
    EXPECT_EQ(Sequence_ActiveCount(), 0);
    EXPECT_EQ(Sequence_ActiveCapacity(), 0) << "released at exit";
}

}  // namespace
}  // namespace sequence_harness_tests
