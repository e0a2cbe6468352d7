// The page hooks of the skeleton kit and the page table of chunk loads.
#include "runner/sprite/skeleton_pages.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_dds.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/kit_memory.h"

namespace {

// The page table: capacity grows with the largest count asked for and never
// shrinks; count 0 sends the page hook to the image files.
struct PageTable {
    std::vector<TexturePageEntry*> entries;
    std::vector<int32_t> widths, heights;
    std::vector<uint32_t> thirds;
    int32_t count = 0;
    int32_t position = 0;
};

PageTable g_table;

// The page files the current file load has made textures of: an atlas that
// names one image for many pages reads it once, its later pages borrowing
// the first one's texture. Emptied by SkeletonPages_Begin.
std::vector<std::pair<std::string, int32_t>> g_filesRead;
// Set by the thread freeing sprite data (the main thread); a parse on a job
// worker that disposes a failed atlas has no records to release.
thread_local bool g_freeing = false;

constexpr size_t kRawHeaderBytes = 16;

void FreeBlock(void* p) { MemoryManager_Free(p); }
using Block = std::unique_ptr<void, void (*)(void*)>;

// An asynchronous load's parse: the page and its path are kept for the
// image-load state machine, which reads the files.
void RecordForLoad(AsyncImageLoad* load, skel::AtlasPage* page, const char* path) {
    const int32_t at = load->pageCount.fetch_add(1);
    load->pagePaths.resize(size_t(at) + 1);
    load->pages.resize(size_t(at) + 1);
    load->pagePaths[size_t(at)] = path;
    load->pages[size_t(at)] = page;
}

// The texture of a page image file, by its first bytes; -1 (nothing made)
// for a file that is missing, of no known kind or whose sizes do not fit it.
// The decoded size is the image's own, whatever the atlas declared.
int32_t TextureFromFile(const char* path, int32_t* width, int32_t* height) {
    uint32_t size = 0;
    const Block file(LoadSave_ReadNamedFile(path, &size), FreeBlock);
    if (!file) return -1;
    const auto* bytes = static_cast<const uint8_t*>(file.get());
    int32_t w = 0, h = 0, depth = 0;
    switch (Image_DetectFormat(bytes, size)) {
        case ImageFormat::Raw:
            // Four bytes a pixel whatever the header's depth says.
            if (!ReadRAW_Header(bytes, size, &w, &h, &depth) ||
                kRawHeaderBytes + uint64_t(w) * uint64_t(h) * 4 > size) {
                return -1;
            }
            *width = w;
            *height = h;
            return GR_Texture_Create(w, h, bytes + kRawHeaderBytes, size_t(w) * size_t(h) * 4, TEXFMT_RGBA8, 0);
        case ImageFormat::RawPage:
            if (!ReadRawPage_Header(bytes, size, &w, &h) || kRawHeaderBytes + uint64_t(w) * uint64_t(h) * 4 > size) {
                return -1;
            }
            *width = w;
            *height = h;
            return GR_Texture_Create(w, h, bytes, size, DDS_FORMAT_RAW_PAGE, TEXCREATE_COPY_WHOLE);
        case ImageFormat::GIF:
        case ImageFormat::PNG:
        case ImageFormat::Fioq:
        case ImageFormat::JPEG: {
            const Block pixels(Image_Decode(bytes, size, &w, &h, false, true), FreeBlock);
            if (!pixels) return -1;
            *width = w;
            *height = h;
            return GR_Texture_Create(w, h, pixels.get(), size_t(w) * size_t(h) * 4, TEXFMT_RGBA8, 0);
        }
        default: return -1;
    }
}

}  // namespace

int32_t SkeletonPage_TextureId(const skel::AtlasPage* page) {
    const auto* record = page ? static_cast<const SkeletonPageRecord*>(page->rendererObject) : nullptr;
    if (!record) return -1;
    return record->entry ? record->entry->textureId : record->textureId;
}

void SkeletonPages_Begin(int32_t count) {
    if (count < 0) count = 0;
    if (size_t(count) > g_table.entries.size()) {
        g_table.entries.resize(size_t(count), nullptr);
        g_table.widths.resize(size_t(count), 0);
        g_table.heights.resize(size_t(count), 0);
        g_table.thirds.resize(size_t(count), 0);
    }
    g_table.count = count;
    g_table.position = 0;
    g_filesRead.clear();
}

void SkeletonPages_Set(int32_t page, TexturePageEntry* entry, int32_t width, int32_t height, uint32_t third) {
    if (page < 0 || page >= g_table.count) return;
    g_table.entries[size_t(page)] = entry;
    g_table.widths[size_t(page)] = width;
    g_table.heights[size_t(page)] = height;
    g_table.thirds[size_t(page)] = third;
}

int32_t SkeletonPages_Count() { return g_table.count; }
int32_t SkeletonPages_Position() { return g_table.position; }
int32_t SkeletonPages_Capacity() { return int32_t(g_table.entries.size()); }

void Spine_CreatePageTexture(skel::AtlasPage* page, const char* path) {
    if (page->atlas && page->atlas->rendererObject) {
        RecordForLoad(static_cast<AsyncImageLoad*>(page->atlas->rendererObject), page, path);
        return;
    }
    if (g_table.count == 0) {
        for (const auto& [name, id] : g_filesRead) {
            const TextureEntry* e = name == path ? GR_Texture_GetEntry(id) : nullptr;
            if (!e) continue;
            page->rendererObject = new SkeletonPageRecord{nullptr, id, true};
            page->width = e->width;
            page->height = e->height;
            return;
        }
        int32_t w = 0, h = 0;
        const int32_t id = TextureFromFile(path, &w, &h);
        if (id < 0) return;
        page->rendererObject = new SkeletonPageRecord{nullptr, id, false};
        page->width = w;
        page->height = h;
        g_filesRead.emplace_back(path, id);
        return;
    }
    const size_t at = size_t(g_table.position);
    // A page without an image in the game data (the single page of the old
    // layouts, a frame of offset 0) gets no record and draws nothing.
    if (TexturePageEntry* entry = g_table.entries[at]) page->rendererObject = new SkeletonPageRecord{entry, -1, false};
    page->width = g_table.widths[at];
    page->height = g_table.heights[at];
    if (g_table.position < g_table.count - 1) ++g_table.position;
}

void Spine_DisposePageTexture(skel::AtlasPage* page) {
    if (!g_freeing || !page) return;
    auto* record = static_cast<SkeletonPageRecord*>(page->rendererObject);
    if (!record) return;
    if (record->textureId != -1 && !record->borrowed) GR_Texture_Unload(record->textureId);
    delete record;
    page->rendererObject = nullptr;
}

SkeletonPagesFreeing::SkeletonPagesFreeing() : previous_(g_freeing) { g_freeing = true; }
SkeletonPagesFreeing::~SkeletonPagesFreeing() { g_freeing = previous_; }

void SkeletonPages_InstallHooks() { SkeletonKit_SetPageHooks(Spine_CreatePageTexture, Spine_DisposePageTexture); }
