// Sprites made from other sprites and from bitmaps: duplicating into a new
// slot, assigning one sprite's contents to another, appending another
// sprite's frames, frames made from surface read-backs, and transparency
// taken from another sprite's brightness. Main thread.
#include <algorithm>
#include <memory>
#include <vector>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"
#include "runner/sprite/sprite_copy.h"

namespace {

// Whether the sprite's frame entries belong to the game data (shared, never
// freed by the sprite).
bool EntriesFromGameData(const CSprite& s) { return !s.frames.empty() && !s.ownsFrameEntries; }

// A new texture of the same size and format holding a read-back of the
// texture; -1 when it is not loaded or cannot be read.
int32_t CopyTexture(int32_t id) {
    if (id < 0) return -1;
    const TextureEntry* e = GR_Texture_GetEntry(id);
    // A placeholder counts as not loaded, so its pixels are not copied as if they were the real
    // image.
    if (!e || e->placeholder || !e->texture) return -1;
    GPUTexture* t = e->texture;
    // The read-back buffer is released through MemoryManager_Free on every way out, including the
    // early return, and stays alive until GR_Texture_Create has returned.
    std::unique_ptr<void, void (*)(void*)> pixels(Graphics::GrabTexture(t, 0, 0, t->width, t->height),
                                                  [](void* p) { MemoryManager_Free(p); });
    if (!pixels) return -1;
    // Four bytes per pixel: a 64 by 32 texture passes 8192 bytes. The sizes are widened before
    // multiplying, so the product is not computed in 32-bit int.
    return GR_Texture_Create(t->width, t->height, pixels.get(), size_t(t->width) * size_t(t->height) * 4, t->format,
                             0);
}

// Copies of the source's textures, appended to textures; the map from each
// source id to its copy.
std::vector<std::pair<int32_t, int32_t>> AppendTextureCopies(const CSprite& source, std::vector<int32_t>* textures) {
    std::vector<std::pair<int32_t, int32_t>> remap;
    for (int32_t id : source.textures) {
        const int32_t copy = CopyTexture(id);
        // A failed copy is pushed as -1 as well, which keeps each new texture at the same relative
        // position as its source.
        textures->push_back(copy);
        if (id >= 0) remap.emplace_back(id, copy);
    }
    return remap;
}

// An id found in the map becomes its copy, even when that copy is -1; an id not in the map is
// returned unchanged. With the map {5 to 12, 7 to -1}, 5 gives 12, 7 gives -1 and 9 stays 9.
int16_t Remapped(int16_t id, const std::vector<std::pair<int32_t, int32_t>>& remap) {
    for (const auto& [from, to] : remap) {
        if (from == id) return int16_t(to);
    }
    return id;
}

// A bitmap converted for a sprite frame: keepColours keeps the image's alpha
// and removes no background.
CBitmap32* Converted(const CBitmap32& bitmap, bool removeBackground, bool smooth, bool keepColours) {
    std::unique_ptr<TBitmap> t = bitmap.ToTBitmap();
    // Without an intermediate bitmap the image is copied as it is and the three flags have no
    // effect. Either way the caller receives a new bitmap that it owns.
    if (!t) return new CBitmap32(bitmap);
    return new CBitmap32(t.get(), keepColours ? false : removeBackground, keepColours ? false : smooth, keepColours);
}

// Gives a sprite that shares the game data's entry list its own copies of
// the entries, so that appending to it changes no other sprite.
void OwnEntries(CSprite& s) {
    if (!EntriesFromGameData(s)) return;
    // The loop variable is a reference, so each pointer in the list is replaced in place. The
    // shared originals are not deleted, null entries stay null, and the copies still name the same
    // textures.
    for (TexturePageEntry*& e : s.frames) {
        if (e) e = new TexturePageEntry(*e);
    }
    // The flag marks the entries as the sprite's own to free, so it may be set only when the list
    // holds no shared pointer any more.
    s.ownsFrameEntries = 1;
    s.frameEntryCount = int32_t(s.frames.size());
}

}  // namespace

