// WAV file streams: header parsing, decoding the data chunk with loop wraps,
// seeking and the info reader.
#include "runner/audio/wav_stream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runner/audio/audio_file_system.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/zqal_host.h"

namespace {

// Plays uncompressed PCM from a RIFF/WAVE file by keeping one file handle and a position counted
// in frames. Opening hands the file to the parser, which finds the format and the data chunk; the
// stream takes its lengths from those and seeks to the first frame. Decoding reads whole frames
// into a chunk, asks the file where it stands after a read, and jumps back at the loop end. Frames
// and bytes are converted through dataOffset and blockAlign, so parsing must succeed first.
// Failing closes the file and clears its pointer, which Decode and SeekToFrame test before
// anything else.
constexpr const char* kSeekFailed = "Failed to seek in file stream\n";

bool ReadExactly(AudioFile* file, void* destination, size_t bytes) {
    // The element size is 1, so the result counts bytes and a short read shows as a smaller
    // number.
    return AudioFileSystem::Read(destination, 1, bytes, file) == bytes;
}


// Skips bytes from the current position; false when the file would not move.
bool Skip(AudioFile* file, uint64_t bytes) {
    // Seek takes a signed 32-bit distance; a larger one could turn negative in the cast and move
    // the file backwards.
    if (bytes > uint64_t(INT32_MAX)) return false;
    return AudioFileSystem::Seek(file, int32_t(bytes), SEEK_CUR) == 0;
}

// The first fmt check that fails, or null.
const char* CheckFmt(const WavHeaderParser::Fmt& fmt) {
    if (fmt.formatTag != 1) return "Invalid 'fmt' subchunk: Format is not uncompressed PCM\n";
    if (fmt.channels != 1 && fmt.channels != 2) return "Invalid 'fmt' subchunk: Number of channels is not supported\n";
    if (!Wav_RateSupported(fmt.sampleRate)) return "Invalid 'fmt' subchunk: Sample rate is not supported\n";
    if (fmt.bitsPerSample != 8 && fmt.bitsPerSample != 16) return "Invalid 'fmt' subchunk: Bit depth is not supported\n";
    // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and 44100 Hz then needs a byte rate of
    // 176400. The checks above leave 1, 2 or 4 here, so later divisions by blockAlign never meet
    // zero.
    const uint32_t block = uint32_t(fmt.channels) * fmt.bitsPerSample / 8;
    if (fmt.byteRate != fmt.sampleRate * block) return "Invalid 'fmt' subchunk: Byte rate is invalid\n";
    if (fmt.blockAlign != block) return "Invalid 'fmt' subchunk: Block align is invalid\n";
    return nullptr;
}

}  // namespace

bool Wav_RateSupported(uint32_t rate) {
    static constexpr uint32_t kRates[] = {5512, 11025, 22050, 32000, 44100, 48000};
    return std::find(std::begin(kRates), std::end(kRates), rate) != std::end(kRates);
}

