// Tracked allocation: size-class pools for small requests, 32-byte headed
// blocks from the C heap for the rest, and the usage figures built on them.
#include "runner/core/memory_manager.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runner/core/log.h"
#include "runner/core/platform.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// In AddressSanitizer builds, touching a free pool cell past its link is reported, although the
// chunk around it is still one live heap block.
#define VN_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define VN_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
// The casts to void still use both arguments, so call sites compile without unused-value warnings
// in ordinary builds.
#define VN_POISON(p, n) ((void)(p), (void)(n))
#define VN_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint32_t kHeaderMarkerA = 0xDEADC0DE;
constexpr uint32_t kHeaderMarkerB = 0xBAADB00B;
// Written eight bytes in front of a pointer that AllocAligned had to move, followed by the
// distance moved. FindHeader looks for it to get back to the block start.
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr size_t kHeaderSize = 32;
constexpr size_t kChunkHeaderSize = 16;
constexpr uint8_t kChunkFill = 0x78;

// The 32 bytes in front of every block that does not come from a pool.
struct TrackedBlockHeader {
    uint64_t zero0;
    uint32_t sizeLow;
    uint32_t markerA;
    uint32_t markerB;
    uint32_t zero1;
    // Falls exactly where an aligned block keeps kAlignedMarker, eight bytes before the user
    // pointer. Because it is written as 0, FindHeader does not mistake an ordinary block for an
    // aligned one. Keep it nonmarker if the layout changes.
    uint32_t zero2;
    // Not part of the classic header; keeps blocks of 4 GiB and more sized
    // correctly when they are reallocated.
    uint32_t sizeHigh;
};
static_assert(sizeof(TrackedBlockHeader) == kHeaderSize);

// The pools serve only while they are on and not held off: one load on the
// allocation path.
constexpr uint32_t kPoolsOn = 1;
constexpr uint32_t kPoolsHeldOff = 2;
std::atomic<uint32_t> g_poolState{0};

// Tests the whole word, not one bit: state 1 serves, while 0 (not started), 2 (held off before
// init) and 3 (on but held off) all send requests to header blocks.
bool PoolsServe() { return g_poolState.load(std::memory_order_acquire) == kPoolsOn; }
std::atomic<bool> g_checkFailed{false};
std::atomic<int64_t> g_checkCount{0};

// Header blocks and their running totals.
constinit SRWLock g_statsLock;
// Sum of requested sizes without the 32-byte headers. Pool chunks count in full, whether or not
// their cells are handed out.
int64_t g_trackedBytes = 0;
int64_t g_trackedPeak = 0;
// Highest usage seen by Debug_GetMemoryUsage. It is sampled only when that function runs, so a
// spike between two calls goes unnoticed.
int64_t g_usagePeak = 0;

std::atomic<MemoryFreeBytesSource> g_collectorFreeBytes{nullptr};

constinit SRWLock g_stripeLocks[32];

SRWLock* StripeLockFor(const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    // Only address bits 0 to 4 and 8 to 12 influence the result. For 0x1040 the xor gives 0x1050,
    // times 7 is 29232, and modulo 32 that is stripe 16. Unrelated blocks may share a stripe.
    return &g_stripeLocks[(((a >> 8) ^ a) * 7) % 32];
}

class CBucketBase;

// Address ranges of every chunk of the registered pools, ascending.
struct PoolChunkRegistry {
    struct Range {
        // Both ends are inclusive, and first is also the address of the ChunkHeader.
        uintptr_t first;
        uintptr_t last;
    };
    SRWLock lock;
    Range* ranges = nullptr;
    size_t count = 0;
    size_t capacity = 0;
};
constinit PoolChunkRegistry g_registry;

