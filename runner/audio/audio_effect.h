// The DSP effect base: every effect has a process-wide id and a bypass
// switch, processes interleaved float blocks in place and is told when the
// output device changes. GainEffect, the gain stage of every mixer bus, is
// the first of them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// The output device's rate and channel count as effects see them; 0 and 0
// for a device that is not open.
struct OutputFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// A parameter the main thread writes while the mixer's thread reads it: one
// aligned store or load, no ordering (the arithmetic is unchanged).
template <class T>
class Relaxed {
public:
    Relaxed(T value = T()) : value_(value) {}
    Relaxed(const Relaxed& other) : value_(T(other)) {}
    Relaxed& operator=(const Relaxed& other) { return *this = T(other); }
    operator T() const { return value_.load(std::memory_order_relaxed); }
    Relaxed& operator=(T value) {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }

private:
    std::atomic<T> value_;
};

// Effects with per-channel state keep it for this many channels.
constexpr int32_t kEffectChannels = 8;

// value within lo..hi; NaN gives lo.
double ClampParameter(double value, double lo, double hi);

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
    Relaxed<bool> bypass_ = false;
};

// One-pole smoothing of a gain toward its target, one step per frame.
struct OnePoleSmoother {
    OnePoleSmoother();
    // target and current start equal, so a new effect does not glide.
    void Set(double value) { target = current = value; }
    double Step() {
        current = complement * target + coefficient * current;
        return current;
    }

    Relaxed<double> target = 0.0;
    double complement;   // 1 - a
    double coefficient;  // a
    Relaxed<double> current = 0.0;
};

// A parameter that moves linearly to a new value over 720 frames.
struct LinearRamp {
    static constexpr int32_t kLength = 720;
    // target and current equal: no glide.
    void Init(float value);
    // Glides from the current value to value over the ramp's length.
    void Set(float value);
    // One frame; answers the current value.
    float Step();

    Relaxed<float> target = 0.0f;
    Relaxed<float> current = 0.0f;
    Relaxed<float> increment = 0.0f;
    Relaxed<int32_t> framesLeft = 0;
    int32_t length = kLength;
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

// The effect of a type code (0 bitcrusher, 1 delay, 2 gain, 3 high-pass,
// 4 low-pass, 5 reverb, 6 tremolo, 7 peak, 8 high shelf, 9 low shelf,
// 10 equaliser, 11 compressor) made from its parameter values (index 0
// bypass) and the output format; empty for any other code. Main thread.
std::shared_ptr<AudioEffect> AudioEffect_Create(int32_t type, const double* values, const OutputFormat* format);
