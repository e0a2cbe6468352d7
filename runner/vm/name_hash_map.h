// The map from a name to an int32 id (the runner's open-addressing map)
// behind the variable-name tables, the built-in registries and other name
// lookups of the runner, and the MurmurHash3 it hashes names with.
#pragma once

#include <cstdint>
#include <cstring>

#include "runner/core/hash_map.h"
#include "runner/core/murmur_hash.h"


// One slot of a NameHashMap. A hash of 0 marks an empty slot.
struct NameHashMapEntry {
    int32_t id;
    const char* name;
    int32_t hash;
};

// The name maps' rules: growth checked before the name is looked up, at 0.6
// load or at 0.4 load after a long probe; names compared as text.
struct NameHashMapTraits : HashMapRules {
    using Key = const char*;
    using Entry = NameHashMapEntry;
    static constexpr bool kGrowBeforeLookup = true;
    static int32_t Hash(const char* name);
    static const char* KeyOf(const NameHashMapEntry& entry) { return entry.name; }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
};

// Map from name text to id. The map stores the name pointer it is given; who
// owns the text is up to the user (a release callback may free it when the
// entry is replaced or the map is freed). Storage is made on first use, at
// capacity 8. Not thread-safe.
struct NameHashMap : HashMap<NameHashMapTraits> {
    using ReleaseFn = HashMap::ReleaseFn;

    constexpr NameHashMap() { SetUnallocated(); }
    NameHashMap(const NameHashMap&) = delete;
    NameHashMap& operator=(const NameHashMap&) = delete;

    // The map's hash of a name: MurmurHash3 with seed 0 over the name's bytes,
    // bit 31 cleared. A result of 0 becomes 1, since 0 marks an empty slot.
    static int32_t Hash(const char* name) { return NameHashMapTraits::Hash(name); }

    // Allocates cleared entries for the current capacity and sets mask,
    // thresholds and longest probe. Insert calls it on first use.
    void Init() { HashMap::Init(capacity); }
    // Maps name to id; an entry with an equal name is replaced. The capacity
    // doubles once the count passes the grow threshold (or probes get long).
    void Insert(const char* name, int32_t id) {
        if (name != nullptr) HashMap::Insert(NameHashMapEntry{id, name, 0});
    }
    // The entry whose name equals name, or null.
    NameHashMapEntry* Find(const char* name) const { return name != nullptr ? HashMap::Find(name) : nullptr; }
    // Releases every entry (through the release callback), frees the entry
    // array and returns the map to an empty map of capacity 8.
    void Free() {
        ReleaseEach();
        Destroy();
        SetUnallocated();
    }

private:
    constexpr void SetUnallocated() {
        capacity = 8;
        mask = 7;
        growThreshold = 4;
        probeThreshold = 3;
    }
};
