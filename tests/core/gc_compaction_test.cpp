// The slot compaction carried over frame steps: however few slots a step may
// visit, a collection ends with the heap the one-step compaction leaves; the
// write barrier and direct deletions see objects the compaction has not
// reached yet in the generation it promotes them to; objects made meanwhile
// are never placed in the range being compacted; forced collections, gc_collect
// and shutdown finish a compaction first.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/core/gc_stress_support.h"
#include "tests/core/gc_test_support.h"

namespace {

class Compaction : public GCTest {
protected:
    void TearDown() override {
        GC_State().compactSlotsPerStep = 0;
        GCTest::TearDown();
    }

    // Runs a collection of generation g through unforced frame steps with a
    // large time budget, at most limit slots compacted per step (0: no
    // limit). Answers the number of steps and checks that a limited
    // compaction did span steps.
    static int CollectInSteps(int32_t g, int32_t limit) {
        GCCollector& gc = GC_State();
        gc.targetFrameTime = 1000000;
        gc.compactSlotsPerStep = limit;
        gc.nextGeneration = g;
        gc.droppedHint = -1;
        int steps = 0;
        do {
            GC_FrameStep(-1);
            ++steps;
        } while (gc.state != GC_STATE_IDLE && steps < 100000);
        return steps;
    }

    // An object of generation 3 held by the global object as "old",
    // holding count new objects as "y0", "y1", ...
    ZQObjectBase* OldHoldingYoung(int count, std::vector<ZQObjectBase*>* young) {
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 3;
        ZQObjectBase* old = NewStruct();
        gc.allocationGeneration = 0;
        Link(global, "old", old);
        for (int i = 0; i < count; ++i) {
            young->push_back(NewStruct());
            Link(old, Numbered("y", i).c_str(), young->back());
        }
        return old;
    }

    // What a survivor looks like after a collection.
    struct Outcome {
        int32_t offset;      // slot less the lowest survivor's slot
        int32_t generation;
        int32_t rememberedIn;  // bit k: in generation k's remembered set
        bool operator==(const Outcome&) const = default;
    };

    // A heap below an object of generation 3: young objects of generations
    // 0 to 2, every third one garbage, the others linked from the old object
    // (remembered) or from each other. Collects it with generation 2 in
    // steps of at most limit slots and answers the survivors' outcomes in
    // the order they were made.
    std::vector<Outcome> CollectHeap(int32_t limit, int* steps) {
        GCCollector& gc = GC_State();
        gc.allocationGeneration = 3;
        ZQObjectBase* old = NewStruct();
        gc.allocationGeneration = 0;
        Link(global, "old", old);
        std::vector<ZQObjectBase*> survivors;
        ZQObjectBase* previous = nullptr;
        for (int i = 0; i < 90; ++i) {
            gc.allocationGeneration = i % 3;
            ZQObjectBase* object = NewStruct();
            gc.allocationGeneration = 0;
            if (i % 3 == 2) continue;
            if (i % 2 == 0 || previous == nullptr) {
                Link(old, Numbered("y", i).c_str(), object);
            } else {
                Link(previous, "next", object);
            }
            previous = object;
            survivors.push_back(object);
        }
        *steps = CollectInSteps(2, limit);
        std::vector<Outcome> outcomes;
        int32_t lowest = INT32_MAX;
        for (ZQObjectBase* object : survivors) lowest = std::min(lowest, object->slot);
        for (ZQObjectBase* object : survivors) {
            EXPECT_TRUE(Registered(object));
            Outcome outcome{object->slot - lowest, object->generation, 0};
            for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) {
                if (GC_Generation(k).remembered->Find(object) != nullptr) outcome.rememberedIn |= 1 << k;
            }
            outcomes.push_back(outcome);
        }
        Unlink(global, "old");
        GC_CollectAll();
        return outcomes;
    }
};

TEST_F(Compaction, AnyNumberOfStepsEndsWithTheHeapOfOne) {
    int steps = 0;
    const std::vector<Outcome> single = CollectHeap(0, &steps);
    EXPECT_EQ(steps, 1);
    ASSERT_EQ(single.size(), 60u);
    // Survivors are packed in the order they were made; the young ones move
    // up a generation.
    for (size_t i = 1; i < single.size(); ++i) EXPECT_GT(single[i].offset, single[i - 1].offset);
    EXPECT_EQ(single[0].generation, 1);
    for (int32_t limit : {1, 2, 3, 7, 31}) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " slots a step");
        const std::vector<Outcome> stepped = CollectHeap(limit, &steps);
        EXPECT_GT(steps, 1);
        EXPECT_TRUE(stepped == single);
    }
}

