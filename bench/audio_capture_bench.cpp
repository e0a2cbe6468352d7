// An audio input's capture pass: 48,000 Hz stereo float packets of 10 ms
// (480 frames, as a shared-mode endpoint hands them over) converted into the
// 16,000 Hz ring by the capture device and read back out, in captured frames
// a second ("frames_per_second") and ring samples a second
// ("ring_samples_per_second"); one second of capture is 48,000 frames.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/audio_bench_host.h"
#include "runner/audio/device/al_capture.h"
#include "tests/support/fake_capture.h"

namespace {

constexpr int32_t kPacketFrames = 480;

void BM_CaptureStereoFloatPackets(benchmark::State& state) {
    AudioBench_InstallCountingHost();
    FakeCapture& fake = FakeCapture::Get();
    fake.Install();
    fake.format = {48000, 2, 32};
    zqalcSetCaptureThreaded(false);
    ALC_BuildCaptureDeviceList();
    ALCdevice_struct* device = zqalcCaptureOpenDevice("Fake Microphone", 16000, 0, 32000);
    if (device == nullptr) {
        state.SkipWithError("the capture device did not open");
        return;
    }
    device->StartInput();
    std::vector<float> packet(size_t(kPacketFrames) * 2);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = float(0.5 * std::sin(double(i / 2) * 0.0576));
    std::vector<int16_t> read(4096);
    const auto* bytes = reinterpret_cast<const uint8_t*>(packet.data());
    int64_t ringSamples = 0;
    for (auto _ : state) {
        fake.Queue(std::vector<uint8_t>(bytes, bytes + packet.size() * sizeof(float)), kPacketFrames);
        ALC_RunCaptureDevices();
        ringSamples += device->ReadInput(read.data(), int32_t(read.size())) / 2;
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(double(state.iterations()) * kPacketFrames, benchmark::Counter::kIsRate);
    state.counters["ring_samples_per_second"] = benchmark::Counter(double(ringSamples), benchmark::Counter::kIsRate);
    zqalcCaptureCloseDevice(device);
    fake.Uninstall();
    zqalcSetCaptureThreaded(true);
}
BENCHMARK(BM_CaptureStereoFloatPackets);

}  // namespace
