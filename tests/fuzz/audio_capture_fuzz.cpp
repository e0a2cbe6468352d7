// The capture device's conversion of what a capture back end hands over: a
// stream format (rate, channels, bits per sample) and packets of any size in
// it, taken in pieces into the packet buffer, converted and written to the
// ring. Input: rate (4 bytes, little-endian), channels, bits, a split byte,
// then the packet bytes, queued as two packets cut at the split.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/audio/device/al_capture.h"
#include "runner/audio/zqal_host.h"
#include "tests/support/fake_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    static const bool ready = [] {
        ZQAL_SetAllocator(nullptr);
        ZQAL_SetFileSystem(nullptr);
        static constexpr ZQALLoggerFuncs kQuiet = {[](int32_t, const char*) {}};
        ZQAL_SetLogger(&kQuiet);
        ZQAL_SetMutexFunctions(nullptr);
        ZQAL_SetThreadFunctions(nullptr);
        zqalcSetCaptureThreaded(false);
        return true;
    }();
    (void)ready;
    FakeCapture& fake = FakeCapture::Get();
    fake.Install();
    fake.format.rate = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24);
    fake.format.channels = data[4];
    fake.format.bits = data[5];
    ALC_BuildCaptureDeviceList();
    ALCdevice_struct* device = zqalcCaptureOpenDevice("Fake Microphone", kCaptureRate, 0, 32000);
    if (device == nullptr) return 0;
    device->StartInput();
    const int32_t frameBytes = fake.format.bits / 8 * fake.format.channels;
    const std::vector<uint8_t> bytes(data + 7, data + size);
    const size_t split = bytes.size() * data[6] / 255;
    if (frameBytes > 0) {
        for (const auto& [from, to] : {std::pair{size_t(0), split}, std::pair{split, bytes.size()}}) {
            const int32_t frames = int32_t((to - from) / size_t(frameBytes));
            fake.Queue(std::vector<uint8_t>(bytes.begin() + std::ptrdiff_t(from),
                                            bytes.begin() + std::ptrdiff_t(from) + std::ptrdiff_t(frames) * frameBytes),
                       frames);
        }
    }
    static_cast<ALCdevice_capture*>(device)->RunCapture();
    std::vector<int16_t> out(size_t(device->InputAvailable()));
    device->ReadInput(out.data(), int32_t(out.size()));
    zqalcCaptureCloseDevice(device);
    fake.Uninstall();
    return 0;
}