// Keeps the ranges sorted by first, which the binary search in Registry_FindChunk depends on.
// Nothing removes a range, since pools keep their chunks until the process ends.
void Registry_Add(uintptr_t first, uintptr_t last) {
    SRWLockGuard guard(&g_registry.lock);
    if (g_registry.count == g_registry.capacity) {
        // Capacity runs 16, 24, 36 and so on. The array comes straight from the C heap rather than
        // from this manager, because the caller is already inside a pool with its lock held.
        size_t capacity = g_registry.capacity == 0 ? 16 : g_registry.capacity + g_registry.capacity / 2;
        auto* grown = static_cast<PoolChunkRegistry::Range*>(
            std::realloc(g_registry.ranges, capacity * sizeof(PoolChunkRegistry::Range)));
        if (!grown) {
            Log_Write(LogLevel::Error, "memory", "chunk registry could not grow");
            // A chunk left out of the registry would have its cells treated as foreign pointers
            // when freed, so the process stops instead of going on.
            std::abort();
        }
        g_registry.ranges = grown;
        g_registry.capacity = capacity;
    }
    auto* end = g_registry.ranges + g_registry.count;
    auto* at = std::lower_bound(g_registry.ranges, end, first,
                                [](const PoolChunkRegistry::Range& r, uintptr_t v) { return r.first < v; });
    // Opens a gap at the insertion point. The regions overlap, hence memmove, and the growth step
    // above has made sure there is room for one more entry.
    std::memmove(at + 1, at, static_cast<size_t>(end - at) * sizeof(*at));
    *at = {first, last};
    ++g_registry.count;
}

// The chunk start containing p, or 0.
uintptr_t Registry_FindChunk(const void* p) {
    auto a = reinterpret_cast<uintptr_t>(p);
    SRWLockGuard guard(&g_registry.lock);
    size_t lo = 0;
    size_t hi = g_registry.count;
    // Searches the half-open index range [lo, hi). Chunks are separate heap blocks, so their
    // ranges cannot overlap and at most one can contain the address.
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        const auto& r = g_registry.ranges[mid];
        if (a < r.first) {
            hi = mid;
        } else if (a > r.last) {
            lo = mid + 1;
        } else {
            return r.first;
        }
    }
    return 0;
}

// Sits at the start of each chunk. FindPool goes from a registered chunk address to its pool
// through this header, so it must stay the first thing in the chunk.
struct ChunkHeader {
    ChunkHeader* next;
    CBucketBase* pool;
};
static_assert(sizeof(ChunkHeader) == kChunkHeaderSize);

void* HeaderBlockAlloc(size_t size, bool clear);

// Lets code that knows only an address or the pool list work with cells of differing sizes. The
// destructor is protected and not virtual, so a pool cannot be deleted through this type.
class CBucketBase {
public:
    // Checks that every free cell lies inside one of the pool's chunks.
    virtual void CheckFreeList() = 0;
    virtual size_t CellSize() const = 0;
    // Takes a cell back; false when the cell is not this pool's.
    virtual bool Free(void* cell) = 0;
    virtual int64_t FreeBytes() = 0;

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
};

// A pool of equal cells carved from large chunks, with the free cells chained through their own
// first eight bytes. kRegistered decides whether its chunks enter the registry, and so whether the
// general free and resize paths can find its cells.
template <size_t kCell, size_t kChunkBytes, int kRegistered>
class CBucket final : public CBucketBase {
    static_assert((kCell & (kCell - 1)) == 0, "cells are aligned to their own size");

public:
    constexpr CBucket() = default;

    void* Alloc(bool clear) {
        SRWLockGuard guard(&lock_);
        // A chunk is added only when the free list is empty. If that fails the result is null, and
        // AllocCore then tries a header block for the same request.
        if (!freeList_ && !NewChunk()) return nullptr;
        void** cell = freeList_;
        VN_UNPOISON(cell, kCell);
        freeList_ = static_cast<void**>(*cell);
        --freeCount_;
        ++usedCount_;
        // Clearing has to follow the read of the next link, which lives in the cell itself. An
        // uncleared cell still shows the old link in its first eight bytes.
        if (clear) std::memset(cell, 0, kCell);
        return cell;
    }

    void CheckFreeList() override {
        SRWLockGuard guard(&lock_);
        // Each cell is checked before its link is followed, so a damaged link is caught at the
        // address it leads to, before anything is read from there.
        for (void** cell = freeList_; cell; cell = static_cast<void**>(*cell)) {
            g_checkCount.fetch_add(1, std::memory_order_relaxed);
            if (!InOwnChunk(cell)) {
                MemoryManager_SetCheckFailed();
                Log_Write(LogLevel::Error, "memory", "pool of %zu-byte cells has a free cell outside its chunks",
                          kCell);
                std::abort();
            }
        }
    }

    size_t CellSize() const override { return kCell; }

