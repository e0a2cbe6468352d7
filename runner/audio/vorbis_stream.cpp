// Ogg Vorbis streams: opening over memory or file callbacks, the info step,
// decoding with loop wraps, seeking, the info readers and the whole-block
// decode.
#include "runner/audio/vorbis_stream.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "runner/audio/audio_file_system.h"
#include "runner/audio/zqal_host.h"

namespace {

// The largest buffer the device layer takes, in bytes.
constexpr uint64_t kLargestBlock = uint64_t(INT32_MAX);
// A sound decoded whole takes at most this many times its compressed image,
// or kDecodeFloor for a short image: far more than real sound at the lowest
// bit rates decodes to, and far less than a crafted stream can claim.
constexpr uint64_t kDecodeRatio = 1024;
// This is 33,554,432 bytes. The ratio takes over for images larger than 32,768 bytes, where 1024
// times the size passes the floor.
constexpr uint64_t kDecodeFloor = uint64_t(32) << 20;
// The first block a decode tries, grown by doubling as it fills.
constexpr uint64_t kFirstBlock = uint64_t(1) << 20;

size_t FileRead(void* destination, size_t size, size_t count, void* file) {
    return AudioFileSystem::Read(destination, size, count, static_cast<AudioFile*>(file));
}

int FileSeek(void* file, ogg_int64_t offset, int origin) {
    // The host's seek takes 32-bit offsets; a farther one cannot be reached.
    if (offset < INT32_MIN || offset > INT32_MAX) return -1;
    return AudioFileSystem::Seek(static_cast<AudioFile*>(file), int32_t(offset), origin);
}

// The decoder calls this from ov_clear, so a file that was opened successfully is closed by
// clearing its decoder and must not be closed separately.
int FileClose(void* file) { return AudioFileSystem::Close(static_cast<AudioFile*>(file)); }

long FileTell(void* file) { return long(AudioFileSystem::Tell(static_cast<AudioFile*>(file))); }

constexpr ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

// The info checks shared by streams and the info readers: the first failing
// check's message, or null with info, raw and decoded lengths filled.
const char* ReadInfo(OggVorbis_File* file, StreamInfo* info, int64_t* raw, int64_t* decoded) {
    // With -1 the format is that of the current section of the stream, while the two totals below
    // cover the whole of it.
    const vorbis_info* vi = ov_info(file, -1);
    if (vi == nullptr) return "Failed to retrieve vorbis info\n";
    if (vi->rate <= 0 || vi->rate > INT32_MAX) return "Sample rate was invalid\n";
    if (vi->channels <= 0) return "Number of channels was invalid\n";
    const int64_t c = ov_raw_total(file, -1);
    // Tested before the general check because OV_EINVAL is negative too and would otherwise be
    // reported as an empty stream.
    if (c == OV_EINVAL) return "Failed to read the length of the encoded stream\n";
    if (c <= 0) return "Encoded stream contained no data\n";
    const int64_t d = ov_pcm_total(file, -1);
    if (d == OV_EINVAL) return "Failed to read the length of the decoded stream\n";
    if (d <= 0) return "Decoded stream contained no data\n";
    // Nothing is written to the outputs until every check has passed, so a failure leaves the
    // caller's values as they were. The length is in seconds: 441,000 frames at 44,100 per second
    // give 10.
    info->sampleRate = int32_t(vi->rate);
    info->channels = vi->channels;
    info->length = double(d) / double(vi->rate);
    *raw = c;
    *decoded = d;
    return nullptr;
}

}  // namespace

const ov_callbacks& Vorbis_FileCallbacks() { return kFileCallbacks; }

// The decoder is cleared only in the two states in which it was opened. That is why Close and Fail
// call this before they change the state: after the change it could no longer tell, and the
// decoder would be left uncleared.
void VorbisStream::ClearDecoder() {
    const int32_t state = GetState();
    if (state == STREAM_OPEN || state == STREAM_ENDED) ov_clear(&file_);
    source_ = nullptr;
}

void VorbisStream::Close() {
    ClearDecoder();
    SetState(STREAM_CLOSED);
}

void VorbisStream::Fail(const char* message) {
    ClearDecoder();
    errorMessage_ = message;
    SetState(STREAM_ERROR);
}

void VorbisStream::OpenDecoded() {
    // Set before the checks, so that a Fail below finds an open stream and clears the decoder.
    SetState(STREAM_OPEN);
    StreamInfo info = info_;
    int64_t raw = 0;
    int64_t decoded = 0;
    if (const char* message = ReadInfo(&file_, &info, &raw, &decoded)) {
        Fail(message);
        return;
    }
    // Taken over only after the checks. The loop end starts at the last frame, so a loop covers
    // the stream to its end unless the end is moved.
    info_ = info;
    sourceLength_ = raw;
    totalFrames_ = decoded;
    loopEnd_ = decoded;
}

