// Physics world updates per second with contacts recorded and dispatched:
// the world benchmark's pile of 1,000 dynamic boxes (0.5 m) dropped in a
// grid into a walled pit, in a room run by the harness, where every box has
// a collision event with the other boxes and with the walls (native code
// that counts them). Each update is one step of 1/60 s, the sync, and the
// collision events of every pair that touched. The pile is rebuilt (the
// harness goes to a copy of the room) every 600 updates, so that falling,
// landing and resting are all measured; a pile at rest falls asleep and is
// no longer solved. Counter: collision events per update (two a touching
// pair). All work stays on the calling thread (CPU time).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_command.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/physics/physics_world.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tests/support/square_shapes.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kUpdatesPerPile = 600;
constexpr int32_t kBoxes = 1000;
enum : int32_t { kFloor = 0, kSide = 1, kBox = 2 };

int64_t g_events = 0;

void Touch(CInstance*, CInstance*) { ++g_events; }
ScriptTableRecord g_scripts[] = {
    {"vnl_Event_touch", reinterpret_cast<CompiledFunction>(Touch), nullptr},
};
void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}
void Quiet(const char*) {}

databuild::ObjectDescription Body(const char* name, float width, float height, float density) {
    databuild::ObjectDescription o;
    o.name = name;
    o.spriteWord = 0;
    o.usesPhysics = true;
    o.shape = 1;
    o.points = {0, 0, width, 0, width, height, 0, height};
    o.density = density;
    o.restitution = 0;
    o.friction = 0.5f;
    return o;
}

databuild::RoomDescription Pit(const char* name) {
    databuild::RoomDescription room;
    room.name = name;
    room.width = 420;
    room.height = 420;
    room.speed = 60;
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixToMeters = 0.1f;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    const auto put = [&](int32_t object, float x, float y) {
        databuild::RoomInstance i;
        i.id = 100001 + int32_t(room.instances.size());
        i.objectIndex = object;
        i.x = int32_t(x);
        i.y = int32_t(y);
        room.instances.push_back(i);
        layer.instances.push_back(i.id);
    };
    // Three walls: the floor and two sides of a pit 40 m wide.
    put(kFloor, 0, 400);
    put(kSide, -10, 0);
    put(kSide, 400, 0);
    const int32_t columns = 50;
    for (int32_t i = 0; i < kBoxes; ++i) put(kBox, 20.0f + float(i % columns) * 7.0f, 380.0f - float(i / columns) * 7.0f);
    room.layers = {layer};
    return room;
}

std::vector<uint8_t> Game() {
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    databuild::ObjectDescription floor = Body("obj_floor", 400, 10, 0);
    databuild::ObjectDescription side = Body("obj_side", 10, 400, 0);
    databuild::ObjectDescription box = Body("obj_box", 5, 5, 1);
    floor.events = {{4, kBox, 0}};
    side.events = {{4, kBox, 0}};
    box.events = {{4, kBox, 0}, {4, kFloor, 0}, {4, kSide, 0}};
    game.objects = std::vector<databuild::ObjectDescription>{floor, side, box};
    game.sprites = std::vector<databuild::Sprite>{OpaqueSprite("spr_square", 8, 8)};
    game.rooms = std::vector<databuild::RoomDescription>{Pit("rm_pit"), Pit("rm_pit_again")};
    return databuild::Build(game);
}

void BM_WorldUpdateWithCollisionEvents(benchmark::State& state) {
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = Game();
    if (!harness.Start(options) || PhysicsWorld_Of(Room_Current) == nullptr) {
        state.SkipWithError("the harness did not start the pit");
    } else {
        int32_t updates = 0, room = 0;
        g_events = 0;
        for (auto _ : state) {
            if (updates++ == kUpdatesPerPile) {
                state.PauseTiming();
                room = 1 - room;
                Command_RoomGoto(room);
                harness.StepFrames(1);
                updates = 1;
                state.ResumeTiming();
            }
            PhysicsWorld_Of(Room_Current)->Update(60, false);
            PhysicsAdapter_TakeSteps();
        }
        state.SetItemsProcessed(state.iterations());
        state.counters["events_per_update"] = double(g_events) / double(state.iterations());
        harness.Stop();
    }
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}
BENCHMARK(BM_WorldUpdateWithCollisionEvents)->Unit(benchmark::kMillisecond);

}  // namespace
