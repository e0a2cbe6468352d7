// The slot table of registered objects and the generation records: slot
// allocation from the free-range stack, slot release, remembered sets, roots.
#include <climits>
#include <cstring>
#include <utility>

#include "runner/core/gc.h"
#include "runner/core/main_thread.h"
#include "runner/core/memory_manager.h"
#include "runner/core/platform.h"

namespace {

// Must stay a multiple of 32: MakeTable divides it by 32 without rounding up to size the bitmap,
// so 128 slots give 4 words.
constexpr int32_t kInitialSlots = 128;
constexpr int32_t kRememberedCapacity = 16;

// Resizes through the memory manager and zeroes the added tail. The callers rely on those zeros: a
// null object pointer means a free slot and a clear bit an unused one.
template <typename T>
T* GrowArray(T* old, int32_t oldCount, int32_t newCount) {
    auto* grown = static_cast<T*>(
        MemoryManager_Realloc(old, static_cast<size_t>(newCount) * sizeof(T), __FILE__, __LINE__, false));
    if (grown != nullptr && newCount > oldCount) {
        std::memset(static_cast<void*>(grown + oldCount), 0, static_cast<size_t>(newCount - oldCount) * sizeof(T));
    }
    return grown;
}

// Ranges are pairs of ints with both ends inclusive, the newest pair on top. The capacity grows by
// doubling, so it must never start at zero.
void PushRange(GCSlotTable* table, int32_t first, int32_t last) {
    if (table->freeRangeInts + 2 > table->freeRangeCapacity) {
        int32_t capacity = table->freeRangeCapacity * 2;
        table->freeRanges = GrowArray(table->freeRanges, table->freeRangeCapacity, capacity);
        table->freeRangeCapacity = capacity;
    }
    table->freeRanges[table->freeRangeInts++] = first;
    table->freeRanges[table->freeRangeInts++] = last;
}

// Grows by about half: 128 slots become (128 + 1) * 3 / 2 = 193, and slots 128 to 192 are pushed
// as one free range. Pointers into objects, freeRanges or usedBits taken before the call may
// dangle after it.
void Grow(GCSlotTable* table) {
    int32_t oldCapacity = table->capacity;
    int32_t capacity = (oldCapacity + 1) * 3 / 2;
    table->objects = GrowArray(table->objects, oldCapacity, capacity);
    if (table->freeRangeCapacity < capacity * 2) {
        table->freeRanges = GrowArray(table->freeRanges, table->freeRangeCapacity, capacity * 2);
        table->freeRangeCapacity = capacity * 2;
    }
    // Rounded up so that a partly used last word is kept: 193 slots need 7 words.
    int32_t words = (capacity + 31) / 32;
    table->usedBits = GrowArray(table->usedBits, table->usedBitWords, words);
    table->usedBitWords = words;
    table->capacity = capacity;
    PushRange(table, oldCapacity, capacity - 1);
    // The collector's live bits grow with the table, here rather than in a
    // collector step that must keep to its time budget.
    std::vector<uint32_t>& live = GC_State().liveBits;
    if (live.size() < static_cast<size_t>(words)) live.resize(static_cast<size_t>(words), 0u);
}

GCSlotTable MakeTable() {
    GCSlotTable table{};
    table.capacity = kInitialSlots;
    table.objects = GrowArray<ZQObjectBase*>(nullptr, 0, kInitialSlots);
    table.freeRangeCapacity = kInitialSlots * 2;
    table.freeRanges = GrowArray<int32_t>(nullptr, 0, table.freeRangeCapacity);
    table.usedBitWords = kInitialSlots / 32;
    table.usedBits = GrowArray<uint32_t>(nullptr, 0, table.usedBitWords);
    PushRange(&table, 0, kInitialSlots - 1);
    return table;
}

// The set comes from raw allocator memory, so InitWithCapacity has to run before any use. The slot
// range starts inverted, which makes the first ExtendSlotRange set both ends.
GCGeneration MakeGeneration(int32_t number) {
    GCGeneration record{};
    record.remembered = static_cast<ObjectHashSet*>(MemoryManager_Alloc(sizeof(ObjectHashSet), __FILE__, __LINE__, true));
    record.remembered->InitWithCapacity(kRememberedCapacity);
    record.rootGeneration = number;
    record.lowestSlot = INT32_MAX;
    record.highestSlot = -1;
    record.lastCollectionFrame = -1;
    record.referenceRatio = 4096.0f;
    record.collectionTime = -1;
    record.previousCollectionTime = -1;
    return record;
}

// Each generation needs its own MakeGeneration entry here; one added to the count alone would have
// no remembered set.
GCGeneration g_generations[GC_GENERATION_COUNT] = {MakeGeneration(0), MakeGeneration(1), MakeGeneration(2),
                                                   MakeGeneration(3), MakeGeneration(4)};
GCSlotTable g_slots = MakeTable();

}  // namespace

