// The fixture of the sweep tests, with and without the collector's thread:
// collections of a fixed heap swept a few objects a step, compared with the
// one-step sweep, and helpers for weak references and counted releases.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/core/gc_test_support.h"

// A struct that counts its releases (on either thread; read after the
// thread is idle).
struct SweepCounted : ZQObjectBase {
    static inline int released = 0;

    SweepCounted() : ZQObjectBase(0, static_cast<int32_t>(VALUE_UNSET)) {
        objectKind = OBJECT_KIND_CONTAINER;
        GC_RegisterObject(this);
    }
    void Free(bool keepSmallMap) override {
        ++released;
        ZQObjectBase::Free(keepSmallMap);
        delete this;
    }
    void FreeDeferred(bool keepSmallMap, DecrefQueue* queue) override {
        ++released;
        ZQObjectBase::FreeDeferred(keepSmallMap, queue);
        delete this;
    }
};

// A weak reference to target, held by owner under name.
inline CWeakRef* SweepWeakTo(ZQObjectBase* owner, const char* name, ZQObjectBase* target) {
    auto* weak = new CWeakRef();
    weak->SetTarget(target);
    target->AddWeakRef(weak);
    owner->AddObjectByName(name, weak, 0);
    return weak;
}

// What a script reads through the weak reference's "ref" member.
inline ZQObjectBase* SweepReadWeak(CWeakRef* weak) {
    RValue result{};
    RValue_InitUndefined(&result);
    WeakRef_GetRef(reinterpret_cast<CInstance*>(weak), nullptr, &result, 0, nullptr);
    ZQObjectBase* target = RValue_Kind(&result) == VALUE_OBJECT ? result.obj : nullptr;
    RValue_Free(&result);
    return target;
}

class Sweeping : public GCTest {
protected:
    void TearDown() override {
        GCCollector& gc = GC_State();
        gc.sweepObjectsPerStep = 0;
        gc.compactSlotsPerStep = 0;
        gc.freeObjectsPerStep = 0;
        GCTest::TearDown();
    }

    // Starts an unforced collection of generation g with a large time
    // budget and at most limit objects swept per step, and steps it until it
    // sweeps with its cursor past slot (or until it ends).
    static void SweepUpTo(int32_t g, int32_t limit, int32_t slot) {
        GCCollector& gc = GC_State();
        gc.targetFrameTime = 1000000;
        gc.sweepObjectsPerStep = limit;
        gc.nextGeneration = g;
        gc.droppedHint = -1;
        for (int i = 0; i < 100000; ++i) {
            GC_FrameStep(-1);
            if (gc.state != GC_STATE_SWEEPING && gc.state != GC_STATE_MARKING) return;
            if (gc.state == GC_STATE_SWEEPING && gc.sweepSlot > slot) return;
        }
    }

    // Runs steps until the collection in progress ends; answers their number.
    static int Finish() {
        int steps = 0;
        while (GC_State().state != GC_STATE_IDLE && steps < 100000) {
            GC_FrameStep(-1);
            ++steps;
        }
        return steps;
    }

    // How a collection left the heap that MakeHeap built.
    struct Result {
        std::vector<bool> registered;  // by the order objects were made
        std::vector<int32_t> offsets;  // survivors' slots less the lowest one
        std::vector<int32_t> generations;
        int32_t freed = 0;             // the collected generation's freed count
        int released = 0;              // Counted objects released
        bool weakToDeadCleared = false;
        bool weakToLiveKept = false;
        int sweepingSteps = 0;         // steps that ended with the sweep in progress
        bool operator==(const Result& other) const {
            return registered == other.registered && offsets == other.offsets &&
                   generations == other.generations && freed == other.freed && released == other.released &&
                   weakToDeadCleared == other.weakToDeadCleared && weakToLiveKept == other.weakToLiveKept;
        }
    };

