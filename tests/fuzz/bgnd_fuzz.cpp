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

#include "runner/core/log.h"
#include "runner/gfx/texture_table.h"
#include "runner/sprite/background.h"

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
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    TexturePage_FreeAll();
    bool ok = true;
    for (size_t at = 8; ok && size >= 16 && at <= size - 8;) {
        const uint32_t chunkSize = Read32(f + at + 4);
        if (chunkSize > size - at - 8) break;
        const uint8_t* chunk = f + at + 8;
        std::string error;
        if (std::memcmp(f + at, "TPAG", 4) == 0) ok = TexturePage_LoadChunk(f, size, chunk, chunkSize, &error);
        if (std::memcmp(f + at, "BGND", 4) == 0) ok = Background_Load(f, size, chunk, chunkSize, &error);
        at += 8 + size_t(chunkSize);
    }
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
