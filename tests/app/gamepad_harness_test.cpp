// Gamepads in the real runner's start-up, with no service faked: the mapping
// database holds the built-in table, the "gamecontrollerdb.txt" of the save
// area and the row of SDL_GAMECONTROLLERCONFIG, the environment's beating
// the file's; a pad marked connected reaches the game object's asynchronous
// system event with its slot, again after game_restart, and the pad table
// is gone when the runner stops.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/shared_string.h"
#include "runner/data/file_support.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/vm/code_interface.h"
#include "tests/support/async_load.h"
#include "tests/support/home_environment.h"
#include "tests/support/manifest_game_run.h"

namespace gamepad_harness_tests {

namespace {

// The gamepad events the object's Async System event saw: the frame,
// "event_type" and "pad_index".
struct Seen {
    int32_t frame;
    std::string type;
    double padIndex;
    bool operator==(const Seen& o) const { return frame == o.frame && type == o.type && padIndex == o.padIndex; }
};
int32_t g_frame = 0;
std::vector<Seen> g_seen;

void StepEvent(CInstance*, CInstance*) { ++g_frame; }

// Other events than the pads' share the system event (the audio status).
void SystemEvent(CInstance* self, CInstance*) {
    const std::string type = AsyncLoadText("event_type", self);
    if (type.rfind("gamepad", 0) == 0) g_seen.push_back({g_frame, type, AsyncLoadReal("pad_index", self)});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Object_obj_pads_Other_75", reinterpret_cast<CompiledFunction>(SystemEvent), nullptr},
    {"vnl_Object_obj_pads_Step_0", reinterpret_cast<CompiledFunction>(StepEvent), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// SDL_GAMECONTROLLERCONFIG set for the scope, put back after.
class MappingVariable {
public:
    explicit MappingVariable(const char* value) {
        const char* old = getenv(kName);
        if (old != nullptr) saved_ = old;
        setenv(kName, value, 1);
    }
    ~MappingVariable() {
        if (saved_) setenv(kName, saved_->c_str(), 1);
        else unsetenv(kName);
    }
    MappingVariable(const MappingVariable&) = delete;
    MappingVariable& operator=(const MappingVariable&) = delete;

private:
    static constexpr const char* kName = "SDL_GAMECONTROLLERCONFIG";
    std::optional<std::string> saved_;
};

std::string NameFound(const char* guid) {
    const GamepadMapping* entry = GamepadMapping_Find(guid);
    return entry != nullptr ? entry->name : "<none>";
}

TEST(GamepadHarness, StartUpLoadsEveryMappingSourceAndAConnectedPadReachesTheGame) {
    char pattern[] = "/tmp/vandrel_gamepad_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    ASSERT_EQ(mkdir((root + "/tmp").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/data").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((root + "/data/PadGame").c_str(), 0700), 0);
    {
        FILE* file = std::fopen((root + "/data/PadGame/gamecontrollerdb.txt").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("# pads of the test\r\n"
                   "0300000000aa00000000000000000000,File Pad,a:b1,platform:Windows\r\n"
                   "0300000000bb00000000000000000000,File Second,a:b2\r\n",
                   file);
        std::fclose(file);
    }
    g_frame = 0;
    g_seen.clear();
    {
        HomeEnvironment environment(root);
        MappingVariable variable("0300000000BB00000000000000000000,Environment Pad,a:b3");
        ManifestGameRun run(Descriptor);
        databuild::ObjectDescription object;
        object.name = "obj_pads";
        object.events = {{7, 75, 0}, {3, 0, 1}};
        databuild::Description game = OneRoomGame({object});
        game.header->folderName = std::string("PadGame");
        ASSERT_TRUE(run.Start(game));

        EXPECT_EQ(NameFound("0300000000aa00000000000000000000"), "File Pad");
        EXPECT_EQ(NameFound("0300000000bb00000000000000000000"), "Environment Pad");
        const uint8_t bb[16] = {0x03, 0, 0, 0, 0, 0xbb};
        ASSERT_NE(GamepadMapping_Find(bb), nullptr);
        EXPECT_EQ(GamepadMapping_Find(bb)->bindings[GAMEPAD_INPUT_A].index, 3);
        EXPECT_EQ(NameFound("03000000c82d00000290000000000000"), "8BitDo N64") << "the built-in table";

        // The pad table as the game's preparation will make it.
        Gamepad_CreatePads(8);
        EXPECT_EQ(run.harness.StepFrames(1), 1);
        EXPECT_TRUE(g_seen.empty());
        Gamepad_Get(0)->SetConnected(true);
        EXPECT_EQ(run.harness.StepFrames(2), 2);
        EXPECT_EQ(g_seen, (std::vector<Seen>{{2, "gamepad discovered", 0}})) << "in the next frame's asynchronous events";

        // game_restart posts it again for the connected pad.
        std::vector<RValue> none;
        RValue result = CallRegistered("game_restart", none);
        RValue_Free(&result);
        g_seen.clear();
        EXPECT_EQ(run.harness.StepFrames(2), 2);
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].type, "gamepad discovered");
        EXPECT_EQ(g_seen[0].padIndex, 0);

        EXPECT_EQ(run.harness.Stop(), 0);
        EXPECT_EQ(Gamepad_Count(), 0) << "IO_End destroys the pad table";
    }
    Directory_DeleteRecursive(root.c_str());
}

}  // namespace

}  // namespace gamepad_harness_tests
