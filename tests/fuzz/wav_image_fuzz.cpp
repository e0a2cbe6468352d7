// Fuzz target for uncompressed in-memory sounds: the input is a RIFF/WAVE
// image turned into a device-layer buffer, which is deleted again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runner/audio/decode_task.h"
#include "runner/audio/device/al_buffer.h"
#include "tests/fuzz/audio_fuzz_host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    audio_fuzz::StartLayer();
    // A copy of exactly the input's length, so a read past it is caught.
    std::vector<uint8_t> image(data, data + size);
    const int32_t name = CreateBufferFromWavImage(image.data(), image.size());
    if (name != 0) zqalDeleteBuffers(1, &name);
    return 0;
}
