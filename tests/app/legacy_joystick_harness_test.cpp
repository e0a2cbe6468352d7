// The legacy joystick events in the real runner's start-up with the null pad
// backend and no service faked: an object with joystick events receives
// them every frame while their condition holds, in the poll's order; the
// raw thresholds are exclusive; "-nodirectinput" and a game without such
// events send nothing, and the latter never asks the backend for a
// joystick; a joystick plugged in is found only at a device change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/pads/null/null_pads.h"
#include "platform/window/null/null_window.h"
#include "runner/vm/code_interface.h"
#include "tests/support/manifest_game_run.h"

namespace legacy_joystick_harness_tests {

namespace {

std::vector<int32_t> g_seen;

template <int32_t Subtype>
void Record(CInstance*, CInstance*) {
    g_seen.push_back(Subtype);
}

// The joystick subtypes the object has, one event each.
constexpr int32_t kSubtypes[] = {16, 17, 18, 19, 21, 22, 23, 28, 31, 32, 33, 34, 36, 43};

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_joy_16", reinterpret_cast<CompiledFunction>(Record<16>), nullptr},
    {"vnl_Event_joy_17", reinterpret_cast<CompiledFunction>(Record<17>), nullptr},
    {"vnl_Event_joy_18", reinterpret_cast<CompiledFunction>(Record<18>), nullptr},
    {"vnl_Event_joy_19", reinterpret_cast<CompiledFunction>(Record<19>), nullptr},
    {"vnl_Event_joy_21", reinterpret_cast<CompiledFunction>(Record<21>), nullptr},
    {"vnl_Event_joy_22", reinterpret_cast<CompiledFunction>(Record<22>), nullptr},
    {"vnl_Event_joy_23", reinterpret_cast<CompiledFunction>(Record<23>), nullptr},
    {"vnl_Event_joy_28", reinterpret_cast<CompiledFunction>(Record<28>), nullptr},
    {"vnl_Event_joy_31", reinterpret_cast<CompiledFunction>(Record<31>), nullptr},
    {"vnl_Event_joy_32", reinterpret_cast<CompiledFunction>(Record<32>), nullptr},
    {"vnl_Event_joy_33", reinterpret_cast<CompiledFunction>(Record<33>), nullptr},
    {"vnl_Event_joy_34", reinterpret_cast<CompiledFunction>(Record<34>), nullptr},
    {"vnl_Event_joy_36", reinterpret_cast<CompiledFunction>(Record<36>), nullptr},
    {"vnl_Event_joy_43", reinterpret_cast<CompiledFunction>(Record<43>), nullptr},
    {"vnl_Event_joy_step", reinterpret_cast<CompiledFunction>(Record<0>), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// An object with every joystick event above, or (without) only a Step
// event.
databuild::Description Game(bool joystickEvents) {
    databuild::ObjectDescription object;
    object.name = "obj_joy";
    if (joystickEvents) {
        for (int32_t i = 0; i < int32_t(std::size(kSubtypes)); ++i) object.events.push_back({6, uint32_t(kSubtypes[i]), i});
    } else {
        object.events = {{3, 0, int32_t(std::size(kSubtypes))}};
    }
    return OneRoomGame({object});
}

void DeviceChange(RunnerHarness& harness) {
    WindowEvent event;
    event.kind = WindowEventKind::DeviceAdded;
    harness.Window()->Inject(event);
}

NullPadDescription Joystick() {
    NullPadDescription d;
    d.vendor = 0x1234;
    d.product = 0x0001;
    d.name = "Stick";
    return d;
}

// A joystick's position in SDL's range and its held buttons (numbered from 1).
struct Stick {
    int16_t x = 0;
    int16_t y = 0;
    std::vector<int32_t> buttons;
};

void Set(NullPadsBackend* pads, int32_t id, const Stick& stick) {
    pads->SetJoystickAxes(id, stick.x, stick.y);
    for (int32_t n : stick.buttons) pads->SetButton(id, n - 1, true);
}

TEST(LegacyJoystickHarness, EventsFollowTheJoysticksEveryFrame) {
    struct Case {
        const char* name;
        std::vector<Stick> sticks;
        std::string arguments;
        std::vector<int32_t> perFrame;
    };
    // Raw 20000 and 44000 (SDL -12768 and 11232) lie on the thresholds.
    const Case cases[] = {
        {"upper left with buttons 1 and 3", {{-32768, -32768, {1, 3}}}, "", {16, 18, 21, 23}},
        {"lower right with buttons 2 and 8", {{32767, 32767, {2, 8}}}, "", {17, 19, 22, 28}},
        {"on the thresholds", {{-12768, 11232, {}}}, "", {}},
        {"just past them", {{-12769, 11233, {}}}, "", {16, 19}},
        {"joystick 2 pushed right", {{0, 0, {}}, {32767, 0, {1, 8}}}, "", {32, 36, 43}},
        {"both", {{0, -32768, {}}, {0, 32767, {}}}, "", {18, 34}},
        {"-nodirectinput", {{-32768, -32768, {1}}}, "-nodirectinput", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen.clear();
        ManifestGameRun run(Descriptor);
        HarnessOptions options;
        options.gameData = databuild::Build(Game(true));
        options.arguments = c.arguments;
        ASSERT_TRUE(run.harness.Start(options));
        NullPadsBackend* pads = run.harness.Pads();
        ASSERT_NE(pads, nullptr);
        for (const Stick& stick : c.sticks) Set(pads, pads->Plug(Joystick()), stick);
        // Plugged in after start: nothing until the device change.
        EXPECT_EQ(run.harness.StepFrames(2), 2);
        EXPECT_TRUE(g_seen.empty());
        DeviceChange(run.harness);
        EXPECT_EQ(run.harness.StepFrames(1), 1);
        g_seen.clear();
        EXPECT_EQ(run.harness.StepFrames(2), 2);
        std::vector<int32_t> expected = c.perFrame;
        expected.insert(expected.end(), c.perFrame.begin(), c.perFrame.end());
        EXPECT_EQ(g_seen, expected);
        if (!c.arguments.empty()) {
            EXPECT_EQ(pads->LegacyJoystickCalls(), 0);
        }
        EXPECT_EQ(run.harness.Stop(), 0);
    }
}

TEST(LegacyJoystickHarness, AGameWithoutJoystickEventsNeverAsksForAJoystick) {
    g_seen.clear();
    ManifestGameRun run(Descriptor);
    ASSERT_TRUE(run.Start(Game(false)));
    NullPadsBackend* pads = run.harness.Pads();
    ASSERT_NE(pads, nullptr);
    Set(pads, pads->Plug(Joystick()), {-32768, -32768, {1}});
    DeviceChange(run.harness);
    EXPECT_EQ(run.harness.StepFrames(3), 3);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{0, 0, 0})) << "only the Step event";
    EXPECT_EQ(pads->LegacyJoystickCalls(), 0);
    EXPECT_EQ(run.harness.Stop(), 0);
}

TEST(LegacyJoystickHarness, AJoystickPulledOutStaysCountedButSendsNothing) {
    g_seen.clear();
    ManifestGameRun run(Descriptor);
    ASSERT_TRUE(run.Start(Game(true)));
    NullPadsBackend* pads = run.harness.Pads();
    ASSERT_NE(pads, nullptr);
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    const int32_t stick = pads->Plug(Joystick());
    Set(pads, stick, {-32768, 0, {}});
    DeviceChange(run.harness);
    // The frame that takes the message in, then one whole frame.
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    g_seen.clear();
    EXPECT_EQ(run.harness.StepFrames(1), 1);
    EXPECT_EQ(g_seen, (std::vector<int32_t>{16}));
    // Gone without a device change: its reads fail and nothing is sent.
    pads->Unplug(stick);
    g_seen.clear();
    EXPECT_EQ(run.harness.StepFrames(2), 2);
    EXPECT_TRUE(g_seen.empty());
    EXPECT_EQ(run.harness.Stop(), 0);
}

}  // namespace

}  // namespace legacy_joystick_harness_tests
