// The rollback state checksum over a saved state of 64 KiB and of 1 MiB, in
// bytes per second of the calling thread's CPU time. Every frame of a sync
// test checksums the whole state twice (the first run and the re-run), so
// at 60 frames a second a state of S bytes costs 120 x S bytes a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/rollback/checksum.h"

namespace {

void BM_RollbackChecksum(benchmark::State& state) {
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> bytes(size);
    // Every byte value, and words with the high bit set among them.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 37 + 11);
    for (auto _ : state) {
        uint32_t sum = Rollback_Checksum(bytes.data(), int32_t(size));
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_RollbackChecksum)->Arg(64 << 10)->Arg(1 << 20);

}  // namespace
