// The mixer's per-source cost: frames per second of a 16-bit mono or stereo
// source at 44.1 kHz resampled to 48 kHz and added into a stereo bus with a
// gain ramp, one device period at a time. 128 voices at 48 kHz need
// 6.144 million frames per second from one core.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "runner/audio/device/al_mix.h"

namespace {

void BM_MixSource(benchmark::State& state, int32_t channels) {
    const int32_t period = int32_t(state.range(0));
    // One second of a looping sine: the period never runs out of data.
    std::vector<int16_t> frames(size_t(44100 * channels));
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(20000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * double(i / size_t(channels)) / 44100.0));
    ALbuffer buffer;
    buffer.SetData(frames.data(), int32_t(frames.size() * sizeof(int16_t)), 44100,
                   channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    auto device = std::make_unique<ALCdevice_struct>();
    device->format = AL_FORMAT_STEREO16;
    SetSpeakerLayout(device.get());
    ALsource source;
    source.looping = 1;
    source.effectivePitchRatio = 1.0f;
    source.offset = 44000;  // the first period crosses the loop end
    SourceMixParams previous, next;
    previous.gain[0] = previous.gain[1] = 0.5f;
    next.gain[0] = 0.3f;
    next.gain[1] = 0.7f;
    const MixFunction mix = GetMixFunction(channels, 2);
    std::vector<float> rendered(size_t(period * channels));
    std::vector<float> bus(size_t(period * 2));
    for (auto _ : state) {
        const int32_t produced = mix(rendered.data(), period, &buffer, &source, device.get());
        MixIntoOutput(device.get(), channels, rendered.data(), 2, bus.data(), previous, next, period, 0, produced);
        benchmark::DoNotOptimize(bus.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * period);
    state.counters["realtime_voices"] =
        benchmark::Counter(double(state.iterations()) * period / 48000.0, benchmark::Counter::kIsRate);
}

void BM_MixMono16(benchmark::State& state) { BM_MixSource(state, 1); }
void BM_MixStereo16(benchmark::State& state) { BM_MixSource(state, 2); }

BENCHMARK(BM_MixMono16)->Arg(480)->Arg(1600);
BENCHMARK(BM_MixStereo16)->Arg(480)->Arg(1600);

}  // namespace
