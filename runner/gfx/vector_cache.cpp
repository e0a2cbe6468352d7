// The vector sprite cache (vector_cache.h): per-shape maps of keys, the
// global least-recently-used list, the byte accounting, eviction, the
// per-frame pruning and the limit.
#include "runner/gfx/vector_cache.h"

#include <algorithm>

#include "runner/gfx/batch.h"

namespace {

// An entry used at frame 100 may be evicted by age from frame 103 on; detached entries wait
// equally long before they are destroyed.
constexpr int64_t kRecentFrames = 3;

// The list runs in order of lastUseFrame, and used is the sum of Cost over everything on it,
// detached entries included. Each change to the list has to keep both true.
struct CacheState {
    int64_t limit = 33554432;
    float pruneFraction = 0.01f;
    int64_t pruneAge = 1800;
    int64_t used = 0;
    int64_t maxUsed = 0;
    // Bytes that age pruning may still free. It can fall below 0, and that debt is carried into
    // the next frame.
    int64_t budget = 0;
    int32_t entryCount = 0;
    int64_t now = 0;
    VectorCacheEntry* oldest = nullptr;
    VectorCacheEntry* newest = nullptr;
};
CacheState g_cache;

// Added on entry and subtracted on removal, so byteSize must not change while the entry is in the
// cache.
int64_t Cost(const VectorCacheEntry* e) { return int64_t(e->byteSize) + VECTOR_CACHE_ENTRY_OVERHEAD; }

// A missing neighbour means that end of the list, so the head or tail is patched instead. The
// entry must be linked: with both links null it is taken for the sole entry and the list becomes
// empty.
void UnlinkGlobal(VectorCacheEntry* e) {
    (e->older != nullptr ? e->older->newer : g_cache.oldest) = e->newer;
    (e->newer != nullptr ? e->newer->older : g_cache.newest) = e->older;
    e->older = e->newer = nullptr;
}

void LinkNewest(VectorCacheEntry* e) {
    e->older = g_cache.newest;
    e->newer = nullptr;
    (g_cache.newest != nullptr ? g_cache.newest->newer : g_cache.oldest) = e;
    g_cache.newest = e;
}

void UnlinkFromKey(VectorCacheEntry* e) {
    VectorCacheKey* key = e->key;
    // Detached entries have no key, so callers need not check for that first.
    if (key == nullptr) return;
    (e->keyPrevious != nullptr ? e->keyPrevious->keyNext : key->entries) = e->keyNext;
    if (e->keyNext != nullptr) e->keyNext->keyPrevious = e->keyPrevious;
    e->keyNext = e->keyPrevious = nullptr;
    e->key = nullptr;
    --key->entryCount;
}

// The entry must be off any key beforehand, since its old key links are overwritten here.
void LinkKeyFront(VectorCacheKey* key, VectorCacheEntry* e) {
    e->key = key;
    e->keyPrevious = nullptr;
    e->keyNext = key->entries;
    if (key->entries != nullptr) key->entries->keyPrevious = e;
    key->entries = e;
    ++key->entryCount;
}

// Out of the list and the accounting, buffer released; the entry is gone.
void Destroy(VectorCacheEntry* e) {
    // The key's chain is not touched here, so callers take the entry off its key first; otherwise
    // the key would keep a dangling pointer.
    UnlinkGlobal(e);
    g_cache.used -= Cost(e);
    --g_cache.entryCount;
    if (e->buffer) e->buffer->Release();
    delete e;
}

// The key leaves its map and is deleted.
void DeleteKey(VectorCacheKey* key) {
    // The entries are not freed here, so the key must already be empty.
    if (key->map != nullptr) key->map->table.Remove(key->value);
    delete key;
}

// Takes entries from the oldest end last used at most bound while less than
// need was freed and fewer than entryLimit (all when negative) were taken;
// emptied keys other than keep leave their maps. The bytes freed.
int64_t RemoveOldest(int64_t need, int64_t bound, const VectorCacheKey* keep, int64_t entryLimit) {
    int64_t freed = 0, taken = 0;
    VectorCacheEntry* e = g_cache.oldest;
    // Because the list is ordered by last use, the first entry newer than bound ends the walk. The
    // last one taken may overshoot: a need of 150 with two entries costing 100 each frees 200.
    while (e != nullptr && freed < need && (entryLimit < 0 || taken < entryLimit) && e->lastUseFrame <= bound) {
        // Read before Destroy deletes the entry.
        VectorCacheEntry* next = e->newer;
        VectorCacheKey* key = e->key;
        UnlinkFromKey(e);
        // The caller is about to add an entry to keep, so that key has to survive even when it is
        // emptied.
        if (key != nullptr && key->entryCount == 0 && key != keep) DeleteKey(key);
        freed += Cost(e);
        Destroy(e);
        ++taken;
        e = next;
    }
    return freed;
}

}  // namespace

