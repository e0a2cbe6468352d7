// The runner's side of the skeleton kit's hooks: every block the kit keeps
// is a tracked allocation of the memory manager, and atlas pages get their
// textures through skeleton_pages.h.
#include "runner/core/memory_manager.h"
#include "runner/sprite/skeleton/kit_memory.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/sprite.h"

namespace {

void* SkeletonAlloc(size_t size, const char* file, int line) { return MemoryManager_Alloc(size, file, line, false); }

void SkeletonFree(void* p) { MemoryManager_Free(p); }

void* SkeletonRealloc(void* p, size_t size, const char* file, int line) {
    return MemoryManager_Realloc(p, size, file, line, false);
}

}  // namespace

void Sprite_InstallSkeletonHooks() {
    SkeletonKit_SetAllocationHooks(SkeletonAlloc, SkeletonFree, SkeletonRealloc);
    SkeletonPages_InstallHooks();
}
