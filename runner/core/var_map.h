// Member storage of one script object: an open-addressing Robin Hood map from
// a variable slot id to the member's value cell. Lookup is one hash (slot id
// + 1) and usually one probe; the map grows by doubling at 0.6 load.
#pragma once

#include <cstdint>

#include "runner/core/rvalue.h"

// One entry; hash 0 marks a free entry.
struct VarMapEntry {
    RValue* cell;
    int32_t slot;
    int32_t hash;
};
static_assert(sizeof(VarMapEntry) == 16, "member map entries are 16 bytes");

// The member map. Capacity is a power of two (8 at creation).
struct VarMap {
    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t growThreshold;  // int(capacity * 0.6)
    VarMapEntry* entries;
};

// Capacity of a new map.
constexpr int32_t VARMAP_INITIAL_CAPACITY = 8;

// The hash of a slot id: (slot id + 1) & 0x7FFFFFFF. The two slot ids whose
// hash would be 0 (the free marker) take 0x7FFFFFFF instead; entries are
// matched on the slot id as well, so a shared hash is harmless.
inline int32_t VarMap_Hash(int32_t slot) {
    auto hash = static_cast<int32_t>((static_cast<uint32_t>(slot) + 1u) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 0x7FFFFFFF;
}

// Makes an empty map of capacity 8 in raw storage.
void VarMap_Init(VarMap* map);
// A new empty map (tracked memory).
VarMap* VarMap_Create();
// Frees the entries and the map; the cells are the caller's.
void VarMap_Destroy(VarMap* map);
// The cell of a slot, or null.
RValue* VarMap_Find(const VarMap* map, int32_t slot);
// Enters a cell under a slot, replacing the cell of an existing entry.
void VarMap_Insert(VarMap* map, int32_t slot, RValue* cell);
// Removes the slot's entry (the cell is the caller's); absent: nothing.
void VarMap_Remove(VarMap* map, int32_t slot);
