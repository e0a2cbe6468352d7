// Fuzz target for the tile-set reader (BGND): the input is a game-data
// container whose TPAG and BGND chunks go to their readers as the chunk walk
// does. Whatever is accepted must be safe to use: every tile set's name,
// sizes, page entry and every tile id of every frame are read, the table is
// listed, and slots are deleted and restored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/texture_table.h"
#include "runner/sprite/background.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    TexturePage_FreeAll();
    Fuzz_ChunkWalk(f, size, [f, size](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        std::string error;
        if (Fuzz_IsTag(tag, "TPAG")) return TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (Fuzz_IsTag(tag, "BGND")) return Background_Load(f, size, chunk, chunkSize, &error);
        return true;
    });
    volatile int64_t sink = 0;
    for (int32_t i = 0; i < Background_Count(); ++i) {
        const CBackground* b = Background_Get(i);
        sink = sink + Background_GetName(i)[0] + Background_Find(Background_GetName(i));
        if (!b) continue;
        sink = sink + b->GetWidth() + b->GetHeight() + b->GetTPE();
        // A hostile grid may be huge; the ids read are bounded, the last ones
        // included.
        const int64_t total = int64_t(b->tileCount) * int64_t(b->frameCount);
        for (int64_t k = 0; k < total && k < 4096; ++k) {
            sink = sink + b->TileId(int32_t(k / b->frameCount), int32_t(k % b->frameCount));
        }
        if (total > 0) sink = sink + b->TileId(b->tileCount - 1, b->frameCount - 1);
    }
    std::vector<int32_t> used;
    Background_ListUsed(&used);
    if (!used.empty()) {
        Background_Delete(used.front());
        Background_Restore(used.front());
    }
    Background_FreeAll();
    TexturePage_FreeAll();
    return 0;
}
