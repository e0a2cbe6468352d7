// The vector sprite cache: the finished vertices of untextured vector shapes
// kept in static GPU vertex buffers, found through a map per shape from the
// drawing's configuration (VectorCacheKey) to its entries, one global
// least-recently-used list of entries, accounting against a byte limit, and
// the pruning each frame. The owner of a map is the shape it belongs to,
// known here only by its address. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "runner/core/hash_map.h"

class GPUVertexBuffer;
struct VectorCacheKey;

// Bytes each entry counts on top of its buffer.
constexpr int32_t VECTOR_CACHE_ENTRY_OVERHEAD = 72;

// One cached buffer of one drawing configuration.
struct VectorCacheEntry {
    float scale = 0;  // the fringe factor it was built for; 0 when it does not depend on scale
    std::unique_ptr<GPUVertexBuffer> buffer;
    int32_t vertexCount = 0;
    int32_t byteSize = 0;  // vertex count x stride
    int64_t lastUseFrame = 0;
    VectorCacheKey* key = nullptr;  // null once detached
    VectorCacheEntry* keyNext = nullptr;
    VectorCacheEntry* keyPrevious = nullptr;
    VectorCacheEntry* older = nullptr;  // the global list, oldest to newest
    VectorCacheEntry* newer = nullptr;
    // Detached when a lowered limit could not evict it; removed by the
    // pruning once three frames old.
    bool detached = false;
    int64_t detachedFrame = 0;

    VectorCacheEntry();
    ~VectorCacheEntry();
};

// What tells one drawing configuration from another: the 64-bit hash value
// and eight 16-bit parameters.
struct VectorCacheKeyValue {
    uint64_t hashValue = 0;
    int16_t parameters[8] = {};
};

struct VectorCacheMap;

// One drawing configuration of one shape, with its entries (front first).
struct VectorCacheKey {
    VectorCacheKeyValue value;
    uint32_t flags = 0;
    const void* owner = nullptr;
    VectorCacheMap* map = nullptr;
    VectorCacheEntry* entries = nullptr;
    int32_t entryCount = 0;
};

// The per-shape map's rules: initial capacity 8, hash ((v >> 32) + v) &
// 0x7FFFFFFF of the 64-bit hash value (1 in place of 0, which marks a free
// slot), keys equal when their hashes and all eight parameters are.
struct VectorCacheMapTraits : HashMapRules {
    using Key = VectorCacheKeyValue;
    struct Entry {
        VectorCacheKey* value = nullptr;
        VectorCacheKeyValue key;
        int32_t hash = 0;
    };
    static int32_t Hash(const Key& k) {
        const int32_t h = int32_t(((k.hashValue >> 32) + k.hashValue) & 0x7FFFFFFFu);
        return h != 0 ? h : 1;
    }
    static Key KeyOf(const Entry& e) { return e.key; }
    static bool Equal(const Key& a, const Key& b) {
        for (int i = 0; i < 8; ++i) {
            if (a.parameters[i] != b.parameters[i]) return false;
        }
        return true;
    }
};

struct VectorCacheMap {
    HashMap<VectorCacheMapTraits> table;
    const void* owner = nullptr;
};

// The slot of key in the map, or -1.
int32_t VectorCacheMap_Find(VectorCacheMap* map, const VectorCacheKeyValue& key);
// Enters value under key (an equal key's slot is replaced); the slot, or -1
// without memory.
int32_t VectorCacheMap_Insert(VectorCacheMap* map, const VectorCacheKeyValue& key, VectorCacheKey* value);
// Makes the map's table empty at its initial capacity.
void VectorCacheMap_Init(VectorCacheMap* map);
// Frees a shape's map: every entry of every key leaves the cache (its buffer
// released, its bytes given back), the keys are deleted, then the map.
void VectorCacheMap_Free(VectorCacheMap* map);

// The key node of a configuration in the owner's map (*map made on first
// use), made with no entries when missing; null without memory.
VectorCacheKey* VectorCache_KeyFor(VectorCacheMap** map, const void* owner, const VectorCacheKeyValue& value,
                                   uint32_t flags);
// The key's first entry with a buffer built for a scale s with
// 0.8 s <= scale <= 1.25 s, moved to the front of the key and the newest end
// of the list and dated now; null when none.
VectorCacheEntry* VectorCache_Use(VectorCacheKey* key, float scale);
// Room for an entry of bytes (plus its overhead) while key is being filled:
// evicts what may be evicted when the limit would be passed; false when
// that is not enough.
bool VectorCache_MakeRoom(int32_t bytes, VectorCacheKey* key);
// Enters a new entry at the front of key and the newest end of the list and
// counts its bytes.
VectorCacheEntry* VectorCache_Add(VectorCacheKey* key, float scale, std::unique_ptr<GPUVertexBuffer> buffer,
                                  int32_t vertexCount, int32_t byteSize);

// Takes an entry off its key (false when it has none, or a key of another
// owner); an emptied key leaves its map when removeEmptyKey is set.
bool VectorCache_RemoveEntry(const void* owner, VectorCacheEntry* entry, bool removeEmptyKey);
// Frees bytes from the oldest end: need = wanted (the limit itself when
// negative) + used - limit. Entries are taken while less than need was freed
// and fewer than entryLimit (all when negative) were taken; with ageLimited
// only those last used at most min(newestFrame, now - 3) (now - 3 when
// newestFrame is negative). The emptied keys leave their maps except
// filling. True when need was met.
bool VectorCache_Evict(int64_t wanted, const VectorCacheKey* filling, bool ageLimited, int64_t newestFrame,
                       int64_t entryLimit);
// Once per main-loop pass with the runner's frame counter: retires the
// detached entries three frames old, prunes what passes the limit, then,
// from the prune age on, what has not been used for that long within the
// frame's budget.
void VectorCache_FramePrune(int64_t frame);
// Frames since the oldest entry was used; -1 when the cache is empty.
int64_t VectorCache_OldestAge();
// Sets the limit (max used reset unless it is the same): a lower one evicts
// down to it; what was used in the last three frames is detached instead.
void VectorCache_SetLimit(int64_t limit);
// Every entry out of the cache (shutdown); the keys stay, empty.
void VectorCache_FreeAll();

// The settings and figures the built-ins read.
int64_t VectorCache_Limit();
float VectorCache_PruneFraction();
void VectorCache_SetPruneFraction(float fraction);  // held to 0 .. 1
int64_t VectorCache_PruneAge();
void VectorCache_SetPruneAge(int64_t frames);
int64_t VectorCache_Used();
int64_t VectorCache_MaxUsed();
int32_t VectorCache_EntryCount();
// The frame the last prune was given (what "now" is for entries).
int64_t VectorCache_Now();
// Back to the start values with no entries (tests).
void VectorCache_Reset();