    bool Free(void* cell) override {
        if (!cell) return false;
        // The chunk list grows under the lock (NewChunk), so it is walked
        // under it too.
        SRWLockGuard guard(&lock_);
        // Cells of registered pools arrive through FindPool, which has already matched the address
        // to a chunk of this pool. The other pools have no registry entry, so they search their
        // own chunks and refuse foreign pointers.
        if (!kRegistered && !InOwnChunk(cell)) return false;
        *static_cast<void**>(cell) = freeList_;
        // The first eight bytes stay accessible because Alloc and CheckFreeList read the link
        // there. For 8-byte cells the length is 0 and nothing is poisoned.
        VN_POISON(static_cast<char*>(cell) + sizeof(void*), kCell - sizeof(void*));
        freeList_ = static_cast<void**>(cell);
        ++freeCount_;
        --usedCount_;
        return true;
    }

    int64_t FreeBytes() override {
        SRWLockGuard guard(&lock_);
        return int64_t(freeCount_) * int64_t(kCell);
    }

private:
    // The extra cell of room absorbs the rounding in FirstCell, and the last 16 bytes pay for the
    // ChunkHeader.
    static constexpr size_t kChunkAlloc = kChunkBytes + kCell + kChunkHeaderSize;
    // One cell fewer than the nominal chunk size would hold: the 8-byte pool gets 131072 / 8 - 1 =
    // 16383 cells, the 32768-byte pool 1048576 / 32768 - 1 = 31.
    static constexpr size_t kCellsPerChunk = kChunkBytes / kCell - 1;

    // Rounds up to a multiple of the cell size. With 512-byte cells, a chunk at 0x1020 has its
    // header end at 0x1030 and its first cell at 0x1200.
    static uintptr_t FirstCell(const ChunkHeader* chunk) {
        uintptr_t after = reinterpret_cast<uintptr_t>(chunk) + kChunkHeaderSize;
        return (after + kCell - 1) & ~uintptr_t(kCell - 1);
    }

    // Walks the chunks one by one with the pool lock held by the caller. An address inside a cell
    // passes as well, so this confirms the chunk and not that p is the start of a cell.
    bool InOwnChunk(const void* p) {
        auto a = reinterpret_cast<uintptr_t>(p);
        for (ChunkHeader* c = chunks_; c; c = c->next) {
            uintptr_t first = FirstCell(c);
            if (a >= first && a < first + kCellsPerChunk * kCell) return true;
        }
        return false;
    }

    // Called with the pool lock held.
    bool NewChunk() {
        // Goes directly to a header block instead of through AllocCore, which could pick a pool
        // and try to take a lock that is already held. The chunk therefore counts in the tracked
        // bytes.
        auto* chunk = static_cast<ChunkHeader*>(HeaderBlockAlloc(kChunkAlloc, true));
        if (!chunk) return false;
        chunk->next = chunks_;
        chunk->pool = this;
        chunks_ = chunk;
        uintptr_t first = FirstCell(chunk);
        // Has to come before the linking loop, which stores the list links inside the area filled
        // here.
        std::memset(reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(chunk) + kChunkHeaderSize), kChunkFill,
                    kChunkAlloc - kChunkHeaderSize);
        // The lowest cell links to the old free list, each higher cell to the
        // one below, and the highest becomes the head: a fresh chunk hands out
        // cells from the top down.
        void** below = freeList_;
        for (size_t i = 0; i < kCellsPerChunk; ++i) {
            auto** cell = reinterpret_cast<void**>(first + i * kCell);
            *cell = below;
            VN_POISON(reinterpret_cast<char*>(cell) + sizeof(void*), kCell - sizeof(void*));
            below = cell;
        }
        freeList_ = below;
        freeCount_ += int32_t(kCellsPerChunk);
        if (kRegistered) {
            uintptr_t start = reinterpret_cast<uintptr_t>(chunk);
            // Comes after chunk->pool is set, because another thread may find the range and read
            // that field as soon as it is registered.
            Registry_Add(start, start + kChunkAlloc - 1);
        }
        return true;
    }

    ChunkHeader* chunks_ = nullptr;
    void** freeList_ = nullptr;
    int32_t usedCount_ = 0;
    int32_t freeCount_ = 0;
    SRWLock lock_;
};

