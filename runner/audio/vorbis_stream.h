// Ogg Vorbis decoder streams over vorbisfile: from a block in memory (a
// compressed sound of the game data) and from a file (a streamed sound),
// the info readers that learn a sound's length, rate and channels, and the
// whole-block decode of a compressed sound.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/compressed_stream.h"

class VorbisStream : public CompressedAudioStream {
public:
    void Close() override;
    void Fail(const char* message) override;
    void Decode(BufferChunk* chunk) override;
    void Seek(double seconds) override;

protected:
    VorbisStream() = default;
    // After a successful ov_open_callbacks: the stream is open, then learns
    // its info (failing with the first check that does not hold).
    void OpenDecoded();
    // Reads the current position from the decoder.
    void TellPosition();

    OggVorbis_File file_{};

private:
    void ClearDecoder();
};

// Decodes a block it does not own; opens synchronously.
class VorbisMemoryStream : public VorbisStream {
public:
    VorbisMemoryStream(const uint8_t* block, size_t size);
    ~VorbisMemoryStream() override { Close(); }
    void Open() override;

private:
    static size_t ReadBlock(void* destination, size_t size, size_t count, void* self);
    static int SeekBlock(void* self, ogg_int64_t offset, int origin);
    static int CloseBlock(void* self);
    static long TellBlock(void* self);

    // The block's end for the callbacks. vorbisfile's raw length, which
    // replaces the source length, can stop short of the last pages, and
    // reading only to it would make seeks near the end fail.
    int64_t blockSize_;
};

// Decodes a file opened through the engine's file access.
class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(const char* path);
    ~VorbisFileStream() override { Close(); }
    void Open() override;

private:
    static void Opened(AudioFile* file, void* self);
    static void Failed(void* self);

    std::string path_;
};

// The callbacks vorbisfile reads a stream file through.
const ov_callbacks& Vorbis_FileCallbacks();

// Fills out from an Ogg Vorbis block; logs why at level 2 when it does not
// open, leaving out as it was.
void VorbisInfo_ReadMemory(const uint8_t* block, size_t size, StreamInfo* out);
// The same for a file.
void VorbisInfo_ReadFile(const char* path, StreamInfo* out);

// A whole decoded sound: one chunk over memory it owns.
class DecodedBlock {
public:
    DecodedBlock(uint8_t* data, uint64_t bytes);
    ~DecodedBlock();
    DecodedBlock(const DecodedBlock&) = delete;
    DecodedBlock& operator=(const DecodedBlock&) = delete;
    // Hands the samples (host-allocated) to the caller; the block no longer
    // frees them.
    uint8_t* Release();
    // Moves the samples decoded so far into a new block of bytes bytes (at
    // least what is filled; the format is set again after); false, with the
    // block as it was, when the host has no memory for it.
    bool Resize(uint64_t bytes);
    BufferChunk chunk;

private:
    bool released_ = false;
};

// The whole sound as 16-bit PCM, or null (logged at level 2). The block grows
// with what is decoded, whatever length the stream declares; a sound that
// decodes to more than a thousand times its image (and 32 MiB), or past
// 2^31 - 1 bytes, is refused.
std::unique_ptr<DecodedBlock> Vorbis_DecodeMemoryBlock(const uint8_t* block, size_t size);
