// Saved games on the runner's own start-up with no service faked, the game
// written with the authoring layer: a persistent room is left, then in one
// step event the game saves, moves its instance, makes another, changes a
// global and asks twice to load; the next frame starts on the saved state.
// Two buffer saves of one state agree, and a load of one gives it again;
// the persistent room comes back with its instance when it is entered.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runner/app/game_save.h"
#include "runner/app/run_state.h"
#include "runner/app/service_listing.h"
#include "runner/core/instance_ids.h"
#include "runner/core/reference.h"
#include "runner/data/buffer.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_support.h"
#include "runner/data/save_paths.h"
#include "runner/object/object_type.h"
#include "runner/room/camera.h"
#include "runner/room/room.h"
#include "runner/room/room_instances.h"
#include "runner/vm/authoring.h"
#include "runner/vm/variable_global.h"
#include "runner/vm/vnl_exception.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"

#define SAVE_MANIFEST(X)                    \
    X(Event, vnl_Object_obj_marker_Step_0) \
    X(Event, vnl_Object_obj_driver_Step_0)

VNL_MANIFEST_DECLARE(SAVE_MANIFEST)
VNL_MANIFEST_NAMES(kSaveManifest, SAVE_MANIFEST);

VNL_FUNC(game_save);
VNL_FUNC(game_load);
VNL_FUNC(game_save_buffer);
VNL_FUNC(game_load_buffer);
VNL_FUNC_NAMED(save_buffer_create, "buffer_create");  // another file of the batch links it too
VNL_FUNC(instance_create_depth);
VNL_FUNC(room_goto);
VNL_VAR(x);
VNL_GLOBAL(save_marker);

namespace game_save_harness_tests {

int32_t g_markerSteps = 0;
int32_t g_driverSteps = 0;
std::vector<int32_t> g_buffers;
std::string g_console;

int32_t BufferIndex(const vnl::Value& value) { return int32_t(RValue_RefIndex(value.Raw())); }

}  // namespace game_save_harness_tests

using namespace game_save_harness_tests;

// if (first step) room_goto(rm_main);
void vnl_Object_obj_marker_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_marker_Step_0", self, other);
    if (++g_markerSteps == 1) vnl::Call(f, vnl_fn_room_goto, 1);
}

void vnl_Object_obj_driver_Step_0(CInstance* self, CInstance* other) {
    vnl::Frame f("vnl_Object_obj_driver_Step_0", self, other);
    switch (++g_driverSteps) {
        case 1:
            // global.save_marker = 5; game_save("slot.sav"); x = 300;
            // instance_create_depth(1, 1, 0, obj_extra); global.save_marker = 9;
            // game_load("slot.sav"); game_load("slot.sav");
            f.Line(1);
            vnl::SetGlobal(vnl_global_save_marker, 5);
            vnl::Call(f, vnl_fn_game_save, "slot.sav");
            vnl::Set(f, vnl_var_x, 300);
            vnl::Call(f, vnl_fn_instance_create_depth, 1, 1, 0, 2);
            vnl::SetGlobal(vnl_global_save_marker, 9);
            vnl::Call(f, vnl_fn_game_load, "slot.sav");
            vnl::Call(f, vnl_fn_game_load, "slot.sav");
            break;
        case 2: {
            // Two saves of one state, and a load of the first.
            f.Line(2);
            for (int32_t i = 0; i < 2; ++i) {
                const vnl::Value buffer = vnl::Call(f, vnl_fn_save_buffer_create, 16, 1, 1);
                vnl::Call(f, vnl_fn_game_save_buffer, buffer);
                g_buffers.push_back(BufferIndex(buffer));
                // Queued: the second save still sees the same state.
                if (i == 0) vnl::Call(f, vnl_fn_game_load_buffer, buffer);
            }
            break;
        }
        case 3:
            f.Line(3);
            vnl::Call(f, vnl_fn_room_goto, 0);
            break;
        default:
            break;
    }
}

VNL_MANIFEST_TABLE(g_saveTable, SAVE_MANIFEST);

