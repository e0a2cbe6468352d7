// The synthesiser: layers of oscillators and noise with their frequency
// paths, envelopes and filters, and the effect chain of a recipe (echo,
// soft clip, fade-out, the loop's cross-fade, the -1 dBFS peak).
#include "tools/databuild/databuild_synth.h"

#include <algorithm>
#include <cmath>

namespace databuild {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The band-limiting correction of a step at phase 0 (polyBLEP).
double Blep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// The envelope's level t seconds into the layer, its release starting at gate.
double Envelope(const SynthLayer& layer, double t, double gate) {
    const auto held = [&](double at) {
        if (at < layer.attack) return std::pow(at / layer.attack, layer.curve);
        at -= layer.attack;
        if (at < layer.decay)
            return layer.sustain + (1.0 - layer.sustain) * std::pow(1.0 - at / layer.decay, layer.curve);
        return layer.sustain;
    };
    if (t < gate) return held(t);
    const double level = held(std::max(gate, 0.0));
    if (layer.release <= 0.0) return 0.0;
    const double u = (t - gate) / layer.release;
    return u >= 1.0 ? 0.0 : level * std::pow(1.0 - u, layer.curve);
}

// A state-variable filter (trapezoidal integration: stable at any cutoff).
struct Svf {
    double ic1 = 0.0, ic2 = 0.0;
    double Run(double x, double cutoff, double resonance, bool high) {
        const double g = std::tan(kPi * std::min(cutoff, 0.45 * kSynthRate) / kSynthRate);
        const double k = 1.0 / resonance;
        const double a1 = 1.0 / (1.0 + g * (g + k));
        const double a2 = g * a1, a3 = g * a2;
        const double v3 = x - ic2;
        const double v1 = a1 * ic1 + a2 * v3;
        const double v2 = ic2 + a2 * ic1 + a3 * v3;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        return high ? x - k * v1 - v2 : v2;
    }
};

double Sweep(double from, double to, double u, bool exponential) {
    return exponential ? from * std::pow(to / from, u) : from + (to - from) * u;
}

void Echo(const EffectRecipe& r, std::vector<float>* samples) {
    const size_t delay = std::max<size_t>(1, size_t(std::lround(r.echoDelay * kSynthRate)));
    std::vector<double> line(samples->size(), 0.0);
    for (size_t n = delay; n < samples->size(); ++n) {
        line[n] = (*samples)[n - delay] + r.echoFeedback * line[n - delay];
        (*samples)[n] += float(r.echoMix * line[n]);
    }
}

}  // namespace

void RenderLayer(const SynthLayer& layer, double pitch, double gateSeconds, SeededRandom& random, float* out,
                 size_t frames) {
    const double span = double(frames) / kSynthRate;
    double phase = 0.0, brown = 0.0;
    double stepRatio = 1.0;
    size_t step = size_t(-1);
    Svf filter;
    for (size_t n = 0; n < frames; ++n) {
        const double t = double(n) / kSynthRate;
        const double u = span > 0.0 ? t / span : 0.0;
        double f = Sweep(layer.freqStart, layer.freqEnd, u, layer.exponential) * pitch;
        if (!layer.steps.empty()) {
            const size_t k = size_t(t / layer.stepTime) % layer.steps.size();
            if (k != step) {
                step = k;
                stepRatio = std::exp2(layer.steps[k] / 12.0);
            }
            f *= stepRatio;
        }
        if (layer.vibratoDepth > 0.0)
            f *= std::exp2(layer.vibratoDepth / 12.0 * std::sin(2.0 * kPi * layer.vibratoRate * t));
        const double dt = std::min(f / kSynthRate, 0.5);
        double v = 0.0;
        switch (layer.wave) {
            case Waveform::Sine:
                v = std::sin(2.0 * kPi * phase);
                break;
            case Waveform::Triangle:
                v = 4.0 * std::fabs(phase - 0.5) - 1.0;
                break;
            case Waveform::Saw:
                v = 2.0 * phase - 1.0 - Blep(phase, dt);
                break;
            case Waveform::Square: {
                v = phase < layer.duty ? 1.0 : -1.0;
                v += Blep(phase, dt);
                double fall = phase + 1.0 - layer.duty;
                fall -= std::floor(fall);
                v -= Blep(fall, dt);
                break;
            }
            case Waveform::WhiteNoise:
                v = double(int32_t(random.Next())) / 2147483648.0;
                break;
            case Waveform::BrownNoise:
                brown = 0.995 * brown + 0.1 * double(int32_t(random.Next())) / 2147483648.0;
                v = brown;
                break;
        }
        phase += dt;
        phase -= std::floor(phase);
        if (layer.filter != FilterKind::None) {
            const double cutoff = Sweep(layer.cutoffStart, layer.cutoffEnd, u, true);
            v = filter.Run(v, cutoff, layer.resonance, layer.filter == FilterKind::HighPass);
        }
        out[n] += float(layer.gain * Envelope(layer, t, gateSeconds) * v);
    }
}

