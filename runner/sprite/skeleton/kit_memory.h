// The skeleton kit's memory and its hooks into the runner. Every block the
// kit keeps (objects, arrays, names) comes from the allocation hooks the
// runner installs once at start-up (`Sprite_Init`); until then, and in
// programs that install none, the C heap serves. The page hooks give each
// atlas page a texture when an atlas is read and take it back when the atlas
// is disposed; they are the only other way the kit reaches the runner, so a
// reader may run on any thread whose page hooks allow it.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace skel {
class AtlasPage;
}

// The hooks of the skeleton kit (a table of function pointers, null: unset).
struct SkeletonKitHooks {
    // Allocates size bytes (not cleared), naming the source file and line.
    void* (*alloc)(size_t size, const char* file, int line) = nullptr;
    // Frees a block of alloc or realloc; null is ignored.
    void (*free)(void* p) = nullptr;
    // Resizes a block of alloc; null p allocates.
    void* (*realloc)(void* p, size_t size, const char* file, int line) = nullptr;
    // Gives a page just read its texture: the page and the directory of the
    // atlas followed by the page's name. Called once per page, in order.
    void (*createPageTexture)(skel::AtlasPage* page, const char* path) = nullptr;
    // Takes a page's texture back; called once per page when its atlas goes.
    void (*disposePageTexture)(skel::AtlasPage* page) = nullptr;
};

// Installs the allocation hooks (all three, or none to fall back to the C
// heap). Call before any skeleton object exists: a block must be freed by
// the allocator that made it.
void SkeletonKit_SetAllocationHooks(void* (*alloc)(size_t, const char*, int), void (*free)(void*),
                                    void* (*realloc)(void*, size_t, const char*, int));
// Installs the page hooks (main thread, before any atlas is read).
void SkeletonKit_SetPageHooks(void (*create)(skel::AtlasPage*, const char*), void (*dispose)(skel::AtlasPage*));
// The hooks in force.
const SkeletonKitHooks& SkeletonKit_Hooks();

// The kit's own allocation through the hooks; null for size 0 or when out
// of memory. Any thread.
void* SkeletonKit_Alloc(size_t size, const char* file, int line);
void SkeletonKit_Free(void* p);
void* SkeletonKit_Realloc(void* p, size_t size, const char* file, int line);

namespace skel {

// A base for the kit's heap objects: new and delete go through the hooks.
struct KitObject {
    static void* operator new(size_t size);
    static void operator delete(void* p);
};

// The standard allocator interface over the hooks, for the kit's containers.
template <class T>
struct KitAllocator {
    using value_type = T;
    KitAllocator() = default;
    template <class U>
    KitAllocator(const KitAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > size_t(-1) / sizeof(T)) throw std::bad_alloc();
        void* p = SkeletonKit_Alloc(n * sizeof(T), __FILE__, __LINE__);
        if (p == nullptr) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { SkeletonKit_Free(p); }
    template <class U>
    bool operator==(const KitAllocator<U>&) const {
        return true;
    }
};

template <class T>
using KitVector = std::vector<T, KitAllocator<T>>;
using KitString = std::basic_string<char, std::char_traits<char>, KitAllocator<char>>;
// An ordered map with transparent lookups (string_view keys find KitStrings).
template <class K, class V>
using KitMap = std::map<K, V, std::less<>, KitAllocator<std::pair<const K, V>>>;

}  // namespace skel
