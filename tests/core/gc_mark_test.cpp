// Marking carried over frame steps inside one container, and the promotion
// of the remembered sets carried over steps: however little a step may do,
// a collection ends with the heap of the one-step form; stores, moves,
// growth, shrinking and direct deletions in a partly scanned array or
// struct between steps lose nothing and reach nothing freed; forced
// collections midway start afresh; the remembered sets stay right while a
// promotion is in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <vector>

#include "tests/core/gc_stress_support.h"
#include "tests/core/gc_sweep_support.h"

namespace {

TEST_F(MarkingOverSteps, AnyStepLimitEndsWithTheHeapOfOne) {
    GC_State().multithreaded = false;
    LimitsEndWithTheHeapOfOne();
}

// Between steps a script stores into an array whose scan is under way: an
// object no one else holds behind the point reached, the last element moved
// to the front as array_delete moves it (no write barrier), the array grown
// (its block moves) with an object stored at the end, and its length cut.
// Everything it holds at the end is kept; what it let go of is freed by the
// next collection.
TEST_F(MarkingOverSteps, StoresAndMovesInAPartlyScannedArrayLoseNothing) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    std::vector<ZQObjectBase*> elements;
    std::vector<RValue> values;
    for (int i = 0; i < 40; ++i) {
        elements.push_back(NewStruct());
        values.push_back(ObjectValue(elements.back()));
    }
    ValueArray* array = NewArray(values);
    LinkArrayValue(global, "array", array);
    ZQObjectBase* stored = NewStruct();
    ZQObjectBase* grownInto = NewStruct();

    MarkUntilScanned(array->owner, 2);
    ASSERT_TRUE(ScanInProgress());
    ASSERT_EQ(array->owner->markStamp, gc.collectionNumber);
    // The last element is not greyed yet.
    ASSERT_EQ(elements.back()->flags & OBJECT_FLAG_GREY, 0);
    ASSERT_NE(elements.back()->markStamp, gc.collectionNumber);

    Store(array, 0, ObjectValue(stored));
    // array_delete(array, 1, 38): the released elements, then the move.
    for (int i = 1; i < 39; ++i) {
        RValue_Free(&array->items[i]);
        RValue_InitUndefined(&array->items[i]);
    }
    std::memmove(static_cast<void*>(&array->items[1]), &array->items[39], sizeof(RValue));
    std::memset(static_cast<void*>(&array->items[2]), 0, 38 * sizeof(RValue));
    array->length = 2;
    ASSERT_TRUE(ValueArray_Resize(array, 200));
    Store(array, 199, ObjectValue(grownInto));
    EXPECT_GT(Finish(), 1);

    EXPECT_TRUE(Registered(stored));
    EXPECT_TRUE(Registered(elements.back()));
    EXPECT_TRUE(Registered(grownInto));
    ASSERT_TRUE(ValueArray_Resize(array, 1));
    GC_CollectAll();
    EXPECT_TRUE(Registered(stored));
    for (int i = 1; i < 40; ++i) EXPECT_FALSE(Registered(elements[static_cast<size_t>(i)])) << i;
    EXPECT_FALSE(Registered(grownInto));
    Unlink(global, "array");
}

// Between steps a script changes a struct whose members are being scanned:
// sixty members added (the member map grows and its entries move), ten
// removed (the entries behind them shift back) and one overwritten.
// Everything it holds at the end is kept.
TEST_F(MarkingOverSteps, ChangesToAPartlyScannedStructLoseNothing) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    ZQObjectBase* owner = NewStruct();
    Link(global, "owner", owner);
    std::vector<ZQObjectBase*> members;
    for (int m = 0; m < 40; ++m) {
        members.push_back(NewStruct());
        Link(owner, Numbered("m", m).c_str(), members.back());
    }
    std::vector<ZQObjectBase*> added;
    for (int m = 0; m < 60; ++m) added.push_back(NewStruct());
    ZQObjectBase* replacement = NewStruct();

    MarkUntilScanned(owner, 2);
    ASSERT_TRUE(ScanInProgress());
    ASSERT_EQ(owner->markStamp, gc.collectionNumber);

    for (int m = 0; m < 60; ++m) Link(owner, Numbered("added", m).c_str(), added[static_cast<size_t>(m)]);
    for (int m = 0; m < 10; ++m) {
        const int32_t slot = Slot(Numbered("m", m).c_str());
        RValue* cell = VarMap_Find(owner->members, slot);
        ASSERT_NE(cell, nullptr);
        VarMap_Remove(owner->members, slot);
        Object_ReleaseMemberCell(cell, nullptr);
    }
    Link(owner, "m39", replacement);
    EXPECT_GT(Finish(), 1);

    for (int m = 10; m < 39; ++m) EXPECT_TRUE(Registered(members[static_cast<size_t>(m)])) << m;
    for (ZQObjectBase* object : added) EXPECT_TRUE(Registered(object));
    EXPECT_TRUE(Registered(replacement));
    GC_CollectAll();
    for (int m = 0; m < 10; ++m) EXPECT_FALSE(Registered(members[static_cast<size_t>(m)])) << m;
    EXPECT_FALSE(Registered(members[39]));
    EXPECT_TRUE(Registered(replacement));
    Unlink(global, "owner");
}

// An object a partly scanned array let go of and that is then deleted
// directly (a struct, and an array's owner) is not reached again by the
// values left for later: no use after free under ASan.
TEST_F(MarkingOverSteps, ADirectDeletionLeavesTheValuesLeftForLater) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    std::vector<RValue> values;
    for (int i = 0; i < 30; ++i) values.push_back(ObjectValue(NewStruct()));
    auto* doomed = new SweepCounted();
    values.push_back(ObjectValue(doomed));
    ValueArray* doomedArray = NewArray({ObjectValue(NewStruct())});
    values.push_back(ArrayValue(doomedArray));
    ValueArray* array = NewArray(values);
    LinkArrayValue(global, "array", array);

    MarkUntilScanned(array->owner, 2);
    ASSERT_TRUE(ScanInProgress());
    ASSERT_NE(doomed->markStamp, gc.collectionNumber);
    RValue undefined{};
    RValue_InitUndefined(&undefined);
    Store(array, 30, undefined);
    Store(array, 31, undefined);
    const int32_t live = LiveObjects();
    ZQObjectBase* const doomedOwner = doomedArray->owner;
    delete doomed;
    delete doomedOwner;
    EXPECT_EQ(LiveObjects(), live - 2);
    // Their entries left for later stay, but their slots no longer hold
    // them: the rest of the scan passes them over unread (ASan would see a
    // read of either).
    const GCSlotTable& slots = GC_Slots();
    for (size_t i = gc.scanRestStart; i < gc.scanRest.size(); ++i) {
        const GCCollector::DeferredRef& ref = gc.scanRest[i];
        if (ref.object == doomed || ref.object == doomedOwner) {
            EXPECT_NE(slots.objects[ref.slot], ref.object);
        }
    }
    EXPECT_GT(Finish(), 1);
    Unlink(global, "array");
}

// The remembered objects a young collection starts with are greyed by the
// marking steps, one a step at the least: each one and what it holds is
// kept, and one deleted directly while its turn is still to come is passed
// over unread (ASan would see the read).
TEST_F(MarkingOverSteps, RememberedObjectsAreGreyedOverSteps) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    std::vector<ZQObjectBase*> young;
    std::vector<ZQObjectBase*> children;
    for (int i = 0; i < 40; ++i) {
        young.push_back(NewStruct());
        children.push_back(NewStruct());
        Link(old, Numbered("young", i).c_str(), young.back());
        Link(young.back(), "child", children.back());
    }
    ASSERT_GE(GC_Generation(0).remembered->count, 40);

    gc.markWorkPerStep = 1;
    gc.nextGeneration = 0;
    gc.droppedHint = -1;
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);
    ASSERT_EQ(gc.rememberedRootsNext, 1u);
    ASSERT_GT(gc.rememberedRoots.size(), 2u);
    // The last remembered object waits for a later step; delete it.
    ZQObjectBase* const victim = gc.rememberedRoots.back();
    const auto index = static_cast<size_t>(std::find(young.begin(), young.end(), victim) - young.begin());
    ASSERT_LT(index, young.size());
    Unlink(old, Numbered("young", static_cast<int>(index)).c_str());
    const int32_t live = LiveObjects();
    delete victim;
    EXPECT_EQ(LiveObjects(), live - 1);

    EXPECT_GT(Finish(), 40);
    for (size_t i = 0; i < young.size(); ++i) {
        if (i == index) continue;
        EXPECT_TRUE(Registered(young[i])) << i;
        EXPECT_TRUE(Registered(children[i])) << i;
    }
    EXPECT_FALSE(Registered(children[index]));
    EXPECT_TRUE(gc.rememberedRoots.empty());
}