void VorbisStream::TellPosition() { position_ = ov_pcm_tell(&file_); }

// Fills the chunk until it has no room for another frame, the stream ends or decoding fails. After
// a full chunk the state is still open, which is how a caller knows to come back with more space.
void VorbisStream::Decode(BufferChunk* chunk) {
    const int64_t frameBytes = int64_t(info_.channels) * 2;
    chunk->SetFormat(info_.sampleRate, info_.channels, 2);
    // Ties a frame in the chunk to a frame of the stream, so that positions can be traced after
    // seeks and wraps. With 4096 bytes of stereo already there, at 4 bytes a frame, the section
    // begins at frame 1024.
    chunk->AddSection(chunk->GetFilled() / uint64_t(frameBytes), uint64_t(position_));
    for (;;) {
        const uint64_t frames = ReadLimit(chunk->GetSpace(), frameBytes);
        if (frames == 0) return;
        // ov_read takes its length as an int, hence the cap.
        const uint64_t bytes = std::min<uint64_t>(frames * uint64_t(frameBytes), INT_MAX);
        int section = 0;
        // Asks for little-endian, 16-bit, signed samples. One call may return far less than was
        // asked for, which is why the loop goes on until the chunk is full.
        const long t = ov_read(&file_, reinterpret_cast<char*>(chunk->GetWritePointer()), int(bytes), 0, 2, 1,
                               &section);
        if (t == 0) {
            SetState(STREAM_ENDED);
            return;
        }
        // Any negative result ends the stream with an error, a gap in the data included.
        if (t < 0) {
            Fail(VorbisErrorText(int32_t(t)));
            return;
        }
        chunk->Advance(uint64_t(t));
        const int64_t old = position_;
        TellPosition();
        // Wraps when this read carried the position across the loop end. With the end at 1000, a
        // read from 900 to 1000 wraps. A stream that was already at 1000 or beyond, after a seek
        // for instance, plays on to its real end.
        if (loop_ && old < loopEnd_ && position_ >= loopEnd_) {
            const int r = ov_pcm_seek(&file_, loopStart_);
            if (r != 0) {
                Fail(VorbisErrorText(r));
                return;
            }
            TellPosition();
            // The data after the wrap continues from the loop start, so it needs a section of its
            // own; the first one would give it positions past the loop end.
            chunk->AddSection(chunk->GetFilled() / uint64_t(frameBytes), uint64_t(position_));
        }
    }
}

void VorbisStream::Seek(double seconds) {
    const int64_t p = FrameAt(seconds);
    // Skips the decoder's seek when the stream is already at the wanted frame.
    if (p == position_) return;
    const int r = ov_pcm_seek(&file_, p);
    if (r != 0) {
        Fail(VorbisErrorText(r));
        return;
    }
    TellPosition();
    RecheckEnded();
}

// The block is not copied, so it must outlive the stream. The const_cast is there because source_
// is not const; ReadBlock reads it as const again.
VorbisMemoryStream::VorbisMemoryStream(const uint8_t* block, size_t size) : blockSize_(int64_t(size)) {
    source_ = const_cast<uint8_t*>(block);
    sourceLength_ = int64_t(size);
}

void VorbisMemoryStream::Open() {
    SetState(STREAM_OPENING);
    const ov_callbacks callbacks = {ReadBlock, SeekBlock, CloseBlock, TellBlock};
    // The decoder keeps this object's address as its data source, so the stream must not move
    // while it is open. If opening fails the state is still STREAM_OPENING, and Fail therefore
    // does not clear a decoder that was never set up.
    const int r = ov_open_callbacks(this, &file_, nullptr, 0, callbacks);
    if (r != 0) {
        Fail(VorbisErrorText(r));
        return;
    }
    OpenDecoded();
}

size_t VorbisMemoryStream::ReadBlock(void* destination, size_t size, size_t count, void* self) {
    auto* stream = static_cast<VorbisMemoryStream*>(self);
    const int64_t left = std::max<int64_t>(stream->blockSize_ - stream->readPosition_, 0);
    // A product too large for size_t is taken as SIZE_MAX and then cut to what is left. With 100
    // bytes in the block and the position at 90, a request for 4096 copies 10.
    const uint64_t wanted = size != 0 && count > SIZE_MAX / size ? SIZE_MAX : size * count;
    const size_t n = size_t(std::min<uint64_t>(wanted, uint64_t(left)));
    if (n == 0) return 0;
    std::memcpy(destination, static_cast<const uint8_t*>(stream->source_) + stream->readPosition_, n);
    stream->readPosition_ += int64_t(n);
    return n;
}

