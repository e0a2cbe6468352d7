// The texture load manager's lists, lock, per-frame update, group loads and
// unloads, cancelling and the job-thread completions. The state machines of
// the three request kinds are in texture_load_steps.cpp.
#include "runner/gfx/texture_load_manager.h"

#include <algorithm>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"

namespace {

// Queues texture, image and group loads in three owning lists and moves them forward from Update,
// one step per request and pass. A new request is made unlisted, joins its list the first time it
// is stepped with async, and is freed when a step brings it to its finished state. Job completions
// find their request by id, fill it and set its next state; a later step acts on that. Cancelling
// only sets a flag, so a cancelled request stays listed until it is stepped to its end. One
// re-entrant lock guards the lists, because the stepping, finding and cancelling methods take it
// again while a caller already holds it.
TextureLoadManager* g_manager = nullptr;
// Atomic because it is read and written without the manager's lock.
std::atomic<int32_t> g_debugLevel{0};

// Steps every request of a list once; removes those in the finished state.
template <typename T, typename Step>
void StepList(std::vector<std::unique_ptr<T>>& list, int32_t finished, Step step) {
    // Walks by index because a step may append to the same list, which would invalidate iterators;
    // r itself stays valid, as only the owning pointers move. After an erase the index stays: when
    // A of A, B, C finishes, B slides into slot 0 and is stepped next.
    for (size_t i = 0; i < list.size();) {
        T* r = list[i].get();
        step(r);
        if (int32_t(r->state) == finished) {
            list.erase(list.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

// Appends a new request (state 0, not yet listed) to its list, which owns
// it from then on; false for a request already under way.
template <typename T>
bool EnqueueNew(std::vector<std::unique_ptr<T>>& list, T* request) {
    // A state other than 0 means the request has already been stepped, so the search is spared.
    if (int32_t(request->state) != 0) return false;
    // A listed request can still be in state 0, between being queued and its first step. Without
    // this search Update would list it a second time, giving it two owners, and it would never
    // advance.
    for (const auto& item : list) {
        if (item.get() == request) return false;
    }
    list.emplace_back(request);
    return true;
}

// The first item of a list that matches, or null.
template <typename T, typename Match>
T* FirstOf(const std::vector<std::unique_ptr<T>>& list, Match match) {
    for (const auto& item : list) {
        if (match(*item)) return item.get();
    }
    return nullptr;
}

}  // namespace

// Holds a manager's lock for a scope.
struct TextureLoadManager::Hold {
    // Nests freely on one thread since the lock is re-entrant; not copyable, so each lock is
    // matched by one unlock.
    explicit Hold(TextureLoadManager* m) : manager(m) { manager->Lock(); }
    ~Hold() { manager->Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    TextureLoadManager* manager;
};

TextureLoadRequest::~TextureLoadRequest() {
    FreeData();
    FreePixels();
}

void TextureLoadRequest::FreeData() {
    // Swapping in null before freeing means a second call, such as the destructor's after an
    // earlier release, finds nothing left to free.
    uint8_t* old = data.exchange(nullptr);
    dataSize.exchange(0);
    if (old) MemoryManager_Free(old);
}

void TextureLoadRequest::FreePixels() {
    void* old = pixels.exchange(nullptr);
    if (old) MemoryManager_Free(old);
}

AsyncImageLoad::~AsyncImageLoad() {
    if (image) MemoryManager_Free(image);
    if (char* text = atlasText.exchange(nullptr)) MemoryManager_Free(text);
    if (char* text = jsonText.exchange(nullptr)) MemoryManager_Free(text);
    // The page textures are made from copies of the files' bytes.
    for (uint8_t* data : pageData) MemoryManager_Free(data);
    for (void* pixels : pagePixels) MemoryManager_Free(pixels);
    if (!resultPosted && skeleton && freeSkeleton) freeSkeleton(skeleton);
}

TextureLoadManager* TextureLoadManager::Get() { return g_manager; }

void TextureLoadManager::Create() {
    if (!g_manager) g_manager = new TextureLoadManager();
}

void TextureLoadManager::Destroy() {
    delete g_manager;
    g_manager = nullptr;
}

// The mutex has to exist before any other method runs, since nearly all of them lock it.
TextureLoadManager::TextureLoadManager() { Mutex_Create(&mutex_, "TextureLoadMutex"); }

TextureLoadManager::~TextureLoadManager() {
    // Jobs still running hold request ids only; a completion that finds no
    // request frees what it brought.
    Lock();
    textures_.clear();
    images_.clear();
    groups_.clear();
    Unlock();
    Mutex_Destroy(&mutex_);
}

// The manager is remembered so that the destructor unlocks exactly what was locked: if there was
// none here, nothing is unlocked later, even if one has been created meanwhile.
TextureLoadLock::TextureLoadLock() : manager_(TextureLoadManager::Get()) {
    if (manager_) manager_->Lock();
}

TextureLoadLock::~TextureLoadLock() {
    if (manager_) manager_->Unlock();
}

int32_t Texture_DebugLevel() { return g_debugLevel.load(); }
void Texture_SetDebugLevel(int32_t level) { g_debugLevel.store(level); }

void TextureLoadManager::ForgetRequests() {
    Hold hold(this);
    // A job still reads a waiting request's data or will report to it.
    std::erase_if(textures_, [](const std::unique_ptr<TextureLoadRequest>& r) {
        const int32_t state = r->state.load();
        if (state != TLS_WAIT_READ && state != TLS_WAIT_DECODE) return true;
        // The kept request leaves its waiting state when the completion arrives, and later updates
        // then step it to its end. Its entry is cleared because the texture table is about to go.
        r->cancelled = true;
        r->entry = nullptr;
        return false;
    });
    std::erase_if(images_, [](const std::unique_ptr<AsyncImageLoad>& l) {
        const int32_t state = l->state.load();
        // States 3 and 5 are the ones in which an image load waits for jobs.
        if (state != 3 && state != 5) return true;
        l->cancelled = true;
        return false;
    });
    // Group requests can go at once, since job completions report to texture requests and image
    // loads, not to groups.
    groups_.clear();
}

void TextureLoadManager::ResetSwitches() {
    autoload = true;
    async = true;
    defaultSprite = -1;
}

void TextureLoadManager::Update() {
    // Held over the whole pass, so a completion on a job thread waits until the pass is over.
    // Groups come last: a texture request queued while they are stepped gets its own first step in
    // the next Update.
    Lock();
    StepList(textures_, TLS_FINISHED, [this](TextureLoadRequest* r) { StepTextureLoad(r, true); });
    StepList(images_, 11, [this](AsyncImageLoad* l) { StepImageLoad(l, true); });
    StepList(groups_, 4, [this](GroupLoadRequest* r) { StepGroupLoad(r, true); });
    Unlock();
}

template <typename T>
bool TextureLoadManager::Enqueue(std::vector<std::unique_ptr<T>>& list, T* request) {
    Hold hold(this);
    return EnqueueNew(list, request);
}

int32_t TextureLoadManager::TakeId(int32_t* counter) {
    // Counters wrap to 0 after the largest int32.
    Hold hold(this);
    // Ids start at 0 and never turn negative, which leaves -1 free to mean "none". Each kind has
    // its own counter, so a texture request and a group request may share a number.
    const int32_t id = *counter;
    *counter = id == INT32_MAX ? 0 : id + 1;
    return id;
}

TextureLoadRequest* TextureLoadManager::NewTextureRequest(int32_t textureId, bool prefetch) {
    auto* r = new TextureLoadRequest;
    r->id = TakeId(&nextTextureId_);
    r->textureId = textureId;
    r->prefetch = prefetch;
    return r;
}

GroupLoadRequest* TextureLoadManager::NewGroupRequest(int32_t group, bool prefetch) {
    auto* r = new GroupLoadRequest;
    r->id = TakeId(&nextGroupId_);
    r->group = group;
    r->prefetch = prefetch;
    return r;
}

AsyncImageLoad* TextureLoadManager::NewImageLoad(int32_t sprite, const char* fileName, int32_t imageCount,
                                                 bool prefetch) {
    auto* l = new AsyncImageLoad;
    l->id = TakeId(&nextImageId_);
    l->sprite = sprite;
    l->fileName = fileName ? fileName : "";
    // A negative count becomes 0, so -3 is stored as 0.
    l->imageCount = std::max(imageCount, 0);
    l->prefetch = prefetch;
    return l;
}

bool TextureLoadManager::StepTextureLoad(TextureLoadRequest* r, bool async) {
    // The call that queues a request does no step and answers false; from then on the list owns
    // it. The same call from Update finds it listed and goes on to step it.
    if (async && Enqueue(textures_, r)) return false;
    // Without async an unlisted request stays unlisted: the Find and Cancel methods cannot reach
    // it and the caller still has to delete it. The answer is that of the last step.
    bool result = StepTextureOnce(r, async);
    while (!async && r->state != TLS_FINISHED) result = StepTextureOnce(r, async);
    return result;
}

bool TextureLoadManager::StepGroupLoad(GroupLoadRequest* r, bool async) {
    if (async && Enqueue(groups_, r)) return false;
    bool result = StepGroupOnce(r, async);
    while (!async && r->state != 4) result = StepGroupOnce(r, async);
    return result;
}

bool TextureLoadManager::StepImageLoad(AsyncImageLoad* l, bool async) {
    if (async && Enqueue(images_, l)) return false;
    // States 1, 3 and 5 would never change inside the loop below, so running on through them would
    // spin forever.
    bool result = StepImageOnce(l);
    // Waiting states need their owner; a load run at once stops there.
    while (!async && l->state != 11 && l->state != 1 && l->state != 3 && l->state != 5) result = StepImageOnce(l);
    return result;
}

TextureLoadRequest* TextureLoadManager::FindTextureRequest(int32_t id) {
    Hold hold(this);
    // The pointer is returned after this hold ends. A job thread must therefore hold the lock
    // around both the call and its use of the request, as OnTextureFileRead does.
    return FirstOf(textures_, [id](const TextureLoadRequest& r) { return r.id == id; });
}

TextureLoadRequest* TextureLoadManager::FindTextureRequestFor(int32_t textureId, bool prefetch) {
    Hold hold(this);
    return FirstOf(textures_, [=](const TextureLoadRequest& r) {
        // Asking without prefetch accepts either kind; asking with it accepts only a prefetching
        // request. With a plain request queued for texture 7, (7, false) finds it and (7, true)
        // gives null.
        return r.textureId == textureId && (!prefetch || r.prefetch);
    });
}

AsyncImageLoad* TextureLoadManager::FindPendingLoad(int32_t id) {
    Hold hold(this);
    return FirstOf(images_, [id](const AsyncImageLoad& l) { return l.id == id; });
}

GroupLoadRequest* TextureLoadManager::FindGroupRequestById(int32_t id) {
    Hold hold(this);
    return FirstOf(groups_, [id](const GroupLoadRequest& r) { return r.id == id; });
}

int32_t TextureLoadManager::FindGroupRequest(int32_t group, bool prefetch) {
    Hold hold(this);
    const GroupLoadRequest* r =
        FirstOf(groups_, [=](const GroupLoadRequest& g) { return g.group == group && (!prefetch || g.prefetch); });
    return r ? r->id : -1;
}

bool TextureLoadManager::LoadGroup(int32_t group, bool prefetch, bool runAsync) {
    TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        Core_OutputPrintf("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == TEXGROUP_LOAD_DEFAULT) {
        Core_OutputPrintf("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with "
                          "texturegroup_load() - \"%s\" is of type Default\n",
                          g->name.c_str());
        return true;
    }
    // A loaded group still needs a request when prefetch is asked and its textures are not yet
    // fetched.
    if (g->loaded && (!prefetch || g->fetched)) return true;
    // A matching request is already queued, so no second one is made; false here means not ready
    // yet.
    if (FindGroupRequest(group, prefetch) >= 0) return false;
    GroupLoadRequest* r = NewGroupRequest(group, prefetch);
    const bool result = StepGroupLoad(r, runAsync);
    if (runAsync) return result;
    // A synchronous run never listed the request, so it is still owned here. After an asynchronous
    // call the list owns it and it must not be deleted.
    delete r;
    // Looked up again after the run instead of trusting the earlier pointer; the answer comes from
    // the group's own flags, not from the last step.
    g = TextureGroup_Get(group);
    return g && g->loaded && (!prefetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int32_t group) {
    TextureGroup* g = TextureGroup_Get(group);
    if (!g) {
        Core_OutputPrintf("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == TEXGROUP_LOAD_DEFAULT) {
        Core_OutputPrintf("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                          g->name.c_str());
        return false;
    }
    // Pending loads are flagged before the textures are unloaded, and the batched vertices are
    // flushed first because they may still use those textures.
    CancelGroup(group, true);
    GR_FlushVerts();
    for (int32_t t : g->textures) {
        if (GR_Texture_GetEntry(t)) GR_Texture_Unload(t);
    }
    // The group's flags are derived from its textures, so they are stale until recomputed here.
    TextureGroup_UpdateStatus(group);
    return true;
}

void TextureLoadManager::CancelTexturesOfGroup(int32_t group) {
    Hold hold(this);
    const TextureGroup* g = TextureGroup_Get(group);
    if (!g) return;
    for (auto& t : textures_) {
        // Matches by the group's texture list, so it catches requests however they were started.
        if (std::find(g->textures.begin(), g->textures.end(), t->textureId) != g->textures.end()) t->cancelled = true;
    }
}

void TextureLoadManager::CancelGroupRequest(GroupLoadRequest* r, bool alsoTextures) {
    Hold hold(this);
    r->cancelled = true;
    if (alsoTextures) CancelTexturesOfGroup(r->group);
}

void TextureLoadManager::CancelGroup(int32_t group, bool alsoTextures) {
    Hold hold(this);
    for (auto& r : groups_) {
        if (r->group == group) r->cancelled = true;
    }
    // Texture requests started by draws of a texture-by-texture group have
    // no group request; they go with the group too.
    if (alsoTextures) CancelTexturesOfGroup(group);
}

void TextureLoadManager::CancelTexture(int32_t textureId, bool alsoGroup) {
    Hold hold(this);
    for (auto& t : textures_) {
        if (t->textureId == textureId) t->cancelled = true;
    }
    const TextureEntry* e = GR_Texture_GetEntry(textureId);
    // Without a table entry the texture's group is unknown, and no group request is touched.
    if (!alsoGroup || !e) return;
    for (auto& r : groups_) {
        if (r->group == e->group) r->cancelled = true;
    }
}

void TextureLoadManager::CancelImageLoad(int32_t sprite) {
    Hold hold(this);
    for (auto& l : images_) {
        if (l->sprite == sprite) l->cancelled = true;
    }
}

void TextureLoadManager::OnTextureFileRead(uint8_t* data, size_t size, int64_t requestId) {
    TextureLoadManager* m = Get();
    TextureLoadRequest* r = nullptr;
    if (m) {
        m->Lock();
        r = m->FindTextureRequest(int32_t(requestId));
    }
    // Data that no request can take, because the manager or the request is gone, is freed here,
    // since the completion owns it.
    if (!r) {
        if (data) MemoryManager_Free(data);
    } else if (data && size > 0) {
        r->data.exchange(data);
        r->dataSize.exchange(size);
        // The state is set last, once the bytes and size are in place. A prefetch goes through a
        // decode job first; otherwise the texture is made straight from the file's bytes.
        r->state.exchange(r->prefetch ? TLS_DECODE : TLS_MAKE_FROM_DATA);
    } else {
        // A block of size 0 counts as a failed read but still has to be freed.
        if (data) MemoryManager_Free(data);
        r->state.exchange(TLS_READ_FAILED);
    }
    if (m) m->Unlock();
}

void TextureLoadManager::OnTextureDecoded(void* pixels, int32_t width, int32_t height, int64_t requestId) {
    TextureLoadManager* m = Get();
    TextureLoadRequest* r = nullptr;
    if (m) {
        m->Lock();
        r = m->FindTextureRequest(int32_t(requestId));
    }
    if (!r) {
        if (pixels) MemoryManager_Free(pixels);
    } else if (pixels) {
        r->pixels.exchange(pixels);
        r->width.exchange(width);
        r->height.exchange(height);
        // Set after the pixels and both dimensions, so a step that sees this state finds them
        // complete.
        r->state.exchange(TLS_MAKE_FROM_PIXELS);
    } else {
        r->state.exchange(TLS_DECODE_FAILED);
    }
    if (m) m->Unlock();
}

int32_t TextureLoadManager::TextureRequestCount() {
    Hold hold(this);
    return int32_t(textures_.size());
}

int32_t TextureLoadManager::GroupRequestCount() {
    Hold hold(this);
    return int32_t(groups_.size());
}

int32_t TextureLoadManager::ImageLoadCount() {
    Hold hold(this);
    return int32_t(images_.size());
}
