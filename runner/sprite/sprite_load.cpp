// Sprites made while the game runs: new slots, files located in the save
// area or the program folder, "data:" texts and addresses fetched over HTTP,
// images told apart by their first bytes and cut into frames; and the
// asynchronous path of sprite_add_ext, whose file read and decode run as
// jobs that only fill the load record under "TextureLoadMutex", while the
// texture load manager applies the result on the main thread.
#include "runner/sprite/sprite_load.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/core/base64.h"
#include "runner/core/load_budget.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/data/ds_map.h"
#include "runner/data/file_exists.h"
#include "runner/data/save_paths.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_load_manager.h"
#include "runner/gfx/texture_table.h"
#include "runner/net/async_queue.h"
#include "runner/net/http_request.h"
#include "runner/sprite/bitmap.h"
#include "runner/sprite/image_decode.h"
#include "runner/sprite/read_dds.h"
#include "runner/sprite/read_fioq.h"
#include "runner/sprite/read_gif.h"
#include "runner/sprite/read_jpeg.h"
#include "runner/sprite/read_png.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"

namespace {

// Frames cut from a strip: at least one, and at most one per pixel column. A
// larger request would make frames of no pixels, each a bitmap or an entry of
// its own, as many as the script asks for.
int32_t StripFrameCount(int32_t requested, int32_t imageWidth) {
    return std::clamp(requested, 1, std::max(imageWidth, 1));
}

constexpr int32_t kHttpPrecise = 1;
constexpr int32_t kHttpRemoveBackground = 2;
constexpr int32_t kHttpSmooth = 4;
constexpr int32_t kHttpUnused = 8;

bool HasPrefix(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool IsAddress(const char* name) { return HasPrefix(name, "http://") || HasPrefix(name, "https://"); }
bool IsDataText(const char* name) { return HasPrefix(name, "data:"); }

// True when the name is longer than minLength - 1 and ends in the suffix,
// letter case ignored.
bool EndsWithNoCase(const char* name, const char* suffix, size_t minLength) {
    const size_t n = std::strlen(name), k = std::strlen(suffix);
    return n >= minLength && n >= k && strcasecmp(name + n - k, suffix) == 0;
}

enum class FileSource { None, SaveArea, ProgramFolder };

// Where a named file lies: the save area first, then the program folder.
FileSource Locate(const char* name) {
    if (LoadSave_SaveFileExists(name)) return FileSource::SaveArea;
    if (LoadSave_FileExists(name)) return FileSource::ProgramFolder;
    return FileSource::None;
}

SpriteLoadParams ParamsOf(const SpriteHttpRequest& r) {
    SpriteLoadParams p;
    p.imageCount = r.imageCount;
    p.precise = (r.flags & kHttpPrecise) != 0;
    p.removeBackground = (r.flags & kHttpRemoveBackground) != 0;
    p.smooth = (r.flags & kHttpSmooth) != 0;
    p.unusedFlag = (r.flags & kHttpUnused) != 0;
    p.originX = r.originX;
    p.originY = r.originY;
    return p;
}

int32_t FlagsOf(const SpriteLoadParams& p) {
    return (p.precise ? kHttpPrecise : 0) | (p.removeBackground ? kHttpRemoveBackground : 0) |
           (p.smooth ? kHttpSmooth : 0) | (p.unusedFlag ? kHttpUnused : 0);
}

// Starts the GET of a sprite's address; the request record is the
// request's from then on (freed with it), or freed here when none started.
void StartHttpLoad(const char* url, int32_t sprite, const SpriteLoadParams& params) {
    auto* request = new SpriteHttpRequest{sprite, params.imageCount, params.originX, params.originY, FlagsOf(params)};
    const int32_t timeout = HttpReq_GetConnectTimeout();
    if (LoadSave_HttpGet(url, Sprite_OnHttpLoaded, Sprite_FreeHttpRequest, request, timeout) < 0) {
        delete request;
    }
}

void PostImageLoaded(const char* name, double status) {
    const int32_t map = CreateDsMap(4, "filename", 0.0, name, "id", -1.0, nullptr, "http_status", 0.0, nullptr,
                                    "status", status, nullptr);
    Async_PostEvent(map, ASYNC_EVENT_IMAGE_LOADED);
}

// An empty bitmap record of a frame kept as encoded texture data: it has the
// frame's size and no pixels.
CBitmap32* EncodedFrameRecord(int32_t width, int32_t height) {
    auto* b = new CBitmap32(static_cast<IBitmap*>(nullptr), false, false);
    b->width = width;
    b->height = height;
    return b;
}

// ---- The asynchronous path ----

// A decode in flight: it owns the file's bytes while the decoder reads them,
// so that a load cancelled meanwhile can go; the completion hands them back
// to the load when it is still there.
struct DecodeWork {
    int32_t loadId;
    std::vector<uint8_t> bytes;
};

// A sprite_add_ext of an address: the load its answer goes to.
struct AsyncHttpUser {
    int32_t loadId;
};

void OnAsyncImageDecoded(void* pixels, int32_t width, int32_t height, int64_t user);

// Starts the decode job of the load's bytes by their first four bytes; state
// 14 when the format has none or the job cannot be posted. Under the lock.
void StartAsyncDecode(AsyncImageLoad* l) {
    const ImageFormat format = Image_DetectFormat(l->data.data(), l->data.size());
    bool (*post)(const void*, size_t, ImageDecodeCompletion, int64_t, int32_t, bool) = nullptr;
    const char* failure = nullptr;
    switch (format) {
        case ImageFormat::GIF:
            post = ReadGIF_Async;
            failure = "sprite_add_ext() - couldn't decompress GIF\n";
            break;
        case ImageFormat::PNG:
            post = ReadPNG_Async;
            failure = "sprite_add_ext() - couldn't decompress PNG\n";
            break;
        case ImageFormat::Fioq:
            post = ReadFioq_Async;
            failure = "sprite_add_ext() - couldn't decompress QIOF\n";
            break;
        case ImageFormat::JPEG:
            post = ReadJPEG_Async;
            failure = "sprite_add_ext() - couldn't decompress JPEG\n";
            break;
        default: l->state = 14; return;
    }
    auto* work = new DecodeWork{l->id, std::move(l->data)};
    l->data.clear();
    const auto user = int64_t(reinterpret_cast<intptr_t>(work));
    if (!post(work->bytes.data(), work->bytes.size(), OnAsyncImageDecoded, user, -1, false)) {
        l->data = std::move(work->bytes);
        delete work;
        Core_OutputPrintf("%s", failure);
        l->state = 14;
    }
}

// The file's bytes for a load (any thread): kept and decoded, or state 13
// for an empty read; dropped when the load is gone.
void OnAsyncFileRead(uint8_t* data, uint32_t size, void* user) {
    const auto id = int32_t(reinterpret_cast<intptr_t>(user));
    TextureLoadManager* m = TextureLoadManager::Get();
    if (m) {
        TextureLoadLock lock;
        if (AsyncImageLoad* l = m->FindPendingLoad(id)) {
            if (data && size > 0) {
                l->data.assign(data, data + size);
                StartAsyncDecode(l);
            } else {
                l->state = 13;
            }
        }
    }
    MemoryManager_Free(data);
}

// The visible rectangle of frame k of a strip: entry and box.
struct CutFrame {
    TexturePageEntry entry{};
    bool visible = false;
};

CutFrame CutStripFrame(const uint8_t* pixels, int32_t width, int32_t height, int32_t frameWidth, int32_t k) {
    CutFrame cut;
    const int32_t x0 = k * frameWidth;
    int32_t left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width) * 4;
        for (int32_t x = x0; x < x0 + frameWidth; ++x) {
            if (row[size_t(x) * 4 + 3] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    TexturePageEntry& e = cut.entry;
    e.untrimmedWidth = int16_t(frameWidth);
    e.untrimmedHeight = int16_t(height);
    e.textureId = -1;
    if (right < 0) {
        // No visible pixel: an empty entry at the frame's corner draws nothing.
        e.sourceX = int16_t(x0);
        return cut;
    }
    cut.visible = true;
    e.sourceX = int16_t(left);
    e.sourceY = int16_t(top);
    e.sourceWidth = e.targetWidth = int16_t(right - left + 1);
    e.sourceHeight = e.targetHeight = int16_t(bottom - top + 1);
    e.targetX = int16_t(left - x0);
    e.targetY = int16_t(top);
    return cut;
}

// On the job worker: cuts the decoded image into the load's frames outside
// the lock, then stores entries, box and (for prefetch) the pixels.
void OnAsyncImageDecoded(void* pixels, int32_t width, int32_t height, int64_t user) {
    std::unique_ptr<DecodeWork> work(reinterpret_cast<DecodeWork*>(intptr_t(user)));
    TextureLoadManager* m = TextureLoadManager::Get();
    int32_t count = 1;
    {
        AsyncImageLoad* l = nullptr;
        if (m) {
            TextureLoadLock lock;
            l = m->FindPendingLoad(work->loadId);
            if (l && !pixels) l->state = 14;
            if (l && pixels) count = l->imageCount = StripFrameCount(l->imageCount, width);
        }
        if (!l || !pixels) {
            MemoryManager_Free(pixels);
            return;
        }
    }
    const int32_t frameWidth = width / count;
    std::vector<TexturePageEntry> entries;
    entries.reserve(size_t(count));
    float left = float(frameWidth), top = float(height), right = 0, bottom = 0;
    bool any = false;
    for (int32_t k = 0; k < count; ++k) {
        const CutFrame cut = CutStripFrame(static_cast<const uint8_t*>(pixels), width, height, frameWidth, k);
        entries.push_back(cut.entry);
        if (!cut.visible) continue;
        any = true;
        const TexturePageEntry& e = cut.entry;
        left = std::min(left, float(e.targetX));
        top = std::min(top, float(e.targetY));
        right = std::max(right, float(e.targetX + e.targetWidth - 1));
        bottom = std::max(bottom, float(e.targetY + e.targetHeight - 1));
    }
    if (!any) left = top = right = bottom = 0;

    TextureLoadLock lock;
    AsyncImageLoad* l = m->FindPendingLoad(work->loadId);
    if (!l) {
        MemoryManager_Free(pixels);
        return;
    }
    l->data = std::move(work->bytes);
    l->entries = std::move(entries);
    l->bboxLeft = left;
    l->bboxTop = top;
    l->bboxRight = right;
    l->bboxBottom = bottom;
    if (l->prefetch) {
        if (l->image) MemoryManager_Free(l->image);
        l->image = pixels;
    } else {
        MemoryManager_Free(pixels);
    }
    l->imageWidth = width;
    l->imageHeight = height;
    l->state = 6;
}

// The answer to a sprite_add_ext of an address (main thread, in the HTTP
// dispatch): stored and decoded, or state 13. Posts no event of its own.
int32_t OnHttpLoadedAsync(HTTP_REQ_CONTEXT* context, void* user, int32_t*) {
    TextureLoadManager* m = TextureLoadManager::Get();
    const auto* record = static_cast<const AsyncHttpUser*>(user);
    if (!m || !record) return -1;
    TextureLoadLock lock;
    AsyncImageLoad* l = m->FindPendingLoad(record->loadId);
    if (!l) return -1;
    const int32_t status = context->httpStatus.load();
    const int32_t received = context->received.load();
    if (status != 200 || received <= 0 || !context->data || !Sprite_IsValid(l->sprite)) {
        l->httpStatus = status;
        l->state = 13;
        return -1;
    }
    l->data.assign(context->data, context->data + received);
    StartAsyncDecode(l);
    return -1;
}

void FreeAsyncHttpUser(HTTP_REQ_CONTEXT* context) {
    delete static_cast<AsyncHttpUser*>(context->user);
    context->user = nullptr;
}

// A new image load of the sprite, registered with the manager; null when
// there is no manager.
AsyncImageLoad* RegisterLoad(int32_t sprite, const char* name, int32_t imageCount, int32_t originX, int32_t originY,
                             bool prefetch) {
    TextureLoadManager* m = TextureLoadManager::Get();
    if (!m) return nullptr;
    AsyncImageLoad* l = m->NewImageLoad(sprite, name, imageCount, prefetch);
    l->originX = originX;
    l->originY = originY;
    m->StepImageLoad(l, true);
    return l;
}

// Registers a load for the sprite and starts reading the file: from the save
// area at once, from the program folder as a job (at once when no job can be
// queued).
bool StartAsyncFileLoad(int32_t sprite, const char* name, FileSource source, int32_t imageCount, int32_t originX,
                        int32_t originY, bool prefetch) {
    const AsyncImageLoad* l = RegisterLoad(sprite, name, imageCount, originX, originY, prefetch);
    if (!l) return false;
    void* user = reinterpret_cast<void*>(intptr_t(l->id));
    if (source == FileSource::ProgramFolder && LoadSave_ReadBundleFileAsync(name, OnAsyncFileRead, user)) return true;
    uint32_t size = 0;
    uint8_t* data = source == FileSource::SaveArea ? LoadSave_ReadSaveFile(name, &size)
                                                   : LoadSave_ReadBundleFile(name, &size);
    OnAsyncFileRead(data, data ? size : 0, user);
    return true;
}

void FreeSkeletonRecord(void* record) { delete static_cast<SkeletonSpriteData*>(record); }

// Registers a load for the sprite that builds a skeleton record from the
// ".json" file and its atlas; the manager reads the page files later.
bool StartAsyncSkeletonLoad(int32_t sprite, const char* name, int32_t imageCount, int32_t originX, int32_t originY,
                            bool prefetch) {
    AsyncImageLoad* l = RegisterLoad(sprite, name, imageCount, originX, originY, prefetch);
    if (!l) return false;
    TextureLoadLock lock;
    auto* record = new SkeletonSpriteData();
    l->skeleton = record;
    l->freeSkeleton = FreeSkeletonRecord;
    if (!record->LoadFromFile(name, l->id)) l->state = 13;
    return true;
}

}  // namespace

// ---- Slots and the synchronous loads ----

void Sprite_InvalidateRoomBBoxes(int32_t index) {
    if (auto hook = Sprite_MaskChangedHook()) hook(index);
}

int32_t Sprite_CreateEmpty(const char* name) { return Sprite_Add(new CSprite(), name); }

int32_t Sprite_AddFromFile(const char* name, const SpriteLoadParams& params) {
    if (!name) return -1;
    const int32_t index = Sprite_NewSlot();
    if (IsAddress(name)) {
        StartHttpLoad(name, index, params);
        Sprite_InsertName(index);
        return index;
    }
    if (!IsDataText(name) && Locate(name) == FileSource::None) {
        Sprite_GiveBackSlot(index);
        return -1;
    }
    CSprite* s = Sprite_Get(index);
    const bool loaded = !IsDataText(name) && EndsWithNoCase(name, ".zqs", 4)
                            ? s->LoadVectorFile(name, params.originX, params.originY)
                            : s->LoadFromFile(name, params);
    if (!loaded) {
        Sprite_GiveBackSlot(index);
        return -1;
    }
    Sprite_InsertName(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* name, const SpriteLoadParams& params) {
    if (!name || index < 0 || index >= Sprite_Count()) return false;
    if (IsAddress(name)) {
        Sprite_FillEmptySlot(index);
        StartHttpLoad(name, index, params);
        return false;
    }
    if (!IsDataText(name) && Locate(name) == FileSource::None) return false;
    CSprite* s = Sprite_FillEmptySlot(index);
    const bool loaded = s->LoadFromFile(name, params);
    Sprite_InsertName(index);
    Sprite_InvalidateRoomBBoxes(index);
    return loaded;
}

bool CSprite::LoadFromFile(const char* name, const SpriteLoadParams& params) {
    // A ".json" name is a skeleton first; invalid skeleton data leaves the
    // file to be read as an image.
    if (EndsWithNoCase(name, ".json", 5)) {
        auto data = std::make_unique<SkeletonSpriteData>();
        if (data->LoadFromFile(name, -1) && data->IsValid()) {
            Clear();
            TakeSkeleton(data.release());
            return true;
        }
    }
    std::vector<uint8_t> decoded;
    const uint8_t* bytes = nullptr;
    size_t length = 0;
    std::unique_ptr<uint8_t, void (*)(void*)> file(nullptr, [](void* p) { MemoryManager_Free(p); });
    if (IsDataText(name)) {
        const char* comma = std::strchr(name, ',');
        if (!comma) return false;
        const int32_t n = Base64_DecodedLength(comma + 1);
        if (n <= 0) return false;
        decoded.resize(size_t(n));
        decoded.resize(size_t(std::max(Base64_Decode(comma + 1, decoded.data(), n, false), 0)));
        bytes = decoded.data();
        length = decoded.size();
    } else {
        uint32_t size = 0;
        file.reset(LoadSave_ReadNamedFile(name, &size));
        if (!file) return false;
        bytes = file.get();
        length = size;
    }
    return LoadFromImageData(bytes, length, params);
}

bool CSprite::LoadFromImageData(const uint8_t* bytes, size_t length, const SpriteLoadParams& params) {
    const ImageFormat format = Image_DetectFormat(bytes, length);
    if (format == ImageFormat::PNG || format == ImageFormat::GIF || format == ImageFormat::JPEG) {
        int32_t w = 0, h = 0;
        void* pixels = Image_Decode(bytes, length, &w, &h, false, false);
        if (!pixels) return false;
        const bool loaded = LoadFromPixels(pixels, w, h, params);
        MemoryManager_Free(pixels);
        return loaded;
    }
    if (format != ImageFormat::RawPage && format != ImageFormat::DDS) return false;

    // One frame kept as encoded texture data: a raw texture page whole, or a
    // DDS image's block data. The sizes and lengths come from the checked
    // header readers, so a short or hostile blob fails here.
    int32_t w = 0, h = 0, textureCode = DDS_FORMAT_RAW_PAGE;
    std::unique_ptr<void, void (*)(void*)> payload(nullptr, ReadDDS_Free);
    const void* data = bytes;
    size_t dataLength = length;
    if (format == ImageFormat::RawPage) {
        if (!ReadRawPage_Header(bytes, length, &w, &h)) return false;
    } else {
        int32_t levels = 0;
        if (!ReadDDS_Header(bytes, length, &w, &h, &levels, &textureCode)) return false;
        payload.reset(ReadDDS_Data(bytes, length, &dataLength));
        if (!payload) return false;
        data = payload.get();
    }
    Clear();
    frameCount = 1;
    width = w;
    height = h;
    textureFormat = textureCode;
    collisionKind = params.precise ? 1 : 0;
    originX = params.originX;
    originY = params.originY;
    bboxMode = BBOX_MODE_AUTOMATIC;
    preload = 1;
    // The record has the frame's size and no pixels, so the automatic box is
    // (0, 0, 0, 0); the texture is made from the encoded data itself.
    bitmaps.push_back(EncodedFrameRecord(w, h));
    const uint32_t flags = TEXCREATE_COPY_WHOLE | (format == ImageFormat::DDS ? 0x100u : 0u);
    textures.assign(1, GR_Texture_Create(w, h, data, dataLength, textureCode, flags));
    if (textures[0] < 0) {
        Core_OutputPrintf("Sprite texture of format %d could not be made (%d x %d)\n", textureCode, w, h);
    } else if (preload) {
        GR_Texture_Preload(textures[0]);
    }
    BuildFrameEntries();
    ComputeBoundingBox();
    GenerateMasks();
    return true;
}

bool CSprite::LoadFromPixels(const void* pixels, int32_t w, int32_t h, const SpriteLoadParams& params) {
    std::unique_ptr<BitmapLoader> loader = BitmapLoader_Create(pixels, w, h);
    if (!loader) return false;
    LoadStrip(*loader, params.removeBackground, params.smooth, params.imageCount, !params.removeBackground);
    bboxMode = BBOX_MODE_AUTOMATIC;
    preload = 1;
    collisionKind = params.precise ? 1 : 0;
    originX = params.originX;
    originY = params.originY;
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    ComputeBoundingBox();
    GenerateMasks();
    return true;
}

void CSprite::LoadStrip(const IBitmapLoader& loader, bool removeBackground, bool smooth, int32_t imageCount,
                        bool keepColours) {
    std::unique_ptr<TBitmap> image = loader.CreateBitmap(0);
    Clear();
    transparent = removeBackground ? 1 : 0;
    this->smooth = smooth ? 1 : 0;
    frameCount = imageCount;
    if (!image) {
        Core_OutputPrintf("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    imageCount = StripFrameCount(imageCount, image->GetWidth());
    frameCount = imageCount;
    const int32_t frameWidth = image->GetWidth() / imageCount;
    const int32_t frameHeight = image->GetHeight();
    width = frameWidth;
    height = frameHeight;
    const CBitmap32 whole(image.get(), keepColours ? false : removeBackground, keepColours ? false : smooth,
                          keepColours);
    for (int32_t i = 0; i < imageCount; ++i) {
        bitmaps.push_back(new CBitmap32(whole, i * frameWidth, 0, frameWidth, frameHeight));
    }
}

bool CSprite::LoadVectorFile(const char* name, int32_t originX, int32_t originY) {
    uint32_t size = 0;
    uint8_t* data = LoadSave_ReadNamedFile(name, &size);
    if (!data) return false;
    const bool ok = LoadVectorBytes(data, size, originX, originY);
    MemoryManager_Free(data);
    return ok;
}

bool CSprite::LoadVectorBytes(const uint8_t* bytes, size_t size, int32_t originX, int32_t originY) {
    // The file's words pay for what is read from them, and as much again
    // for the ramps, textures and masks made from them.
    LoadBudget words(size / 2 + 64);
    std::string error;
    Clear();
    if (!ReadSWFData(bytes, size, 0, originX, originY, &words, &error)) {
        Core_OutputPrintf("%s\n", error.c_str());
        Clear();
        return false;
    }
    type = SPRITE_TYPE_SWF;
    return true;
}

// ---- HTTP ----

int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* context, void* user, int32_t* eventMap) {
    const auto* request = static_cast<const SpriteHttpRequest*>(user);
    const int32_t status = context->httpStatus.load();
    const int32_t received = context->received.load();
    const bool arrived = received > 0 && context->data != nullptr;
    const int32_t sprite = request ? request->sprite : -1;
    *eventMap = CreateDsMap(4, "filename", 0.0, context->url ? context->url : "", "id", double(sprite), nullptr,
                            "http_status", double(status), nullptr, "status", arrived ? 0.0 : -1.0, nullptr);
    CSprite* s = Sprite_Get(sprite);
    if (request && status == 200 && arrived && s) {
        if (!s->LoadFromImageData(context->data, size_t(received), ParamsOf(*request))) {
            Core_OutputPrintf("Failed to decode data in Sprite_Add %s\n", context->url ? context->url : "");
        }
        Sprite_SetIdentity(sprite);
        Sprite_InvalidateRoomBBoxes(sprite);
    }
    return ASYNC_EVENT_IMAGE_LOADED;
}

void Sprite_FreeHttpRequest(HTTP_REQ_CONTEXT* context) {
    delete static_cast<SpriteHttpRequest*>(context->user);
    context->user = nullptr;
}

SpriteHttpRequest* Sprite_NewDownloadRequest(int32_t* sprite, int32_t originX, int32_t originY, int32_t imageCount,
                                             int32_t flags) {
    const int32_t index = Sprite_CreateEmpty(nullptr);
    if (sprite != nullptr) *sprite = index;
    return new SpriteHttpRequest{index, imageCount, originX, originY, flags};
}

// ---- sprite_add_ext ----

int32_t Sprite_AddAsync(const char* name, int32_t imageCount, int32_t originX, int32_t originY, bool prefetch) {
    if (!name) return -1;
    const int32_t index = Sprite_NewSlot();
    if (IsAddress(name)) {
        const AsyncImageLoad* l =
            RegisterLoad(index, name, imageCount == 0 ? 1 : imageCount, originX, originY, prefetch);
        if (!l) {
            Sprite_GiveBackSlot(index);
            return -1;
        }
        const int32_t loadId = l->id;
        auto* user = new AsyncHttpUser{loadId};
        if (LoadSave_HttpGet(name, OnHttpLoadedAsync, FreeAsyncHttpUser, user, HttpReq_GetConnectTimeout()) < 0) {
            // No request started: the load ends as a failed load.
            delete user;
            TextureLoadLock lock;
            if (AsyncImageLoad* pending = TextureLoadManager::Get()->FindPendingLoad(loadId)) pending->state = 13;
        }
        Sprite_InsertName(index);
        return index;
    }
    const FileSource source = Locate(name);
    if (source == FileSource::None) {
        PostImageLoaded(name, -3);
        Sprite_GiveBackSlot(index);
        return -1;
    }
    bool started = false;
    if (EndsWithNoCase(name, ".zqs", 4)) {
        started = Sprite_Get(index)->LoadVectorFile(name, originX, originY);
    } else if (EndsWithNoCase(name, ".json", 5)) {
        started = StartAsyncSkeletonLoad(index, name, imageCount, originX, originY, prefetch);
    } else {
        started = StartAsyncFileLoad(index, name, source, imageCount, originX, originY, prefetch);
    }
    if (!started) {
        PostImageLoaded(name, -4);
        Sprite_GiveBackSlot(index);
        return -1;
    }
    Sprite_InsertName(index);
    return index;
}

bool CSprite::ApplyAsyncLoad(AsyncImageLoad* load) {
    Clear();
    if (load->skeleton) {
        auto* record = static_cast<SkeletonSpriteData*>(load->skeleton);
        if (!record->CreatePageTextures(load->id) || !record->IsValid()) return false;
        load->skeleton = nullptr;
        TakeSkeleton(record);
        return true;
    }
    const int32_t count = StripFrameCount(load->imageCount, load->imageWidth);
    transparent = 0;
    smooth = 0;
    frameCount = count;
    width = load->imageWidth / count;
    height = load->imageHeight;
    bboxMode = BBOX_MODE_AUTOMATIC;
    preload = 1;
    collisionKind = 0;
    originX = load->originX;
    originY = load->originY;
    // The frames share one texture made from the file's own bytes.
    const int32_t id = GR_Texture_CreatePage(nullptr, 0, false);
    GPUTexture* texture = GR_Texture_FromImage(id, load->data.data(), load->data.size());
    if (!texture) {
        GR_Texture_Unload(id);
        return false;
    }
    textures.assign(1, id);
    if (load->prefetch && load->image) {
        GR_Texture_SetupFromPixels(texture, load->image, load->imageWidth, load->imageHeight);
        MemoryManager_Free(load->image);
        load->image = nullptr;
    }
    frames.clear();
    for (const TexturePageEntry& e : load->entries) {
        auto* entry = new TexturePageEntry(e);
        entry->textureId = int16_t(id);
        frames.push_back(entry);
    }
    frames.resize(size_t(count), nullptr);
    ownsFrameEntries = 1;
    frameEntryCount = int32_t(frames.size());
    ComputeCullRadius();
    bboxLeft = load->bboxLeft;
    bboxTop = load->bboxTop;
    bboxRight = load->bboxRight;
    bboxBottom = load->bboxBottom;
    return true;
}

bool Sprite_ApplyAsyncLoad(AsyncImageLoad* load) {
    CSprite* s = Sprite_Get(load->sprite);
    if (!s) return false;
    const bool applied = s->ApplyAsyncLoad(load);
    Sprite_SetIdentity(load->sprite);
    Sprite_InvalidateRoomBBoxes(load->sprite);
    return applied;
}
