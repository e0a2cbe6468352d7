// Tile-map cells drawn per real second, as a player sees them: a 625 x
// 625-cell map of 16-pixel tiles (the game's cave layer) drawn each frame
// through a 1280 x 720 view that pans across it, on an offscreen window,
// every frame ended and presented the way the runner ends one. The cells
// counted are those of the visible range the drawing walks (81 x 46 a frame
// once the view is off the tile grid); every cell holds a tile, a quarter
// of them mirrored, flipped or turned.
//   gl 1  the OpenGL device: cells per real second and the main thread's
//         CPU nanoseconds per cell.
//   gl 0  the recording null device: the main thread's cost without GPU work.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/display_rig.h"
#include "runner/gfx/batch.h"
#include "runner/room/layer.h"
#include "runner/room/tilemap_draw.h"
#include "runner/sprite/background.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kSide = 625;
constexpr int32_t kTile = 16;
constexpr int kViewWidth = 1280, kViewHeight = 720;

int64_t ThreadCpuNanoseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Reads the texture pages, their entries and the tile sets of written game data.
bool LoadTileSets(const std::vector<uint8_t>& file) {
    std::string error;
    const uint8_t* f = file.data();
    for (size_t at = 8; at + 8 <= file.size();) {
        uint32_t size = 0;
        std::memcpy(&size, f + at + 4, 4);
        const std::string tag(reinterpret_cast<const char*>(f + at), 4);
        bool ok = true;
        if (tag == "TPAG") ok = TexturePage_LoadChunk(f, file.size(), f + at + 8, size, &error);
        if (tag == "TXTR") ok = Texture_LoadTXTR(f, file.size(), f + at + 8, size, &error);
        if (tag == "BGND") ok = Background_Load(f, file.size(), f + at + 8, size, &error);
        if (!ok) return false;
        at += 8 + size;
    }
    return Background_Get(0) != nullptr;
}

void BM_TilemapDraw(benchmark::State& state) {
    const bool gl = state.range(0) != 0;
    DisplayRig display;
    databuild::TilesetDescription set;
    set.name = "ts_cave";
    set.source = databuild::Image{16 * kTile, kTile, std::vector<uint8_t>(16 * kTile * kTile * 4, 255)};
    for (size_t i = 0; i < set.source.rgba.size(); i += 4) set.source.rgba[i] = uint8_t(i / 64);
    set.columns = 16;
    databuild::Description d;
    d.tilesets = std::vector<databuild::TilesetDescription>{set};
    const std::vector<uint8_t> file = databuild::Build(d);
    const CBackground* tiles = nullptr;
    if (display.Open(gl, kViewWidth, kViewHeight, "tile map bench") && LoadTileSets(file)) {
        tiles = Background_Get(0);
    }
    if (tiles == nullptr || tiles->tpe == nullptr ||
        GR_Texture_Get(tiles->tpe->textureId, false, false, true, true) == nullptr) {
        Background_FreeAll();
        display.Close();
        state.SkipWithError(gl ? "no OpenGL device (window or context missing)" : "no null device");
        return;
    }

    LayerTilemapElement map;
    map.tileSet = 0;
    map.width = map.height = kSide;
    map.cells.resize(size_t(kSide) * kSide);
    const uint32_t bits[4] = {0, TILE_MIRROR, TILE_FLIP, TILE_ROTATE};
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t index = 1 + uint32_t(x * 7 + y * 3) % 15;
            map.cells[size_t(x) + size_t(y) * kSide] = index | ((x + y) % 4 == 0 ? bits[(x / 4) % 4] : 0);
        }
    }

    // The view pans diagonally, off the tile grid, and wraps inside the map.
    const float spanX = float(kSide * kTile - kViewWidth - kTile), spanY = float(kSide * kTile - kViewHeight - kTile);
    int64_t frame = 0;
    int64_t drawn = 0;
    auto frameOnce = [&] {
        const float vx = 0.5f + std::fmod(float(frame) * 37.0f, spanX);
        const float vy = 0.5f + std::fmod(float(frame) * 23.0f, spanY);
        ++frame;
        GR_BeginFrame();
        GR_SetViewport(0, 0, kViewWidth, kViewHeight);
        GR_SetView2D(vx, vy, float(kViewWidth), float(kViewHeight), 0);
        Tilemap_Draw(GR_GetCullRect(), nullptr, &map, 0, 0, 0);
        display.EndFrame();
    };
    frameOnce();  // the page made resident, the batch warmed
    int64_t cpu = 0;
    const int64_t cellsPerFrame = int64_t(kViewWidth / kTile + 1) * (kViewHeight / kTile + 1);
    for (auto _ : state) {
        const int64_t start = ThreadCpuNanoseconds();
        frameOnce();
        cpu += ThreadCpuNanoseconds() - start;
        drawn += cellsPerFrame;
    }
    state.counters["cells"] = benchmark::Counter(double(drawn), benchmark::Counter::kIsRate);
    state.counters["cpu_ns_per_cell"] = drawn > 0 ? double(cpu) / double(drawn) : 0.0;
    Background_FreeAll();
    display.Close();
}
BENCHMARK(BM_TilemapDraw)->ArgName("gl")->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