int32_t Sprite_Duplicate(int32_t index) {
    if (!Sprite_IsValid(index)) return -1;
    const int32_t copyIndex = Sprite_Add(new CSprite(), nullptr);
    CSprite& copy = *Sprite_Get(copyIndex);
    copy.Assign(*Sprite_Get(index));
    bool readBack = false;
    // Frames are read back only when Assign brought no bitmaps along. If that fails, the copy
    // stays as Assign left it, which can mean still sharing the game data's entries.
    if (copy.bitmaps.empty()) {
        readBack = copy.GenerateBitmaps();
        if (!readBack) {
            // A read-back that stopped part way leaves no bitmaps behind.
            for (CBitmap32* b : copy.bitmaps) delete b;
            copy.bitmaps.clear();
        }
    }
    if (readBack) {
        // The copy gets textures and entries of its own, so that it outlives
        // the source's pages; frames stored at another scale keep it.
        std::vector<TexturePageEntry> kept;
        // The entries are saved by value because the rebuild below replaces them. A null entry is
        // saved as a blank one so that positions still match the frame numbers.
        for (const TexturePageEntry* e : copy.frames) kept.push_back(e ? *e : TexturePageEntry{});
        // Shared pointers are dropped without being deleted, since the game data owns what they
        // point to.
        if (!copy.ownsFrameEntries) copy.frames.clear();
        copy.CreateFrameTextures(false, false);
        copy.BuildFrameEntries();
        for (size_t i = 0; i < copy.frames.size() && i < kept.size(); ++i) {
            const TexturePageEntry& old = kept[i];
            // Whole-number division: 128 over 64 gives 2, and the rebuilt target and untrimmed
            // sizes are doubled; 96 over 64 gives 1 and 64 over 128 gives 0, and both are left as
            // rebuilt. A source width of 0 counts as 1, which avoids dividing by zero.
            const int32_t ratio = old.sourceWidth > 0 ? old.targetWidth / old.sourceWidth : 1;
            if (ratio <= 1) continue;
            TexturePageEntry* e = copy.frames[i];
            e->targetWidth = int16_t(e->targetWidth * ratio);
            e->targetHeight = int16_t(e->targetHeight * ratio);
            e->untrimmedWidth = int16_t(e->untrimmedWidth * ratio);
            e->untrimmedHeight = int16_t(e->untrimmedHeight * ratio);
        }
        copy.GenerateMasks();
    }
    Sprite_SetIdentity(copyIndex);
    return copyIndex;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    // The source is checked first, so a bad source index does not put a new sprite into an empty
    // destination slot.
    const CSprite* from = Sprite_Get(source);
    if (!from) return false;
    CSprite* to = Sprite_FillEmptySlot(destination);
    if (!to) return false;
    const bool assigned = to->Assign(*from);
    // This follows Assign because Assign clears the sprite, and it runs whether or not the
    // assignment succeeded.
    Sprite_SetIdentity(destination);
    return assigned;
}

bool CSprite::Assign(const CSprite& source) {
    // A sprite assigned to itself keeps what it has.
    if (&source == this) return true;
    // Tested before Clear, so a refused source leaves this sprite's contents untouched.
    if (source.type != SPRITE_TYPE_BITMAP) return false;
    Clear();
    width = source.width;
    height = source.height;
    bboxLeft = source.bboxLeft;
    bboxTop = source.bboxTop;
    bboxRight = source.bboxRight;
    bboxBottom = source.bboxBottom;
    transparent = source.transparent;
    smooth = source.smooth;
    preload = source.preload;
    bboxMode = source.bboxMode;
    collisionKind = source.collisionKind;
    originX = source.originX;
    originY = source.originY;
    frameCount = source.frameCount;
    cullRadius = source.cullRadius;

    // There are three routes: game data entries are shared, owned entries without bitmaps are
    // copied along with their textures, and in the remaining case textures and entries are rebuilt
    // from copied bitmaps. The first route does not set ownsFrameEntries, so this sprite does not
    // claim the shared entries.
    if (EntriesFromGameData(source)) {
        // The game data's entries, pages and masks are shared as they are.
        frames = source.frames;
        dataMasks = source.dataMasks;
        dataMaskCount = source.dataMaskCount;
        dataMaskLeft = source.dataMaskLeft;
        dataMaskTop = source.dataMaskTop;
        dataMaskWidth = source.dataMaskWidth;
        dataMaskRows = source.dataMaskRows;
        dataMaskRowBytes = source.dataMaskRowBytes;
        perFrameMasks = source.perFrameMasks;
        for (const CBitmap32* b : source.bitmaps) bitmaps.push_back(b ? new CBitmap32(*b) : nullptr);
    } else if (source.ownsFrameEntries && source.bitmaps.empty()) {
        const auto remap = AppendTextureCopies(source, &textures);
        // Bounded by both the recorded count and the list's size, so the loop cannot run past the
        // end if the two differ.
        for (int32_t i = 0; i < source.frameEntryCount && size_t(i) < source.frames.size(); ++i) {
            const TexturePageEntry* e = source.frames[size_t(i)];
            TexturePageEntry* copy = e ? new TexturePageEntry(*e) : nullptr;
            // The copied entry must point at this sprite's texture instead of the source's; if
            // that texture could not be copied it gets -1.
            if (copy) copy->textureId = Remapped(copy->textureId, remap);
            frames.push_back(copy);
        }
        ownsFrameEntries = 1;
        frameEntryCount = int32_t(frames.size());
    } else {
        for (const CBitmap32* b : source.bitmaps) bitmaps.push_back(b ? new CBitmap32(*b) : nullptr);
        CreateFrameTextures(false, false);
        BuildFrameEntries();
    }
    GenerateMasks();
    if (source.nineSlice) CopyNineSlice(source);
    return true;
}

