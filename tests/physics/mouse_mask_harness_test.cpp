// Mouse enter and leave in the running runner follow an instance's precise
// mask: moving the (injected) mouse into the hole of a ring leaves it, and
// back onto the ring enters it again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window/null/null_window.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "tools/databuild/databuild.h"

namespace mouse_mask_harness_tests {

namespace {

std::string g_trace;

void Enter(CInstance*, CInstance*) { g_trace += 'E'; }
void Leave(CInstance*, CInstance*) { g_trace += 'L'; }

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_ring_enter", reinterpret_cast<CompiledFunction>(Enter), nullptr},
    {"vnl_Event_ring_leave", reinterpret_cast<CompiledFunction>(Leave), nullptr},
};

void Descriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

void Quiet(const char*) {}

// A 12 x 12 opaque ring around a clear 4 x 4 hole (pixels 4 to 7).
databuild::Image Ring() {
    databuild::Image image{12, 12, std::vector<uint8_t>(12 * 12 * 4, 255)};
    for (int y = 4; y < 8; ++y) {
        for (int x = 4; x < 8; ++x) image.rgba[size_t(y * 12 + x) * 4 + 3] = 0;
    }
    return image;
}

// A 64 x 48 room and window with one ring instance at (20, 20).
databuild::Description Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->windowWidth = 64;
    game.header->windowHeight = 48;
    databuild::Sprite ring;
    ring.name = "spr_ring";
    ring.frames = {Ring()};
    ring.trim = false;
    ring.transparent = true;
    ring.masks = true;
    ring.collisionKind = 1;
    game.sprites = std::vector<databuild::Sprite>{ring};
    databuild::ObjectDescription object;
    object.name = "obj_ring";
    object.spriteWord = 0;
    object.events = {{6, 10, 0}, {6, 11, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{object};
    databuild::RoomDescription room;
    room.name = "rm_ring";
    room.width = 64;
    room.height = 48;
    databuild::RoomInstance instance;
    instance.id = 100001;
    instance.x = 20;
    instance.y = 20;
    room.instances = {instance};
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    layer.instances = {100001};
    room.layers = {layer};
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

TEST(MouseMaskHarness, EnterAndLeaveFollowThePreciseMask) {
    g_trace.clear();
    const ConsoleTextHook previous = Console_SetStdoutSink(Quiet);
    Run_ResetServices();
    GameFile_SetDescriptorInit(Descriptor);
    RunnerHarness harness;
    HarnessOptions options;
    options.gameData = databuild::Build(Game());
    ASSERT_TRUE(harness.Start(options));
    ASSERT_NE(harness.Window(), nullptr);
    struct Step {
        int32_t x, y;
        const char* trace;  // after the frame
    };
    // The mouse starts outside; what the first test of a never-tested
    // instance sends is the input's business, so the trace starts after it.
    WindowEvent start;
    start.kind = WindowEventKind::MouseMove;
    start.x = 5;
    start.y = 5;
    harness.Window()->Inject(start);
    harness.StepFrames(2);
    g_trace.clear();
    // A move is seen by the frame after the one that takes in the message.
    const Step steps[] = {
        {21, 21, "E"},    // on the ring
        {26, 26, "EL"},   // in the hole: inside the box, outside the mask
        {29, 22, "ELE"},  // on the ring again
        {50, 40, "ELEL"}, // outside
    };
    for (const Step& s : steps) {
        WindowEvent event;
        event.kind = WindowEventKind::MouseMove;
        event.x = s.x;
        event.y = s.y;
        harness.Window()->Inject(event);
        harness.StepFrames(2);
        EXPECT_EQ(g_trace, s.trace) << "mouse at (" << s.x << ", " << s.y << ")";
    }
    EXPECT_EQ(harness.Stop(), 0);
    GameFile_SetDescriptorInit(nullptr);
    Run_ResetServices();
    Console_SetStdoutSink(previous);
}

}  // namespace

}  // namespace mouse_mask_harness_tests