// A forced collection while a container's scan is under way (a forced
// frame step, gc_collect, GC_CollectAll) drops the values left for later
// and collects the heap whole.
TEST_F(MarkingOverSteps, AForcedCollectionMidScanStartsAfresh) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    const std::function<void()> forced[] = {
        [] { GC_FrameStep(3); },
        [&gc] {
            gc.collectRequested = true;
            GC_FrameStep(-1);
        },
        [] { GC_CollectAll(); },
    };
    for (size_t kind = 0; kind < std::size(forced); ++kind) {
        SCOPED_TRACE(kind);
        const int32_t baseline = LiveObjects();
        std::vector<RValue> values;
        std::vector<ZQObjectBase*> held;
        for (int i = 0; i < 40; ++i) {
            held.push_back(NewStruct());
            values.push_back(ObjectValue(held.back()));
            NewStruct();  // garbage
        }
        ValueArray* array = NewArray(values);
        LinkArrayValue(global, "array", array);
        MarkUntilScanned(array->owner, 3);
        ASSERT_TRUE(ScanInProgress());
        forced[kind]();
        EXPECT_EQ(gc.state, GC_STATE_IDLE);
        EXPECT_TRUE(gc.scanRest.empty());
        EXPECT_EQ(LiveObjects(), baseline + 41);
        for (ZQObjectBase* object : held) EXPECT_TRUE(Registered(object));
        gc.markWorkPerStep = 0;
        Unlink(global, "array");
        GC_CollectAll();
        EXPECT_EQ(LiveObjects(), baseline);
    }
}

// A run whose load registered many objects at once leaves a marking pace
// (the work quota each step does before it looks at the clock) far above
// what the next run allocates: kept, it would mark the next run's large
// array in one step whatever the step's budget. A reset puts it back, and
// the next run measures its own.
TEST_F(MarkingOverSteps, AResetLeavesTheNextRunNoneOfTheStoppedRunsPace) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    // Collects a fresh array of 400 structs held by the global object with
    // a budget of nothing a step; true when some step ended with the
    // array's values left for later.
    auto scanSpansSteps = [&] {
        std::vector<RValue> values;
        for (int i = 0; i < 400; ++i) values.push_back(ObjectValue(NewStruct()));
        LinkArrayValue(global, "array", NewArray(values));
        gc.targetFrameTime = 0;
        gc.nextGeneration = 0;
        gc.droppedHint = -1;
        bool spans = false;
        for (int step = 0; step < 10000; ++step) {
            GC_FrameStep(-1);
            spans |= ScanInProgress();
            if (gc.state == GC_STATE_IDLE) break;
        }
        EXPECT_EQ(gc.state, GC_STATE_IDLE);
        Unlink(global, "array");
        GC_CollectAll();
        return spans;
    };
    const auto leaveHeavyRunsPace = [&] {
        gc.workQuotaAverage = 1.0e6f;
        gc.previousUsedCount = 0;
    };
    leaveHeavyRunsPace();
    EXPECT_FALSE(scanSpansSteps()) << "the pace a run measured holds within it";
    leaveHeavyRunsPace();
    gc.stepTime = 5000;
    gc.stepStartOffset = 7000;
    GC_Reset();
    EXPECT_EQ(gc.previousUsedCount, -1);
    EXPECT_EQ(gc.stepTime, -1);
    EXPECT_EQ(gc.stepStartOffset, -1);
    // Whether the next run's scan then spans steps depends on the clock; the
    // pace it measures does not: it follows what that run allocates, far
    // below the stopped run's.
    scanSpansSteps();
    EXPECT_LT(gc.workQuotaAverage, 1000.0f) << "the next run measures its own pace";
}