    // A heap below an object of generation 3: objects of generations 0 to
    // 2 (every fifth one counts its releases), every fourth one garbage,
    // some garbage holding live objects, the others linked from the old
    // object or from each other, and weak references to a dead and a live
    // one. Collects it with generation g at most limit objects swept per
    // step, without the thread or with it (then the dead go to the thread
    // a few at a time).
    Result CollectHeap(int32_t g, int32_t limit) {
        GCCollector& gc = GC_State();
        GC_CollectAll();
        SweepCounted::released = 0;
        gc.allocationGeneration = 3;
        ZQObjectBase* old = NewStruct();
        gc.allocationGeneration = 0;
        Link(global, "old", old);
        std::vector<ZQObjectBase*> made;
        ZQObjectBase* previous = nullptr;
        for (int i = 0; i < 160; ++i) {
            gc.allocationGeneration = i % 3;
            ZQObjectBase* object = i % 5 == 0 ? new SweepCounted() : NewStruct();
            gc.allocationGeneration = 0;
            made.push_back(object);
            if (i % 4 == 3) {
                if (i % 8 == 7) Link(object, "holds", made[static_cast<size_t>(i) - 2]);
                continue;
            }
            if (i % 2 == 0 || previous == nullptr) {
                Link(old, Numbered("y", i).c_str(), object);
            } else {
                Link(previous, "next", object);
            }
            previous = object;
        }
        CWeakRef* toDead = SweepWeakTo(global, "toDead", made[3]);
        CWeakRef* toLive = SweepWeakTo(global, "toLive", made[10]);

        gc.targetFrameTime = 1000000;
        gc.sweepObjectsPerStep = limit;
        gc.nextGeneration = g;
        gc.droppedHint = -1;
        Result result;
        for (int steps = 0; steps < 100000; ++steps) {
            GC_FrameStep(-1);
            if (gc.state == GC_STATE_SWEEPING) ++result.sweepingSteps;
            if (gc.state == GC_STATE_IDLE) break;
        }
        gc.sweepObjectsPerStep = 0;
        GC_WaitForThread();
        if (GC_ThreadRunning()) GC_DrainDecrefList();

        // Released counted objects are deleted: the table is asked, not them.
        const GCSlotTable& slots = GC_Slots();
        const std::unordered_set<const ZQObjectBase*> table(slots.objects, slots.objects + slots.capacity);
        int32_t lowest = INT32_MAX;
        for (ZQObjectBase* object : made) {
            result.registered.push_back(table.count(object) != 0);
            if (result.registered.back()) lowest = std::min(lowest, object->slot);
        }
        for (size_t i = 0; i < made.size(); ++i) {
            ZQObjectBase* object = made[i];
            if (!result.registered[i]) continue;
            result.offsets.push_back(object->slot - lowest);
            result.generations.push_back(object->generation);
        }
        result.freed = GC_Generation(g).freed;
        result.released = SweepCounted::released;
        result.weakToDeadCleared = toDead->target == nullptr && SweepReadWeak(toDead) == nullptr;
        result.weakToLiveKept = toLive->target == made[10] && SweepReadWeak(toLive) == made[10];
        Unlink(global, "old");
        Unlink(global, "toDead");
        Unlink(global, "toLive");
        GC_CollectAll();
        return result;
    }

    // A table of step limits down to one object a step: each ends with the
    // heap, the counts and the weak references of the one-step sweep.
    void StepLimitsEndWithTheHeapOfOne() {
        for (int32_t g : {0, 2}) {
            SCOPED_TRACE("generation " + std::to_string(g));
            const Result single = CollectHeap(g, 0);
            EXPECT_EQ(single.sweepingSteps, 0);
            EXPECT_TRUE(single.weakToDeadCleared);
            EXPECT_TRUE(single.weakToLiveKept);
            EXPECT_GT(single.freed, 0);
            EXPECT_GT(single.released, 0);
            for (int32_t limit : {1, 2, 3, 7, 31, 100}) {
                SCOPED_TRACE("at most " + std::to_string(limit) + " objects a step");
                const Result stepped = CollectHeap(g, limit);
                EXPECT_GT(stepped.sweepingSteps, 0);
                EXPECT_TRUE(stepped == single);
            }
        }
    }
};

// The fixture of the marking tests: collections whose marking greys a few
// values a step, so that the scan of one array, struct or object set spans
// steps, and whose promotion of the remembered sets moves a few entries a
// step, compared with the collection done in one step.
class MarkingOverSteps : public Sweeping {
protected:
    void TearDown() override {
        GCCollector& gc = GC_State();
        gc.markWorkPerStep = 0;
        gc.promoteEntriesPerStep = 0;
        Sweeping::TearDown();
    }

    // An array value of the given elements, owned by nobody yet.
    static ValueArray* NewArray(const std::vector<RValue>& elements) {
        RValue view{};
        view.kind = VALUE_ARRAY;
        view.arr = ValueArray_Create();
        for (size_t i = 0; i < elements.size(); ++i) {
            Array_SetElementNoCopy(&view, &elements[i], nullptr, static_cast<int32_t>(i));
        }
        return view.arr;
    }

    static RValue ObjectValue(ZQObjectBase* object) {
        RValue value{};
        RValue_InitObject(&value, object);
        return value;
    }