// Defined here because the header only forward-declares GPUVertexBuffer, and destroying the
// unique_ptr needs the complete type.
VectorCacheEntry::VectorCacheEntry() = default;
VectorCacheEntry::~VectorCacheEntry() = default;

int32_t VectorCacheMap_Find(VectorCacheMap* map, const VectorCacheKeyValue& key) {
    if (map == nullptr) return -1;
    const auto* slot = map->table.Find(key);
    return slot != nullptr ? int32_t(slot - map->table.entries) : -1;
}

int32_t VectorCacheMap_Insert(VectorCacheMap* map, const VectorCacheKeyValue& key, VectorCacheKey* value) {
    VectorCacheMapTraits::Entry entry;
    entry.value = value;
    entry.key = key;
    const auto* slot = map->table.Insert(entry);
    return slot != nullptr ? int32_t(slot - map->table.entries) : -1;
}

void VectorCacheMap_Init(VectorCacheMap* map) { map->table.Init(VectorCacheMapTraits::kInitialCapacity); }

// Detached entries have no key and so are not reached from here; they stay in the cache until the
// pruning retires them.
void VectorCacheMap_Free(VectorCacheMap* map) {
    if (map == nullptr) return;
    map->table.ForEach([](const VectorCacheMapTraits::Entry& slot) {
        VectorCacheKey* key = slot.value;
        while (key->entries != nullptr) {
            VectorCacheEntry* e = key->entries;
            UnlinkFromKey(e);
            Destroy(e);
        }
        // The key is deleted directly rather than through DeleteKey, which would remove slots from
        // the table while ForEach is walking it.
        key->map = nullptr;
        delete key;
    });
    map->table.Destroy();
    delete map;
}

VectorCacheKey* VectorCache_KeyFor(VectorCacheMap** map, const void* owner, const VectorCacheKeyValue& value,
                                   uint32_t flags) {
    if (*map == nullptr) {
        *map = new VectorCacheMap;
        (*map)->owner = owner;
        VectorCacheMap_Init(*map);
    }
    const int32_t slot = VectorCacheMap_Find(*map, value);
    // A key that already exists keeps the flags it was made with; the flags argument counts only
    // for a new one.
    if (slot >= 0) return (*map)->table.entries[slot].value;
    auto* key = new VectorCacheKey;
    key->value = value;
    key->flags = flags;
    key->owner = owner;
    key->map = *map;
    if (VectorCacheMap_Insert(*map, value, key) < 0) {
        delete key;
        return nullptr;
    }
    return key;
}

VectorCacheEntry* VectorCache_Use(VectorCacheKey* key, float scale) {
    for (VectorCacheEntry* e = key->entries; e != nullptr; e = e->keyNext) {
        // An entry built for scale 2 serves 1.6 to 2.5. One built for 0 matches only a scale of 0.
        if (!e->buffer || !(0.8f * e->scale <= scale && scale <= 1.25f * e->scale)) continue;
        // Relinking inside the loop is fine because the function returns before keyNext is
        // followed again.
        UnlinkFromKey(e);
        LinkKeyFront(key, e);
        e->lastUseFrame = g_cache.now;
        UnlinkGlobal(e);
        LinkNewest(e);
        return e;
    }
    return nullptr;
}

