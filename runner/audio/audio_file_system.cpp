// AudioFileSystem: stream files through the host's file table.
#include "runner/audio/audio_file_system.h"

#include <cstring>

#include "runner/audio/audio_engine.h"
#include "runner/audio/zqal_host.h"

namespace {

// Carries one pending open across the host's asynchronous call. It owns its copy of the path and
// is freed by whichever of Opened or Failed runs.
struct OpenRequest {
    char* path;
    void* stream;
    AudioFileOpened onOpened;
    AudioFileFailed onFailed;
};

bool HasFileSystem() {
    const AudioEngine* engine = AudioEngine_Get();
    return engine != nullptr && engine->FileSystem() != nullptr;
}

char* CopyText(const char* text) {
    // The extra byte is the terminating zero, which memcpy copies along with the text.
    const size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(ZQAL_Allocator().allocate(bytes));
    std::memcpy(copy, text, bytes);
    return copy;
}

void FreeRequest(OpenRequest* request) {
    const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
    allocator.free(request->path);
    allocator.free(request);
}

int32_t Opened(void* handle, void* requestBlock) {
    auto* request = static_cast<OpenRequest*>(requestBlock);
    // Asked again here because the engine may have stopped between the request and the host's
    // answer.
    if (HasFileSystem()) {
        auto* file = static_cast<AudioFile*>(ZQAL_Allocator().allocate(sizeof(AudioFile)));
        file->path = request->path;
        file->handle = handle;
        // The path block now belongs to the AudioFile, and Close frees it. Clearing the pointer
        // keeps FreeRequest from freeing the same block.
        request->path = nullptr;
        request->onOpened(file, request->stream);
    } else {
        // The engine went away meanwhile: nothing will read the file.
        ZQAL_FileSystem().close(handle);
        request->onFailed(request->stream);
    }
    FreeRequest(request);
    return 0;
}

int32_t Failed(void* requestBlock) {
    auto* request = static_cast<OpenRequest*>(requestBlock);
    request->onFailed(request->stream);
    FreeRequest(request);
    return 0;
}

}  // namespace

void AudioFileSystem::OpenAsync(const char* path, void* stream, AudioFileOpened onOpened,
                                AudioFileFailed onFailed) {
    // Here onFailed runs before OpenAsync returns, so a caller must have its stream ready for the
    // callback before calling.
    if (!HasFileSystem()) {
        onFailed(stream);
        return;
    }
    auto* request = static_cast<OpenRequest*>(ZQAL_Allocator().allocate(sizeof(OpenRequest)));
    *request = {CopyText(path), stream, onOpened, onFailed};
    // From here the request belongs to the callbacks and must not be touched again, since either
    // may already have freed it.
    ZQAL_FileSystem().open(path, request, Opened, Failed);
}

size_t AudioFileSystem::Read(void* buffer, size_t size, size_t count, AudioFile* file) {
    // Without a file system a read gives 0 items, while Seek and Tell answer -1.
    return HasFileSystem() ? ZQAL_FileSystem().read(buffer, size, count, file->handle) : 0;
}

int32_t AudioFileSystem::Seek(AudioFile* file, int32_t offset, int32_t origin) {
    return HasFileSystem() ? ZQAL_FileSystem().seek(file->handle, offset, origin) : -1;
}

int64_t AudioFileSystem::Tell(AudioFile* file) {
    return HasFileSystem() ? ZQAL_FileSystem().tell(file->handle) : -1;
}

int32_t AudioFileSystem::Close(AudioFile* file) {
    if (!HasFileSystem()) return -1;
    // Closed before the blocks are freed, because the handle is stored in the AudioFile itself;
    // the result is kept to be returned afterwards.
    const int32_t result = ZQAL_FileSystem().close(file->handle);
    const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
    allocator.free(file->path);
    allocator.free(file);
    return result;
}