    static RValue ArrayValue(ValueArray* array) {
        RValue value{};
        value.kind = VALUE_ARRAY;
        value.arr = array;
        return value;
    }

    static RValue RealValue(double real) {
        RValue value{};
        RValue_InitReal(&value, real);
        return value;
    }

    // owner.name = the array.
    static void LinkArrayValue(ZQObjectBase* owner, const char* name, ValueArray* array) {
        RValue value = ArrayValue(array);
        owner->AddRValueByName(name, &value, 0);
    }

    // array[index] = value, with the write barrier (the array its owner).
    static void Store(ValueArray* array, int32_t index, const RValue& value) {
        RValue view = ArrayValue(array);
        Array_SetElementNoCopy(&view, &value, nullptr, index);
    }

    // True while values of a container marked in this collection wait for
    // later marking work.
    static bool ScanInProgress() {
        const GCCollector& gc = GC_State();
        return gc.state == GC_STATE_MARKING && gc.scanRestStart < gc.scanRest.size();
    }

    // Starts an unforced collection of generation 0 that marks at most
    // limit units of work a step and steps it until the object is marked
    // with values of some container left for later (or the marking ends).
    static void MarkUntilScanned(const ZQObjectBase* object, int32_t limit) {
        GCCollector& gc = GC_State();
        gc.targetFrameTime = 1000000;
        gc.markWorkPerStep = limit;
        gc.nextGeneration = 0;
        gc.droppedHint = -1;
        for (int i = 0; i < 100000; ++i) {
            GC_FrameStep(-1);
            if (gc.state != GC_STATE_MARKING) return;
            if (object->markStamp == gc.collectionNumber && ScanInProgress()) return;
        }
    }

    // How a collection left the heap CollectLargeHeap builds.
    struct LargeResult {
        Result heap;
        std::vector<std::vector<int>> remembered;  // by generation: indices of made objects in its set
        int splitSteps = 0;      // steps that ended with a container's values left for later
        int promotingSteps = 0;  // steps that ended with the promotion of the sets in progress
        bool operator==(const LargeResult& other) const {
            return heap == other.heap && remembered == other.remembered;
        }
    };

