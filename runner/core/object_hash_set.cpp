// Robin Hood insertion, lookup, backward-shift removal, growth and rebuild,
// shared by the pointer-keyed set and the integer-keyed map.
#include "runner/core/object_hash_set.h"

#include "runner/core/memory_manager.h"

namespace {

// Key handling of each table kind.
struct SetTraits {
    using Table = ObjectHashSet;
    using Entry = ObjectHashSetEntry;
    using Key = const ZQObjectBase*;
    static bool Matches(const Entry& entry, Key key) { return entry.key == key; }
    static void Replaced(Table* table, Entry& entry) {
        if (table->replace != nullptr) table->replace(&entry.key, &entry.value);
    }
};

struct IntTraits {
    using Table = IntObjectMap;
    using Entry = IntObjectMapEntry;
    using Key = int32_t;
    static bool Matches(const Entry& entry, Key key) { return entry.key == key; }
    static void Replaced(Table*, Entry&) {}
};

template <typename Entry>
Entry* AllocEntries(int32_t capacity) {
    return static_cast<Entry*>(
        MemoryManager_Alloc(static_cast<size_t>(capacity) * sizeof(Entry), __FILE__, __LINE__, true));
}

template <typename Table>
void SetCapacity(Table* table, int32_t capacity) {
    table->capacity = capacity;
    table->mask = capacity - 1;
    table->growThreshold = static_cast<int32_t>(capacity * 0.6);
    table->probeThreshold = static_cast<int32_t>(capacity * 0.4);
}

template <typename Table>
int32_t Distance(const Table* table, int32_t position, int32_t hash) {
    return (table->capacity + position - (hash & table->mask)) & table->mask;
}

template <typename Traits>
int32_t FindIndex(const typename Traits::Table* table, typename Traits::Key key, int32_t hash) {
    int32_t i = hash & table->mask;
    for (int32_t d = 0; d <= table->capacity; ++d) {
        const typename Traits::Entry& entry = table->entries[i];
        if (entry.hash == 0 || Distance(table, i, entry.hash) < d) return -1;
        if (entry.hash == hash && Traits::Matches(entry, key)) return i;
        i = (i + 1) & table->mask;
    }
    return -1;
}

// Places an entry whose key is known to be absent; counts the probe steps.
template <typename Traits>
void PlaceNew(typename Traits::Table* table, typename Traits::Entry incoming) {
    int32_t i = incoming.hash & table->mask;
    int32_t d = 0;
    int32_t steps = 0;
    for (;;) {
        typename Traits::Entry& entry = table->entries[i];
        if (entry.hash == 0) {
            entry = incoming;
            break;
        }
        int32_t resident = Distance(table, i, entry.hash);
        if (resident < d) {
            typename Traits::Entry displaced = entry;
            entry = incoming;
            incoming = displaced;
            d = resident;
        }
        i = (i + 1) & table->mask;
        ++d;
        ++steps;
    }
    if (steps > table->longestProbe) table->longestProbe = steps;
}

template <typename Traits>
void Resize(typename Traits::Table* table, int32_t newCapacity, bool notify) {
    typename Traits::Entry* old = table->entries;
    int32_t oldCapacity = table->capacity;
    SetCapacity(table, newCapacity);
    table->entries = AllocEntries<typename Traits::Entry>(newCapacity);
    table->longestProbe = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash == 0) continue;
        if (notify) Traits::Replaced(table, old[i]);
        PlaceNew<Traits>(table, old[i]);
    }
    MemoryManager_Free(old);
}

template <typename Traits>
void Insert(typename Traits::Table* table, typename Traits::Entry incoming, typename Traits::Key key) {
    int32_t existing = FindIndex<Traits>(table, key, incoming.hash);
    if (existing >= 0) {
        Traits::Replaced(table, table->entries[existing]);
        table->entries[existing] = incoming;
        return;
    }
    if (table->count > table->growThreshold || (table->longestProbe > 16 && table->count > table->probeThreshold)) {
        Resize<Traits>(table, table->capacity * 2, false);
    }
    PlaceNew<Traits>(table, incoming);
    ++table->count;
}

