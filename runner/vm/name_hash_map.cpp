// Robin Hood name map and MurmurHash3.
#include "runner/vm/name_hash_map.h"

#include <cstring>
#include <utility>

#include "runner/core/memory_manager.h"

namespace {

uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t FinalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

// Distance of a resident entry at position from its home position.
int32_t ProbeDistance(int32_t capacity, int32_t mask, int32_t position, int32_t hash) {
    return (capacity + position - (hash & mask)) & mask;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* key, int length, uint32_t seed) {
    const auto* data = static_cast<const uint8_t*>(key);
    const int blocks = length / 4;
    const uint32_t c1 = 0xCC9E2D51u;
    const uint32_t c2 = 0x1B873593u;
    uint32_t h = seed;

    for (int i = 0; i < blocks; ++i) {
        // Little-endian block read, independent of the host's alignment rules.
        uint32_t k = uint32_t(data[i * 4]) | uint32_t(data[i * 4 + 1]) << 8 |
                     uint32_t(data[i * 4 + 2]) << 16 | uint32_t(data[i * 4 + 3]) << 24;
        k *= c1;
        k = Rotl32(k, 15);
        k *= c2;
        h ^= k;
        h = Rotl32(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (length & 3) {
        case 3:
            k ^= uint32_t(tail[2]) << 16;
            [[fallthrough]];
        case 2:
            k ^= uint32_t(tail[1]) << 8;
            [[fallthrough]];
        case 1:
            k ^= tail[0];
            k *= c1;
            k = Rotl32(k, 15);
            k *= c2;
            h ^= k;
            break;
        default:
            break;
    }

    h ^= uint32_t(length);
    return FinalMix(h);
}

int32_t NameHashMap::Hash(const char* name) {
    uint32_t h = MurmurHash3_x86_32(name, int(std::strlen(name)), 0) & 0x7FFFFFFFu;
    // A name hashing to 0 (the empty name does) would be stored as an empty
    // slot and lost; move it to 1.
    return h == 0 ? 1 : int32_t(h);
}

void NameHashMap::Init() {
    mask = capacity - 1;
    growThreshold = int32_t(capacity * 0.6);
    shrinkThreshold = int32_t(capacity * 0.4);
    longestProbe = 0;
    entries = static_cast<NameHashMapEntry*>(
        MemoryManager_Alloc(size_t(capacity) * sizeof(NameHashMapEntry), __FILE__, __LINE__, true));
}

void NameHashMap::Grow() {
    auto* fresh = static_cast<NameHashMapEntry*>(
        MemoryManager_Alloc(size_t(capacity) * 2 * sizeof(NameHashMapEntry), __FILE__, __LINE__, true));
    if (!fresh) return;  // keep the old table; the memory manager has reported it
    NameHashMapEntry* old = entries;
    int32_t oldCapacity = capacity;
    capacity *= 2;
    mask = capacity - 1;
    growThreshold = int32_t(capacity * 0.6);
    shrinkThreshold = int32_t(capacity * 0.4);
    entries = fresh;
    count = 0;
    longestProbe = 0;
    for (int32_t i = 0; i < oldCapacity; ++i) {
        if (old[i].hash > 0) {
            ++count;
            Place(old[i]);
        }
    }
    MemoryManager_Free(old);
}

void NameHashMap::Place(NameHashMapEntry carried) {
    int32_t position = carried.hash & mask;
    int32_t distance = 0;
    for (int32_t step = 0; step < capacity; ++step) {
        NameHashMapEntry& resident = entries[position];
        if (resident.hash == 0) {
            resident = carried;
            if (step > longestProbe) longestProbe = step;
            return;
        }
        if (resident.hash == carried.hash && std::strcmp(resident.name, carried.name) == 0) {
            if (release) release(&resident);
            resident = carried;
            --count;
            if (step > longestProbe) longestProbe = step;
            return;
        }
        int32_t residentDistance = ProbeDistance(capacity, mask, position, resident.hash);
        if (residentDistance < distance) {
            std::swap(resident, carried);
            distance = residentDistance;
        }
        position = (position + 1) & mask;
        ++distance;
    }
    // Only reachable when a failed grow left the table full: the entry is
    // dropped rather than written over another.
    --count;
}

void NameHashMap::Insert(const char* name, int32_t id) {
    if (!name) return;
    if (!entries) {
        Init();
        if (!entries) return;
    }
    if (count > growThreshold || (longestProbe > 16 && count > shrinkThreshold)) Grow();
    ++count;
    Place(NameHashMapEntry{id, name, Hash(name)});
}

NameHashMapEntry* NameHashMap::Find(const char* name) const {
    if (!entries || !name) return nullptr;
    const int32_t hash = Hash(name);
    int32_t position = hash & mask;
    for (int32_t steps = 0; steps < capacity; ++steps) {
        NameHashMapEntry& resident = entries[position];
        if (resident.hash == 0) return nullptr;
        if (resident.hash == hash && std::strcmp(resident.name, name) == 0) return &resident;
        // A resident closer to its home than we are to ours: the name would
        // have displaced it, so it is not in the map.
        if (ProbeDistance(capacity, mask, position, resident.hash) < steps) return nullptr;
        position = (position + 1) & mask;
    }
    return nullptr;
}

void NameHashMap::Free() {
    if (entries) {
        if (release) {
            for (int32_t i = 0; i < capacity; ++i) {
                if (entries[i].hash != 0) release(&entries[i]);
            }
        }
        MemoryManager_Free(entries);
    }
    entries = nullptr;
    capacity = 8;
    count = 0;
    mask = 7;
    growThreshold = 4;
    shrinkThreshold = 3;
    longestProbe = 0;
}
