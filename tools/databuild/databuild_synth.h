// Sound effects from text: effect recipes (".sfx") and the synthesiser
// that renders them. A recipe is key-value lines (a word starting with "#"
// starts a comment):
//
//   length 0.25              seconds (sample rate 44,100)
//   seed 7                   noise seed (default: from the file's name)
//   layer                    starts a layer (at most six); its keys follow:
//     wave saw | sine | triangle | square [duty] | white | brown
//     freq 880 [440 [linear | exp]]     start, end and sweep (Hz)
//     vibrato 0.3 6          depth (semitones) and rate (Hz)
//     steps 0.05 0 4 7       step time, then semitone offsets, cycled
//     env 0.01 0.05 0.6 0.1 [curve]     attack, decay, sustain level, release
//     filter lowpass | highpass 2000 [400 [resonance]]  cutoff sweep (Hz)
//     start 0.02             offset of the layer (seconds)
//     gain 0.8
//   echo 0.12 0.4 0.3        delay (seconds), feedback, mix
//   clip 2                   soft clip with this drive
//   fade 0.05                fade-out over the last seconds
//   loop 0.1                 played looped or restarted: the sound runs on
//                            for these seconds and that run is cross-faded
//                            into its start
//
// The rendered sound is normalised to a peak of -1 dBFS (silence stays
// silent). The music sequencer plays its instruments through the same
// layers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/databuild/databuild_random.h"

namespace databuild {

// Every rendered sound's rate.
constexpr int32_t kSynthRate = 44100;
// The peak every rendered sound is normalised to: -1 dBFS.
constexpr double kSynthPeak = 0.89125093813374556;
// The longest effect, in seconds.
constexpr double kMaxEffectSeconds = 30.0;

enum class Waveform { Sine, Triangle, Saw, Square, WhiteNoise, BrownNoise };
enum class FilterKind { None, LowPass, HighPass };

// One voice of a sound: an oscillator or noise, its frequency path, its
// envelope, an optional filter, its place and its level.
struct SynthLayer {
    Waveform wave = Waveform::Sine;
    double duty = 0.5;
    double freqStart = 440.0, freqEnd = 440.0;
    bool exponential = false;  // the sweep's shape
    double vibratoDepth = 0.0, vibratoRate = 0.0;
    double stepTime = 0.0;
    std::vector<double> steps;  // semitones
    double attack = 0.002, decay = 0.0, sustain = 1.0, release = 0.002, curve = 1.0;
    FilterKind filter = FilterKind::None;
    double cutoffStart = 1000.0, cutoffEnd = 1000.0, resonance = 0.707;
    double start = 0.0;
    double gain = 1.0;
    int32_t line = 0;     // where the layer starts
    int32_t envLine = 0;  // where its envelope is set (0: default)
};

struct EffectRecipe {
    double length = 0.0;
    uint64_t seed = 0;
    std::vector<SynthLayer> layers;
    double echoDelay = 0.0, echoFeedback = 0.0, echoMix = 0.0;
    double clipDrive = 0.0;  // 0: none
    double fade = 0.0;
    double loopFade = 0.0;   // 0: not looped
};

// Reads a recipe; each problem is added to errors as "file:line: text" and
// the result is false when there was one. Its cost is linear in the text.
bool ReadEffectRecipe(const std::string& text, const std::string& file, EffectRecipe* out,
                      std::vector<std::string>* errors);

// The recipe's sound: mono, kSynthRate, length x rate frames (rounded).
std::vector<float> RenderEffect(const EffectRecipe& recipe);

// Scales samples so that their largest magnitude is kSynthPeak.
void NormalisePeak(std::vector<float>* samples);
// Samples in -1 .. 1 as 16-bit PCM.
std::vector<int16_t> ToPcm16(const std::vector<float>& samples);

// One line of a recipe split into words, with the reader's number checks.
struct RecipeLine {
    std::vector<std::string> words;
    int32_t line = 0;
    // Word i as a number within lo .. hi; false with error set otherwise.
    bool Number(size_t i, double lo, double hi, double* out, std::string* error) const;
};
// Splits text into lines of words, leaving out comments and blank lines.
std::vector<RecipeLine> RecipeLines(const std::string& text);
// Reads one layer key into layer; answers whether the key is a layer key.
// With pitched false (an instrument's patch, whose pitch the notes give),
// freq, steps and start are refused. error is set when the line is wrong.
bool ReadLayerKey(const RecipeLine& line, bool pitched, SynthLayer* layer, std::string* error);

// Adds a layer into out (frames long, from frame 0), its gate (the
// release's start) at gateSeconds, its frequencies multiplied by pitch.
void RenderLayer(const SynthLayer& layer, double pitch, double gateSeconds, SeededRandom& random, float* out,
                 size_t frames);

}  // namespace databuild
