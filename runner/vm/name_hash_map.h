// The open-addressing map from a name to an int32 id (Robin Hood displacement)
// behind the variable-name tables, the built-in registries and other name
// lookups of the runner, and the MurmurHash3 it hashes names with.
#pragma once

#include <cstdint>

// MurmurHash3, x86 32-bit variant, over length bytes of key.
uint32_t MurmurHash3_x86_32(const void* key, int length, uint32_t seed);

// One slot of a NameHashMap. A hash of 0 marks an empty slot.
struct NameHashMapEntry {
    int32_t id;
    const char* name;
    int32_t hash;
};

// Map from name text to id. The map stores the name pointer it is given; who
// owns the text is up to the user (a release callback may free it when the
// entry is replaced or the map is freed). Not thread-safe.
struct NameHashMap {
    // Called on an entry that is about to be overwritten or freed.
    using ReleaseFn = void (*)(NameHashMapEntry* entry);

    int32_t capacity = 8;  // a power of two
    int32_t count = 0;
    int32_t mask = 7;
    int32_t growThreshold = 4;  // capacity * 0.6, truncated
    NameHashMapEntry* entries = nullptr;
    ReleaseFn release = nullptr;
    int32_t longestProbe = 0;
    int32_t shrinkThreshold = 3;  // capacity * 0.4, truncated

    NameHashMap() = default;
    NameHashMap(const NameHashMap&) = delete;
    NameHashMap& operator=(const NameHashMap&) = delete;

    // The map's hash of a name: MurmurHash3 with seed 0 over the name's bytes,
    // bit 31 cleared. A result of 0 becomes 1, since 0 marks an empty slot.
    static int32_t Hash(const char* name);

    // Allocates cleared entries for the current capacity and sets mask,
    // thresholds and longest probe. Insert calls it on first use.
    void Init();
    // Maps name to id; an entry with an equal name is replaced. The capacity
    // doubles once the count passes the grow threshold (or probes get long).
    void Insert(const char* name, int32_t id);
    // The entry whose name equals name, or null.
    NameHashMapEntry* Find(const char* name) const;
    // Releases every entry (through the release callback), frees the entry
    // array and returns the map to an empty map of capacity 8.
    void Free();

private:
    void Grow();
    void Place(NameHashMapEntry carried);
};
