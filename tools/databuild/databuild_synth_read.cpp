// The effect recipe reader and the line and layer-key parsing the music
// reader shares.
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "tools/databuild/databuild_synth.h"

namespace databuild {

namespace {

// The error text in ReadEffectRecipe spells this limit out as "six", so the two must change
// together.
constexpr size_t kMaxLayers = 6;
constexpr size_t kMaxSteps = 64;
// Bounds both oscillator and filter frequencies, and lies below half of kSynthRate (22050).
constexpr double kMaxHz = 20000.0;

// Stream formatting drops trailing zeros and keeps six significant digits, so a limit reads "0.25"
// in a message, where std::to_string would give "0.250000".
std::string Fixed(double v) {
    std::ostringstream text;
    text << v;
    return text.str();
}

struct WaveName {
    const char* name;
    Waveform wave;
};
// Both the lookup in ReadLayerKey and the list in its error message come from this table, so a
// waveform added here is accepted and listed at once.
constexpr WaveName kWaves[] = {{"sine", Waveform::Sine},   {"triangle", Waveform::Triangle},
                               {"saw", Waveform::Saw},     {"square", Waveform::Square},
                               {"white", Waveform::WhiteNoise}, {"brown", Waveform::BrownNoise}};

std::string WaveNames() {
    std::string names;
    for (const WaveName& w : kWaves) names += (names.empty() ? "" : ", ") + std::string(w.name);
    return names;
}

}  // namespace

// Needs at least one word in the line, as RecipeLines ensures, and a non-null error. *out is
// written only on success, so a refused word leaves the earlier value in place.
bool RecipeLine::Number(size_t i, double lo, double hi, double* out, std::string* error) const {
    // The first value is named by its key alone, later ones by position: "freq", then "freq (word
    // 2)".
    const std::string what = words[0] + (i == 1 ? "" : " (word " + std::to_string(i) + ")");
    if (i >= words.size()) {
        *error = what + " is missing";
        return false;
    }
    const char* text = words[i].c_str();
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // The whole word must be used up, so "5Hz" fails. Infinity and NaN are refused here because
    // strtod accepts them, and a NaN would slip through the range test below: both of its
    // comparisons are false.
    if (end == text || *end != '\0' || !std::isfinite(v)) {
        *error = what + ": \"" + words[i] + "\" is not a number";
        return false;
    }
    if (v < lo || v > hi) {
        *error = what + " must be " + Fixed(lo) + " to " + Fixed(hi) + ", not " + words[i];
        return false;
    }
    *out = v;
    return true;
}

std::vector<RecipeLine> RecipeLines(const std::string& text) {
    std::vector<RecipeLine> lines;
    size_t at = 0;
    // Blank and comment lines are counted though not returned, so the numbers match the text. The
    // <= lets an empty text through once, which yields no line.
    for (int32_t number = 1; at <= text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::istringstream words(text.substr(at, end - at));
        RecipeLine parsed;
        parsed.line = number;
        // A word starting with "#" starts a comment ("C#4" is a note).
        for (std::string word; words >> word && word[0] != '#';) parsed.words.push_back(word);
        if (!parsed.words.empty()) lines.push_back(std::move(parsed));
        // Steps over the newline. After a last line without one, this passes text.size() and ends
        // the loop.
        at = end + 1;
    }
    return lines;
}

// The result says only whether the key is known; a known key with bad values also gives true.
// Callers must therefore pass an empty error and check it afterwards. Values read before the fault
// stay in the layer.
bool ReadLayerKey(const RecipeLine& line, bool pitched, SynthLayer* layer, std::string* error) {
    const std::string& key = line.words[0];
    const size_t n = line.words.size();
    // The bounds count the words after the key. As a line has at least one word, n - 1 cannot
    // wrap.
    const auto arity = [&](size_t lo, size_t hi, const char* form) {
        if (n - 1 >= lo && n - 1 <= hi) return true;
        *error = key + " is \"" + form + "\"";
        return false;
    };
    if (!pitched && (key == "freq" || key == "steps" || key == "start")) {
        *error = key + " is not for an instrument: its notes give its pitch and time";
        return true;
    }
    if (key == "wave") {
        if (!arity(1, 2, "wave <waveform> [duty]")) return true;
        for (const WaveName& w : kWaves) {
            if (line.words[1] != w.name) continue;
            layer->wave = w.wave;
            if (n == 3 && w.wave != Waveform::Square) {
                *error = "only a square wave takes a duty";
                return true;
            }
            // The range stops short of 0 and 1, so both halves of the square wave keep some width.
            if (n == 3) line.Number(2, 0.01, 0.99, &layer->duty, error);
            return true;
        }
        *error = "unknown waveform \"" + line.words[1] + "\" (" + WaveNames() + ")";
    } else if (key == "freq") {
        if (!arity(1, 3, "freq <start> [end [linear | exp]]")) return true;
        if (!line.Number(1, 1, kMaxHz, &layer->freqStart, error)) return true;
        // Without an end the pitch is steady: "freq 880" runs from 880 to 880, not to the default
        // 440. The lower bound of 1 Hz also keeps the ratio in an exponential sweep defined.
        layer->freqEnd = layer->freqStart;
        if (n >= 3 && !line.Number(2, 1, kMaxHz, &layer->freqEnd, error)) return true;
        if (n == 4) {
            if (line.words[3] != "linear" && line.words[3] != "exp") {
                *error = "a sweep is linear or exp, not \"" + line.words[3] + "\"";
                return true;
            }
            layer->exponential = line.words[3] == "exp";
        }
    } else if (key == "vibrato") {
        if (!arity(2, 2, "vibrato <depth> <rate>")) return true;
        if (line.Number(1, 0, 12, &layer->vibratoDepth, error)) line.Number(2, 0, 100, &layer->vibratoRate, error);
    } else if (key == "steps") {
        // The key and the time take two words: "steps 0.05 0 4 7" has n = 5 and so three steps.
        if (n < 3 || n - 2 > kMaxSteps) {
            *error = "steps is \"steps <time> <semitones>...\" with 1 to " + std::to_string(kMaxSteps) + " steps";
            return true;
        }
        // The minimum is above zero because RenderLayer divides by the step time.
        if (!line.Number(1, 0.001, kMaxEffectSeconds, &layer->stepTime, error)) return true;
        // A second steps line in the same layer replaces the first instead of adding to it.
        layer->steps.clear();
        for (size_t i = 2; i < n; ++i) {
            double s = 0;
            if (!line.Number(i, -48, 48, &s, error)) return true;
            layer->steps.push_back(s);
        }
    } else if (key == "env") {
        if (!arity(4, 5, "env <attack> <decay> <sustain> <release> [curve]")) return true;
        // The chain stops at the first bad number, so its message isn't overwritten by a later
        // one. With the optional curve the line has six words.
        const bool ok = line.Number(1, 0, kMaxEffectSeconds, &layer->attack, error) &&
                        line.Number(2, 0, kMaxEffectSeconds, &layer->decay, error) &&
                        line.Number(3, 0, 1, &layer->sustain, error) &&
                        line.Number(4, 0, kMaxEffectSeconds, &layer->release, error) &&
                        (n < 6 || line.Number(5, 0.1, 10, &layer->curve, error));
        if (ok) layer->envLine = line.line;
    } else if (key == "filter") {
        if (!arity(2, 4, "filter lowpass | highpass <cutoff> [end [resonance]]")) return true;
        if (line.words[1] == "lowpass") {
            layer->filter = FilterKind::LowPass;
        } else if (line.words[1] == "highpass") {
            layer->filter = FilterKind::HighPass;
        } else {
            *error = "a filter is lowpass or highpass, not \"" + line.words[1] + "\"";
            return true;
        }
        if (!line.Number(2, 10, kMaxHz, &layer->cutoffStart, error)) return true;
        // As with freq, a missing end means a fixed cutoff.
        layer->cutoffEnd = layer->cutoffStart;
        if (n >= 4 && !line.Number(3, 10, kMaxHz, &layer->cutoffEnd, error)) return true;
        // Kept above zero because the filter divides by the resonance.
        if (n == 5) line.Number(4, 0.1, 20, &layer->resonance, error);
    } else if (key == "start") {
        if (arity(1, 1, "start <seconds>")) line.Number(1, 0, kMaxEffectSeconds, &layer->start, error);
    } else if (key == "gain") {
        if (arity(1, 1, "gain <level>")) line.Number(1, 0, 4, &layer->gain, error);
    } else {
        return false;
    }
    return true;
}

// Works in two passes: each line is parsed by itself, then the values are checked against each
// other. The recipe is built in a local, so *out is untouched when the result is false.
bool ReadEffectRecipe(const std::string& text, const std::string& file, EffectRecipe* out,
                      std::vector<std::string>* errors) {
    EffectRecipe recipe;
    // The default seed depends on the file's name alone, so the same recipe renders the same noise
    // each time; a seed line replaces it.
    recipe.seed = SeedFromText(file);
    bool ok = true;
    // Records the problem and lets reading go on, so one run reports the faults of many lines.
    const auto fail = [&](int32_t line, const std::string& message) {
        if (errors) errors->push_back(file + ":" + std::to_string(line) + ": " + message);
        ok = false;
    };
    // These double as "was given" flags: lines count from 1, so 0 means the key never appeared.
    int32_t lengthLine = 0, fadeLine = 0, loopLine = 0;
    for (const RecipeLine& line : RecipeLines(text)) {
        const std::string& key = line.words[0];
        const size_t n = line.words.size();
        std::string error;
        const auto one = [&](double lo, double hi, double* value) {
            if (n != 2) error = key + " takes one number";
            else line.Number(1, lo, hi, value, &error);
        };
        if (key == "length") {
            one(0.001, kMaxEffectSeconds, &recipe.length);
            lengthLine = line.line;
        } else if (key == "seed") {
            // A double holds each whole number up to 4294967295 exactly; a fraction is dropped, so
            // 7.9 becomes 7.
            double seed = 0;
            one(0, 4294967295.0, &seed);
            if (error.empty()) recipe.seed = uint64_t(seed);
        } else if (key == "layer") {
            // Each accepted "layer" adds one with default values, and the layer keys that follow
            // go to the last one added.
            if (n != 1) error = "layer takes nothing; its keys follow on lines of their own";
            else if (recipe.layers.size() == kMaxLayers) error = "a sound has at most six layers";
            else recipe.layers.emplace_back().line = line.line;
        } else if (key == "echo") {
            // Feedback stays below 1, so the repeats die away. The && keeps the first message, as
            // in env.
            if (n != 4) error = "echo is \"echo <delay> <feedback> <mix>\"";
            else if (line.Number(1, 0.001, 2, &recipe.echoDelay, &error) &&
                     line.Number(2, 0, 0.95, &recipe.echoFeedback, &error))
                line.Number(3, 0, 1, &recipe.echoMix, &error);
        } else if (key == "clip") {
            one(0.1, 20, &recipe.clipDrive);
        } else if (key == "fade") {
            one(0, kMaxEffectSeconds, &recipe.fade);
            fadeLine = line.line;
        } else if (key == "loop") {
            one(0.001, kMaxEffectSeconds, &recipe.loopFade);
            loopLine = line.line;
        } else if (recipe.layers.empty()) {
            // Tries the key on a throwaway layer just to tell a misplaced layer key from an
            // unknown one; whatever error that gives is replaced.
            SynthLayer scratch;
            if (ReadLayerKey(line, true, &scratch, &error)) error = key + " belongs to a layer: put \"layer\" before it";
            else error = "unknown key \"" + key + "\"";
        } else if (!ReadLayerKey(line, true, &recipe.layers.back(), &error)) {
            error = "unknown key \"" + key + "\"";
        }
        if (!error.empty()) fail(line.line, error);
    }
    // The checks below compare values from several lines and would mislead if one of them had been
    // refused.
    if (!ok) return false;
    if (lengthLine == 0) fail(1, "the recipe gives no length");
    if (recipe.layers.empty()) fail(1, "the recipe has no layer");
    if (!ok) return false;
    const double length = recipe.length;
    if (fadeLine != 0 && recipe.fade > length) fail(fadeLine, "the fade is longer than the sound");
    if (loopLine != 0 && fadeLine != 0 && recipe.fade > 0)
        fail(fadeLine, "a looped sound has no fade-out: its end runs into its start");
    // With a length of 0.25 the loop may take up to 0.125 s.
    if (loopLine != 0 && recipe.loopFade > length / 2)
        fail(loopLine, "the loop's cross-fade is longer than half the sound");
    for (const SynthLayer& layer : recipe.layers) {
        if (layer.start >= length) {
            fail(layer.line, "the layer starts at or after the sound's end");
            // No time is left for an envelope here, so a second message about it would add
            // nothing.
            continue;
        }
        const double envelope = layer.attack + layer.decay + layer.release;
        // The margin absorbs binary rounding: an attack of 0.1 and a decay of 0.2 add up to
        // slightly more than 0.3, and would otherwise fail in a sound of 0.3 s.
        if (envelope > length - layer.start + 1e-9) {
            // Points at the env line, or at the layer's own line when the default envelope (0.002
            // + 0 + 0.002 s) is what doesn't fit.
            fail(layer.envLine ? layer.envLine : layer.line,
                 "the envelope (" + Fixed(envelope) + " s) is longer than the sound from the layer's start (" +
                     Fixed(length - layer.start) + " s)");
        }
    }
    if (ok) *out = std::move(recipe);
    return ok;
}

}  // namespace databuild
