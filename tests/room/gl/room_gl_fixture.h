// Shared by the room tests that draw on the OpenGL device through the
// harness: the background layer their games use, and a fixture that opens
// the offscreen window, quiets the console and installs the test's
// compiled-code tables for each test, then puts everything back.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/gfx_device.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "tests/support/gl_window.h"
#include "tests/support/solid_image.h"
#include "tools/databuild/databuild.h"

// The background layer of these games: id 1 at depth 100, one colour.
inline databuild::LayerRecord RoomGl_BackgroundLayer(uint32_t colour) {
    databuild::LayerRecord background;
    background.name = "Background";
    background.id = 1;
    background.type = databuild::LAYER_TYPE_BACKGROUND;
    background.depth = 100;
    background.background.colour = colour;
    return background;
}

// A game whose first room starts, on a 64 x 48 window, its sprites packed on
// 32 x 32 pages.
inline databuild::Description RoomGl_Game() {
    databuild::Description game;
    game.header->roomOrder = {0};
    game.header->windowWidth = 64;
    game.header->windowHeight = 48;
    game.texturePageSize = 32;
    return game;
}

// A room instance of an object at (x, y).
inline databuild::RoomInstance RoomGl_Instance(int32_t id, int32_t objectIndex, int32_t x, int32_t y) {
    databuild::RoomInstance instance;
    instance.id = id;
    instance.objectIndex = objectIndex;
    instance.x = x;
    instance.y = y;
    return instance;
}

// The room's layers: every instance of the room, in order, on an
// "Instances" layer (id 2) in front of the one-colour background layer.
inline void RoomGl_InstancesOverBackground(databuild::RoomDescription& room, uint32_t colour) {
    databuild::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 2;
    for (const databuild::RoomInstance& instance : room.instances) instances.instances.push_back(instance.id);
    room.layers = {instances, RoomGl_BackgroundLayer(colour)};
}

// A game (RoomGl_Game) of one 64 x 48 room on a background of one colour,
// with one instance (id 100001) of its one object.
inline databuild::Description RoomGl_OneInstanceGame(databuild::ObjectDescription object, const char* roomName,
                                                     uint32_t colour) {
    databuild::Description game = RoomGl_Game();
    game.objects = std::vector<databuild::ObjectDescription>{std::move(object)};
    databuild::RoomDescription room;
    room.name = roomName;
    room.width = 64;
    room.height = 48;
    room.instances = {RoomGl_Instance(100001, 0, 0, 0)};
    RoomGl_InstancesOverBackground(room, colour);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

// A size x size image of one opaque colour.
inline databuild::Image RoomGl_SolidImage(int size, uint8_t r, uint8_t g, uint8_t b) {
    return SolidImage(size, size, r, g, b);
}

// The descriptor set-up that installs a test's compiled-code table.
template <auto& Table>
void RoomGl_Scripts(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(Table));
    d->scriptTable = Table;
}

// Starts the harness of a RoomGlFixture test on the built game; skips the
// test (harness stopped) when the device is not OpenGL.
#define ROOM_GL_START(game)                                               \
    do {                                                                  \
        HarnessOptions startOptions;                                      \
        startOptions.gameData = databuild::Build(game);                   \
        ASSERT_TRUE(harness_.Start(startOptions));                        \
        if (!g_pDevice || std::strcmp(g_pDevice->Name(), "gl") != 0) {    \
            harness_.Stop();                                              \
            GTEST_SKIP() << "no OpenGL 3.3 core context here";            \
        }                                                                 \
    } while (0)

// Skips the test when SDL video cannot start.
class RoomGlFixture : public ::testing::Test {
protected:
    explicit RoomGlFixture(GameDescriptorInit init) : init_(init) {}

    void SetUp() override {
        if (!GlTest_InstallOffscreenWindow()) GTEST_SKIP() << "SDL video cannot start";
        previous_ = Console_SetStdoutSink([](const char*) {});
        Run_ResetServices();
        GameFile_SetDescriptorInit(init_);
    }

    void TearDown() override {
        // A test that stopped at a failed assertion leaves the runner going:
        // it ends here, while the window it draws to is still installed.
        if (harness_.Started()) harness_.Stop();
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Function_FreeAll();
        PlatformWindow_Install(nullptr);
        Console_SetStdoutSink(previous_);
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;

private:
    GameDescriptorInit init_;
};