// These eight serve requests by size and are registered, so Free, Realloc and BlockSize recognize
// their cells. Constant initialization makes them usable before any static constructor runs.
constinit CBucket<8, 131072, 1> g_pool8;
constinit CBucket<16, 262144, 1> g_pool16;
constinit CBucket<32, 262144, 1> g_pool32;
constinit CBucket<64, 524288, 1> g_pool64;
constinit CBucket<128, 524288, 1> g_pool128;
constinit CBucket<256, 1048576, 1> g_pool256;
constinit CBucket<512, 2097152, 1> g_pool512;
constinit CBucket<16384, 262144, 1> g_pool16384;
// The two unregistered pools are reached only through their own functions. Their cells are unknown
// to FindPool and must go back through the matching free function.
constinit CBucket<16, 1048576, 0> g_memberPool;
constinit CBucket<32768, 1048576, 0> g_stackPool;

CBucketBase* const kAllPools[] = {&g_pool8,   &g_pool16,  &g_pool32,     &g_pool64,     &g_pool128,
                                  &g_pool256, &g_pool512, &g_pool16384, &g_memberPool, &g_stackPool};

// Picks the smallest cell that fits: 20 bytes take a 32-byte cell. Sizes 513 to 16383 and those
// above 16384 get null and become header blocks. Any change to these steps must be repeated in
// MemoryManager_PoolCellSize.
void* MemoryManager_PoolAlloc(size_t size, bool clear) {
    if (!PoolsServe()) return nullptr;
    if (size <= 8) return g_pool8.Alloc(clear);
    if (size <= 16) return g_pool16.Alloc(clear);
    if (size <= 32) return g_pool32.Alloc(clear);
    if (size <= 64) return g_pool64.Alloc(clear);
    if (size <= 128) return g_pool128.Alloc(clear);
    if (size <= 256) return g_pool256.Alloc(clear);
    if (size <= 512) return g_pool512.Alloc(clear);
    if (size == 16384) return g_pool16384.Alloc(clear);
    return nullptr;
}

// The registered pool whose chunk holds p, or null.
CBucketBase* MemoryManager_FindPool(const void* p) {
    uintptr_t chunk = Registry_FindChunk(p);
    if (!chunk) return nullptr;
    // The registry lock is already released here, but the header can still be read because chunks
    // are not given back to the heap.
    return reinterpret_cast<ChunkHeader*>(chunk)->pool;
}

void* HeaderBlockAlloc(size_t size, bool clear) {
    // Without this test, adding the header to a size near SIZE_MAX would wrap round to a tiny
    // allocation.
    if (size > SIZE_MAX - kHeaderSize) return nullptr;
    SRWLockGuard guard(&g_statsLock);
    auto* block = static_cast<TrackedBlockHeader*>(std::malloc(size + kHeaderSize));
    if (!block) return nullptr;
    block->zero0 = 0;
    block->sizeLow = uint32_t(size);
    block->markerA = kHeaderMarkerA;
    block->markerB = kHeaderMarkerB;
    block->zero1 = 0;
    block->zero2 = 0;
    // Holds the part of the size above 32 bits: for 5 GiB, sizeHigh is 1 and sizeLow is
    // 0x40000000. HeaderSize joins the two again.
    block->sizeHigh = uint32_t(uint64_t(size) >> 32);
    g_trackedBytes += int64_t(size);
    g_trackedPeak = std::max(g_trackedPeak, g_trackedBytes);
    void* p = block + 1;
    if (clear) std::memset(p, 0, size);
    return p;
}

// Blocks handed out and given back, for the benchmarks' per-call counts.
std::atomic<int64_t> g_allocationCount{0};
std::atomic<int64_t> g_freeCount{0};

void* MemoryManager_AllocCore(size_t size, bool clear) {
    g_allocationCount.fetch_add(1, std::memory_order_relaxed);
    void* p = MemoryManager_PoolAlloc(size, clear);
    return p ? p : HeaderBlockAlloc(size, clear);
}

// For a pointer that is not a pool cell: the header that owns it, the offset
// of p from the block start (non-zero for aligned blocks), or null when p
// carries no header.
TrackedBlockHeader* FindHeader(const void* p, size_t* alignOffset) {
    const auto* words = static_cast<const uint32_t*>(p);
    const char* blockStart = static_cast<const char*>(p);
    *alignOffset = 0;
    // For a block at 0x1020 aligned to 64, the pointer is 0x1040 and the last word 0x80000020.
    // Masking off the top bit gives offset 0x20, which leads back to 0x1020 and the header at
    // 0x1000.
    if ((words[-1] & 0x80000000u) && words[-2] == kAlignedMarker) {
        *alignOffset = words[-1] & 0x7FFFFFFFu;
        blockStart -= *alignOffset;
    }
    auto* header = reinterpret_cast<TrackedBlockHeader*>(const_cast<char*>(blockStart) - kHeaderSize);
    if (header->markerA == kHeaderMarkerA && header->markerB == kHeaderMarkerB) return header;
    return nullptr;
}

