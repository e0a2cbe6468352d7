// The DSP effects with long sample memories: DelayEffect, an interpolated
// echo of up to five seconds with feedback, over its DelayLine; and
// Reverb1Effect, eight parallel combs into four all-passes per channel on
// the classic Freeverb tunings. Both size their memories from the output
// format and process only the channels both the block and that format have.
#pragma once

#include <cstdint>

#include "runner/audio/audio_buffer.h"
#include "runner/audio/audio_effect.h"

// Samples per channel and a write position per channel (host allocator).
class DelayLine : public AudioBuffer {
public:
    ~DelayLine() override;
    // Positions are kept unless more channels than before are needed (then
    // all start at 0); the samples are cleared.
    void Resize(int32_t channels, int32_t frames) override;
    int32_t& Position(int32_t channel) { return positions_[channel]; }
    float* Samples() { return data_; }

private:
    int32_t* positions_ = nullptr;
    int32_t positionCapacity_ = 0;
};

class DelayEffect final : public AudioEffect {
public:
    // values: bypass, time (0..5 s), feedback (0..1), mix (0..1).
    DelayEffect(const double* values, const OutputFormat* format);

    // The line is resized for the format and cleared; the ramps stay.
    void Reset(const OutputFormat* format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;
    const DelayLine& Line() const { return line_; }

private:
    void SizeLine(const OutputFormat* format);

    LinearRamp time_;
    LinearRamp feedback_;
    LinearRamp mix_;
    DelayLine line_;
    int32_t sampleRate_ = 0;
};

struct ReverbComb {
    float* buffer = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    Relaxed<float> damp1 = 0.0f;
    Relaxed<float> damp2 = 0.0f;
    Relaxed<float> feedback = 0.0f;
    float filterStore = 0.0f;
};

struct ReverbAllPass {
    float* buffer = nullptr;
    int32_t size = 0;
    int32_t index = 0;
    float feedback = 0.0f;
};

class Reverb1Effect final : public AudioEffect {
public:
    static constexpr int32_t kCombs = 8;
    static constexpr int32_t kAllPasses = 4;

    // values: bypass, size (0..1), damp (0..1), mix (0..1).
    Reverb1Effect(const double* values, const OutputFormat* format);
    ~Reverb1Effect() override;

    // Rebuilds only what the format needs: every filter on a new rate, the
    // added channels, none when rate and channels are unchanged.
    void Reset(const OutputFormat* format) override;
    void Process(float* samples, int32_t channels, int32_t frames) override;
    void UpdateParameters(int32_t parameter, double value) override;

    const ReverbComb& Comb(int32_t channel, int32_t i) const { return combs_[channel * kCombs + i]; }
    const ReverbAllPass& AllPass(int32_t channel, int32_t i) const { return allPasses_[channel * kAllPasses + i]; }
    int32_t GetChannels() const { return channels_; }

private:
    void SetRoomSize(double value);
    void SetDamp(double value);
    void TuneCombs(int32_t channel);
    void BuildChannel(int32_t channel, int32_t rate);
    void FreeChannel(int32_t channel);

    ReverbComb combs_[kEffectChannels * kCombs];
    ReverbAllPass allPasses_[kEffectChannels * kAllPasses];
    LinearRamp mix_;
    Relaxed<float> roomSize_ = 0.0f;
    Relaxed<float> damp_ = 0.0f;
    int32_t sampleRate_ = 0;
    int32_t channels_ = 0;
};