std::vector<float> RenderEffect(const EffectRecipe& r) {
    const size_t total = size_t(std::lround(r.length * kSynthRate));
    const size_t extra = size_t(std::lround(r.loopFade * kSynthRate));
    std::vector<float> samples(total + extra, 0.0f);
    SeededRandom random(r.seed);
    for (const SynthLayer& layer : r.layers) {
        const size_t offset = std::min(samples.size(), size_t(std::lround(layer.start * kSynthRate)));
        // A looped sound's layers hold on through the run past its end.
        const size_t held = (r.loopFade > 0.0 ? samples.size() : total) - std::min(offset, total);
        const double gate = double(held) / kSynthRate - layer.release;
        RenderLayer(layer, 1.0, gate, random, samples.data() + offset, samples.size() - offset);
    }
    if (r.echoMix > 0.0) Echo(r, &samples);
    if (r.clipDrive > 0.0) {
        const double scale = 1.0 / std::tanh(r.clipDrive);
        for (float& s : samples) s = float(std::tanh(r.clipDrive * s) * scale);
    }
    const size_t fade = std::min(total, size_t(std::lround(r.fade * kSynthRate)));
    for (size_t i = 0; i < fade; ++i) samples[total - 1 - i] *= float(double(i) / double(fade));
    // The run past the end fades into the start, so the last sample leads
    // straight into the first. The sine and cosine gains keep the power of
    // unrelated sound (noise) steady; a steady tone's run matches its start,
    // and the same gains would swell it by up to 3 dB, so the mix is divided
    // by the power the two runs' correlation adds.
    double both = 0.0, early = 0.0, late = 0.0;
    for (size_t i = 0; i < extra; ++i) {
        both += double(samples[i]) * samples[total + i];
        early += double(samples[i]) * samples[i];
        late += double(samples[total + i]) * samples[total + i];
    }
    const double correlation = early > 0.0 && late > 0.0 ? std::clamp(both / std::sqrt(early * late), 0.0, 1.0) : 0.0;
    for (size_t i = 0; i < extra; ++i) {
        const double w = (double(i) + 0.5) / double(extra) * kPi / 2.0;
        const double power = 1.0 + correlation * std::sin(2.0 * w);
        samples[i] = float((samples[i] * std::sin(w) + samples[total + i] * std::cos(w)) / std::sqrt(power));
    }
    samples.resize(total);
    NormalisePeak(&samples);
    return samples;
}

void NormalisePeak(std::vector<float>* samples) {
    double peak = 0.0;
    for (float s : *samples) peak = std::max(peak, double(std::fabs(s)));
    if (peak <= 0.0) return;
    const double scale = kSynthPeak / peak;
    for (float& s : *samples) s = float(s * scale);
}

std::vector<int16_t> ToPcm16(const std::vector<float>& samples) {
    std::vector<int16_t> out(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = int16_t(std::lround(std::clamp(double(samples[i]), -1.0, 1.0) * 32767.0));
    return out;
}

}  // namespace databuild
