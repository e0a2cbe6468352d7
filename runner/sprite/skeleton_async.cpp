// Asynchronous skeleton loads (sprite_add_ext of a ".json" file): both texts
// read on the job workers into the texture load manager's image load, the
// parse on a worker with the load as the atlas's renderer pointer (so the
// page hook records the pages instead of loading them), then, once the
// manager has read the page files, the page textures made on the main
// thread when the load is applied.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton/skeleton_data.h"
#include "runner/sprite/skeleton/skeleton_json.h"
#include "runner/sprite/skeleton_loader.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"

namespace {

void* IdArgument(int32_t id) { return reinterpret_cast<void*>(intptr_t(id)); }
int32_t IdOf(const void* argument) { return int32_t(reinterpret_cast<intptr_t>(argument)); }

AsyncImageLoad* FindLoad(int32_t id) {
    TextureLoadManager* m = TextureLoadManager::Get();
    return m ? m->FindPendingLoad(id) : nullptr;
}

// Stores one delivered text in the load (no data or none of it: missing)
// and counts the read as arrived; without a load the data goes.
void Deliver(uint8_t* data, uint32_t size, int32_t id, bool atlas) {
    TextureLoadLock lock;
    AsyncImageLoad* l = FindLoad(id);
    if (l == nullptr) {
        MemoryManager_Free(data);
        return;
    }
    if (data != nullptr && size > 0) {
        char* old = (atlas ? l->atlasText : l->jsonText).exchange(reinterpret_cast<char*>(data));
        (atlas ? l->atlasLength : l->jsonLength).exchange(size);
        MemoryManager_Free(old);
    } else {
        MemoryManager_Free(data);
    }
    --l->pending;
}

void OnAtlasRead(uint8_t* data, uint32_t size, void* user) { Deliver(data, size, IdOf(user), true); }
void OnJsonRead(uint8_t* data, uint32_t size, void* user) { Deliver(data, size, IdOf(user), false); }

// Starts one file's read: from the save area now, from the program folder on
// a job worker (now when no job can be queued). A file in neither counts as
// delivered with no data, so the parse does not wait for it forever.
void StartRead(const std::string& path, int32_t id, LoadSaveReadCallback done) {
    const char* name = path.c_str();
    uint32_t size = 0;
    if (LoadSave_SaveArea()[0] != '\0' && LoadSave_SaveFileExists(name)) {
        uint8_t* data = LoadSave_ReadSaveFile(name, &size);
        done(data, data ? size : 0, IdArgument(id));
    } else if (LoadSave_FileExists(name)) {
        if (LoadSave_ReadBundleFileAsync(name, done, IdArgument(id))) return;
        uint8_t* data = LoadSave_ReadBundleFile(name, &size);
        done(data, data ? size : 0, IdArgument(id));
    } else {
        done(nullptr, 0, IdArgument(id));
    }
}

bool QueueParse(int32_t id);

}  // namespace

void SkeletonAsync_OnAtlasFileLoaded(uint8_t* data, uint32_t size, int32_t id) { Deliver(data, size, id, true); }
void SkeletonAsync_OnJsonFileLoaded(uint8_t* data, uint32_t size, int32_t id) { Deliver(data, size, id, false); }

// The parse (a job worker): waits for both reads, then reads atlas and
// skeleton on the record no other thread uses yet. It holds the manager's
// lock throughout, so the load cannot be cancelled away under it.
void SkeletonAsync_ParseJob(void* argument) {
    const int32_t id = IdOf(argument);
    TextureLoadLock lock;
    AsyncImageLoad* l = FindLoad(id);
    if (l == nullptr) return;
    if (l->pending.load() > 0) {
        if (!QueueParse(id)) l->state = 13;
        return;
    }
    auto* record = static_cast<SkeletonSpriteData*>(l->skeleton);
    const char* atlasText = l->atlasText.load();
    const char* jsonText = l->jsonText.load();
    if (record == nullptr) {
        l->state = 12;
        return;
    }
    if (atlasText == nullptr || jsonText == nullptr) {
        l->state = 13;
        return;
    }
    std::string error;
    record->atlas = skel::Atlas::Create(atlasText, l->atlasLength.load(), l->directory.c_str(), l, &error);
    if (record->atlas != nullptr) {
        record->json = new skel::SkeletonJson(record->atlas);
        record->skeletonData = record->json->ReadSkeletonData(jsonText, l->jsonLength.load());
        if (record->skeletonData == nullptr) error = record->json->Error();
    }
    if (record->skeletonData == nullptr) {
        Core_OutputPrintf("Error: %s\n", error.c_str());
        l->state = 13;
        return;
    }
    l->state = 2;
}

namespace {

bool QueueParse(int32_t id) {
    return g_pJobManager != nullptr &&
           g_pJobManager->AddJob(SkeletonAsync_ParseJob, 0, IdArgument(id), -1, nullptr, 0, false) >= 0;
}

}  // namespace

bool SkeletonSpriteData::LoadFilesAsync(const char* name, const char* directory, int32_t asyncId) {
    TextureLoadLock lock;
    AsyncImageLoad* l = FindLoad(asyncId);
    if (l == nullptr) return false;
    l->directory = directory;
    l->pending = 2;
    const std::string base = std::string(directory) + name;
    StartRead(base + ".atlas", asyncId, OnAtlasRead);
    StartRead(base + ".json", asyncId, OnJsonRead);
    if (!QueueParse(asyncId)) l->state = 13;
    return true;
}

bool SkeletonSpriteData::CreatePageTextures(int32_t asyncId) {
    TextureLoadLock lock;
    AsyncImageLoad* l = FindLoad(asyncId);
    if (l == nullptr || l->skeleton != this || atlas == nullptr || atlas->rendererObject != l) return false;
    const size_t count = std::min({l->pages.size(), l->pageData.size(), l->pagePaths.size()});
    std::vector<std::pair<size_t, int32_t>> made;  // page with a texture of its own, texture
    for (size_t i = 0; i < count; ++i) {
        auto* page = static_cast<skel::AtlasPage*>(l->pages[i]);
        if (page == nullptr) continue;
        if (l->pageData[i] == nullptr) {
            // A file an earlier page read: its texture, borrowed.
            for (const auto& [first, texture] : made) {
                if (l->pagePaths[first] != l->pagePaths[i]) continue;
                page->rendererObject = new SkeletonPageRecord{nullptr, texture, true};
                break;
            }
            continue;
        }
        // The texture keeps a copy of the file and decodes it when first
        // made resident, unless the decoded pixels are here already.
        const int32_t id = GR_Texture_CreatePage(nullptr, 0, false);
        GPUTexture* texture = GR_Texture_FromImage(id, l->pageData[i], l->pageLength[i]);
        if (texture == nullptr) {
            GR_Texture_Unload(id);
            continue;
        }
        page->rendererObject = new SkeletonPageRecord{nullptr, id, false};
        made.emplace_back(i, id);
        if (l->prefetch && i < l->pagePixels.size() && l->pagePixels[i] != nullptr) {
            GR_Texture_SetupFromPixels(texture, l->pagePixels[i], l->pageWidth[i], l->pageHeight[i]);
        }
    }
    atlas->rendererObject = nullptr;
    return true;
}
