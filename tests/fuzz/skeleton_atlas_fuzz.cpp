// Fuzz target for the text atlas reader: the input is the atlas text. The
// page hook gives every other page a size of its own (as a loaded image
// would); every region read is looked up again by name.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runner/sprite/skeleton/atlas.h"

namespace {

int g_pages = 0;

void CreatePage(skel::AtlasPage* page, const char*) {
    if (++g_pages % 2 == 0) page->width = page->height = 16;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SkeletonKit_SetPageHooks(CreatePage, nullptr);
    std::unique_ptr<skel::Atlas> atlas(
        skel::Atlas::Create(reinterpret_cast<const char*>(data), size, "dir/", nullptr));
    if (!atlas) return 0;
    volatile size_t sink = 0;
    for (const skel::AtlasRegion* r : atlas->Regions()) {
        sink = sink + (atlas->FindRegion(r->name) != nullptr ? 1 : 0) + size_t(r->u * 100 + r->v2 * 100);
    }
    return 0;
}
