// The state machines of the texture load manager: one texture page load,
// one whole-group load and one asynchronous image load, and the on-demand
// load that drawing starts for a texture without its image.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "runner/core/jobs.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_map.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/net/async_queue.h"
#include "runner/sprite/image_decode.h"

namespace {

// A page file read on a job worker (the bundle mapping's asynchronous read):
// the request id travels as the user pointer.
void PageRead(uint8_t* data, uint32_t size, void* user) {
    // The user pointer carries the id as a number, so the completion is handed an id to look up
    // rather than the address of a request.
    TextureLoadManager::OnTextureFileRead(data, size, int64_t(reinterpret_cast<intptr_t>(user)));
}

// Token -1 leaves the decode outside any task group, unlike the skeleton pages, whose shared token
// a later job depends on. False means the format was not recognised or the decode could not start.
bool StartDecode(const uint8_t* data, size_t size, int32_t requestId) {
    return TextureLoad_StartDecode(data, size, TextureLoadManager::OnTextureDecoded, requestId, -1);
}

// The page file name of an entry (empty when the bytes come from an Added
// group's image, which is then copied into the request).
std::string PageFileName(TextureLoadRequest* r) {
    // The entry is used without a check: the read step calls ReadPage only after finding it
    // non-null.
    const TextureEntry* e = r->entry;
    const TextureGroup* g = TextureGroup_Get(e->group);
    char name[260];
    if (g && g->loadType == TEXGROUP_LOAD_ADDED) {
        // The index i ties three lists together: textures[i], files[i] and images[i] describe one
        // page. The files and images lists may be shorter, hence the size checks, and a file name
        // takes precedence over an image.
        for (size_t i = 0; i < g->textures.size(); ++i) {
            if (GR_Texture_GetEntry(g->textures[i]) != e) continue;
            if (i < g->files.size() && !g->files[i].empty()) return g->files[i];
            if (i < g->images.size() && !g->images[i].empty()) {
                // The request needs a block of its own, because StoreTexture later gives it to
                // MemoryManager_Free. It can start uncleared as the copy fills all of it.
                auto* copy = static_cast<uint8_t*>(VN_ALLOC_UNCLEARED(g->images[i].size()));
                std::memcpy(copy, g->images[i].data(), g->images[i].size());
                // Whatever the request still held goes first, since exchange would otherwise drop
                // the old pointer without freeing it.
                r->FreeData();
                r->data.exchange(copy);
                r->dataSize.exchange(g->images[i].size());
            }
            // With the image copied, the empty name makes ReadPage go on with those bytes; with no
            // image either, it ends in TLS_READ_FAILED.
            return std::string();
        }
        return std::string();
    }
    if (g) {
        if (!g->directory.empty()) {
            // Directory "pages", group "ui", number 2 and extension ".png" give "pages/ui_2.png".
            // snprintf cuts a longer name at 259 characters.
            std::snprintf(name, sizeof name, "%s/%s_%d%s", g->directory.c_str(), g->name.c_str(),
                          e->groupTextureNumber, g->extension.c_str());
        } else {
            std::snprintf(name, sizeof name, "%s_%d%s", g->name.c_str(), e->groupTextureNumber, g->extension.c_str());
        }
    } else {
        std::snprintf(name, sizeof name, "texture_%d.zqtex", e->dataIndex);
    }
    return name;
}

// A placeholder does not count as loaded, so its entry still goes through a real load.
bool OwnsTexture(const TextureEntry* e) { return e->texture && !e->placeholder; }

}  // namespace

