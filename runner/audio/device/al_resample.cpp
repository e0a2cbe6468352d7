// The mixing functions: a source's 8-bit, 16-bit or float frames, mono or
// stereo, read from its position along its loop and buffer queue and
// resampled to the device rate by linear interpolation with a 14-bit
// fraction.
#include <cstring>

#include "runner/audio/device/al_mix.h"

namespace {

constexpr uint32_t kFractionBits = 14;
constexpr uint32_t kFractionMask = (1u << kFractionBits) - 1;
// 131072 frames per output frame: far past any pitch, and the fraction
// still adds to it in 32 bits.
constexpr float kLargestStep = 2147483648.0f;

// A buffer the cursor may read with this sample format: frames of that
// size, and at least one of them.
bool Fits(const ALbuffer* buffer, int32_t channels, int32_t bytes) {
    return buffer != nullptr && buffer->data != nullptr && buffer->length > 0 &&
           zqalFormatChannels(buffer->format) == channels && zqalFormatBytes(buffer->format) == bytes;
}

// The loop the cursor follows in its buffer, when the source loops and the
// buffer's loop points are whole.
bool Loops(const MixCursor& cursor) {
    const ALbuffer* buffer = cursor.buffer;
    return cursor.looping && buffer->loopStart < buffer->loopEnd && buffer->loopEnd <= buffer->length;
}

// Moves a frame at or past the end of the cursor's buffer into the buffers
// queued after it. False when no fitting buffer holds it.
template <int32_t Bytes>
bool PassIntoNext(MixCursor& cursor, uint32_t frame) {
    const ALbuffer* buffer = cursor.buffer;
    while (frame >= buffer->length) {
        frame -= buffer->length;
        buffer = buffer->queueNext;
        if (!Fits(buffer, cursor.channels, Bytes)) return false;
    }
    cursor.buffer = buffer;
    cursor.frame = frame;
    return true;
}

// The frame after the cursor, or the loop start at the loop end; past the
// data, the next queued buffer's first frame or the cursor's own.
template <int32_t Bytes>
void FindPartner(MixCursor& cursor) {
    const ALbuffer* buffer = cursor.buffer;
    const uint32_t next = cursor.frame + 1;
    cursor.partnerBuffer = buffer;
    if (Loops(cursor) && next == buffer->loopEnd) {
        cursor.partnerFrame = buffer->loopStart;
    } else if (next >= buffer->length) {
        const bool queued = Fits(buffer->queueNext, cursor.channels, Bytes);
        cursor.partnerBuffer = queued ? buffer->queueNext : buffer;
        cursor.partnerFrame = queued ? 0 : cursor.frame;
    } else {
        cursor.partnerFrame = next;
    }
}

template <int32_t Bytes>
bool AdvanceFrame(MixCursor& cursor, uint32_t step) {
    const uint32_t total = cursor.fraction + step;
    const uint32_t old = cursor.frame;
    uint32_t frame = old + (total >> kFractionBits);
    cursor.fraction = total & kFractionMask;
    const ALbuffer* buffer = cursor.buffer;
    if (Loops(cursor) && old < buffer->loopEnd && buffer->loopEnd <= frame) {
        // A step longer than the loop goes round it more than once.
        frame = buffer->loopStart + (frame - buffer->loopEnd) % (buffer->loopEnd - buffer->loopStart);
    } else if (frame >= buffer->length) {
        if (!PassIntoNext<Bytes>(cursor, frame)) return false;
        frame = cursor.frame;
    }
    cursor.frame = frame;
    FindPartner<Bytes>(cursor);
    return true;
}

float Decode8(const uint8_t* sample) { return float(int32_t(*sample) - 128) * 0.0078125f; }

float Decode16(const uint8_t* sample) {
    int16_t value;
    std::memcpy(&value, sample, sizeof value);
    return float(value) * 0.000030517578f;
}

float DecodeFloat(const uint8_t* sample) {
    float value;
    std::memcpy(&value, sample, sizeof value);
    return value;
}

using Decoder = float (*)(const uint8_t*);
using Advancer = bool (*)(MixCursor*, uint32_t);

template <int32_t Channels, int32_t Bytes, Decoder Decode, Advancer Advance>
int32_t MixFrames(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                  const ALCdevice_struct* device) {
    if (frames <= 0 || !Fits(buffer, Channels, Bytes)) return 0;
    const uint32_t step = MixStep(source, buffer, device);
    MixCursor cursor;
    cursor.buffer = buffer;
    cursor.channels = Channels;
    cursor.looping = source->looping != 0;
    cursor.fraction = source->offsetFraction & kFractionMask;
    // A position already past the data goes on where the queue holds it.
    if (!PassIntoNext<Bytes>(cursor, source->offset)) return 0;
    FindPartner<Bytes>(cursor);
    constexpr size_t kFrameBytes = size_t(Channels) * Bytes;
    for (int32_t i = 0; i < frames; ++i) {
        const float u = float(cursor.fraction) * 0.000061035156f;
        const auto* here = static_cast<const uint8_t*>(cursor.buffer->data) + cursor.frame * kFrameBytes;
        const auto* partner =
            static_cast<const uint8_t*>(cursor.partnerBuffer->data) + cursor.partnerFrame * kFrameBytes;
        for (int32_t channel = 0; channel < Channels; ++channel)
            out[i * Channels + channel] =
                Decode(here + channel * Bytes) * (1.0f - u) + Decode(partner + channel * Bytes) * u;
        // The frame just written came from the data; only the next one has none.
        if (!Advance(&cursor, step)) return i + 1;
    }
    return frames;
}

}  // namespace

