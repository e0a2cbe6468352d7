// Decoder streams: CompressedAudioStream turns an encoded source into
// interleaved PCM chunk by chunk, keeps its position in frames, loops
// between two points, seeks, and reports a failure as a state plus a
// message. VorbisMemoryStream and VorbisFileStream decode Ogg Vorbis (from a
// block in memory, from a file), WavFileStream plays a RIFF/WAVE file of PCM.
// A stream belongs to one user at a time; it holds no lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class BufferChunk;
struct AudioFile;

// What an opened source holds.
struct StreamInfo {
    double length = -1.0;  // seconds
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

constexpr int32_t STREAM_CLOSED = 0;
constexpr int32_t STREAM_OPENING = 1;
constexpr int32_t STREAM_OPEN = 2;
constexpr int32_t STREAM_ENDED = 3;
constexpr int32_t STREAM_ERROR = 4;

class CompressedAudioStream {
public:
    virtual ~CompressedAudioStream() = default;
    CompressedAudioStream(const CompressedAudioStream&) = delete;
    CompressedAudioStream& operator=(const CompressedAudioStream&) = delete;

    // Starts opening the source: open at once (memory), or opening until the
    // file's completion has run.
    virtual void Open() = 0;
    // Releases the decoder and the file; state closed.
    virtual void Close() = 0;
    // As Close, then state error with the message.
    virtual void Fail(const char* message) = 0;
    // Fills the chunk's free space from the position on, wrapping at the loop
    // end while looping; the state turns ended when the source runs out.
    virtual void Decode(BufferChunk* chunk) = 0;
    // Moves to the frame at the time (seconds); an ended stream inside its
    // data again becomes open.
    virtual void Seek(double seconds) = 0;

    void SetLoop(bool loop);
    // Loop points in seconds, clamped to the data and to each other.
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    // An ended stream whose position lies in its data, or in the loop while
    // looping, is open again.
    void RecheckEnded();

    int32_t GetState() const { return state_.load(std::memory_order_acquire); }
    const std::string& GetErrorMessage() const { return errorMessage_; }
    const StreamInfo& GetInfo() const { return info_; }
    int64_t GetPosition() const { return position_; }
    int64_t GetTotalFrames() const { return totalFrames_; }
    int64_t GetLoopStart() const { return loopStart_; }
    int64_t GetLoopEnd() const { return loopEnd_; }
    bool GetLoop() const { return loop_; }

protected:
    CompressedAudioStream() = default;
    void SetState(int32_t state) { state_.store(state, std::memory_order_release); }
    // The frame at a time: NaN is 0, and the product saturates at the 64-bit
    // range, so a script's wild number is still a defined frame.
    int64_t FrameAt(double seconds) const;
    // The number of frames a chunk read may take: its space in whole frames,
    // cut at the loop end while looping from a position before it.
    uint64_t ReadLimit(uint64_t space, int64_t frameBytes) const;

    void* source_ = nullptr;
    int64_t sourceLength_ = 0;
    int64_t totalFrames_ = 0;
    int64_t readPosition_ = 0;
    int64_t position_ = 0;
    int64_t loopStart_ = 0;
    int64_t loopEnd_ = 0;
    bool loop_ = false;
    StreamInfo info_;
    std::atomic<int32_t> state_{STREAM_CLOSED};
    std::string errorMessage_;
};

// The text of a vorbisfile result code.
const char* VorbisErrorText(int32_t code);
