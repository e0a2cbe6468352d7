// The potential planner: mp_potential_path through the registered built-in
// in a harness room of 1,000 instances, around a wall of 40 solid 8 x 8
// blocks (x 500, y 300 to 620) among 960 scattered decorations (not solid,
// but in the spatial index every place test searches). The mover plans from
// (440, 456) to (580, 456) with steps of 4 and a factor of 4: paths per
// second, with the points of the planned path and whether it got there.
// Work stays on the calling thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/path_asset.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "bench/crowd_room.h"
#include "tests/support/square_shapes.h"

namespace {

// Builds a room in memory, starts the harness on it and times one planner call per iteration
// against the same scene. The block and decoration counts fix the instance ids, which is how the
// benchmark finds its mover after the start. The console sink and the descriptor hook are
// process-wide, so they are set before the start and put back at the end, also when the start
// fails.
constexpr int32_t kWallBlocks = 40, kDecorations = 960;
// Ids are handed out from 100001 in creation order, walls, then decorations, then the mover, which
// gives 101001. Adding instances before the mover must be reflected here.
constexpr int32_t kMoverId = 100001 + kWallBlocks + kDecorations;

void Quiet(const char*) {}

std::vector<uint8_t> WallRoom() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
    databuild::ObjectDescription wall;
    wall.name = "obj_wall";
    wall.spriteWord = 0;
    wall.solid = true;
    // Copying the wall keeps the same sprite, so decorations have the same 8 x 8 shape and differ
    // in name and solidity.
    databuild::ObjectDescription deco = wall;
    deco.name = "obj_deco";
    deco.solid = false;
    databuild::ObjectDescription mover = deco;
    mover.name = "obj_mover";
    // The position in this list is the object index passed to add: 0 wall, 1 decoration, 2 mover.
    game.objects = std::vector<databuild::ObjectDescription>{wall, deco, mover};
    databuild::RoomDescription room;
    room.name = "rm_wall";
    room.width = 2000;
    room.height = 2000;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    int32_t id = 100001;
    // Enters each instance under one id in both the room and its layer, so the two lists stay in
    // step.
    auto add = [&](int32_t object, int32_t x, int32_t y) {
        databuild::RoomInstance r;
        r.id = id++;
        r.objectIndex = object;
        r.x = x;
        r.y = y;
        room.instances.push_back(r);
        layer.instances.push_back(r.id);
    };
    // The spacing equals the block height, so the wall has no gaps: the last block starts at 300 +
    // 8 * 39 = 612.
    for (int32_t i = 0; i < kWallBlocks; ++i) add(0, 500, 300 + 8 * i);
    // The remainders scatter positions the same way on every run; i = 60 lands at (220, 1460).
    for (int32_t i = 0; i < kDecorations; ++i) add(1, (i * 37) % 2000, (i * 91) % 2000);
    add(2, 440, 456);
    // This copies the layer, so it has to come after the last add.
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return databuild::Build(game);
}

void BM_PotentialPathAroundAWall(benchmark::State& state) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(CrowdRoom_FillDescriptor);
    HarnessOptions options;
    options.gameData = WallRoom();
    RunnerHarness harness;
    CInstance* mover = nullptr;
    BuiltinFunction body = nullptr;
    if (harness.Start(options)) {
        mover = Instance_FindById(kMoverId);
        body = RegisteredBuiltin("mp_potential_path");
    }
    if (mover == nullptr || body == nullptr) {
        state.SkipWithError("the harness did not start the room");
    } else {
        // One path asset serves all iterations, so creating it is not timed.
        const int32_t path = Path_Add();
        int64_t reached = 0;
        for (auto _ : state) {
            RValue args[6];
            RValue_InitReal(&args[0], path);
            RValue_InitReal(&args[1], 580);
            RValue_InitReal(&args[2], 456);
            RValue_InitReal(&args[3], 4);
            RValue_InitReal(&args[4], 4);
            // With false, only solid instances block the way, so the decorations cost search time
            // but are not obstacles.
            RValue_InitBool(&args[5], false);
            RValue result{};
            RValue_InitUndefined(&result);
            body(result, mover, mover, 6, args);
            reached += RValue_AsReal(&result) > 0 ? 1 : 0;
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["paths_per_second"] =
            benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["points"] = Path_Find(path)->GetNumber();
        // A share of the iterations: 1 means that every call reported success.
        state.counters["reached"] = double(reached) / double(state.iterations());
    }
    if (harness.Running()) harness.Stop();
    GameFile_SetDescriptorInit(nullptr);
    Console_SetStdoutSink(previous);
}
BENCHMARK(BM_PotentialPathAroundAWall);

}  // namespace