// Leaves its result in the fields, with errorMessage empty on success. An unreadable chunk header
// or a refused skip ends the walk without a text of its own; the checks after the loop then name
// the chunk still not found, fmt before data.
void WavHeaderParser::Parse(AudioFile* handle) {
    file = handle;
    uint8_t header[12];
    if (!ReadExactly(file, header, sizeof header)) {
        errorMessage = "Failed to read RIFF header\n";
    } else {
        std::memcpy(riff.tag, header, 4);
        riff.chunkSize = Wav_ReadU32(header + 4);
        std::memcpy(riff.form, header + 8, 4);
        if (std::memcmp(riff.tag, "RIFF", 4) != 0)
            errorMessage = "File is not of RIFF format\n";
        else if (riff.chunkSize < 4)
            errorMessage = "RIFF chunk size is invalid\n";
        else if (std::memcmp(riff.form, "WAVE", 4) != 0)
            errorMessage = "File is not of WAV format\n";
    }
    bool haveFmt = false;
    bool haveData = false;
    while (errorMessage.empty() && !(haveFmt && haveData)) {
        uint8_t chunk[8];
        if (!ReadExactly(file, chunk, sizeof chunk)) break;
        const uint32_t size = Wav_ReadU32(chunk + 4);
        // Three letters are compared, so the fourth byte may be a space or anything else.
        if (std::memcmp(chunk, "fmt", 3) == 0) {
            uint8_t body[16];
            if (!ReadExactly(file, body, sizeof body)) {
                errorMessage = "Failed to read 'fmt' subchunk\n";
                break;
            }
            fmt = {Wav_ReadU16(body), Wav_ReadU16(body + 2), Wav_ReadU32(body + 4), Wav_ReadU32(body + 8), Wav_ReadU16(body + 12), Wav_ReadU16(body + 14)};
            if (const char* message = CheckFmt(fmt)) {
                errorMessage = message;
                break;
            }
            haveFmt = true;
            // A longer fmt chunk (an extension) is passed over with its pad
            // byte, so the next header is read where the next chunk starts.
            if (size > 16 && !Skip(file, uint64_t(size) - 16 + (size & 1))) break;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            // The samples start right after the chunk header: at byte 44 when a 16-byte fmt chunk
            // comes first and data follows it (12 + 8 + 16 + 8).
            const int64_t at = AudioFileSystem::Tell(file);
            if (at < 0 || at > int64_t(UINT32_MAX)) break;
            dataSize = size;
            dataOffset = uint32_t(at);
            haveData = true;
        } else if (!Skip(file, size)) {
            break;
        }
    }
    if (errorMessage.empty() && !haveFmt) errorMessage = "Failed to find 'fmt' subchunk\n";
    if (errorMessage.empty() && !haveData) errorMessage = "Failed to find 'data' subchunk\n";
    // The caller still closes the file; forgetting it here keeps ClearFile from closing it a
    // second time.
    if (!errorMessage.empty()) file = nullptr;
}

WavFileStream::WavFileStream(const char* path) : path_(path) {}

void WavFileStream::Open() {
    // Set before the request, because the callbacks move the state on and must not be overwritten
    // should they run before OpenAsync returns.
    SetState(STREAM_OPENING);
    AudioFileSystem::OpenAsync(path_.c_str(), this, Opened, Failed);
}

void WavFileStream::Opened(AudioFile* file, void* self) {
    auto* stream = static_cast<WavFileStream*>(self);
    WavHeaderParser& parser = stream->parser_;
    parser.Parse(file);
    if (!parser.errorMessage.empty()) {
        AudioFileSystem::Close(file);
        // Fail replaces the whole parser through ClearFile, its text included, so the message is
        // passed from a copy.
        const std::string message = parser.errorMessage;
        stream->Fail(message.c_str());
        return;
    }
    const int64_t block = parser.fmt.blockAlign;
    stream->source_ = file;
    stream->info_.sampleRate = int32_t(parser.fmt.sampleRate);
    stream->info_.channels = parser.fmt.channels;
    // For 176400 data bytes of 16-bit stereo at 44100 Hz this is 1.0 second, and the frame count
    // below is 44100. Both rest on the size the chunk header declares.
    stream->info_.length = double(parser.dataSize) / double(block * int64_t(parser.fmt.sampleRate));
    stream->sourceLength_ = int64_t(parser.dataSize) / block;
    stream->totalFrames_ = stream->sourceLength_;
    stream->loopEnd_ = stream->sourceLength_;
    // A data chunk met before the fmt chunk leaves the file past its start.
    if (!stream->SeekToFrame(0)) return;
    stream->SetState(STREAM_OPEN);
}

void WavFileStream::Failed(void* self) { static_cast<WavFileStream*>(self)->Fail("Failed to open file stream\n"); }

// Resetting the parser also nulls its file, so a repeated call, such as the destructor's Close
// after Fail, closes nothing twice. source_ is a second pointer to the same file and has to go
// with it.
void WavFileStream::ClearFile() {
    if (parser_.file != nullptr) AudioFileSystem::Close(parser_.file);
    parser_ = WavHeaderParser{};
    source_ = nullptr;
}

void WavFileStream::Close() {
    ClearFile();
    SetState(STREAM_CLOSED);
}

void WavFileStream::Fail(const char* message) {
    errorMessage_ = message;
    ClearFile();
    SetState(STREAM_ERROR);
}