size_t HeaderSize(const TrackedBlockHeader* h) { return size_t(h->sizeLow) | (size_t(h->sizeHigh) << 32); }

void PrintUsageLines() {
    int64_t used = 0;
    int64_t freeBytes = 0;
    int64_t peak = 0;
    Debug_GetMemoryUsage(&used, &freeBytes, &peak);
    const double mb = 1024.0 * 1024.0;
    if (used) Core_OutputPrintf("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", (long long)used, (long long)used, used / mb);
    if (freeBytes)
        Core_OutputPrintf("Free memory = %lld (0x%08llx) bytes %.2fMB\n", (long long)freeBytes, (long long)freeBytes,
                          freeBytes / mb);
    if (peak) Core_OutputPrintf("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", (long long)peak, (long long)peak, peak / mb);
}

}  // namespace

void* MemoryManager_Alloc(size_t size, const char* file, int line, bool clear) {
    // Zero is turned away here because PoolAlloc would otherwise hand out an 8-byte cell for it.
    if (size == 0) return nullptr;
    void* p = MemoryManager_AllocCore(size, clear);
    if (p) return p;
    // No manager lock is held at this point, which matters because gathering the figures takes
    // every pool lock and the stats lock.
    PrintUsageLines();
    Core_RaiseError("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)size);
    return nullptr;
}

void* MemoryManager_AllocAligned(size_t size, size_t alignment, const char* file, int line) {
    if (size == 0) return nullptr;
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) return nullptr;
    // Room in front of the aligned pointer for the marker when it moves.
    if (alignment < 8) alignment = 8;
    if (size > SIZE_MAX - alignment) return nullptr;
    // The spare alignment - 1 bytes leave room to move up to the next boundary. A pool cell needs
    // no move: it is at least as large as the alignment and lies on a multiple of its own size.
    void* block = MemoryManager_AllocCore(size + alignment - 1, false);
    if (!block) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(block);
    uintptr_t aligned = (start + alignment - 1) & ~uintptr_t(alignment - 1);
    // An unmoved pointer gets no marker, because the words in front of it belong to the header or
    // to another cell. Only header blocks reach this branch, and their offset is recorded for
    // FindHeader.
    if (aligned != start) {
        auto* words = reinterpret_cast<uint32_t*>(aligned);
        words[-2] = kAlignedMarker;
        words[-1] = uint32_t(aligned - start) | 0x80000000u;
    }
    return reinterpret_cast<void*>(aligned);
}

// Tries the registered pools first, then a header, and finally hands p to the C heap as it stands.
// The tracked total drops by the full recorded size, including any alignment slack.
void MemoryManager_Free(void* p, bool lockHeld) {
    if (!p) return;
    g_freeCount.fetch_add(1, std::memory_order_relaxed);
    SRWLock* stripe = lockHeld ? nullptr : StripeLockFor(p);
    if (stripe) SRWLock_Lock(stripe);
    CBucketBase* pool = MemoryManager_FindPool(p);
    if (!pool || !pool->Free(p)) {
        SRWLockGuard guard(&g_statsLock);
        size_t offset = 0;
        TrackedBlockHeader* header = FindHeader(p, &offset);
        if (header) {
            g_trackedBytes -= int64_t(HeaderSize(header));
            std::free(header);
        } else {
            std::free(p);
        }
    }
    if (stripe) SRWLock_Unlock(stripe);
}

// Moves the contents to a new block unless the size equals the old one exactly. For pool cells the
// old size is the cell size, so going from 20 to 24 bytes inside a 32-byte cell still moves.
void* MemoryManager_Realloc(void* p, size_t size, const char* file, int line, bool clear) {
    if (!p) return MemoryManager_Alloc(size, file, line, clear);
    size_t oldSize = 0;
    if (CBucketBase* pool = MemoryManager_FindPool(p)) {
        oldSize = pool->CellSize();
    } else {
        size_t offset = 0;
        TrackedBlockHeader* header = FindHeader(p, &offset);
        if (!header) {
            Core_DebugPrintf("Why are we reallocing a block that we didn't alloc?!\n");
            std::abort();
        }
        oldSize = HeaderSize(header) - offset;
    }
    if (size == oldSize) return p;
    if (size == 0) {
        MemoryManager_Free(p, true);
        return nullptr;
    }
    void* fresh = MemoryManager_Alloc(size, file, line, clear);
    // The old block has not been touched yet, so the caller keeps its data when the allocation
    // fails.
    if (!fresh) return nullptr;
    std::memcpy(fresh, p, std::min(oldSize, size));
    if (clear && size > oldSize) std::memset(static_cast<char*>(fresh) + oldSize, 0, size - oldSize);
    MemoryManager_Free(p, true);
    return fresh;
}

