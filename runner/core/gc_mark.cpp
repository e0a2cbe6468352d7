// Budgeted marking: the remembered objects a collection starts with greyed
// and the mark list worked through a step at a time, and the
// values of large containers (array elements, struct members, the object
// container's set) greyed a chunk at a time. A container's Mark greys the
// first chunk of its values and keeps the objects the rest reach, with their
// slots; later marking work greys them. The list holds what the container
// reached when it was marked, and every later store into it goes through
// the write barrier, which greys the stored object because the container is
// marked: so an element moved within the container (a delete, a sort) or
// stored behind the point reached is still marked, and one container's scan
// can span steps. An object deleted directly in between has left its slot
// and is passed over unread.
#include <algorithm>
#include <vector>

#include "runner/core/gc.h"
#include "runner/core/platform.h"
#include "runner/core/var_map.h"

namespace {

// Marking work (entries marked plus values looked at) between two looks at
// the clock once a step's quota is met; also the values one container greys
// before it leaves the rest to later work.
constexpr int64_t kMarkWorkBetweenChecks = 64;
constexpr int32_t kScanChunk = 64;
// Work counts the entries marked and the entries they greyed, so that a
// step's quota still marks well over what was allocated; values looked at
// without greying anything (reals, strings, objects marked already) weigh
// this much less, so that a container of such values is split as well.
constexpr int64_t kLookedPerUnit = 8;

// Values ahead of the one greyed whose object is fetched early: greying
// waits on memory, one object after another.
constexpr size_t kPrefetchAhead = 8;

void Prefetch(const RValue* value) {
    // Arrays and objects keep their pointer in the same place.
    if (RValue_Kind(value) == VALUE_ARRAY || RValue_Kind(value) == VALUE_OBJECT ||
        RValue_Kind(value) == VALUE_ACCESSOR) {
        if (value->obj != nullptr) __builtin_prefetch(value->obj, 1);
    }
}

// Keeps an object for later marking work. One outside the slot table could
// not be checked later, so it is greyed now.
void Defer(GCCollector& gc, ZQObjectBase* object) {
    if (object == nullptr) return;
    if (object->slot < 0) {
        GC_MarkObject(object, false, nullptr);
        return;
    }
    gc.scanRest.push_back(GCCollector::DeferredRef{object, object->slot});
}

// Works through up to limit entries of a list of objects kept for later
// (all with limit 0) from next on, fetching each object a few entries ahead
// of grey(entry); the list empties once worked through. Greying appends to
// the mark list only, never to these lists. Answers how many it looked at.
template <typename Entry, typename ObjectOf, typename Grey>
int64_t WorkThrough(std::vector<Entry>& list, size_t& next, int32_t limit, ObjectOf objectOf, Grey grey) {
    const size_t start = next;
    const size_t end = limit > 0 ? std::min(list.size(), start + static_cast<size_t>(limit)) : list.size();
    for (size_t i = start; i < end; ++i) {
        if (i + kPrefetchAhead < end) __builtin_prefetch(objectOf(list[i + kPrefetchAhead]), 1);
        grey(list[i]);
    }
    next = end;
    if (next == list.size()) {
        list.clear();
        next = 0;
    }
    return static_cast<int64_t>(end - start);
}

// Greys the objects containers left to later work. An object whose slot no
// longer holds it was deleted directly since and is not read.
int64_t GreyDeferred(GCCollector& gc, int32_t limit) {
    const GCSlotTable& slots = GC_Slots();
    return WorkThrough(
        gc.scanRest, gc.scanRestStart, limit, [](const GCCollector::DeferredRef& ref) { return ref.object; },
        [&](const GCCollector::DeferredRef& ref) {
            if (ref.slot < slots.capacity && slots.objects[ref.slot] == ref.object) {
                GC_MarkObject(ref.object, false, nullptr);
            }
        });
}

// Greys the remembered objects the collection started with, forced, and
// notes the age of those of the collected generation. One no longer in the
// set was deleted directly since and is not read; one that is new (a later
// object at a freed one's address) is no root of this collection.
int64_t GreyRemembered(GCCollector& gc, int32_t limit) {
    const int32_t g = gc.collectedGeneration;
    const ObjectHashSet* remembered = GC_Generation(g).remembered;
    return WorkThrough(
        gc.rememberedRoots, gc.rememberedRootsNext, limit, [](ZQObjectBase* object) { return object; },
        [&](ZQObjectBase* object) {
            if (remembered->Find(object) == nullptr) return;
            if (object->generation == g) {
                auto age = static_cast<int32_t>(gc.collectionNumber - object->birthStamp);
                gc.collectionAge = std::max(gc.collectionAge, age);
            }
            if ((object->flags & OBJECT_FLAG_GREY) != 0 || object->birthStamp == gc.collectionNumber) return;
            object->flags |= OBJECT_FLAG_GREY;
            gc.markList.push_back(GCMarkEntry{object, true});
        });
}

}  // namespace