GCGeneration& GC_Generation(int32_t generation) { return g_generations[generation]; }

GCSlotTable& GC_Slots() { return g_slots; }

// Takes a slot from the free ranges first, then by a scan, and grows the table last. The object's
// own slot field is left to the caller.
int32_t GCSlotTable::Add(ZQObjectBase* object) {
    Thread_AssertMain(
        "You are allocating a struct/array on a thread - this can also be caused by putting an object\\array into "
        "a data structure (i.e. a ds_map) on a thread");
    if (usedCount == capacity) Grow(this);

    int32_t chosen = -1;
    while (chosen < 0) {
        while (chosen < 0 && freeRangeInts > 0) {
            // A range is used from its low end: 5..7 yields 5 and stays as 6..7, while 7..7 is
            // popped. The candidate is copied before the pop or increment changes the range.
            int32_t& first = freeRanges[freeRangeInts - 2];
            int32_t last = freeRanges[freeRangeInts - 1];
            int32_t candidate = first;
            if (first + 1 > last) {
                freeRangeInts -= 2;
            } else {
                ++first;
            }
            // Ranges are only hints. The scan below can take a slot that a range still lists, so
            // the table itself decides; a candidate refused here leaves the stack, and only the
            // scan can find it again.
            if (candidate >= allocationFloor && candidate < capacity && objects[candidate] == nullptr) {
                chosen = candidate;
            }
        }
        // Slots at and above the floor, from the hint round to the floor.
        const int32_t span = capacity - allocationFloor;
        // With capacity 193, floor 100 and hint 150, the scan looks at 150 to 192, then at 100 to
        // 149.
        const int32_t start = searchHint >= allocationFloor && searchHint < capacity ? searchHint : allocationFloor;
        for (int32_t n = 0, i = start; chosen < 0 && n < span; ++n) {
            if (objects[i] == nullptr) chosen = i;
            if (++i == capacity) i = allocationFloor;
        }
        // Only free slots below the floor are left: the table grows.
        if (chosen < 0) Grow(this);
    }

    objects[chosen] = object;
    searchHint = chosen;
    // Slot 37 is bit 5 of word 1.
    usedBits[chosen >> 5] |= 1u << (chosen & 31);
    ++usedCount;
    return chosen;
}

// Does nothing unless the slot still holds this very object, so a second release is harmless.
// Clearing the slot is also what tells deferred marking that the object is gone and must not be
// read.
void GCSlotTable::Release(ZQObjectBase* object) {
    int32_t released = object->slot;
    if (released < 0 || released >= capacity || objects[released] != object) return;
    objects[released] = nullptr;
    PushRange(this, released, released);
    if (released < searchHint) searchHint = released;
    usedBits[released >> 5] &= ~(1u << (released & 31));
    --usedCount;
    object->slot = -1;
}

// Keeps the roots array and its capacity for reuse, and leaves the collection times and root
// generation as they were.
void GCGeneration::Reset() {
    remembered->Reset();
    rootCount = 0;
    lowestSlot = INT32_MAX;
    highestSlot = -1;
    referenceMarked = 0;
    referenceFreed = 0;
    marked = 0;
    freed = 0;
    previousAge = 0;
    age = 0;
    referenceGeneration = 0;
    referenceRatio = 4096.0f;
}

// Releasing a slot does not narrow the range, so it can span free slots.
void GCGeneration::ExtendSlotRange(int32_t slot) {
    if (slot < lowestSlot) lowestSlot = slot;
    if (slot > highestSlot) highestSlot = slot;
}

void GCGeneration::AddRemembered(ZQObjectBase* object) { remembered->Insert(object, object); }

void GCGeneration::RememberAlways(ZQObjectBase* object) {
    object->flags |= OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_REMEMBERED_MANY;
    AddRemembered(object);
}

void GCGeneration::RemoveObject(ZQObjectBase* object) {
    if (object == nullptr) return;
    remembered->Remove(object);
    // The entry the promotion in progress has not moved yet is emptied, not
    // removed: a removal shifts entries back past the promotion's position.
    const GCCollector& gc = GC_State();
    if (gc.promoteSource != nullptr && this == &g_generations[gc.promoteGeneration]) {
        // The hash stays, so the cell still counts as occupied for lookups, while
        // GC_PromoteRemembered skips it for its null key.
        if (ObjectHashSetEntry* entry = gc.promoteSource->Find(object)) entry->key = entry->value = nullptr;
    }
}

// Duplicates are not filtered out.
void GCGeneration::AddRoot(ZQObjectBase* object, bool force) {
    if (object == nullptr || (!force && object->generation != rootGeneration)) return;
    if (rootCount == rootCapacity) {
        int32_t capacity = rootCapacity > 0 ? rootCapacity * 2 : 1;
        roots = GrowArray(roots, rootCapacity, capacity);
        rootCapacity = capacity;
    }
    roots[rootCount++] = object;
}

