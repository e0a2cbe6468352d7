// The skeleton-animation loader. This runner carries no skeleton runtime:
// every skeleton file answers invalid data, so the callers fall back as they
// do for a broken skeleton (a ".json" sprite file is then read as an image),
// and the loader never records an error of its own. Main thread.
#pragma once

#include <cstdint>

// Loads skeleton data from a ".json" file and its atlas; false: invalid.
bool Skeleton_LoadFile(const char* path);
// The loader's error count and last error text (checked once at start-up).
int32_t Spine_ErrorCount();
const char* Spine_LastError();
