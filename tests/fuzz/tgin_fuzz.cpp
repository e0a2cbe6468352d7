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

#include "runner/core/log.h"
#include "runner/gfx/texture_group.h"
#include "runner/gfx/texture_table.h"

namespace {

void DropLog(LogLevel, const char*, const char*, void*) {}
void DropPrint(const char*) {}

uint32_t Read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Log_SetSink(DropLog, nullptr);
    Core_SetPrintHooks(DropPrint, DropPrint);
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    TexturePage_FreeAll();
    TextureGroup_FreeAll();
    bool ok = true;
    for (size_t at = 8; ok && size >= 16 && at <= size - 8;) {
        const uint32_t chunkSize = Read32(f + at + 4);
        if (chunkSize > size - at - 8) break;
        const uint8_t* chunk = f + at + 8;
        std::string error;
        if (std::memcmp(f + at, "TPAG", 4) == 0) ok = TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "TXTR", 4) == 0) ok = Texture_LoadTXTR(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "TGIN", 4) == 0) ok = TextureGroup_LoadChunk(f, size, chunk, chunkSize, &error);
        at += 8 + size_t(chunkSize);
    }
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
