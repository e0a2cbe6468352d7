// Clears of surfaces that are not drawn into afterwards, on the OpenGL
// device through the harness: the device holds such a clear until the
// surface is bound for drawing, so each surface here is used in another way
// right after its clear (drawn into the application surface, cleared again,
// read back) and must show its clear just the same, frame after frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runner/core/reference.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace held_clear_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;  // 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kYellow = 0xFF00FFFFu;

// The three 16 x 16 surfaces, made in the first frame.
int32_t g_surfaces[3] = {-1, -1, -1};
// surface_getpixel of the third surface at (8, 8) and (1, 1), each frame.
std::vector<double> g_read;

double Call(const char* name, const std::vector<double>& numbers) { return CallRegisteredReal(name, numbers); }

void Clear(int32_t surface, double colour) {
    Call("surface_set_target", {double(surface)});
    Call("draw_clear", {colour});
    Call("surface_reset_target", {});
}

// Surface 0 cleared green and drawn at (0, 0); surface 1 cleared red and
// then yellow, drawn at (16, 0); surface 2 cleared green with a red corner
// drawn into it, read back, and drawn at (32, 0).
void DrawEvent(CInstance*, CInstance*) {
    for (int32_t& s : g_surfaces) {
        if (s >= 0) continue;
        std::vector<RValue> args = RealArguments({16, 16});
        RValue made = CallRegistered("surface_create", args);
        s = RValue_RefIndex(&made);
    }
    Clear(g_surfaces[0], 0x00FF00);
    Call("draw_surface", {double(g_surfaces[0]), 0, 0});
    Clear(g_surfaces[1], 0x0000FF);
    Clear(g_surfaces[1], 0x00FFFF);
    Call("draw_surface", {double(g_surfaces[1]), 16, 0});
    Call("surface_set_target", {double(g_surfaces[2])});
    Call("draw_clear", {0x00FF00});
    Call("draw_rectangle_colour", {0, 0, 3, 3, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0});
    Call("surface_reset_target", {});
    g_read.push_back(Call("surface_getpixel", {double(g_surfaces[2]), 8, 8}));
    g_read.push_back(Call("surface_getpixel", {double(g_surfaces[2]), 1, 1}));
    Call("draw_surface", {double(g_surfaces[2]), 32, 0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_held", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

databuild::Description Game() {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_held";
    drawer.events = {{8, 0, 0}};
    return RoomGl_OneInstanceGame(drawer, "rm_held_clear", kBlue);
}

}  // namespace

class HeldClearGl : public RoomGlFixture {
protected:
    HeldClearGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {
        for (int32_t& s : g_surfaces) s = -1;
        g_read.clear();
    }
};

TEST_F(HeldClearGl, SurfacesShowTheirClearsWhateverComesNext) {
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(3), 3);
    struct Probe {
        int x, y;
        uint32_t want;
    };
    const Probe probes[] = {
        {0, 0, kGreen},   {15, 15, kGreen},  {16, 0, kYellow}, {31, 15, kYellow},
        {33, 1, kRed},    {40, 8, kGreen},   {47, 15, kGreen}, {48, 0, kBlue},
        {0, 16, kBlue},
    };
    for (const Probe& p : probes) EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.want) << p.x << "," << p.y;
    ASSERT_EQ(g_read.size(), 6u);
    for (size_t i = 0; i < g_read.size(); i += 2) {
        EXPECT_EQ(g_read[i], double(0x00FF00)) << "frame " << i / 2;
        EXPECT_EQ(g_read[i + 1], double(0x0000FF)) << "frame " << i / 2;
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace held_clear_gl_tests
