// Effect recipes and music tracks as text: the readers' errors with file
// and line, the seeded generator, the rendered sounds' peaks and lengths,
// and the seams of sounds that loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "tests/game/sound_seam.h"
#include "tools/databuild/databuild_music.h"
#include "tools/databuild/databuild_random.h"
#include "tools/databuild/databuild_synth.h"

namespace sound_recipe_tests {

namespace {

double Peak(const std::vector<float>& samples) {
    double peak = 0.0;
    for (float s : samples) peak = std::max(peak, double(std::fabs(s)));
    return peak;
}

databuild::EffectRecipe Effect(const std::string& text) {
    databuild::EffectRecipe recipe;
    std::vector<std::string> errors;
    EXPECT_TRUE(databuild::ReadEffectRecipe(text, "t.sfx", &recipe, &errors)) << (errors.empty() ? "" : errors[0]);
    return recipe;
}

databuild::MusicRecipe Music(const std::string& text) {
    databuild::MusicRecipe recipe;
    std::vector<std::string> errors;
    EXPECT_TRUE(databuild::ReadMusic(text, "t.mus", &recipe, &errors)) << (errors.empty() ? "" : errors[0]);
    return recipe;
}

// A two-bar track whose notes ring past its end: pad and reverb tails.
const char* const kShortTrack =
    "tempo 120\ntime 4/4\n"
    "instrument pad 1 -0.3\nwave saw\nenv 0.05 0.1 0.7 0.6\nfilter lowpass 1200\n"
    "instrument pluck 0.8 0.4\nwave triangle\nenv 0.002 0.2 0.2 0.3\n"
    "drums kit 0.7 0\n"
    "pattern a 1\npad A3 1\npluck r 1/8 C5 1/8 E5 1/4 r 1/4 E5 1/8 C5 1/16 A4 1/16\n"
    "kit hat 1/4 kick 1/4 snare 1/4 hat 1/8 hat 1/8\n"
    "pattern b 1\npad F3 1\npluck F4 1/8 A4 1/8 C5 1/12 D5 1/12 C5 1/12 r 1/4 A4 1/4\n"
    "kit hat 1/4 kick 1/4 snare 1/4 hat 1/4\n"
    "order a b\n";

const char* const kLoopedBuzz =
    "length 0.5\nlayer\nwave saw\nfreq 110\nenv 0 0 1 0\nfilter lowpass 1500\n"
    "layer\nwave brown\nenv 0 0 1 0\ngain 0.4\nloop 0.08\n";

// One malformed recipe or track: its text and the first error, which names
// the file and the line.
struct Malformed {
    std::string file;
    std::string text;
    std::string error;
};

TEST(SoundRecipes, MalformedRecipesFailWithFileAndLine) {
    const std::string layer = "layer\nwave sine\n";
    const std::string track = "tempo 100\ninstrument a 1 0\nwave sine\ndrums d 1 0\npattern p 1\n";
    const std::vector<Malformed> cases = {
        {"t.sfx", "length 0.2\nlayer\nwave wobble\n", "t.sfx:3: unknown waveform \"wobble\" (sine, triangle, saw, square, white, brown)"},
        {"t.sfx", "length -0.5\nlayer\n", "t.sfx:1: length must be 0.001 to 30, not -0.5"},
        {"t.sfx", "length 0.1\nlayer\nwave sine\nenv 0.05 0.04 0.5 0.02\n",
         "t.sfx:4: the envelope (0.11 s) is longer than the sound from the layer's start (0.1 s)"},
        {"t.sfx", "length 0.1\n\n# comment\nwave sine\n", "t.sfx:4: wave belongs to a layer: put \"layer\" before it"},
        {"t.sfx", "length 0.1\nlayer\nwave sine 0.3\n", "t.sfx:3: only a square wave takes a duty"},
        {"t.sfx", "length 0.1\nlayer\nfreq 440 x\n", "t.sfx:3: freq (word 2): \"x\" is not a number"},
        {"t.sfx", "length 0.1\nlayer\nfilter bandpass 100\n", "t.sfx:3: a filter is lowpass or highpass"},
        {"t.sfx", "length 0.1\nlayer\nloudness 3\n", "t.sfx:3: unknown key \"loudness\""},
        {"t.sfx", "layer\nwave sine\n", "t.sfx:1: the recipe gives no length"},
        {"t.sfx", "length 0.2\nlayer\nloop 0.05\nfade 0.1\n", "t.sfx:4: a looped sound has no fade-out"},
        {"t.sfx", "length 1\n" + layer + layer + layer + layer + layer + layer + layer,
         "t.sfx:14: a sound has at most six layers"},
        {"t.mus", track + "a C4 1/4 H4 1/4\norder p\n", "t.mus:6: \"H4\" is not a note name"},
        {"t.mus", track + "a C4 1/4 C#9 1/4\norder p\n", "t.mus:6: \"C#9\" is not a note name"},
        {"t.mus", track + "a C4 1/5\norder p\n", "t.mus:6: \"1/5\" is not a duration"},
        {"t.mus", track + "a C4 1/2 D4 1/2\na E4 1/8\norder p\n",
         "t.mus:7: the notes run past the pattern's 1 bar"},
        {"t.mus", track + "d kick 1/4 cowbell 1/4\norder p\n", "t.mus:6: \"cowbell\" is no drum hit"},
        {"t.mus", track + "b C4 1/4\norder p\n", "t.mus:6: \"b\" is neither a key nor an instrument"},
        {"t.mus", track + "a C4 1/4\norder p q\n", "t.mus:7: the order names no pattern \"q\""},
        {"t.mus", "tempo 100\ninstrument a 1 0\nfreq 440\n", "t.mus:3: freq is not for an instrument"},
        {"t.mus", "time 4/3\n", "t.mus:1: time is \"time <beats>/<note>\""},
        {"t.mus", "tempo 100\ninstrument a 1 0\npattern p 64\na C4 1/4\norder p\norder p\n",
         "t.mus:6: the song lasts 307 s, longer than 300 s"},
    };
    for (const Malformed& c : cases) {
        std::vector<std::string> errors;
        bool ok = false;
        if (c.file == "t.sfx") {
            databuild::EffectRecipe recipe;
            ok = databuild::ReadEffectRecipe(c.text, c.file, &recipe, &errors);
        } else {
            databuild::MusicRecipe recipe;
            ok = databuild::ReadMusic(c.text, c.file, &recipe, &errors);
        }
        EXPECT_FALSE(ok) << c.text;
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0] << "\n" << c.text;
    }
}

// Every effect and every track peaks at -1 dBFS with the length its text
// gives; silence stays silent; the same text renders the same samples, and
// the seed is what changes noise.
TEST(SoundRecipes, RenderedSoundsPeakAtMinusOneDbfsWithTheirLengths) {
    const std::vector<float> effect = databuild::RenderEffect(Effect(
        "length 0.3\nlayer\nwave square 0.25\nfreq 880 220 exp\nsteps 0.05 0 4 7\nvibrato 0.2 7\n"
        "env 0.01 0.05 0.5 0.1 2\nfilter highpass 200 2000 3\nlayer\nwave white\nstart 0.1\nenv 0 0.05 0 0.1\n"
        "echo 0.07 0.5 0.4\nclip 3\nfade 0.05\n"));
    EXPECT_EQ(effect.size(), size_t(0.3 * databuild::kSynthRate + 0.5));
    EXPECT_NEAR(Peak(effect), databuild::kSynthPeak, 1e-6);
    EXPECT_EQ(effect.back(), 0.0f) << "faded out";

    const databuild::MusicRecipe track = Music(kShortTrack);
    const std::vector<float> music = databuild::RenderMusic(track);
    EXPECT_EQ(music.size(), size_t(2 * 4.0 * databuild::kSynthRate)) << "two bars at 120: 4 s, stereo";
    EXPECT_NEAR(Peak(music), databuild::kSynthPeak, 1e-6);

    const std::vector<float> silent = databuild::RenderEffect(Effect("length 0.05\nlayer\nwave sine\ngain 0\n"));
    EXPECT_EQ(Peak(silent), 0.0);

    const std::string noise = "length 0.1\nlayer\nwave white\n";
    EXPECT_EQ(databuild::RenderEffect(Effect(noise)), databuild::RenderEffect(Effect(noise)));
    EXPECT_EQ(databuild::RenderMusic(track), music);
    EXPECT_NE(databuild::RenderEffect(Effect(noise + "seed 5\n")), databuild::RenderEffect(Effect(noise)));
    const std::vector<int16_t> pcm = databuild::ToPcm16(effect);
    int32_t peak = 0;
    for (int16_t s : pcm) peak = std::max(peak, std::abs(int32_t(s)));
    EXPECT_EQ(peak, int32_t(std::lround(databuild::kSynthPeak * 32767)));
}

// A looped effect and a track: the step over the seam is no larger than the
// largest step inside, and the first and last 50 ms are within 3 dB.
TEST(SoundRecipes, LoopingSoundsHaveNoSeam) {
    const struct {
        const char* what;
        std::vector<float> samples;
        size_t channels;
    } cases[] = {
        {"looped effect", databuild::RenderEffect(Effect(kLoopedBuzz)), 1},
        {"track", databuild::RenderMusic(Music(kShortTrack)), 2},
    };
    for (const auto& c : cases) {
        const SoundSeam seam = SeamOf(c.samples, c.channels);
        EXPECT_LE(seam.step, seam.largestInside) << c.what;
        EXPECT_LT(seam.loudnessGapDb, 3.0) << c.what << " " << seam.step << " " << seam.largestInside;
    }
    // Without the cross-fade the same buzz jumps at its seam.
    const std::string unlooped = std::string(kLoopedBuzz).substr(0, std::string(kLoopedBuzz).find("loop"));
    const std::vector<float> plain = databuild::RenderEffect(Effect(unlooped));
    EXPECT_GT(std::fabs(plain.front() - plain.back()), 0.05);
}

// RMS in dB of frames from .. to of mono samples.
double RmsDb(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / double(to - from));
}

