// The GIF writer's two ways to 256 colours on a 640 x 360 frame: the
// quantiser (training and mapping) against the fixed palette's per-pixel
// mapping, in frames per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/room/gif_quantiser.h"
#include "runner/room/gif_writer.h"

namespace {

constexpr int kWidth = 640, kHeight = 360;

// A frame shaped like a game's: a sky gradient, a ground band and a
// scatter of small bright shapes.
std::vector<uint32_t> Frame() {
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint32_t r = uint32_t(20 + y / 4), g = uint32_t(40 + y / 3), b = uint32_t(120 + y / 3);
            if (y > 260) r = 60 + uint32_t(x % 7), g = 45, b = 30;
            if ((x / 16 + y / 16) % 23 == 0) r = 250, g = 200, b = uint32_t(x % 256);
            pixels[size_t(y) * kWidth + size_t(x)] = r | g << 8 | b << 16 | 0xFF000000u;
        }
    }
    return pixels;
}

void BM_GifQuantiserFrame(benchmark::State& state) {
    const std::vector<uint32_t> pixels = Frame();
    std::vector<uint8_t> indices(pixels.size());
    GifQuantised table;
    for (auto _ : state) {
        GifQuantiser_Run(pixels.data(), int32_t(pixels.size()), &table, indices.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GifQuantiserFrame)->Unit(benchmark::kMillisecond);

void BM_GifFixedPaletteFrame(benchmark::State& state) {
    const std::vector<uint32_t> pixels = Frame();
    std::vector<uint8_t> indices(pixels.size());
    for (auto _ : state) {
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint32_t p = pixels[i];
            indices[i] = Gif_FixedPaletteIndex(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16));
        }
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GifFixedPaletteFrame)->Unit(benchmark::kMillisecond);

}  // namespace
