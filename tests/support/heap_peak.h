// The heap a piece of code takes at its peak, and the blocks it asks for, for
// tests that hold a reader's cost to the size of its input. In the sanitizer
// builds (where global new and the C heap bypass the memory manager) every
// heap block is counted through the sanitizer allocator's hooks, and only the
// blocks made during the measure count when they are freed; elsewhere
// the memory manager's tracked bytes and allocation count are read. Either
// way the memory manager's pools are held off while measuring: once a runner
// has started in the process, small requests would land in pool cells that
// neither meter sees, and a fresh pool chunk would count whole. Main thread;
// a measure must not overlap another.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "runner/core/memory_manager.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANDREL_HEAP_PEAK_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANDREL_HEAP_PEAK_HOOKS 1
#endif
#endif

#if defined(VANDREL_HEAP_PEAK_HOOKS)
// The sanitizer runtime's allocator interface (its header is not installed
// with every compiler).
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
#endif

namespace heap_peak {

struct Figures {
    int64_t peakBytes = 0;    // most bytes held at once above the start
    int64_t allocations = 0;  // blocks asked for
    int64_t totalBytes = -1;  // bytes of all of them (-1: not known in this build)
};

#if defined(VANDREL_HEAP_PEAK_HOOKS)
// The blocks asked for during a measure, so that freeing a block made before
// it (a table the measured code replaces) does not lower what it holds.
// Open addressing over a fixed table: the hooks must not allocate. Past
// three quarters full, every free counts.
constexpr size_t kTracked = size_t(1) << 21;
constexpr uintptr_t kTombstone = 1;
struct State {
    bool on = false;
    bool overflowed = false;
    int64_t held = 0;
    int64_t peak = 0;
    int64_t allocations = 0;
    int64_t total = 0;
    size_t used = 0;
    std::atomic_flag lock = ATOMIC_FLAG_INIT;
    uintptr_t blocks[kTracked];
};
inline State& Current() {
    static State state;
    return state;
}
struct Locked {
    explicit Locked(State& s) : state(s) {
        while (state.lock.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~Locked() { state.lock.clear(std::memory_order_release); }
    State& state;
};
inline size_t SlotOf(uintptr_t p) { return size_t((p >> 4) * 0x9E3779B97F4A7C15ull >> 43) & (kTracked - 1); }
inline void OnMalloc(const volatile void* p, size_t size) {
    State& s = Current();
    if (!s.on) return;
    Locked locked(s);
    s.held += int64_t(size);
    s.total += int64_t(size);
    ++s.allocations;
    if (s.held > s.peak) s.peak = s.held;
    if (s.used * 4 >= kTracked * 3) {
        s.overflowed = true;
        return;
    }
    size_t i = SlotOf(uintptr_t(p));
    while (s.blocks[i] > kTombstone) i = (i + 1) & (kTracked - 1);
    if (s.blocks[i] == 0) ++s.used;
    s.blocks[i] = uintptr_t(p);
}
inline void OnFree(const volatile void* p) {
    State& s = Current();
    if (!s.on || p == nullptr) return;
    Locked locked(s);
    bool ours = s.overflowed;
    for (size_t i = SlotOf(uintptr_t(p)); s.blocks[i] != 0; i = (i + 1) & (kTracked - 1)) {
        if (s.blocks[i] == uintptr_t(p)) {
            s.blocks[i] = kTombstone;
            ours = true;
            break;
        }
    }
    if (ours) s.held -= int64_t(__sanitizer_get_allocated_size(p));
}
// Installs the hooks once per process: each installation is called on every
// block, so a second one would count every block twice.
inline void InstallHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
}
#endif

// Holds the memory manager's pools off for its lifetime.
struct PoolsHeldOff {
    PoolsHeldOff() : wasHeld(MemoryManager_PoolsHeldOff()) { MemoryManager_HoldPoolsOff(true); }
    ~PoolsHeldOff() { MemoryManager_HoldPoolsOff(wasHeld); }
    PoolsHeldOff(const PoolsHeldOff&) = delete;
    PoolsHeldOff& operator=(const PoolsHeldOff&) = delete;
    bool wasHeld;
};

// Runs body and answers its figures.
template <typename Body>
Figures Measure(Body&& body) {
    Figures out;
    const PoolsHeldOff pools;
#if defined(VANDREL_HEAP_PEAK_HOOKS)
    InstallHooks();
    State& s = Current();
    {
        Locked locked(s);
        s.overflowed = false;
        s.held = s.peak = s.allocations = s.total = 0;
        s.used = 0;
        std::fill(std::begin(s.blocks), std::end(s.blocks), uintptr_t(0));
        s.on = true;
    }
    body();
    {
        Locked locked(s);
        s.on = false;
    }
    out.peakBytes = s.peak;
    out.allocations = s.allocations;
    out.totalBytes = s.total;
#else
    const int64_t startBytes = MemoryManager_TrackedBytes();
    const int64_t startCount = MemoryManager_AllocationCount();
    MemoryManager_ResetTrackedPeak();
    body();
    out.peakBytes = MemoryManager_TrackedPeak() - startBytes;
    out.allocations = MemoryManager_AllocationCount() - startCount;
#endif
    return out;
}

// A reader's figures at a smaller input (0) and at a larger one (1), for the
// tests that hold a reader's cost to the size of its input, with the work
// read(k) answers having done (0 where the reader counts none). The larger is
// read first, unmeasured, so that tables that keep their room start both
// measured reads alike; then each is measured twice and the smaller figures
// kept, since a table of the runtime's own (the collector's, a structure
// table) that grows once in a while may grow during either read, whichever
// tests ran before.
struct Growth {
    Figures figures[2];
    uint64_t work[2] = {};
};
template <typename Read>
Growth MeasureGrowth(Read&& read) {
    Growth out;
    read(1);
    bool measured[2] = {false, false};
    for (int k : {0, 1, 0, 1}) {
        uint64_t work = 0;
        const Figures figures = Measure([&] { work = read(k); });
        Figures& kept = out.figures[k];
        if (!measured[k]) kept = figures;
        kept.peakBytes = std::min(kept.peakBytes, figures.peakBytes);
        kept.allocations = std::min(kept.allocations, figures.allocations);
        out.work[k] = work;
        measured[k] = true;
    }
    return out;
}

}  // namespace heap_peak
