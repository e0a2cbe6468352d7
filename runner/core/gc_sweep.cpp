// One step of a collection: start, budgeted incremental marking, the sweep
// with its dispose pass, the release of dead objects, promotion of the
// remembered sets, slot compaction and the generation statistics.
#include <algorithm>
#include <bit>
#include <climits>

#include "runner/core/gc.h"
#include "runner/core/gc_thread.h"
#include "runner/core/instance.h"
#include "runner/core/platform.h"
#include "runner/core/room.h"

namespace {

// Slots of the objects found dead by the sweep, in slot order. Slots, not
// objects: an object deleted directly meanwhile leaves its slot empty, or
// to a new object, and the entry then reaches nothing.
std::vector<int32_t> g_dead;
// The slots among them whose objects have a dispose method to call.
std::vector<int32_t> g_disposable;

// Dead objects ahead of the one released whose memory is fetched early.
constexpr size_t kReleasePrefetchAhead = 8;

// Sweep words between two looks at the clock.
constexpr int32_t kSweepWordsBetweenChecks = 32;

bool IsNew(const ZQObjectBase* object, uint32_t number) { return object->birthStamp == number; }

bool LiveBit(const GCCollector& gc, int32_t slot) {
    return static_cast<size_t>(slot >> 5) < gc.liveBits.size() && (gc.liveBits[slot >> 5] >> (slot & 31) & 1u) != 0;
}

// The object in a slot of the dead list while it is still one of this
// collection's dead: there, not made during the collection, of generation
// 0 to g, and not marked after the sweep passed it. Null otherwise.
ZQObjectBase* StillDead(const GCCollector& gc, int32_t g, int32_t slot) {
    ZQObjectBase* object = GC_Slots().objects[slot];
    if (object == nullptr || IsNew(object, gc.collectionNumber) || object->generation > g || LiveBit(gc, slot)) {
        return nullptr;
    }
    return object;
}

// StillDead for the release, which takes each entry once: an object marked
// after the sweep passed it is counted among the sweep's live.
ZQObjectBase* TakeDead(GCCollector& gc, int32_t g, int32_t slot) {
    ZQObjectBase* object = StillDead(gc, g, slot);
    if (object == nullptr && LiveBit(gc, slot)) {
        const ZQObjectBase* marked = GC_Slots().objects[slot];
        if (marked != nullptr && !IsNew(marked, gc.collectionNumber)) ++gc.sweepLive;
    }
    return object;
}

void AppendForced(GCCollector& gc, ZQObjectBase* object) {
    object->flags |= OBJECT_FLAG_GREY;
    gc.markList.push_back(GCMarkEntry{object, true});
}

// Clears the grey bit of every entry not yet processed and empties the list.
void EndMarkList(GCCollector& gc) {
    for (size_t i = static_cast<size_t>(gc.markStart); i < gc.markList.size(); ++i) {
        if (gc.markList[i].object != nullptr) gc.markList[i].object->flags &= ~OBJECT_FLAG_GREY;
    }
    gc.markList.clear();
    gc.markStart = 0;
    GC_DropDeferredValues();
}

void StartCollection(GCCollector& gc, int32_t g) {
    ++gc.collectionNumber;
    gc.collectedGeneration = g;
    gc.markingGeneration = g;
    GCGeneration& record = GC_Generation(g);
    record.previousCollectionTime = record.collectionTime;
    record.collectionTime = 0;

    int32_t lowest = INT32_MAX;
    int32_t highest = -1;
    for (int32_t k = 0; k <= g; ++k) {
        lowest = std::min(lowest, GC_Generation(k).lowestSlot);
        highest = std::max(highest, GC_Generation(k).highestSlot);
    }
    gc.sweepBegin = highest >= 0 ? lowest : 0;
    gc.sweepEnd = highest >= 0 ? highest + 1 : 0;

    // Entries an abandoned collection left unprocessed are still grey.
    EndMarkList(gc);
    // Room for every object this collection can reach, taken while the list
    // is empty: growing a list of a million entries mid-collection copies it
    // inside one marking step.
    size_t reach = static_cast<size_t>(gc.sweepEnd - gc.sweepBegin) + static_cast<size_t>(record.remembered->count);
    if (gc.markList.capacity() < reach) gc.markList.reserve(std::max(reach + reach / 2, 2 * gc.markList.capacity()));
    std::fill(gc.liveBits.begin(), gc.liveBits.end(), 0u);
    gc.state = GC_STATE_MARKING;
    gc.markedCount = 0;
    gc.collectionAge = 0;

    // The remembered objects are roots, forced past the generation test.
    // They lie all over the heap, and reading each one here would take a
    // step of its own at a few thousand: their pointers are taken now and
    // the objects greyed by the marking steps.
    const ObjectHashSet* remembered = record.remembered;
    gc.rememberedRoots.clear();
    gc.rememberedRootsNext = 0;
    for (int32_t i = 0; i < remembered->capacity; ++i) {
        const ObjectHashSetEntry& entry = remembered->entries[i];
        if (entry.hash != 0 && entry.key != nullptr) gc.rememberedRoots.push_back(entry.key);
    }
}

// The time budget of a step. A negative target asks for at least its
// magnitude, raised to what the frame has left (less a safety margin and the
// time the previous frame needed after its collector step).
int64_t Budget(GCCollector& gc, int64_t t0) {
    const GCRunnerHooks& hooks = GC_RunnerHooks();
    int64_t frameStart = hooks.frameStart != nullptr ? hooks.frameStart() : 0;
    if (gc.targetFrameTime >= 0) {
        gc.stepStartOffset = t0 - frameStart;
        return gc.targetFrameTime;
    }
    int64_t budget = -gc.targetFrameTime;
    if (hooks.frameStart != nullptr && hooks.frameRate != nullptr) {
        double rate = hooks.frameRate();
        if (rate > 0) {
            int64_t left = frameStart + static_cast<int64_t>(1000000.0 / rate) - t0;
            int64_t lastFrame = hooks.lastFrameTime != nullptr ? hooks.lastFrameTime() : 0;
            if (lastFrame > 0 && gc.stepStartOffset >= 0 && gc.stepTime >= 0) {
                int64_t afterStep = lastFrame - (gc.stepStartOffset + gc.stepTime);
                if (afterStep > 0) left -= afterStep;
            }
            budget = std::max(budget, left - 2000);
        }
    }
    gc.stepStartOffset = t0 - frameStart;
    return budget;
}

void RootInstances(GCCollector& gc, GCGeneration& record) {
    record.rootCount = 0;
    if (Room_Current != nullptr) {
        for (CInstance* root : {Layer_ScriptInstance, Camera_ScriptInstance, Debug_EvaluationInstance}) {
            record.AddRoot(root, true);
        }
    }
    for (int32_t i = 0; i < record.rootCount; ++i) {
        ZQObjectBase* root = record.roots[i];
        if ((root->flags & OBJECT_FLAG_GREY) == 0 && root->markStamp != gc.collectionNumber) AppendForced(gc, root);
    }
}

// True when dead objects may have dispose methods to call: the member name
// is known (looked up until it is), methods can be called and the game runs.
bool DisposeCanRun(GCCollector& gc) {
    const ObjectNameHooks& names = Object_NameHooks();
    if (gc.disposeSlot < 0 && names.findMemberName != nullptr) gc.disposeSlot = names.findMemberName("@@Dispose@@");
    return gc.disposeSlot >= 0 && Value_Hooks().callMethodObject != nullptr && GC_RunnerIsRunning();
}

// The dispose method a dead object of generation 0 to g has to run: none
// for new objects and those whose method ran already.
RValue* DisposeToRun(const GCCollector& gc, int32_t g, ZQObjectBase* object) {
    if (object->generation > g || IsNew(object, gc.collectionNumber) || (object->flags & OBJECT_FLAG_DISPOSED) != 0) {
        return nullptr;
    }
    RValue* method = object->GetDisposeMember();
    if (method == nullptr || RValue_Kind(method) == VALUE_UNSET || method->obj == nullptr) return nullptr;
    return method;
}

// Starts the sweep of the collection's range. The list of the dead is given
// room for the whole range while it is empty: grown while sweeping, it
// would copy hundreds of thousands of entries inside one step.
void BeginSweep(GCCollector& gc) {
    g_dead.clear();
    const auto range = static_cast<size_t>(std::max(gc.sweepEnd - gc.sweepBegin, 0));
    // With room to spare: a list given exactly the room of each larger range
    // is new memory every time, and new memory is paid for page by page in
    // the steps that fill it.
    if (g_dead.capacity() < range) g_dead.reserve(range + range / 2);
    g_disposable.clear();
    gc.sweepSlot = gc.sweepBegin;
    gc.sweepLive = 0;
    gc.sweepDisposeMissed = false;
    gc.state = GC_STATE_SWEEPING;
}

// Sweeps on from the next slot: every used slot of the range whose live bit
// is clear holds a dead object; the live ones are counted. Whole 32-bit words
// are handled at once. Stops, to go on in a later step, once the deadline
// has passed (or the test limit of objects is reached); true when the range
// is done. Dead objects with a dispose method are noted on the way.
bool SweepSome(GCCollector& gc, int32_t g, bool forced, int64_t deadline) {
    GCSlotTable& slots = GC_Slots();
    const int32_t end = std::min(gc.sweepEnd, slots.capacity);
    const bool disposeCheck = DisposeCanRun(gc);
    if (!disposeCheck) gc.sweepDisposeMissed = true;
    auto dead = [&](int32_t slot) {
        g_dead.push_back(slot);
        if (disposeCheck && DisposeToRun(gc, g, slots.objects[slot]) != nullptr) g_disposable.push_back(slot);
    };
    const int32_t limit = forced ? 0 : gc.sweepObjectsPerStep;
    int32_t visited = 0;
    int32_t words = 0;
    while (gc.sweepSlot < end) {
        const int32_t word = gc.sweepSlot >> 5;
        uint32_t mask = ~0u << (gc.sweepSlot & 31);
        if ((word + 1) << 5 > end) mask &= ~0u >> (32 - (end & 31));
        const uint32_t used = slots.usedBits[word] & mask;
        const uint32_t live = static_cast<size_t>(word) < gc.liveBits.size() ? gc.liveBits[word] : 0u;
        if (limit > 0) {
            for (uint32_t bits = used; bits != 0; bits &= bits - 1) {
                const int32_t slot = (word << 5) + std::countr_zero(bits);
                if ((live >> (slot & 31) & 1u) != 0) {
                    ++gc.sweepLive;
                } else {
                    dead(slot);
                }
                if (++visited >= limit) {
                    gc.sweepSlot = slot + 1;
                    return gc.sweepSlot >= end;
                }
            }
        } else {
            gc.sweepLive += std::popcount(used & live);
            for (uint32_t bits = used & ~live; bits != 0; bits &= bits - 1) {
                dead((word << 5) + std::countr_zero(bits));
            }
        }
        gc.sweepSlot = (word + 1) << 5;
        if (!forced && limit == 0 && ++words % kSweepWordsBetweenChecks == 0 && gc.sweepSlot < end &&
            Platform_TimeMicroseconds() > deadline) {
            return false;
        }
    }
    return true;
}

// Calls the dispose methods of the dead, in slot order; true when any ran.
// The sweep noted the dead that have one; when a step of it could not look,
// every dead object is looked at here.
bool DisposePass(GCCollector& gc, int32_t g) {
    if (!DisposeCanRun(gc)) {
        g_disposable.clear();
        return false;
    }
    if (gc.sweepDisposeMissed) {
        g_disposable.clear();
        for (int32_t slot : g_dead) {
            ZQObjectBase* object = StillDead(gc, g, slot);
            if (object != nullptr && DisposeToRun(gc, g, object) != nullptr) g_disposable.push_back(slot);
        }
    }
    const ValueHooks& calls = Value_Hooks();
    bool ran = false;
    // The methods run scripts: the list is read by index and each object
    // looked up again.
    for (size_t i = 0; i < g_disposable.size(); ++i) {
        ZQObjectBase* object = StillDead(gc, g, g_disposable[i]);
        RValue* method = object != nullptr ? DisposeToRun(gc, g, object) : nullptr;
        if (method == nullptr) continue;
        RValue result{};
        RValue_InitUndefined(&result);
        calls.callMethodObject(object, object, &result, method->obj, 0, nullptr);
        RValue_Free(&result);
        object->flags |= OBJECT_FLAG_DISPOSED;
        ran = true;
    }
    g_disposable.clear();
    return ran;
}

void LeaveRememberedSets(ZQObjectBase* object) {
    if ((object->flags & OBJECT_FLAG_REMEMBERED) == 0) return;
    if ((object->flags & OBJECT_FLAG_REMEMBERED_MANY) != 0) {
        GC_RemoveFromRememberedSets(object);
    } else {
        GC_Generation(object->generation).RemoveObject(object);
    }
}

// A dead object of the sweep that its release will free: swept dead, of
// generation 0 to g, and not made during this collection.
bool SweptDead(const GCCollector& gc, int32_t g, const ZQObjectBase* object) {
    const int32_t slot = object->slot;
    if (slot < gc.sweepBegin || slot >= gc.sweepEnd || static_cast<size_t>(slot >> 5) >= gc.liveBits.size()) {
        return false;
    }
    return !LiveBit(gc, slot) && !IsNew(object, gc.collectionNumber) && object->generation <= g;
}

// The weak references to the dead read nothing from now on, before any of
// the dead is released: the release takes steps, and a weak reference read
// meanwhile must not hand a dead object back to a script.
void ClearWeakRefsOfTheDead(const GCCollector& gc, int32_t g) {
    const ObjectHashSet& targets = Object_WeakRefTargets();
    std::vector<ZQObjectBase*> dying;
    for (int32_t i = 0; i < targets.capacity; ++i) {
        if (targets.entries[i].hash != 0 && SweptDead(gc, g, targets.entries[i].key)) {
            dying.push_back(targets.entries[i].key);
        }
    }
    for (ZQObjectBase* object : dying) object->ClearWeakRefs();
}

// Starts releasing the sweep's dead: with the collector's thread (and not
// forced) they go to it a part at a time over steps, otherwise they are
// freed here in one step.
void BeginFree(GCCollector& gc, int32_t g, bool forced) {
    GC_Generation(g).freed = 0;
    gc.lowestFreed = INT32_MAX;
    // A thread stopped since the sweep began takes nothing any more.
    gc.freeImmediate = !gc.threadInUse || forced || !GC_ThreadRunning();
    if (!gc.freeImmediate) {
        ClearWeakRefsOfTheDead(gc, g);
        GC_ReserveHandOver(g_dead.size());
    }
    gc.state = GC_STATE_FREEING;
}

// Frees every dead object at once, arrays last: dead objects may hold the
// arrays of other dead arrays, so every element and member is released
// before any array record goes.
void FreeAllNow(GCCollector& gc, int32_t g) {
    GCGeneration& record = GC_Generation(g);
    GCSlotTable& slots = GC_Slots();
    std::vector<ZQObjectBase*> arrays;
    for (size_t i = g_dead.size(); i-- > 0;) {
        ZQObjectBase* object = TakeDead(gc, g, g_dead[i]);
        if (object == nullptr) {
            g_dead[i] = -1;
            continue;
        }
        ++record.freed;
        gc.lowestFreed = std::min(gc.lowestFreed, object->slot);
        LeaveRememberedSets(object);
        if (object->objectKind == OBJECT_KIND_ARRAY) {
            static_cast<GCArrayThing*>(object)->ReleaseElements();
            arrays.push_back(object);
            g_dead[i] = -1;
        }
    }
    // A release may delete another dead object directly (its slot is
    // then empty) or make a new one.
    for (size_t i = g_dead.size(); i-- > 0;) {
        if (g_dead[i] < 0) continue;
        ZQObjectBase* object = slots.objects[g_dead[i]];
        if (object != nullptr && !IsNew(object, gc.collectionNumber)) object->ReleaseToPool(false);
    }
    for (ZQObjectBase* array : arrays) array->ReleaseToPool(false);
    g_dead.clear();
}

// Hands the dead of generations 0 to g to the collector's thread from the
// end of the list, leaving their slots and remembered sets, until the
// deadline passes (or the test limit is reached); true when none is left.
// Nothing is freed before the thread is given the work at the end. The
// clock follows the entries taken, not only those released: a long
// collection's list holds tens of thousands of objects made meanwhile,
// which are passed over.
bool HandOverDead(GCCollector& gc, int32_t g, bool unlimited, int64_t deadline) {
    GCGeneration& record = GC_Generation(g);
    const int32_t limit = unlimited ? 0 : gc.freeObjectsPerStep;
    int32_t released = 0;
    int32_t taken = 0;
    const GCSlotTable& slots = GC_Slots();
    while (!g_dead.empty()) {
        // Each release waits on the object's memory: fetch a few ahead.
        if (g_dead.size() > kReleasePrefetchAhead) {
            const ZQObjectBase* ahead = slots.objects[g_dead[g_dead.size() - 1 - kReleasePrefetchAhead]];
            if (ahead != nullptr) __builtin_prefetch(ahead, 1);
        }
        ZQObjectBase* object = TakeDead(gc, g, g_dead.back());
        g_dead.pop_back();
        ++taken;
        if (object != nullptr) {
            ++record.freed;
            gc.lowestFreed = std::min(gc.lowestFreed, object->slot);
            LeaveRememberedSets(object);
            object->ClearWeakRefs();
            GC_Slots().Release(object);
            GC_HandOver(object);
            ++released;
        }
        if (unlimited) continue;
        if (limit > 0 ? released >= limit : (taken & 31) == 0 && Platform_TimeMicroseconds() > deadline) {
            return g_dead.empty();
        }
    }
    return true;
}

// Starts the slot compaction of generations 0 to lastGeneration: their slot
// ranges are cleared to be rebuilt, and no slot of the range is handed out
// until the compaction ends.
void BeginCompaction(GCCollector& gc, int32_t lastGeneration, int32_t lowestFreed) {
    GCSlotTable& slots = GC_Slots();
    int32_t lowest = INT32_MAX;
    int32_t highest = -1;
    for (int32_t k = 0; k <= lastGeneration; ++k) {
        GCGeneration& record = GC_Generation(k);
        lowest = std::min(lowest, record.lowestSlot);
        highest = std::max(highest, record.highestSlot);
        record.lowestSlot = INT32_MAX;
        record.highestSlot = -1;
    }
    if (lowestFreed < lowest) lowest = lowestFreed;
    gc.compactSlot = lowest == INT32_MAX ? 0 : lowest;
    gc.compactEnd = std::min(highest, slots.capacity - 1);
    gc.compactLastPlaced = lowest == INT32_MAX ? -1 : lowest - 1;
    gc.state = GC_STATE_COMPACTING;
    if (gc.compactSlot > gc.compactEnd) return;
    slots.allocationFloor = gc.compactEnd + 1;
    slots.freeRangeInts = 0;
    if (gc.compactEnd + 1 < slots.capacity) {
        slots.freeRanges[slots.freeRangeInts++] = gc.compactEnd + 1;
        slots.freeRanges[slots.freeRangeInts++] = slots.capacity - 1;
    }
}

// Moves every object of the range down to the slot after the last one
// placed, in slot order, promoting the young survivors of a collection of
// generation 2 or older (g) one generation. Stops, to go on in a later step,
// once the deadline has passed (or the test limit of slots is reached);
// true when the range is done.
bool CompactSlots(GCCollector& gc, int32_t g, bool forced, int64_t deadline) {
    GCSlotTable& slots = GC_Slots();
    const int32_t limit = forced ? 0 : gc.compactSlotsPerStep;
    int32_t visited = 0;
    while (gc.compactSlot <= gc.compactEnd) {
        const int32_t slot = gc.compactSlot;
        if (slots.usedBits[slot >> 5] == 0) {
            gc.compactSlot = (slot | 31) + 1;
            continue;
        }
        gc.compactSlot = slot + 1;
        if (!slots.IsUsed(slot)) continue;
        ZQObjectBase* object = slots.objects[slot];
        if (object->generation < g - 1) ++object->generation;
        // Every slot between the last placed object and this one is free.
        const int32_t target = gc.compactLastPlaced + 1;
        if (target < slot) {
            slots.objects[target] = object;
            slots.objects[slot] = nullptr;
            slots.usedBits[target >> 5] |= 1u << (target & 31);
            slots.usedBits[slot >> 5] &= ~(1u << (slot & 31));
            object->slot = target;
        }
        gc.compactLastPlaced = object->slot;
        GC_Generation(object->generation).ExtendSlotRange(object->slot);
        ++visited;
        if (forced) continue;
        if (limit > 0 ? visited >= limit : (visited & 255) == 0 && Platform_TimeMicroseconds() > deadline) {
            return gc.compactSlot > gc.compactEnd;
        }
    }
    return true;
}

// Ends a finished compaction: every slot above the last one placed is free
// to hand out again.
void EndCompaction(GCCollector& gc) {
    GCSlotTable& slots = GC_Slots();
    slots.allocationFloor = 0;
    slots.freeRangeInts = 0;
    slots.freeRanges[slots.freeRangeInts++] = std::max(gc.compactLastPlaced, 0);
    slots.freeRanges[slots.freeRangeInts++] = slots.capacity - 1;
    gc.compactSlot = 0;
    gc.compactEnd = -1;
    gc.compactLastPlaced = -1;
}

void UpdateStatistics(GCCollector& gc, int32_t g, int32_t frameCounter) {
    GCGeneration& record = GC_Generation(g);
    if (record.lastCollectionFrame < 0) {
        record.referenceFreed = record.freed;
        record.referenceMarked = gc.markedCount;
        record.referenceGeneration = g;
    } else if (frameCounter > record.lastCollectionFrame + 1) {
        record.referenceGeneration = g;
        for (int32_t k = g + 1; k < GC_GENERATION_COUNT; ++k) {
            GCGeneration& older = GC_Generation(k);
            if (older.lastCollectionFrame <= record.lastCollectionFrame) continue;
            older.referenceMarked = older.marked;
            older.referenceRatio = older.marked > 0 ? static_cast<float>(older.freed) / older.marked : 4096.0f;
            older.previousAge = older.age;
            older.referenceGeneration = k;
        }
    }
    record.age = gc.collectionAge;
    record.lastCollectionFrame = frameCounter;
    record.marked = gc.markedCount;
}

}  // namespace

