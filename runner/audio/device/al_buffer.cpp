// Buffers of the device layer: the format table, the buffer registry of the
// current context and the loop-point rules.
#include "runner/audio/device/al_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "runner/audio/buffer_queue.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/zqal_host.h"

namespace {

// Keeps the current context's buffers in a doubly linked list and fills them with frames that stay
// in the caller's memory. Calls that work by id take the current context, do nothing without one,
// and hold its lock while they walk or change the list. Static data and streamed chunks share
// FillBuffer, which checks the format against the table and lets SetData derive the frame count
// that bounds the loop points. An id must come from zqalGenBuffers before the other calls can find
// it.
struct FormatInfo {
    ALenum code;
    int32_t channels;
    int32_t bytes;
    bool acceptedAsData;
};

// Rows ending in false can be measured by zqalFormatChannels and zqalFormatBytes, but FillBuffer
// refuses them as data.
constexpr FormatInfo kFormats[] = {
    {AL_FORMAT_MONO8, 1, 1, true},
    {AL_FORMAT_MONO16, 1, 2, true},
    {AL_FORMAT_STEREO8, 2, 1, true},
    {AL_FORMAT_STEREO16, 2, 2, true},
    {AL_FORMAT_QUAD8, 4, 1, false},
    {AL_FORMAT_QUAD16, 4, 2, false},
    {AL_FORMAT_QUAD32, 4, 4, false},
    {AL_FORMAT_51CHN8, 6, 1, false},
    {AL_FORMAT_51CHN16, 6, 2, false},
    {AL_FORMAT_51CHN32, 6, 4, false},
    {AL_FORMAT_61CHN8, 7, 1, false},
    {AL_FORMAT_61CHN16, 7, 2, false},
    {AL_FORMAT_61CHN32, 7, 4, false},
    {AL_FORMAT_71CHN8, 8, 1, false},
    {AL_FORMAT_71CHN16, 8, 2, false},
    {AL_FORMAT_71CHN32, 8, 4, false},
    {AL_FORMAT_QUAD8_LOKI, 4, 1, false},
    {AL_FORMAT_QUAD16_LOKI, 4, 2, false},
    {AL_FORMAT_MONO_FLOAT32, 1, 4, true},
    {AL_FORMAT_STEREO_FLOAT32, 2, 4, true},
    {AL_FORMAT_MONO_DOUBLE_EXT, 1, 8, true},
    {AL_FORMAT_STEREO_DOUBLE_EXT, 2, 8, true},
};

const FormatInfo* FindFormat(ALenum code) {
    for (const FormatInfo& info : kFormats)
        if (info.code == code) return &info;
    return nullptr;
}

// Frames from seconds at hz, truncated toward zero and taken as unsigned
// 32-bit, so that a negative time is a very large frame number. Values past
// the 32-bit range are held at its ends first; NaN is frame 0.
uint32_t FramesFromSeconds(int32_t hz, double seconds) {
    double frames = double(hz) * seconds;
    if (std::isnan(frames)) return 0;
    frames = std::clamp(frames, -2147483648.0, 4294967295.0);
    // The step through int64_t makes the wrap of negative values well defined, which a direct cast
    // from double is not: -0.5 s at 44,100 Hz is -22,050 and becomes 4,294,945,246.
    return static_cast<uint32_t>(static_cast<int64_t>(frames));
}

}  // namespace

int32_t zqalFormatChannels(ALenum format) {
    const FormatInfo* info = FindFormat(format);
    return info ? info->channels : 0;
}

int32_t zqalFormatBytes(ALenum format) {
    const FormatInfo* info = FindFormat(format);
    return info ? info->bytes : 0;
}

ALenum ALbuffer::SetData(const void* frames, int32_t bytes, int32_t hz, ALenum formatCode) {
    const int32_t frameBytes = zqalFormatChannels(formatCode) * zqalFormatBytes(formatCode);
    // An unknown format gives a frame size of 0, so that test must come before the remainder or it
    // would divide by zero. For 16-bit stereo a frame is 4 bytes: 4,096 bytes make 1,024 frames,
    // while 4,098 are refused.
    if (frameBytes <= 0 || bytes % frameBytes != 0) return AL_INVALID_VALUE;
    length = loopEnd = uint32_t(bytes / frameBytes);
    loopStart = 0;
    data = frames;
    format = formatCode;
    size = bytes;
    frequency = hz;
    return AL_NO_ERROR;
}

void ALbuffer::SetLoopStartSeconds(double seconds) {
    const uint32_t frame = FramesFromSeconds(frequency, seconds);
    // A loop end of 0 counts as not set, and the whole length bounds the start instead.
    const uint32_t end = loopEnd != 0 ? loopEnd : length;
    // The start stops one frame before the end, so with an end of 1,000 a negative time lands on
    // 999. An empty buffer gives 0 here, because end - 1 would wrap.
    loopStart = std::min(frame, end == 0 ? 0u : end - 1);
}

void ALbuffer::SetLoopEndSeconds(double seconds) {
    uint32_t frame = FramesFromSeconds(frequency, seconds);
    // A time that truncates to frame 0 selects the end of the buffer, not an empty loop.
    if (frame == 0) frame = length;
    // Testing loopStart against length first keeps loopStart + 1 from wrapping, and the result
    // never exceeds length, as std::clamp requires. With length 1,000 and loopStart 400, an end at
    // frame 220 is raised to 401.
    const uint32_t lowest = loopStart >= length ? length : std::min(length, loopStart + 1);
    loopEnd = std::clamp(frame, lowest, length);
}

