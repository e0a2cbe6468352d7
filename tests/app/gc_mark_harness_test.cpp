// End to end through the in-process harness with the runner's own start-up
// and no service faked: a game object keeps 8,000 structs in one array and
// rotates it every frame with array_delete and array_push (array_delete moves
// every element down one place without the write barrier), while it makes
// hundreds of garbage structs a frame, with the collector's budget at 50
// microseconds. The array's scan spans frames, and every struct it holds
// stays intact; gc_collect frees the garbage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/gc.h"
#include "runner/vm/authoring.h"
#include "tests/app/collector_game_links.h"
#include "tests/support/call_registered.h"
#include "tests/support/manifest_game_run.h"
#include "tools/databuild/databuild_manifest.h"

#define ROTATE_MANIFEST(X)                     \
    X(Event, vnl_Object_obj_rotate_Create_0)   \
    X(Event, vnl_Object_obj_rotate_Step_0)

VNL_MANIFEST_DECLARE(ROTATE_MANIFEST)
VNL_MANIFEST_NAMES(kRotateManifest, ROTATE_MANIFEST);

VNL_FUNC(array_delete);
VNL_FUNC(array_push);
VNL_VAR(big);

constexpr int32_t kBig = 8000;
constexpr int32_t kRotateGarbagePerFrame = 300;

// gc_target_frame_time(50);
// big = [];
// for (var i = 0; i < 8000; i++) big[i] = {n: i};
void vnl_Object_obj_rotate_Create_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rotate_Create_0", self, other);
    f.Line(1);
    vnl::Call(f, vnl_fn_gc_target_frame_time, 50);
    f.Line(2);
    vnl::Set(f, vnl_var_big, vnl::Array(f, {}));
    f.Line(3);
    for (int32_t i = 0; i < kBig; ++i) {
        vnl::Value item = vnl::Struct();
        vnl::SetMember(item, vnl_var_n, i);
        vnl::SetElement(f, vnl_var_big, i, item);
    }
}

// repeat (300) { var garbage = {n: -1}; }
// var first = big[0];
// array_delete(big, 0, 1);
// array_push(big, first);
void vnl_Object_obj_rotate_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_rotate_Step_0", self, other);
    f.Line(1);
    for (int32_t i = 0; i < kRotateGarbagePerFrame; ++i) {
        vnl::Value garbage = vnl::Struct();
        vnl::SetMember(garbage, vnl_var_n, -1);
    }
    f.Line(2);
    const vnl::Value first = vnl::GetElement(f, vnl_var_big, 0);
    f.Line(3);
    vnl::Call(f, vnl_fn_array_delete, vnl::Get(f, vnl_var_big), 0, 1);
    f.Line(4);
    vnl::Call(f, vnl_fn_array_push, vnl::Get(f, vnl_var_big), first);
}

VNL_MANIFEST_TABLE(g_rotateTable, ROTATE_MANIFEST);

namespace gc_mark_harness_tests {

namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_rotateTable, int32_t(std::size(g_rotateTable)));
}

// The struct's member n, or -1.
double MemberN(const RValue* value) { return StructMemberReal(value, "n"); }

TEST(CollectorHarness, ALargeArrayIsScannedOverFramesWhileTheGameMovesItsElements) {
    ManifestGameRun run(DescriptorInit);
    RunnerHarness& harness = run.harness;
    databuild::ObjectDescription rotate;
    rotate.name = "obj_rotate";
    rotate.events = {{0, 0, 0}, {3, 0, 1}};
    ASSERT_TRUE(run.Start(ManifestGameRun::Game(rotate, kRotateManifest, std::size(kRotateManifest))));
    ASSERT_EQ(harness.StepFrames(1), 1);
    CInstance* instance = ManifestGameRun::FirstInstance();
    ASSERT_NE(instance, nullptr);
    // What earlier tests of this process left unreachable in the collector's
    // oldest generation (chunk loads register hundreds of thousands of
    // objects there) spreads every generation's slot range so wide that this
    // game's collections would not finish in the frames below: a full
    // collection frees it, and the Create event runs again so that the array
    // and its structs are young, as a fresh process makes them.
    GC_CollectAll();
    vnl_Object_obj_rotate_Create_0(instance, instance);
    const GCCollector& gc = GC_State();
    const int32_t collectionsBefore = gc.frameCounter;
    const int32_t liveBefore = GC_Slots().usedCount;

    int scanningFrames = 0;
    for (int frame = 0; frame < 400; ++frame) {
        ASSERT_EQ(harness.StepFrames(1), 1);
        if (gc.state == GC_STATE_MARKING && gc.scanRestStart < gc.scanRest.size()) ++scanningFrames;
    }
    EXPECT_GT(scanningFrames, 0) << "a container's scan carried over frames";
    EXPECT_GT(gc.frameCounter - collectionsBefore, 0) << "collections finished";

    RValue big = InstanceVariable(instance, "big");
    ASSERT_EQ(RValue_Kind(&big), VALUE_ARRAY);
    ASSERT_EQ(big.arr->length, kBig);
    std::vector<bool> seen(kBig, false);
    for (int32_t i = 0; i < kBig; ++i) {
        const double n = MemberN(&big.arr->items[i]);
        ASSERT_GE(n, 0) << "element " << i << " lost its struct";
        ASSERT_FALSE(seen[static_cast<size_t>(n)]);
        seen[static_cast<size_t>(n)] = true;
    }
    RValue_Free(&big);

    std::vector<RValue> noArguments;
    RValue none = CallRegistered("gc_collect", noArguments, instance);
    RValue_Free(&none);
    ASSERT_EQ(harness.StepFrames(1), 1);
    EXPECT_LT(GC_Slots().usedCount, liveBefore + 2 * kRotateGarbagePerFrame);

    EXPECT_EQ(harness.Stop(), 0);
}

}  // namespace

}  // namespace gc_mark_harness_tests

#undef ROTATE_MANIFEST
