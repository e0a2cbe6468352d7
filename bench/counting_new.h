// The global allocation operators replaced by ones that count their calls
// (zero-filled, as the runner expects of new), so that a benchmark can show
// work allocating nothing once it is warm. Included by one file of a
// benchmark program (it defines the operators); the runner's own routing of
// the operators is not linked into the benchmarks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

// Calls of the global allocation operators so far.
inline std::atomic<int64_t>& CountingNew_Allocations() {
    static std::atomic<int64_t> count{0};
    return count;
}

namespace counting_new {

inline void* Allocate(std::size_t size) {
    CountingNew_Allocations().fetch_add(1, std::memory_order_relaxed);
    void* p = std::calloc(1, size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

inline void* AllocateAligned(std::size_t size, std::align_val_t align) {
    CountingNew_Allocations().fetch_add(1, std::memory_order_relaxed);
    const auto alignment = static_cast<std::size_t>(align);
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    if (p == nullptr) throw std::bad_alloc();
    std::memset(p, 0, rounded);
    return p;
}

inline void* AllocateOrNull(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace counting_new

void* operator new(std::size_t size) { return counting_new::Allocate(size); }
void* operator new[](std::size_t size) { return counting_new::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return counting_new::AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return counting_new::AllocateOrNull(size); }
void* operator new(std::size_t size, std::align_val_t align) { return counting_new::AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return counting_new::AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
