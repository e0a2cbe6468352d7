// The texture load manager: every load of a texture page that lives outside
// the game data (the pages of dynamic texture groups), every load of a whole
// group, and the asynchronous image loads of sprites made at run time run
// here as small state machines. Each request advances once per frame in
// Update (or to its end at once when asked); file reads and image decoding
// run as jobs on the job workers, whose completions only fill the request
// records under the manager's lock. The main thread applies the results.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/platform.h"
#include "runner/gfx/texture_table.h"

struct TextureEntry;

// Texture request states (see StepTextureLoad).
enum TextureLoadState : int32_t {
    TLS_START = 0,
    TLS_READ = 1,
    TLS_WAIT_READ = 2,
    TLS_DECODE = 3,
    TLS_WAIT_DECODE = 4,
    TLS_MAKE_FROM_DATA = 5,
    TLS_MAKE_FROM_PIXELS = 6,
    TLS_PREFETCH = 7,
    TLS_DONE = 8,
    TLS_CANCELLED = 9,
    TLS_FINISHED = 10,
    TLS_NO_ENTRY = 11,
    TLS_READ_FAILED = 12,
    TLS_DECODE_FAILED = 13,
};

// One texture page load.
struct TextureLoadRequest {
    int32_t id = 0;
    int32_t textureId = -1;
    bool prefetch = false;
    std::string fileName;
    // Written by the main thread and by the job completions (atomic exchange).
    std::atomic<uint8_t*> data{nullptr};   // MemoryManager block
    std::atomic<size_t> dataSize{0};
    std::atomic<void*> pixels{nullptr};    // MemoryManager block of RGBA8
    std::atomic<int32_t> width{0};
    std::atomic<int32_t> height{0};
    std::atomic<int32_t> state{TLS_START};
    std::atomic<bool> cancelled{false};
    TextureEntry* entry = nullptr;

    ~TextureLoadRequest();
    // Frees the file's bytes and the decoded pixels.
    void FreeData();
    void FreePixels();
};

// One load of a whole group.
struct GroupLoadRequest {
    int32_t id = 0;
    int32_t group = -1;
    bool prefetch = false;
    int32_t state = 0;
    bool cancelled = false;
};

// One asynchronous image load of a sprite (sprite_add_ext). The sprite code
// creates it, steps it once in async mode and later sets its state: 2 when
// a skeleton's page files are to be read, 6 when the image is ready, 12 to
// 14 on its own failures.
struct AsyncImageLoad {
    int32_t id = 0;
    int32_t sprite = -1;
    int32_t imageCount = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    bool prefetch = false;
    std::string fileName;               // the file name or address asked for
    std::vector<uint8_t> data;          // the main file's bytes
    void* image = nullptr;              // decoded RGBA8 (MemoryManager block)
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t httpStatus = 200;
    // Filled by the sprite code when the image is cut: one page entry per
    // frame (texture -1 until applied) and the box over all frames.
    std::vector<TexturePageEntry> entries;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    std::atomic<int32_t> state{0};
    std::atomic<bool> cancelled{false};
    bool resultPosted = false;

    // A skeleton load (a ".json" file): the record being built, which only
    // the skeleton loader knows (freed with freeSkeleton unless a result was
    // posted), the folder of its files and its two texts (MemoryManager
    // blocks), delivered by the file reads.
    void* skeleton = nullptr;
    void (*freeSkeleton)(void* skeleton) = nullptr;
    std::string directory;
    std::atomic<char*> atlasText{nullptr};
    std::atomic<size_t> atlasLength{0};
    std::atomic<char*> jsonText{nullptr};
    std::atomic<size_t> jsonLength{0};
    // Reads still to arrive: the two texts, then the page files.
    std::atomic<int32_t> pending{0};
    // The atlas pages the parse recorded (page path and the kit's page), and
    // per page its file's bytes (MemoryManager block) and decoded pixels.
    std::atomic<int32_t> pageCount{0};
    std::vector<std::string> pagePaths;
    std::vector<void*> pages;
    std::vector<uint8_t*> pageData;
    std::vector<size_t> pageLength;
    std::vector<void*> pagePixels;
    std::vector<int32_t> pageWidth;
    std::vector<int32_t> pageHeight;

