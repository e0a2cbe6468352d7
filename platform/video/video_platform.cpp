// The active media reader backend and the null backend, which opens nothing.
#include <cerrno>

#include "platform/video/video_reader.h"

namespace {

std::unique_ptr<VideoSourceReader> NullOpen(const char*, VideoStep* failed, int32_t* code) {
    *failed = VideoStep::CreateSource;
    *code = -ENOSYS;
    return nullptr;
}

const VideoBackend kNullBackend{"null", NullOpen};
const VideoBackend* g_backend = nullptr;

}  // namespace

const VideoBackend& PlatformVideo_Backend() { return g_backend ? *g_backend : kNullBackend; }

void PlatformVideo_Install(const VideoBackend* backend) { g_backend = backend; }

bool PlatformVideo_IsInstalled() { return g_backend != nullptr; }
