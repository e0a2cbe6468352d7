// The maps of the tag manager: the runner's open-addressing map with the tag
// tables' rules (growth checked before the key is looked up, at 60% load or
// at 40% once probes grow long). Entries are kept in slot order, which is the
// order in which the tag manager walks its assets. Not thread-safe.
#pragma once

#include <cstdint>
#include <utility>

#include "runner/core/hash_map.h"

// One entry; hash 0 marks an empty slot.
template <typename Key, typename Value>
struct TagMapEntry {
    Value value{};
    Key key{};
    int32_t hash = 0;
};

// The tag tables' rules over a key, a value and a hashing whose Hash is
// never 0.
template <typename K, typename V, typename Hashing>
struct TagMapTraits : HashMapRules {
    using Key = K;
    using Entry = TagMapEntry<K, V>;
    static constexpr bool kGrowBeforeLookup = true;
    static int32_t Hash(const K& key) { return Hashing::Hash(key); }
    static const K& KeyOf(const Entry& entry) { return entry.key; }
    static bool Equal(const K& a, const K& b) { return Hashing::Equal(a, b); }
};

// A map from Key to Value whose Traits give `static int32_t Hash(const Key&)`
// (never 0, which marks an empty slot) and `static bool Equal(const Key&,
// const Key&)`.
template <typename Key, typename Value, typename Traits>
class RobinHoodMap {
public:
    RobinHoodMap() { map_.Init(); }
    ~RobinHoodMap() { map_.Destroy(); }
    RobinHoodMap(const RobinHoodMap&) = delete;
    RobinHoodMap& operator=(const RobinHoodMap&) = delete;

    // Drops every entry and returns to an empty table of capacity 8.
    void Reset() {
        map_.Destroy();
        map_.Init();
    }

    // The value stored under key, or null. The pointer is valid until the
    // next insertion.
    Value* Find(const Key& key) {
        Entry* entry = map_.Find(key);
        return entry != nullptr ? &entry->value : nullptr;
    }

    // Stores value under key, replacing an entry with an equal key, and
    // answers where it now lives (valid until the next insertion).
    Value* Insert(const Key& key, Value value) {
        Entry* entry = map_.Insert(Entry{std::move(value), key, 0});
        return entry != nullptr ? &entry->value : nullptr;
    }

    // Calls visit(key, value) for every entry in slot order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        map_.ForEach([&](const Entry& entry) { visit(entry.key, entry.value); });
    }

    // Number of entries and of slots.
    int32_t Count() const { return map_.count; }
    int32_t Capacity() const { return map_.capacity; }

private:
    using Entry = TagMapEntry<Key, Value>;
    HashMap<TagMapTraits<Key, Value, Traits>> map_;
};
