// Gamepads in the real runner's start-up, with no service faked: the mapping
// database holds the built-in table, the "gamecontrollerdb.txt" of the save
// area and the row of SDL_GAMECONTROLLERCONFIG, the environment's beating
// the file's; a pad marked connected reaches the game object's asynchronous
// system event with its slot, again after game_restart, and the pad table
// is gone when the runner stops. Controllers plugged into the null pad
// backend come and go through the window's device-change messages and are
// read by the game object through the gamepad built-ins.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/pads/null/null_pads.h"
#include "platform/window/null/null_window.h"
#include "runner/core/shared_string.h"
#include "runner/data/file_support.h"
#include "runner/input/gamepad.h"
#include "runner/input/gamepad_mapping.h"
#include "runner/vm/code_interface.h"
#include "tests/support/async_load.h"
#include "tests/support/call_registered.h"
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

        // The pad table as the game's preparation made it.
        EXPECT_EQ(Gamepad_Count(), 12);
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

// What the object's step event read through the built-ins each frame.
struct Read {
    double aDown;
    double leftVertical;
};
std::vector<Read> g_reads;

double CallReal(const char* name, std::vector<double> numbers) {
    std::vector<RValue> args(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) RValue_InitReal(&args[i], numbers[i]);
    RValue result = CallRegistered(name, args);
    const double real = result.real;
    RValue_Free(&result);
    return real;
}

void ReadingStep(CInstance*, CInstance*) {
    ++g_frame;
    g_reads.push_back({CallReal("gamepad_button_check", {0, 0x8001}), CallReal("gamepad_axis_value", {0, 0x8012})});
}

ScriptTableRecord g_readingScripts[] = {
    {"vnl_Object_obj_pads_Other_75", reinterpret_cast<CompiledFunction>(SystemEvent), nullptr},
    {"vnl_Object_obj_pads_Step_0", reinterpret_cast<CompiledFunction>(ReadingStep), nullptr},
};

void ReadingDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_readingScripts));
    d->scriptTable = g_readingScripts;
}

void DeviceChange(RunnerHarness& harness, bool added) {
    WindowEvent event;
    event.kind = added ? WindowEventKind::DeviceAdded : WindowEventKind::DeviceRemoved;
    harness.Window()->Inject(event);
}

NullPadDescription Described(uint16_t vendor, uint16_t product, const char* name, int32_t buttons) {
    NullPadDescription d;
    d.vendor = vendor;
    d.product = product;
    d.name = name;
    d.buttons = buttons;
    return d;
}

TEST(GamepadHarness, ControllersComeAndGoThroughDeviceChangesAndTheGameReadsThem) {
    g_frame = 0;
    g_seen.clear();
    g_reads.clear();
    ManifestGameRun run(ReadingDescriptor);
    databuild::ObjectDescription object;
    object.name = "obj_pads";
    object.events = {{7, 75, 0}, {3, 0, 1}};
    databuild::Description game = OneRoomGame({object});
    game.header->featureMask = 4;  // the game uses gamepads: XInput pads are read
    ASSERT_TRUE(run.Start(game));
    NullPadsBackend* pads = run.harness.Pads();
    ASSERT_NE(pads, nullptr) << "harness runs read the null pad backend";
    ASSERT_NE(run.harness.Window(), nullptr);
    EXPECT_EQ(CallReal("gamepad_get_device_count", {}), 12);
    WindowEvent focus;
    focus.kind = WindowEventKind::FocusGained;
    run.harness.Window()->Inject(focus);

    // An Xbox-family pad: slot 0 at the next device change, read by the game.
    const int32_t xbox = pads->Plug(Described(0x045E, 0x028E, "Xbox 360 Controller", 0));
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    EXPECT_TRUE(g_seen.empty()) << "only a device change finds a new controller";
    XInputPadState state;
    state.buttons = PADS_XINPUT_A;
    state.thumbLY = 20000;
    pads->SetXInputState(xbox, state);
    DeviceChange(run.harness, true);
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].type, "gamepad discovered");
    EXPECT_EQ(g_seen[0].padIndex, 0);
    ASSERT_FALSE(g_reads.empty());
    EXPECT_EQ(g_reads.back().aDown, 1.0);
    EXPECT_LT(g_reads.back().leftVertical, -0.5) << "pushed up reads negative";

    // Pulled out: "gamepad lost" once, then nothing more.
    pads->Unplug(xbox);
    DeviceChange(run.harness, false);
    EXPECT_EQ(run.harness.StepFrames(3), 3);
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[1].type, "gamepad lost");
    EXPECT_EQ(g_seen[1].padIndex, 0);
    EXPECT_EQ(g_reads.back().aDown, 0.0);

    // Two identical unmapped controllers: slots 4 and 5, named by product.
    pads->Plug(Described(0x1234, 0x0001, "Plain Pad", 10));
    pads->Plug(Described(0x1234, 0x0001, "Plain Pad", 10));
    DeviceChange(run.harness, true);
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    for (int32_t slot : {4, 5}) {
        ASSERT_TRUE(Gamepad_Get(slot)->IsConnected()) << slot;
        EXPECT_STREQ(Gamepad_Get(slot)->Description(), "Plain Pad");
        EXPECT_EQ(Gamepad_Get(slot)->ButtonCount(), 10);
    }

    // A controller the database knows: standard layout, a as button 0.
    const std::string row = "03000000341200000200000000000000,Known Pad,a:b3,b:b0,leftx:a0,lefty:a1,\n";
    std::vector<RValue> args(1);
    Value_SetString(&args[0], row.c_str());
    RValue added = CallRegistered("gamepad_add_hardware_mapping_from_string", args);
    RValue_Free(&added);
    RValue_Free(&args[0]);
    const int32_t known = pads->Plug(Described(0x1234, 0x0002, "Known Pad Raw", 6));
    pads->SetButton(known, 3, true);
    DeviceChange(run.harness, true);
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    Gamepad* pad = Gamepad_Get(6);
    ASSERT_TRUE(pad->IsConnected());
    EXPECT_STREQ(pad->Description(), "Known Pad");
    EXPECT_EQ(pad->ButtonCount(), 28 + 4);
    EXPECT_TRUE(pad->ButtonDown(Gamepad_MapButtonCode(6, 0x8001)));
    EXPECT_EQ(std::count_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.type == "gamepad lost"; }), 1);

    EXPECT_EQ(run.harness.Stop(), 0);
    EXPECT_EQ(Gamepad_Count(), 0);
}

}  // namespace

}  // namespace gamepad_harness_tests
