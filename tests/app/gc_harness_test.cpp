// End to end through the in-process harness with the runner's own start-up
// and no service faked: a game object makes hundreds of structs a frame and
// keeps a few through weak references that it reads back later, with the
// collector's budget at 50 microseconds, so that the main loop's collector steps carry
// marking and sweeps over frames (with the collector's thread releasing the
// dead). What the game keeps stays intact, a struct read back through a weak
// reference while a sweep is in progress is kept, and the rest is freed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/vm/authoring.h"
#include "tests/app/collector_game_links.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define HEAP_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_heap_Create_0)   \
    X(Event, vnl_Object_obj_heap_Step_0)

VNL_MANIFEST_DECLARE(HEAP_MANIFEST)
VNL_MANIFEST_NAMES(kHeapManifest, HEAP_MANIFEST);

VNL_FUNC(weak_ref_create);
VNL_FUNC(weak_ref_alive);
VNL_VAR(keep);
VNL_VAR(weaks);
VNL_VAR(found);
VNL_VAR(frame);
VNL_VAR(ref);

constexpr int32_t kKept = 300;
constexpr int32_t kGarbagePerFrame = 400;

// gc_target_frame_time(50);
// for (var i = 0; i < 300; i++) keep[i] = {n: i};
// frame = 0; found = undefined;
void vnl_Object_obj_heap_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_heap_Create_0", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_gc_target_frame_time, 50);
    f.Line(2);
    for (int32_t i = 0; i < kKept; ++i) {
        vnl::Value item = vnl::Struct();
        vnl::SetMember(item, vnl_var_n, i);
        vnl::SetElement(f, vnl_var_keep, i, item);
    }
    f.Line(3);
    vnl::Set(f, vnl_var_frame, 0);
    vnl::Set(f, vnl_var_found, vnl::Value());
}

// repeat (400) { var garbage = {n: 0}; }
// var lost = {n: frame};
// weaks[frame % 8] = weak_ref_create(lost);
// if (frame >= 4 && frame % 3 == 0) {
//     var weak = weaks[(frame + 4) % 8];          // made four frames ago
//     if (weak_ref_alive(weak)) found = weak.ref;
// }
// frame++;
void vnl_Object_obj_heap_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_heap_Step_0", self, other);
    f.Line(1);
    const auto frame = int32_t(vnl::Get(f, vnl_var_frame).Real());
    for (int32_t i = 0; i < kGarbagePerFrame; ++i) {
        vnl::Value garbage = vnl::Struct();
        vnl::SetMember(garbage, vnl_var_n, 0);
    }
    f.Line(2);
    vnl::Value lost = vnl::Struct();
    vnl::SetMember(lost, vnl_var_n, frame);
    f.Line(3);
    vnl::SetElement(f, vnl_var_weaks, frame % 8, vnl::Call(f, vnl_fn_weak_ref_create, lost));
    f.Line(4);
    if (frame >= 4 && frame % 3 == 0) {
        const vnl::Value weak = vnl::GetElement(f, vnl_var_weaks, (frame + 4) % 8);
        if (vnl::Call(f, vnl_fn_weak_ref_alive, weak).Real() == 1) {
            vnl::Set(f, vnl_var_found, vnl::Member(weak, vnl_var_ref));
        }
    }
    f.Line(5);
    vnl::Set(f, vnl_var_frame, frame + 1);
}

VNL_MANIFEST_TABLE(g_heapTable, HEAP_MANIFEST);

namespace gc_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_heapTable, int32_t(std::size(g_heapTable)));
}

// The struct's member n, or -1.
double MemberN(const RValue* value) { return StructMemberReal(value, "n"); }

TEST(CollectorHarness, SweepsSpanFramesAndKeepWhatTheGameReaches) {
    ManifestGameRun run(DescriptorInit);
    RunnerHarness& harness = run.harness;
    databuild::ObjectDescription heap;
    heap.name = "obj_heap";
    heap.events = {{0, 0, 0}, {3, 0, 1}};
    ASSERT_TRUE(run.Start(ManifestGameRun::Game(heap, kHeapManifest, std::size(kHeapManifest))));
    ASSERT_EQ(harness.StepFrames(1), 1);
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    const GCCollector& gc = GC_State();
    EXPECT_EQ(gc.targetFrameTime, 50);
    // What earlier tests in this process left registered goes first, so that
    // the collections counted below sweep this game's objects only.
    std::vector<RValue> noArguments;
    RValue collected = CallRegistered("gc_collect", noArguments, instance);
    RValue_Free(&collected);
    ASSERT_EQ(harness.StepFrames(1), 1);

    const int32_t collectionsBefore = gc.frameCounter;
    const int32_t liveBefore = GC_Slots().usedCount;
    int sweepingFrames = 0;
    int foundWhileSweeping = 0;
    double lastFound = -1;
    // Which frames a read back falls into depends on how far each frame's
    // budget takes the collector, so a loaded machine may need more frames
    // before one lands in a sweep: at least 400 frames, then on until one
    // has, within a bound.
    constexpr int kFrames = 400;
    constexpr int kMostFrames = 4000;
    for (int frame = 0; frame < kFrames || (foundWhileSweeping == 0 && frame < kMostFrames); ++frame) {
        const bool sweeping = gc.state == GC_STATE_SWEEPING;
        ASSERT_EQ(harness.StepFrames(1), 1);
        if (gc.state == GC_STATE_SWEEPING) ++sweepingFrames;
        RValue found = InstanceVariable(instance, "found");
        const double n = MemberN(&found);
        // Only the script replaces it, with a newer one.
        if (lastFound >= 0) {
            ASSERT_GE(n, lastFound) << "the struct read back was freed";
        }
        if (n != lastFound && n >= 0) {
            if (sweeping) ++foundWhileSweeping;
            lastFound = n;
        }
        RValue_Free(&found);
    }
    EXPECT_GT(sweepingFrames, 0) << "sweeps carried over frames";
    EXPECT_GT(foundWhileSweeping, 0) << "weak references read back during sweeps";
    EXPECT_GT(gc.frameCounter - collectionsBefore, 0) << "collections finished";
    EXPECT_GT(lastFound, 300) << "the last struct read back is a recent one";
    // Hundreds of thousands of structs were made; gc_collect's collection at the
    // next frame leaves about what there was before.
    RValue none = CallRegistered("gc_collect", noArguments, instance);
    RValue_Free(&none);
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_LT(GC_Slots().usedCount, liveBefore + 2 * kGarbagePerFrame);

    RValue keep = InstanceVariable(instance, "keep");
    ASSERT_EQ(RValue_Kind(&keep), VALUE_ARRAY);
    ASSERT_EQ(keep.arr->length, kKept);
    for (int32_t i = 0; i < kKept; ++i) ASSERT_EQ(MemberN(&keep.arr->items[i]), i);
    RValue_Free(&keep);

    EXPECT_EQ(harness.Stop(), 0);
}

}  // namespace

}  // namespace gc_harness_tests

#undef HEAP_MANIFEST
