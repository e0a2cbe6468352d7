// The skeleton kit's allocation over the runner's hooks.
#include "runner/sprite/skeleton/kit_memory.h"

#include <cstdlib>
#include <new>

namespace {
SkeletonKitHooks g_hooks;
}

void SkeletonKit_SetAllocationHooks(void* (*alloc)(size_t, const char*, int), void (*free)(void*),
                                    void* (*realloc)(void*, size_t, const char*, int)) {
    // A partial set counts as none. Mixing, say, a custom alloc with the C heap's free would
    // release blocks through the wrong allocator.
    const bool all = alloc != nullptr && free != nullptr && realloc != nullptr;
    g_hooks.alloc = all ? alloc : nullptr;
    g_hooks.free = all ? free : nullptr;
    g_hooks.realloc = all ? realloc : nullptr;
}

// Unlike the allocation hooks, these two are stored independently, and null unsets either one.
void SkeletonKit_SetPageHooks(void (*create)(skel::AtlasPage*, const char*), void (*dispose)(skel::AtlasPage*)) {
    g_hooks.createPageTexture = create;
    g_hooks.disposePageTexture = dispose;
}

const SkeletonKitHooks& SkeletonKit_Hooks() { return g_hooks; }

void* SkeletonKit_Alloc(size_t size, const char* file, int line) {
    if (size == 0) return nullptr;
    return g_hooks.alloc ? g_hooks.alloc(size, file, line) : std::malloc(size);
}

void SkeletonKit_Free(void* p) {
    if (p == nullptr) return;
    if (g_hooks.free) {
        g_hooks.free(p);
    } else {
        std::free(p);
    }
}

// Passes p and size on unchanged, without the zero-size check of SkeletonKit_Alloc. The block must
// come from the allocator now in force.
void* SkeletonKit_Realloc(void* p, size_t size, const char* file, int line) {
    return g_hooks.realloc ? g_hooks.realloc(p, size, file, line) : std::realloc(p, size);
}

namespace skel {

void* KitObject::operator new(size_t size) {
    // SkeletonKit_Alloc answers null for size 0, which would be taken for exhausted memory below,
    // so at least one byte is requested.
    void* p = SkeletonKit_Alloc(size == 0 ? 1 : size, __FILE__, __LINE__);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void KitObject::operator delete(void* p) { SkeletonKit_Free(p); }

}  // namespace skel