void ALbuffer_Free(ALbuffer* buffer) {
    const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
    if (buffer->ownsData) allocator.free(const_cast<void*>(buffer->data));
    allocator.free(buffer->name);
    // The record was built by placement new in host allocator memory, so it is destroyed
    // explicitly and its memory handed back; a plain delete would use the wrong heap.
    buffer->~ALbuffer();
    allocator.free(buffer);
}

ALbuffer* ALbuffer_Find(int32_t id) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr || id == 0) return nullptr;
    // The search is linear and reads links that other calls change under the lock, so the result
    // is only dependable while the caller still holds it.
    for (ALbuffer* buffer = context->bufferHead; buffer != nullptr; buffer = buffer->next)
        if (buffer->id == id) return buffer;
    return nullptr;
}

void zqalGenBuffers(int32_t count, int32_t* ids) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    for (int32_t i = 0; i < count; ++i) {
        auto* buffer = new (ZQAL_Allocator().allocate(sizeof(ALbuffer))) ALbuffer;
        // Ids count up per context: with the counter at 5, a count of 3 writes 5, 6 and 7.
        buffer->id = context->nextBufferId++;
        buffer->previous = context->bufferTail;
        if (context->bufferTail)
            context->bufferTail->next = buffer;
        else
            context->bufferHead = buffer;
        context->bufferTail = buffer;
        ids[i] = buffer->id;
    }
}

void zqalDeleteBuffers(int32_t count, const int32_t* ids) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    // The walk goes over the list and not over ids, so an id listed twice still frees its buffer
    // once.
    for (ALbuffer* buffer = context->bufferHead; buffer != nullptr;) {
        // The link is read now because the record may be gone by the end of the pass.
        ALbuffer* next = buffer->next;
        // At either end of the list there is no neighbour to relink, so the context's head or tail
        // pointer is moved instead.
        if (std::find(ids, ids + count, buffer->id) != ids + count) {
            (buffer->previous ? buffer->previous->next : context->bufferHead) = next;
            (next ? next->previous : context->bufferTail) = buffer->previous;
            ALbuffer_Free(buffer);
        }
        buffer = next;
    }
}

namespace {

// The checks and the store shared by static data and streamed chunks; the
// buffer stays as it was on any error. Caller holds the context's lock.
void FillBuffer(ALCcontext_struct* context, int32_t id, ALenum format, const void* data, int32_t size,
                int32_t frequency, const BufferSectionList* sections) {
    ALbuffer* buffer = ALbuffer_Find(id);
    // Id and size are tested before the format, so an unknown id with a bad format reports
    // AL_INVALID_VALUE.
    if (buffer == nullptr || size <= 0) {
        zqal_SetError(context, AL_INVALID_VALUE);
        return;
    }
    const FormatInfo* info = FindFormat(format);
    if (info == nullptr || !info->acceptedAsData) {
        zqal_SetError(context, AL_INVALID_ENUM);
        return;
    }
    const ALenum error = buffer->SetData(data, size, frequency, format);
    if (error != AL_NO_ERROR) {
        zqal_SetError(context, error);
        return;
    }
    // Set only after SetData succeeds, so marks and frames come from the same source. Static data
    // passes null, which drops the marks of an earlier chunk.
    buffer->sections = sections;
}

}  // namespace

void zqalBufferData(int32_t id, ALenum format, const void* data, int32_t size, int32_t frequency) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    FillBuffer(context, id, format, data, size, frequency, nullptr);
}

// The buffer keeps pointers to the chunk's frames and section list, so the chunk must outlive
// their use.
void zqalBufferFromChunk(const BufferChunk* chunk) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    // A chunk is 16,384 bytes, so its filled size always fits.
    FillBuffer(context, chunk->GetBufferId(), chunk->GetFormat(), chunk->GetData(), int32_t(chunk->GetFilled()),
               chunk->GetFrequency(), &chunk->GetSections());
}

void zqalBufferName(int32_t id, const char* name) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    ALbuffer* buffer = ALbuffer_Find(id);
    if (buffer == nullptr) return;
    const ZQALAllocatorFuncs& allocator = ZQAL_Allocator();
    const size_t bytes = std::strlen(name) + 1;
    auto* copy = static_cast<char*>(allocator.allocate(bytes));
    std::memcpy(copy, name, bytes);
    // The old name is freed only after the copy is complete, so passing the buffer's present name
    // works too.
    allocator.free(buffer->name);
    buffer->name = copy;
}

void zqalBufferOwnData(int32_t id) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr) return;
    ALContextLock lock(context);
    // From here on ALbuffer_Free gives the data to the host allocator, so the data must have been
    // allocated there.
    if (ALbuffer* buffer = ALbuffer_Find(id)) buffer->ownsData = 1;
}

bool zqalIsBuffer(int32_t id) {
    ALCcontext_struct* context = zqalcGetCurrentContext();
    if (context == nullptr || id == 0) return false;
    ALContextLock lock(context);
    return ALbuffer_Find(id) != nullptr;
}