void CSprite::Merge(const CSprite& source) {
    // An empty destination takes the source's size, so the first frames merged into it are not
    // scaled.
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    // Assign does not copy this flag, so an assigned sprite can pass here while still sharing game
    // data entries; OwnEntries below deals with that case.
    if (fromGameData) {
        Core_RaiseError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return;
    }
    if (!bitmaps.empty()) {
        int32_t added = 0;
        for (int32_t j = 0; j < source.frameCount; ++j) {
            const CBitmap32* own = size_t(j) < source.bitmaps.size() ? source.bitmaps[size_t(j)] : nullptr;
            CBitmap32* b = own ? new CBitmap32(*own) : GenerateBitmapDataForFrame(source, j);
            // A frame that yields no bitmap is skipped and not counted, so frameCount grows only
            // by the bitmaps really appended.
            if (!b) continue;
            if (b->width != width || b->height != height) b->Resize(width, height);
            bitmaps.push_back(b);
            ++added;
        }
        frameCount += added;
        CreateFrameTextures(false, false);
        BuildFrameEntries();
        ComputeBoundingBox();
    } else {
        // Merging a 32 wide source into a 64 wide sprite gives 2, so a targetX of 5 becomes 10.
        // Only the target rectangle is scaled, and the pixels on the page are not resampled.
        // Results are truncated: 5 at a scale of 0.5 becomes 2.
        const float sx = source.width != 0 ? float(width) / float(source.width) : 1.0f;
        const float sy = source.height != 0 ? float(height) / float(source.height) : 1.0f;
        // Entries shared with the game data are copied before anything is
        // appended: the sprites sharing them keep theirs unchanged.
        OwnEntries(*this);
        const auto remap = AppendTextureCopies(source, &textures);
        for (const TexturePageEntry* e : source.frames) {
            TexturePageEntry* copy = e ? new TexturePageEntry(*e) : nullptr;
            if (copy) {
                copy->targetX = int16_t(float(copy->targetX) * sx);
                copy->targetWidth = int16_t(float(copy->targetWidth) * sx);
                copy->targetY = int16_t(float(copy->targetY) * sy);
                copy->targetHeight = int16_t(float(copy->targetHeight) * sy);
                copy->textureId = Remapped(copy->textureId, remap);
            }
            frames.push_back(copy);
        }
        ownsFrameEntries = 1;
        frameEntryCount = int32_t(frames.size());
        // Read before frameCount grows: a sprite that had no frames takes the scaled source box
        // alone instead of joining it with its old box.
        const bool hadFrames = frameCount > 0;
        frameCount += source.frameCount;
        const float l = source.bboxLeft * sx, t = source.bboxTop * sy;
        const float r = source.bboxRight * sx, b = source.bboxBottom * sy;
        bboxLeft = hadFrames ? std::min(bboxLeft, l) : l;
        bboxTop = hadFrames ? std::min(bboxTop, t) : t;
        bboxRight = hadFrames ? std::max(bboxRight, r) : r;
        bboxBottom = hadFrames ? std::max(bboxBottom, b) : b;
    }
    GenerateMasks();
}

