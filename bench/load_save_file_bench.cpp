// Byte-at-a-time writes into a new buffered file handle, as file_bin_write_byte
// and short file_text_write_string calls make them: bytes per second for
// files of 4 KB, 64 KB and 1 MB (nothing reaches the disk).
#include <benchmark/benchmark.h>

#include "runner/data/load_save_file.h"

namespace {

void BM_FileWriteBytes(benchmark::State& state) {
    const auto length = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        auto file = LoadSave_FileOpen("bench.bin", "wb");
        for (int32_t i = 0; i < length; ++i) {
            const auto byte = static_cast<uint8_t>(i);
            LoadSave_FileWrite(&byte, 1, 1, file.get());
        }
        benchmark::DoNotOptimize(file->buffer->size);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_FileWriteBytes)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
