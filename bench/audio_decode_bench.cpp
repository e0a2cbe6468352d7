// Sound decoding: seconds of audio a looping Ogg Vorbis memory stream and a
// looping WAV file stream decode per second into 16 KiB chunks
// ("audio_seconds_per_second"), with the host-allocator calls per decoded
// second after the first pass ("allocations_per_audio_second", to stay 0;
// vorbisfile's own heap use is not seen by the count). And 32 looped Ogg
// streams on the four decoder threads feeding the test device in real time:
// "waits_per_source_period" is the share of source periods in which a
// source found no data (0 when the workers keep up).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/audio_bench_host.h"
#include "runner/audio/audio_engine.h"
#include "runner/audio/audio_main.h"
#include "runner/audio/audio_noise.h"
#include "runner/audio/audio_asset.h"
#include "runner/audio/buffer_queue.h"
#include "runner/audio/decode_task_manager.h"
#include "runner/audio/device/al_context.h"
#include "runner/audio/device/al_output.h"
#include "runner/audio/device/al_source.h"
#include "runner/audio/playback_end_registry.h"
#include "runner/audio/voice_pool.h"
#include "runner/audio/vorbis_stream.h"
#include "runner/audio/wav_stream.h"
#include "runner/audio/zqal_host.h"
#include "tools/databuild/databuild_audio.h"

namespace {

// Ten seconds of a stereo chord at 44.1 kHz.
std::vector<int16_t> Music() {
    std::vector<int16_t> samples;
    for (int32_t f = 0; f < 441000; ++f)
        for (int32_t c = 0; c < 2; ++c)
            samples.push_back(int16_t(6000.0 * (std::sin(f * 0.0313 * (c + 1)) + std::sin(f * 0.0471))));
    return samples;
}

const std::vector<uint8_t>& OggMusic() {
    static const std::vector<uint8_t> ogg = [] {
        std::string error;
        return databuild::EncodeOggVorbis(Music(), 2, 44100, 0.4f, &error);
    }();
    return ogg;
}

std::string WriteTemp(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void Decode(benchmark::State& state, CompressedAudioStream& stream) {
    stream.Open();
    if (stream.GetState() != STREAM_OPEN) {
        state.SkipWithError(stream.GetErrorMessage().c_str());
        return;
    }
    stream.SetLoop(true);
    std::vector<uint8_t> memory(BUFFER_CHUNK_BYTES);
    BufferChunk chunk;
    chunk.Init(memory.data(), memory.size(), 0);
    // One pass through the sound first: whatever is made once is made.
    for (int64_t frames = 0; frames < stream.GetTotalFrames(); frames += int64_t(chunk.GetFilled()) / 4) {
        chunk.Reset();
        stream.Decode(&chunk);
    }
    const int64_t before = AudioBench_Allocations();
    double seconds = 0.0;
    for (auto _ : state) {
        chunk.Reset();
        stream.Decode(&chunk);
        seconds += double(chunk.GetFilled()) / 4.0 / 44100.0;
    }
    state.counters["audio_seconds_per_second"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["allocations_per_audio_second"] = double(AudioBench_Allocations() - before) / std::max(seconds, 1e-9);
    stream.Close();
}

void BM_DecodeOgg(benchmark::State& state) {
    AudioBench_InstallCountingHost();
    VorbisMemoryStream stream(OggMusic().data(), OggMusic().size());
    Decode(state, stream);
}

void BM_DecodeWav(benchmark::State& state) {
    AudioBench_InstallCountingHost();
    databuild::WavDescription wav;
    wav.channels = 2;
    wav.samples = databuild::PcmBytes(Music());
    const std::string path = WriteTemp("vandrel_bench_music.wav", databuild::WriteWav(wav));
    // The file stream reads through the engine's file access.
    zqalcSetOutputFactory([]() -> ALCdevice_struct* { return new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 48000); });
    ZQAL_Init();
    {
        WavFileStream stream(path.c_str());
        Decode(state, stream);
    }
    ZQAL_Quit();
    zqalcSetOutputFactory(nullptr);
    std::filesystem::remove(path);
}

void BM_ThirtyTwoStreams(benchmark::State& state) {
    AudioBench_InstallCountingHost();
    const std::string path = WriteTemp("vandrel_bench_music.ogg", OggMusic());
    zqalcSetOutputFactory([]() -> ALCdevice_struct* { return new ALCdevice_test(AL_FORMAT_STEREO_FLOAT32, 48000); });
    DecodeTaskManager_SetThreaded(1);
    ZQAL_Init();
    auto asset = std::make_unique<AudioAsset>();
    asset->name = "mus_bench";
    asset->streamed = 1;
    asset->compressed = 1;
    asset->filePath = path;
    asset->duration = 10.0;
    const AudioAsset& music = *asset;
    Audio_AssetTables().assets.push_back(std::move(asset));
    std::vector<AudioNoise*> voices;
    for (int32_t i = 0; i < 32; ++i) {
        AudioNoise* voice = Audio_GetSoundSourceToPlay(0, 0.0f);
        NoisePlayParams params;
        params.Init(0, 0.0f, true);
        voice->Init(params);
        voice->active = 1;
        AudioEngine_Get()->AddDecodeTask(std::make_unique<DecodeTask>(music, *voice));
        zqalSourcePlay(voice->SourceName());
        voices.push_back(voice);
    }
    auto* device = static_cast<ALCdevice_test*>(zqalcGetCurrentContext()->device);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int64_t waits = 0;
    int64_t periods = 0;
    // One 800-frame period every 16.7 ms of real time, as the device would ask.
    auto next = std::chrono::steady_clock::now();
    for (auto _ : state) {
        ZQAL_Tick();
        device->Render(800);
        for (const AudioNoise* voice : voices) {
            int32_t sourceState = 0;
            zqalGetSourcei(voice->SourceName(), AL_SOURCE_STATE, &sourceState);
            waits += sourceState == AL_WAITING_ZQ ? 1 : 0;
            ++periods;
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
    }
    state.counters["waits_per_source_period"] = double(waits) / double(std::max<int64_t>(periods, 1));
    ZQAL_Quit();
    zqalcSetOutputFactory(nullptr);
    std::filesystem::remove(path);
}

BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecodeWav)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ThirtyTwoStreams)->Iterations(120)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
