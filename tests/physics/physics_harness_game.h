// The physics harness tests' game: instances placed in a room of one
// instance layer (320 x 240 at speed 60, 0.1 m a pixel, gravity (0, 10)),
// and the harness started on game data with the test's compiled code.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/gfx/null/null_gfx.h"

#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/gfx/vertex_format.h"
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
// The world and fixture built-ins that more than one test's game calls.
VNL_FUNC(physics_world_create);
VNL_FUNC(physics_fixture_create);
VNL_FUNC(physics_fixture_set_box_shape);
VNL_FUNC(physics_fixture_bind);
VNL_FUNC(physics_fixture_delete);

namespace physics_test_support {

// An object whose instances get a body from its data: the shape (0 a circle
// given as centre and radius, 1 a box or polygon given clockwise on the
// screen) in pixels from the instance origin, no restitution, friction 0.5.
inline databuild::ObjectDescription PhysicsObject(const char* name, int32_t shape, std::vector<float> points,
                                                  float density) {
    databuild::ObjectDescription o;
    o.name = name;
    o.spriteWord = 0;
    o.usesPhysics = true;
    o.shape = shape;
    o.points = std::move(points);
    o.density = density;
    o.restitution = 0;
    o.friction = 0.5f;
    return o;
}

// A vertex of the plain shapes in the null device's record (format 16, lines
// and points, and format 24, triangles): its position less the draw offset
// and its colour without alpha.
struct ShapeVertex {
    float x, y;
    uint32_t colour;
};

inline std::vector<ShapeVertex> ShapeVertices(const NullGfxDevice& device, float offsetX, float offsetY) {
    struct Plain {
        float x, y, z;
        uint32_t colour;
    };
    std::vector<ShapeVertex> out;
    for (const NullGfxDraw& d : device.Draws()) {
        const size_t stride = d.stride;
        if (stride != sizeof(Plain) && stride != sizeof(VertexTexColourPos)) continue;
        for (size_t at = 0; at + stride <= d.vertices.size(); at += stride) {
            float x, y;
            uint32_t colour;
            if (stride == sizeof(Plain)) {
                Plain p;
                std::memcpy(&p, d.vertices.data() + at, sizeof p);
                x = p.x, y = p.y, colour = p.colour;
            } else {
                VertexTexColourPos p;
                std::memcpy(&p, d.vertices.data() + at, sizeof p);
                x = p.x, y = p.y, colour = p.colour;
            }
            out.push_back(ShapeVertex{x - offsetX, y - offsetY, colour & 0xFFFFFF});
        }
    }
    return out;
}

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
