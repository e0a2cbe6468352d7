// The device layer's buffers: blocks of PCM frames in one of the layer's
// formats, with their frequency and loop points, named by integer ids and
// kept in the current context's buffer list.
#pragma once

#include <cstdint>
#include <vector>

#include "runner/audio/device/al_codes.h"

class BufferChunk;

// A mark a decoder writes into a streamed chunk: this frame of the chunk is
// that frame of the whole stream.
struct BufferSection {
    uint64_t chunkFrame;
    uint64_t streamFrame;
};
using BufferSectionList = std::vector<BufferSection>;

struct ALbuffer {
    ALbuffer* next = nullptr;       // the context's buffer list
    ALbuffer* previous = nullptr;
    ALbuffer* queueNext = nullptr;  // the one source queue it is in
    ALbuffer* queuePrevious = nullptr;
    const void* data = nullptr;     // the caller's frames unless ownsData
    int32_t size = 0;               // bytes
    ALenum format = 0;
    int32_t frequency = 0;
    uint32_t loopStart = 0;         // frames
    uint32_t loopEnd = 0;           // frame after the loop
    uint32_t length = 0;            // frames
    uint8_t ownsData = 0;
    int32_t id = 0;
    char* name = nullptr;           // from the host allocator
    const BufferSectionList* sections = nullptr;  // the owning chunk's marks; none for static data

    // Stores the frames; AL_INVALID_VALUE (and no change) when size is not a
    // whole number of frames. Resets the loop to the whole buffer.
    ALenum SetData(const void* frames, int32_t bytes, int32_t hz, ALenum formatCode);
    // Loop points from seconds, truncated against the buffer's frequency and
    // compared unsigned, so negative times count as large. The loop keeps at
    // least one frame and never passes the end.
    void SetLoopStartSeconds(double seconds);
    void SetLoopEndSeconds(double seconds);
    uint32_t GetLoopLength() const { return loopEnd - loopStart; }
};

// Channels and bytes per sample of a format code; 0 for codes the layer does
// not know.
int32_t zqalFormatChannels(ALenum format);
int32_t zqalFormatBytes(ALenum format);

// Creates count empty buffers in the current context and writes their ids.
void zqalGenBuffers(int32_t count, int32_t* ids);
// Deletes every buffer whose id is listed (freeing data it owns); unknown
// ids are passed over.
void zqalDeleteBuffers(int32_t count, const int32_t* ids);
// Fills a buffer: AL_INVALID_VALUE for id 0, an unknown id, a size not above
// 0 or not whole frames; AL_INVALID_ENUM for formats other than the eight
// mono and stereo ones. The data is referenced, not copied.
void zqalBufferData(int32_t id, ALenum format, const void* data, int32_t size, int32_t frequency);
// Fills the chunk's buffer from the chunk (its buffer id, format, filled
// bytes and frequency) with the checks of zqalBufferData; on success the
// buffer's section list is the chunk's. Any thread.
void zqalBufferFromChunk(const BufferChunk* chunk);
// Copies the name into the buffer; an unknown id changes nothing.
void zqalBufferName(int32_t id, const char* name);
// The buffer frees its data when deleted; an unknown id changes nothing.
void zqalBufferOwnData(int32_t id);
// True when a context exists, id is not 0 and a buffer has that id.
bool zqalIsBuffer(int32_t id);

// Frees a buffer record, the data it owns and its name (no unlinking).
void ALbuffer_Free(ALbuffer* buffer);
// The current context's buffer with the id, or null. Caller holds the lock.
ALbuffer* ALbuffer_Find(int32_t id);
