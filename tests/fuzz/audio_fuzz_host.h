// Shared set-up of the audio decoder fuzz targets: the layer's host tables
// with a quiet log, a current context, a started engine (for its stream file
// access), and a file table that serves one in-memory file, so file streams
// read the fuzz input without touching the disk.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "runner/audio/audio_engine.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/zqal_host.h"

namespace audio_fuzz {

struct MemoryFile {
    const uint8_t* data = nullptr;
    size_t size = 0;
    int64_t position = 0;
    bool open = false;
};

inline MemoryFile& TheFile() {
    static MemoryFile file;
    return file;
}

inline int32_t Open(const char*, void* request, ZQALFileOpened opened, ZQALFileFailed) {
    TheFile().position = 0;
    TheFile().open = true;
    return opened(&TheFile(), request);
}

inline int32_t Close(void* file) {
    static_cast<MemoryFile*>(file)->open = false;
    return 0;
}

inline size_t Read(void* destination, size_t elementSize, size_t count, void* handle) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (elementSize == 0) return 0;
    const int64_t left = std::max<int64_t>(int64_t(file->size) - file->position, 0);
    const size_t elements = std::min<size_t>(count, size_t(left) / elementSize);
    std::copy_n(file->data + file->position, elements * elementSize, static_cast<uint8_t*>(destination));
    file->position += int64_t(elements * elementSize);
    return elements;
}

// fseek's rules: any position from 0 up, past the end included.
inline int32_t Seek(void* handle, int32_t offset, int32_t origin) {
    auto* file = static_cast<MemoryFile*>(handle);
    const int64_t base = origin == SEEK_CUR ? file->position : origin == SEEK_END ? int64_t(file->size) : 0;
    if (base + offset < 0) return -1;
    file->position = base + offset;
    return 0;
}

inline int64_t Tell(void* handle) { return static_cast<MemoryFile*>(handle)->position; }

// Once per process: tables, context and a started engine.
inline void StartLayer() {
    static const bool started = [] {
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetMutexFunctions(nullptr);
        ZQAL_SetThreadFunctions(nullptr);
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        ZQAL_SetLogger(&kQuiet);
        static constexpr ZQALFileSystemFuncs kMemory = {Open, Close, Read, Seek, Tell};
        ZQAL_SetFileSystem(&kMemory);
        zqalcMakeContextCurrent(zqalcCreateContext(nullptr));
        AudioEngine_Create();
        AudioEngine_Start(AudioEngine_Get());
        return true;
    }();
    (void)started;
}

inline void ServeFile(const uint8_t* data, size_t size) {
    TheFile() = {data, size, 0, false};
}

// Every file a stream opened was closed again.
inline void CheckClosed() {
    if (TheFile().open) __builtin_trap();
}

}  // namespace audio_fuzz
