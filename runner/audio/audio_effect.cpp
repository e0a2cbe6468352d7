/*
 * Limits effect parameters and applies a gain that is stepped frame by frame. A new gain is
 * clamped and put in the effect's smoother, and Process steps that smoother once per frame and
 * scales all channels of the frame by the same value. LinearRamp is the alternative with a fixed
 * length.
 */
#include "runner/audio/audio_effect.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

namespace {

std::atomic<int32_t> g_nextEffectId{0};

double ClampGain(double value) { return ClampParameter(value, 0.0, DBL_MAX); }

}  // namespace

double ClampParameter(double value, double lo, double hi) {
    // Tested first because std::clamp's comparisons are false for NaN, which would pass through
    // unchanged.
    if (std::isnan(value)) return lo;
    return std::clamp(value, lo, hi);
}

void LinearRamp::Init(float value) {
    target = value;
    current = value;
    increment = 0.0f;
    framesLeft = 0;
}

void LinearRamp::Set(float value) {
    target = value;
    framesLeft = length;
    // From 0 to 1 over 720 frames this is about 0.00139 per step; the step after the last one
    // lands on target exactly, which drops the accumulated rounding error.
    increment = (value - float(current)) / float(length);
}

float LinearRamp::Step() {
    if (framesLeft <= 0) {
        current = float(target);
        increment = 0.0f;
        framesLeft = 0;
    } else {
        framesLeft = framesLeft - 1;
        current = current + increment;
    }
    return current;
}

AudioEffect::AudioEffect() : id_(g_nextEffectId.fetch_add(1)) {}

void AudioEffect::SetBypass(double value) {
    double v = std::min(value, 1.0);
    v = std::max(v, 0.0);
    if (std::isnan(value)) v = 0.0;
    bypass_ = v != 0.0;
}

OnePoleSmoother::OnePoleSmoother() {
    // 2 pi x 200 Hz / 48,000 Hz, rounded to single precision.
    coefficient = std::exp(-double(0.02617993950843811f));
    complement = 1.0 - coefficient;
}

GainEffect::GainEffect() { gain_.Set(1.0); }

GainEffect::GainEffect(const double* values) {
    SetBypass(values[0]);
    gain_.Set(ClampGain(values[1]));
}

void GainEffect::Process(float* samples, int32_t channels, int32_t frames) {
    for (int32_t frame = 0; frame < frames; ++frame) {
        const double gain = gain_.Step();
        // The smoother has already been stepped, so its state advances during bypass too.
        if (IsBypassed()) continue;
        float* at = samples + int64_t(frame) * channels;
        for (int32_t channel = 0; channel < channels; ++channel) at[channel] = float(double(at[channel]) * gain);
    }
}

void GainEffect::UpdateParameters(int32_t parameter, double value) {
    if (parameter == 0) SetBypass(value);
    if (parameter == 1) gain_.Set(ClampGain(value));
}
