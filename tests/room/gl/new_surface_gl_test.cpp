// Surfaces used before anything clears them, on the OpenGL device through
// the harness: a new surface's storage is zeroed by a clear the device holds
// until the surface's first use, so a surface read back, drawn into (with
// blending over its zeros) or drawn to the window straight after it is made
// shows transparent black wherever nothing was drawn, frame after frame.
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

namespace new_surface_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;  // 0xAABBGGRR
constexpr uint32_t kRed = 0xFF0000FFu;

// Surface 0 is read back at once; surface 1 is drawn into first; surface 2
// is drawn to the window first. All are 16 x 16 and never cleared.
int32_t g_surfaces[3] = {-1, -1, -1};
// surface_getpixel_ext of surface 0 at (8, 8), of surface 1 at (1, 1) and
// (8, 8), and of surface 2 at (8, 8), in the frame the surfaces are made.
std::vector<double> g_read;

double Call(const char* name, const std::vector<double>& numbers) { return CallRegisteredReal(name, numbers); }

int32_t Make() {
    std::vector<RValue> args = RealArguments({16, 16});
    RValue made = CallRegistered("surface_create", args);
    return RValue_RefIndex(&made);
}

void DrawEvent(CInstance*, CInstance*) {
    if (g_surfaces[0] < 0) {
        for (int32_t& s : g_surfaces) s = Make();
        g_read.push_back(Call("surface_getpixel_ext", {double(g_surfaces[0]), 8, 8}));
        Call("surface_set_target", {double(g_surfaces[1])});
        Call("draw_rectangle_colour", {0, 0, 3, 3, 0x0000FF, 0x0000FF, 0x0000FF, 0x0000FF, 0});
        Call("surface_reset_target", {});
        g_read.push_back(Call("surface_getpixel_ext", {double(g_surfaces[1]), 1, 1}));
        g_read.push_back(Call("surface_getpixel_ext", {double(g_surfaces[1]), 8, 8}));
        Call("draw_surface", {double(g_surfaces[2]), 32, 0});
        g_read.push_back(Call("surface_getpixel_ext", {double(g_surfaces[2]), 8, 8}));
    } else {
        Call("draw_surface", {double(g_surfaces[2]), 32, 0});
    }
    Call("draw_surface", {double(g_surfaces[0]), 0, 0});
    Call("draw_surface", {double(g_surfaces[1]), 16, 0});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_new_surface", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

databuild::Description Game() {
    databuild::ObjectDescription drawer;
    drawer.name = "obj_new_surface";
    drawer.events = {{8, 0, 0}};
    return RoomGl_OneInstanceGame(drawer, "rm_new_surface", kBlue);
}

}  // namespace

class NewSurfaceGl : public RoomGlFixture {
protected:
    NewSurfaceGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {
        for (int32_t& s : g_surfaces) s = -1;
        g_read.clear();
    }
};

TEST_F(NewSurfaceGl, NewSurfacesAreTransparentBlackWhereverNothingWasDrawn) {
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(3), 3);
    ASSERT_EQ(g_read.size(), 4u);
    EXPECT_EQ(g_read[0], 0.0);
    EXPECT_EQ(g_read[1], double(kRed));
    EXPECT_EQ(g_read[2], 0.0);
    EXPECT_EQ(g_read[3], 0.0);
    // Transparent surfaces leave the window's blue; the red corner shows.
    struct Probe {
        int x, y;
        uint32_t want;
    };
    const Probe probes[] = {
        {0, 0, kBlue}, {15, 15, kBlue}, {17, 1, kRed}, {24, 8, kBlue}, {40, 8, kBlue}, {48, 0, kBlue},
    };
    for (const Probe& p : probes) EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.want) << p.x << "," << p.y;
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace new_surface_gl_tests
