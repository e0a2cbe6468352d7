// Fuzz target for the saved-game reader: the input is the content of a
// buffer handed to game_load_buffer, and the queued load runs as the start
// of a frame runs it, in a runner started in process (the harness, the null
// graphics device) on a game of a persistent room and a current room with
// layers, instances and variables. A damaged save must be refused without
// harm; one that reads whole becomes the running game, which the next
// inputs load over. A run serves kInputsPerRun inputs and is started afresh.
//
// With GAME_LOAD_FUZZ_SEED set to a file name, the first start writes the
// game's own save there (how the corpus's seed was made).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runner/app/game_save.h"
#include "runner/app/run_room.h"
#include "runner/app/test_harness.h"
#include "runner/core/log.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/vm_error.h"
#include "runner/vm/vnl_exception.h"
#include "tests/fuzz/fuzz_memory_game_run.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kInputsPerRun = 100;

databuild::RoomDescription Room(const char* name, bool persistent, std::vector<int32_t> ids, int32_t layerId) {
    databuild::RoomDescription room;
    room.name = name;
    room.persistent = persistent;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = layerId;
    for (int32_t id : ids) {
        databuild::RoomInstance instance;
        instance.id = id;
        instance.objectIndex = int32_t(id % 2);
        instance.x = id % 97;
        instance.y = id % 89;
        room.instances.push_back(instance);
        layer.instances.push_back(id);
    }
    room.layers = {layer};
    return room;
}

const std::vector<uint8_t>& GameData() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::ObjectDescription a, b;
        a.name = "obj_a";
        b.name = "obj_b";
        b.solid = true;
        databuild::Description game;
        game.header->roomOrder = {0, 1};
        game.header->folderName = std::string("game_load_fuzz");
        game.objects = {a, b};
        game.rooms = std::vector<databuild::RoomDescription>{Room("rm_keep", true, {100001, 100002}, 1),
                                                             Room("rm_main", false, {100003, 100004, 100005}, 2)};
        return databuild::Build(game);
    }();
    return bytes;
}

// The game's own save, for the corpus's seed.
void WriteSeed() {
    const char* path = std::getenv("GAME_LOAD_FUZZ_SEED");
    if (path == nullptr) return;
    const int32_t index = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(index);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (FILE* file = std::fopen(path, "wb")) {
        std::fwrite(buffer->data, 1, buffer->position, file);
        std::fclose(file);
    }
    Buffer_Free(index);
}

// From the persistent first room into rm_main: both rooms are then in the
// stored-room table.
void Started(RunnerHarness& harness) {
    if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
    Run_RequestRoomSwitch(1);
    harness.StepFrames(1);
    static bool seeded = (WriteSeed(), true);
    (void)seeded;
}

RunnerHarness& Harness() { return FuzzMemoryGameRun_Harness(GameData(), kInputsPerRun, Started); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMemoryGameRun_Quiet("vandrel_game_load_fuzz");
    if (size > (1u << 20)) return 0;
    Harness();
    const FuzzRunInput input;
    const int32_t index = Buffer_Create(int32_t(size), buffer_grow, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return 0;
    if (size > 0) std::memcpy(buffer->data, data, size);
    buffer->usedSize = uint32_t(size);
    Game_LoadBuffer(index);
    try {
        Game_PerformPendingLoad();
    } catch (const ScriptException&) {
        // "Save game format has changed" is raised: a correct answer.
    }
    Buffer_Free(index);
    return 0;
}
