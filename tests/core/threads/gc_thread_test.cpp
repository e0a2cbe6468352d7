// The GC thread: the hand-over of dead objects and array owners, the
// main thread's completion of each pass, and a random object graph collected
// with the thread releasing the dead. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include "runner/core/object_kinds.h"
#include "runner/core/shared_string.h"
#include "tests/core/gc_stress_support.h"
#include "tests/core/gc_sweep_support.h"

namespace {

class CollectorThread : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        GC_StartThread();
        GC_State().targetFrameTime = 1000000;
    }
    void TearDown() override {
        GC_StopThread();
        GCTest::TearDown();
    }

    // Runs automatic steps until one finishes a collection (the thread idle first).
    static void FinishOneCollection() {
        GC_WaitForThread();
        for (int i = 0; i < 1000; ++i) {
            GC_FrameStep(-1);
            if (GC_State().stepFinishedThisFrame) return;
        }
        FAIL() << "no collection finished";
    }
};

TEST_F(CollectorThread, NothingHandedOverRaisesNoRequest) {
    ASSERT_TRUE(GC_ThreadRunning());
    Link(global, "kept", NewStruct());
    FinishOneCollection();
    EXPECT_FALSE(GC_ThreadBusy());
    EXPECT_EQ(GC_ThreadPassTime(), 0u);
}

TEST_F(CollectorThread, ArrayOwnersAreDeletedAtTheNextPassAfterTheDrain) {
    RValue text{};
    RValue_InitUndefined(&text);
    Value_SetString(&text, "shared");
    RValue array{};
    array.kind = VALUE_ARRAY;
    array.arr = ValueArray_Create();
    Array_SetElementNoCopy(&array, &text, nullptr, 0);
    RValue_Free(&array);
    ASSERT_EQ(text.str->refcount, 2);

    FinishOneCollection();
    GC_WaitForThread();
    // The thread left the element for the main thread and kept the owner.
    DecrefQueue& queue = GC_Queue();
    EXPECT_EQ(text.str->refcount, 2);
    EXPECT_EQ(queue.arrayCount, 1);
    EXPECT_EQ(queue.decrefCount, 1);

    GC_DrainDecrefList();
    EXPECT_EQ(text.str->refcount, 1);
    EXPECT_EQ(queue.arrayCount, 1) << "deleted only by the next pass";
    GC_PublishWork();
    GC_WaitForThread();
    EXPECT_EQ(queue.arrayCount, 0);
    GC_DrainDecrefList();
    RValue_Free(&text);
}

TEST_F(CollectorThread, PooledStructsReturnOnlyAfterTheDrain) {
    ObjectPool_FreeAll();
    ZQObjectBase* dead = NewStruct();
    dead->AddStringByName("text", "gone", 0);
    dead->className = "Thing";
    FinishOneCollection();
    GC_WaitForThread();
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 0) << "still in the thread's pool";
    ZQObjectBase* fresh = NewStruct();
    EXPECT_NE(fresh, dead);

    GC_DrainDecrefList();
    EXPECT_EQ(ObjectPool_Count(OBJECT_KIND_STRUCT), 1);
    ZQObjectBase* reused = NewStruct();
    ASSERT_EQ(reused, dead);
    EXPECT_EQ(reused->members, nullptr);
    EXPECT_EQ(reused->className, nullptr);
    EXPECT_TRUE(Registered(reused));
}

TEST_F(CollectorThread, RandomGraphWithTheThreadReleasingTheDead) {
    RunGraphStress(global, 77031, 300, 150, 2500);
}

// A weak reference to an object: a new weak reference object, held by the
// global object under name.
CWeakRef* WeakTo(ZQObjectBase* global, const char* name, ZQObjectBase* target) {
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    target->AddWeakRef(weak);
    global->AddObjectByName(name, weak, 0);
    return weak;
}

