// The runner's one open-addressing map: Robin Hood probing over a power-of-two
// table of {value, key, hash} entries, where hash 0 marks a free entry. Keys
// are compared in full, so keys that share a hash stay apart. Removal shifts
// the following run back; the table doubles at its load threshold (or, with
// the long-probe rule, at 0.4 load once an insertion probed more than 16
// entries), and may be rebuilt smaller. Iteration is in slot order, which
// script-visible orders (struct member names, tag walks) follow. Entry
// storage comes from the memory manager. Not thread-safe: callers lock.
//
// A traits type gives each table its rules:
//   using Key, using Entry       Entry holds `int32_t hash` and the key;
//                                Entry{} is a free entry
//   static int32_t Hash(Key)     never 0
//   static Key KeyOf(const Entry&)
//   static bool Equal(Key, Key)
//   kInitialCapacity             capacity on first use (a power of two)
//   kGrowAhead                   0: grow once count passes int(capacity * 0.6)
//                                before an insertion; 1: once count + 1 does
//   kGrowBeforeLookup            the growth check comes before the key is
//                                looked up, so replacing an entry may grow
//   kLongProbeRule               also grow at 0.4 load after a long probe
//   kProbeByDisplacement         a probe's length is the displacement of the
//                                entries placed, not the steps walked
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

#include "runner/core/memory_manager.h"

// The hash of a pointer key (a native function's address, say): the address
// shifted right by 8, as an unsigned 32-bit number, plus 1. Addresses that
// differ only in their low 8 bits share it; the key test tells them apart.
inline uint32_t HashMap_PointerHash(uint64_t key) {
    return static_cast<uint32_t>(key >> 8) + 1u;
}
inline bool HashMap_PointerKeysEqual(uint64_t a, uint64_t b) {
    return a == b;
}

// Defaults of the traits constants; a table's traits derive from it.
struct HashMapRules {
    static constexpr int32_t kInitialCapacity = 8;
    static constexpr int32_t kGrowAhead = 0;
    static constexpr bool kGrowBeforeLookup = false;
    static constexpr bool kLongProbeRule = true;
    static constexpr bool kProbeByDisplacement = false;
};

// The probe length past which the long-probe rule applies.
constexpr int32_t HASHMAP_LONG_PROBE = 16;

// The smallest power of two at least max(minimum, int(count * 1.6666666)):
// the capacity a table of count entries shrinks to.
inline int32_t HashMap_ShrunkCapacity(int32_t count, int32_t minimum) {
    auto wanted = static_cast<int32_t>(count * 1.6666666);
    if (wanted < minimum) wanted = minimum;
    int32_t capacity = 1;
    while (capacity < wanted) capacity *= 2;
    return capacity;
}

template <typename Traits>
struct HashMap {
    using Key = typename Traits::Key;
    using Entry = typename Traits::Entry;
    // Called on an entry about to be replaced or removed (and on every entry
    // by Clear and ReleaseEach, and by Rebuild).
    using ReleaseFn = void (*)(Entry* entry);

    int32_t capacity = 0;
    int32_t count = 0;
    int32_t mask = 0;
    int32_t growThreshold = 0;   // int(capacity * 0.6)
    Entry* entries = nullptr;    // null until first use
    ReleaseFn release = nullptr;
    int32_t longestProbe = 0;    // longest probe seen since the last resize
    int32_t probeThreshold = 0;  // int(capacity * 0.4)

    // Makes an empty table of the capacity (a power of two) in fresh storage;
    // a table already holding storage must be destroyed first.
    // Without memory the table stays without storage (capacity 0).
    void Init(int32_t initialCapacity = Traits::kInitialCapacity) {
        count = 0;
        longestProbe = 0;
        entries = AllocEntries(initialCapacity);
        SetCapacity(entries != nullptr ? initialCapacity : 0);
    }

    // Frees the storage without the release callback; Init makes it usable again.
    void Destroy() {
        FreeEntries(entries, capacity);
        entries = nullptr;
        capacity = 0;
        count = 0;
        mask = 0;
        growThreshold = 0;
        probeThreshold = 0;
        longestProbe = 0;
    }

    // The entry of key, or null. Valid until the next change of the table.
    Entry* Find(const Key& key) const {
        if (entries == nullptr) return nullptr;
        const int32_t hash = Traits::Hash(key);
        int32_t i = hash & mask;
        for (int32_t d = 0; d <= capacity; ++d) {
            Entry& entry = entries[i];
            if (entry.hash == 0 || Distance(i, entry.hash) < d) return nullptr;
            if (entry.hash == hash && Traits::Equal(Traits::KeyOf(entry), key)) return &entry;
            i = (i + 1) & mask;
        }
        return nullptr;
    }

    // Enters an entry (its hash is set here); an entry with an equal key is
    // released and overwritten. Answers where the entry now lives (valid until
    // the next change of the table); null when no storage could be had.
    Entry* Insert(Entry incoming) {
        if (entries == nullptr) Init(Traits::kInitialCapacity);
        if (entries == nullptr) return nullptr;
        incoming.hash = Traits::Hash(Traits::KeyOf(incoming));
        if constexpr (!Traits::kGrowBeforeLookup) {
            if (Entry* existing = Find(Traits::KeyOf(incoming))) {
                if (release != nullptr) release(existing);
                *existing = std::move(incoming);
                return existing;
            }
        }
        if (NeedsGrowth()) Resize(capacity * 2, false);
        ++count;
        return Place(std::move(incoming));
    }

