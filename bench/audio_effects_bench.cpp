// Each DSP effect's cost on one 1,024-frame stereo block at 48,000 Hz, as a
// share of that block's 21.3 ms of playing time ("period_share", 1 = the
// whole period on one core), and the host-allocator calls per block after
// the first ("allocations_per_block", to stay 0). The reverb and the
// equaliser are the effects the main bus carries.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/audio_bench_host.h"
#include "runner/audio/audio_effect.h"
#include "runner/audio/filter_effects.h"
#include "runner/audio/zqal_host.h"

namespace {

constexpr int32_t kFrames = 1024;
constexpr double kPeriodSeconds = double(kFrames) / 48000.0;

void BM_Effect(benchmark::State& state, int32_t code, std::vector<double> values) {
    AudioBench_InstallCountingHost();
    const OutputFormat format{48000, 2};
    std::shared_ptr<AudioEffect> effect = AudioEffect_Create(code, values.data(), &format);
    std::vector<std::shared_ptr<AudioEffect>> bands;
    if (auto* eq = dynamic_cast<EQEffect*>(effect.get())) {
        // A full equaliser: cuts, shelves and four peaks.
        const int32_t codes[EQEffect::kBands] = {3, 9, 7, 7, 7, 7, 8, 4};
        const double frequencies[EQEffect::kBands] = {40, 120, 300, 900, 2500, 6000, 9000, 18000};
        for (int32_t band = 0; band < EQEffect::kBands; ++band) {
            const double bandValues[4] = {0.0, frequencies[band], 1.0, 1.5};
            bands.push_back(AudioEffect_Create(codes[band], bandValues, &format));
            eq->SetBand(band, bands.back());
        }
    }
    std::vector<float> block(size_t(kFrames) * 2);
    for (size_t i = 0; i < block.size(); ++i) block[i] = float(0.5 * std::sin(double(i / 2) * 0.0576));
    effect->Process(block.data(), 2, kFrames);  // the first block may size buffers
    const int64_t before = AudioBench_Allocations();
    for (auto _ : state) {
        effect->Process(block.data(), 2, kFrames);
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    // Seconds of work per second of blocks played.
    state.counters["period_share"] = benchmark::Counter(double(state.iterations()) * kPeriodSeconds,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocations_per_block"] = double(AudioBench_Allocations() - before) / double(state.iterations());
}

BENCHMARK_CAPTURE(BM_Effect, bitcrusher, 0, {0.0, 1.0, 4.0, 8.0, 0.7});
BENCHMARK_CAPTURE(BM_Effect, delay, 1, {0.0, 0.3, 0.4, 0.5});
BENCHMARK_CAPTURE(BM_Effect, gain, 2, {0.0, 0.8});
BENCHMARK_CAPTURE(BM_Effect, high_pass, 3, {0.0, 200.0, 1.0});
BENCHMARK_CAPTURE(BM_Effect, low_pass, 4, {0.0, 5000.0, 1.0});
BENCHMARK_CAPTURE(BM_Effect, reverb, 5, {0.0, 0.7, 0.5, 0.35});
BENCHMARK_CAPTURE(BM_Effect, tremolo, 6, {0.0, 4.0, 0.6, 0.25, 2.0});
BENCHMARK_CAPTURE(BM_Effect, peak, 7, {0.0, 1000.0, 2.0, 2.0});
BENCHMARK_CAPTURE(BM_Effect, high_shelf, 8, {0.0, 8000.0, 1.0, 0.5});
BENCHMARK_CAPTURE(BM_Effect, low_shelf, 9, {0.0, 150.0, 1.0, 1.5});
BENCHMARK_CAPTURE(BM_Effect, equaliser_8_bands, 10, {0.0});
BENCHMARK_CAPTURE(BM_Effect, compressor, 11, {0.0, 1.0, 0.25, 4.0, 0.01, 0.1, 1.0});

}  // namespace
