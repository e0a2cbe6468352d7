// The DSP effect base: every effect has a process-wide id and a bypass
// switch, processes interleaved float blocks in place and is told when the
// output device changes. GainEffect, the gain stage of every mixer bus, is
// the first of them.
#pragma once

#include <cstdint>

// The output device's rate and channel count as effects see them; 0 and 0
// for a device that is not open.
struct OutputFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class AudioEffect {
public:
    // Takes the next id of the process-wide counter (from 0, never reused).
    AudioEffect();
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The output device was (re)opened with this format.
    virtual void Reset(const OutputFormat* format) = 0;
    // Transforms frames x channels interleaved samples in place. The mixer's
    // thread, under the mixer's lock.
    virtual void Process(float* samples, int32_t channels, int32_t frames) = 0;
    // Parameter number 0 is bypass; numbers a class does not know are ignored.
    virtual void UpdateParameters(int32_t parameter, double value) = 0;

    // Clamps to 0..1 (NaN counts as 0); bypassed when the result is not 0.
    void SetBypass(double value);
    bool IsBypassed() const { return bypass_; }
    int32_t GetId() const { return id_; }

private:
    int32_t id_;
    bool bypass_ = false;
};

// One-pole smoothing of a gain toward its target, one step per frame.
struct OnePoleSmoother {
    OnePoleSmoother();
    // target and current start equal, so a new effect does not glide.
    void Set(double value) { target = current = value; }
    double Step() { return current = complement * target + coefficient * current; }

    double target = 0.0;
    double complement;   // 1 - a
    double coefficient;  // a
    double current = 0.0;
};

class GainEffect final : public AudioEffect {
public:
    // Unit gain, not bypassed: a bus's own gain stage.
    GainEffect();
    // values[0] bypass, values[1] gain (clamped to 0..largest double).
    explicit GainEffect(const double* values);

    void Reset(const OutputFormat*) override {}
    // Every channel of every frame times the smoothed gain (unless bypassed).
    void Process(float* samples, int32_t channels, int32_t frames) override;
    // 0 bypass; 1 gain, at once (target and current).
    void UpdateParameters(int32_t parameter, double value) override;
    double GetGain() const { return gain_.target; }

private:
    OnePoleSmoother gain_;
};
