// The collector: unreachable objects and cycles freed, dispose methods, the
// write barrier during and outside marking, objects born during marking,
// dropped-reference hints, the choice of generation, promotion, the object
// container, root instances and the gc_* built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "runner/core/accessor.h"
#include "runner/core/builtins_gc.h"
#include "runner/core/instance.h"
#include "runner/core/platform.h"
#include "runner/core/room.h"
#include "runner/core/runtime_hooks.h"
#include "runner/core/shared_string.h"
#include "tests/core/gc_test_support.h"

namespace gc_tests {

namespace {

using Collector = GCTest;

// An object whose marking takes a few microseconds, so that a step with no
// time budget reliably pauses after its first 32 entries.
struct SlowObject : ZQObjectBase {
    SlowObject() : ZQObjectBase(0, static_cast<int32_t>(VALUE_UNSET)) {
        objectKind = OBJECT_KIND_CONTAINER;
        GC_RegisterObject(this);
    }
    bool Mark(uint32_t* liveBits, int32_t bitCount) override {
        int64_t end = Platform_TimeMicroseconds() + 3;
        while (Platform_TimeMicroseconds() < end) {
        }
        return ZQObjectBase::Mark(liveBits, bitCount);
    }
    void Free(bool keepSmallMap) override {
        ZQObjectBase::Free(keepSmallMap);
        delete this;
    }
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override {
        ZQObjectBase::FreeDeferred(keepSmallMap, queue);
        delete this;
    }
};

// Starts a collection of generation 0 that pauses while marking, with some
// objects marked: the first steps may only grey the remembered objects.
std::vector<ZQObjectBase*> StartIncrementalCollection(ZQObjectBase* root) {
    std::vector<ZQObjectBase*> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(new SlowObject());
        GCTest::Link(root, GCTest::Numbered("slow", i).c_str(), slow.back());
    }
    GCCollector& gc = GC_State();
    gc.targetFrameTime = 0;
    GC_MarkSweepStep(0, gc.frameCounter, false);
    while (gc.state == GC_STATE_MARKING && gc.markStart == 0) GC_MarkSweepStep(0, gc.frameCounter, false);
    return slow;
}

// Runs steps until marking and the sweep are over.
void FinishCollection() {
    const GCCollector& gc = GC_State();
    for (int i = 0; i < 100000 && (gc.state == GC_STATE_MARKING || gc.state == GC_STATE_SWEEPING); ++i) {
        GC_FrameStep(-1);
    }
}

void CallBuiltin(const char* name, RValue* result, std::vector<RValue> args = {}) {
    for (int32_t i = 0; i < GC_BuiltinCount; ++i) {
        if (std::strcmp(GC_Builtins[i].name, name) != 0) continue;
        RValue_InitUndefined(result);
        GC_Builtins[i].function(*result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
        return;
    }
    FAIL() << "no built-in " << name;
}

TEST_F(Collector, UnreachableStructsArraysAndCyclesAreFreed) {
    struct Driver {
        const char* name;
        std::function<void()> collect;
    } drivers[] = {
        {"whole heap", [] { GC_CollectAll(); }},
        {"forced young", [] { GC_FrameStep(0); }},
        {"incremental", [] {
             GC_State().targetFrameTime = 0;
             do {
                 GC_FrameStep(-1);
             } while (!GC_State().stepFinishedThisFrame);
         }},
    };
    for (const Driver& driver : drivers) {
        SCOPED_TRACE(driver.name);
        GC_CollectAll();
        // Reachable: kept <-> a, and an array holding both.
        ZQObjectBase* kept = NewStruct();
        ZQObjectBase* a = NewStruct();
        Link(global, "kept", kept);
        Link(kept, "a", a);
        Link(a, "back", kept);
        ValueArray* keptList = LinkArray(a, "list", {kept, a});
        kept->AddStringByName("name", "kept", 0);

        // Unreachable: a struct cycle, a cycle through a shared array, and
        // an array that holds itself.
        int32_t before = LiveObjects();
        ZQObjectBase* c = NewStruct();
        ZQObjectBase* d = NewStruct();
        Link(c, "next", d);
        Link(d, "next", c);
        ZQObjectBase* e = NewStruct();
        ZQObjectBase* f = NewStruct();
        LinkArray(e, "items", {e, f});
        f->AddRValueByName("shared", e->FindMemberByName("items"), 0);
        ZQObjectBase* g = NewStruct();
        LinkArray(g, "self", {});
        RValue* self = g->FindMemberByName("self");
        Array_SetElementNoCopy(self, self, nullptr, 0);
        ASSERT_EQ(LiveObjects(), before + 7);

        driver.collect();
        EXPECT_EQ(LiveObjects(), before) << "the 5 structs and 2 arrays are gone";
        for (ZQObjectBase* live : {kept, a, static_cast<ZQObjectBase*>(keptList->owner)}) {
            EXPECT_TRUE(Registered(live));
        }
        EXPECT_STREQ(kept->FindMemberByName("name")->str->text, "kept");
        EXPECT_EQ(keptList->items[1].obj, a);
        Unlink(global, "kept");
        GC_State().targetFrameTime = 100;
    }
}

int g_disposeCalls = 0;
ZQObjectBase* g_disposeSelf = nullptr;
ZQObjectBase* g_reviveInto = nullptr;  // a dispose method stores self here when set

int32_t CallDispose(ZQObjectBase* self, ZQObjectBase* other, RValue* result, ZQObjectBase* method, int32_t argc,
                    RValue* args) {
    ++g_disposeCalls;
    g_disposeSelf = self;
    if (g_reviveInto != nullptr) GCTest::Link(g_reviveInto, "revived", self);
    return 0;
}

bool Running() { return true; }

TEST_F(Collector, DisposeRunsOnceAndGivesTheObjectOneMoreCollection) {
    ValueHooks calls{};
    calls.callMethodObject = CallDispose;
    Value_SetHooks(&calls);
    GCRunnerHooks runner{};
    runner.isRunning = Running;
    GC_SetRunnerHooks(&runner);
    g_disposeCalls = 0;

    ZQObjectBase* object = NewStruct();
    object->AddObjectByName("@@Dispose@@", new CScriptRef(), 0);
    ZQObjectBase* plain = NewStruct();

    GC_CollectAll();
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, object);
    EXPECT_TRUE(Registered(object));
    EXPECT_TRUE(Registered(plain)) << "a collection that ran dispose methods frees nothing";
    EXPECT_NE(object->flags & OBJECT_FLAG_DISPOSED, 0);

    GC_CollectAll();
    EXPECT_EQ(g_disposeCalls, 1) << "never twice for one death";
    EXPECT_FALSE(Registered(object));
    EXPECT_FALSE(Registered(plain));

    // Brought back to life in between, the object may be disposed again.
    ZQObjectBase* phoenix = NewStruct();
    phoenix->AddObjectByName("@@Dispose@@", new CScriptRef(), 0);
    GC_CollectAll();
    ASSERT_EQ(g_disposeCalls, 2);
    Link(global, "phoenix", phoenix);
    GC_CollectAll();
    EXPECT_EQ(phoenix->flags & OBJECT_FLAG_DISPOSED, 0) << "marking clears the bit";
    Unlink(global, "phoenix");
    GC_CollectAll();
    EXPECT_EQ(g_disposeCalls, 3);
    GC_CollectAll();
    EXPECT_FALSE(Registered(phoenix));

    // A dispose method that stores its object where it is reachable keeps it.
    ZQObjectBase* revived = NewStruct();
    revived->AddObjectByName("@@Dispose@@", new CScriptRef(), 0);
    ZQObjectBase* child = NewStruct();
    Link(revived, "child", child);
    g_reviveInto = global;
    GC_CollectAll();
    g_reviveInto = nullptr;
    ASSERT_EQ(g_disposeCalls, 4);
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_TRUE(Registered(revived));
    EXPECT_TRUE(Registered(child));
    EXPECT_EQ(revived->FindMemberByName("child")->obj, child);
    Unlink(global, "revived");
    GC_CollectAll();
    GC_CollectAll();
    EXPECT_FALSE(Registered(revived));

    // While the game is not running no dispose method is called.
    GC_SetRunnerHooks(nullptr);
    ZQObjectBase* quiet = NewStruct();
    quiet->AddObjectByName("@@Dispose@@", new CScriptRef(), 0);
    int callsBefore = g_disposeCalls;
    GC_CollectAll();
    EXPECT_EQ(g_disposeCalls, callsBefore);
    EXPECT_FALSE(Registered(quiet));
}

TEST_F(Collector, BarrierRemembersYoungTargetsOfOldOwners) {
    GCCollector& gc = GC_State();
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    ZQObjectBase* young = NewStruct();
    ZQObjectBase* loose = NewStruct();

    Link(old, "young", young);
    EXPECT_NE(young->flags & OBJECT_FLAG_REMEMBERED, 0);
    EXPECT_NE(GC_Generation(0).remembered->Find(young), nullptr);
    EXPECT_NE(old->flags & OBJECT_FLAG_REMEMBERED_MANY, 0);
    EXPECT_NE(GC_Generation(1).remembered->Find(old), nullptr) << "the owner, in every generation between";
    EXPECT_EQ(GC_Generation(1).remembered->Find(young), nullptr) << "the target, in its own generation only";

    // A young collection never scans the old owner, yet keeps what it holds.
    GC_FrameStep(0);
    EXPECT_TRUE(Registered(young));
    EXPECT_FALSE(Registered(loose));

    // An old target of a young owner needs nothing remembered.
    ZQObjectBase* owner = NewStruct();
    Link(global, "owner", owner);
    Link(owner, "old", old);
    EXPECT_EQ(GC_Generation(0).remembered->Find(old), nullptr);
}

TEST_F(Collector, BarrierGreysDuringMarkingAndNewObjectsSurvive) {
    GCCollector& gc = GC_State();
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    ZQObjectBase* young = NewStruct();   // reachable from nothing yet
    ZQObjectBase* white = NewStruct();   // reachable from nothing yet

    std::vector<ZQObjectBase*> slow = StartIncrementalCollection(global);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);