namespace {

void FinishCollection(GCCollector& gc, int32_t g, int32_t frameCounter) {
    UpdateStatistics(gc, g, frameCounter);
    gc.state = GC_STATE_IDLE;
    gc.sweepBegin = gc.sweepEnd = 0;
    gc.stepFinishedThisFrame = true;
}

// Compacts within the step's deadline; a finished compaction ends the
// collection.
void CompactAndFinish(GCCollector& gc, int32_t g, int32_t frameCounter, bool forced, int64_t deadline) {
    if (!GC_PromoteRemembered(forced, deadline)) return;
    if (!CompactSlots(gc, g, forced, deadline)) return;
    EndCompaction(gc);
    FinishCollection(gc, g, frameCounter);
}

}  // namespace

int32_t GC_ObjectGeneration(const ZQObjectBase* object) {
    const GCCollector& gc = GC_State();
    if (gc.state == GC_STATE_COMPACTING && object->slot >= gc.compactSlot && object->slot <= gc.compactEnd &&
        object->generation < gc.collectedGeneration - 1) {
        return object->generation + 1;
    }
    return object->generation;
}

namespace {

// Releases the dead within the step's deadline, then starts the compaction
// and compacts within it; a finished compaction ends the collection.
void FreeAndCompact(GCCollector& gc, int32_t g, int32_t frameCounter, bool forced, int64_t deadline) {
    if (gc.state == GC_STATE_FREEING) {
        if (gc.freeImmediate) {
            FreeAllNow(gc, g);
        } else {
            if (!HandOverDead(gc, g, forced, deadline)) return;
            if (GC_HasHandedOver() || GC_ArraysWaiting()) {
                GC_PublishWork();
            } else {
                GC_ClearThreadPassTime();
            }
        }
        if (g >= 2) GC_BeginRememberedPromotion(g);
        int32_t rangeLength = gc.sweepEnd - gc.sweepBegin;
        if (g >= 2) {
            BeginCompaction(gc, g - 2, gc.lowestFreed);
        } else if (gc.sweepLive > 0 && static_cast<double>(rangeLength) / gc.sweepLive > 2.0) {
            BeginCompaction(gc, g, gc.lowestFreed);
        } else {
            FinishCollection(gc, g, frameCounter);
            return;
        }
    }
    CompactAndFinish(gc, g, frameCounter, forced, deadline);
}

}  // namespace