void MemoryManager_ReallocInPlace(void** p, size_t size, const char* file, int line) {
    void* fresh = MemoryManager_Realloc(*p, size, file, line, true);
    // Null is stored only when size 0 asked for a free. After a failed resize *p keeps pointing at
    // the old block, which is still allocated.
    if (fresh || size == 0) *p = fresh;
}

bool MemoryManager_IsTrackedBlock(const void* p) {
    if (!p || MemoryManager_FindPool(p)) return false;
    size_t offset = 0;
    return FindHeader(p, &offset) != nullptr;
}

bool MemoryManager_IsPoolCell(const void* p) { return p && MemoryManager_FindPool(p) != nullptr; }

size_t MemoryManager_BlockSize(const void* p) {
    if (!p) return 0;
    if (CBucketBase* pool = MemoryManager_FindPool(p)) return pool->CellSize();
    size_t offset = 0;
    TrackedBlockHeader* header = FindHeader(p, &offset);
    // Measured from p to the end of the block, so for an aligned block the result includes unused
    // alignment slack and can exceed the size asked for.
    return header ? HeaderSize(header) - offset : 0;
}

int MemoryManager_ReportStats(MemoryStatsCallback callback, void* user, bool quiet) {
    int64_t used = 0;
    int64_t freeBytes = 0;
    int64_t peak = 0;
    Debug_GetMemoryUsage(&used, &freeBytes, &peak);
    int result = 0;
    if (callback) {
        if (used) result = callback(user, "totalUsed", used);
        if (freeBytes) result = callback(user, "free", freeBytes);
        if (peak) result = callback(user, "peakUsage", peak);
    }
    // Samples the usage a second time, so the printed numbers can differ from those given to the
    // callback if other threads allocate in between.
    if (!quiet) PrintUsageLines();
    return result;
}

int64_t MemoryManager_PoolFreeBytes() {
    int64_t total = 0;
    // Locks one pool at a time, so the total is not a snapshot of a single moment.
    for (CBucketBase* pool : kAllPools) total += pool->FreeBytes();
    return total;
}

int64_t MemoryManager_TrackedBytes() {
    SRWLockGuard guard(&g_statsLock);
    return g_trackedBytes;
}

int64_t MemoryManager_AllocationCount() { return g_allocationCount.load(std::memory_order_relaxed); }

int64_t MemoryManager_FreeCount() { return g_freeCount.load(std::memory_order_relaxed); }

int64_t MemoryManager_TrackedPeak() {
    SRWLockGuard guard(&g_statsLock);
    return g_trackedPeak;
}

void MemoryManager_ResetTrackedPeak() {
    SRWLockGuard guard(&g_statsLock);
    g_trackedPeak = g_trackedBytes;
}

void MemoryManager_Init() { g_poolState.fetch_or(kPoolsOn, std::memory_order_acq_rel); }

bool MemoryManager_PoolsEnabled() { return (g_poolState.load(std::memory_order_acquire) & kPoolsOn) != 0; }

// A flag and not a counter: one call with false ends the hold however many calls with true came
// before. The on bit is left alone, so Init may run while the hold lasts.
void MemoryManager_HoldPoolsOff(bool held) {
    if (held) {
        g_poolState.fetch_or(kPoolsHeldOff, std::memory_order_acq_rel);
    } else {
        g_poolState.fetch_and(~kPoolsHeldOff, std::memory_order_acq_rel);
    }
}

bool MemoryManager_PoolsHeldOff() { return (g_poolState.load(std::memory_order_acquire) & kPoolsHeldOff) != 0; }

void MemoryManager_SetCheckFailed() { g_checkFailed.store(true); }

bool MemoryManager_CheckFailed() { return g_checkFailed.load(); }

