// WebSocket frames parsed as a kind-6 server parses its clients' bytes:
// masked binary messages of 64 bytes and of 64 KiB, a read holding many
// (small) or one (large), unmasked in place and handed out. Frames and bytes
// per second; the work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "runner/core/log.h"
#include "runner/net/zq_socket.h"

namespace {

// One masked binary frame of the payload's length.
std::vector<uint8_t> MaskedFrame(size_t length) {
    std::vector<uint8_t> frame = {0x82};
    if (length <= 125) {
        frame.push_back(uint8_t(0x80 | length));
    } else if (length < 65536) {
        frame.push_back(0x80 | 126);
        frame.push_back(uint8_t(length >> 8));
        frame.push_back(uint8_t(length));
    } else {
        frame.push_back(0x80 | 127);
        for (int i = 0; i < 8; ++i) frame.push_back(uint8_t(uint64_t(length) >> (56 - 8 * i)));
    }
    const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
    frame.insert(frame.end(), key, key + 4);
    for (size_t i = 0; i < length; ++i) frame.push_back(uint8_t('a' + i % 26) ^ key[i % 4]);
    return frame;
}

void BM_ParseMaskedFrames(benchmark::State& state) {
    const size_t length = size_t(state.range(0));
    const size_t perRead = length <= 125 ? 256 : 1;
    const std::vector<uint8_t> frame = MaskedFrame(length);
    std::vector<uint8_t> read;
    for (size_t i = 0; i < perRead; ++i) read.insert(read.end(), frame.begin(), frame.end());
    std::vector<uint8_t> scratch(read.size());
    zqSocket socket(eSocketType_ws, 1 << 20);
    int64_t frames = 0;
    for (auto _ : state) {
        // The parser unmasks in place: each pass gets the read afresh.
        std::memcpy(scratch.data(), read.data(), read.size());
        uint8_t* range = scratch.data();
        int32_t left = int32_t(scratch.size());
        const uint8_t* payload = nullptr;
        int32_t payloadLength = 0;
        bool text = false;
        while (socket.ParseWebSocketFrames(&range, &left, &payload, &payloadLength, &text)) {
            benchmark::DoNotOptimize(payload);
            ++frames;
        }
    }
    state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(int64_t(frames) * int64_t(length));
}
BENCHMARK(BM_ParseMaskedFrames)->Arg(64)->Arg(64 * 1024);

}  // namespace