// While the promotion of the remembered sets is under way (the smaller set
// joining the larger): an entry not moved yet counts as remembered in its
// new generation; one taken out of
// the sets, and one deleted directly, is in no set afterwards (no stale
// pointer is moved); the write barrier enters young objects as usual.
TEST_F(MarkingOverSteps, RememberedSetsStayRightWhilePromoted) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    gc.allocationGeneration = 3;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    std::vector<ZQObjectBase*> young;
    for (int i = 0; i < 30; ++i) {
        young.push_back(NewStruct());
        Link(old, Numbered("y", i).c_str(), young.back());
    }
    auto* doomed = new SweepCounted();
    Link(old, "doomed", doomed);
    for (ZQObjectBase* object : young) ASSERT_TRUE(GC_IsRemembered(0, object));
    // Generation 1's set is the larger, so generation 0's joins it.
    gc.allocationGeneration = 1;
    for (int i = 0; i < 60; ++i) Link(old, Numbered("middle", i).c_str(), NewStruct());
    gc.allocationGeneration = 0;
    ASSERT_GT(GC_Generation(1).remembered->count, GC_Generation(0).remembered->count);

    gc.targetFrameTime = 1000000;
    gc.promoteEntriesPerStep = 1;
    gc.nextGeneration = 2;
    gc.droppedHint = -1;
    GC_FrameStep(-1);
    for (int i = 0; i < 1000 && gc.promoteSource == nullptr && gc.state != GC_STATE_IDLE; ++i) GC_FrameStep(-1);
    for (int i = 0; i < 3 && gc.state != GC_STATE_IDLE; ++i) GC_FrameStep(-1);
    ASSERT_NE(gc.promoteSource, nullptr);
    ASSERT_EQ(gc.promoteGeneration, 1);

    // Objects not moved yet count in generation 1 already.
    int waiting = 0;
    for (ZQObjectBase* object : young) {
        EXPECT_TRUE(GC_IsRemembered(1, object));
        EXPECT_FALSE(GC_IsRemembered(0, object));
        if (GC_Generation(1).remembered->Find(object) == nullptr) ++waiting;
    }
    EXPECT_GT(waiting, 0);

    Unlink(old, "doomed");
    delete doomed;
    // Checked before anything else is made: a later object may take the
    // freed address and be remembered under it.
    for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) EXPECT_FALSE(GC_IsRemembered(k, doomed));
    GC_RemoveFromRememberedSets(young[29]);
    EXPECT_FALSE(GC_IsRemembered(1, young[29]));
    ZQObjectBase* fresh = NewStruct();
    Link(old, "fresh", fresh);
    EXPECT_TRUE(GC_IsRemembered(0, fresh));

    EXPECT_GT(Finish(), 1);
    EXPECT_EQ(gc.promoteSource, nullptr);
    for (int i = 0; i < 29; ++i) EXPECT_NE(GC_Generation(1).remembered->Find(young[static_cast<size_t>(i)]), nullptr);
    EXPECT_EQ(GC_Generation(1).remembered->Find(young[29]), nullptr);
    if (fresh != doomed) {
        for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) EXPECT_FALSE(GC_IsRemembered(k, doomed));
    }
    EXPECT_TRUE(GC_IsRemembered(0, fresh));
    Unlink(global, "old");
}

// Random graphs whose arrays are larger than what a step greys at once and
// whose links move without the barrier, collected at every generation a
// few units of work and promoted entries a step.
TEST_F(MarkingOverSteps, RandomGraphWithLargeArraysOverManySteps) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    gc.markWorkPerStep = 40;
    gc.promoteEntriesPerStep = 2;
    RunGraphStress(global, 271828, 300, 150, 2500, true, false, 40);
}

TEST_F(MarkingOverSteps, RandomGraphWithLargeArraysByTheBudget) {
    GC_State().multithreaded = false;
    RunGraphStress(global, 314159, 300, 150, 2500, true, false, 200);
}

}  // namespace
