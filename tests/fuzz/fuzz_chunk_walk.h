// Shared by the fuzz targets of the chunk readers: the runner's output
// silenced, and the walk over a container given as input, which hands each
// chunk lying wholly inside it to the reader in file order until a chunk runs
// past the end or a reader refuses its chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runner/core/log.h"

// Drops every log and console line (the readers' refusals are expected).
inline void Fuzz_Quiet() {
    Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
    Core_SetPrintHooks([](const char*) {}, [](const char*) {});
}

// Calls read(tag, chunk, chunkSize) per chunk while it answers true.
template <typename Read>
void Fuzz_ChunkWalk(const uint8_t* file, size_t size, Read read) {
    for (size_t at = 8; size >= 16 && at <= size - 8;) {
        uint32_t chunkSize;
        std::memcpy(&chunkSize, file + at + 4, 4);
        if (chunkSize > size - at - 8) break;
        if (!read(file + at, file + at + 8, chunkSize)) break;
        at += 8 + size_t(chunkSize);
    }
}

// True when a chunk's tag is the four letters given.
inline bool Fuzz_IsTag(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }
