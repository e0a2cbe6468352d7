// Uncompressed in-memory sounds: a RIFF/WAVE image turned into a
// device-layer buffer, every read bounded by the image.
#include <cstring>

#include "runner/audio/decode_task.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_codes.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/wav_stream.h"

namespace {


struct WavImageFormat {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t bits = 0;
};

ALenum BufferFormatFor(const WavImageFormat& format) {
    if (format.channels == 1 && format.bits == 8) return AL_FORMAT_MONO8;
    if (format.channels == 1 && format.bits == 16) return AL_FORMAT_MONO16;
    if (format.channels == 2 && format.bits == 8) return AL_FORMAT_STEREO8;
    if (format.channels == 2 && format.bits == 16) return AL_FORMAT_STEREO16;
    return 0;
}

int32_t MakeBuffer(const WavImageFormat& format, const uint8_t* samples, uint32_t bytes) {
    const ALenum code = BufferFormatFor(format);
    if (code == 0 || bytes > uint32_t(INT32_MAX) || !Wav_RateSupported(format.sampleRate)) return 0;
    zqalGetError();
    int32_t name = 0;
    zqalGenBuffers(1, &name);
    if (zqalGetError() != AL_NO_ERROR) return 0;
    zqalBufferData(name, code, samples, int32_t(bytes), int32_t(format.sampleRate));
    if (zqalGetError() != AL_NO_ERROR) {
        zqalDeleteBuffers(1, &name);
        zqalGetError();
        return 0;
    }
    return name;
}

}  // namespace

int32_t CreateBufferFromWavImage(const uint8_t* data, size_t size) {
    // The 12-byte RIFF header must be there before any of it is read.
    if (data == nullptr || size < 12) return 0;
    if (std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0) return 0;
    WavImageFormat format;
    bool haveFmt = false;
    size_t at = 12;
    while (size - at >= 8) {
        const uint8_t* header = data + at;
        const uint64_t length = Wav_ReadU32(header + 4);
        at += 8;
        if (length > size - at) return 0;  // runs past the image
        const uint8_t* body = data + at;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (length < 16) return 0;
            format = {Wav_ReadU16(body), Wav_ReadU16(body + 2), Wav_ReadU32(body + 4), Wav_ReadU16(body + 14)};
            if (format.tag != 1) return 0;
            haveFmt = true;
        } else if (std::memcmp(header, "data", 4) == 0 && haveFmt) {
            return MakeBuffer(format, body, uint32_t(length));
        }
        // Chunks are padded to an even size; a missing final pad byte ends
        // the walk.
        const uint64_t padded = length + (length & 1);
        if (padded > size - at) break;
        at += size_t(padded);
    }
    return 0;
}