namespace game_save_harness_tests {
namespace {

void DescriptorInit(GameDescriptor* descriptor) {
    *descriptor = *GameDescriptor_Init(g_saveTable, int32_t(std::size(g_saveTable)));
}

void Capture(const char* text) { g_console += text; }

databuild::RoomDescription Room(const char* name, int32_t id, int32_t object, bool persistent, int32_t layerId) {
    databuild::RoomDescription room;
    room.name = name;
    room.persistent = persistent;
    databuild::RoomInstance instance;
    instance.id = id;
    instance.objectIndex = object;
    instance.x = id == 100001 ? 10 : 50;
    instance.y = 60;
    room.instances = {instance};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = layerId;
    layer.instances = {id};
    room.layers = {layer};
    return room;
}

databuild::Description SaveGame() {
    databuild::ObjectDescription marker, driver, extra;
    marker.name = "obj_marker";
    marker.events = {{3, 0, 0}};
    marker.solid = true;
    driver.name = "obj_driver";
    driver.events = {{3, 0, 1}};
    extra.name = "obj_extra";
    databuild::Description game;
    game.header->roomOrder = {0, 1};
    game.header->folderName = std::string("SaveGame");
    game.objects = {marker, driver, extra};
    game.rooms = std::vector<databuild::RoomDescription>{Room("rm_keep", 100001, 0, true, 1),
                                                         Room("rm_main", 100002, 1, false, 2)};
    databuild::ApplyManifest(kSaveManifest, std::size(kSaveManifest), &game);
    return game;
}

// A test folder with its save area, removed with it.
class TestHome {
public:
    TestHome() {
        char pattern[] = "/tmp/vandrel_game_save_XXXXXX";
        if (mkdtemp(pattern) != nullptr) root = pattern;
        mkdir((root + "/tmp").c_str(), 0700);
        environment_ = std::make_unique<HomeEnvironment>(root);
    }
    ~TestHome() {
        environment_.reset();
        Directory_DeleteRecursive(root.c_str());
    }
    std::string root;

private:
    std::unique_ptr<HomeEnvironment> environment_;
};

std::vector<uint8_t> Saved(int32_t index) {
    IBuffer* buffer = Buffer_FromIndex(index);
    if (buffer == nullptr) return {};
    return std::vector<uint8_t>(buffer->data, buffer->data + buffer->position);
}

TEST(GameSaveHarness, ALoadAskedForInAFrameRestoresTheSavedStateAtTheNextFrame) {
    g_markerSteps = g_driverSteps = 0;
    g_buffers.clear();
    g_console.clear();
    TestHome home;
    const std::string& root = home.root;
    {
        ManifestGameRun run(DescriptorInit);
        const ConsoleTextHook quiet = Console_SetStdoutSink(Capture);
        ASSERT_TRUE(run.Start(SaveGame()));
        // The queued load is installed in the frame step and the -300 request.
        for (const std::string& entry : Runner_PendingServices()) {
            EXPECT_NE(entry, "RunServices.processPendingLoad");
            EXPECT_NE(entry, "RunServices.loadGame");
        }
        RunnerHarness& harness = run.harness;

        // Frame 1 leaves the persistent room; frame 2 saves, changes and
        // asks to load; the frame completes on the changed state.
        ASSERT_EQ(harness.StepFrames(2), 2);
        CInstance* driverBefore = Instance_FindById(100002);
        ASSERT_NE(driverBefore, nullptr);
        EXPECT_EQ(driverBefore->x, 300.0f);
        EXPECT_EQ(ObjectType_Find(2)->ownInstances.Count(), 1);
        struct stat info {};
        EXPECT_EQ(stat((root + "/data/SaveGame/slot.sav").c_str(), &info), 0);
        EXPECT_NE(g_console.find("WARNING: Load game being ignored due to load game already queued\n"),
                  std::string::npos)
            << g_console;

        // Frame 3 starts on the saved state.
        ASSERT_EQ(harness.StepFrames(1), 1);
        CInstance* driver3 = Instance_FindById(100002);
        ASSERT_NE(driver3, nullptr);
        EXPECT_EQ(driver3->x, 50.0f);
        EXPECT_NE(driver3->instanceFlags & INSTANCE_FLAG_ON_LAYER, 0u);
        EXPECT_EQ(driver3->layer, 2) << "on its saved layer";
        ASSERT_NE(Room_Current, nullptr);
        EXPECT_EQ(Room_Current->activeInstances.count, 1) << "the instance made after the save is gone";
        EXPECT_EQ(ObjectType_Find(2)->ownInstances.Count(), 0);
        EXPECT_EQ(vnl::GetGlobal(vnl_global_save_marker).Real(), 5.0);
        ASSERT_NE(Room_GetStored(0), nullptr);
        CInstance* stored = Room_GetStored(0)->activeInstances.first;
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(Instance_FindById(100001), nullptr);
        EXPECT_EQ(stored->instanceFlags & INSTANCE_FLAG_IN_SPATIAL_TREE, 0u)
            << "a stored room's solid instance stays out of the spatial index";
        ASSERT_EQ(g_buffers.size(), 2u);
        const std::vector<uint8_t> first = Saved(g_buffers[0]);
        EXPECT_GT(first.size(), 100u);
        EXPECT_EQ(Saved(g_buffers[1]), first);

        // The load of the first buffer, performed here as the next frame's
        // start would, gives the same bytes again when saved before anything
        // of that frame runs.
        ASSERT_TRUE(Game_LoadPending());
        ASSERT_TRUE(Game_PerformPendingLoad());
        EXPECT_NE(Buffer_FromIndex(g_buffers[0]), nullptr) << "the script's buffer survives its load";
        const int32_t again = Buffer_Create(16, buffer_grow, 1);
        ASSERT_TRUE(Game_SaveBuffer(again));
        EXPECT_EQ(Saved(again), first);
        Buffer_Free(again);

        // Frame 4 leaves for the persistent room; frame 5 is in it.
        ASSERT_EQ(harness.StepFrames(2), 2);
        CInstance* marker1 = Instance_FindById(100001);
        ASSERT_NE(marker1, nullptr) << "the persistent room came back with its instance";
        EXPECT_EQ(marker1->x, 10.0f);
        EXPECT_EQ(Room_Current, Room_GetStored(0));
        Console_SetStdoutSink(quiet);
        EXPECT_EQ(harness.Stop(), 0);
    }
}

// Queues the bytes as a script buffer and performs the load as a frame
// does; the buffer is freed afterwards. A raised error counts as a failure.
bool LoadBytes(const std::vector<uint8_t>& bytes) {
    const int32_t index = Buffer_Create(int32_t(bytes.size()), buffer_grow, 1);
    IBuffer* buffer = Buffer_FromIndex(index);
    if (!bytes.empty()) std::memcpy(buffer->data, bytes.data(), bytes.size());
    buffer->usedSize = uint32_t(bytes.size());
    bool loaded = false;
    if (Game_LoadBuffer(index)) {
        try {
            loaded = Game_PerformPendingLoad();
        } catch (const ScriptException&) {
            loaded = false;
        }
    }
    Buffer_Free(index);
    return loaded;
}

std::vector<uint8_t> SaveNow() {
    const int32_t index = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(index);
    std::vector<uint8_t> bytes = Saved(index);
    Buffer_Free(index);
    return bytes;
}

void SetWordAt(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes.at(at), &value, 4); }

TEST(GameSaveHarness, TruncatedAndHostileSavesFailCleanly) {
    g_markerSteps = 0;
    g_driverSteps = 100;  // the driver does nothing
    g_console.clear();
    TestHome home;
    ManifestGameRun run(DescriptorInit);
    const ConsoleTextHook quiet = Console_SetStdoutSink(Capture);
    ASSERT_TRUE(run.Start(SaveGame()));
    RunnerHarness& harness = run.harness;
    ASSERT_EQ(harness.StepFrames(2), 2);
    ASSERT_NE(Room_GetStored(0), nullptr);
    g_RunState.score = 1;
    const std::vector<uint8_t> save = SaveNow();
    // Where the rooms begin: after the header, the globals and the cameras.
    Buffer_Standard probe(1024, buffer_grow, 1);
    GameState_WriteHeader(&probe);
    const size_t header = probe.position;
    Variable_Global_Save(&probe);
    Camera_Manager().Write(&probe);
    const size_t rooms = probe.position;
    ASSERT_LT(rooms, save.size());
    EXPECT_TRUE(LoadBytes(save));

    // Every prefix of the header and of everything after the globals, and
    // prefixes through the globals' flag table at a stride.
    // Each load reads the globals' flag table first, so the prefixes run
    // through it and the rooms at a stride prime to the field size; every
    // prefix of the header and of the last bytes is taken.
    std::vector<size_t> cuts;
    for (size_t n = 0; n < save.size(); n += n < header || n + 64 >= save.size() ? 1 : n < rooms ? 61 : 13) {
        cuts.push_back(n);
    }
    for (size_t n : cuts) {
        EXPECT_FALSE(LoadBytes(std::vector<uint8_t>(save.begin(), save.begin() + long(n)))) << n;
        ASSERT_NE(Room_Current, nullptr) << n;
        ASSERT_NE(Instance_FindById(100002), nullptr) << n;
    }

    // Counts of 2^31 - 1 and an object past the table: the rooms stay as they were.
    CInstance* driver = Instance_FindById(100002);
    ASSERT_EQ(save[rooms + 16], 4) << "rm_keep's caption is missing";
    const size_t layerCount = rooms + 16 + 2 + 4 * 4 + 1 + 4 + 8 * 17 * 4;
    size_t object = 0;
    for (size_t at = rooms; at + 12 <= save.size() && object == 0; ++at) {
        int32_t word = 0;
        std::memcpy(&word, &save[at], 4);
        if (word == 100002) object = at + 8;
    }
    ASSERT_NE(object, 0u);
    for (size_t at : {rooms, layerCount, object}) {
        std::vector<uint8_t> bad = save;
        SetWordAt(bad, at, at == object ? 99 : INT32_MAX);
        EXPECT_FALSE(LoadBytes(bad)) << at;
        EXPECT_EQ(Instance_FindById(100002), driver) << at;
    }

    // A file whose first four bytes are not 854 changes nothing; of two
    // loads asked for in one frame the first is carried out.
    std::vector<uint8_t> wrongTag = save;
    SetWordAt(wrongTag, 0, 853);
    g_RunState.score = 2;
    ASSERT_TRUE(LoadSave_WriteFile("wrong.sav", wrongTag.data(), uint32_t(wrongTag.size())));
    const std::vector<uint8_t> second = SaveNow();
    ASSERT_TRUE(LoadSave_WriteFile("first.sav", save.data(), uint32_t(save.size())));
    ASSERT_TRUE(LoadSave_WriteFile("second.sav", second.data(), uint32_t(second.size())));
    Game_Load("wrong.sav");
    EXPECT_FALSE(Game_PerformPendingLoad());
    EXPECT_EQ(g_RunState.score, 2);
    EXPECT_EQ(Instance_FindById(100002), driver);
    Game_Load("first.sav");
    Game_Load("second.sav");
    EXPECT_NE(g_console.find("WARNING: Load game being ignored due to load game already queued\n"), std::string::npos);
    EXPECT_TRUE(Game_PerformPendingLoad());
    EXPECT_EQ(g_RunState.score, 1);
    EXPECT_FALSE(Game_LoadPending());
    Game_Load(nullptr);
    Game_Load("missing.sav");
    EXPECT_NE(g_console.find("WARNING: Game load failed, null filename passed\n"), std::string::npos);
    EXPECT_NE(g_console.find("WARNING: Game load failed, missing.sav not found\n"), std::string::npos);
    EXPECT_FALSE(Game_LoadBuffer(-5));
    EXPECT_NE(g_console.find("WARNING: No buffer available for -5\n"), std::string::npos);

    // A buffer positioned at its end loads from offset 0 and survives.
    const int32_t kept = Buffer_Create(1024, buffer_grow, 1);
    Game_SaveBuffer(kept);
    ASSERT_EQ(Buffer_FromIndex(kept)->position, uint32_t(save.size()));
    ASSERT_TRUE(Game_LoadBuffer(kept));
    EXPECT_TRUE(Game_PerformPendingLoad());
    EXPECT_NE(Buffer_FromIndex(kept), nullptr);
    Buffer_Free(kept);

    // Into a fixed buffer too small the fields that do not fit are dropped;
    // a load of it stops at the first missing one.
    const int32_t small = Buffer_Create(int32_t(rooms + 40), buffer_fixed, 1);
    EXPECT_TRUE(Game_SaveBuffer(small));
    ASSERT_TRUE(Game_LoadBuffer(small));
    EXPECT_FALSE(Game_PerformPendingLoad());
    EXPECT_EQ(Instance_FindById(100002)->x, 50.0f);
    Buffer_Free(small);
    Console_SetStdoutSink(quiet);
}

}  // namespace
}  // namespace game_save_harness_tests

#undef SAVE_MANIFEST