// The result is in r->state, not in the return value, which is false on every path: waiting for
// the read, failed, or ready to decode or make the texture.
bool TextureLoadManager::ReadPage(TextureLoadRequest* r, bool runAsync) {
    r->fileName = PageFileName(r);
    // Page files go through the save and bundle mappings like every file the
    // game names: the save area's copy first, then the one beside the game.
    if (!r->data.load() && !r->fileName.empty()) {
        const char* name = r->fileName.c_str();
        uint32_t size = 0;
        uint8_t* data = nullptr;
        // A save area copy is read at once on the calling thread even in an asynchronous run; only
        // the bundle file goes to a job worker.
        if (LoadSave_SaveArea()[0] != '\0' && LoadSave_SaveFileExists(name)) {
            data = LoadSave_ReadSaveFile(name, &size);
        } else if (runAsync) {
            if (!LoadSave_ReadBundleFileAsync(name, PageRead, reinterpret_cast<void*>(intptr_t(r->id)))) {
                r->entry->loadError = -1;
                r->state = TLS_READ_FAILED;
                return false;
            }
            r->state = TLS_WAIT_READ;
            return false;
        } else {
            data = LoadSave_ReadBundleFile(name, &size);
        }
        // An empty file counts as a failed read. Its buffer is released here, and the missing data
        // then leads to TLS_READ_FAILED below.
        if (data != nullptr && size == 0) {
            MemoryManager_Free(data);
            data = nullptr;
        }
        if (data) {
            r->data.exchange(data);
            r->dataSize.exchange(size);
        }
    }
    if (!r->data.load()) {
        r->entry->loadError = -1;
        r->state = TLS_READ_FAILED;
        return false;
    }
    // Only an asynchronous prefetch decodes on the workers. A synchronous load, or one without
    // prefetch, makes the texture straight from the encoded bytes.
    r->state = runAsync && r->prefetch ? TLS_DECODE : TLS_MAKE_FROM_DATA;
    return false;
}

void TextureLoadManager::StoreTexture(TextureLoadRequest* r, bool fromPixels) {
    // Exchanging with null takes the buffer out of the request, so a later FreeData finds nothing
    // to free a second time.
    uint8_t* data = r->data.exchange(nullptr);
    const size_t size = r->dataSize.exchange(0);
    if (Texture_DebugLevel() > 0) {
        Core_OutputPrintf("Loaded texture - %s - %d(%08x)\n", r->fileName.c_str(), int32_t(size), uint32_t(size));
    }
    // The texture is made from the encoded bytes even when decoded pixels are ready; the pixels
    // are then set up on that texture. This is why the data must outlive the decode.
    GPUTexture* t = GR_Texture_FromImage(r->textureId, data, size);
    MemoryManager_Free(data);
    void* pixels = r->pixels.exchange(nullptr);
    if (t && fromPixels && pixels) GR_Texture_SetupFromPixels(t, pixels, r->width.load(), r->height.load());
    if (pixels) MemoryManager_Free(pixels);
    if (!t) r->entry->loadError = -1;
}

