// Pointer-keyed sets and maps of script objects (the collector's remembered
// sets, the object container, clone bookkeeping) and the integer-keyed object
// map that holds the static structs of scripts, over the runner's
// open-addressing map.
#pragma once

#include <cstdint>

#include "runner/core/hash_map.h"

struct ZQObjectBase;

// One entry of an ObjectHashSet; hash 0 marks a free entry.
struct ObjectHashSetEntry {
    ZQObjectBase* value;
    ZQObjectBase* key;
    int32_t hash;
};

// The hash of a key pointer: ((key >> 6) * 7 + 1) & 0x7FFFFFFF, computed in
// 64 bits. A key whose hash would be 0 (the free marker) takes 1; keys are
// compared as pointers, so a shared hash is harmless.
int32_t ObjectHashSet_Hash(const void* key);
// The smallest power of two at least max(minimum, int(count * 1.6666666)):
// the capacity a set of count entries shrinks to.
inline int32_t ObjectHashSet_ShrunkCapacity(int32_t count, int32_t minimum) {
    return HashMap_ShrunkCapacity(count, minimum);
}

// The object set's rules: a key is looked up before the growth check; growth
// at 0.6 load, or at 0.4 load once a probe sequence longer than 16 was seen.
struct ObjectHashSetTraits : HashMapRules {
    using Key = const ZQObjectBase*;
    using Entry = ObjectHashSetEntry;
    static int32_t Hash(const ZQObjectBase* key) { return ObjectHashSet_Hash(key); }
    static const ZQObjectBase* KeyOf(const ObjectHashSetEntry& entry) { return entry.key; }
    static bool Equal(const ZQObjectBase* a, const ZQObjectBase* b) { return a == b; }
};

// A set (key = value) or map of objects; capacity is a power of two. The
// release callback sees an entry that is replaced, removed, reset or moved
// by a rebuild.
struct ObjectHashSet : HashMap<ObjectHashSetTraits> {
    // Makes an empty set of capacity 8 in raw storage (no callback).
    void Init() { InitWithCapacity(8); }
    // Makes an empty set of the given capacity (a power of two).
    void InitWithCapacity(int32_t initialCapacity) {
        release = nullptr;
        HashMap::Init(initialCapacity);
    }
    // Enters key with value; an existing key has its value replaced (the
    // callback sees the old entry first).
    void Insert(ZQObjectBase* key, ZQObjectBase* value) { HashMap::Insert(ObjectHashSetEntry{value, key, 0}); }
    // Hands every entry to the callback and empties the set, keeping its capacity.
    void Reset() { Clear(); }
};

// One entry of an IntObjectMap; hash 0 marks a free entry.
struct IntObjectMapEntry {
    ZQObjectBase* object;
    int32_t key;
    int32_t hash;
};
static_assert(sizeof(IntObjectMapEntry) == 16, "integer-keyed object entries are 16 bytes");

// The hash of an integer key: (1 - key * 0x61C8864F) & 0x7FFFFFFF, 0 taken as 1.
inline int32_t IntObjectMap_Hash(int32_t key) {
    auto hash = static_cast<int32_t>((1u - static_cast<uint32_t>(key) * 0x61C8864Fu) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 1;
}

// The integer-keyed map's rules: storage of 8 on first use, growth once the
// next entry would pass 0.6 load, checked before the lookup.
struct IntObjectMapTraits : HashMapRules {
    using Key = int32_t;
    using Entry = IntObjectMapEntry;
    static constexpr int32_t kGrowAhead = 1;
    static constexpr bool kGrowBeforeLookup = true;
    static constexpr bool kLongProbeRule = false;
    static int32_t Hash(int32_t key) { return IntObjectMap_Hash(key); }
    static int32_t KeyOf(const IntObjectMapEntry& entry) { return entry.key; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// The integer-keyed map of objects (the static structs of scripts).
struct IntObjectMap : HashMap<IntObjectMapTraits> {
    // Makes an empty map of capacity 8 in raw storage.
    void Init() { HashMap::Init(8); }
    // Enters key with object, replacing the object of an existing key.
    void Insert(int32_t key, ZQObjectBase* object) { HashMap::Insert(IntObjectMapEntry{object, key, 0}); }
    // The object of key, or null.
    ZQObjectBase* Find(int32_t key) const {
        const IntObjectMapEntry* entry = HashMap::Find(key);
        return entry != nullptr ? entry->object : nullptr;
    }
    // Empties the map, keeping its capacity.
    void Reset() { Clear(); }
};
