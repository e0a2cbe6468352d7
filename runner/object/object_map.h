// The map of object types (events by key, children by index): the runner's
// open-addressing map with the object tables' rules. A key is looked up
// before the growth check, and a probe's length is the displacement of the
// entries placed. Keys are compared in full, never by hash alone, so two keys
// that hash alike stay two entries. Main thread only.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runner/core/hash_map.h"

// One entry; hash 0 marks an empty slot.
template <typename Key, typename Value>
struct ObjectMapEntry {
    Value value{};
    Key key{};
    int32_t hash = 0;
};

// The object tables' rules over a key type, a value type and a hash
// (31 bits, never 0).
template <typename K, typename V, uint32_t (*HashOf)(K)>
struct ObjectMapTraits : HashMapRules {
    using Key = K;
    using Entry = ObjectMapEntry<K, V>;
    static constexpr bool kProbeByDisplacement = true;
    static int32_t Hash(K key) { return static_cast<int32_t>(HashOf(key)); }
    static K KeyOf(const Entry& entry) { return entry.key; }
    static bool Equal(K a, K b) { return a == b; }
};

template <typename Key, typename Value, uint32_t (*HashOf)(Key)>
class ObjectMap {
public:
    explicit ObjectMap(uint32_t initialCapacity) : initialCapacity_(initialCapacity) {
        map_.Init(int32_t(initialCapacity));
    }
    ~ObjectMap() { map_.Destroy(); }
    ObjectMap(const ObjectMap&) = delete;
    ObjectMap& operator=(const ObjectMap&) = delete;

    // Inserts or, for a key that is present, replaces the value.
    void Insert(Key key, Value value) { map_.Insert(Entry{value, key, 0}); }

    // The value of a key, or null.
    const Value* Find(Key key) const {
        const Entry* entry = map_.Find(key);
        return entry != nullptr ? &entry->value : nullptr;
    }
    bool Contains(Key key) const { return Find(key) != nullptr; }

    // Calls f(key, value) for every entry in slot order.
    template <typename F>
    void ForEach(F&& f) const {
        map_.ForEach([&](const Entry& entry) { f(entry.key, entry.value); });
    }

    // The entries in slot order, copied, so that the map may change while a
    // caller walks them.
    std::vector<std::pair<Key, Value>> Entries() const {
        std::vector<std::pair<Key, Value>> out;
        out.reserve(Count());
        ForEach([&](Key k, const Value& v) { out.emplace_back(k, v); });
        return out;
    }

    // Empties the map and returns it to its first capacity.
    void Clear() {
        map_.Destroy();
        map_.Init(int32_t(initialCapacity_));
    }
    uint32_t Count() const { return uint32_t(map_.count); }
    uint32_t Capacity() const { return uint32_t(map_.capacity); }

private:
    using Traits = ObjectMapTraits<Key, Value, HashOf>;
    using Entry = typename Traits::Entry;

    uint32_t initialCapacity_;
    HashMap<Traits> map_;
};