bool WavFileStream::SeekToFrame(int64_t frame) {
    if (parser_.file == nullptr) return false;
    const int64_t block = parser_.fmt.blockAlign;
    // The last frame whose byte offset still fits the 32-bit seek: with dataOffset 44 and 4-byte
    // frames, 536870900. Testing against it first keeps the cast below from overflowing.
    const int64_t reach = (int64_t(INT32_MAX) - int64_t(parser_.dataOffset)) / block;
    if (frame < 0 || frame > reach ||
        AudioFileSystem::Seek(parser_.file, int32_t(int64_t(parser_.dataOffset) + frame * block), SEEK_SET) != 0) {
        Fail(kSeekFailed);
        return false;
    }
    return true;
}

bool WavFileStream::TellPosition() {
    const int64_t at = AudioFileSystem::Tell(parser_.file);
    // A file that cannot say where it is cannot be played on safely.
    if (at < int64_t(parser_.dataOffset)) {
        Fail(kSeekFailed);
        return false;
    }
    // Rounds down to a whole frame: with dataOffset 44 and 4-byte frames, byte 1046 gives 1002 / 4
    // = 250.
    position_ = (at - int64_t(parser_.dataOffset)) / int64_t(parser_.fmt.blockAlign);
    return true;
}

void WavFileStream::Decode(BufferChunk* chunk) {
    if (parser_.file == nullptr) return;
    const int64_t block = parser_.fmt.blockAlign;
    chunk->SetFormat(info_.sampleRate, info_.channels, parser_.fmt.bitsPerSample / 8);
    // Records at which frame of the chunk this run begins and which source frame it starts from. A
    // loop wrap adds another section, since the source position jumps there while the chunk runs
    // on.
    chunk->AddSection(chunk->GetFilled() / uint64_t(block), uint64_t(position_));
    for (;;) {
        uint64_t frames = ReadLimit(chunk->GetSpace(), block);
        if (frames == 0) return;
        // What follows the data chunk is not sound.
        frames = std::min<uint64_t>(frames, uint64_t(std::max<int64_t>(totalFrames_ - position_, 0)));
        // With no frames left before totalFrames_ the file is not read, and the zero count ends
        // the stream below.
        const size_t read =
            frames == 0 ? 0 : AudioFileSystem::Read(chunk->GetWritePointer(), 1, size_t(frames) * size_t(block), parser_.file);
        // A file cut inside a frame ends at the last whole one.
        const size_t whole = read - read % size_t(block);
        if (whole == 0) {
            SetState(STREAM_ENDED);
            return;
        }
        chunk->Advance(whole);
        // The position before the read is kept so that only a read reaching loopEnd_ from before
        // it wraps. A stream already past the loop end plays on to the end of the data.
        const int64_t old = position_;
        if (!TellPosition()) return;
        if (loop_ && old < loopEnd_ && position_ >= loopEnd_) {
            if (!SeekToFrame(loopStart_) || !TellPosition()) return;
            chunk->AddSection(chunk->GetFilled() / uint64_t(block), uint64_t(position_));
        }
    }
}

void WavFileStream::Seek(double seconds) {
    const int64_t p = FrameAt(seconds);
    if (p == position_) return;
    // position_ is taken back from the file instead of being set to p. On false the stream has
    // failed or has no file, so its ended state is not looked at again.
    if (!SeekToFrame(p) || !TellPosition()) return;
    RecheckEnded();
}

// Runs the same parser without a stream. Nothing else keeps the file, so the callback closes it on
// both outcomes, and out is written once parsing has succeeded.
void WavInfo_ReadFile(const char* path, StreamInfo* out) {
    struct Request {
        StreamInfo* out;
    } request = {out};
    AudioFileSystem::OpenAsync(
        path, &request,
        [](AudioFile* file, void* block) {
            WavHeaderParser parser;
            parser.Parse(file);
            if (!parser.errorMessage.empty()) {
                AudioFileSystem::Close(file);
                ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to open file stream: %s", parser.errorMessage.c_str());
                return;
            }
            const double block2 = double(parser.fmt.blockAlign) * double(parser.fmt.sampleRate);
            *static_cast<Request*>(block)->out = {double(parser.dataSize) / block2, int32_t(parser.fmt.sampleRate),
                                                   int32_t(parser.fmt.channels)};
            AudioFileSystem::Close(file);
        },
        [](void*) { ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to open file stream\n"); });
}
