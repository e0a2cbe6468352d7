// The collision-event pass and move_and_collide in rooms run by the harness.
// Pass: 1,000 and 10,000 decorations with a collision event with their own
// type, every one moved a pixel before each pass (the moves are part of the
// timed work, as in a frame), and 10,000 at rest; items are instances per
// second. move_and_collide: calls per second of one instance stepping four
// pixels back and forth (and one down) between the tiles of a tile map,
// blocked part of the time. Work stays
// on the calling thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/crowd_room.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/collision_event_pass.h"
#include "runner/room/layer.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/script.h"
#include "tests/support/square_shapes.h"

namespace {

void Quiet(const char*) {}

// Starts the harness on a game for the duration of a benchmark.
class Running {
public:
    explicit Running(std::vector<uint8_t> game) : previous_(Console_SetStdoutSink(Quiet)) {
        Run_ResetServices();
        GameFile_SetDescriptorInit(CrowdRoom_FillDescriptor);
        HarnessOptions options;
        options.gameData = std::move(game);
        started_ = harness_.Start(options);
    }
    ~Running() {
        if (harness_.Running()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Console_SetStdoutSink(previous_);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool Started() const { return started_; }

private:
    ConsoleTextHook previous_;
    RunnerHarness harness_;
    bool started_ = false;
};

void BM_CollisionEventPass(benchmark::State& state) {
    const auto count = int32_t(state.range(0));
    const bool moving = state.range(1) != 0;
    Running run(CrowdRoom(count, false, false, true));
    if (!run.Started()) {
        state.SkipWithError("the harness did not start the room");
        return;
    }
    std::vector<CInstance*> instances;
    for (int32_t i = 0; i < count; ++i) instances.push_back(Instance_FindById(100001 + i));
    float shift = 1;
    int64_t pairs = 0;
    for (auto _ : state) {
        if (moving) {
            for (CInstance* instance : instances) instance->SetPosition(instance->x + shift, instance->y);
            shift = -shift;
        }
        Collision_EventPass();
        pairs += Collision_LastPairCount();
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["pairs_per_pass"] = double(pairs) / double(state.iterations());
}
BENCHMARK(BM_CollisionEventPass)->Args({1000, 1})->Args({10000, 1})->Args({10000, 0})->ArgNames({"n", "moving"});

// One instance over a 128 x 128 tile map of 8 x 8 tiles whose every fourth
// row is full; the instance starts between two rows.
std::vector<uint8_t> TileRoom() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8), OpaqueSprite("spr_tiles", 16, 8)};
    databuild::ObjectDescription mover;
    mover.name = "obj_mover";
    mover.spriteWord = 0;
    game.objects = std::vector<databuild::ObjectDescription>{mover};
    game.tilesets = std::vector<databuild::TilesetDescription>{OpaqueTileset("ts_bench", 1)};
    databuild::RoomDescription room;
    room.name = "rm_tiles";
    databuild::RoomInstance r;
    r.id = 100001;
    r.x = 524;
    r.y = 524;
    room.instances = {r};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {r.id};
    databuild::LayerRecord map;
    map.name = "Tiles";
    map.id = 2;
    map.type = databuild::LAYER_TYPE_TILEMAP;
    map.tileSet = 0;
    map.tileWidth = map.tileHeight = 128;
    map.cells.resize(128 * 128);
    for (size_t i = 0; i < map.cells.size(); ++i) map.cells[i] = (i / 128) % 4 == 0 ? 1 : 0;
    room.layers = {layer, map};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return databuild::Build(game);
}

void BM_MoveAndCollideTileMap(benchmark::State& state) {
    Running run(TileRoom());
    CInstance* mover = run.Started() ? Instance_FindById(100001) : nullptr;
    BuiltinFunction body = RegisteredBuiltin("move_and_collide");
    if (mover == nullptr || body == nullptr || Room_Current == nullptr) {
        state.SkipWithError("the harness did not start the room");
        return;
    }
    int32_t map = -1;
    for (LayerElement* e = Room_Current->FindLayerById(2)->first; e != nullptr; e = e->next) map = e->id;
    int64_t blocked = 0, calls = 0;
    double dx = 4;
    for (auto _ : state) {
        RValue args[3];
        RValue_InitReal(&args[0], dx);
        RValue_InitReal(&args[1], 1);
        RValue_InitRef(&args[2], REF_TILEMAP, map);
        RValue result{};
        RValue_InitUndefined(&result);
        body(result, mover, mover, 3, args);
        blocked += Array_Length(&result) > 0 ? 1 : 0;
        RValue_Free(&result);
        dx = -dx;
        // The downward drift is taken back now and then.
        if (++calls % 32 == 0) mover->SetPosition(524, 524);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocked_rate"] = double(blocked) / double(state.iterations());
}
BENCHMARK(BM_MoveAndCollideTileMap);

}  // namespace
