// The compressor, the bitcrusher and the tremolo.
#include "runner/audio/dynamics_effects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runner/audio/zqal_host.h"

namespace {

// Indexed by shape. BuildShapeTables stores a pointer only after filling its table, so a non-null
// entry is complete.
double* g_shapeTables[LFO::kShapes] = {};
// Stays false after a partial build; the retry then skips the entries that are already filled.
bool g_shapeTablesBuilt = false;

// One cycle of the shape over x from 0 to 1, within 0..1. At x = 0.25 the shapes 0 to 4 give 0.75,
// 0.25, 0.5, 0 and 0.5.
double ShapeValue(int32_t shape, double x) {
    switch (shape) {
        case 0: return 1.0 - x;
        case 1: return x;
        case 2: return (std::sin(2.0 * M_PI * x - M_PI / 2.0) + 1.0) / 2.0;
        case 3: return x < 0.5 ? 0.0 : 1.0;
        default: return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    }
}

// Builds the missing tables in order; stops at the first that cannot be
// allocated, so a later LFO tries again.
void BuildShapeTables() {
    if (g_shapeTablesBuilt) return;
    for (int32_t shape = 0; shape < LFO::kShapes; ++shape) {
        if (g_shapeTables[shape] != nullptr) continue;
        auto* table = static_cast<double*>(ZQAL_Allocator().allocate(LFO::kTableSize * sizeof(double)));
        if (table == nullptr) return;
        for (int32_t i = 0; i < LFO::kTableSize; ++i) table[i] = ShapeValue(shape, double(i) / LFO::kTableSize);
        g_shapeTables[shape] = table;
    }
    g_shapeTablesBuilt = true;
}

// x in [0, 1): the fractional part, plus 1 when negative.
double Wrap(double x) {
    // Infinity and NaN have no usable fractional part, so they restart the cycle at 0. For finite
    // input, 2.25 gives 0.25 and -1.25 gives 0.75.
    if (!std::isfinite(x)) return 0.0;
    x -= std::trunc(x);
    return x < 0.0 ? x + 1.0 : x;
}

}  // namespace

void EnvelopeFollower::Init(int32_t sampleRate, double attack, double release) {
    attackRate_ = releaseRate_ = sampleRate;
    attack_ = attack;
    release_ = release;
    // Share of the distance to the target that is left after one sample. 0.05 s at 48000 Hz is
    // 2400 samples, so k = exp(-1/2400), about 0.99958, and about 37% of a step remains after 0.05
    // s. With rate 0 the exponent is minus infinity and k is 0, so Step lands on its target at
    // once.
    attackCoefficient_ = std::exp(-1.0 / (double(sampleRate) * attack));
    releaseCoefficient_ = std::exp(-1.0 / (double(sampleRate) * release));
}

void EnvelopeFollower::SetAttack(double seconds) {
    // Process calls this for every frame; the comparison spares an exp per frame while the time is
    // unchanged.
    if (seconds == attack_) return;
    attackCoefficient_ = std::exp(-1.0 / (double(attackRate_) * seconds));
    attack_ = seconds;
}

void EnvelopeFollower::SetRelease(double seconds) {
    if (seconds == release_) return;
    releaseCoefficient_ = std::exp(-1.0 / (double(releaseRate_) * seconds));
    release_ = seconds;
}

double EnvelopeFollower::Step(double target, double state) const {
    const double k = target > state ? attackCoefficient_ : releaseCoefficient_;
    // Since k multiplies the remaining distance, a k near 1 moves slowly and a k of 0 returns the
    // target itself.
    return target + (state - target) * k;
}

CompressorEffect::CompressorEffect(const double* values, const OutputFormat* format) {
    outputGain_.Set(0.0);
    // These times only seed the follower. Process hands it the clamped attack and release before
    // the first Step.
    follower_.Init(format != nullptr ? format->sampleRate : 0, 0.05, 0.25);
    SetBypass(values[0]);
    // The lower limit keeps the logarithm in Process finite: 0.001 is -60 dB.
    threshold_.store(ClampParameter(values[2], 0.001, 1.0));
    // A ratio of at least 1 keeps the computed reduction at or below 0 dB, so it never boosts.
    ratio_.store(ClampParameter(values[3], 1.0, DBL_MAX));
    attack_.store(ClampParameter(values[4], 0.001, 0.1));
    release_.store(ClampParameter(values[5], 0.01, 1.0));
    inputGain_.Set(ClampParameter(values[1], 0.0, DBL_MAX));
    outputGain_.Set(ClampParameter(values[6], 0.0, DBL_MAX));
}