// Makes one state transition per call. A synchronous prefetch goes through start, read, make from
// data, prefetch, done and finished. True comes back only when a done or cancelled request with an
// entry is settled.
bool TextureLoadManager::StepTextureOnce(TextureLoadRequest* r, bool runAsync) {
    TextureEntry* e = r->entry;
    switch (r->state.load()) {
        case TLS_START:
            // The local e was taken before this lookup, so the read is left to the next step,
            // which sees the new entry.
            r->entry = GR_Texture_GetEntry(r->textureId);
            r->state = r->entry ? TLS_READ : TLS_NO_ENTRY;
            return false;
        case TLS_READ:
            // Cancelling is checked before the read, so a cancelled request starts no file access.
            if (r->cancelled) {
                r->state = TLS_CANCELLED;
            } else if (!e) {
                r->state = TLS_NO_ENTRY;
            } else if (OwnsTexture(e)) {
                r->state = r->prefetch ? TLS_PREFETCH : TLS_DONE;
            } else {
                return ReadPage(r, runAsync);
            }
            return false;
        case TLS_WAIT_READ:
        case TLS_WAIT_DECODE:
            // The completion always finds the request: it waits here, even
            // when cancelled, until the job has reported.
            return false;
        case TLS_DECODE:
        case TLS_MAKE_FROM_DATA:
        case TLS_MAKE_FROM_PIXELS: {
            // The state is copied because the branches below overwrite r->state and still need to
            // know which of the three cases they came from.
            const int32_t state = r->state.load();
            if (r->cancelled) {
                r->FreeData();
                r->FreePixels();
                r->state = TLS_CANCELLED;
            } else if (!e) {
                r->state = TLS_NO_ENTRY;
            } else if (OwnsTexture(e)) {
                r->FreeData();
                r->FreePixels();
                // A request that already has pixels skips the prefetch. The other two still
                // prefetch the texture that someone else loaded meanwhile, if asked to.
                r->state = state == TLS_MAKE_FROM_PIXELS ? TLS_DONE : (r->prefetch ? TLS_PREFETCH : TLS_DONE);
            } else if (!r->data.load() || r->dataSize.load() == 0) {
                e->loadError = -1;
                r->state = TLS_READ_FAILED;
            } else if (state == TLS_DECODE) {
                if (TextureLoad_Decodable(r->data.load(), r->dataSize.load())) {
                    // The wait state is set before the job starts, so this line cannot overwrite a
                    // state left by a quick completion. If no decode starts, nothing will report,
                    // and the request falls back to the encoded bytes.
                    r->state = TLS_WAIT_DECODE;
                    // The request's data stays alive while it waits.
                    if (!StartDecode(r->data.load(), r->dataSize.load(), r->id)) r->state = TLS_MAKE_FROM_DATA;
                } else {
                    r->state = TLS_MAKE_FROM_DATA;
                }
            } else {
                StoreTexture(r, state == TLS_MAKE_FROM_PIXELS);
                r->state = state == TLS_MAKE_FROM_DATA && r->prefetch ? TLS_PREFETCH : TLS_DONE;
            }
            return false;
        }
        case TLS_PREFETCH:
            if (r->cancelled) {
                r->state = TLS_CANCELLED;
            } else {
                if (e && OwnsTexture(e)) GR_Texture_Prefetch(e->texture);
                r->state = TLS_DONE;
            }
            return false;
        case TLS_DONE:
        case TLS_CANCELLED:
            // A cancelled request refreshes the group's status too, since a group load in state 1
            // watches those flags to learn when it may end.
            if (e) TextureGroup_UpdateStatus(e->group);
            r->state = TLS_FINISHED;
            return e != nullptr;
        case TLS_NO_ENTRY:
        case TLS_READ_FAILED:
        case TLS_DECODE_FAILED:
        case 14:
            if (e) {
                // Completions cannot touch the entry; the failure is marked here.
                if (r->state != TLS_NO_ENTRY) e->loadError = -1;
                TextureGroup_UpdateStatus(e->group);
            }
            r->state = TLS_FINISHED;
            return false;
        default: return false;
    }
}

// State 0 starts a request per texture, state 1 polls the group's flags, and the rest settle into
// 4. True is returned for a loaded or cancelled group, false for a missing or failed one.
bool TextureLoadManager::StepGroupOnce(GroupLoadRequest* r, bool runAsync) {
    const TextureGroup* g = TextureGroup_Get(r->group);
    switch (r->state) {
        case 0:
            if (!g) {
                r->state = 5;
                return false;
            }
            // The loop walks a copy of the list, so a change to the group's textures while a
            // request is stepped cannot invalidate it.
            for (int32_t t : std::vector<int32_t>(g->textures)) {
                if (!GR_Texture_GetEntry(t)) continue;
                TextureLoadRequest* tr = NewTextureRequest(t, r->prefetch);
                StepTextureLoad(tr, runAsync);
                // A synchronous request belongs to this loop and ends here; an asynchronous one
                // must live on for its completions.
                if (!runAsync) delete tr;
            }
            // A group with nothing left to load (or an id that cannot load)
            // is settled now: no texture request's end will do it.
            TextureGroup_UpdateStatus(r->group);
            r->state = 1;
            return false;
        case 1:
            if (r->cancelled) {
                r->state = 3;
            } else if (!g) {
                r->state = 5;
            } else if (g->failed) {
                r->state = 6;
            } else if (g->loaded && (!r->prefetch || g->fetched)) {
                r->state = 2;
            }
            return false;
        case 2:
        case 3: r->state = 4; return true;
        case 5:
        case 6: r->state = 4; return false;
        default: return false;
    }
}