    // An old owner is not scanned by a young collection: its new young
    // target is greyed at once.
    Link(old, "young", young);
    EXPECT_NE(young->flags & OBJECT_FLAG_GREY, 0);

    // A young owner already marked is not scanned again.
    ZQObjectBase* black = nullptr;
    for (ZQObjectBase* candidate : slow) {
        if (candidate->markStamp == gc.collectionNumber) black = candidate;
    }
    ASSERT_NE(black, nullptr);
    Link(black, "white", white);
    EXPECT_NE(white->flags & OBJECT_FLAG_GREY, 0);

    // Born during the collection: never freed by it.
    ZQObjectBase* born = NewStruct();
    ZQObjectBase* bornChild = NewStruct();
    Link(born, "child", bornChild);

    FinishCollection();
    ASSERT_EQ(gc.state, GC_STATE_IDLE);
    EXPECT_TRUE(Registered(young));
    EXPECT_TRUE(Registered(white));
    EXPECT_TRUE(Registered(born));
    EXPECT_TRUE(Registered(bornChild));

    GC_CollectAll();
    EXPECT_TRUE(Registered(young));
    EXPECT_TRUE(Registered(white));
    EXPECT_FALSE(Registered(born));
    EXPECT_FALSE(Registered(bornChild));
}

ZQObjectBase* g_basePrototype = nullptr;
void FakeGetOwnProperty(ZQObjectBase*, RValue*, const char*) {}
void FakeDeleteProperty(ZQObjectBase*, RValue*, const char*, bool) {}
int32_t FakeDefineOwnProperty(ZQObjectBase*, const char*, RValue*, bool) { return 1; }

