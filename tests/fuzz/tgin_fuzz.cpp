// Fuzz target for the texture group reader (TGIN): the input is a game-data
// container whose TPAG, TXTR and TGIN chunks go to their readers as the
// chunk walk does, then the group lists are remapped and marked. Whatever is
// accepted must be safe to use: every group is looked up by name and by its
// textures, its status recomputed and asked for.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    TexturePage_FreeAll();
    TextureGroup_FreeAll();
    Fuzz_ChunkWalk(f, size, [f, size](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        std::string error;
        if (Fuzz_IsTag(tag, "TPAG")) return TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "TXTR")) return Texture_LoadTXTR(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "TGIN")) return TextureGroup_LoadChunk(f, size, chunk, chunkSize, &error);
        return true;
    });
    TextureGroup_RemapTextures();
    TextureGroup_MarkTextures();
    volatile int32_t sink = 0;
    for (int32_t i = 0; i < TextureGroup_Capacity(); ++i) {
        const TextureGroup* g = TextureGroup_Get(i);
        if (!g) continue;
        int32_t found = -1;
        TextureGroup_FindByName(g->name.c_str(), &found);
        for (int32_t t : g->textures) sink = sink + (TextureGroup_FindByTexture(t) != nullptr);
        TextureGroup_UpdateStatus(i);
        sink = sink + TextureGroup_GetStatus(i) + found;
    }
    TextureGroup_FreeAll();
    GR_Texture_FreeAll();
    TexturePage_FreeAll();
    return 0;
}