void TextureLoadManager::PostImageEvent(AsyncImageLoad* l, double status) {
    // Each entry is a key, a number and a text; a null text leaves the number as the value, as for
    // "id".
    const int32_t map = CreateDsMap(4, "filename", 0.0, l->fileName.c_str(), "id", double(l->sprite), nullptr,
                                    "http_status", double(l->httpStatus), nullptr, "status", status, nullptr);
    Async_PostEvent(map, ASYNC_EVENT_IMAGE_LOADED);
}

// States 1, 3 and 5 are waits that something else ends, and 11 is final. Just one event is posted
// per load: 0 for success, -2 for cancelled, -3 to -6 for failures.
bool TextureLoadManager::StepImageOnce(AsyncImageLoad* l) {
    switch (l->state.load()) {
        case 0: l->state = 1; return false;
        case 2:
        case 4:
            if (l->cancelled) {
                l->state = 8;
            } else if (!l->skeleton || l->pagePaths.empty()) {
                l->state = 12;
            } else if (l->state == 2) {
                // Both page functions set the next state themselves: reading leaves 3 or 13,
                // decoding leaves 5, 6 or 14.
                ReadSkeletonPages(l);
            } else {
                DecodeSkeletonPages(l);
            }
            return false;
        case 6:
            if (l->cancelled) {
                l->state = 8;
            } else if (imageHooks_.spriteExists && imageHooks_.spriteExists(l->sprite)) {
                // The sprite may have been deleted during the load, so it is looked up again
                // before the image is applied. An unset hook counts as a failure.
                l->state = imageHooks_.applyToSprite && imageHooks_.applyToSprite(l) ? 7 : 15;
            } else {
                l->state = 12;
            }
            return false;
        case 7:
            PostImageEvent(l, 0.0);
            l->resultPosted = true;
            l->state = 11;
            return true;
        case 8:
            PostImageEvent(l, -2.0);
            l->state = 11;
            return false;
        case 12:
        case 13:
        case 14:
        case 15:
            // The failure state selects the status: 12 gives -3, 13 gives -4, 14 gives -5 and 15
            // gives -6.
            PostImageEvent(l, -3.0 - double(l->state.load() - 12));
            l->state = 10;
            return false;
        case 10: l->state = 11; return false;
        default:
            // 1, 3 and 5 wait for the owner; a cancelled wait ends.
            if (l->cancelled && l->state != 11 && l->state != 3 && l->state != 5) l->state = 8;
            return false;
    }
}

// True means the entry has its real texture on return. False may also mean that a load is under
// way, so the caller can ask again later.
bool TextureLoadManager_EnsureLoaded(int32_t id, TextureEntry* e, bool synchronous, bool groupAware) {
    TextureLoadManager* m = TextureLoadManager::Get();
    if (!m) return false;
    // The lock is held from the search for a running request to the making of a new one, so two
    // callers cannot both start the same load.
    TextureLoadLock lock;
    const bool runAsync = m->async && !synchronous;
    const TextureGroup* g = TextureGroup_Get(e->group);
    if (groupAware && g && g->loadType == TEXGROUP_LOAD_WHOLE) {
        if (g->loaded && OwnsTexture(e)) return true;
        // A texture unloaded on its own leaves the flag behind until now.
        if (g->loaded) TextureGroup_UpdateStatus(e->group);
        // A group request already running is left to finish; this call just reports whether this
        // one texture has arrived.
        if (m->FindGroupRequest(e->group, true) >= 0) return OwnsTexture(e);
        GroupLoadRequest* r = m->NewGroupRequest(e->group, true);
        m->StepGroupLoad(r, runAsync);
        if (!runAsync) delete r;
        return OwnsTexture(e);
    }
    if (OwnsTexture(e)) return true;
    if (m->FindTextureRequestFor(id, true)) return false;
    TextureLoadRequest* r = m->NewTextureRequest(id, true);
    m->StepTextureLoad(r, runAsync);
    if (!runAsync) delete r;
    return OwnsTexture(e);
}
