// The physics harness tests' game: instances placed in a room of one
// instance layer (320 x 240 at speed 60, 0.1 m a pixel, gravity (0, 10)),
// and the harness started on game data with the test's compiled code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/vm/authoring.h"
#include "runner/vm/console.h"
#include "tools/databuild/databuild.h"

// The contact variables, shared by the tests whose events read them (one
// definition however the test files are batched).
VNL_VAR(phy_collision_points);
VNL_VAR(phy_collision_x);
VNL_VAR(phy_collision_y);
VNL_VAR(phy_col_normal_x);
VNL_VAR(phy_col_normal_y);

namespace physics_test_support {

inline databuild::RoomInstance Put(int32_t id, int32_t object, int32_t x, int32_t y) {
    databuild::RoomInstance i;
    i.id = id;
    i.objectIndex = object;
    i.x = x;
    i.y = y;
    return i;
}

inline databuild::RoomDescription Room(const char* name, bool physics,
                                       std::vector<databuild::RoomInstance> instances) {
    databuild::RoomDescription room;
    room.name = name;
    room.width = 320;
    room.height = 240;
    room.speed = 60;
    room.physics = physics;
    room.gravityX = 0;
    room.gravityY = 10;
    room.pixToMeters = 0.1f;
    databuild::LayerRecord layer;
    layer.name = "Instances";
    layer.id = 1;
    for (const databuild::RoomInstance& i : instances) layer.instances.push_back(i.id);
    room.instances = std::move(instances);
    room.layers = {layer};
    return room;
}

// The real start-up on the game, its console output dropped; the harness is
// stopped (the game must end cleanly) and the services reset after the test.
class PhysicsHarnessTest : public ::testing::Test {
protected:
    bool StartGame(const databuild::Description& game, GameDescriptorInit code, bool nullGraphics = false) {
        previous_ = Console_SetStdoutSink([](const char*) {});
        Run_ResetServices();
        GameFile_SetDescriptorInit(code);
        HarnessOptions options;
        options.gameData = databuild::Build(game);
        options.nullGraphics = nullGraphics;
        return harness_.Start(options);
    }
    void TearDown() override {
        if (harness_.Started()) {
            EXPECT_EQ(harness_.Stop(), 0);
        }
        GameFile_SetDescriptorInit(nullptr);
        Run_ResetServices();
        Console_SetStdoutSink(previous_);
    }

    RunnerHarness harness_;
    ConsoleTextHook previous_ = nullptr;
};

}  // namespace physics_test_support
