// Fuzz target for the readers of the texture pages (TXTR), their entries
// (TPAG), the embedded images (EMBI) and the sprites (SPRT): the input is a
// game-data container whose chunks are handed to these readers as the chunk
// walk does. Whatever they accept must be safe to use: every sprite's frame
// entries are looked up and measured, and small pages are decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/log.h"
#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/sprite.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

void Touch(const TexturePageEntry* e) {
    if (!e) return;
    volatile int32_t sum = 0;
    sum = sum + e->sourceX + e->targetWidth + e->textureId;
    const TextureEntry* page = GR_Texture_GetEntry(e->textureId);
    // Decoding is the image fuzzer's ground; only small pages are made here.
    if (page && page->width <= 256 && page->height <= 256) GR_Texture_Get(e->textureId, false, false, false, true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_SetSink(DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    Sprite_Init();
    EmbeddedImage_Clear();
    TexturePage_FreeAll();
    bool ok = true;
    for (size_t at = 8; ok && size >= 16 && at <= size - 8;) {
        const uint32_t chunkSize = Read32(f + at + 4);
        if (chunkSize > size - at - 8) break;
        const uint8_t* chunk = f + at + 8;
        std::string error;
        if (std::memcmp(f + at, "TPAG", 4) == 0) ok = TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "TXTR", 4) == 0) ok = Texture_LoadTXTR(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "SPRT", 4) == 0) ok = Sprite_Load(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "EMBI", 4) == 0) {
            ok = EmbeddedImage_LoadChunk(f, size, chunk, chunkSize, &error) || error.empty();
        }
        at += 8 + size_t(chunkSize);
    }
    EmbeddedImage_FindFallback();
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        CSprite* s = Sprite_Get(i);
        if (!s) continue;
        for (const TexturePageEntry* e : s->frames) Touch(e);
        Touch(s->GetTPE(-1));
        s->GetFrameBounds(0);
        // The masks are tested at the corners of the box they were read
        // with and of a larger manual box, which must not reach past them.
        for (int pass = 0; pass < 2; ++pass) {
            const SpriteMaskRef mask = s->GetMaskData(-1);
            const float xs[] = {s->bboxLeft, s->bboxRight, s->bboxRight + 9};
            const float ys[] = {s->bboxTop, s->bboxBottom, s->bboxBottom + 9};
            for (float x : xs) {
                for (float y : ys) s->PointInMask(x, y, mask, 1, 1, false);
            }
            s->SetBBoxMode(BBOX_MODE_MANUAL);
            s->SetBBox({s->bboxLeft - 3, s->bboxTop - 3, s->bboxRight + 64, s->bboxBottom + 64});
        }
    }
    Touch(EmbeddedImage_Fallback());
    Sprite_FreeAll();
    EmbeddedImage_Clear();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    GR_Texture_FreeAllGPU();
    return 0;
}