template <typename Traits>
void RemoveAt(typename Traits::Table* table, int32_t i) {
    Traits::Replaced(table, table->entries[i]);
    for (;;) {
        int32_t next = (i + 1) & table->mask;
        const typename Traits::Entry& following = table->entries[next];
        if (following.hash == 0 || Distance(table, next, following.hash) == 0) break;
        table->entries[i] = following;
        i = next;
    }
    table->entries[i] = typename Traits::Entry{};
    --table->count;
}

template <typename Traits>
void Reset(typename Traits::Table* table) {
    for (int32_t i = 0; i < table->capacity; ++i) {
        if (table->entries[i].hash != 0) Traits::Replaced(table, table->entries[i]);
    }
    MemoryManager_Free(table->entries);
    table->entries = AllocEntries<typename Traits::Entry>(table->capacity);
    table->count = 0;
    table->longestProbe = 0;
}

int32_t IntHash(int32_t key) {
    auto hash = static_cast<int32_t>((1u - static_cast<uint32_t>(key) * 0x61C8864Fu) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 1;
}

}  // namespace

int32_t ObjectHashSet_Hash(const void* key) {
    uint64_t bits = reinterpret_cast<uintptr_t>(key);
    auto hash = static_cast<int32_t>(((bits >> 6) * 7 + 1) & 0x7FFFFFFFu);
    return hash != 0 ? hash : 1;
}

int32_t ObjectHashSet_ShrunkCapacity(int32_t count, int32_t minimum) {
    auto wanted = static_cast<int32_t>(count * 1.6666666);
    if (wanted < minimum) wanted = minimum;
    int32_t capacity = 1;
    while (capacity < wanted) capacity *= 2;
    return capacity;
}

void ObjectHashSet::Init() { InitWithCapacity(8); }

void ObjectHashSet::InitWithCapacity(int32_t initialCapacity) {
    SetCapacity(this, initialCapacity);
    count = 0;
    longestProbe = 0;
    replace = nullptr;
    entries = AllocEntries<ObjectHashSetEntry>(initialCapacity);
}

void ObjectHashSet::Destroy() {
    MemoryManager_Free(entries);
    entries = nullptr;
    capacity = 0;
    count = 0;
    mask = 0;
}

void ObjectHashSet::Insert(ZQObjectBase* key, ZQObjectBase* value) {
    ::Insert<SetTraits>(this, ObjectHashSetEntry{value, key, ObjectHashSet_Hash(key)}, key);
}

ObjectHashSetEntry* ObjectHashSet::Find(const ZQObjectBase* key) const {
    int32_t i = FindIndex<SetTraits>(this, key, ObjectHashSet_Hash(key));
    return i >= 0 ? &entries[i] : nullptr;
}

void ObjectHashSet::Remove(const ZQObjectBase* key) {
    int32_t i = FindIndex<SetTraits>(this, key, ObjectHashSet_Hash(key));
    if (i >= 0) RemoveAt<SetTraits>(this, i);
}

void ObjectHashSet::Reset() { ::Reset<SetTraits>(this); }

void ObjectHashSet::Rebuild(int32_t newCapacity) { Resize<SetTraits>(this, newCapacity, true); }

void IntObjectMap::Init() {
    SetCapacity(this, 8);
    count = 0;
    longestProbe = 0;
    entries = AllocEntries<IntObjectMapEntry>(8);
}

void IntObjectMap::Destroy() {
    MemoryManager_Free(entries);
    entries = nullptr;
    capacity = 0;
    count = 0;
    mask = 0;
}

void IntObjectMap::Insert(int32_t key, ZQObjectBase* object) {
    ::Insert<IntTraits>(this, IntObjectMapEntry{object, key, IntHash(key)}, key);
}

ZQObjectBase* IntObjectMap::Find(int32_t key) const {
    int32_t i = FindIndex<IntTraits>(this, key, IntHash(key));
    return i >= 0 ? entries[i].object : nullptr;
}

void IntObjectMap::Reset() { ::Reset<IntTraits>(this); }