// A target outside the block moves the position to the nearer end and reports failure. In a block
// of 1000, -100 from the end gives 900; then 200 forward from there leaves the position at 1000
// and answers -1. The end itself is a valid target.
int VorbisMemoryStream::SeekBlock(void* self, ogg_int64_t offset, int origin) {
    auto* stream = static_cast<VorbisMemoryStream*>(self);
    int64_t base = 0;
    if (origin == SEEK_CUR)
        base = stream->readPosition_;
    else if (origin == SEEK_END)
        base = stream->blockSize_;
    // Offsets come from the data: keep the sum defined.
    if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset)) {
        stream->readPosition_ = offset > 0 ? stream->blockSize_ : 0;
        return -1;
    }
    const int64_t target = base + offset;
    if (target > stream->blockSize_) {
        stream->readPosition_ = stream->blockSize_;
        return -1;
    }
    if (target < 0) {
        stream->readPosition_ = 0;
        return -1;
    }
    stream->readPosition_ = target;
    return 0;
}

// There is nothing to close, as the block belongs to whoever made the stream.
int VorbisMemoryStream::CloseBlock(void*) { return 0; }

long VorbisMemoryStream::TellBlock(void* self) { return long(static_cast<VorbisMemoryStream*>(self)->readPosition_); }

VorbisFileStream::VorbisFileStream(const char* path) : path_(path) {}

// The stream stays in STREAM_OPENING until one of the two callbacks runs. They get its plain
// address, so it must still exist by then.
void VorbisFileStream::Open() {
    SetState(STREAM_OPENING);
    AudioFileSystem::OpenAsync(path_.c_str(), this, Opened, Failed);
}

void VorbisFileStream::Opened(AudioFile* file, void* self) {
    auto* stream = static_cast<VorbisFileStream*>(self);
    const int r = ov_open_callbacks(file, &stream->file_, nullptr, 0, kFileCallbacks);
    if (r != 0) {
        // After a failed open the decoder has not taken over the file, so it is closed here. After
        // a successful one ov_clear closes it.
        AudioFileSystem::Close(file);
        stream->Fail(VorbisErrorText(r));
        return;
    }
    // Set before OpenDecoded, whose failure path sets source_ back to null; the other order would
    // leave it pointing to a closed file.
    stream->source_ = file;
    stream->OpenDecoded();
}

void VorbisFileStream::Failed(void* self) { static_cast<VorbisFileStream*>(self)->Fail("Failed to open file stream\n"); }