void CompressorEffect::Process(float* samples, int32_t channels, int32_t frames) {
    // Channels beyond kEffectChannels pass through untouched, but the full channel count remains
    // the stride between frames.
    const int32_t n = std::min(channels, kEffectChannels);
    double scaled[kEffectChannels];
    for (int32_t frame = 0; frame < frames; ++frame) {
        float* at = samples + int64_t(frame) * channels;
        const double gain = inputGain_.Step();
        double peak = 0.0;
        for (int32_t k = 0; k < n; ++k) {
            scaled[k] = double(at[k]) * gain;
            // One peak over the processed channels drives one envelope, so they all get the same
            // reduction and keep their balance.
            peak = std::max(peak, std::fabs(scaled[k]));
        }
        // Peak 0.5 against threshold 0.125 is about 12 dB over. Silence makes the first logarithm
        // minus infinity, which the next line turns into a target of 0.
        const double over = 20.0 * std::log10(peak) - 20.0 * std::log10(threshold_.load());
        const double target = over > 0.0 ? over : 0.0;
        // UpdateParameters only stores the new times; the coefficients follow here, between two
        // steps of the envelope.
        follower_.SetAttack(attack_.load());
        follower_.SetRelease(release_.load());
        envelope_ = follower_.Step(target, envelope_);
        // Leaving only now keeps the input gain and the envelope running during bypass, so the
        // reduction fits the signal when bypass ends. The output gain does not step meanwhile.
        if (IsBypassed()) continue;
        // Turns the excess into a gain: 12 dB over at ratio 4 should come out 3 dB over, so the
        // change is 3 - 12 = -9 dB, a factor of about 0.35.
        const double reduction = std::pow(10.0, (envelope_ / ratio_.load() - envelope_) / 20.0);
        const double out = outputGain_.Step();
        for (int32_t k = 0; k < n; ++k) at[k] = float(scaled[k] * reduction * out);
    }
}

void CompressorEffect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        case 0: SetBypass(value); break;
        // Writes just the target, leaving the approach to the per-frame Step; the constructor uses
        // Set instead.
        case 1: inputGain_.target = ClampParameter(value, 0.0, DBL_MAX); break;
        case 2: threshold_.exchange(ClampParameter(value, 0.001, 1.0)); break;
        case 3: ratio_.exchange(ClampParameter(value, 1.0, DBL_MAX)); break;
        case 4: attack_.exchange(ClampParameter(value, 0.001, 0.1)); break;
        case 5: release_.exchange(ClampParameter(value, 0.01, 1.0)); break;
        case 6: outputGain_.target = ClampParameter(value, 0.0, DBL_MAX); break;
        default: break;
    }
}

BitcrusherEffect::BitcrusherEffect(const double* values) {
    SetBypass(values[0]);
    gain_.Set(ClampParameter(values[1], 0.0, DBL_MAX));
    // At least 1, because Process takes the hold counter modulo this value. The cast drops
    // fractions: 3.9 holds for 3 frames.
    factor_ = int32_t(ClampParameter(values[2], 1.0, 100.0));
    resolution_ = int32_t(ClampParameter(values[3], 2.0, 16.0));
    mix_.Init(float(ClampParameter(values[4], 0.0, 1.0)));
}

void BitcrusherEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t n = std::min(channels, kEffectChannels);
    for (int32_t frame = 0; frame < frames; ++frame) {
        float* at = samples + int64_t(frame) * channels;
        const double gain = gain_.Step();
        const float mix = mix_.Step();
        // Number of steps on the negative side: 8 bits give 128, with 127 for positive values, as
        // in signed integers.
        const double c = std::ldexp(1.0, resolution_ - 1);
        for (int32_t k = 0; k < n; ++k) {
            const float x = at[k];
            // Takes a new input only when the counter is 0 and repeats it until the next one.
            // Clamping first keeps the quantised value within -1..1.
            if (holdCounter_ == 0) held_[k] = std::clamp(double(x) * gain, -1.0, 1.0);
            if (IsBypassed()) continue;
            const double q = held_[k] > 0.0 ? c - 1.0 : c;
            // Repeating this on a held value changes nothing while the resolution stays the same.
            // At 8 bits 0.5 becomes round(63.5) / 127 = 64/127, about 0.504.
            held_[k] = std::round(held_[k] * q) / q;
            // The dry part is the input before the gain; the gain affects only the crushed part.
            at[k] = float(double(mix) * held_[k] + double(float((1.0f - mix) * x)));
        }
        // Advances once per frame, outside the channel loop, so all channels capture on the same
        // frame. It also runs during bypass. With factor 4 it goes 0, 1, 2, 3, 0.
        holdCounter_ = (holdCounter_ + 1) % factor_;
    }
}

void BitcrusherEffect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        case 0: SetBypass(value); break;
        case 1: gain_.target = ClampParameter(value, 0.0, DBL_MAX); break;
        case 2: factor_ = int32_t(ClampParameter(value, 1.0, 100.0)); break;
        case 3: resolution_ = int32_t(ClampParameter(value, 2.0, 16.0)); break;
        case 4: mix_.Set(float(ClampParameter(value, 0.0, 1.0))); break;
        default: break;
    }
}

LFO::LFO() { BuildShapeTables(); }

