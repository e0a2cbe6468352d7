// physics_raycast through the registered built-in in a room run by the
// harness that holds 1,000 bodies (8 x 8 static boxes in a grid of 40 by
// 25, 16 pixels apart): casts per second of a ray across the room against
// the object's 1,000 instances, once for the nearest hit and once with all
// hits recorded. Each cast tries every body; the rays sweep the rows of the
// grid diagonally, so each hits some boxes (`hits_per_cast`: the records
// answered). All work stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance_ids.h"
#include "runner/core/room.h"
#include "runner/core/value_array.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/console.h"
#include "bench/crowd_room.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kColumns = 40, kRows = 25;
constexpr int32_t kBodies = kColumns * kRows;

void Quiet(const char*) {}

std::vector<uint8_t> Game() {
    databuild::ObjectDescription box;
    box.name = "obj_box";
    box.spriteWord = 0;
    box.usesPhysics = true;
    box.shape = 1;
    box.points = {0, 0, 8, 0, 8, 8, 0, 8};
    box.density = 0;
    databuild::RoomDescription room;
    room.name = "rm_boxes";
    room.width = kColumns * 16;
    room.height = kRows * 16;
    room.speed = 60;
    room.physics = true;
    room.gravityY = 10;
    room.pixToMeters = 0.1f;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (int32_t i = 0; i < kBodies; ++i) {
        databuild::RoomInstance instance;
        instance.id = 100001 + i;
        instance.objectIndex = 0;
        instance.x = (i % kColumns) * 16 + 4;
        instance.y = (i / kColumns) * 16 + 4;
        room.instances.push_back(instance);
        layer.instances.push_back(instance.id);
    }
    room.layers = {layer};
    databuild::Description game;
    game.header->roomOrder = {0};
    game.objects = std::vector<databuild::ObjectDescription>{box};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_box", 8, 8)};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return databuild::Build(game);
}

void Casts(benchmark::State& state, bool allHits) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(CrowdRoom_FillDescriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = Game();
    options.nullGraphics = true;
    BuiltinFunction body = nullptr;
    CInstance* self = nullptr;
    if (harness.Start(options) && PhysicsWorld_Of(Room_Current) != nullptr) {
        body = RegisteredBuiltin("physics_raycast");
        self = Instance_FindById(100001);
    }
    if (body == nullptr || self == nullptr) {
        state.SkipWithError("the harness did not start the room of bodies");
    } else {
        int64_t hits = 0;
        int32_t next = 0;
        const double width = kColumns * 16, height = kRows * 16;
        for (auto _ : state) {
            const double y = double((next++ * 37) % (kRows * 16));
            RValue args[6];
            RValue_InitReal(&args[0], -8);
            RValue_InitReal(&args[1], y);
            RValue_InitReal(&args[2], width + 8);
            RValue_InitReal(&args[3], height - y);
            RValue_InitReal(&args[4], 0);
            RValue_InitBool(&args[5], allHits);
            RValue result{};
            RValue_InitUndefined(&result);
            body(result, self, self, 6, args);
            const int32_t n = Array_Length(&result);
            hits += n > 0 ? n : 0;
            RValue_Free(&result);
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["hits_per_cast"] = double(hits) / double(state.iterations());
    }
    if (harness.Running()) harness.Stop();
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

void BM_RaycastNearest(benchmark::State& state) { Casts(state, false); }
void BM_RaycastAllHits(benchmark::State& state) { Casts(state, true); }

BENCHMARK(BM_RaycastNearest);
BENCHMARK(BM_RaycastAllHits);

}  // namespace
