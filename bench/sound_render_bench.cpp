// Rendering and encoding the game's sounds, the slowest step of building
// its data: one 48-second track (18 bars of 4/4 at 90, four instruments and
// drums) rendered, and encoded as Ogg Vorbis; the game's effect recipes
// rendered and encoded. Figures: seconds of sound per second of work.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/databuild/databuild_audio.h"
#include "tools/databuild/databuild_music.h"

namespace {

// The pattern is 3 bars long and the order line plays it six times: 18 bars x 4 beats x 60 / 90 =
// 48 seconds. The benchmark's name holds only while tempo, bar count and order keep that product.
std::string Track() {
    std::string text =
        "tempo 90\ntime 4/4\nreverb 0.2\n"
        "instrument lead 0.7 -0.2\nwave triangle\nenv 0.005 0.25 0.35 0.3 2\nfilter lowpass 3000\n"
        "instrument pad 0.45 0.25\nwave saw\nenv 0.4 0.5 0.7 0.8\nfilter lowpass 900 900 0.8\nvibrato 0.08 4\n"
        "instrument bass 0.8 0\nwave sine\nenv 0.01 0.3 0.6 0.2\n"
        "instrument bell 0.4 0.5\nwave square 0.3\nenv 0.002 0.4 0 0.4\n"
        "drums kit 0.5 0.3\n"
        "pattern a 3\n";
    for (int bar = 0; bar < 3; ++bar) {
        // Each voice's lengths add up to exactly one bar, for example lead: 1/8 + 1/8 + 1/4 + 1/8
        // + 1/8 + 1/4 = 1.
        text += "lead A4 1/8 C5 1/8 E5 1/4 D5 1/8 C5 1/8 A4 1/4\n";
        text += "pad A3 1\nbass A2 1/2 E2 1/2\nbell E6 1/4 r 1/4 A5 1/4 r 1/4\n";
        text += "kit kick 1/4 hat 1/8 hat 1/8 snare 1/4 openhat 1/4\n";
    }
    return text + "order a a a a a a\n";
}

void BM_RenderTrack48s(benchmark::State& state) {
    databuild::MusicRecipe recipe;
    std::vector<std::string> errors;
    // The recipe is read before the timed loop, so parsing is not part of the figure. Using
    // errors[0] relies on a failed read leaving at least one message.
    if (!databuild::ReadMusic(Track(), "bench.mus", &recipe, &errors)) {
        state.SkipWithError(errors[0].c_str());
        return;
    }
    const bool encode = state.range(0) != 0;
    double seconds = 0;
    for (auto _ : state) {
        const std::vector<int16_t> pcm = databuild::ToPcm16(databuild::RenderMusic(recipe));
        // Argument 0 times rendering and the conversion to 16 bits; argument 1 adds encoding, so
        // the difference between the two runs is the encoder's cost.
        if (encode) {
            std::string error;
            benchmark::DoNotOptimize(databuild::EncodeOggVorbis(pcm, 2, databuild::kSynthRate, 0.4f, &error));
        }
        // Two channels share the buffer, so half its size is the length in sample frames. The
        // length comes from the rendered data, not from an assumed 48 seconds.
        seconds += double(pcm.size() / 2) / databuild::kSynthRate;
    }
    // The rate divides by the run's elapsed time: 48 seconds of sound made in half a second shows
    // as 96.
    state.counters["sound_seconds_per_second"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderTrack48s)->Arg(0)->Arg(1)->ArgName("encode")->Unit(benchmark::kMillisecond);

void BM_RenderGameEffects(benchmark::State& state) {
    std::vector<databuild::EffectRecipe> recipes;
    for (const auto& entry : std::filesystem::directory_iterator(BENCH_ASSETS_DIR "/sounds")) {
        if (entry.path().extension() != ".sfx") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> errors;
        // The recipe is filled in place at the end of the vector. The pointer serves this call
        // only, so later growth of the vector does no harm.
        if (!databuild::ReadEffectRecipe(text.str(), entry.path().filename().string(), &recipes.emplace_back(),
                                         &errors)) {
            state.SkipWithError(errors[0].c_str());
            return;
        }
    }
    double seconds = 0;
    for (auto _ : state) {
        // One iteration covers the whole set of recipes, so the reported milliseconds grow with
        // each effect file added.
        for (const databuild::EffectRecipe& recipe : recipes) {
            const std::vector<int16_t> pcm = databuild::ToPcm16(databuild::RenderEffect(recipe));
            std::string error;
            benchmark::DoNotOptimize(databuild::EncodeOggVorbis(pcm, 1, databuild::kSynthRate, 0.5f, &error));
            // Effects have one channel, so the size is not halved here as it is for the track.
            seconds += double(pcm.size()) / databuild::kSynthRate;
        }
    }
    state.counters["effects"] = double(recipes.size());
    state.counters["sound_seconds_per_second"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderGameEffects)->Unit(benchmark::kMillisecond);

}  // namespace