// While the compaction of a generation-2 collection is under way, an object
// it has not reached yet already counts as the generation it moves to: an
// old object linking it remembers it there, and it remembers the new object
// it links, so the young collections that follow keep both.
TEST_F(Compaction, BarrierSeesObjectsNotReachedYetInTheirNewGeneration) {
    GCCollector& gc = GC_State();
    std::vector<ZQObjectBase*> young;
    ZQObjectBase* old = OldHoldingYoung(40, &young);
    // The last one is held by another young object, so no remembered set
    // has it.
    ZQObjectBase* late = NewStruct();
    Link(young[0], "late", late);
    gc.targetFrameTime = 1000000;
    gc.compactSlotsPerStep = 2;
    gc.nextGeneration = 2;
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_COMPACTING);
    ASSERT_EQ(late->generation, 0) << "not reached yet";
    EXPECT_EQ(GC_ObjectGeneration(late), 1);

    // Midway the old object takes it over, and it takes a new object that
    // only it holds.
    Unlink(young[0], "late");
    Link(old, "late", late);
    ZQObjectBase* fresh = NewStruct();
    Link(late, "child", fresh);
    EXPECT_GT(fresh->slot, gc.compactEnd) << "objects made meanwhile stay above the range";
    while (gc.state != GC_STATE_IDLE) GC_FrameStep(-1);
    EXPECT_EQ(late->generation, 1);

    gc.compactSlotsPerStep = 0;
    GC_FrameStep(0);
    GC_FrameStep(1);
    ASSERT_TRUE(Registered(late));
    ASSERT_TRUE(Registered(fresh));
    const RValue* child = late->FindMemberByName("child");
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->obj, fresh);
}

// A struct deleted directly while the compaction has not reached it leaves
// the remembered set its generation now has; forced collections and
// gc_collect complete the compaction before they begin.
TEST_F(Compaction, DirectDeletionsAndForcedCollectionsMidway) {
    GCCollector& gc = GC_State();
    std::vector<ZQObjectBase*> young;
    ZQObjectBase* old = OldHoldingYoung(30, &young);
    gc.targetFrameTime = 1000000;
    gc.compactSlotsPerStep = 1;
    gc.nextGeneration = 2;
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_COMPACTING);
    ZQObjectBase* doomed = young.back();
    ASSERT_NE(GC_Generation(1).remembered->Find(doomed), nullptr) << "its set moved up with the collection";
    Unlink(old, "y29");
    GC_ForgetObject(doomed);
    EXPECT_EQ(GC_Generation(1).remembered->Find(doomed), nullptr);
    EXPECT_FALSE(Registered(doomed));
    delete doomed;

    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_COMPACTING);
    GC_FrameStep(0);
    EXPECT_EQ(gc.state, GC_STATE_IDLE);
    for (size_t i = 0; i + 1 < young.size(); ++i) {
        ASSERT_TRUE(Registered(young[i]));
        EXPECT_EQ(young[i]->generation, 1);
    }

    // The collection of everything, asked for midway through the
    // compaction of a new young generation.
    std::vector<ZQObjectBase*> second;
    for (int i = 0; i < 20; ++i) {
        second.push_back(NewStruct());
        Link(old, Numbered("s", i).c_str(), second.back());
    }
    gc.nextGeneration = 2;
    GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_COMPACTING);
    GC_CollectAll();
    EXPECT_EQ(gc.state, GC_STATE_IDLE);
    for (size_t i = 0; i + 1 < young.size(); ++i) EXPECT_TRUE(Registered(young[i]));
    for (ZQObjectBase* object : second) EXPECT_TRUE(Registered(object));
}

// A random graph changed between steps while collections of every
// generation compact a slot or a few a step, with the collector's thread
// releasing the dead or without it.
TEST_F(Compaction, RandomGraphWithCompactionsOverManySteps) {
    GC_State().multithreaded = false;
    GC_State().compactSlotsPerStep = 1;
    RunGraphStress(global, 20261214, 400, 150, 3000, true);
}

TEST_F(Compaction, RandomGraphWithCompactionsOverManyStepsAndTheThread) {
    GC_State().compactSlotsPerStep = 3;
    RunGraphStress(global, 20261215, 400, 150, 3000, true);
}

}  // namespace
