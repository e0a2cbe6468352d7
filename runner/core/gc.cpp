// The collector's state and its main-thread interface: the write barrier and
// dropped-reference hints, greying, the OwnerStack, the object container,
// the per-frame step with its choice of generation, and the whole-heap
// collection, reset and shutdown.
#include "runner/core/gc.h"

#include <atomic>

#include "runner/core/gc_thread.h"
#include "runner/core/instance.h"
#include "runner/core/main_thread.h"

namespace {

GCCollector g_collector;
GCDroppedReferenceHook g_droppedHook = nullptr;
ZQObjectBase* g_globalObject = nullptr;
GCObjectContainer* g_container = nullptr;
std::vector<ZQObjectBase*> g_ownerStack;

GCRunnerHooks g_runnerHooks{};
// Read by the collector's thread.
std::atomic<double (*)()> g_frameRateHook{nullptr};

bool IsNew(const ZQObjectBase* object, uint32_t number) { return object->birthStamp == number; }

// Greying test shared by the barrier's two steps: not new, not yet marked and
// not older than the collected generation.
bool NeedsGrey(const ZQObjectBase* target, const GCCollector& gc) {
    return !IsNew(target, gc.collectionNumber) && target->markStamp < gc.collectionNumber &&
           target->generation <= gc.collectedGeneration;
}

// Shrinks a remembered set that holds far fewer entries than its capacity.
void ShrinkRemembered(ObjectHashSet* set) {
    if (set->capacity > 16 && set->capacity > 16 * set->count) {
        set->Rebuild(ObjectHashSet_ShrunkCapacity(set->count, 16));
    }
}

// The next generation after a finished collection of generation g.
int32_t ChooseNextGeneration(int32_t g) {
    GCGeneration& record = GC_Generation(g);
    if (record.marked <= 200 && record.collectionTime <= 500) return 0;

    bool older = false;
    int32_t referenceLive = record.referenceMarked - record.referenceFreed;
    double growth = referenceLive > 0 ? static_cast<double>(record.marked - record.freed) / referenceLive : 0.0;
    if (growth > 2.0) older = true;
    if (!older && g < 3 && record.marked > 0) {
        if (record.referenceRatio == 0.0f) {
            older = true;
        } else if (record.referenceRatio > 0.0f) {
            double freedRatio = static_cast<double>(record.freed) / record.marked;
            record.referenceRatio *= 1.1f;
            if (freedRatio < 4.0 && freedRatio / record.referenceRatio < 0.5) older = true;
        }
    }
    if (!older && (g == 1 || g == 2)) {
        int64_t younger = GC_Generation(g - 1).collectionTime;
        if (younger > 0 && static_cast<double>(record.collectionTime) / static_cast<double>(younger) > 2.0) {
            older = true;
        }
    }
    if (!older) return 0;
    if (g + 1 >= 4) {
        GC_Generation(3).referenceMarked = GC_Generation(3).marked;
        return 3;
    }
    return g + 1;
}

// Runs one step of a collection of generation g (state 0: a new one) and
// applies its outcome to the frame counter and the next generation.
void StepAndFinish(int32_t g, bool forced) {
    GCCollector& gc = g_collector;
    GC_MarkSweepStep(g, gc.frameCounter, forced);
    if (gc.state == GC_STATE_MARKING || gc.state == GC_STATE_SWEEPING || gc.state == GC_STATE_FREEING ||
        gc.state == GC_STATE_COMPACTING) {
        return;
    }
    if (gc.state == GC_STATE_DISPOSED) {
        gc.lastCollectedGeneration = gc.collectedGeneration;
        gc.state = GC_STATE_IDLE;
        ++gc.frameCounter;
        return;
    }
    gc.lastCollectedGeneration = g;
    gc.nextGeneration = ChooseNextGeneration(g);
    ++gc.frameCounter;
}

// Chooses the generation of a new collection and shrinks the remembered
// sets below it.
int32_t StartGeneration(int32_t requested) {
    GCCollector& gc = g_collector;
    int32_t g;
    if (requested >= 0) {
        g = requested;
        gc.nextGeneration = g;
    } else {
        g = gc.nextGeneration;
        int32_t hinted = gc.droppedHint + 1 < 3 ? gc.droppedHint + 1 : 3;
        if (hinted > g) g = hinted;
        gc.droppedHint = -1;
    }
    for (int32_t k = 0; k < g; ++k) ShrinkRemembered(GC_Generation(k).remembered);
    return g;
}

// Waits for the collector's thread and completes its last pass.
void SettleThread() {
    if (!GC_ThreadRunning()) return;
    GC_WaitForThread();
    GC_DrainDecrefList();
}

}  // namespace

GCCollector& GC_State() { return g_collector; }

void GC_SetRunnerHooks(const GCRunnerHooks* hooks) {
    g_runnerHooks = hooks != nullptr ? *hooks : GCRunnerHooks{};
    g_frameRateHook.store(g_runnerHooks.frameRate, std::memory_order_release);
}

const GCRunnerHooks& GC_RunnerHooks() { return g_runnerHooks; }

