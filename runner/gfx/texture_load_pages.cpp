// The page files of an asynchronous skeleton load: states 2 and 4 of the
// image-load state machine read them (save area at once, program folder on
// the job workers) and decode them, and the jobs and completions here fill
// the load under the manager's lock. The decode jobs of every page format
// are shared with the texture requests.
#include <cstdint>

#include "runner/core/jobs.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"

namespace {

void* IdArgument(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t IdOf(void* argument) { return int32_t(reinterpret_cast<intptr_t>(argument)); }
int32_t LoadOf(int64_t pageRef) { return int32_t(uint64_t(pageRef) >> 32); }
int32_t PageOf(int64_t pageRef) { return int32_t(uint32_t(uint64_t(pageRef))); }

// A page file read on a job worker: the page reference travels as the user
// pointer.
void PageFileRead(uint8_t* data, uint32_t size, void* user) {
    TextureLoadManager::OnImageFileLoaded(data, size, int64_t(reinterpret_cast<intptr_t>(user)));
}

bool PostJob(void (*job)(void*), void* argument, const int32_t* dependency) {
    return g_pJobManager != nullptr &&
           g_pJobManager->AddJob(job, 0, argument, -1, dependency, dependency ? 1 : 0, false) >= 0;
}

// The run's load of an id with the manager's lock held by the caller.
AsyncImageLoad* LoadWithId(int32_t id) {
    TextureLoadManager* m = TextureLoadManager::Get();
    return m ? m->FindPendingLoad(id) : nullptr;
}

}  // namespace

bool TextureLoad_StartDecode(const uint8_t* data, size_t size,
                             void (*completion)(void* pixels, int32_t width, int32_t height, int64_t user),
                             int64_t user, int32_t taskToken) {
    switch (Image_DetectFormat(data, size)) {
        case ImageFormat::GIF: return ReadGIF_Async(data, size, completion, user, taskToken, false);
        case ImageFormat::PNG: return ReadPNG_Async(data, size, completion, user, taskToken, false);
        case ImageFormat::Fioq: return ReadFioq_Async(data, size, completion, user, taskToken, false);
        case ImageFormat::JPEG: return ReadJPEG_Async(data, size, completion, user, taskToken, false);
        default: return false;
    }
}

bool TextureLoad_Decodable(const uint8_t* data, size_t size) {
    switch (Image_DetectFormat(data, size)) {
        case ImageFormat::GIF:
        case ImageFormat::PNG:
        case ImageFormat::Fioq:
        case ImageFormat::JPEG: return true;
        default: return false;
    }
}

int64_t SkeletonAsync_PageRef(int32_t loadId, int32_t page) {
    return int64_t((uint64_t(uint32_t(loadId)) << 32) | uint64_t(uint32_t(page)));
}

void TextureLoadManager::ReadSkeletonPages(AsyncImageLoad* l) {
    const size_t count = l->pagePaths.size();
    l->pageData.assign(count, nullptr);
    l->pageLength.assign(count, 0);
    l->pagePixels.assign(count, nullptr);
    l->pageWidth.assign(count, 0);
    l->pageHeight.assign(count, 0);
    l->pending = int32_t(count);
    for (size_t i = 0; i < count; ++i) {
        const char* name = l->pagePaths[i].c_str();
        // A file named by several pages is read once (the skeleton code
        // shares its texture).
        bool earlier = false;
        for (size_t j = 0; j < i && !earlier; ++j) earlier = l->pagePaths[j] == l->pagePaths[i];
        if (earlier) {
            --l->pending;
            continue;
        }
        const int64_t ref = SkeletonAsync_PageRef(l->id, int32_t(i));
        uint32_t size = 0;
        if (LoadSave_SaveArea()[0] != '\0' && LoadSave_SaveFileExists(name)) {
            uint8_t* data = LoadSave_ReadSaveFile(name, &size);
            OnImageFileLoaded(data, data ? size : 0, ref);
        } else if (LoadSave_FileExists(name)) {
            if (LoadSave_ReadBundleFileAsync(name, PageFileRead, reinterpret_cast<void*>(intptr_t(ref)))) continue;
            uint8_t* data = LoadSave_ReadBundleFile(name, &size);
            OnImageFileLoaded(data, data ? size : 0, ref);
        } else {
            --l->pending;
        }
    }
    // The wait job may find every read done at once: the state it leaves
    // must not be overwritten.
    l->state = 3;
    if (!PostJob(SkeletonAsync_WaitPagesJob, IdArgument(l->id), nullptr)) l->state = 13;
}

void TextureLoadManager::DecodeSkeletonPages(AsyncImageLoad* l) {
    const int32_t token = g_pJobManager ? g_pJobManager->CreateTaskToken() : -1;
    if (token < 0) {
        // Without a token nothing could wait for the decodes: the pages are
        // decoded when their textures are first made resident instead.
        l->state = 6;
        return;
    }
    for (size_t i = 0; i < l->pageData.size(); ++i) {
        if (l->pageData[i] == nullptr) continue;
        TextureLoad_StartDecode(l->pageData[i], l->pageLength[i], SkeletonAsync_OnPageDecoded,
                                SkeletonAsync_PageRef(l->id, int32_t(i)), token);
    }
    g_pJobManager->ReleaseTaskToken(token);
    l->state = 5;
    if (!PostJob(SkeletonAsync_DecodeDoneJob, IdArgument(l->id), &token)) l->state = 14;
}

void TextureLoadManager::OnImageFileLoaded(uint8_t* data, size_t size, int64_t pageRef) {
    TextureLoadLock lock;
    AsyncImageLoad* l = LoadWithId(LoadOf(pageRef));
    if (l == nullptr) {
        MemoryManager_Free(data);
        return;
    }
    const size_t page = size_t(PageOf(pageRef));
    if (data != nullptr && size > 0 && page < l->pageData.size()) {
        MemoryManager_Free(l->pageData[page]);
        l->pageData[page] = data;
        l->pageLength[page] = size;
    } else {
        MemoryManager_Free(data);
    }
    --l->pending;
}

void SkeletonAsync_WaitPagesJob(void* loadId) {
    TextureLoadLock lock;
    AsyncImageLoad* l = LoadWithId(IdOf(loadId));
    if (l == nullptr) return;
    if (l->pending.load() > 0) {
        if (!PostJob(SkeletonAsync_WaitPagesJob, loadId, nullptr)) l->state = 13;
        return;
    }
    l->state = l->prefetch ? 4 : 6;
}

void SkeletonAsync_OnPageDecoded(void* pixels, int32_t width, int32_t height, int64_t pageRef) {
    TextureLoadLock lock;
    AsyncImageLoad* l = LoadWithId(LoadOf(pageRef));
    const size_t page = size_t(PageOf(pageRef));
    if (l == nullptr || pixels == nullptr || page >= l->pagePixels.size()) {
        MemoryManager_Free(pixels);
        return;
    }
    MemoryManager_Free(l->pagePixels[page]);
    l->pagePixels[page] = pixels;
    l->pageWidth[page] = width;
    l->pageHeight[page] = height;
}

void SkeletonAsync_DecodeDoneJob(void* loadId) {
    TextureLoadLock lock;
    if (AsyncImageLoad* l = LoadWithId(IdOf(loadId))) l->state = 6;
}
