// The sweep carried over frame steps: however few objects a step may sweep,
// a collection ends with the heap the one-step sweep leaves; an object a weak
// reference hands out between steps and a script stores is kept with what
// it holds; objects deleted directly or made meanwhile are never released by
// the sweep; dispose methods of the dead run once; forced collections,
// gc_collect, reset and shutdown finish a sweep first.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "tests/core/gc_stress_support.h"
#include "tests/core/gc_sweep_support.h"

namespace gc_sweep_tests {

namespace {

using Counted = SweepCounted;

TEST_F(Sweeping, AnyNumberOfStepsEndsWithTheHeapOfOne) {
    GC_State().multithreaded = false;
    StepLimitsEndWithTheHeapOfOne();
}

// Between sweep steps a script reads weak references to objects marking did
// not reach and stores them: into a marked object, a new one and an old one
// that the young collection does not scan, once before the sweep passed
// them and once after. They are kept with what they hold; an object only
// read is freed and its weak reference cleared.
TEST_F(Sweeping, ObjectsAWeakReferenceHandsOutAndAScriptStoresAreKept) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    ZQObjectBase* marked = NewStruct();
    Link(global, "marked", marked);

    struct Lost {
        ZQObjectBase* object;
        ZQObjectBase* child;
        CWeakRef* weak;
    };
    std::vector<Lost> lost;
    for (int i = 0; i < 8; ++i) {
        ZQObjectBase* object = NewStruct();
        ZQObjectBase* child = NewStruct();
        Link(object, "child", child);
        child->AddStringByName("text", "kept", 0);
        for (int k = 0; k < 6; ++k) NewStruct();  // garbage between them
        lost.push_back({object, child, SweepWeakTo(global, Numbered("weak", i).c_str(), object)});
    }
    const int32_t before = LiveObjects();

    // The cursor between the fourth and the fifth.
    SweepUpTo(0, 1, lost[3].child->slot);
    ASSERT_EQ(gc.state, GC_STATE_SWEEPING);
    ASSERT_GT(gc.sweepSlot, lost[3].child->slot);
    ASSERT_LT(gc.sweepSlot, lost[4].object->slot);

    ZQObjectBase* fresh = NewStruct();
    Link(global, "fresh", fresh);
    ZQObjectBase* const owners[] = {marked, fresh, old};
    // Passed by the sweep: 0 to 2; not yet: 4 to 6; 3 and 7 are only read.
    for (int i : {0, 1, 2, 4, 5, 6}) {
        ZQObjectBase* read = SweepReadWeak(lost[static_cast<size_t>(i)].weak);
        ASSERT_EQ(read, lost[static_cast<size_t>(i)].object);
        Link(owners[i % 4], Numbered("kept", i).c_str(), read);
    }
    EXPECT_EQ(SweepReadWeak(lost[3].weak), lost[3].object);
    EXPECT_EQ(SweepReadWeak(lost[7].weak), lost[7].object);
    EXPECT_GT(Finish(), 1);

    for (int i : {0, 1, 2, 4, 5, 6}) {
        SCOPED_TRACE(i);
        const Lost& entry = lost[static_cast<size_t>(i)];
        ASSERT_TRUE(Registered(entry.object));
        ASSERT_TRUE(Registered(entry.child));
        EXPECT_EQ(entry.object->FindMemberByName("child")->obj, entry.child);
        EXPECT_STREQ(entry.child->FindMemberByName("text")->str->text, "kept");
        EXPECT_EQ(SweepReadWeak(entry.weak), entry.object);
    }
    for (int i : {3, 7}) {
        EXPECT_FALSE(Registered(lost[static_cast<size_t>(i)].object));
        EXPECT_FALSE(Registered(lost[static_cast<size_t>(i)].child));
        EXPECT_EQ(SweepReadWeak(lost[static_cast<size_t>(i)].weak), nullptr);
    }
    // The six kept with their children, the new object; the garbage, the two
    // only read and their children gone.
    EXPECT_EQ(LiveObjects(), before - 8 * 6 - 4 + 1);

    // The next collections free them once nothing holds them.
    for (ZQObjectBase* owner : owners) {
        for (int i = 0; i < 8; ++i) Unlink(owner, Numbered("kept", i).c_str());
    }
    GC_CollectAll();
    for (const Lost& entry : lost) EXPECT_FALSE(Registered(entry.object));
}

// Objects deleted directly between sweep steps, one the sweep has taken and
// one it has not reached, and new objects given their slots: the new ones
// are kept, nothing is released twice or through a stale slot (ASan), and
// the counts are those of the objects that died.
TEST_F(Sweeping, DirectDeletionsAndNewObjectsInFreedSlotsMidway) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    GC_CollectAll();
    const int32_t before = LiveObjects();
    Counted::released = 0;
    std::vector<ZQObjectBase*> dead;
    for (int i = 0; i < 40; ++i) dead.push_back(i % 2 == 0 ? new Counted() : NewStruct());

    SweepUpTo(0, 1, dead[10]->slot);
    ASSERT_EQ(gc.state, GC_STATE_SWEEPING);
    ASSERT_LT(gc.sweepSlot, dead[31]->slot);
    const int32_t takenSlot = dead[10]->slot;
    const int32_t aheadSlot = dead[31]->slot;
    delete dead[10];
    delete dead[31];
    EXPECT_EQ(Counted::released, 0) << "deleted, not released";
    std::vector<ZQObjectBase*> fresh;
    for (int i = 0; i < 4; ++i) fresh.push_back(NewStruct());
    auto has = [&](int32_t slot) {
        return std::any_of(fresh.begin(), fresh.end(), [slot](const ZQObjectBase* o) { return o->slot == slot; });
    };
    ASSERT_TRUE(has(takenSlot) && has(aheadSlot)) << "new objects in the freed slots";

