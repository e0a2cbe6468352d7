// Writing a 625 x 625-cell tile map cell by cell through tilemap_set, as a
// game that fills its cave layer in one step does (390,625 calls). Work
// stays on the calling thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/rvalue.h"
#include "runner/room/builtins_layers.h"
#include "runner/room/layer.h"
#include "runner/sprite/background.h"
#include "runner/vm/function_registry.h"
#include "tests/support/game_data_bytes.h"
#include "tools/databuild/databuild.h"

namespace {

// Times tilemap_set through the function pointer held by the registry, so each cell costs a whole
// built-in call with RValue arguments. The setup registers the built-ins, builds game data with
// one tile set in memory, loads it and creates the map on a layer of a local room. That order
// matters: the loop addresses the map by the id that layer_tilemap_create returned. Lookup needs a
// name that is already registered, and it runs outside the timed loop.
BuiltinFunction Lookup(const char* name) {
    int32_t index = -1;
    Function_FindByName(name, &index);
    const char* found = nullptr;
    BuiltinFunction function = nullptr;
    int32_t argc = 0;
    Function_GetInfo(index, &found, &function, &argc);
    return function;
}

void BM_TilemapSetWholeMap(benchmark::State& state) {
    constexpr int32_t kSide = 625;
    Builtins_LayerTilemap_Register();
    Builtins_Tilemap_Register();
    LayerPools_Init();
    databuild::Description d;
    databuild::TilesetDescription set;
    set.name = "ts_cave";
    set.source = databuild::Image{256, 16, std::vector<uint8_t>(256 * 16 * 4, 255)};
    set.columns = 16;
    set.withImage = false;
    d.tilesets = std::vector<databuild::TilesetDescription>{set};
    const std::vector<uint8_t> file = databuild::Build(d);
    const size_t at = ChunkAt(file, "BGND");
    std::string error;
    // The chunk's contents start at `at` and its size sits in the four bytes before them.
    Background_Load(file.data(), file.size(), file.data() + at, Read32(file, at - 4), &error);
    CRoom room;
    Room_Current = &room;
    RoomLayer* layer = room.CreateLayer(0, "Cave", LAYER_CLASS_ROOM);
    RValue args[6];
    for (int i = 0; i < 6; ++i) RValue_InitReal(&args[i], 0.0);
    // Arguments 1 to 3 stay 0: the map's position and tile set 0, the one loaded above.
    RValue_InitReal(&args[0], double(layer->id));
    RValue_InitReal(&args[4], kSide);
    RValue_InitReal(&args[5], kSide);
    RValue result{};
    RValue_InitReal(&result, 0.0);
    Lookup("layer_tilemap_create")(result, nullptr, nullptr, 6, args);
    // Taken out now, because the loop hands the same result to set_cell.
    const double id = double(RValue_RefIndex(&result));
    const BuiltinFunction set_cell = Lookup("tilemap_set");
    for (auto _ : state) {
        for (int32_t y = 0; y < kSide; ++y) {
            for (int32_t x = 0; x < kSide; ++x) {
                RValue_InitReal(&args[0], id);
                // Stays within 1 to 15, so no cell is written as empty tile 0: x = 624, y = 624
                // gives 1 + 1248 % 15 = 4.
                RValue_InitReal(&args[1], double(1 + (x + y) % 15));
                RValue_InitReal(&args[2], x);
                RValue_InitReal(&args[3], y);
                set_cell(result, nullptr, nullptr, 4, args);
            }
        }
        benchmark::DoNotOptimize(result.v64);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kSide) * kSide);
    room.ClearLayers();
    // The room is a local, so the global pointer must be cleared before the function returns.
    Room_Current = nullptr;
    Background_FreeAll();
    Function_FreeAll();
}
BENCHMARK(BM_TilemapSetWholeMap)->Unit(benchmark::kMillisecond);

}  // namespace