    // Removes the entry of key (release first); false when absent.
    bool Remove(const Key& key) {
        Entry* entry = Find(key);
        if (entry == nullptr) return false;
        RemoveEntry(entry);
        return true;
    }

    // Removes an entry found in this table (release first).
    void RemoveEntry(Entry* entry) {
        if (release != nullptr) release(entry);
        auto i = static_cast<int32_t>(entry - entries);
        for (;;) {
            const int32_t next = (i + 1) & mask;
            Entry& following = entries[next];
            if (following.hash == 0 || Distance(next, following.hash) == 0) break;
            entries[i] = std::move(following);
            i = next;
        }
        entries[i] = Entry{};
        --count;
    }

    // Releases every entry and empties the table, keeping its capacity.
    void Clear() {
        if (entries == nullptr) return;
        for (int32_t i = 0; i < capacity; ++i) {
            if (entries[i].hash == 0) continue;
            if (release != nullptr) release(&entries[i]);
            entries[i] = Entry{};
        }
        count = 0;
        longestProbe = 0;
    }

    // Calls the release callback on every entry, changing nothing else.
    void ReleaseEach() {
        if (release == nullptr || entries == nullptr) return;
        for (int32_t i = 0; i < capacity; ++i) {
            if (entries[i].hash != 0) release(&entries[i]);
        }
    }

    // Re-enters every entry into fresh storage of newCapacity (a power of two
    // above the count), in slot order, handing each to the release callback
    // first: how a table shrinks.
    void Rebuild(int32_t newCapacity) { Resize(newCapacity, true); }

    // Calls visit(entry) for every entry in slot order.
    template <typename Visit>
    void ForEach(Visit&& visit) const {
        for (int32_t i = 0; i < capacity; ++i) {
            if (entries[i].hash != 0) visit(entries[i]);
        }
    }

private:
    static Entry* AllocEntries(int32_t n) {
        auto* block = static_cast<Entry*>(
            MemoryManager_Alloc(static_cast<size_t>(n) * sizeof(Entry), __FILE__, __LINE__, true));
        if (block == nullptr) return nullptr;
        if constexpr (!std::is_trivially_default_constructible_v<Entry>) {
            for (int32_t i = 0; i < n; ++i) new (&block[i]) Entry{};
        }
        return block;
    }

    static void FreeEntries(Entry* block, int32_t n) {
        if (block == nullptr) return;
        if constexpr (!std::is_trivially_destructible_v<Entry>) {
            for (int32_t i = 0; i < n; ++i) block[i].~Entry();
        }
        MemoryManager_Free(block);
    }

    void SetCapacity(int32_t newCapacity) {
        capacity = newCapacity;
        mask = newCapacity - 1;
        growThreshold = static_cast<int32_t>(newCapacity * 0.6);
        probeThreshold = static_cast<int32_t>(newCapacity * 0.4);
    }

    int32_t Distance(int32_t position, int32_t hash) const { return (capacity + position - (hash & mask)) & mask; }

    bool NeedsGrowth() const {
        if (count + Traits::kGrowAhead > growThreshold) return true;
        if constexpr (Traits::kLongProbeRule) {
            return longestProbe > HASHMAP_LONG_PROBE && count > probeThreshold;
        }
        return false;
    }

    void NoteProbe(int32_t length) {
        if (length > longestProbe) longestProbe = length;
    }

    // Robin Hood placement of an entry already counted. With growth checked
    // before lookup, an entry of an equal key met on the way is replaced (and
    // the count given back). Answers where the incoming entry lives.
    Entry* Place(Entry carried) {
        Entry* placed = nullptr;
        int32_t i = carried.hash & mask;
        int32_t d = 0;
        for (int32_t step = 0; step < capacity; ++step) {
            Entry& resident = entries[i];
            if (resident.hash == 0) {
                resident = std::move(carried);
                NoteProbe(Traits::kProbeByDisplacement ? d : step);
                return placed != nullptr ? placed : &resident;
            }
            if constexpr (Traits::kGrowBeforeLookup) {
                if (placed == nullptr && resident.hash == carried.hash &&
                    Traits::Equal(Traits::KeyOf(resident), Traits::KeyOf(carried))) {
                    if (release != nullptr) release(&resident);
                    resident = std::move(carried);
                    --count;
                    NoteProbe(step);
                    return &resident;
                }
            }
            const int32_t residentDistance = Distance(i, resident.hash);
            if (residentDistance < d) {
                if constexpr (Traits::kProbeByDisplacement) NoteProbe(d);
                std::swap(resident, carried);
                if (placed == nullptr) placed = &resident;
                d = residentDistance;
            }
            i = (i + 1) & mask;
            ++d;
        }
        // The load thresholds keep a free entry, so this is not reached.
        --count;
        return placed;
    }

    // Without memory for the new storage the table keeps its old storage
    // (growth points are below full load, so a free entry remains).
    void Resize(int32_t newCapacity, bool notify) {
        Entry* fresh = AllocEntries(newCapacity);
        if (fresh == nullptr) return;
        Entry* old = entries;
        const int32_t oldCapacity = capacity;
        SetCapacity(newCapacity);
        entries = fresh;
        longestProbe = 0;
        for (int32_t i = 0; i < oldCapacity; ++i) {
            if (old[i].hash == 0) continue;
            if (notify && release != nullptr) release(&old[i]);
            Place(std::move(old[i]));
        }
        FreeEntries(old, oldCapacity);
    }
};
