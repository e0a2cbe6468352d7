// The media reader contract: what the video player asks of the system's media
// reader, in the shape of a source reader. A backend opens a file (or a URL of
// an allowed protocol), selects the first video stream with an RGB32 output
// (B, G, R, X rows at the native size) and the first audio stream with a PCM
// output (signed 16-bit interleaved), and hands out decoded samples of either
// stream in decode order. Every time is in 100-nanosecond units.
//
// A backend must provide:
//   VideoBackend::open      the reader of a path, or null with the failed
//                           step (CreateSource or CreateReader) and its code;
//   SelectVideoOutput       the first video stream, its decoder, its frame
//                           size and the RGB32 conversion;
//   SelectAudioOutput       the first audio stream, its decoder and the PCM
//                           conversion (mono for one channel, stereo
//                           otherwise, at a rate held to 8000..48000), with
//                           the wave format header; nothing when the file
//                           has no audio stream;
//   ReadSample              the next decoded sample, or end of stream; audio
//                           in pieces of at most VIDEO_AUDIO_PIECE_BYTES; a
//                           change of the decoded frame size flagged as a
//                           current type change;
//   SetCurrentPosition      a seek backwards to the key frame at or before
//                           the time on the video stream, decoders flushed.
// Codes are the backend's own failure numbers (negative); 0 is success.
// Main thread: the reader decodes on the calling thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The reader's capability bit that says the source can seek.
constexpr uint32_t VIDEO_CAPABILITY_CAN_SEEK = 2;
// The most bytes of sound one audio sample holds.
constexpr int32_t VIDEO_AUDIO_PIECE_BYTES = 4096;
// The largest frame side a reader accepts.
constexpr int32_t VIDEO_MAX_FRAME_SIDE = 8192;

// The step of opening that failed; the player logs the step's text.
enum class VideoStep {
    None,
    CreateSource,  // the file or URL could not be opened
    CreateReader,  // its streams could not be read
    VideoType,     // no video stream, or no decoder for it
    FrameSize,     // no usable frame size
    VideoOutput,   // the RGB32 conversion could not be made
    AudioOutput,   // the audio decoder or the PCM conversion could not be made
};

// The PCM output's wave format header.
struct VideoWaveFormat {
    uint16_t formatTag = 1;  // PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// Flags of a read sample.
constexpr uint32_t VIDEO_SAMPLE_END_OF_STREAM = 1u << 0;
constexpr uint32_t VIDEO_SAMPLE_NEW_STREAM = 1u << 1;
constexpr uint32_t VIDEO_SAMPLE_NATIVE_TYPE_CHANGED = 1u << 2;
constexpr uint32_t VIDEO_SAMPLE_CURRENT_TYPE_CHANGED = 1u << 3;

// One read: a decoded sample of a stream, or only flags (end of stream).
struct VideoSample {
    int32_t stream = -1;  // -1 when the read holds no sample
    uint32_t flags = 0;
    int64_t time = 0;
    int64_t duration = 0;
    // Video samples: the frame's size and row size; data holds height rows.
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    std::vector<uint8_t> data;
};

class VideoSourceReader {
public:
    virtual ~VideoSourceReader() = default;
    // 0, or a code with the failed step (VideoType, FrameSize or VideoOutput).
    virtual int32_t SelectVideoOutput(int32_t* width, int32_t* height, VideoStep* failed) = 0;
    // 0 (hasAudio false when there is no audio stream), or a code with
    // AudioOutput as the failed step.
    virtual int32_t SelectAudioOutput(bool* hasAudio, VideoWaveFormat* format, VideoStep* failed) = 0;
    // The presentation's duration; 0 when unknown.
    virtual int64_t Duration() const = 0;
    // VIDEO_CAPABILITY_CAN_SEEK when the input is seekable.
    virtual uint32_t Capabilities() const = 0;
    // The stream indices samples carry; -1 for none.
    virtual int32_t VideoStreamIndex() const = 0;
    virtual int32_t AudioStreamIndex() const = 0;
    // Bytes per output row of the current video type; 0 before one is set.
    virtual int32_t Stride() const = 0;
    // Fills the sample (its data buffer reused); 0 or a failure code.
    virtual int32_t ReadSample(VideoSample* sample) = 0;
    virtual int32_t SetCurrentPosition(int64_t time) = 0;
};

struct VideoBackend {
    const char* name;
    std::unique_ptr<VideoSourceReader> (*open)(const char* path, VideoStep* failed, int32_t* code);
};

// The active backend; the null one (every open fails) until one is installed.
const VideoBackend& PlatformVideo_Backend();
// Makes the backend the active one (kept by pointer; null: the null backend).
void PlatformVideo_Install(const VideoBackend* backend);
bool PlatformVideo_IsInstalled();