bool VectorCache_MakeRoom(int32_t bytes, VectorCacheKey* key) {
    const int64_t size = int64_t(bytes) + VECTOR_CACHE_ENTRY_OVERHEAD;
    if (g_cache.used + size <= g_cache.limit) return true;
    // Even when this gives false, the entries evicted on the way are gone.
    return VectorCache_Evict(size, key, true, -1, -1);
}

// The limit is not checked here; VectorCache_MakeRoom does that and has to be called before. The
// entry owns the buffer from now on.
VectorCacheEntry* VectorCache_Add(VectorCacheKey* key, float scale, std::unique_ptr<GPUVertexBuffer> buffer,
                                  int32_t vertexCount, int32_t byteSize) {
    auto* e = new VectorCacheEntry;
    e->scale = scale;
    e->buffer = std::move(buffer);
    e->vertexCount = vertexCount;
    e->byteSize = byteSize;
    e->lastUseFrame = g_cache.now;
    LinkKeyFront(key, e);
    LinkNewest(e);
    g_cache.used += Cost(e);
    g_cache.maxUsed = std::max(g_cache.maxUsed, g_cache.used);
    ++g_cache.entryCount;
    return e;
}

bool VectorCache_RemoveEntry(const void* owner, VectorCacheEntry* entry, bool removeEmptyKey) {
    VectorCacheKey* key = entry->key;
    if (key == nullptr || key->owner != owner) return false;
    // Only the tie to the key is cut. The entry stays on the global list with its bytes counted
    // until eviction or pruning reaches it.
    UnlinkFromKey(entry);
    if (key->entryCount == 0 && removeEmptyKey) DeleteKey(key);
    return true;
}

bool VectorCache_Evict(int64_t wanted, const VectorCacheKey* filling, bool ageLimited, int64_t newestFrame,
                       int64_t entryLimit) {
    // With a limit of 1000, 900 used and 300 wanted, need is 200. A negative wanted makes need
    // equal to used, which asks for the whole cache.
    const int64_t need = (wanted < 0 ? g_cache.limit : wanted) + g_cache.used - g_cache.limit;
    if (need <= 0) return true;
    int64_t bound = INT64_MAX;
    if (ageLimited) {
        bound = g_cache.now - kRecentFrames;
        // newestFrame can only tighten the bound; it never opens up the recently used entries.
        if (newestFrame >= 0) bound = std::min(bound, newestFrame);
    }
    return RemoveOldest(need, bound, filling, entryLimit) >= need;
}

void VectorCache_FramePrune(int64_t frame) {
    // A restarted game counts its frames from 0 again: what was dated later
    // is dated now, so that ages stay meaningful.
    if (frame < g_cache.now) {
        // Taking the minimum keeps the list in order, since no entry can end up dated later than a
        // newer neighbour.
        for (VectorCacheEntry* e = g_cache.oldest; e != nullptr; e = e->newer) {
            e->lastUseFrame = std::min(e->lastUseFrame, frame);
            e->detachedFrame = std::min(e->detachedFrame, frame);
        }
    }
    g_cache.now = frame;
    // Detached entries sit at the oldest end.
    while (g_cache.oldest != nullptr && g_cache.oldest->detached &&
           frame - g_cache.oldest->detachedFrame >= kRecentFrames) {
        // No key to unlink from: detaching already cleared it. Destroy moves the list's oldest end
        // on, so the loop sees the next entry.
        Destroy(g_cache.oldest);
    }
    // Ages from script are taken from 0 up, so that no bound overflows.
    const int64_t pruneAge = std::max<int64_t>(g_cache.pruneAge, 0);
    // Before this frame no entry can have reached the prune age.
    const bool aged = frame >= pruneAge;
    if (aged) {
        const float share = float(g_cache.limit) * g_cache.pruneFraction;
        // Clamped before the cast, since converting a float out of range is undefined. At least 1
        // byte is allowed, so a fraction of 0 still lets one old entry go when no debt is left.
        const int64_t allowance = std::max<int64_t>(share < 1e18f ? int64_t(share) : int64_t(1e18), 1);
        // Unspent budget is dropped but debt is kept: an allowance of 5000 after a frame that
        // ended at -2000 gives 3000, if at least 5000 bytes are in use.
        g_cache.budget = std::min(allowance, g_cache.used) + std::min<int64_t>(g_cache.budget, 0);
    }
    int64_t freed = 0;
    if (g_cache.used > g_cache.limit) {
        freed = RemoveOldest(g_cache.used - g_cache.limit, frame - kRecentFrames, nullptr, -1);
        // The peak starts again from what is left, whether or not the excess could be evicted.
        g_cache.maxUsed = g_cache.used;
    }
    if (aged) {
        // What the limit forced out counts against the same budget, so a frame with heavy eviction
        // prunes less by age or nothing.
        g_cache.budget -= freed;
        if (g_cache.budget > 0) {
            // At frame 5000 with a prune age of 1800 the bound is 3200. The second term protects
            // the last frames when the prune age is below 3.
            const int64_t bound = std::min(frame - pruneAge, frame - kRecentFrames);
            g_cache.budget -= RemoveOldest(g_cache.budget, bound, nullptr, -1);
        }
    }
}

