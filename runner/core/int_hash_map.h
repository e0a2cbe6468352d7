// The integer-keyed map that rooms find their layers and elements through:
// the runner's open-addressing map with the room tables' hash. Keys come from
// the game data too, so lookups compare the key as well as the hash: keys
// that differ only in bit 31 share a hash.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/hash_map.h"

// The 31-bit hash of a key: (key * 0x1E3779B1 + 1) with bit 31 cleared. The
// one key class whose hash would be 0 (the empty-slot mark) hashes to 1.
inline int32_t IntHash(int32_t key) {
    const auto h = static_cast<int32_t>((static_cast<uint32_t>(key) * 506952113u + 1u) & 0x7FFFFFFFu);
    return h == 0 ? 1 : h;
}

// One slot: a value pointer under a key; hash 0 marks an empty slot.
struct IntHashMapSlot {
    void* value = nullptr;
    int32_t key = 0;
    int32_t hash = 0;
};

// The room tables' rules: growth checked before the key is looked up, at 0.6
// load or at 0.4 load after a long probe.
struct IntHashMapTraits : HashMapRules {
    using Key = int32_t;
    using Entry = IntHashMapSlot;
    static constexpr bool kGrowBeforeLookup = true;
    static int32_t Hash(int32_t key) { return IntHash(key); }
    static int32_t KeyOf(const IntHashMapSlot& slot) { return slot.key; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
};

// Map from int32 keys to value pointers. The release callback sees a slot
// that is replaced, removed or cleared.
class IntHashMapBase : public HashMap<IntHashMapTraits> {
public:
    using Slot = IntHashMapSlot;

    explicit IntHashMapBase(int32_t capacity = 8) { Init(capacity); }
    ~IntHashMapBase() { Destroy(); }
    IntHashMapBase(const IntHashMapBase&) = delete;
    IntHashMapBase& operator=(const IntHashMapBase&) = delete;

    // Makes a fresh, empty table of the capacity (a power of two), dropping
    // the entries without the release callback.
    void Init(int32_t capacity) {
        Destroy();
        HashMap::Init(capacity < 1 ? 1 : capacity);
    }
    // Inserts or replaces; grows first when the table is full enough.
    void Insert(int32_t key, void* value) { HashMap::Insert(Slot{value, key, 0}); }

    int32_t Capacity() const { return capacity; }
    int32_t Count() const { return count; }
    int32_t GrowThreshold() const { return growThreshold; }
};

// A typed view of the map.
template <typename T>
class IntHashMap : public IntHashMapBase {
public:
    using IntHashMapBase::IntHashMapBase;
    void Insert(int32_t key, T* value) { IntHashMapBase::Insert(key, value); }
    // The value stored under the key, or null.
    T* Get(int32_t key) {
        Slot* slot = Find(key);
        return slot ? static_cast<T*>(slot->value) : nullptr;
    }
};
