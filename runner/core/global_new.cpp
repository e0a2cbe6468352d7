// Routes the program's global allocation operators through the tracked memory
// manager, zero-filled as the rest of the runner expects of new.
#include <new>

#include "runner/core/memory_manager.h"

namespace {
// A request for 0 bytes asks for 1, so that it too gets a block. The throwing forms of new may not
// answer null, so a null from the manager becomes std::bad_alloc here.
void* AllocOrThrow(std::size_t size) {
    void* p = MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
    if (!p) throw std::bad_alloc();
    return p;
}
void* AllocAlignedOrThrow(std::size_t size, std::align_val_t align) {
    void* p = MemoryManager_AllocAligned(size == 0 ? 1 : size, static_cast<std::size_t>(align),
                                         __FILE__, __LINE__);
    if (!p) throw std::bad_alloc();
    // The aligned call takes no zero-fill argument, so the block is cleared by hand. The length is
    // the caller's size: for 0 nothing is written, though 1 byte was asked for.
    __builtin_memset(p, 0, size);
    return p;
}
}  // namespace

void* operator new(std::size_t size) { return AllocOrThrow(size); }
void* operator new[](std::size_t size) { return AllocOrThrow(size); }
// The nothrow forms call the manager directly: an exception leaving a noexcept function would end
// the program, so failure goes back to the caller as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__, true);
}
void* operator new(std::size_t size, std::align_val_t align) { return AllocAlignedOrThrow(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocAlignedOrThrow(size, align); }
// Each form of delete ends in the same call, with size and alignment dropped, so the pointer alone
// must do for plain and aligned blocks alike.
void operator delete(void* p) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p); }