    ~AsyncImageLoad();
};

// The steps of a skeleton load's page files (job threads, under the
// manager's lock; each finds its load by id and frees what it cannot give
// to one). A page reference packs the load id and the page index.
int64_t SkeletonAsync_PageRef(int32_t loadId, int32_t page);
// Waits (queuing itself again) until no page read is pending, then state 4
// when decoding is wanted, else 6. The argument is the load id.
void SkeletonAsync_WaitPagesJob(void* loadId);
// Stores a page's decoded pixels (a decode job's completion).
void SkeletonAsync_OnPageDecoded(void* pixels, int32_t width, int32_t height, int64_t pageRef);
// Runs after every page decode: state 6.
void SkeletonAsync_DecodeDoneJob(void* loadId);

// What the manager needs of the sprite code, installed by it at start-up.
struct ImageLoadHooks {
    // The texture id of a sprite's first frame (the loading placeholder of
    // the default sprite); -1 when the sprite does not exist or has none.
    int32_t (*firstFrameTexture)(int32_t sprite);
    // True while the sprite exists.
    bool (*spriteExists)(int32_t sprite);
    // Builds the sprite's frames from the load's image; false on failure.
    bool (*applyToSprite)(AsyncImageLoad* load);
};

// The image-loaded asynchronous event.
constexpr int32_t ASYNC_EVENT_IMAGE_LOADED = 60;

class TextureLoadManager {
public:
    // The run's manager; null before Create.
    static TextureLoadManager* Get();
    // Makes the run's manager once (start-up) and creates its lock.
    static void Create();
    // Frees the run's manager with its requests (process end, tests).
    static void Destroy();

    TextureLoadManager();
    ~TextureLoadManager();
    TextureLoadManager(const TextureLoadManager&) = delete;
    TextureLoadManager& operator=(const TextureLoadManager&) = delete;

    // The re-entrant lock "TextureLoadMutex".
    void Lock() { Mutex_Lock(&mutex_); }
    void Unlock() { Mutex_Unlock(&mutex_); }

    // Switches: textures load on demand when drawn; loads started on demand
    // run over frames (else at once).
    bool autoload = true;
    bool async = true;
    // The sprite whose first frame stands in for textures still loading.
    int32_t defaultSprite = -1;
    void SetImageLoadHooks(const ImageLoadHooks& hooks) { imageHooks_ = hooks; }
    const ImageLoadHooks& Hooks() const { return imageHooks_; }

    // Drops every request before the texture table goes (its entries with
    // it): those waiting for a job's completion stay, cancelled and without
    // their entry, until the completion arrives; the rest are freed.
    void ForgetRequests();
    // Puts the switches back to their start values (a new run).
    void ResetSwitches();

    // Per frame, after the step events: steps every queued request once and
    // removes those that finished.
    void Update();

    // Loads a dynamic group (texturegroup_load); see the group messages.
    bool LoadGroup(int32_t group, bool prefetch, bool async);
    // Unloads every texture of a dynamic group; false for Default groups.
    bool UnloadGroup(int32_t group);

    // New requests, not yet queued; the caller steps them (a request stepped
    // with async joins its list, else the caller deletes it when finished).
    TextureLoadRequest* NewTextureRequest(int32_t textureId, bool prefetch);
    GroupLoadRequest* NewGroupRequest(int32_t group, bool prefetch);
    AsyncImageLoad* NewImageLoad(int32_t sprite, const char* fileName, int32_t imageCount, bool prefetch);

    // Advance one request; see the state tables. With async a new request is
    // queued and the call returns; a queued one moves one step. Without async
    // the request runs to its end. True for a request that finished well.
    bool StepTextureLoad(TextureLoadRequest* request, bool async);
    bool StepGroupLoad(GroupLoadRequest* request, bool async);
    bool StepImageLoad(AsyncImageLoad* load, bool async);