    Finish();
    for (ZQObjectBase* object : fresh) EXPECT_TRUE(Registered(object));
    EXPECT_EQ(GC_Generation(0).freed, 38);
    EXPECT_EQ(Counted::released, 19) << "every other one counts, less the one deleted";
    EXPECT_EQ(LiveObjects(), before + 4);
    GC_CollectAll();
    EXPECT_EQ(LiveObjects(), before);
}

// A forced collection of any kind asked for midway through a sweep finishes
// it first, with an object a weak reference handed out kept.
TEST_F(Sweeping, ForcedCollectionsFinishASweepFirst) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    const struct {
        const char* name;
        std::function<void()> force;
    } ways[] = {
        {"gc_collect", [] {
             GC_State().collectRequested = true;
             GC_FrameStep(-1);
         }},
        {"forced step", [] { GC_FrameStep(0); }},
        {"whole heap", [] { GC_CollectAll(); }},
        {"reset", [] { GC_Reset(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        GC_CollectAll();
        const int32_t before = LiveObjects();
        std::vector<ZQObjectBase*> dead;
        for (int i = 0; i < 30; ++i) dead.push_back(NewStruct());
        CWeakRef* weak = SweepWeakTo(global, "weak", dead[25]);
        CWeakRef* toFreed = SweepWeakTo(global, "toFreed", dead[5]);
        SweepUpTo(0, 2, dead[10]->slot);
        ASSERT_EQ(gc.state, GC_STATE_SWEEPING);
        Link(global, "kept", SweepReadWeak(weak));
        gc.sweepObjectsPerStep = 0;
        way.force();
        EXPECT_EQ(gc.state, GC_STATE_IDLE);
        EXPECT_TRUE(Registered(dead[25]));
        EXPECT_EQ(SweepReadWeak(toFreed), nullptr);
        EXPECT_EQ(LiveObjects(), before + 1 + 2 * 2) << "kept, two weak references and their accessors";
        Unlink(global, "kept");
        Unlink(global, "weak");
        Unlink(global, "toFreed");
    }
}

int g_disposeCalls = 0;
bool g_running = true;

int32_t CountDispose(ZQObjectBase*, ZQObjectBase*, RValue*, ZQObjectBase*, int32_t, RValue*) {
    ++g_disposeCalls;
    return 0;
}

// Dispose methods of the dead found over sweep steps run once each when the
// sweep ends, also when the game began running only midway (the sweep could
// not look for them at first); the collection frees nothing and the next
// frees them.
TEST_F(Sweeping, DisposeMethodsOfTheDeadRunOnceAtTheEnd) {
    GCCollector& gc = GC_State();
    gc.multithreaded = false;
    ValueHooks calls{};
    calls.callMethodObject = CountDispose;
    Value_SetHooks(&calls);
    GCRunnerHooks runner{};
    runner.isRunning = [] { return g_running; };
    GC_SetRunnerHooks(&runner);
    for (bool runningFromStart : {true, false}) {
        SCOPED_TRACE(runningFromStart ? "running" : "running from midway");
        GC_CollectAll();
        const int32_t before = LiveObjects();
        g_disposeCalls = 0;
        std::vector<ZQObjectBase*> dead;
        for (int i = 0; i < 30; ++i) {
            dead.push_back(NewStruct());
            if (i % 3 == 0) dead.back()->AddObjectByName("@@Dispose@@", new CScriptRef(), 0);
        }
        const int32_t made = LiveObjects() - before;
        g_running = runningFromStart;
        SweepUpTo(0, 3, dead[15]->slot);
        ASSERT_EQ(gc.state, GC_STATE_SWEEPING);
        EXPECT_EQ(g_disposeCalls, 0) << "not before the sweep ends";
        g_running = true;
        Finish();
        EXPECT_EQ(g_disposeCalls, 10);
        EXPECT_EQ(LiveObjects(), before + made) << "nothing freed";
        gc.nextGeneration = 0;
        SweepUpTo(0, 3, INT32_MAX);
        Finish();
        EXPECT_EQ(g_disposeCalls, 10) << "once for one death";
        EXPECT_EQ(LiveObjects(), before);
    }
}

// Random graphs changed between steps, weak references read and stored
// meanwhile, while collections of every generation sweep a few objects a
// step and compact a few slots a step.
TEST_F(Sweeping, RandomGraphSweptOverManySteps) {
    GC_State().multithreaded = false;
    GC_State().sweepObjectsPerStep = 200;
    GC_State().compactSlotsPerStep = 2;
    // Marking by a fixed amount of work too, so that what the sweeps meet
    // does not depend on the machine's speed.
    GC_State().markWorkPerStep = 400;
    RunGraphStress(global, 20261216, 400, 150, 3000, true, true);
}

TEST_F(Sweeping, RandomGraphSweptByTheBudget) {
    GC_State().multithreaded = false;
    RunGraphStress(global, 20261217, 400, 150, 3000, true, true);
}

}  // namespace

}  // namespace gc_sweep_tests
