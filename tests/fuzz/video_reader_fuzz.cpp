// Fuzz target for the libav media reader over arbitrary file bytes (the file
// protocol only): open, both outputs, then the read loop to the end of the
// stream with one seek back to the start, as the video player drives it.
// Whatever the demuxers and decoders answer, the adapter's samples must hold
// what they say: a frame its height rows of its stride, a sound piece at most
// 4096 bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/video/libav/libav_reader.h"
#include "runner/core/log.h"

namespace {

constexpr int32_t kMaxReads = 3000;

// The input's file, made once a process and removed at its exit.
char g_inputPath[] = "/tmp/vandrel_video_fuzz_XXXXXX";

const char* InputPath() {
    static const bool kMade = [] {
        const int fd = mkstemp(g_inputPath);
        if (fd < 0) return false;
        close(fd);
        std::atexit([] { unlink(g_inputPath); });
        return true;
    }();
    return kMade ? g_inputPath : nullptr;
}

void Check(const VideoSourceReader& reader, const VideoSample& sample) {
    if (sample.stream < 0) return;
    if (sample.stream == reader.VideoStreamIndex()) {
        if (sample.width <= 0 || sample.height <= 0 || sample.stride < sample.width * 4) std::abort();
        if (sample.data.size() != size_t(sample.stride) * size_t(sample.height)) std::abort();
    } else if (sample.stream == reader.AudioStreamIndex()) {
        if (sample.data.size() > size_t(VIDEO_AUDIO_PIECE_BYTES)) std::abort();
    } else {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // libav's complaints about broken inputs are not findings.
    static const LogSink kQuiet = Log_SetSink([](LogLevel, const char*, const char*, void*) {}, nullptr);
    (void)kQuiet;
    const char* path = InputPath();
    if (path == nullptr) return 0;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 0;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    if (!written) return 0;
    VideoStep failed = VideoStep::None;
    int32_t code = 0;
    std::unique_ptr<VideoSourceReader> reader = LibavReader_Open(path, "file", &failed, &code);
    if (!reader) {
        if (code >= 0 || failed == VideoStep::None) std::abort();
        return 0;
    }
    int32_t width = 0, height = 0;
    if (reader->SelectVideoOutput(&width, &height, &failed) < 0) return 0;
    if (width <= 0 || height <= 0 || width > VIDEO_MAX_FRAME_SIDE || height > VIDEO_MAX_FRAME_SIDE) std::abort();
    bool hasAudio = false;
    VideoWaveFormat format;
    if (reader->SelectAudioOutput(&hasAudio, &format, &failed) < 0) return 0;
    if (hasAudio && (format.samplesPerSecond < 8000 || format.samplesPerSecond > 48000 || format.channels < 1 ||
                     format.channels > 2))
        std::abort();
    VideoSample sample;
    bool seeked = false;
    for (int32_t reads = 0; reads < kMaxReads; ++reads) {
        if (reader->ReadSample(&sample) < 0) break;
        Check(*reader, sample);
        if ((sample.flags & VIDEO_SAMPLE_END_OF_STREAM) == 0) continue;
        if (seeked || (reader->Capabilities() & VIDEO_CAPABILITY_CAN_SEEK) == 0) break;
        seeked = true;
        if (reader->SetCurrentPosition(0) < 0) break;
    }
    return 0;
}