    TextureLoadRequest* FindTextureRequest(int32_t id);
    AsyncImageLoad* FindPendingLoad(int32_t id);
    // The id of the first queued group request for the group (made with
    // prefetch when prefetch is asked), -1 when none.
    int32_t FindGroupRequest(int32_t group, bool prefetch);
    // The first queued texture request for a texture id (with prefetch when
    // asked), null when none.
    TextureLoadRequest* FindTextureRequestFor(int32_t textureId, bool prefetch);
    GroupLoadRequest* FindGroupRequestById(int32_t id);

    void CancelGroupRequest(GroupLoadRequest* request, bool alsoTextures);
    void CancelGroup(int32_t group, bool alsoTextures);
    void CancelTexture(int32_t textureId, bool alsoGroup);
    void CancelImageLoad(int32_t sprite);

    // Job-thread completions.
    static void OnTextureFileRead(uint8_t* data, size_t size, int64_t requestId);
    static void OnTextureDecoded(void* pixels, int32_t width, int32_t height, int64_t requestId);
    // A skeleton load's page file read (data null or empty: none): stored for
    // the page, and the pending count lowered.
    static void OnImageFileLoaded(uint8_t* data, size_t size, int64_t pageRef);

    // Counts of queued requests (tests, the debug overlay).
    int32_t TextureRequestCount();
    int32_t GroupRequestCount();
    int32_t ImageLoadCount();

private:
    struct Hold;
    // The next id of one of the request counters, under the lock.
    int32_t TakeId(int32_t* counter);
    // Lists a new request under the lock; false when it is already listed.
    template <typename T>
    bool Enqueue(std::vector<std::unique_ptr<T>>& list, T* request);
    // Cancels every queued texture request for a texture of the group.
    void CancelTexturesOfGroup(int32_t group);
    bool StepTextureOnce(TextureLoadRequest* r, bool async);
    bool StepGroupOnce(GroupLoadRequest* r, bool async);
    bool StepImageOnce(AsyncImageLoad* load);
    // States 2 and 4 of a skeleton load: read, then decode, its page files.
    void ReadSkeletonPages(AsyncImageLoad* load);
    void DecodeSkeletonPages(AsyncImageLoad* load);
    bool ReadPage(TextureLoadRequest* r, bool async);
    void StoreTexture(TextureLoadRequest* r, bool fromPixels);
    void PostImageEvent(AsyncImageLoad* load, double status);
    bool FinishedTexture(const TextureLoadRequest* r) const;

    Mutex mutex_;
    std::vector<std::unique_ptr<TextureLoadRequest>> textures_;
    std::vector<std::unique_ptr<AsyncImageLoad>> images_;
    std::vector<std::unique_ptr<GroupLoadRequest>> groups_;
    int32_t nextTextureId_ = 0;
    int32_t nextGroupId_ = 0;
    int32_t nextImageId_ = 0;
    ImageLoadHooks imageHooks_{};
};

// Holds the run manager's lock for a scope (nothing when there is none).
class TextureLoadLock {
public:
    TextureLoadLock();
    ~TextureLoadLock();
    TextureLoadLock(const TextureLoadLock&) = delete;
    TextureLoadLock& operator=(const TextureLoadLock&) = delete;

private:
    TextureLoadManager* manager_;
};

// Posts the decode job of the data's format (GIF, PNG, fioq/2zoq, JPEG)
// under a task token (-1 none); false when the format has none or the job
// cannot be posted. The data must live until the completion has run.
bool TextureLoad_StartDecode(const uint8_t* data, size_t size,
                             void (*completion)(void* pixels, int32_t width, int32_t height, int64_t user),
                             int64_t user, int32_t taskToken);
// True for the formats TextureLoad_StartDecode decodes.
bool TextureLoad_Decodable(const uint8_t* data, size_t size);

// The texture debug message level (texture_debug_messages).
int32_t Texture_DebugLevel();
void Texture_SetDebugLevel(int32_t level);

// The on-demand load of a texture of the table that has no image at hand
// (GR_Texture_EnsureLoaded): the group path for textures of whole-loaded
// groups, else the texture path. Answers whether the texture is ready.
bool TextureLoadManager_EnsureLoaded(int32_t id, TextureEntry* entry, bool synchronous, bool groupAware);