// An accessor takes its property hooks from the runtime entry table and
// barriers its base prototype: made during marking, the prototype, reachable
// from nothing else, is greyed and survives the collection.
TEST_F(Collector, AccessorTakesTheRuntimeHooksAndBarriersTheBasePrototype) {
    g_basePrototype = NewStruct();
    const RuntimeEntryHooks hooks = {
        .getOwnProperty = FakeGetOwnProperty,
        .deleteProperty = FakeDeleteProperty,
        .defineOwnProperty = FakeDefineOwnProperty,
        .basePrototype = [] { return g_basePrototype; },
        .methodPrototype = nullptr,
        .instancePrototype = nullptr,
    };
    Core_SetRuntimeHooks(&hooks);
    StartIncrementalCollection(global);
    ASSERT_EQ(GC_State().state, GC_STATE_MARKING);
    ZQObjectBase* property = Accessor_Create(nullptr, nullptr, nullptr);
    EXPECT_NE(g_basePrototype->flags & OBJECT_FLAG_GREY, 0);
    EXPECT_EQ(property->getOwnProperty, FakeGetOwnProperty);
    EXPECT_EQ(property->deleteProperty, FakeDeleteProperty);
    EXPECT_EQ(property->defineOwnProperty, FakeDefineOwnProperty);
    FinishCollection();
    EXPECT_TRUE(Registered(g_basePrototype));
    Core_SetRuntimeHooks(nullptr);
}