// On failure the message is logged and *out keeps its old contents, so a caller has to give it
// usable values beforehand.
void VorbisInfo_ReadMemory(const uint8_t* block, size_t size, StreamInfo* out) {
    VorbisMemoryStream stream(block, size);
    stream.Open();
    if (stream.GetState() == STREAM_OPEN) {
        *out = stream.GetInfo();
        stream.Close();
        return;
    }
    ZQAL_Log(ZQAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
}

namespace {

struct InfoRequest {
    StreamInfo* out;
};

void InfoOpened(AudioFile* file, void* requestBlock) {
    auto* request = static_cast<InfoRequest*>(requestBlock);
    OggVorbis_File vf{};
    const int r = ov_open_callbacks(file, &vf, nullptr, 0, kFileCallbacks);
    if (r != 0) {
        AudioFileSystem::Close(file);
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to open file stream: %s", VorbisErrorText(r));
        return;
    }
    // A copy, so that the caller's record is replaced in one step after the checks, or not at all.
    StreamInfo info = *request->out;
    int64_t raw = 0;
    int64_t decoded = 0;
    if (const char* message = ReadInfo(&vf, &info, &raw, &decoded))
        ZQAL_Log(ZQAL_LOG_ERROR, "%s", message);
    else
        *request->out = info;
    // Runs after success and failure alike, and closes the file through the callbacks.
    ov_clear(&vf);
}

void InfoFailed(void*) { ZQAL_Log(ZQAL_LOG_ERROR, "Error: Failed to open file stream\n"); }

}  // namespace

void VorbisInfo_ReadFile(const char* path, StreamInfo* out) {
    InfoRequest request = {out};
    AudioFileSystem::OpenAsync(path, &request, InfoOpened, InfoFailed);
}

// Takes over the memory, which must come from ZQAL_Allocator because the destructor and Resize
// return it there.
DecodedBlock::DecodedBlock(uint8_t* data, uint64_t bytes) { chunk.Init(data, bytes, 0); }

DecodedBlock::~DecodedBlock() {
    if (!released_) ZQAL_Allocator().free(const_cast<uint8_t*>(chunk.GetData()));
}

// The chunk still points to the memory afterwards, but freeing it is now up to the caller, with
// the same allocator.
uint8_t* DecodedBlock::Release() {
    released_ = true;
    return const_cast<uint8_t*>(chunk.GetData());
}

// Moves the contents to a new block of the given size, larger or smaller. A false answer leaves
// the old block and its contents in place.
bool DecodedBlock::Resize(uint64_t bytes) {
    const uint64_t filled = chunk.GetFilled();
    if (bytes < filled) return false;
    auto* data = static_cast<uint8_t*>(ZQAL_Allocator().allocate(bytes));
    if (data == nullptr) return false;
    if (filled != 0) std::memcpy(data, chunk.GetData(), filled);
    ZQAL_Allocator().free(const_cast<uint8_t*>(chunk.GetData()));
    chunk.Init(data, bytes, 0);
    // Init starts the chunk with nothing filled, so the amount carried over is counted again;
    // without this the next decode would write over it.
    chunk.Advance(filled);
    return true;
}

std::unique_ptr<DecodedBlock> Vorbis_DecodeMemoryBlock(const uint8_t* block, size_t size) {
    VorbisMemoryStream stream(block, size);
    stream.Open();
    if (stream.GetState() != STREAM_OPEN) {
        ZQAL_Log(ZQAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
        return nullptr;
    }
    // The declared length only picks the first block: the block grows with
    // what is decoded, up to what an image of this size can justify.
    const uint64_t frameBytes = uint64_t(stream.GetInfo().channels) * 2;
    // The division and multiplication round down to whole frames. An image of 100,000 bytes allows
    // 102,400,000 bytes; with three channels, 6 bytes a frame, that becomes 102,399,996.
    const uint64_t limit = std::min(kLargestBlock, std::max(kDecodeFloor, uint64_t(size) * kDecodeRatio)) /
                           frameBytes * frameBytes;
    const int64_t declared = stream.GetTotalFrames();
    const uint64_t declaredBytes = declared > 0 ? uint64_t(declared) * frameBytes : 0;
    // Room for at least one frame, at most 1 MiB to begin with. A stream that declares 100,000
    // stereo frames starts at 400,000 bytes; one that declares hours starts at 1 MiB.
    uint64_t capacity = std::min(limit, std::max(frameBytes, std::min(declaredBytes, kFirstBlock)));
    auto* data = static_cast<uint8_t*>(ZQAL_Allocator().allocate(capacity));
    if (data == nullptr) {
        ZQAL_Log(ZQAL_LOG_ERROR, "Error: Out of memory decoding a sound of %llu bytes\n",
                 static_cast<unsigned long long>(capacity));
        return nullptr;
    }
    // From here on the block is owned, so the error returns below free it.
    auto decoded = std::make_unique<DecodedBlock>(data, capacity);
    for (;;) {
        stream.Decode(&decoded->chunk);
        if (stream.GetState() == STREAM_ERROR) {
            ZQAL_Log(ZQAL_LOG_ERROR, "%s", stream.GetErrorMessage().c_str());
            return nullptr;
        }
        if (stream.GetState() == STREAM_ENDED) break;
        // The block is full and the stream goes on.
        if (capacity >= limit) {
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: Decoded sound passes %llu bytes, more than its %llu-byte image can hold\n",
                     static_cast<unsigned long long>(limit), static_cast<unsigned long long>(size));
            return nullptr;
        }
        // Doubling keeps the number of copies small: five steps lead from 1 MiB to 32 MiB. The
        // last step may be shorter, so that the limit is not passed.
        capacity = std::min(limit, capacity * 2);
        if (!decoded->Resize(capacity)) {
            ZQAL_Log(ZQAL_LOG_ERROR, "Error: Out of memory decoding a sound of %llu bytes\n",
                     static_cast<unsigned long long>(capacity));
            return nullptr;
        }
    }
    // A difference from the declared length is worth a warning but no failure: what was decoded is
    // kept.
    if (stream.GetPosition() != declared)
        ZQAL_Log(ZQAL_LOG_WARNING, "Warning: Memory stream did not finish where expected\n");
    // The sound is kept for as long as it is loaded: no spare room with it.
    const uint64_t filled = decoded->chunk.GetFilled();
    // Resize sets the chunk up anew, so the format is given again; in the loop above Decode did
    // that. If the smaller block cannot be had, the larger one is returned as it is.
    if (filled != 0 && filled < capacity && decoded->Resize(filled)) {
        decoded->chunk.SetFormat(stream.GetInfo().sampleRate, stream.GetInfo().channels, 2);
    }
    stream.Close();
    return decoded;
}
