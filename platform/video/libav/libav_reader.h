// The media reader over libavformat, libavcodec, libswscale and
// libswresample: inputs opened with the protocols "file,http,https,tcp,tls"
// only, decoding on the calling thread.
#pragma once

#include "platform/video/video_reader.h"

// The backend; install it with PlatformVideo_Install.
const VideoBackend& PlatformVideo_LibavBackend();
// The backend's open with a protocol whitelist of the caller's (a fuzz
// target's "file" alone, say).
std::unique_ptr<VideoSourceReader> LibavReader_Open(const char* path, const char* protocols, VideoStep* failed,
                                                    int32_t* code);
