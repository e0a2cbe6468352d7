// The capture thread's conversion of one packet to 16-bit mono at 16,000 Hz.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/audio/device/al_capture.h"

namespace {

constexpr int32_t kFractionBits = 14;
constexpr double kFractionOne = 16384.0;

// A captured float can lie outside -1..1 (or be no number at all): the
// sample is held to the 16-bit range rather than wrapped.
int16_t ToSample(float value) {
    if (!(value == value)) return 0;
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return int16_t(std::trunc(value));
}

float FloatAt(const uint8_t* bytes, int64_t index) {
    float value = 0.0f;
    std::memcpy(&value, bytes + index * int64_t(sizeof(float)), sizeof value);
    return value;
}

}  // namespace

int64_t ALC_CaptureStep(int32_t rate) {
    return int64_t(std::trunc(double(rate) / double(kCaptureRate) * kFractionOne));
}

int32_t ALC_ConvertCapturePacket(const void* packet, int32_t frames, const ALCaptureFormat& format, int16_t* out) {
    if (frames <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(packet);
    if (format.channels == 1 && format.bits == 16) {
        if (frames > kCaptureOutputSamples) return 0;
        std::memcpy(out, bytes, size_t(frames) * sizeof(int16_t));
        return frames;
    }
    const bool mono = format.channels == 1;
    if (format.bits != 32 || (!mono && format.channels != 2)) return -1;
    // A rate that gives no forward step cannot be resampled.
    const int64_t step = ALC_CaptureStep(format.rate);
    if (step < 1) return -1;
    int32_t written = 0;
    for (int64_t position = 0; (position >> kFractionBits) < frames; position += step) {
        if (written == kCaptureOutputSamples) return 0;
        const int64_t frame = position >> kFractionBits;
        const float value = mono ? FloatAt(bytes, frame) * 32767.0f
                                 : (FloatAt(bytes, frame * 2) * 32767.0f + FloatAt(bytes, frame * 2 + 1) * 32767.0f) * 0.5f;
        out[written++] = ToSample(value);
    }
    return written - 1;
}

int32_t ALC_CapturePieceFrames(const ALCaptureFormat& format) {
    if (format.bits < 8 || format.channels < 1 || format.channels > kCapturePacketBytes) return 0;
    const int64_t frameBytes = int64_t(format.bits / 8) * format.channels;
    int64_t frames = kCapturePacketBytes / frameBytes;
    if (format.channels == 1 && format.bits == 16) {
        frames = std::min<int64_t>(frames, kCaptureOutputSamples);
    } else {
        // No more frames than give 2,048 samples at the stream's step.
        const int64_t step = ALC_CaptureStep(format.rate);
        if (step >= 1) frames = std::min(frames, std::max<int64_t>(1, int64_t(kCaptureOutputSamples) * step >> kFractionBits));
    }
    return int32_t(frames);
}
