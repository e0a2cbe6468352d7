// Fuzz target for the readers of the texture pages (TXTR), their entries
// (TPAG), the embedded images (EMBI) and the sprites (SPRT) with the
// skeleton loader behind their skeleton parts: the input is a
// game-data container whose chunks are handed to these readers as the chunk
// walk does. Whatever they accept must be safe to use: every sprite's frame
// entries are looked up and measured, and small pages are decoded.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/embedded_images.h"
#include "runner/gfx/texture.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/skeleton/atlas.h"
#include "runner/sprite/skeleton_pages.h"
#include "runner/sprite/skeleton_sprite.h"
#include "runner/sprite/sprite.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

namespace {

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
    Fuzz_Quiet();
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    Sprite_Init();
    EmbeddedImage_Clear();
    TexturePage_FreeAll();
    Fuzz_ChunkWalk(f, size, [f, size](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        std::string error;
        if (Fuzz_IsTag(tag, "TPAG")) return TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "TXTR")) return Texture_LoadTXTR(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "SPRT")) return Sprite_Load(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "EMBI")) return EmbeddedImage_LoadChunk(f, size, chunk, chunkSize, &error) || error.empty();
        return true;
    });
    EmbeddedImage_FindFallback();
    for (int32_t i = 0; i < Sprite_Count(); ++i) {
        CSprite* s = Sprite_Get(i);
        if (!s) continue;
        for (const TexturePageEntry* e : s->frames) Touch(e);
        Touch(s->GetTPE(-1));
        // Skeleton data that read: its pages name textures of the table and
        // its setup pose has a box.
        if (s->skeletonData && s->skeletonData->IsValid()) {
            for (const skel::AtlasPage* page : s->skeletonData->atlas->Pages()) {
                const int32_t id = SkeletonPage_TextureId(page);
                if (id >= 0 && !GR_Texture_GetEntry(id)) __builtin_trap();
            }
            int32_t w = 0, h = 0;
            s->GetSkeletonSize(&w, &h);
        }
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
