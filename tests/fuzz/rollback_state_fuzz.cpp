// Fuzz target for the rollback saved-state reader, in a runner started in
// process (the harness, the null graphics device) on a room of managed
// instances holding arrays, structs, references and instance values. The
// first byte picks the form, the rest is the bytes: a single value, the
// records read into detached instances, a whole state loaded into the live
// room with or without its instance-id list, or the sync test's diff of the
// bytes against the room's own state or of the bytes' two halves. A damaged
// state must be refused without harm. A run serves kInputsPerRun inputs.
//
// With ROLLBACK_STATE_FUZZ_SEED set to a folder, the first start writes the
// room's own state and a few single values there, each behind its form byte
// (how the corpus's seeds were made).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/core/instance.h"
#include "runner/core/instance_ids.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/core/reference.h"
#include "runner/core/value_array.h"
#include "runner/object/instance_binding.h"
#include "runner/rollback/state_diff.h"
#include "runner/rollback/state_reader.h"
#include "runner/rollback/state_save.h"
#include "runner/rollback/state_writer.h"
#include "runner/vm/code_variable.h"
#include "runner/vm/console.h"
#include "tests/fuzz/fuzz_memory_game_run.h"
#include "tools/databuild/databuild.h"

namespace {

constexpr int32_t kInputsPerRun = 100;
constexpr int32_t kIds[] = {100001, 100002, 100003};

const std::vector<uint8_t>& GameData() {
    static const std::vector<uint8_t> bytes = [] {
        databuild::ObjectDescription held, plain;
        held.name = "obj_held";
        held.managed = true;
        plain.name = "obj_plain";
        databuild::Description game;
        game.header->roomOrder = {0};
        game.header->lastInstanceId = 100004;
        game.objects = {held, plain};
        databuild::RoomDescription room;
        room.name = "rm_match";
        databuild::LayerRecord layer;
        layer.name = "Instances";
        layer.id = 1;
        for (int32_t id : {100001, 100002, 100003, 100004}) {
            databuild::RoomInstance instance;
            instance.id = id;
            instance.objectIndex = id == 100004 ? 1 : 0;
            instance.x = id % 97;
            room.instances.push_back(instance);
            layer.instances.push_back(id);
        }
        room.layers = {layer};
        game.rooms = std::vector<databuild::RoomDescription>{room};
        return databuild::Build(game);
    }();
    return bytes;
}

void Give(CInstance* instance, const char* name, const RValue& value) {
    instance->AddRValue(Variable_FindOrAddName(name), &value, 0);
}

// The instances' variables: a shared array, a struct holding itself, a
// reference, an instance value.
void Populate() {
    RValue list{};
    const double numbers[] = {1, 2, 3};
    Array_FromReals(&list, numbers, 3);
    RValue loop{};
    ZQObjectBase* object = ZQObjectBase_Alloc(8, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    RValue_InitObject(&loop, object);
    object->AddRValue(Variable_FindOrAddName("me"), &loop, 0);
    RValue reference{};
    RValue_InitRef(&reference, REF_INSTANCE, kIds[1]);
    for (int32_t id : kIds) {
        CInstance* instance = Instance_FindById(id);
        if (instance == nullptr) continue;
        Give(instance, "list", list);
        Give(instance, "loop", loop);
        Give(instance, "ref", reference);
        RValue other{};
        RValue_InitObject(&other, Instance_FindById(kIds[0]));
        Give(instance, "other", other);
    }
    RValue_Free(&list);
}

void WriteSeed(const std::string& folder, const char* name, uint8_t form, const std::vector<uint8_t>& bytes) {
    if (FILE* file = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fputc(form, file);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The room's own state as the start left it, the other side of a diff.
std::vector<uint8_t> g_ownState;

std::vector<uint8_t> SaveOwnState() {
    uint8_t* bytes = nullptr;
    int32_t size = 0, count = 0;
    int32_t* ids = nullptr;
    const uint8_t inputs[2] = {1, 2};
    Rollback_SaveGameState(3, 0, inputs, 2, &bytes, &size, &ids, &count);
    std::vector<uint8_t> state(bytes, bytes + size);
    MemoryManager_Free(bytes);
    MemoryManager_Free(ids);
    return state;
}

void Diff(const uint8_t* orig, size_t origSize, const uint8_t* rollback, size_t rollbackSize) {
    static DummyConsole quiet;
    tagIConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &quiet;
    StateDiff().Run(orig, int32_t(origSize), rollback, int32_t(rollbackSize));
    g_pDebugConsole = saved;
}

void WriteSeeds() {
    const char* folder = std::getenv("ROLLBACK_STATE_FUZZ_SEED");
    if (folder == nullptr) return;
    const std::vector<uint8_t>& state = g_ownState;
    WriteSeed(folder, "state_listed", 2, state);
    WriteSeed(folder, "state_unlisted", 3, state);
    WriteSeed(folder, "records_detached", 1, std::vector<uint8_t>(state.begin() + 12, state.end()));
    const RValue* list = Instance_FindById(kIds[0])->FindMember(Variable_FindOrAddName("loop"));
    WriteSeed(folder, "value_struct", 0, Rollback_EncodeValue(list));
    WriteSeed(folder, "diff_own", 4, state);
    std::vector<uint8_t> halves = state;
    halves.insert(halves.end(), state.begin(), state.end());
    WriteSeed(folder, "diff_halves", 5, halves);
}

void Started(RunnerHarness&) {
    if (!Code_Variable_TablesReady()) Code_Variable_Init(0, 0, 0);
    Populate();
    g_ownState = SaveOwnState();
    static bool seeded = (WriteSeeds(), true);
    (void)seeded;
}

RunnerHarness& Harness() { return FuzzMemoryGameRun_Harness(GameData(), kInputsPerRun, Started); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzMemoryGameRun_Quiet("vandrel_rollback_state_fuzz");
    if (size < 1 || size > (1u << 20)) return 0;
    Harness();
    const FuzzRunInput input;
    const uint8_t form = data[0] % 6;
    const uint8_t* bytes = data + 1;
    const size_t count = size - 1;
    if (form == 0) {
        RValue value{};
        RValue_InitUndefined(&value);
        Rollback_DecodeValue(bytes, count, &value);
        RValue_Free(&value);
    } else if (form == 1) {
        RollbackStateReader reader(bytes, count);
        std::vector<CInstance*> detached;
        Rollback_ReadDetachedInstances(reader, &detached);
        for (CInstance* instance : detached) {
            Instance_Detach(instance);
            delete instance;
        }
    } else if (form == 4) {
        Diff(g_ownState.data(), g_ownState.size(), bytes, count);
    } else if (form == 5) {
        Diff(bytes, count / 2, bytes + count / 2, count - count / 2);
    } else {
        uint8_t inputs[2] = {};
        int64_t frame = 0;
        Rollback_LoadGameState(bytes, int32_t(count), form == 2 ? kIds : nullptr, form == 2 ? 3 : 0, inputs, 2,
                               &frame);
    }
    return 0;
}