void CSprite::CreateFromBitmap(const CBitmap32& bitmap, bool precise, bool removeBackground, bool smoothEdges,
                               bool preloadTextures, int32_t x, int32_t y, bool keepColours) {
    // Clear would lose the sprite's name and index, so they are held across it and put back.
    const char* keptName = name;
    const int32_t keptIndex = index;
    Clear();
    name = keptName;
    index = keptIndex;
    frameCount = 1;
    width = bitmap.width;
    height = bitmap.height;
    bboxMode = BBOX_MODE_AUTOMATIC;
    transparent = removeBackground ? 1 : 0;
    smooth = smoothEdges ? 1 : 0;
    preload = preloadTextures ? 1 : 0;
    collisionKind = precise ? 1 : 0;
    originX = x;
    originY = y;
    bitmaps.push_back(Converted(bitmap, removeBackground, smoothEdges, keepColours));
    CreateFrameTextures(false, false);
    BuildFrameEntries();
    ComputeBoundingBox();
    GenerateMasks();
}

void CSprite::AddFrameFromBitmap(const CBitmap32& bitmap, bool removeBackground, bool smoothEdges, bool keepColours) {
    if (frameCount <= 0) {
        width = bitmap.width;
        height = bitmap.height;
    }
    CBitmap32* frame = Converted(bitmap, removeBackground, smoothEdges, keepColours);
    // Every frame of a sprite has the same size, so a later bitmap is resized to the size set by
    // the first.
    frame->Resize(width, height);
    ++frameCount;
    // The entries are made anew below, one per frame.
    FreeOwnFrameEntries();
    // frameCount already includes the new frame. A sprite with three frames and no bitmaps is
    // padded with three nulls, and the new bitmap lands at index 3, matching its frame number. The
    // textures are padded with -1 in the same way.
    bitmaps.resize(size_t(frameCount - 1), nullptr);
    bitmaps.push_back(frame);
    textures.resize(size_t(frameCount - 1), -1);
    textures.push_back(GR_Texture_CreateFromBitmap(frame));
    if (preload && textures.back() >= 0) GR_Texture_Preload(textures.back());
    BuildFrameEntries();
    if (bboxMode != BBOX_MODE_AUTOMATIC) {
        ComputeBoundingBox();
    } else {
        // In automatic mode only the new frame is measured and joined to the existing box, so
        // earlier frames need no bitmap here.
        BitmapBounds b{0, 0, 0, 0};
        frame->GetOpaqueBounds(&b);
        if (frameCount == 1) {
            bboxLeft = b.left;
            bboxTop = b.top;
            bboxRight = b.right;
            bboxBottom = b.bottom;
        } else {
            bboxLeft = std::min(bboxLeft, b.left);
            bboxTop = std::min(bboxTop, b.top);
            bboxRight = std::max(bboxRight, b.right);
            bboxBottom = std::max(bboxBottom, b.bottom);
        }
        // The box was changed directly in this branch, so the radius that drawing uses for culling
        // is refreshed here.
        ComputeCullRadius();
    }
    GenerateMasks();
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    // This also protects the modulo below from a frame count of zero.
    if (source.frameCount <= 0) return;
    if (EntriesFromGameData(*this)) {
        Core_RaiseError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (EntriesFromGameData(source)) {
        Core_RaiseError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    for (int32_t i = 0; i < frameCount && size_t(i) < bitmaps.size(); ++i) {
        CBitmap32* b = bitmaps[size_t(i)];
        // Source frames repeat when there are fewer of them: five frames against a source of two
        // use 0, 1, 0, 1, 0. A frame without a bitmap on either side keeps its alpha.
        const size_t j = size_t(i % source.frameCount);
        const CBitmap32* mask = j < source.bitmaps.size() ? source.bitmaps[j] : nullptr;
        if (b && mask) b->SetAlphaFromBitmap(*mask);
    }
    // Only the bitmaps have changed so far; the textures must be made again before drawing shows
    // the new alpha, and the entries are then rebuilt for them.
    CreateFrameTextures(false, false);
    BuildFrameEntries();
}