bool GC_RunnerIsRunning() { return g_runnerHooks.isRunning != nullptr && g_runnerHooks.isRunning(); }

double GC_FrameRate() {
    double (*hook)() = g_frameRateHook.load(std::memory_order_acquire);
    return hook != nullptr ? hook() : 30.0;
}

void GC_CompleteSweep() {
    const int32_t state = g_collector.state;
    if (state == GC_STATE_SWEEPING || state == GC_STATE_FREEING || state == GC_STATE_COMPACTING) {
        StepAndFinish(g_collector.collectedGeneration, true);
    }
}

void GC_WriteBarrier(ZQObjectBase* owner, ZQObjectBase* target) {
    Thread_AssertMain("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (owner == nullptr || target == nullptr) return;
    GCCollector& gc = g_collector;
    // Until the sweep ends, an object the barrier finds unmarked may still
    // be reached: a weak reference read hands out objects that marking did
    // not reach.
    bool marking = gc.state == GC_STATE_MARKING || gc.state == GC_STATE_SWEEPING;
    bool greyed = false;
    // A marked (or new) owner is not scanned again in this collection.
    if (marking && NeedsGrey(target, gc) &&
        (owner->markStamp == gc.collectionNumber || IsNew(owner, gc.collectionNumber))) {
        GC_MarkObject(target, false, owner);
        greyed = true;
    }
    const bool compacting = gc.state == GC_STATE_COMPACTING;
    const int32_t targetGeneration = compacting ? GC_ObjectGeneration(target) : target->generation;
    const int32_t ownerGeneration = compacting ? GC_ObjectGeneration(owner) : owner->generation;
    if (targetGeneration >= ownerGeneration) return;

    target->flags |= OBJECT_FLAG_REMEMBERED;
    GC_Generation(targetGeneration).AddRemembered(target);
    // A young collection does not scan the older owner at all.
    if (marking && !greyed && NeedsGrey(target, gc)) GC_MarkObject(target, false, owner);
    for (int32_t k = targetGeneration + 1; k < ownerGeneration; ++k) {
        owner->flags |= OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_REMEMBERED_MANY;
        GC_Generation(k).AddRemembered(owner);
    }
}

void GC_NoteDroppedReference(ZQObjectBase* object) {
    if (object == nullptr) return;
    const int32_t generation = GC_ObjectGeneration(object);
    if (generation > g_collector.droppedHint) g_collector.droppedHint = generation;
    if (g_droppedHook != nullptr) g_droppedHook(object);
}

void GC_SetDroppedReferenceHook(GCDroppedReferenceHook hook) { g_droppedHook = hook; }

void GC_MarkObject(ZQObjectBase* object, bool force, ZQObjectBase* owner) {
    GCCollector& gc = g_collector;
    if ((object->flags & OBJECT_FLAG_GREY) != 0 || object->markStamp == gc.collectionNumber) return;
    if (!force && object->generation > gc.markingGeneration) return;
    object->flags |= OBJECT_FLAG_GREY;
    gc.markList.push_back(GCMarkEntry{object, force});
}

// The sweep's list of the dead holds slots, so an object deleted directly
// leaves it with its slot.
void GC_ForgetObject(ZQObjectBase* object) {
    if ((object->flags & OBJECT_FLAG_REMEMBERED) != 0) GC_RemoveFromRememberedSets(object);
    if ((object->flags & OBJECT_FLAG_GREY) != 0) {
        for (GCMarkEntry& entry : g_collector.markList) {
            if (entry.object == object) entry.object = nullptr;
        }
    }
    GC_Slots().Release(object);
}

ZQObjectBase* GC_ValueObject(const RValue* value) {
    switch (RValue_Kind(value)) {
    case VALUE_ARRAY:
        return value->arr != nullptr ? value->arr->owner : nullptr;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        return value->obj;
    default:
        return nullptr;
    }
}

void GC_MarkValue(const RValue* value, ZQObjectBase* owner) {
    if (ZQObjectBase* object = GC_ValueObject(value)) GC_MarkObject(object, false, owner);
}

void GC_MarkValueUnowned(const RValue* value) { GC_MarkValue(value, nullptr); }

ZQObjectBase* GC_GlobalObject() { return g_globalObject; }

void GC_SetGlobalObject(ZQObjectBase* object) { g_globalObject = object; }

GCObjectContainer* GC_ObjectContainer() { return g_container; }

void GC_SetObjectContainer(GCObjectContainer* container) { g_container = container; }

void ObjectContainer_Add(ZQObjectBase* object) {
    if (g_container == nullptr || object == nullptr) return;
    g_container->set.Insert(object, object);
    GC_WriteBarrier(g_container, object);
}

ObjectContainerHold::ObjectContainerHold(ZQObjectBase* object) {
    if (g_container == nullptr || object == nullptr || g_container->set.Find(object) != nullptr) return;
    ObjectContainer_Add(object);
    added_ = object;
}

ObjectContainerHold::~ObjectContainerHold() {
    if (added_ != nullptr) ObjectContainer_Remove(added_);
}

void ObjectContainer_Remove(ZQObjectBase* object) {
    if (object == nullptr) return;
    if (object->objectKind == OBJECT_KIND_INSTANCE) {
        auto* instance = static_cast<CInstance*>(object);
        delete instance->physicsObject;
        instance->physicsObject = nullptr;
    }
    if (g_container == nullptr) return;
    ObjectHashSet& set = g_container->set;
    set.Remove(object);
    if (set.count * 4 < set.capacity) {
        int32_t capacity = ObjectHashSet_ShrunkCapacity(set.count, 8);
        if (capacity <= set.capacity) set.Rebuild(capacity);
    }
}

void OwnerStack_Push(ZQObjectBase* object) { g_ownerStack.push_back(object); }

void OwnerStack_Pop(int32_t n) {
    if (n <= 0) return;
    size_t count = g_ownerStack.size();
    g_ownerStack.resize(static_cast<size_t>(n) >= count ? 0 : count - static_cast<size_t>(n));
}

ZQObjectBase* OwnerStack_Top() { return g_ownerStack.empty() ? nullptr : g_ownerStack.back(); }

int32_t OwnerStack_Depth() { return static_cast<int32_t>(g_ownerStack.size()); }

void GC_FrameStep(int32_t generation) {
    GCCollector& gc = g_collector;
    gc.stepFinishedThisFrame = false;
    if (!gc.enabled && !gc.collectRequested) return;
    ++gc.frameSteps;

    bool requested = gc.collectRequested;
    bool forced = requested || generation >= 0;
    if (forced) {
        // A collection sweeping, releasing its dead or compacting ends
        // first; one still marking starts again.
        GC_CompleteSweep();
        gc.state = GC_STATE_IDLE;
    }
    gc.collectRequested = false;
    // gc_collect asks for generations 0 to 3.
    if (requested && generation < 0) generation = 3;

    int32_t g = gc.state == GC_STATE_IDLE ? StartGeneration(generation) : gc.collectedGeneration;
    StepAndFinish(g, forced);
}

void GC_CollectAll() {
    if (g_runnerHooks.isHeadless != nullptr && g_runnerHooks.isHeadless()) return;
    GCCollector& gc = g_collector;
    GC_CompleteSweep();
    gc.state = GC_STATE_IDLE;
    StepAndFinish(StartGeneration(GC_GENERATION_COUNT - 1), true);
    // Array owners handed over by earlier passes are deleted by one more pass.
    if (GC_ThreadRunning()) {
        SettleThread();
        if (GC_ArraysWaiting()) {
            GC_PublishWork();
            SettleThread();
        }
    }
}

int32_t GCArrayThing_LiveCount() {
    const GCSlotTable& slots = GC_Slots();
    int32_t count = 0;
    for (int32_t i = 0; i < slots.capacity; ++i) {
        if (slots.objects[i] != nullptr && slots.objects[i]->objectKind == OBJECT_KIND_ARRAY) ++count;
    }
    return count;
}

int32_t GCArrayThing_FreeAll() {
    int32_t before = GCArrayThing_LiveCount();
    GC_CollectAll();
    return before - GCArrayThing_LiveCount();
}

void GC_Reset() {
    GC_CompleteSweep();
    SettleThread();
    GCCollector& gc = g_collector;
    gc.nextGeneration = 0;
    gc.frameCounter = 0;
    // The pace of marking is measured afresh by the next run: a run whose
    // load registered hundreds of thousands of objects would otherwise hand
    // the next one a work quota so large that none of its marking steps
    // kept to their time budget.
    gc.workQuotaAverage = 0;
    gc.previousUsedCount = -1;
    gc.stepTime = -1;
    gc.stepStartOffset = -1;
    for (int32_t g = 0; g < GC_GENERATION_COUNT; ++g) GC_Generation(g).Reset();
}

void GC_Shutdown() {
    GC_CompleteSweep();
    SettleThread();
    if (g_globalObject != nullptr) {
        for (int32_t g = 0; g <= g_globalObject->generation && g < GC_GENERATION_COUNT; ++g) {
            GC_Generation(g).RemoveObject(g_globalObject);
        }
    }
    g_globalObject = nullptr;
    g_container = nullptr;
}

GCFigures GC_GetFigures() {
    GCFigures figures;
    const GCCollector& gc = GC_State();
    const bool finished = gc.stepFinishedThisFrame && gc.lastCollectedGeneration >= 0 &&
                          gc.lastCollectedGeneration < GC_GENERATION_COUNT;
    if (finished) {
        const GCGeneration& last = GC_Generation(gc.lastCollectedGeneration);
        figures.objectsTouched = last.marked;
        figures.objectsCollected = last.freed;
        figures.traversalTime = last.collectionTime;
    }
    figures.collectionTime = GC_ThreadPassTime();
    figures.gcFrame = gc.frameCounter;
    figures.generationCollected = gc.lastCollectedGeneration;
    const GCSlotTable& slots = GC_Slots();
    for (int32_t i = 0; i < slots.capacity; ++i) {
        if (slots.objects[i] != nullptr) ++figures.liveObjects[GC_ObjectGeneration(slots.objects[i])];
    }
    return figures;
}