// The cross-fade keeps the loudness through the start of a looped sound,
// whether the run past its end repeats the start (a steady tone, whose
// cycles fit the length) or has nothing to do with it (noise).
TEST(SoundRecipes, ALoopKeepsItsLoudnessThroughTheCrossFade) {
    const struct {
        const char* what;
        const char* recipe;
    } cases[] = {
        {"tone", "length 0.5\nlayer\nwave sine\nfreq 200\nenv 0 0 1 0\nloop 0.2\n"},
        {"noise", "length 0.5\nlayer\nwave white\nenv 0 0 1 0\nloop 0.2\n"},
    };
    for (const auto& c : cases) {
        const std::vector<float> samples = databuild::RenderEffect(Effect(c.recipe));
        const size_t fade = size_t(0.2 * databuild::kSynthRate);
        // The middle of the cross-fade, where the two runs weigh the same.
        const double middle = RmsDb(samples, fade / 4, fade * 3 / 4);
        const double after = RmsDb(samples, fade, samples.size());
        EXPECT_NEAR(middle, after, 0.5) << c.what;
    }
}

// The generator: the same seed gives the same numbers, Below stays in range
// and reaches every value, Between includes both ends.
TEST(SoundRecipes, TheSeededGeneratorIsRepeatableAndInRange) {
    databuild::SeededRandom a(databuild::SeedFromText("sounds/x.sfx")), b(databuild::SeedFromText("sounds/x.sfx"));
    databuild::SeededRandom c(databuild::SeedFromText("sounds/y.sfx"));
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        const uint32_t x = a.Next();
        EXPECT_EQ(x, b.Next());
        differs = differs || x != c.Next();
    }
    EXPECT_TRUE(differs);
    std::set<uint32_t> seen;
    std::set<int32_t> ends;
    for (int i = 0; i < 1000; ++i) {
        const uint32_t v = a.Below(7);
        ASSERT_LT(v, 7u);
        seen.insert(v);
        const int32_t w = a.Between(-2, 2);
        ASSERT_GE(w, -2);
        ASSERT_LE(w, 2);
        ends.insert(w);
    }
    EXPECT_EQ(seen.size(), 7u);
    EXPECT_EQ(ends.size(), 5u);
    EXPECT_EQ(databuild::SeedFromText(""), 0xCBF29CE484222325ull);
}

}  // namespace

}  // namespace sound_recipe_tests
