// The audio benchmarks' host tables: the layer's defaults with an allocator
// that counts its calls, so a benchmark can show the layer allocating
// nothing once it runs.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "runner/audio/zqal_host.h"

// Host-allocator calls since the counting allocator was installed.
inline int64_t& AudioBench_Allocations() {
    static int64_t allocations = 0;
    return allocations;
}

inline void AudioBench_InstallCountingHost() {
    static const ZQALAllocatorFuncs counted = {
        [](size_t size) {
            ++AudioBench_Allocations();
            return std::calloc(size, 1);
        },
        [](size_t alignment, size_t size) {
            ++AudioBench_Allocations();
            return ZQAL_DefaultAllocator().allocateAligned(alignment, size);
        },
        ZQAL_DefaultAllocator().free};
    ZQAL_SetAllocator(&counted);
    ZQAL_SetFileSystem(nullptr);
    ZQAL_SetMutexFunctions(nullptr);
    ZQAL_SetThreadFunctions(nullptr);
    ZQAL_SetLogger(nullptr);
}
