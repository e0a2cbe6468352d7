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