double LFO::Sample() {
    const double* table = g_shapeTables[shape_];
    // Returns before the phase moves, so the oscillator stands still as long as its table is
    // missing.
    if (table == nullptr) return 1.0;
    const double scaled = double(phase_) * kTableSize;
    // Keeps the index inside the table. A phase of exactly 1.0 would give 512; clamped to 511 with
    // fraction 1, it reads table[0].
    const int32_t i = std::clamp(int32_t(scaled), 0, kTableSize - 1);
    const double fraction = scaled - double(i);
    const double lo = table[i];
    // The last entry blends into the first, which closes the cycle without reading past the end.
    const double hi = table[(i + 1) % kTableSize];
    double next = phase_ + increment_;
    // Subtracting the floor keeps the overshoot, where a reset to 0 would shorten the cycle a
    // little each time.
    if (next >= 1.0) next -= std::floor(next);
    phase_ = std::isfinite(next) ? next : 0.0;
    return lo + (hi - lo) * fraction;
}

void LFO::SetFrequency(double hertz) {
    frequency_ = ClampParameter(hertz, 0.0, 20.0);
    // Recomputes the increment, which depends on both frequency and rate. 5 Hz at 48000 Hz is
    // about 0.000104 per sample, or 9600 samples a cycle.
    SetSampleRate(sampleRate_);
}

void LFO::SetSampleRate(int32_t rate) {
    sampleRate_ = rate;
    // A device that is not open has rate 0: the oscillator stands still.
    increment_ = rate > 0 ? frequency_ / double(rate) : 0.0;
}

void LFO::SetPhase(double phase, bool withOffset) {
    if (withOffset) phase += phaseOffset_;
    phase_ = Wrap(phase);
}

void LFO::SetPhaseOffset(double offset) {
    // Shifts the running phase by the change in offset only, so setting the same offset again has
    // no effect. Phase 0.9 with the offset going from 0 to 0.25 wraps to 0.15.
    const double moved = phase_ + (offset - phaseOffset_);
    phaseOffset_ = offset;
    phase_ = Wrap(moved);
}

void LFO::SetShape(double shape) { shape_ = int32_t(ClampParameter(shape, 0.0, kShapes - 1)); }

TremoloEffect::TremoloEffect(const double* values, const OutputFormat* format) {
    intensity_.Set(0.0);
    const int32_t rate = format != nullptr ? format->sampleRate : 0;
    for (LFO& lfo : lfos_) lfo.SetSampleRate(rate);
    for (LFO& lfo : lfos_) lfo.SetPhase(lfos_[0].GetPhase(), true);
    SetBypass(values[0]);
    SetRate(values[1]);
    SetOffset(values[3]);
    SetShape(values[4]);
    intensity_.Set(ClampParameter(values[2], 0.0, 1.0));
}

void TremoloEffect::SetRate(double value) {
    for (LFO& lfo : lfos_) lfo.SetFrequency(ClampParameter(value, 0.0, 20.0));
}

void TremoloEffect::SetOffset(double value) {
    // Even channels keep offset 0, which lets LFO 0 serve as the phase reference. In stereo, 0.5
    // puts the second channel half a cycle from the first.
    for (int32_t k = 1; k < kEffectChannels; k += 2) lfos_[k].SetPhaseOffset(ClampParameter(value, 0.0, 1.0));
}

void TremoloEffect::SetShape(double value) {
    for (LFO& lfo : lfos_) lfo.SetShape(value);
}

void TremoloEffect::Reset(const OutputFormat* format) {
    for (LFO& lfo : lfos_) lfo.SetSampleRate(format != nullptr ? format->sampleRate : 0);
    // Process advances only the oscillators of channels in use, so the others can lag behind;
    // starting all from one phase lines them up again.
    const double lead = lfos_[0].GetPhase();
    for (LFO& lfo : lfos_) lfo.SetPhase(lead, true);
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames) {
    const int32_t n = std::min(channels, kEffectChannels);
    for (int32_t frame = 0; frame < frames; ++frame) {
        float* at = samples + int64_t(frame) * channels;
        const double intensity = intensity_.Step();
        for (int32_t k = 0; k < n; ++k) {
            // Sampled before the bypass test, so the modulation keeps its place in the cycle
            // during bypass.
            const double level = lfos_[k].Sample();
            if (IsBypassed()) continue;
            const float x = at[k];
            // Equals x * (1 - intensity * (1 - level)): at intensity 0.5 the gain swings between
            // 0.5 and 1. A level of 1 leaves the sample practically as it was.
            at[k] = float(double(float((1.0 - intensity) * x)) + double(x) * level * intensity);
        }
    }
}

void TremoloEffect::UpdateParameters(int32_t parameter, double value) {
    switch (parameter) {
        case 0: SetBypass(value); break;
        case 1: SetRate(value); break;
        case 2: intensity_.target = ClampParameter(value, 0.0, 1.0); break;
        case 3: SetOffset(value); break;
        case 4: SetShape(value); break;
        default: break;
    }
}
