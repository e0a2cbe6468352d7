// The embedded image list and the fallback placeholder.
#include "runner/gfx/embedded_images.h"

#include <cstring>
#include <vector>

#include "runner/gfx/data_view.h"
#include "runner/gfx/texture_table.h"

namespace {

// The names point into the game data, which must stay loaded as long as the list is used.
std::vector<EmbeddedImage> g_images;
const TexturePageEntry* g_fallback = nullptr;

}  // namespace

bool EmbeddedImage_LoadChunk(const uint8_t* file, size_t fileSize, const uint8_t* chunk, uint32_t size,
                             std::string* error) {
    DataView view(file, fileSize, "EMBI", error);
    // Every read below goes by its offset from the start of the file, so the chunk pointer is
    // turned into one first.
    const uint64_t base = view.OffsetOf(chunk);
    int32_t version = 0, count = 0;
    if (size < 8) return view.Fail("chunk of %u bytes has no version and count", size);
    if (!view.S32(base, &version, "version")) return false;
    if (version != 1) return false;
    if (!view.S32(base + 4, &count, "image count")) return false;
    // Each image takes 8 bytes after the 8-byte head, so a chunk of 24 bytes holds at most 2. The
    // size test above keeps size - 8 from wrapping round.
    if (count < 0 || uint64_t(count) > (size - 8) / 8) return view.Fail("%d images do not fit the chunk", count);
    // Filled on the side and moved in only at the end, so a failure halfway leaves the old list
    // and fallback in place.
    std::vector<EmbeddedImage> images(size_t(count), EmbeddedImage{nullptr, nullptr});
    for (int32_t i = 0; i < count; ++i) {
        uint32_t nameOffset = 0, entryOffset = 0;
        const uint64_t at = base + 8 + 8 * uint64_t(i);
        if (!view.U32(at, &nameOffset, "image name") || !view.U32(at + 4, &entryOffset, "image entry")) return false;
        if (!view.Text(nameOffset, &images[size_t(i)].name, "image name")) return false;
        if (entryOffset != 0) {
            images[size_t(i)].entry = TexturePage_AtOffset(file, fileSize, entryOffset);
            if (!images[size_t(i)].entry) return view.Fail("image %d entry at 0x%X lies outside the file", i, entryOffset);
        }
    }
    g_images = std::move(images);
    // The old fallback belonged to the replaced list; EmbeddedImage_FindFallback has to run again
    // after a load.
    g_fallback = nullptr;
    return true;
}

TexturePageEntry* EmbeddedImage_Find(const char* name, bool bySubstring) {
    if (!name) return nullptr;
    for (const EmbeddedImage& image : g_images) {
        // An image without a name can't match, and strstr and strcmp must not be given null.
        if (!image.name) continue;
        if (bySubstring ? std::strstr(image.name, name) != nullptr : std::strcmp(image.name, name) == 0) {
            return image.entry;
        }
    }
    return nullptr;
}

void EmbeddedImage_FindFallback() { g_fallback = EmbeddedImage_Find("fallbacktexture", true); }

const TexturePageEntry* EmbeddedImage_Fallback() { return g_fallback; }

int32_t EmbeddedImage_Count() { return int32_t(g_images.size()); }

void EmbeddedImage_Clear() {
    g_images.clear();
    g_fallback = nullptr;
}
