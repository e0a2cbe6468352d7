// The heap a piece of code takes at its peak, and the blocks it asks for, for
// tests that hold a reader's cost to the size of its input. In the sanitizer
// builds (where global new and the C heap bypass the memory manager) every
// heap block is counted through the sanitizer allocator's hooks; elsewhere
// the memory manager's tracked bytes and allocation count are read. Main
// thread; a measure must not overlap another.
#pragma once

#include <cstddef>
#include <cstdint>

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
struct State {
    bool on = false;
    int64_t held = 0;
    int64_t peak = 0;
    int64_t allocations = 0;
    int64_t total = 0;
};
inline State& Current() {
    static State state;
    return state;
}
inline void OnMalloc(const volatile void*, size_t size) {
    State& s = Current();
    if (!s.on) return;
    s.held += int64_t(size);
    s.total += int64_t(size);
    ++s.allocations;
    if (s.held > s.peak) s.peak = s.held;
}
inline void OnFree(const volatile void* p) {
    State& s = Current();
    if (!s.on || p == nullptr) return;
    s.held -= int64_t(__sanitizer_get_allocated_size(p));
}
#endif

// Runs body and answers its figures.
template <typename Body>
Figures Measure(Body&& body) {
    Figures out;
#if defined(VANDREL_HEAP_PEAK_HOOKS)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    (void)installed;
    State& s = Current();
    s = State{};
    s.on = true;
    body();
    s.on = false;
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

}  // namespace heap_peak
