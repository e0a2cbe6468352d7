// The channel mix: a source's rendered frames added into a bus buffer with
// each output channel's gain ramped over the period, and the routing of a
// stereo source's two channels onto the device's speakers.
#include <algorithm>
#include <cmath>

#include "runner/audio/device/al_mix.h"

namespace {

constexpr float kHalfPower = 0.70710677f;
// A gain step below one part in 2^23 per frame is no ramp.
constexpr float kSmallestRampStep = 0.00000011920929f;

// The share of a stereo source's left channel (right when mirrored) that
// the speaker gets, by the device's channel count.
float StereoShare(int32_t outputChannels, int32_t speaker, bool right) {
    const int32_t front = right ? kSpeakerFrontRight : kSpeakerFrontLeft;
    const int32_t back = right ? kSpeakerBackRight : kSpeakerBackLeft;
    const int32_t side = right ? kSpeakerSideRight : kSpeakerSideLeft;
    switch (outputChannels) {
        case 1: return kHalfPower;
        case 2: return speaker == front ? 1.0f : 0.0f;
        case 4: return speaker == front || speaker == back ? 1.0f : 0.0f;
        case 6:
            if (speaker == front || speaker == back) return 1.0f;
            return speaker == kSpeakerFrontCentre ? kHalfPower : 0.0f;
        case 7:
            if (speaker == front || speaker == back) return 1.0f;
            return speaker == kSpeakerFrontCentre || speaker == kSpeakerBackCentre ? kHalfPower : 0.0f;
        case 8:
            if (speaker == front || speaker == back) return 1.0f;
            if (speaker == kSpeakerFrontCentre) return kHalfPower;
            return speaker == side ? 0.5f : 0.0f;
        default: return 0.0f;
    }
}

}  // namespace

float StereoRouting(const ALCdevice_struct* device, int32_t sourceChannels, int32_t outputChannels,
                    int32_t sourceChannel, int32_t outputChannel) {
    if (sourceChannels == 1) return 1.0f;
    if (sourceChannels != 2 || outputChannel < 0 || outputChannel >= kSpeakerCount) return 0.0f;
    return StereoShare(outputChannels, device->channelMap[outputChannel], sourceChannel == 1);
}

void MixIntoOutput(const ALCdevice_struct* device, int32_t sourceChannels, const float* input,
                   int32_t outputChannels, float* output, const SourceMixParams& previous,
                   const SourceMixParams& next, int32_t rampLength, int32_t firstFrame, int32_t frameCount) {
    const size_t a = size_t(std::max(sourceChannels, 0));
    const size_t b = size_t(std::max(outputChannels, 0));
    const size_t gains = std::min(b, size_t(kSpeakerCount));
    const size_t frames = size_t(std::max(frameCount, 0));
    float* target = output + size_t(std::max(firstFrame, 0)) * b;
    for (size_t j = 0; j < a; ++j) {
        for (size_t k = 0; k < gains; ++k) {
            const float f = StereoRouting(device, sourceChannels, outputChannels, int32_t(j), int32_t(k));
            const float g0 = f * previous.gain[k];
            const float g1 = f * next.gain[k];
            const float delta = rampLength >= 1 ? (g1 - g0) / float(rampLength) : 0.0f;
            size_t n = 0;
            if (std::fabs(delta) > kSmallestRampStep) {
                const size_t ramped = std::min(size_t(rampLength), frames);
                for (; n < ramped; ++n) target[n * b + k] += (g0 + float(n) * delta) * input[n * a + j];
                for (; n < frames; ++n) target[n * b + k] += g1 * input[n * a + j];
            } else {
                for (; n < frames; ++n) target[n * b + k] += g0 * input[n * a + j];
            }
        }
    }
}