    // A heap of large containers below an object of generation 3: a struct
    // of 48 members, arrays of 60 elements (structs, reals, strings and
    // nested arrays), one of them garbage and one holding the only
    // reference to its last structs, 20 structs kept by the object
    // container, garbage among them, and weak references to a dead and a
    // live struct. Objects are of generations 0 to 2. Collected with
    // generation g at most limit units of marking work and limit promoted
    // entries a step (0: as the large budget allows).
    LargeResult CollectLargeHeap(int32_t g, int32_t limit) {
        GCCollector& gc = GC_State();
        GC_CollectAll();
        SweepCounted::released = 0;
        std::vector<ZQObjectBase*> made;
        int counter = 0;
        auto make = [&]() {
            gc.allocationGeneration = counter % 3;
            ZQObjectBase* object = counter % 5 == 0 ? new SweepCounted() : NewStruct();
            gc.allocationGeneration = 0;
            ++counter;
            made.push_back(object);
            return object;
        };
        gc.allocationGeneration = 3;
        ZQObjectBase* old = NewStruct();
        gc.allocationGeneration = 0;
        Link(global, "old", old);
        ZQObjectBase* big = make();
        Link(old, "big", big);
        for (int m = 0; m < 48; ++m) {
            if (m % 3 == 1) {
                big->AddRealByName(Numbered("real", m).c_str(), m, 0);
                continue;
            }
            Link(big, Numbered("member", m).c_str(), make());
            if (m % 8 == 0) make();  // garbage
        }
        std::vector<ValueArray*> arrays;
        for (int a = 0; a < 6; ++a) {
            std::vector<RValue> elements;
            for (int e = 0; e < 60; ++e) {
                switch (e % 4) {
                case 0:
                    elements.push_back(ObjectValue(make()));
                    break;
                case 1:
                    elements.push_back(RealValue(e));
                    break;
                case 2:
                    if (e % 8 == 2) make();  // garbage
                    elements.push_back(RealValue(-e));
                    break;
                default:
                    if (e % 12 == 3) {
                        ValueArray* nested = NewArray({ObjectValue(make()), RealValue(1), ObjectValue(make())});
                        made.push_back(nested->owner);
                        elements.push_back(ArrayValue(nested));
                    } else {
                        elements.push_back(RealValue(0.5));
                    }
                    break;
                }
            }
            ValueArray* array = NewArray(elements);
            made.push_back(array->owner);
            arrays.push_back(array);
            if (a < 4) LinkArrayValue(big, Numbered("array", a).c_str(), array);
            if (a == 5) LinkArrayValue(old, "tail", array);
        }
        std::vector<ZQObjectBase*> kept;
        for (int k = 0; k < 20; ++k) {
            kept.push_back(make());
            ObjectContainer_Add(kept.back());
            if (k % 4 == 0) make();  // garbage
        }
        // Garbage of generation 0, dead to every collection.
        ZQObjectBase* deadTarget = NewStruct();
        made.push_back(deadTarget);
        ZQObjectBase* liveTarget = arrays[5]->items[56].obj;
        CWeakRef* toDead = SweepWeakTo(global, "toDead", deadTarget);
        CWeakRef* toLive = SweepWeakTo(global, "toLive", liveTarget);

        gc.targetFrameTime = 1000000;
        gc.markWorkPerStep = limit;
        gc.promoteEntriesPerStep = limit;
        gc.nextGeneration = g;
        gc.droppedHint = -1;
        LargeResult result;
        for (int steps = 0; steps < 200000; ++steps) {
            GC_FrameStep(-1);
            if (ScanInProgress()) ++result.splitSteps;
            if (gc.promoteSource != nullptr) ++result.promotingSteps;
            if (gc.state == GC_STATE_IDLE) break;
        }
        gc.markWorkPerStep = 0;
        gc.promoteEntriesPerStep = 0;
        GC_WaitForThread();
        if (GC_ThreadRunning()) GC_DrainDecrefList();

        const GCSlotTable& slots = GC_Slots();
        const std::unordered_set<const ZQObjectBase*> table(slots.objects, slots.objects + slots.capacity);
        int32_t lowest = INT32_MAX;
        std::vector<bool> live;
        for (ZQObjectBase* object : made) {
            live.push_back(table.count(object) != 0);
            if (live.back()) lowest = std::min(lowest, object->slot);
        }
        result.heap.registered = live;
        for (size_t i = 0; i < made.size(); ++i) {
            if (!live[i]) continue;
            result.heap.offsets.push_back(made[i]->slot - lowest);
            result.heap.generations.push_back(made[i]->generation);
        }
        result.remembered.resize(GC_GENERATION_COUNT);
        for (int32_t k = 0; k < GC_GENERATION_COUNT; ++k) {
            for (size_t i = 0; i < made.size(); ++i) {
                if (live[i] && GC_IsRemembered(k, made[i])) result.remembered[static_cast<size_t>(k)].push_back(static_cast<int>(i));
            }
            if (GC_IsRemembered(k, old)) result.remembered[static_cast<size_t>(k)].push_back(-1);
        }
        result.heap.freed = GC_Generation(g).freed;
        result.heap.released = SweepCounted::released;
        result.heap.weakToDeadCleared = toDead->target == nullptr && SweepReadWeak(toDead) == nullptr;
        result.heap.weakToLiveKept = toLive->target == liveTarget && SweepReadWeak(toLive) == liveTarget;
        for (ZQObjectBase* object : kept) ObjectContainer_Remove(object);
        Unlink(global, "old");
        Unlink(global, "toDead");
        Unlink(global, "toLive");
        GC_CollectAll();
        return result;
    }

    // A table of step limits down to one unit of work a step: each ends
    // with the heap, the counts, the weak references and the remembered
    // sets of the collection marked and promoted in one step.
    void LimitsEndWithTheHeapOfOne() {
        for (int32_t g : {0, 2, 3}) {
            SCOPED_TRACE("generation " + std::to_string(g));
            const LargeResult single = CollectLargeHeap(g, 0);
            EXPECT_EQ(single.splitSteps, 0);
            EXPECT_TRUE(single.heap.weakToDeadCleared);
            EXPECT_TRUE(single.heap.weakToLiveKept);
            EXPECT_GT(single.heap.freed, 0);
            EXPECT_GT(single.heap.released, 0);
            for (int32_t limit : {1, 2, 3, 7, 31, 100}) {
                SCOPED_TRACE("at most " + std::to_string(limit) + " a step");
                const LargeResult stepped = CollectLargeHeap(g, limit);
                if (limit <= 7) {
                    EXPECT_GT(stepped.splitSteps, 0);
                }
                if (g >= 2 && limit <= 3) {
                    EXPECT_GT(stepped.promotingSteps, 0);
                }
                EXPECT_TRUE(stepped == single);
            }
        }
    }
};