void GC_MarkValues(const RValue* values, int32_t count, ZQObjectBase* owner) {
    GCCollector& gc = GC_State();
    const int32_t now = gc.scanChunk > 0 && count > gc.scanChunk ? gc.scanChunk : count;
    for (int32_t i = 0; i < now; ++i) {
        const size_t ahead = static_cast<size_t>(i) + kPrefetchAhead;
        if (ahead < static_cast<size_t>(now)) Prefetch(&values[ahead]);
        GC_MarkValue(&values[i], owner);
    }
    for (int32_t i = now; i < count; ++i) Defer(gc, GC_ValueObject(&values[i]));
    gc.scanWork += now + (count - now) / 16;
}

void GC_MarkMemberValues(const VarMap* members, ZQObjectBase* owner) {
    if (members == nullptr) return;
    GCCollector& gc = GC_State();
    const int32_t chunk = gc.scanChunk;
    int32_t looked = 0;
    int32_t deferred = 0;
    for (int32_t i = 0; i < members->capacity; ++i) {
        // Member cells lie apart from the map: fetch a few ahead.
        const int32_t ahead = i + static_cast<int32_t>(kPrefetchAhead);
        if (ahead < members->capacity && members->entries[ahead].hash != 0) {
            __builtin_prefetch(members->entries[ahead].cell);
        }
        const VarMapEntry& entry = members->entries[i];
        if (entry.hash == 0) continue;
        if (chunk == 0 || looked < chunk) {
            GC_MarkValue(entry.cell, owner);
            ++looked;
        } else {
            Defer(gc, GC_ValueObject(entry.cell));
            ++deferred;
        }
    }
    gc.scanWork += looked + deferred / 4;
}

void GC_MarkObjectSet(const ObjectHashSet& set, ZQObjectBase* owner) {
    GCCollector& gc = GC_State();
    const int32_t chunk = gc.scanChunk;
    int32_t looked = 0;
    int32_t deferred = 0;
    for (int32_t i = 0; i < set.capacity; ++i) {
        const ObjectHashSetEntry& entry = set.entries[i];
        if (entry.hash == 0 || entry.key == nullptr) continue;
        if (chunk == 0 || looked < chunk) {
            GC_MarkObject(entry.key, false, owner);
            ++looked;
        } else {
            Defer(gc, entry.key);
            ++deferred;
        }
    }
    gc.scanWork += looked + deferred / 16;
}

void GC_DropDeferredValues() {
    GCCollector& gc = GC_State();
    gc.scanRest.clear();
    gc.scanRestStart = 0;
    gc.rememberedRoots.clear();
    gc.rememberedRootsNext = 0;
}

bool GC_MarkUntil(bool forced, int32_t quota, int64_t deadline, int64_t* processed) {
    GCCollector& gc = GC_State();
    const int32_t limit = forced ? 0 : gc.markWorkPerStep;
    gc.scanChunk = forced ? 0 : (limit > 0 ? limit : kScanChunk);
    int64_t work = 0;
    int64_t nextCheck = kMarkWorkBetweenChecks;
    size_t i = static_cast<size_t>(gc.markStart);
    for (;;) {
        const size_t listBefore = gc.markList.size();
        if (gc.rememberedRootsNext < gc.rememberedRoots.size()) {
            // Each remembered object is read from memory far from the last.
            work += GreyRemembered(gc, gc.scanChunk);
        } else if (gc.scanRestStart < gc.scanRest.size()) {
            const int64_t looked = GreyDeferred(gc, gc.scanChunk);
            work += static_cast<int64_t>(gc.markList.size() - listBefore) + looked / kLookedPerUnit;
        } else if (i < gc.markList.size()) {
            if (i + kPrefetchAhead < gc.markList.size() && gc.markList[i + kPrefetchAhead].object != nullptr) {
                __builtin_prefetch(gc.markList[i + kPrefetchAhead].object, 1);
            }
            GCMarkEntry entry = gc.markList[i++];
            ++*processed;
            gc.scanWork = 0;
            if (entry.object != nullptr) {
                if (entry.force) gc.markForce = true;
                entry.object->Mark(gc.liveBits.data(), static_cast<int32_t>(gc.liveBits.size() * 32));
                gc.markForce = false;
                entry.object->flags &= ~OBJECT_FLAG_GREY;
            }
            work += 1 + static_cast<int64_t>(gc.markList.size() - listBefore) + gc.scanWork / kLookedPerUnit;
        } else {
            break;
        }
        if (forced) continue;
        bool pause = false;
        if (limit > 0) {
            pause = work >= limit;
        } else if (work >= quota && work >= nextCheck) {
            nextCheck = work + kMarkWorkBetweenChecks;
            pause = Platform_TimeMicroseconds() > deadline;
        }
        if (pause) {
            // The entry taken last is done and no longer grey, so a delete
            // before the next step would not clear it: resume after it.
            gc.markStart = static_cast<int32_t>(i);
            gc.scanChunk = 0;
            return false;
        }
    }
    gc.markStart = static_cast<int32_t>(gc.markList.size());
    gc.scanChunk = 0;
    return true;
}
