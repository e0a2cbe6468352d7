// Pointer-keyed Robin Hood hash sets and maps of script objects (the
// collector's remembered sets, the object container, clone bookkeeping) and
// the integer-keyed object map that holds the static structs of scripts.
#pragma once

#include <cstdint>

struct ZQObjectBase;

// One entry of an ObjectHashSet; hash 0 marks a free entry.
struct ObjectHashSetEntry {
    ZQObjectBase* value;
    ZQObjectBase* key;
    int32_t hash;
};

// Called with the key and value fields of an entry that is replaced,
// removed, reset or moved by a rebuild.
using ObjectHashSetReplaceFn = void (*)(ZQObjectBase** key, ZQObjectBase** value);

// A set (key = value) or map of objects; capacity is a power of two.
struct ObjectHashSet {
    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t growThreshold;   // int(capacity * 0.6)
    ObjectHashSetEntry* entries;
    ObjectHashSetReplaceFn replace;  // may be null
    int32_t longestProbe;    // longest probe sequence seen by an insertion
    int32_t probeThreshold;  // int(capacity * 0.4)

    // Makes an empty set of capacity 8 in raw storage (no callback).
    void Init();
    // Makes an empty set of the given capacity (a power of two).
    void InitWithCapacity(int32_t initialCapacity);
    // Frees the entry array; the set must be initialised again before use.
    void Destroy();
    // Enters key with value; an existing key has its value replaced (the
    // callback sees the old entry first). Grows at 0.6 load, or at 0.4 load
    // once a probe sequence longer than 16 was seen.
    void Insert(ZQObjectBase* key, ZQObjectBase* value);
    // The entry of key, or null.
    ObjectHashSetEntry* Find(const ZQObjectBase* key) const;
    // Removes key's entry (callback first); absent: nothing.
    void Remove(const ZQObjectBase* key);
    // Hands every entry to the callback and empties the set, keeping its capacity.
    void Reset();
    // Re-inserts every entry into a new array of newCapacity (a power of two
    // that holds the count), calling the callback on each.
    void Rebuild(int32_t newCapacity);
};

// The hash of a key pointer: ((key >> 6) * 7 + 1) & 0x7FFFFFFF, computed in
// 64 bits. A key whose hash would be 0 (the free marker) takes 1; keys are
// compared as pointers, so a shared hash is harmless.
int32_t ObjectHashSet_Hash(const void* key);
// The smallest power of two at least max(minimum, int(count * 1.6666666)):
// the capacity a set of count entries shrinks to.
int32_t ObjectHashSet_ShrunkCapacity(int32_t count, int32_t minimum);

// One entry of an IntObjectMap; hash 0 marks a free entry.
struct IntObjectMapEntry {
    ZQObjectBase* object;
    int32_t key;
    int32_t hash;
};

// The integer-keyed map, with the rules of ObjectHashSet.
struct IntObjectMap {
    int32_t capacity;
    int32_t count;
    int32_t mask;
    int32_t growThreshold;
    IntObjectMapEntry* entries;
    int32_t longestProbe;
    int32_t probeThreshold;

    // Makes an empty map of capacity 8 in raw storage.
    void Init();
    // Frees the entry array.
    void Destroy();
    // Enters key with object, replacing the object of an existing key.
    void Insert(int32_t key, ZQObjectBase* object);
    // The object of key, or null.
    ZQObjectBase* Find(int32_t key) const;
    // Empties the map, keeping its capacity.
    void Reset();
};