void MemoryManager_CheckFreeLists() {
    for (CBucketBase* pool : kAllPools) pool->CheckFreeList();
}

// Tells which cell would serve while the pools are on, without looking at their current state: 100
// gives 128, 513 gives 0.
size_t MemoryManager_PoolCellSize(size_t size) {
    if (size == 0) return 0;
    for (size_t cell = 8; cell <= 512; cell *= 2) {
        if (size <= cell) return cell;
    }
    return size == 16384 ? 16384 : 0;
}

// Returns null both when the pools are not serving and when no chunk can be had. There is no
// fallback to a header block, so callers must handle null.
void* MemoryManager_AllocMemberCell() {
    return PoolsServe() ? g_memberPool.Alloc(true) : nullptr;
}

void MemoryManager_FreeMemberCell(void* cell) {
    if (cell && !g_memberPool.Free(cell)) {
        Log_Write(LogLevel::Error, "memory", "member cell %p is not from the member pool", cell);
    }
}

void* MemoryManager_AllocStackCell() {
    return PoolsServe() ? g_stackPool.Alloc(false) : nullptr;
}

void MemoryManager_FreeStackCell(void* cell) {
    if (cell && !g_stackPool.Free(cell)) {
        Log_Write(LogLevel::Error, "memory", "stack cell %p is not from the stack pool", cell);
    }
}

bool MemoryManager_TryFreeStackCell(void* cell) {
    return cell && g_stackPool.Free(cell);
}

void* MemoryManager_AllocArray(size_t count, size_t size, const char* file, int line) {
    // Dividing avoids the overflow that count * size could hit. The size test comes first to
    // prevent a division by zero, and a zero product ends as null in MemoryManager_Alloc.
    if (size != 0 && count > SIZE_MAX / size) {
        Core_RaiseError("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)SIZE_MAX);
        return nullptr;
    }
    return MemoryManager_Alloc(count * size, file, line, true);
}

void* MemoryManager_AllocUncleared(size_t size, const char* file, int line) {
    return MemoryManager_Alloc(size, file, line, false);
}

void* MemoryManager_ReallocCleared(void* p, size_t size, const char* file, int line) {
    return MemoryManager_Realloc(p, size, file, line, true);
}

char* MemoryManager_StrDup(const char* text, const char* file, int line) {
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    // The extra byte holds the NUL, so even an empty string gets a block of its own.
    auto* copy = static_cast<char*>(MemoryManager_Alloc(length + 1, file, line, false));
    if (copy) std::memcpy(copy, text, length + 1);
    return copy;
}

void MemoryManager_FreeBlock(void* p) { MemoryManager_Free(p); }

void* CodeMem_Alloc(size_t size, const char* file, int line) { return MemoryManager_Alloc(size, file, line, false); }

void* CodeMem_Realloc(void* p, size_t size, const char* file, int line) {
    return MemoryManager_Realloc(p, size, file, line, false);
}

void MemoryManager_SetCollectorFreeBytesSource(MemoryFreeBytesSource source) { g_collectorFreeBytes.store(source); }

void Debug_GetMemoryUsage(int64_t* totalUsed, int64_t* freeBytes, int64_t* peak) {
    // The C heap's own figure, or the manager's header blocks (pool chunks
    // included) when that is larger: sanitizer runtimes report no heap here.
    struct mallinfo2 info = mallinfo2();
    int64_t heapUsed = std::max(int64_t(info.uordblks) + int64_t(info.hblkhd), MemoryManager_TrackedBytes());
    int64_t poolFree = MemoryManager_PoolFreeBytes();
    MemoryFreeBytesSource collector = g_collectorFreeBytes.load();
    int64_t collectorFree = collector ? collector() : 0;
    // The parts are read at different moments under different locks, so the difference may dip
    // below zero and is clamped. With 10 MB of heap, 2 MB free in pools and 1 MB free in the
    // collector, 7 MB count as used.
    int64_t used = std::max<int64_t>(0, heapUsed - poolFree - collectorFree);
    // Taken only now because the calls above acquire pool locks and this same lock. NewChunk takes
    // it while holding a pool lock, so holding it earlier would reverse that order and could
    // deadlock.
    SRWLockGuard guard(&g_statsLock);
    g_usagePeak = std::max(g_usagePeak, used);
    if (totalUsed) *totalUsed = used;
    if (freeBytes) *freeBytes = poolFree + collectorFree;
    if (peak) *peak = g_usagePeak;
}
