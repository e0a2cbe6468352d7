// Stream file access over the host's file table: an open that completes
// through callbacks, then read, seek, tell and close on the file record. The
// operations work while the engine has its file system and answer -1 (0 for
// Read) otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// An open stream file: the path and the host's handle.
struct AudioFile {
    char* path;
    void* handle;
};

// Completions of OpenAsync, given the stream the open was for.
using AudioFileOpened = void (*)(AudioFile* file, void* stream);
using AudioFileFailed = void (*)(void* stream);

class AudioFileSystem {
public:
    // Opens the path for the stream; exactly one completion runs. Without an
    // engine and its file system, onFailed runs at once.
    static void OpenAsync(const char* path, void* stream, AudioFileOpened onOpened, AudioFileFailed onFailed);
    static size_t Read(void* buffer, size_t size, size_t count, AudioFile* file);
    static int32_t Seek(AudioFile* file, int32_t offset, int32_t origin);
    static int64_t Tell(AudioFile* file);
    // Closes the host file and frees the record.
    static int32_t Close(AudioFile* file);
};
