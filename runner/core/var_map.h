// Member storage of one script object: the runner's open-addressing map from
// a variable slot id to the member's value cell. Lookup is one hash (slot id
// + 1) and usually one probe; the map grows by doubling at 0.6 load.
#pragma once

#include <cstdint>

#include "runner/core/hash_map.h"
#include "runner/core/rvalue.h"

// One entry; hash 0 marks a free entry.
struct VarMapEntry {
    RValue* cell;
    int32_t slot;
    int32_t hash;
};
static_assert(sizeof(VarMapEntry) == 16, "member map entries are 16 bytes");

// Capacity of a new map.
constexpr int32_t VARMAP_INITIAL_CAPACITY = 8;

// The hash of a slot id: (slot id + 1) & 0x7FFFFFFF. The two slot ids whose
// hash would be 0 (the free marker) take 0x7FFFFFFF instead; entries are
// matched on the slot id as well, so a shared hash is harmless.
inline int32_t VarMap_Hash(int32_t slot) {
    auto hash = static_cast<int32_t>((static_cast<uint32_t>(slot) + 1u) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 0x7FFFFFFF;
}

// The member map's rules: growth is checked before the slot is looked up
// (so a replacing insertion past the threshold grows), no long-probe rule.
struct VarMapTraits : HashMapRules {
    using Key = int32_t;
    using Entry = VarMapEntry;
    static constexpr int32_t kInitialCapacity = VARMAP_INITIAL_CAPACITY;
    static constexpr bool kGrowBeforeLookup = true;
    static constexpr bool kLongProbeRule = false;
    static int32_t Hash(int32_t slot) { return VarMap_Hash(slot); }
    static int32_t KeyOf(const VarMapEntry& entry) { return entry.slot; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// The member map. Capacity is a power of two (8 at creation).
struct VarMap : HashMap<VarMapTraits> {};

// Makes an empty map of capacity 8 in raw storage.
inline void VarMap_Init(VarMap* map) {
    new (map) VarMap{};
    map->Init(VARMAP_INITIAL_CAPACITY);
}
// A new empty map (tracked memory).
VarMap* VarMap_Create();
// Frees the entries and the map; the cells are the caller's.
void VarMap_Destroy(VarMap* map);
// The cell of a slot, or null.
inline RValue* VarMap_Find(const VarMap* map, int32_t slot) {
    VarMapEntry* entry = map->Find(slot);
    return entry != nullptr ? entry->cell : nullptr;
}
// Enters a cell under a slot, replacing the cell of an existing entry.
inline void VarMap_Insert(VarMap* map, int32_t slot, RValue* cell) { map->Insert(VarMapEntry{cell, slot, 0}); }
// Removes the slot's entry (the cell is the caller's); absent: nothing.
inline void VarMap_Remove(VarMap* map, int32_t slot) { map->Remove(slot); }
