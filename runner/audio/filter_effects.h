// The filter family of DSP effects: the five cookbook biquads (high-pass,
// low-pass, peak, high shelf, low shelf; direct form I, double coefficients
// over float memory, running while bypassed) and the equaliser that runs up
// to eight of them as bands.
#pragma once

#include <array>
#include <memory>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/audio_effect.h"

class BiquadEffect : public AudioEffect {
public:
    enum class Kind { HighPass, LowPass, Peak, HighShelf, LowShelf };

    // Recomputes the coefficients for the format's rate; the frequency is
    // not clamped again and the memory is kept.
    void Reset(const OutputFormat* format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    // 0 bypass, 1 frequency (10 .. 0.45 x rate), 2 q (1 .. 100), 3 gain
    // (peak and shelves: linear, at least 0.000001).
    void UpdateParameters(int32_t parameter, double value) override;

    double GetFrequency() const { return frequency_; }
    int32_t GetSampleRate() const { return sampleRate_; }
    // b0, b1, b2, a1, a2, divided by a0.
    std::array<double, 5> GetCoefficients() const { return {b0_, b1_, b2_, a1_, a2_}; }

protected:
    BiquadEffect(Kind kind, const double* values, const OutputFormat* format);

private:
    void Recompute();
    double ClampFrequency(double value) const;

    Kind kind_;
    int32_t sampleRate_;
    double frequency_;
    double q_;
    double gain_ = 1.0;
    Relaxed<double> b0_, b1_, b2_, a1_, a2_;
    float x1_[kEffectChannels] = {};
    float x2_[kEffectChannels] = {};
    float y1_[kEffectChannels] = {};
    float y2_[kEffectChannels] = {};
};

class HPF2Effect final : public BiquadEffect {
public:
    HPF2Effect(const double* values, const OutputFormat* format) : BiquadEffect(Kind::HighPass, values, format) {}
};
class LPF2Effect final : public BiquadEffect {
public:
    LPF2Effect(const double* values, const OutputFormat* format) : BiquadEffect(Kind::LowPass, values, format) {}
};
class PeakEQEffect final : public BiquadEffect {
public:
    PeakEQEffect(const double* values, const OutputFormat* format) : BiquadEffect(Kind::Peak, values, format) {}
};
class HiShelfEffect final : public BiquadEffect {
public:
    HiShelfEffect(const double* values, const OutputFormat* format)
        : BiquadEffect(Kind::HighShelf, values, format) {}
};
class LoShelfEffect final : public BiquadEffect {
public:
    LoShelfEffect(const double* values, const OutputFormat* format) : BiquadEffect(Kind::LowShelf, values, format) {}
};

// Bands in order locut, loshelf, eq1..eq4, hishelf, hicut, held weakly: a
// band destroyed elsewhere is skipped. Bypassed, it writes its input back
// although the bands ran.
class EQEffect final : public AudioEffect {
public:
    static constexpr int32_t kBands = 8;
    explicit EQEffect(const double* values);

    void Reset(const OutputFormat*) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;
    // Before the equaliser is put in a bus slot. Main thread.
    void SetBand(int32_t index, const std::shared_ptr<AudioEffect>& band);

private:
    std::array<std::weak_ptr<AudioEffect>, kBands> bands_;
    AudioBuffer dry_;
};