int64_t VectorCache_OldestAge() { return g_cache.oldest != nullptr ? g_cache.now - g_cache.oldest->lastUseFrame : -1; }

void VectorCache_SetLimit(int64_t limit) {
    // Below 0 counts as 0 (caching off).
    limit = std::max<int64_t>(limit, 0);
    if (limit != g_cache.limit) g_cache.maxUsed = 0;
    if (limit > g_cache.limit) {
        g_cache.limit = limit;
        return;
    }
    const int64_t target = limit;
    if (g_cache.used > target) {
        // The target is passed as a byte count because the limit itself is stored only at the end.
        RemoveOldest(g_cache.used - target, g_cache.now - kRecentFrames, nullptr, -1);
        // What was used too lately to evict stops being drawn and waits for
        // the pruning, oldest first, until what waits covers the excess.
        int64_t waiting = 0;
        // used stays the same in this loop, as detaching frees nothing. With 500 used, a target of
        // 300 and entries costing 100, the two oldest are detached. Those detached earlier count
        // as waiting too.
        for (VectorCacheEntry* e = g_cache.oldest; e != nullptr && waiting < g_cache.used - target; e = e->newer) {
            if (!e->detached) {
                VectorCacheKey* key = e->key;
                UnlinkFromKey(e);
                if (key != nullptr && key->entryCount == 0) DeleteKey(key);
                // Off its key, VectorCache_Use can no longer find it, but its bytes stay in used
                // until it is destroyed.
                e->detached = true;
                e->detachedFrame = g_cache.now;
            }
            waiting += Cost(e);
        }
    }
    g_cache.limit = limit;
}

void VectorCache_FreeAll() {
    while (g_cache.oldest != nullptr) {
        VectorCacheEntry* e = g_cache.oldest;
        // Maps still point at their keys, so each key's chain has to be emptied before the entry
        // is deleted.
        UnlinkFromKey(e);
        Destroy(e);
    }
    g_cache.budget = 0;
}

int64_t VectorCache_Limit() { return g_cache.limit; }
float VectorCache_PruneFraction() { return g_cache.pruneFraction; }
void VectorCache_SetPruneFraction(float fraction) {
    // NaN fails both comparisons and becomes 0.
    g_cache.pruneFraction = fraction > 1.0f ? 1.0f : fraction > 0.0f ? fraction : 0.0f;
}
int64_t VectorCache_PruneAge() { return g_cache.pruneAge; }
// Stored as given; VectorCache_FramePrune treats a negative age as 0.
void VectorCache_SetPruneAge(int64_t frames) { g_cache.pruneAge = frames; }
int64_t VectorCache_Used() { return g_cache.used; }
int64_t VectorCache_MaxUsed() { return g_cache.maxUsed; }
int32_t VectorCache_EntryCount() { return g_cache.entryCount; }
int64_t VectorCache_Now() { return g_cache.now; }

void VectorCache_Reset() {
    // Has to come first: resetting the state drops the list pointers, and entries still linked
    // would leak.
    VectorCache_FreeAll();
    g_cache = CacheState{};
}
