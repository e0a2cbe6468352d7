// The DSP effects that shape level and texture: CompressorEffect, a peak
// compressor with an attack/release envelope in decibels and no knee;
// BitcrusherEffect, sample-and-hold plus quantisation; and TremoloEffect,
// amplitude modulation by one table-driven LFO per channel.
#pragma once

#include <atomic>
#include <cstdint>

#include "runner/audio/audio_effect.h"

class EnvelopeFollower {
public:
    void Init(int32_t sampleRate, double attack, double release);
    // Recompute a coefficient only when its time changed.
    void SetAttack(double seconds);
    void SetRelease(double seconds);
    // One step towards target: the attack coefficient when rising.
    double Step(double target, double state) const;
    double AttackCoefficient() const { return attackCoefficient_; }
    double ReleaseCoefficient() const { return releaseCoefficient_; }

private:
    double attackCoefficient_ = 0.0;
    int32_t attackRate_ = 0;
    double releaseCoefficient_ = 0.0;
    int32_t releaseRate_ = 0;
    double attack_ = 0.0;
    double release_ = 0.0;
};

class CompressorEffect final : public AudioEffect {
public:
    // values: bypass, ingain, threshold (0.001..1), ratio (1..), attack
    // (0.001..0.1 s), release (0.01..1 s), outgain.
    CompressorEffect(const double* values, const OutputFormat* format);
    // The follower keeps the rate it was made with.
    void Reset(const OutputFormat*) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;
    double GetEnvelope() const { return envelope_; }
    const EnvelopeFollower& Follower() const { return follower_; }

private:
    OnePoleSmoother inputGain_;
    std::atomic<double> threshold_{0.0};
    std::atomic<double> ratio_{0.0};
    std::atomic<double> attack_{0.0};
    std::atomic<double> release_{0.0};
    OnePoleSmoother outputGain_;
    double envelope_ = 0.0;  // decibels above the threshold
    EnvelopeFollower follower_;
};

class BitcrusherEffect final : public AudioEffect {
public:
    // values: bypass, gain, factor (1..100), resolution (2..16 bits), mix.
    explicit BitcrusherEffect(const double* values);
    void Reset(const OutputFormat*) override {}
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;

private:
    OnePoleSmoother gain_;
    Relaxed<int32_t> factor_ = 1;
    Relaxed<int32_t> resolution_ = 2;
    LinearRamp mix_;
    double held_[kEffectChannels] = {};
    int32_t holdCounter_ = 0;
};

// A low-frequency oscillator reading one of five shared 512-entry shape
// tables (falling ramp, rising ramp, sine from its minimum, square,
// triangle) with linear interpolation.
class LFO {
public:
    static constexpr int32_t kShapes = 5;
    static constexpr int32_t kTableSize = 512;
    // Builds the shared tables on the first construction (main thread).
    LFO();
    // The value at the phase, then one step on; 1 when the shape's table
    // could not be made.
    double Sample();
    void SetFrequency(double hertz);
    void SetSampleRate(int32_t rate);
    void SetPhase(double phase, bool withOffset);
    void SetPhaseOffset(double offset);
    void SetShape(double shape);
    double GetPhase() const { return phase_; }
    int32_t GetShape() const { return shape_; }

private:
    Relaxed<int32_t> sampleRate_ = 48000;
    Relaxed<int32_t> shape_ = 0;
    Relaxed<double> frequency_ = 1.0;
    Relaxed<double> phase_ = 0.0;
    Relaxed<double> increment_ = 0.0;
    Relaxed<double> phaseOffset_ = 0.0;
};

class TremoloEffect final : public AudioEffect {
public:
    // values: bypass, rate (0..20 Hz), intensity (0..1), offset (0..1, odd
    // channels), shape (0..4).
    TremoloEffect(const double* values, const OutputFormat* format);
    // The new rate on every LFO, phases re-aligned to LFO 0 plus offsets.
    void Reset(const OutputFormat* format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;
    const LFO& Oscillator(int32_t channel) const { return lfos_[channel]; }

private:
    void SetRate(double value);
    void SetOffset(double value);
    void SetShape(double value);

    OnePoleSmoother intensity_;
    LFO lfos_[kEffectChannels];
};