// A step weighs its marking by the entries it greys as well as the entries
// it takes: with no time left it stops after a few large arrays instead of
// marking dozens of them (thousands of objects each) before it looks at the
// clock (entry by entry it took 32 before its first look). Marking then
// goes on over later steps to the same result.
TEST_F(Collector, AMarkingStepOverLargeArraysStopsByTheWorkDone) {
    GCCollector& gc = GC_State();
    std::vector<ValueArray*> arrays;
    std::vector<ZQObjectBase*> items;
    for (int a = 0; a < 40; ++a) {
        std::vector<ZQObjectBase*> row;
        for (int i = 0; i < 500; ++i) row.push_back(NewStruct());
        arrays.push_back(LinkArray(global, Numbered("array", a).c_str(), row));
        items.insert(items.end(), row.begin(), row.end());
    }

    gc.targetFrameTime = 0;
    GC_MarkSweepStep(0, gc.frameCounter, false);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);
    int marked = 0;
    for (ValueArray* array : arrays) {
        if (array->owner->markStamp == gc.collectionNumber) ++marked;
    }
    EXPECT_LE(marked, 4) << "arrays marked before the step looked at the clock";

    FinishCollection();
    for (int i = 0; i < 100 && gc.state != GC_STATE_IDLE; ++i) GC_FrameStep(-1);
    ASSERT_EQ(gc.state, GC_STATE_IDLE);
    for (ValueArray* array : arrays) EXPECT_TRUE(Registered(array->owner));
    EXPECT_TRUE(std::all_of(items.begin(), items.end(), [](const ZQObjectBase* item) { return Registered(item); }));
}

TEST_F(Collector, AnObjectDeletedDirectlyLeavesTheCollectorsTables) {
    GCCollector& gc = GC_State();
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    ZQObjectBase* doomed = NewStruct();
    StartIncrementalCollection(global);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);
    Link(old, "doomed", doomed);
    ASSERT_NE(doomed->flags & OBJECT_FLAG_GREY, 0);
    Unlink(old, "doomed");

    int32_t live = LiveObjects();
    delete doomed;
    EXPECT_EQ(LiveObjects(), live - 1);
    EXPECT_EQ(GC_Generation(0).remembered->Find(doomed), nullptr);
    FinishCollection();
    EXPECT_EQ(gc.state, GC_STATE_IDLE);
}

TEST_F(Collector, AnObjectDeletedRightAfterAPausedMarkIsNotVisitedAgain) {
    GCCollector& gc = GC_State();
    std::vector<ZQObjectBase*> slow = StartIncrementalCollection(global);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);
    // The last entry the paused step marked: done, and no longer grey.
    size_t last = gc.markList.size();
    for (size_t i = 0; i < gc.markList.size(); ++i) {
        const ZQObjectBase* object = gc.markList[i].object;
        if (object != nullptr && object->markStamp == gc.collectionNumber &&
            (object->flags & OBJECT_FLAG_GREY) == 0)
            last = i;
    }
    ASSERT_LT(last, gc.markList.size());
    auto found = std::find(slow.begin(), slow.end(), gc.markList[last].object);
    ASSERT_NE(found, slow.end()) << "the step paused among the slow objects";
    Unlink(global, Numbered("slow", int(found - slow.begin())).c_str());
    delete *found;
    FinishCollection();
    EXPECT_EQ(gc.state, GC_STATE_IDLE);
}

