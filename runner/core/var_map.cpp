// The Robin Hood member map: lookup, insertion with displacement and growth,
// and removal by backward shift.
#include "runner/core/var_map.h"

#include "runner/core/memory_manager.h"

namespace {

VarMapEntry* AllocEntries(int32_t capacity) {
    return static_cast<VarMapEntry*>(
        MemoryManager_Alloc(static_cast<size_t>(capacity) * sizeof(VarMapEntry), __FILE__, __LINE__, true));
}

void SetCapacity(VarMap* map, int32_t capacity) {
    map->capacity = capacity;
    map->mask = capacity - 1;
    map->growThreshold = static_cast<int32_t>(capacity * 0.6);
}

int32_t Distance(const VarMap* map, int32_t position, int32_t hash) {
    return (map->capacity + position - (hash & map->mask)) & map->mask;
}

// Index of the slot's entry, or -1.
int32_t FindIndex(const VarMap* map, int32_t slot) {
    int32_t hash = VarMap_Hash(slot);
    int32_t i = hash & map->mask;
    for (int32_t d = 0; d <= map->capacity; ++d) {
        const VarMapEntry& entry = map->entries[i];
        if (entry.hash == hash && entry.slot == slot) return i;
        if (entry.hash == 0 || Distance(map, i, entry.hash) < d) return -1;
        i = (i + 1) & map->mask;
    }
    return -1;
}

// The Robin Hood placement of one entry; false when it replaced an existing one.
bool Place(VarMap* map, VarMapEntry incoming) {
    int32_t i = incoming.hash & map->mask;
    int32_t d = 0;
    for (;;) {
        VarMapEntry& entry = map->entries[i];
        if (entry.hash == 0) {
            entry = incoming;
            return true;
        }
        int32_t resident = Distance(map, i, entry.hash);
        if (resident == d && entry.hash == incoming.hash && entry.slot == incoming.slot) {
            entry.cell = incoming.cell;
            return false;
        }
        if (resident < d) {
            VarMapEntry displaced = entry;
            entry = incoming;
            incoming = displaced;
            d = resident;
        }
        i = (i + 1) & map->mask;
        ++d;
    }
}

void Grow(VarMap* map) {
    VarMapEntry* old = map->entries;
    int32_t oldCapacity = map->capacity;
    SetCapacity(map, oldCapacity * 2);
    map->entries = AllocEntries(map->capacity);
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash != 0) Place(map, old[i]);
    }
    MemoryManager_Free(old);
}

}  // namespace

void VarMap_Init(VarMap* map) {
    SetCapacity(map, VARMAP_INITIAL_CAPACITY);
    map->count = 0;
    map->entries = AllocEntries(VARMAP_INITIAL_CAPACITY);
}

VarMap* VarMap_Create() {
    auto* map = static_cast<VarMap*>(MemoryManager_Alloc(sizeof(VarMap), __FILE__, __LINE__, true));
    VarMap_Init(map);
    return map;
}

void VarMap_Destroy(VarMap* map) {
    if (map == nullptr) return;
    MemoryManager_Free(map->entries);
    MemoryManager_Free(map);
}

RValue* VarMap_Find(const VarMap* map, int32_t slot) {
    int32_t i = FindIndex(map, slot);
    return i >= 0 ? map->entries[i].cell : nullptr;
}

void VarMap_Insert(VarMap* map, int32_t slot, RValue* cell) {
    if (map->count > map->growThreshold) Grow(map);
    ++map->count;
    if (!Place(map, VarMapEntry{cell, slot, VarMap_Hash(slot)})) --map->count;
}

void VarMap_Remove(VarMap* map, int32_t slot) {
    int32_t i = FindIndex(map, slot);
    if (i < 0) return;
    for (;;) {
        int32_t next = (i + 1) & map->mask;
        VarMapEntry& following = map->entries[next];
        if (following.hash == 0 || Distance(map, next, following.hash) == 0) break;
        map->entries[i] = following;
        i = next;
    }
    map->entries[i] = VarMapEntry{nullptr, 0, 0};
    --map->count;
}
