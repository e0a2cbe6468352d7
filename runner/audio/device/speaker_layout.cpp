// Speaker layouts of the output formats: the speakers each format pans
// between and their angles, the pan table built from them, the output
// channel order, and the direction index the table is read with.
#include <algorithm>
#include <cassert>
#include <cmath>
#include <span>

#include "runner/audio/device/al_device.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

struct SpeakerAngle {
    SpeakerId id;
    float degrees;  // negative to the left, 0 ahead
};

struct SpeakerLayout {
    ALenum formats[3];
    int32_t channels;
    int32_t pannedCount;
    SpeakerAngle panned[7];  // in angle order
    bool lowFrequency;       // listed after the panned speakers, never panned
    SpeakerId outputOrder[8];
};

constexpr SpeakerLayout kLayouts[] = {
    {{AL_FORMAT_MONO8, AL_FORMAT_MONO16, AL_FORMAT_MONO_FLOAT32},
     1, 1, {{kSpeakerFrontCentre, 0.0f}}, false, {kSpeakerFrontCentre}},
    {{AL_FORMAT_STEREO8, AL_FORMAT_STEREO16, AL_FORMAT_STEREO_FLOAT32},
     2, 2, {{kSpeakerFrontLeft, -90.0f}, {kSpeakerFrontRight, 90.0f}}, false,
     {kSpeakerFrontLeft, kSpeakerFrontRight}},
    {{AL_FORMAT_QUAD8, AL_FORMAT_QUAD16, AL_FORMAT_QUAD32},
     4, 4,
     {{kSpeakerBackLeft, -135.0f}, {kSpeakerFrontLeft, -45.0f}, {kSpeakerFrontRight, 45.0f},
      {kSpeakerBackRight, 135.0f}},
     false, {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerBackLeft, kSpeakerBackRight}},
    {{AL_FORMAT_51CHN8, AL_FORMAT_51CHN16, AL_FORMAT_51CHN32},
     6, 5,
     {{kSpeakerBackLeft, -110.0f}, {kSpeakerFrontLeft, -30.0f}, {kSpeakerFrontCentre, 0.0f},
      {kSpeakerFrontRight, 30.0f}, {kSpeakerBackRight, 110.0f}},
     true,
     {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackLeft,
      kSpeakerBackRight}},
    {{AL_FORMAT_61CHN8, AL_FORMAT_61CHN16, AL_FORMAT_61CHN32},
     7, 6,
     {{kSpeakerSideLeft, -90.0f}, {kSpeakerFrontLeft, -30.0f}, {kSpeakerFrontCentre, 0.0f},
      {kSpeakerFrontRight, 30.0f}, {kSpeakerSideRight, 90.0f}, {kSpeakerBackCentre, 180.0f}},
     true,
     {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackCentre,
      kSpeakerSideLeft, kSpeakerSideRight}},
    {{AL_FORMAT_71CHN8, AL_FORMAT_71CHN16, AL_FORMAT_71CHN32},
     8, 7,
     {{kSpeakerBackLeft, -150.0f}, {kSpeakerSideLeft, -90.0f}, {kSpeakerFrontLeft, -30.0f},
      {kSpeakerFrontCentre, 0.0f}, {kSpeakerFrontRight, 30.0f}, {kSpeakerSideRight, 90.0f},
      {kSpeakerBackRight, 150.0f}},
     true,
     {kSpeakerFrontLeft, kSpeakerFrontRight, kSpeakerFrontCentre, kSpeakerLowFrequency, kSpeakerBackLeft,
      kSpeakerBackRight, kSpeakerSideLeft, kSpeakerSideRight}},
};

const SpeakerLayout* FindLayout(ALenum format) {
    for (const SpeakerLayout& layout : kLayouts)
        if (std::ranges::find(layout.formats, format) != std::end(layout.formats)) return &layout;
    return nullptr;
}

// One row: the two neighbouring speakers around theta share it with
// cos t and sin t, so their combined power stays 1.
void FillPanRow(float* row, float theta, std::span<const SpeakerId> ids, std::span<const float> angles) {
    const size_t count = ids.size();
    if (count == 1) {
        row[ids[0]] = 1.0f;
        return;
    }
    for (size_t i = 0; i + 1 < count; ++i) {
        if (angles[i] <= theta && theta < angles[i + 1]) {
            const float t = (theta - angles[i]) * kHalfPi / (angles[i + 1] - angles[i]);
            row[ids[i]] = std::cos(t);
            row[ids[i + 1]] = std::sin(t);
            return;
        }
    }
    // Between the last speaker and the first, across +-pi.
    const float first = angles[0];
    const float last = angles[count - 1];
    const float t = ((theta < first ? theta + kTwoPi : theta) - last) * kHalfPi / (first + kTwoPi - last);
    row[ids[count - 1]] = std::cos(t);
    row[ids[0]] = std::sin(t);
}

}  // namespace

void ALCdevice_struct::SetChannelOrder() {
    const SpeakerLayout* layout = FindLayout(format);
    if (layout == nullptr || layout->channels <= 2) return;
    std::copy_n(layout->outputOrder, layout->channels, channelMap);
}

float PanRowAngle(int32_t k) {
    assert(k >= 0 && k < kPanRows);
    if (k < 128) return std::atan(float(k) / float(128 - k));
    if (k < 256) return std::atan(float(k - 128) / float(256 - k)) + kHalfPi;
    if (k < 384) return std::atan(float(k - 256) / float(384 - k)) - kPi;
    return std::atan(float(k - 384) / float(512 - k)) - kHalfPi;
}

int32_t PanAngleIndex(float a, float b) {
    const float q = std::fabs(a) + std::fabs(b);
    int32_t e = 0;
    if (q > 0.0f) {
        const float share = std::fabs(b) * 128.0f / q;
        // Only an infinite component gives no share; it counts as ahead.
        if (share >= 0.0f && share <= 128.0f) e = int32_t(double(share) + 0.5);
    }
    int32_t f = a < 0.0f ? 256 - e : e;
    if (b < 0.0f) f = 512 - f;
    return f % kPanRows;
}

const char* ALConfig_GetString(const char* /*key*/, const char* fallback) { return fallback; }

bool ALConfig_GetBool(const char* /*key*/, bool fallback) { return fallback; }

void SetSpeakerLayout(ALCdevice_struct* device) {
    // Asked as a configured layout would be; the lookup answers the defaults,
    // so the built-in angles below always apply.
    ALConfig_GetString("layout", "");
    ALConfig_GetBool("stereodup", false);
    ALConfig_GetBool("scalemix", false);

    for (auto& row : device->panTable) std::fill(std::begin(row), std::end(row), 0.0f);
    const SpeakerLayout* layout = FindLayout(device->format);
    if (layout != nullptr) {
        device->channelCount = layout->channels;
        SpeakerId ids[7];
        float angles[7];
        for (int32_t i = 0; i < layout->pannedCount; ++i) {
            ids[i] = layout->panned[i].id;
            angles[i] = layout->panned[i].degrees * kPi / 180.0f;
            device->channelMap[i] = ids[i];
        }
        if (layout->lowFrequency) device->channelMap[layout->pannedCount] = kSpeakerLowFrequency;
        const std::span<const SpeakerId> idSpan(ids, size_t(layout->pannedCount));
        const std::span<const float> angleSpan(angles, size_t(layout->pannedCount));
        for (int32_t k = 0; k < kPanRows; ++k) FillPanRow(device->panTable[k], PanRowAngle(k), idSpan, angleSpan);
    }
    device->SetChannelOrder();
}