TEST_F(Collector, DroppingAnOldStructWidensTheNextAutomaticCollection) {
    GCCollector& gc = GC_State();
    gc.allocationGeneration = 2;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    GC_FrameStep(0);
    ASSERT_EQ(gc.nextGeneration, 0);

    Unlink(global, "old");
    EXPECT_EQ(gc.droppedHint, 2);
    // The automatic collection may span several budgeted steps on a busy
    // machine; it is the one the hint chose until it ends.
    GC_FrameStep(-1);
    for (int i = 0; i < 1000 && gc.state != GC_STATE_IDLE; ++i) GC_FrameStep(-1);
    EXPECT_EQ(gc.lastCollectedGeneration, 3);
    EXPECT_EQ(gc.droppedHint, -1);
    EXPECT_FALSE(Registered(old));
    // A small collection sends the next one back to generation 0.
    EXPECT_EQ(gc.nextGeneration, 0);
}

TEST_F(Collector, CollectionOfGenerationTwoPromotesYoungSurvivorsAndTheirSets) {
    GCCollector& gc = GC_State();
    gc.allocationGeneration = 3;
    ZQObjectBase* old = NewStruct();
    gc.allocationGeneration = 0;
    Link(global, "old", old);
    std::vector<ZQObjectBase*> young;
    for (int i = 0; i < 40; ++i) {
        young.push_back(NewStruct());
        if (i % 2 == 0) Link(old, GCTest::Numbered("y", i).c_str(), young.back());
    }
    GC_FrameStep(2);
    for (int i = 0; i < 40; ++i) {
        if (i % 2 == 0) {
            ASSERT_TRUE(Registered(young[i]));
            EXPECT_EQ(young[i]->generation, 1) << "survivors two generations below move up";
            EXPECT_NE(GC_Generation(1).remembered->Find(young[i]), nullptr) << "with their remembered set";
            EXPECT_EQ(GC_Generation(0).remembered->Find(young[i]), nullptr);
        } else {
            EXPECT_FALSE(Registered(young[i]));
        }
    }
    // Compaction leaves the survivors' slots below every free slot it hands out next.
    ZQObjectBase* next = NewStruct();
    for (int i = 0; i < 40; i += 2) EXPECT_LT(young[i]->slot, next->slot);
}

struct CountedBody : CPhysicsObjectBase {
    static inline int deleted = 0;
    ~CountedBody() override { ++deleted; }
};

TEST_F(Collector, ObjectContainerKeepsEngineHeldObjects) {
    ZQObjectBase* held = NewStruct();
    ObjectContainer_Add(held);
    GC_CollectAll();
    EXPECT_TRUE(Registered(held));
    ObjectContainer_Remove(held);
    GC_CollectAll();
    EXPECT_FALSE(Registered(held));

    // Leaving the container deletes an instance's physics body.
    CountedBody::deleted = 0;
    auto* instance = new CInstance(1, 2, 100001, -1, false);
    EXPECT_EQ(instance->objectKind, OBJECT_KIND_INSTANCE);
    EXPECT_EQ(instance->objectIndex, 0);
    instance->physicsObject = new CountedBody;
    ObjectContainer_Add(instance);
    ObjectContainer_Remove(instance);
    EXPECT_EQ(CountedBody::deleted, 1);
    EXPECT_EQ(instance->physicsObject, nullptr);

    // A set left less than a quarter full shrinks.
    std::vector<ZQObjectBase*> many;
    for (int i = 0; i < 100; ++i) {
        many.push_back(NewStruct());
        ObjectContainer_Add(many.back());
    }
    int32_t grown = container->set.capacity;
    for (int i = 1; i < 100; ++i) ObjectContainer_Remove(many[i]);
    EXPECT_LT(container->set.capacity, grown);
    EXPECT_NE(container->set.Find(many[0]), nullptr);
}

