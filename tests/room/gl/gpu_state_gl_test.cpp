// The gpu_* and matrix built-ins as a game's draw event calls them, on the
// OpenGL device through the harness with the runner's own start-up: an
// additive blend mode, a stencil mask on a surface, a world rotation, and
// sprite culling switched off, read back from the engine render target.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <vector>

#include "runner/app/test_harness.h"
#include "runner/core/gc.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace gpu_state_gl_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// What the draw event saw.
struct Seen {
    double blendMode = -99;
    uint64_t culledAllocs = 99, unculledAllocs = 99;
};
Seen g_seen;
// The draw event's surface, made on its first frame.
RValue g_surface;

RValue Call(const char* name, std::initializer_list<double> reals) {
    std::vector<RValue> args;
    for (double real : reals) args.push_back(RValue_MakeReal(real));
    return CallRegistered(name, args);
}
RValue CallWith(const char* name, std::vector<RValue> args) { return CallRegistered(name, args); }

uint64_t Allocs() { return GR_GetBatchStats().allocCalls; }

void DrawEvent(CInstance*, CInstance*) {
    CSprite* red = Sprite_Get(0);
    CSprite* bar = Sprite_Get(1);
    CSprite* green = Sprite_Get(2);

    // Additive: red over the blue background gives magenta at (4, 4)..(12, 12).
    Call("gpu_set_blendmode", {1});
    g_seen.blendMode = Call("gpu_get_blendmode", {}).real;
    red->Draw(0, 4, 4, 1, 1, 0, 0xFFFFFF, 1);
    Call("gpu_set_blendmode", {0});

    // On a 16 x 16 surface (which has a stencil buffer), cleared blue: a
    // stencil mask of (0, 0)..(4, 4) written without colour, then a green
    // 8 x 8 drawn where the mask is set; the surface is shown at (20, 4).
    if (g_surface.kind == VALUE_REAL && g_surface.real < 0) g_surface = Call("surface_create", {16, 16});
    CallWith("surface_set_target", {g_surface});
    Call("draw_clear", {0xFF0000});
    Call("draw_clear_stencil", {0});
    Call("gpu_set_stencil_enable", {1});
    Call("gpu_set_stencil_ref", {1});
    Call("gpu_set_stencil_func", {8});  // always
    Call("gpu_set_stencil_pass", {3});  // replace
    Call("gpu_set_colourwriteenable", {0, 0, 0, 0});
    red->Draw(0, 0, 0, 0.5f, 0.5f, 0, 0xFFFFFF, 1);
    Call("gpu_set_colourwriteenable", {1, 1, 1, 1});
    Call("gpu_set_stencil_func", {3});  // equal
    Call("gpu_set_stencil_pass", {1});  // keep
    green->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    Call("gpu_set_stencil_enable", {0});
    Call("surface_reset_target", {});
    CallWith("draw_surface", {g_surface, RValue_MakeReal(20), RValue_MakeReal(4)});

    // An 8 x 2 bar at the origin turned a quarter by the world matrix and
    // moved to (40, 20): it covers (40, 12)..(42, 20).
    const RValue world = Call("matrix_build", {40, 20, 0, 0, 0, 90, 1, 1, 1});
    CallWith("matrix_set", {RValue_MakeReal(2), world});
    bar->Draw(0, 0, 0, 1, 1, 0, 0xFFFFFF, 1);
    const RValue identity = Call("matrix_build_identity", {});
    CallWith("matrix_set", {RValue_MakeReal(2), identity});

    // A sprite far outside the view is skipped while culling is on.
    uint64_t before = Allocs();
    red->Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);
    g_seen.culledAllocs = Allocs() - before;
    Call("gpu_set_sprite_cull", {0});
    before = Allocs();
    red->Draw(0, 500, 500, 1, 1, 0, 0xFFFFFF, 1);
    g_seen.unculledAllocs = Allocs() - before;
    Call("gpu_set_sprite_cull", {1});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_gpu", reinterpret_cast<CompiledFunction>(DrawEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(8, 255, 0, 0)};
    databuild::Sprite bar;
    bar.name = "spr_bar";
    databuild::Image barImage = RoomGl_SolidImage(8, 0, 255, 0);
    barImage.height = 2;
    barImage.rgba.resize(8 * 2 * 4);
    bar.frames = {barImage};
    bar.trim = false;
    databuild::Sprite green;
    green.name = "spr_green";
    green.frames = {RoomGl_SolidImage(8, 0, 255, 0)};
    databuild::ObjectDescription drawer;
    drawer.name = "obj_gpu";
    drawer.events = {{8, 0, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(drawer, "rm_gpu", kBlue);
    game.sprites = std::vector<databuild::Sprite>{red, bar, green};
    return game;
}

class GpuStateGl : public RoomGlFixture {
protected:
    GpuStateGl() : RoomGlFixture(FillDescriptor) {}
};

TEST_F(GpuStateGl, DrawEventStatesReachTheFrame) {
    g_seen = Seen{};
    g_surface = RValue_MakeReal(-1);
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(g_seen.blendMode, 1.0);
    EXPECT_EQ(g_seen.culledAllocs, 0u);
    EXPECT_EQ(g_seen.unculledAllocs, 1u);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {4, 4, kMagenta},  {11, 11, kMagenta}, {12, 12, kBlue},                      // additive
        {20, 4, kGreen},   {23, 7, kGreen},    {24, 4, kBlue},   {27, 11, kBlue},    // stencil-masked
        {40, 12, kGreen},  {41, 19, kGreen},   {42, 16, kBlue},  {46, 20, kBlue},    // turned bar
        {1, 40, kBlue},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace gpu_state_gl_tests
