// Frame bitmaps and textures: reading a frame back from its texture page
// into a bitmap, making textures from a sprite's bitmaps, the sprite's own
// texture page entries, and the frame copy that saving takes. Main thread.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/gfx/texture_value.h"
#include "runner/sprite/sprite.h"

// Carries sprite frames between texture pages and bitmaps in both directions. Reading back turns a
// frame's page entry into a new bitmap; the other way makes textures from the bitmaps, then page
// entries holding those textures' ids, so CreateFrameTextures has to run before BuildFrameEntries.
// The ownsFrameEntries flag steers the second direction: entries the sprite does not own are
// neither replaced nor deleted.
CBitmap32* GenerateBitmapDataForFrame(const CSprite& sprite, int32_t frame) {
    if (sprite.type != SPRITE_TYPE_BITMAP || frame < 0 || frame >= sprite.frameCount ||
        size_t(frame) >= sprite.frames.size()) {
        return nullptr;
    }
    const TexturePageEntry* e = sprite.frames[size_t(frame)];
    if (!e || e->sourceWidth <= 0 || e->sourceHeight <= 0 || e->targetWidth <= 0 || e->targetHeight <= 0) {
        return nullptr;
    }
    TextureEntry* entry = GR_Texture_Get(e->textureId, false, true, true, false);
    if (!entry || entry->placeholder || !entry->texture) return nullptr;
    if (entry->texture->format != TEXFMT_RGBA8) {
        Core_RaiseError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                        GR_TextureFormatName(entry->texture->format), GR_TextureFormatName(TEXFMT_RGBA8));
        return nullptr;
    }
    const int32_t sw = e->sourceWidth, sh = e->sourceHeight, tw = e->targetWidth, th = e->targetHeight;
    std::unique_ptr<void, void (*)(void*)> read(
        Graphics::GrabTexture(entry->texture, e->sourceX, e->sourceY, sw, sh),
        [](void* p) { MemoryManager_Free(p); });
    if (!read) return nullptr;
    const auto* source = static_cast<const uint32_t*>(read.get());

    const float kx = float(tw) / float(sw), ky = float(th) / float(sh);
    // With a source 50 wide, a target 100 wide and an untrimmed width of 64, kx is 2 and w is 128.
    // The max keeps w - tw from going negative, which the clamp below needs for a valid range.
    const int32_t w = std::max(tw, int32_t(float(e->untrimmedWidth) * kx));
    const int32_t h = std::max(th, int32_t(float(e->untrimmedHeight) * ky));
    auto bitmap = std::make_unique<CBitmap32>(w, h, 0);
    if (!bitmap->valid) return nullptr;
    uint32_t* pixels = bitmap->pixels.pixels;
    // Pixels the block does not cover stay zero, so the trimmed margin reads as transparent.
    std::memset(pixels, 0, size_t(w) * size_t(h) * 4);
    // The block is moved back where it would reach past the frame.
    const float fx = float(e->targetX) * kx, fy = float(e->targetY) * ky;
    // With w 128, tw 100 and fx 40, dx becomes 28.
    const int32_t dx = std::clamp(int32_t(fx), 0, w - tw), dy = std::clamp(int32_t(fy), 0, h - th);
    if (tw == sw && th == sh) {
        for (int32_t i = 0; i < th; ++i) {
            std::memcpy(pixels + size_t(dy + i) * size_t(w) + size_t(dx), source + size_t(i) * size_t(sw),
                        size_t(sw) * 4);
        }
    } else {
        // A page stored at another scale: nearest neighbour.
        const float fracX = fx - float(int32_t(fx)), fracY = fy - float(int32_t(fy));
        for (int32_t i = 0; i < th; ++i) {
            // Dividing by ky maps a target row back to its source row. The min is needed when a
            // fraction is added: 2 rows stretched to 9 with fracY 0.5 give 2.28 for the last row,
            // which is held at 1.
            const int32_t row = std::min(int32_t(fracY + float(i) / ky), sh - 1);
            for (int32_t j = 0; j < tw; ++j) {
                const int32_t column = std::min(int32_t(fracX + float(j) / kx), sw - 1);
                pixels[size_t(dy + i) * size_t(w) + size_t(dx + j)] = source[size_t(row) * size_t(sw) + size_t(column)];
            }
        }
    }
    return bitmap.release();
}

// Stops at the first frame that can't be read, keeping the bitmaps before it, so bitmaps[f] always
// belongs to frame f.
bool CSprite::GenerateBitmaps() {
    if (type != SPRITE_TYPE_BITMAP) return false;
    for (CBitmap32* b : bitmaps) delete b;
    bitmaps.clear();
    for (int32_t f = 0; f < frameCount; ++f) {
        CBitmap32* b = GenerateBitmapDataForFrame(*this, f);
        if (!b) return false;
        bitmaps.push_back(b);
    }
    return true;
}

void CSprite::FreeFrameTextures() {
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Unload(id);
        // The slot stays, marked -1, so a repeated call unloads nothing twice.
        id = -1;
    }
}

void CSprite::CreateFrameTextures(bool encoded, bool dds) {
    FreeFrameTextures();
    if (!frames.empty() && !ownsFrameEntries) return;
    // Frames without a bitmap keep -1; the max stops a negative count from becoming a huge size.
    textures.assign(size_t(std::max(frameCount, 0)), -1);
    for (size_t i = 0; i < textures.size() && i < bitmaps.size(); ++i) {
        const CBitmap32* b = bitmaps[i];
        if (!b) continue;
        if (!encoded) {
            textures[i] = GR_Texture_CreateFromBitmap(b);
        } else {
            textures[i] = GR_Texture_Create(b->width, b->height, b->pixels.pixels, size_t(b->pixels.byteSize),
                                            textureFormat, 0x80u | (dds ? 0x100u : 0u));
        }
        if (preload && textures[i] >= 0) GR_Texture_Preload(textures[i]);
    }
}

void CSprite::FreeOwnFrameEntries() {
    // Texture handles scripts hold on an entry name nothing once it goes.
    if (ownsFrameEntries) {
        for (int32_t i = 0; i < frameEntryCount && size_t(i) < frames.size(); ++i) TexturePage_Delete(frames[size_t(i)]);
    }
    // Entries the sprite does not own are merely forgotten here, not deleted.
    ownsFrameEntries = 0;
    frameEntryCount = 0;
    frames.clear();
}

void CSprite::BuildFrameEntries() {
    if (!frames.empty()) {
        if (!ownsFrameEntries) return;
        FreeOwnFrameEntries();
    }
    frames.reserve(bitmaps.size());
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const CBitmap32* b = bitmaps[i];
        // A missing bitmap still gets an entry, of size 0, so entry and bitmap indices stay equal.
        const int16_t w = b ? int16_t(b->width) : 0, h = b ? int16_t(b->height) : 0;
        const int32_t id = i < textures.size() ? textures[i] : -1;
        // Each texture holds one whole frame at its corner, so source, target and untrimmed sizes
        // are the same and the scale is 1.
        frames.push_back(new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(id)});
    }
    ownsFrameEntries = 1;
    frameEntryCount = int32_t(bitmaps.size());
}

CBitmap32* CSprite::GetFrameImage(int32_t frame) const {
    if (type != SPRITE_TYPE_BITMAP || bitmaps.empty() || frame < 0 || frame >= frameCount ||
        size_t(frame) >= bitmaps.size() || !bitmaps[size_t(frame)]) {
        return nullptr;
    }
    // The caller owns this copy; nothing is read back here, so a sprite without bitmaps gives
    // null.
    return new CBitmap32(*bitmaps[size_t(frame)]);
}