TEST_F(Collector, RootInstancesAndOwningSequencesLiveWhileARoomIsCurrent) {
    // The collector only asks whether some room is current.
    alignas(8) static unsigned char roomStandIn[8];
    Room_Current = reinterpret_cast<CRoom*>(roomStandIn);
    Layer_ScriptInstance = new CInstance(0, 0, 1, 0, false);
    ZQObjectBase* sequence = NewStruct();
    Layer_ScriptInstance->owningSequence = sequence;
    GC_WriteBarrier(Layer_ScriptInstance, sequence);
    GC_CollectAll();
    EXPECT_TRUE(Registered(Layer_ScriptInstance));
    EXPECT_TRUE(Registered(sequence));

    Room_Current = nullptr;
    GC_CollectAll();
    EXPECT_FALSE(Registered(sequence));
    Layer_ScriptInstance = nullptr;
}

TEST_F(Collector, DisabledStepsDoNothingButGcCollectStillRuns) {
    GCCollector& gc = GC_State();
    RValue result{};
    RValue no{};
    RValue_InitReal(&no, 0);
    CallBuiltin("gc_enable", &result, {no});
    CallBuiltin("gc_is_enabled", &result);
    EXPECT_EQ(result.real, 0.0);

    // Disabled: no step, not even the end of a collection in progress.
    ZQObjectBase* garbage = NewStruct();
    int32_t frame = gc.frameCounter;
    GC_FrameStep(-1);
    EXPECT_TRUE(Registered(garbage));
    EXPECT_EQ(gc.frameCounter, frame);
    StartIncrementalCollection(global);
    ASSERT_EQ(gc.state, GC_STATE_MARKING);
    GC_FrameStep(-1);
    EXPECT_EQ(gc.state, GC_STATE_MARKING);

    // gc_collect asks for a whole collection of generations 0 to 3 at the
    // next step, which runs although collection is disabled.
    CallBuiltin("gc_collect", &result);
    GC_FrameStep(-1);
    EXPECT_EQ(gc.state, GC_STATE_IDLE);
    EXPECT_EQ(gc.lastCollectedGeneration, 3);
    EXPECT_FALSE(Registered(garbage));
    EXPECT_FALSE(gc.collectRequested);

    RValue yes{};
    RValue_InitReal(&yes, 1);
    CallBuiltin("gc_enable", &result, {yes});
    CallBuiltin("gc_is_enabled", &result);
    EXPECT_EQ(result.real, 1.0);
    RValue budget{};
    RValue_InitReal(&budget, 250);
    CallBuiltin("gc_target_frame_time", &result, {budget});
    CallBuiltin("gc_get_target_frame_time", &result, {budget});
    EXPECT_EQ(result.kind, VALUE_INT64);
    EXPECT_EQ(result.v64, 250);
}

TEST_F(Collector, StatsReportTheLastCollectionOnlyInTheFrameThatFinishedIt) {
    auto read = [](ZQObjectBase* stats, const char* name) { return stats->FindMemberByName(name)->real; };

    Link(global, "young", NewStruct());
    GC_FrameStep(0);
    RValue result{};
    CallBuiltin("gc_get_stats", &result);
    ASSERT_EQ(result.kind, VALUE_OBJECT);
    ZQObjectBase* stats = result.obj;
    Link(global, "stats", stats);
    EXPECT_GT(read(stats, "objects_touched"), 0);
    EXPECT_EQ(read(stats, "generation_collected"), 0);
    EXPECT_EQ(read(stats, "num_generations"), 5);
    EXPECT_EQ(read(stats, "gc_frame"), GC_State().frameCounter);
    const RValue* counts = stats->FindMemberByName("num_objects_in_generation");
    ASSERT_EQ(RValue_Kind(counts), VALUE_ARRAY);
    ASSERT_EQ(counts->arr->length, 5);
    double total = 0;
    for (int32_t g = 0; g < 5; ++g) total += counts->arr->items[g].real;
    EXPECT_EQ(total, LiveObjects() - 1) << "every registered object but the array made after counting";
    EXPECT_GE(counts->arr->items[4].real, 2) << "the global object and its container";

    GC_State().enabled = false;
    GC_FrameStep(-1);
    CallBuiltin("gc_get_stats", &result);
    for (const char* name : {"objects_touched", "objects_collected", "traversal_time"}) {
        EXPECT_EQ(read(result.obj, name), 0) << name;
    }
}

}  // namespace

}  // namespace gc_tests
