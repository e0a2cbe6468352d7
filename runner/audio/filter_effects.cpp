// The biquad filters and the equaliser.
#include "runner/audio/filter_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// 2 pi rounded to single precision.
constexpr double kTwoPi = 6.2831854820251465;

}  // namespace

BiquadEffect::BiquadEffect(Kind kind, const double* values, const OutputFormat* format)
    : kind_(kind), sampleRate_(format != nullptr ? format->sampleRate : 0) {
    // ClampFrequency reads sampleRate_, which the initialiser list has already set; Recompute
    // comes last because it needs every parameter.
    SetBypass(values[0]);
    frequency_ = ClampFrequency(values[1]);
    q_ = ClampParameter(values[2], 1.0, 100.0);
    // Only these kinds read values[3]; for the two pass filters gain_ stays 1.
    if (kind_ == Kind::Peak || kind_ == Kind::HighShelf || kind_ == Kind::LowShelf)
        gain_ = ClampParameter(values[3], 0.000001, DBL_MAX);
    Recompute();
}

double BiquadEffect::ClampFrequency(double value) const {
    // A NaN would pass through the min and max below and spoil the coefficients.
    if (std::isnan(value)) return 10.0;
    // The lower limit is applied last and so wins: with rate 0 the upper limit is 0 and the result
    // is 10. At 48000 Hz the upper limit is 21600.
    return std::max(std::min(value, 0.45 * sampleRate_), 10.0);
}

void BiquadEffect::Recompute() {
    // The frequency as an angle per sample: 1000 Hz at 48000 Hz is about 0.131 radians.
    const double w0 = frequency_ * kTwoPi / double(sampleRate_);
    const double alpha = std::sin(w0) / (2.0 * q_);
    const double c = std::cos(w0);
    // The square root, because A acts once in the numerator and once in the denominator. A linear
    // gain of 4 gives A = 2, and the peak's centre comes out at 2 * 2 = 4.
    const double A = std::sqrt(gain_);
    const double rootA = 2.0 * std::sqrt(A) * alpha;
    double b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (kind_) {
        case Kind::LowPass:
            b0 = (1.0 - c) / 2.0, b1 = 1.0 - c, b2 = (1.0 - c) / 2.0;
            a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
            break;
        case Kind::HighPass:
            b0 = (1.0 + c) / 2.0, b1 = -(1.0 + c), b2 = (1.0 + c) / 2.0;
            a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
            break;
        case Kind::Peak:
            b0 = 1.0 + alpha * A, b1 = -2.0 * c, b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A, a1 = -2.0 * c, a2 = 1.0 - alpha / A;
            break;
        case Kind::LowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + rootA), b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - rootA);
            a0 = (A + 1) + (A - 1) * c + rootA, a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - rootA;
            break;
        case Kind::HighShelf:
            b0 = A * ((A + 1) + (A - 1) * c + rootA), b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - rootA);
            a0 = (A + 1) - (A - 1) * c + rootA, a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - rootA;
            break;
    }
    // Dividing by a0 here saves Process a division for each sample.
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = a1 / a0;
    a2_ = a2 / a0;
}

void BiquadEffect::Reset(const OutputFormat* format) {
    sampleRate_ = format != nullptr ? format->sampleRate : 0;
    Recompute();
}

void BiquadEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t n = std::min(channels, kEffectChannels);
    // Read once, so a bypass change takes effect from the next call and not in the middle of a
    // buffer.
    const bool bypassed = IsBypassed();
    for (int32_t frame = 0; frame < frames; ++frame) {
        float* at = samples + int64_t(frame) * channels;
        for (int32_t k = 0; k < n; ++k) {
            const float x = at[k];
            const double y = b0_ * x + b1_ * x1_[k] + b2_ * x2_[k] - a1_ * y1_[k] - a2_ * y2_[k];
            // The older values move back before the newer ones are overwritten; in the other order
            // both delays would hold the same sample. This also runs during bypass, so the filter
            // resumes with current history.
            x2_[k] = x1_[k];
            y2_[k] = y1_[k];
            x1_[k] = x;
            y1_[k] = float(y);
            if (!bypassed) at[k] = float(y);
        }
    }
}

void BiquadEffect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        // Bypass does not enter the coefficients, so it returns without the Recompute that the
        // other accepted parameters need.
        case 0: SetBypass(value); return;
        case 1: frequency_ = ClampFrequency(value); break;
        case 2: q_ = ClampParameter(value, 1.0, 100.0); break;
        case 3:
            if (kind_ != Kind::Peak && kind_ != Kind::HighShelf && kind_ != Kind::LowShelf) return;
            gain_ = ClampParameter(value, 0.000001, DBL_MAX);
            break;
        default: return;
    }
    Recompute();
}

EQEffect::EQEffect(const double* values) { SetBypass(values[0]); }

void EQEffect::SetBand(int32_t index, const std::shared_ptr<AudioEffect>& band) {
    if (index < 0 || index >= kBands) return;
    bands_[size_t(index)] = band;
}

void EQEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t n = std::min(channels, kEffectChannels);
    // Holds just the processed channels, packed n to a frame, which is why the copies index the
    // two buffers differently. The copy has to come before the bands, as they overwrite samples in
    // place.
    dry_.Resize(n, frames);
    float* dry = dry_.GetData();
    for (int32_t frame = 0; frame < frames; ++frame)
        for (int32_t k = 0; k < n; ++k) dry[int64_t(frame) * n + k] = samples[int64_t(frame) * channels + k];
    for (const std::weak_ptr<AudioEffect>& slot : bands_)
        if (std::shared_ptr<AudioEffect> band = slot.lock()) band->Process(samples, n, frames);
    // The bands have run by now either way, so their filter memory stays current while the
    // equaliser is bypassed.
    if (!IsBypassed()) return;
    for (int32_t frame = 0; frame < frames; ++frame)
        for (int32_t k = 0; k < n; ++k) samples[int64_t(frame) * channels + k] = dry[int64_t(frame) * n + k];
}

void EQEffect::UpdateParameters(int32_t parameter, double value) {
    // Only bypass belongs to the equaliser; the bands take their settings through their own
    // UpdateParameters.
    if (parameter == 0) SetBypass(value);
}
