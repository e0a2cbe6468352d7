// The sequencer: a track's notes played through its instruments' patches,
// panned into stereo, a small reverb, the song rendered twice with the
// second pass kept so that it loops without a seam.
#include "tools/databuild/databuild_music.h"

#include <algorithm>
#include <cmath>

namespace databuild {

namespace {

// Walks the pattern order twice on one running tick clock, renders each note as a mono voice and
// adds it into a shared stereo mix. Positions stay integer ticks until FrameAt turns them into
// frames, so channels keep to one grid. The reverb runs over both passes before the second is cut
// out and normalised, so the kept half already holds the first pass's tails. Pattern, instrument
// and drum numbers index straight into their tables, so the recipe must hold valid ones.
constexpr double kPi = 3.14159265358979323846;

// With no sustain or release, a hit is over after attack plus decay, which must fit the kit
// entry's length: the kick needs 0.001 + 0.22 = 0.221 of its 0.25 seconds.
SynthLayer HitLayer(Waveform wave, double f0, double f1, double decay, double gain) {
    SynthLayer layer;
    layer.wave = wave;
    layer.freqStart = f0;
    layer.freqEnd = f1;
    layer.exponential = true;
    layer.attack = 0.001;
    layer.decay = decay;
    layer.sustain = 0.0;
    layer.release = 0.0;
    layer.curve = 2.0;
    layer.gain = gain;
    return layer;
}

SynthLayer Filtered(SynthLayer layer, FilterKind kind, double cutoff) {
    layer.filter = kind;
    layer.cutoffStart = layer.cutoffEnd = cutoff;
    return layer;
}

struct DrumKit {
    const char* name;
    double seconds;
    std::vector<SynthLayer> layers;
};

// A drum note's key is a position in this table, as DrumHit returns it. The table is static, so
// pointers to its layers stay valid while a hit renders. No entry may outlast kMaxHitSeconds.
const std::vector<DrumKit>& Kit() {
    static const std::vector<DrumKit> kit = {
        {"kick", 0.25, {HitLayer(Waveform::Sine, 160, 45, 0.22, 1.0)}},
        {"snare", 0.2,
         {HitLayer(Waveform::Triangle, 220, 160, 0.08, 0.5),
          Filtered(HitLayer(Waveform::WhiteNoise, 1, 1, 0.16, 0.7), FilterKind::HighPass, 1500)}},
        {"hat", 0.06, {Filtered(HitLayer(Waveform::WhiteNoise, 1, 1, 0.05, 0.4), FilterKind::HighPass, 7000)}},
        {"openhat", 0.3, {Filtered(HitLayer(Waveform::WhiteNoise, 1, 1, 0.28, 0.35), FilterKind::HighPass, 6000)}},
        {"clap", 0.15, {Filtered(HitLayer(Waveform::WhiteNoise, 1, 1, 0.12, 0.6), FilterKind::HighPass, 1200)}},
        {"tom", 0.3, {HitLayer(Waveform::Sine, 220, 110, 0.28, 0.9)}},
    };
    return kit;
}

// A Schroeder reverb: four damped combs and two all-passes per channel,
// the right channel's lines a little longer than the left's.
class Reverb {
public:
    // Unequal line lengths keep the echoes from falling together; the spread makes the two
    // channels differ, the first comb being 1116 frames on the left and 1139 on the right.
    explicit Reverb(size_t spread) {
        const size_t combs[4] = {1116, 1188, 1277, 1356};
        const size_t passes[2] = {556, 441};
        for (size_t i = 0; i < 4; ++i) comb_[i].assign(combs[i] + spread, 0.0);
        for (size_t i = 0; i < 2; ++i) pass_[i].assign(passes[i] + spread, 0.0);
    }
    double Run(double x) {
        double sum = 0.0;
        for (size_t i = 0; i < 4; ++i) {
            std::vector<double>& line = comb_[i];
            const double out = line[combAt_[i]];
            // A one-pole low-pass in the feedback path, so high frequencies die away sooner; the
            // 0.78 below keeps the loop's gain under one, so the echoes fade.
            damp_[i] = out * 0.8 + damp_[i] * 0.2;
            line[combAt_[i]] = x * 0.25 + damp_[i] * 0.78;
            combAt_[i] = (combAt_[i] + 1) % line.size();
            sum += out;
        }
        for (size_t i = 0; i < 2; ++i) {
            std::vector<double>& line = pass_[i];
            const double held = line[passAt_[i]];
            line[passAt_[i]] = sum + held * 0.5;
            // Needs the incoming sum, so the line has to be written first.
            sum = held - sum;
            passAt_[i] = (passAt_[i] + 1) % line.size();
        }
        return sum;
    }

private:
    std::vector<double> comb_[4], pass_[2];
    size_t combAt_[4] = {}, passAt_[2] = {};
    double damp_[4] = {};
};

double TickSeconds(const MusicRecipe& r) { return 240.0 / (r.tempo * kTicksPerWhole); }

// In 3/4 a bar is 3 * 768 / 4 = 576 ticks.
int64_t BarTicks(const MusicRecipe& r) { return int64_t(r.beats) * kTicksPerWhole / r.beatNote; }

// Rounds from the absolute tick, not note by note, so rounding errors never add up over a song.
size_t FrameAt(const MusicRecipe& r, int64_t tick) {
    return size_t(std::llround(double(tick) * TickSeconds(r) * kSynthRate));
}

}  // namespace

int32_t DrumHit(const std::string& name) {
    const std::vector<DrumKit>& kit = Kit();
    for (size_t i = 0; i < kit.size(); ++i) {
        if (name == kit[i].name) return int32_t(i);
    }
    return -1;
}

size_t MusicFrames(const MusicRecipe& r) {
    int64_t ticks = 0;
    for (int32_t p : r.order) ticks += BarTicks(r) * r.patterns[size_t(p)].bars;
    return FrameAt(r, ticks);
}

std::vector<float> RenderMusic(const MusicRecipe& r) {
    const size_t pass = MusicFrames(r);
    const size_t frames = 2 * pass;
    std::vector<double> mix(frames * 2, 0.0);
    // One generator serves all voices in turn, so changing the order of playing changes the noise.
    SeededRandom random(r.seed);
    std::vector<float> voice;
    const auto play = [&](const MusicInstrument& instrument, const std::vector<const SynthLayer*>& layers,
                          double pitch, double gate, double seconds, size_t at) {
        // Also keeps the unsigned subtraction below from wrapping.
        if (at >= frames) return;
        voice.assign(std::min(frames - at, size_t(std::lround(seconds * kSynthRate))), 0.0f);
        for (const SynthLayer* layer : layers) RenderLayer(*layer, pitch, gate, random, voice.data(), voice.size());
        // Equal-power panning: centre gives both sides about 0.707, and -1 gives left 1, right 0.
        const double angle = (instrument.pan + 1.0) * kPi / 4.0;
        const double left = instrument.volume * std::cos(angle), right = instrument.volume * std::sin(angle);
        for (size_t i = 0; i < voice.size(); ++i) {
            mix[(at + i) * 2] += left * voice[i];
            mix[(at + i) * 2 + 1] += right * voice[i];
        }
    };
    // Not reset between rounds, so the second starts where the first ended.
    int64_t tick = 0;
    for (int round = 0; round < 2; ++round) {
        for (int32_t p : r.order) {
            const MusicPattern& pattern = r.patterns[size_t(p)];
            for (const MusicChannel& channel : pattern.channels) {
                const MusicInstrument& instrument = r.instruments[size_t(channel.instrument)];
                int64_t at = tick;
                for (const MusicNote& note : channel.notes) {
                    const size_t start = FrameAt(r, at);
                    at += note.ticks;
                    // The clock has already moved on, so a rest still takes its time.
                    if (note.key < 0) continue;
                    if (instrument.drums) {
                        const DrumKit& hit = Kit()[size_t(note.key)];
                        std::vector<const SynthLayer*> layers;
                        for (const SynthLayer& layer : hit.layers) layers.push_back(&layer);
                        play(instrument, layers, 1.0, hit.seconds, hit.seconds, start);
                    } else {
                        // Measured between rounded frames, so the gate closes exactly where the
                        // next note starts.
                        const double gate = double(FrameAt(r, at) - start) / kSynthRate;
                        // Key 69 is 440 Hz; key 60 gives 440 * 2^(-9/12), about 261.6 Hz.
                        const double pitch = 440.0 * std::exp2((note.key - 69) / 12.0);
                        play(instrument, {&instrument.patch}, pitch, gate, gate + instrument.patch.release, start);
                    }
                }
            }
            tick += BarTicks(r) * pattern.bars;
        }
    }
    if (r.reverb > 0.0) {
        Reverb left(0), right(23);
        for (size_t i = 0; i < frames; ++i) {
            mix[i * 2] += r.reverb * left.Run(mix[i * 2]);
            mix[i * 2 + 1] += r.reverb * right.Run(mix[i * 2 + 1]);
        }
    }
    // Two samples a frame, hence pass * 2.
    std::vector<float> out(mix.begin() + std::ptrdiff_t(pass * 2), mix.end());
    NormalisePeak(&out);
    return out;
}

}  // namespace databuild