int32_t GC_GetNewObjectGeneration() {
    return GC_State().allocationGeneration;
}

// The slot must be stored before the range is extended from it. The birth stamp lets
// GreyRemembered pass over objects created during the current collection.
void GC_RegisterObject(ZQObjectBase* object) {
    GCCollector& gc = GC_State();
    object->slot = g_slots.Add(object);
    object->generation = GC_GetNewObjectGeneration();
    object->birthStamp = gc.collectionNumber;
    g_generations[object->generation].ExtendSlotRange(object->slot);
}

// Sets of generations older than the object's own are not searched: a generation 2 object is
// removed from sets 0, 1 and 2.
void GC_RemoveFromRememberedSets(ZQObjectBase* object) {
    const int32_t generation = GC_ObjectGeneration(object);
    for (int32_t g = 0; g <= generation && g < GC_GENERATION_COUNT; ++g) g_generations[g].RemoveObject(object);
}

// Only the count is reset; the array stays for AddRoot to refill, and the collector's markList is
// untouched.
void GC_ClearMarkList(GCGeneration* record) { record->rootCount = 0; }

namespace {

// Entries promoted between two looks at the clock.
constexpr int32_t kPromotedBetweenChecks = 64;

// The set generation 0 takes at a promotion: the source of the one before,
// emptied.
ObjectHashSet* g_spareRemembered = nullptr;

}  // namespace

// Needs g of at least 2 and no promotion still in progress. With g = 3, set 1 becomes the source
// for set 2, set 0 moves up to 1, and generation 0 gets the empty spare.
void GC_BeginRememberedPromotion(int32_t g) {
    GCCollector& gc = GC_State();
    if (g_spareRemembered == nullptr) {
        g_spareRemembered =
            static_cast<ObjectHashSet*>(MemoryManager_Alloc(sizeof(ObjectHashSet), __FILE__, __LINE__, true));
        g_spareRemembered->InitWithCapacity(kRememberedCapacity);
    }
    ObjectHashSet* source = g_generations[g - 2].remembered;
    // Runs downwards so that each pointer is copied before it is overwritten.
    for (int32_t k = g - 2; k >= 1; --k) g_generations[k].remembered = g_generations[k - 1].remembered;
    g_generations[0].remembered = g_spareRemembered;
    g_spareRemembered = nullptr;
    // The smaller set joins the larger one: fewer entries to move, and the
    // larger set seldom has to grow (a growth rehashes it whole, in one step).
    ObjectHashSet*& destination = g_generations[g - 1].remembered;
    // The destination is a reference, so the swap also changes the set the generation owns. With
    // 500 entries in the source and 20 in the destination, only the 20 are moved.
    if (source->count > destination->count) std::swap(source, destination);
    gc.promoteSource = source;
    gc.promoteGeneration = g - 1;
    gc.promoteIndex = 0;
}

// Returns false while entries remain, and the next call resumes at promoteIndex. True means
// finished, or that there was nothing to promote.
bool GC_PromoteRemembered(bool unlimited, int64_t deadline) {
    GCCollector& gc = GC_State();
    ObjectHashSet* source = gc.promoteSource;
    if (source == nullptr) return true;
    ObjectHashSet* destination = g_generations[gc.promoteGeneration].remembered;
    const int32_t limit = unlimited ? 0 : gc.promoteEntriesPerStep;
    int32_t moved = 0;
    while (gc.promoteIndex < source->capacity) {
        const ObjectHashSetEntry& entry = source->entries[gc.promoteIndex++];
        if (entry.hash == 0 || entry.key == nullptr) continue;
        destination->Insert(entry.key, entry.value);
        ++moved;
        if (unlimited) continue;
        // With a per-step limit the clock is not read; without one it is read after every 64
        // entries moved.
        if (limit > 0 ? moved >= limit
                      : moved % kPromotedBetweenChecks == 0 && Platform_TimeMicroseconds() > deadline) {
            // When the last cell has just been handled, the promotion finishes now instead of
            // costing another step.
            if (gc.promoteIndex < source->capacity) return false;
        }
    }
    // Emptied before it becomes the spare, because the next promotion installs it as generation
    // 0's set without clearing it.
    source->Reset();
    g_spareRemembered = source;
    gc.promoteSource = nullptr;
    gc.promoteGeneration = -1;
    gc.promoteIndex = 0;
    return true;
}

// During a promotion the generation's entries are spread over two sets, so both have to be
// searched.
bool GC_IsRemembered(int32_t generation, const ZQObjectBase* object) {
    const GCCollector& gc = GC_State();
    if (g_generations[generation].remembered->Find(object) != nullptr) return true;
    return gc.promoteSource != nullptr && generation == gc.promoteGeneration &&
           gc.promoteSource->Find(object) != nullptr;
}
