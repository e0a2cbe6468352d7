// Buffers and files: saving a range of the used bytes as a whole file and
// loading a file (or part of it) into a buffer.
#include <algorithm>
#include <cstring>

#include "runner/core/memory_manager.h"
#include "runner/data/buffer.h"
#include "runner/data/save_paths.h"

namespace {

// Remote names are never read as files.
bool IsUrl(const char* name) {
    return std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0;
}

}  // namespace

bool IBuffer::Save(const char* fileName, int32_t offset, int32_t count) {
    if (!fileName) return false;
    // The range lies inside the used bytes; a buffer with nothing used saves
    // an empty file.
    int64_t start = std::max(offset, 0);
    if (start >= usedSize) start = static_cast<int64_t>(usedSize) - 1;
    int64_t length = 0;
    if (start >= 0) {
        length = static_cast<int64_t>(usedSize) - start;
        if (count >= 0) length = std::min<int64_t>(length, count);
    } else {
        start = 0;
    }
    return LoadSave_WriteFile(fileName, length > 0 ? data + start : nullptr, static_cast<uint32_t>(length));
}

bool IBuffer::Load(const char* fileName, int32_t sourceOffset, int32_t sourceSize, int32_t destinationOffset) {
    if (!fileName || IsUrl(fileName)) return false;
    uint32_t length = 0;
    uint8_t* bytes = LoadSave_ReadNamedFile(fileName, &length);
    if (!bytes) return false;
    if (length > 0 && length <= BUFFER_MAX_SIZE && sourceOffset < static_cast<int64_t>(length)) {
        // The copy rules of a plain block: the source range clamped, a grow
        // buffer grown to exactly what is needed, a wrap buffer written
        // across its end, other kinds clipped to the room left.
        Buffer_CopyFromMemory(this, bytes, static_cast<int32_t>(length), sourceOffset, sourceSize,
                              destinationOffset, true, kind == buffer_wrap, false);
    }
    MemoryManager_Free(bytes);
    return true;
}
