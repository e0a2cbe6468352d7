// Fuzz target for the shader table reader (SHDR): the input is a game-data
// container whose SHDR chunk goes to its reader as the chunk walk does.
// Whatever is accepted must be safe to use: every entry's name and
// attribute names are read, the ends of its blocks touched, its stage
// records parsed (programs need a device, which the fuzz run has not) and
// every shader found again by name.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runner/gfx/shader.h"
#include "runner/gfx/shader_blob.h"
#include "runner/gfx/shader_table.h"
#include "tests/fuzz/fuzz_chunk_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Quiet();
    // A block of exactly the input's size, so that a stray read is seen.
    std::vector<uint8_t> file(data, data + size);
    const uint8_t* f = file.data();
    Fuzz_ChunkWalk(f, size, [f, size](const uint8_t* tag, const uint8_t* chunk, uint32_t chunkSize) {
        std::string error;
        if (Fuzz_IsTag(tag, "SHDR")) return Shader_LoadChunk(f, size, chunk, chunkSize, &error);
        return true;
    });
    volatile size_t sink = 0;
    for (int32_t i = 0; i < Shader_Count(); ++i) {
        const ShaderEntry* e = Shader_Get(i);
        if (!e) continue;
        sink = sink + e->name.size() + size_t(Shader_FindByName(e->name.c_str()) >= 0);
        for (const std::string& a : e->attributes) sink = sink + a.size();
        for (int b = 0; b < 4; ++b) {
            if (e->blocks[b] && e->blockSizes[b] > 0) sink = sink + e->blocks[b][0] + e->blocks[b][e->blockSizes[b] - 1];
        }
        ShaderBlob blob;
        if (e->vertexRecord) sink = sink + ShaderBlob_Parse(e->vertexRecord, e->vertexRecordSize, &blob);
        if (e->pixelRecord) sink = sink + ShaderBlob_ErrorText(e->pixelRecord, e->pixelRecordSize).size();
    }
    Shader_FreeAll();
    return 0;
}