uint32_t MixStep(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device) {
    const float step =
        source->effectivePitchRatio * source->pitch * float(buffer->frequency) / float(device->sampleRate) * 16384.0f;
    if (!(step > 0.0f)) return 0;
    if (step >= kLargestStep) return uint32_t(kLargestStep);
    return uint32_t(step);
}

bool AdvanceFrame8(MixCursor* cursor, uint32_t step) { return AdvanceFrame<1>(*cursor, step); }
bool AdvanceFrame16(MixCursor* cursor, uint32_t step) { return AdvanceFrame<2>(*cursor, step); }
bool AdvanceFrameFloat(MixCursor* cursor, uint32_t step) { return AdvanceFrame<4>(*cursor, step); }

int32_t MixMono8(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                 const ALCdevice_struct* device) {
    return MixFrames<1, 1, Decode8, AdvanceFrame8>(out, frames, buffer, source, device);
}

int32_t MixMono16(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                  const ALCdevice_struct* device) {
    return MixFrames<1, 2, Decode16, AdvanceFrame16>(out, frames, buffer, source, device);
}

int32_t MixMonoFloat(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                     const ALCdevice_struct* device) {
    return MixFrames<1, 4, DecodeFloat, AdvanceFrameFloat>(out, frames, buffer, source, device);
}

int32_t MixStereo8(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                   const ALCdevice_struct* device) {
    return MixFrames<2, 1, Decode8, AdvanceFrame8>(out, frames, buffer, source, device);
}

int32_t MixStereo16(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                    const ALCdevice_struct* device) {
    return MixFrames<2, 2, Decode16, AdvanceFrame16>(out, frames, buffer, source, device);
}

int32_t MixStereoFloat(float* out, int32_t frames, const ALbuffer* buffer, const ALsource* source,
                       const ALCdevice_struct* device) {
    return MixFrames<2, 4, DecodeFloat, AdvanceFrameFloat>(out, frames, buffer, source, device);
}

MixFunction GetMixFunction(int32_t channels, int32_t bytesPerSample) {
    // Indexed by channel count 0..2 and bytes per sample 0..4.
    static constexpr MixFunction kTable[3][5] = {
        {nullptr, nullptr, nullptr, nullptr, nullptr},
        {nullptr, MixMono8, MixMono16, nullptr, MixMonoFloat},
        {nullptr, MixStereo8, MixStereo16, nullptr, MixStereoFloat},
    };
    if (channels < 0 || channels > 2 || bytesPerSample < 0 || bytesPerSample > 4) return nullptr;
    return kTable[channels][bytesPerSample];
}