void GC_MarkSweepStep(int32_t g, int32_t frameCounter, bool forced) {
    GCCollector& gc = GC_State();
    GCSlotTable& slots = GC_Slots();
    GCGeneration& record = GC_Generation(g);
    int64_t t0 = Platform_TimeMicroseconds();
    auto finishStep = [&]() {
        int64_t now = Platform_TimeMicroseconds();
        record.collectionTime += now - t0;
        gc.stepTime = now - t0;
    };

    if (gc.state == GC_STATE_FREEING || gc.state == GC_STATE_COMPACTING) {
        FreeAndCompact(gc, g, frameCounter, forced, t0 + Budget(gc, t0));
        finishStep();
        return;
    }

    auto words = static_cast<size_t>((slots.capacity + 31) / 32);
    if (gc.liveBits.size() < words) gc.liveBits.resize(words, 0u);
    if (gc.state == GC_STATE_IDLE) StartCollection(gc, g);

    int64_t budget = Budget(gc, t0);
    int64_t deadline = t0 + budget;

    if (gc.state == GC_STATE_MARKING) {
        RootInstances(gc, record);

        int32_t quota = 0;
        if (gc.previousUsedCount >= 0) {
            // Growth per frame step: averaged over the steps since the last
            // marking step, so that a collection started after many steps of
            // sweeping does not take their allocation as one step's.
            const uint32_t steps = std::max(1u, gc.frameSteps - gc.previousUsedStep);
            const int32_t growth =
                std::max(0, slots.usedCount - gc.previousUsedCount) / static_cast<int32_t>(std::min(steps, 1u << 30));
            gc.workQuotaAverage = 0.98f * gc.workQuotaAverage + 0.02f * 3.0f * static_cast<float>(growth);
            quota = static_cast<int32_t>(gc.workQuotaAverage);
        }
        gc.previousUsedCount = slots.usedCount;
        gc.previousUsedStep = gc.frameSteps;

        int64_t processed = 0;
        int64_t collectionTimeBefore = record.collectionTime;
        if (!GC_MarkUntil(forced, quota, deadline, &processed)) {
            finishStep();
            return;
        }

        // When the last collection of this generation took much longer than
        // this step can, or marking used up this step, the sweep waits for a
        // step of its own.
        if (!forced && processed > 0 &&
            ((collectionTimeBefore > 0 && record.previousCollectionTime - collectionTimeBefore > budget) ||
             Platform_TimeMicroseconds() > deadline)) {
            finishStep();
            return;
        }

        if (gc.threadInUse && GC_ThreadRunning()) {
            if (!forced && GC_ThreadBusy()) {
                finishStep();
                return;
            }
            GC_WaitForThread();
            GC_DrainDecrefList();
        }
        gc.threadInUse = gc.multithreaded && GC_ThreadRunning();
        BeginSweep(gc);
    } else {
        // Sweeping: what the barrier greyed since the last step (objects a
        // weak reference handed out and a script stored) is marked before
        // the sweep goes on; the live bits keep the sweep from taking them,
        // and the release skips those it took already.
        int64_t processed = 0;
        if (!GC_MarkUntil(forced, 0, deadline, &processed)) {
            finishStep();
            return;
        }
    }

    if (!SweepSome(gc, g, forced, deadline)) {
        finishStep();
        return;
    }
    gc.markingGeneration = GC_NOT_MARKING;
    bool disposed = DisposePass(gc, g);
    // Writes of the dispose methods may have greyed objects after marking
    // ended; this collection no longer scans them.
    EndMarkList(gc);
    if (disposed) {
        gc.state = GC_STATE_DISPOSED;
        gc.sweepBegin = gc.sweepEnd = 0;
        g_dead.clear();
        finishStep();
        return;
    }
    BeginFree(gc, g, forced);
    FreeAndCompact(gc, g, frameCounter, forced, deadline);
    finishStep();
}
