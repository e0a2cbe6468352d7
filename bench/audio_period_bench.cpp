// One whole device period through the mixer: 1,024 frames of 32, 64 or 128
// playing positioned sources (mono 16-bit at 44.1 kHz, looping) rendered into
// a stereo float test device, with the advance after it. The "period_share"
// counter is the share of the 21.3 ms period one render takes (1.0 = the
// whole period; below 1 keeps up in real time on one core).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "runner/audio/audio_mixer.h"
#include "runner/audio/device/al_buffer.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/zqal_host.h"

namespace {

void BM_MixPeriod(benchmark::State& state) {
    const int32_t voices = int32_t(state.range(0));
    constexpr int32_t kPeriod = 1024;
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetLogger(nullptr);
    ZQAL_SetMutexFunctions(nullptr);
    ZQAL_SetThreadFunctions(nullptr);
    ALCdevice_test device(AL_FORMAT_STEREO_FLOAT32, 48000);
    ALCcontext_struct* context = zqalcCreateContext(&device);
    zqalcMakeContextCurrent(context);
    AudioMixer* mixer = AudioMixer_Create();
    AudioMixer_SetCurrent(mixer);

    std::vector<int16_t> frames(44100);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(12000.0 * std::sin(2.0 * std::numbers::pi * 330.0 * double(i) / 44100.0));
    int32_t buffer = 0;
    zqalGenBuffers(1, &buffer);
    zqalBufferData(buffer, AL_FORMAT_MONO16, frames.data(), int32_t(frames.size() * 2), 44100);
    std::vector<int32_t> ids(size_t(voices), 0);
    zqalGenSources(voices, ids.data());
    for (int32_t i = 0; i < voices; ++i) {
        const float angle = float(i) / float(voices) * 2.0f * std::numbers::pi_v<float>;
        zqalSourcei(ids[size_t(i)], AL_BUFFER, buffer);
        zqalSourcei(ids[size_t(i)], AL_LOOPING, 1);
        zqalSource3f(ids[size_t(i)], AL_POSITION, 4.0f * std::cos(angle), 0.0f, 4.0f * std::sin(angle));
    }
    zqalSourcePlayv(voices, ids.data());
    device.Render(kPeriod);  // the buffers reach their size

    for (auto _ : state) {
        device.Render(kPeriod);
        benchmark::DoNotOptimize(device.Capture().data());
    }
    state.counters["period_share"] = benchmark::Counter(
        double(state.iterations()) * kPeriod / 48000.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    zqalSourceStopv(voices, ids.data());
    AudioMixer_Destroy(mixer);
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
    MixClock_Reset();
}

BENCHMARK(BM_MixPeriod)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

}  // namespace