// The dead handed to the thread a few at a time over steps: from the first
// step on no weak reference reads a dead object; every dead object is freed
// once; the live ones and their weak references stay.
TEST_F(CollectorThread, DeadReleasedOverStepsAsInOne) {
    GCCollector& gc = GC_State();
    for (int32_t limit : {1, 2, 5, 0}) {
        SCOPED_TRACE(limit);
        GC_CollectAll();
        const int32_t before = LiveObjects();
        ZQObjectBase* kept = NewStruct();
        Link(global, "kept", kept);
        std::vector<ZQObjectBase*> dead;
        for (int i = 0; i < 24; ++i) dead.push_back(NewStruct());
        CWeakRef* toDead = WeakTo(global, "toDead", dead[3]);
        CWeakRef* toKept = WeakTo(global, "toKept", kept);

        gc.freeObjectsPerStep = limit;
        gc.nextGeneration = 0;
        gc.droppedHint = -1;
        GC_WaitForThread();
        GC_FrameStep(-1);
        if (limit > 0) {
            ASSERT_EQ(gc.state, GC_STATE_FREEING);
        }
        EXPECT_EQ(toDead->target, nullptr) << "cleared before any of the dead is released";
        EXPECT_EQ(toKept->target, kept);
        int steps = 1;
        while (gc.state != GC_STATE_IDLE && steps < 1000) {
            GC_FrameStep(-1);
            ++steps;
        }
        if (limit > 0) {
            EXPECT_GE(steps, 24 / limit);
        }
        EXPECT_EQ(gc.lastCollectedGeneration, 0);
        EXPECT_EQ(GC_Generation(0).freed, 24);
        EXPECT_TRUE(Registered(kept));
        EXPECT_EQ(toKept->target, kept);
        GC_WaitForThread();
        GC_DrainDecrefList();
        EXPECT_EQ(LiveObjects(), before + 5) << "kept, the two weak references and their two accessors";
        Unlink(global, "kept");
        Unlink(global, "toDead");
        Unlink(global, "toKept");
    }
    gc.freeObjectsPerStep = 0;
}

// Midway through the release: an object deleted directly leaves the list of
// the dead (freed once, clean under AddressSanitizer), and a forced
// collection finishes the release before it begins.
TEST_F(CollectorThread, DirectDeletionAndForcedCollectionMidRelease) {
    GCCollector& gc = GC_State();
    GC_CollectAll();
    const int32_t before = LiveObjects();
    std::vector<ZQObjectBase*> dead;
    for (int i = 0; i < 12; ++i) dead.push_back(NewStruct());
    gc.freeObjectsPerStep = 1;
    gc.nextGeneration = 0;
    GC_WaitForThread();
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_FREEING);
    // The list is released from its end: the first one made is still there.
    ASSERT_TRUE(Registered(dead[0]));
    delete dead[0];
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_FREEING);
    GC_FrameStep(0);
    EXPECT_NE(gc.state, GC_STATE_FREEING);
    gc.freeObjectsPerStep = 0;
    GC_CollectAll();
    EXPECT_EQ(LiveObjects(), before);
}

// A random graph while the dead go to the thread one or two a step and
// compactions of every generation visit three slots a step.
TEST_F(CollectorThread, RandomGraphReleasedAndCompactedOverManySteps) {
    GC_State().freeObjectsPerStep = 2;
    GC_State().compactSlotsPerStep = 3;
    RunGraphStress(global, 90210, 300, 150, 2500, true);
    GC_State().freeObjectsPerStep = 0;
    GC_State().compactSlotsPerStep = 0;
}

// The sweep carried over steps with the thread releasing the dead a few at
// a time: the same heap as the one-step sweep, and random graphs whose weak
// references are read back into roots between steps.
class SweepingWithTheThread : public Sweeping {
protected:
    void SetUp() override {
        Sweeping::SetUp();
        GC_StartThread();
    }
    void TearDown() override {
        GC_StopThread();
        Sweeping::TearDown();
    }
};

TEST_F(SweepingWithTheThread, AnyNumberOfStepsEndsWithTheHeapOfOne) {
    ASSERT_TRUE(GC_ThreadRunning());
    GC_State().freeObjectsPerStep = 3;
    StepLimitsEndWithTheHeapOfOne();
}

TEST_F(SweepingWithTheThread, RandomGraphSweptReleasedAndCompactedOverManySteps) {
    GCCollector& gc = GC_State();
    gc.sweepObjectsPerStep = 2;
    gc.freeObjectsPerStep = 2;
    gc.compactSlotsPerStep = 3;
    RunGraphStress(global, 31415, 300, 150, 2500, true, true);
}

// Marking and the promotion of the remembered sets carried over steps with
// the thread releasing the dead a few at a time: the heap of the one-step
// form, and random graphs with large arrays whose links move.
class MarkingOverStepsWithTheThread : public MarkingOverSteps {
protected:
    void SetUp() override {
        MarkingOverSteps::SetUp();
        GC_StartThread();
    }
    void TearDown() override {
        GC_StopThread();
        MarkingOverSteps::TearDown();
    }
};

TEST_F(MarkingOverStepsWithTheThread, AnyStepLimitEndsWithTheHeapOfOne) {
    ASSERT_TRUE(GC_ThreadRunning());
    GC_State().freeObjectsPerStep = 3;
    LimitsEndWithTheHeapOfOne();
}

TEST_F(MarkingOverStepsWithTheThread, RandomGraphWithLargeArraysOverManySteps) {
    GCCollector& gc = GC_State();
    gc.markWorkPerStep = 40;
    gc.promoteEntriesPerStep = 2;
    gc.freeObjectsPerStep = 2;
    gc.compactSlotsPerStep = 3;
    RunGraphStress(global, 161803, 300, 150, 2500, true, false, 40);
}

}  // namespace
