// Saved games: game_save_buffer of a running game, and the load of its save
// (the frame-start step game_load_buffer queues), in megabytes of saved game
// per second. The game stands in a room of 10,000 instances, each holding
// four variables (three numbers and a string), with two persistent rooms of
// 100 instances stored; the load tears the rooms down and builds them again
// from the bytes each time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "runner/app/game_save.h"
#include "runner/app/run_room.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/log.h"
#include "runner/core/room.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kCrowd = 10000;
constexpr int32_t kStoredInstances = 100;

void Quiet(const char*) {}
void QuietLog(LogLevel, const char*, const char*, void*) {}

// Instance ids run upward from firstId, so the caller has to space its rooms further apart than
// their counts: 100001 to 110000, 200001 to 200100 and 300001 to 300100 never meet.
databuild::RoomDescription Room(const char* name, bool persistent, int32_t firstId, int32_t count) {
    databuild::RoomDescription room;
    room.name = name;
    room.persistent = persistent;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = firstId;
    for (int32_t i = 0; i < count; ++i) {
        databuild::RoomInstance r;
        r.id = firstId + i;
        // The two strides scatter instances over a 2000 by 2000 square without randomness, so each
        // run builds the same room. Instance 60 lands at 2220 % 2000 = 220 and 5460 % 2000 = 1460.
        // The pattern repeats after 2000 instances, so in the crowd five share each position.
        r.x = (i * 37) % 2000;
        r.y = (i * 91) % 2000;
        room.instances.push_back(r);
        layer.instances.push_back(r.id);
    }
    // The layer is copied here, so its instance list must be complete by now.
    room.layers = {layer};
    return room;
}

std::vector<uint8_t> Game() {
    databuild::Description game;
    // These are indices into the rooms list below, so the game starts in rm_a.
    game.header->roomOrder = {0, 1, 2};
    databuild::ObjectDescription object;
    object.name = "obj_saved";
    game.objects = std::vector<databuild::ObjectDescription>{object};
    game.rooms = std::vector<databuild::RoomDescription>{
        Room("rm_a", true, 200001, kStoredInstances), Room("rm_b", true, 300001, kStoredInstances),
        Room("rm_crowd", false, 100001, kCrowd)};
    return databuild::Build(game);
}

// The runner in rm_crowd with rm_a and rm_b stored, every crowd instance
// given its variables.
class SavedGameRun {
public:
    // The old console sink is captured before the harness starts, for the destructor to put back.
    SavedGameRun() : previousSink_(Console_SetStdoutSink(Quiet)) {
        Log_SetSink(QuietLog, nullptr);
        HarnessOptions options;
        options.gameData = Game();
        options.nullGraphics = true;
        started_ = harness_.Start(options);
        if (!started_) return;
        if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
        // Each request takes effect in the frame stepped after it. Leaving rm_a and then rm_b,
        // both persistent, is what stores them; going straight to room 2 would never visit rm_b.
        for (int32_t room : {1, 2}) {
            Run_RequestRoomSwitch(room);
            harness_.StepFrames(1);
        }
        // This must follow the switches, because the current room is rm_crowd only now.
        for (CInstance* i = Room_Current->activeInstances.first; i; i = i->roomNext) {
            i->AddReal(100000, i->x, 7);
            i->AddReal(100001, i->y, 7);
            i->AddReal(100002, double(i->id), 7);
            i->AddString(100003, "lantern", 7);
        }
    }
    ~SavedGameRun() {
        // The sinks were replaced before the start was tried, so they are restored even when it
        // failed, while the harness is stopped only if it ran.
        if (started_) harness_.Stop();
        Log_SetSink(nullptr, nullptr);
        Console_SetStdoutSink(previousSink_);
    }
    bool Started() const { return started_; }

private:
    ConsoleTextHook previousSink_;
    RunnerHarness harness_;
    bool started_ = false;
};

void BM_GameSaveBuffer(benchmark::State& state) {
    SavedGameRun run;
    if (!run.Started()) {
        state.SkipWithError("the runner did not start");
        return;
    }
    const int32_t index = Buffer_Create(1 << 20, buffer_grow, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    for (auto _ : state) {
        // Rewinding makes each save overwrite the last, so the final position is the size of one
        // save and not the sum of all.
        buffer->Seek(0, 0);
        Game_SaveBuffer(index);
        benchmark::DoNotOptimize(buffer->position);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer->position));
    state.counters["save_bytes"] = double(buffer->position);
    Buffer_Free(index);
}
BENCHMARK(BM_GameSaveBuffer)->Unit(benchmark::kMillisecond);

void BM_GameLoadBuffer(benchmark::State& state) {
    SavedGameRun run;
    if (!run.Started()) {
        state.SkipWithError("the runner did not start");
        return;
    }
    const int32_t index = Buffer_Create(1 << 20, buffer_grow, 1);
    // One save made outside the timed loop serves every load.
    Game_SaveBuffer(index);
    const int64_t bytes = Buffer_FromIndex(index)->position;
    for (auto _ : state) {
        // This call only queues the load; the next one does the work at once, without stepping a
        // frame.
        Game_LoadBuffer(index);
        if (!Game_PerformPendingLoad()) {
            state.SkipWithError("the save did not load");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["save_bytes"] = double(bytes);
    Buffer_Free(index);
}
BENCHMARK(BM_GameLoadBuffer)->Unit(benchmark::kMillisecond);

}  // namespace
