// A whole frame of room drawing on the OpenGL device through the harness:
// a background colour layer behind an instance drawn by the default draw
// and one that calls draw_self from its draw event, read back from the
// engine render target after the application surface was put on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/window/sdl/sdl_window.h"
#include "platform/window/window_platform.h"
#include "runner/app/game_load.h"
#include "runner/app/run_services.h"
#include "runner/app/test_harness.h"
#include "runner/core/instance.h"
#include "runner/core/memory_manager.h"
#include "runner/core/room.h"
#include "runner/gamedata/game_file.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/room/builtins_room_draw.h"
#include "runner/room/room_draw.h"
#include "runner/sprite/sprite.h"
#include "runner/vm/code_interface.h"
#include "runner/vm/console.h"
#include "runner/vm/function_registry.h"
#include "runner/vm/script.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace room_gl_draw_tests {

namespace {

// Colours as the runner packs them: 0xAABBGGRR.
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;

void DrawSelfEvent(CInstance* self, CInstance*) {
    Draw_InstanceSelf(self);
}
// Draw GUI: the green sprite at GUI (56, 0), the screen's top-right corner.
void DrawGuiEvent(CInstance*, CInstance*) {
    Sprite_Get(1)->Draw(0.0f, 56.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_self", reinterpret_cast<CompiledFunction>(DrawSelfEvent), nullptr},
    {"vnl_Event_draw_gui", reinterpret_cast<CompiledFunction>(DrawGuiEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

// A 4 x 4 image whose left half is red and right half green.
databuild::Image Halves() {
    databuild::Image image = RoomGl_SolidImage(4, 255, 0, 0);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        if ((i / 4) % 4 < 2) continue;
        image.rgba[i] = 0;
        image.rgba[i + 1] = 255;
    }
    return image;
}

// A 64 x 48 room: a blue background layer at depth 100; at depth 0 a red
// 8 x 8 sprite at (8, 4) with its origin at its centre drawn by the
// default draw, the same at (12, 36) at half alpha, and a green 4 x 4 one at
// (40, 30) scaled 3 x 2 by draw_self, whose object also draws it in the GUI
// pass at the top-right corner.
databuild::Description Game() {
    databuild::Description game = RoomGl_Game();
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(8, 255, 0, 0)};
    red.originX = red.originY = 4;
    databuild::Sprite green;
    green.name = "spr_green";
    green.frames = {RoomGl_SolidImage(4, 0, 255, 0)};
    databuild::Sprite halves;
    halves.name = "spr_halves";
    halves.frames = {Halves()};
    halves.trim = false;
    halves.originX = halves.originY = 2;  // a background ignores the origin
    game.sprites = std::vector<databuild::Sprite>{red, green, halves};
    databuild::ObjectDescription plain;
    plain.name = "obj_plain";
    plain.spriteWord = 0;
    databuild::ObjectDescription selfDrawn;
    selfDrawn.name = "obj_self_drawn";
    selfDrawn.spriteWord = 1;
    selfDrawn.events = {{8, 0, 0}, {8, 64, 1}};
    game.objects = std::vector<databuild::ObjectDescription>{plain, selfDrawn};
    databuild::RoomDescription room;
    room.name = "rm_drawn";
    room.width = 64;
    room.height = 48;
    const databuild::RoomInstance a = RoomGl_Instance(100001, 0, 12, 8);
    databuild::RoomInstance b = RoomGl_Instance(100002, 1, 40, 30);
    b.xscale = 3.0f;
    b.yscale = 2.0f;
    databuild::RoomInstance c = a;  // half-transparent: the blue shows through
    c.id = 100003;
    c.y = 36;
    c.colour = 0x80FFFFFFu;
    room.instances = {a, b, c};
    RoomGl_InstancesOverBackground(room, kBlue);
    game.rooms = std::vector<databuild::RoomDescription>{room};
    return game;
}

class RoomGlDraw : public RoomGlFixture {
protected:
    RoomGlDraw() : RoomGlFixture(FillDescriptor) {}

    static uint32_t Pixel(int x, int y) { return GlTest_EnginePixel(x, y); }
};

TEST_F(RoomGlDraw, BackgroundAndInstancesLandWherePlaced) {
    ROOM_GL_START(Game());
    EXPECT_EQ(harness_.StepFrames(2), 2);
    ASSERT_NE(AppSurface_Texture(), nullptr);
    EXPECT_EQ(AppSurface_Width(), 64);
    EXPECT_EQ(AppSurface_Height(), 48);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {
        {1, 1, kBlue},    {62, 46, kBlue},  // background corners
        {8, 4, kRed},     {15, 11, kRed},   // red covers (8, 4) to (16, 12): origin at its centre
        {7, 4, kBlue},    {16, 11, kBlue}, {8, 12, kBlue},  {40, 30, kGreen},
        {51, 37, kGreen},  // green scaled to 12 x 8 from (40, 30)
        {52, 33, kBlue},  {45, 38, kBlue}, {39, 33, kBlue}, {56, 0, kGreen},
        {59, 3, kGreen},  {55, 0, kBlue},  {56, 4, kBlue},  // the GUI pass
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
    // Half red over blue, within a step of rounding (the surface's own alpha
    // blends too, so only the colour is compared).
    EXPECT_TRUE(GlTest_Near(Pixel(12, 36) & 0xFFFFFFu, 0x7F0080u));
    EXPECT_EQ(Pixel(12, 41), kBlue);

    EXPECT_EQ(harness_.Stop(), 0);
}

// Two views side by side show the same 16 x 24 strip of the room. The room
// starts with ports filling the 64 x 48 screen; ports made smaller during
// the room leave the screen as it is, so the union of the new ports
// (0, 0, 16, 24) and (16, 0, 16, 24) is scaled by 2 to fill the application
// surface, and the second view lands at (32, 0).
TEST_F(RoomGlDraw, ViewsAreScaledIntoTheirPorts) {
    databuild::Description game = Game();
    databuild::RoomDescription& room = (*game.rooms)[0];
    room.flags = 1;
    databuild::RoomViewRecord view;
    view.visible = true;
    view.wview = 16;
    view.hview = 24;
    view.wport = 32;
    view.hport = 48;
    databuild::RoomViewRecord right = view;
    right.xport = 32;
    room.views = {view, right};
    ROOM_GL_START(game);
    ASSERT_NE(Room_Current, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        RoomView& port = Room_Current->views[i];
        port.xport = 16 * i;
        port.wport = 16;
        port.hport = 24;
    }
    EXPECT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(AppSurface_Width(), 64);
    EXPECT_FLOAT_EQ(Room_GetPortScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(Room_GetPortScaleY(), 2.0f);

    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The red sprite covers world (8, 4) to (16, 12): (16, 8) to (32, 24)
    // in the first view and (48, 8) to (64, 24) in the second.
    const Probe probes[] = {
        {16, 8, kRed},  {31, 23, kRed}, {15, 8, kBlue},  {16, 24, kBlue}, {48, 8, kRed},
        {63, 23, kRed}, {47, 8, kBlue}, {48, 24, kBlue}, {40, 40, kBlue},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(Pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";

    EXPECT_EQ(harness_.Stop(), 0);
}

// A background's sprite stretched over the room (4 x 4 to 64 x 48: scales
// 16 and 12), or repeated from the layer's corner along its tiled axes.
TEST_F(RoomGlDraw, BackgroundSpritesAreStretchedOrTiled) {
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        const char* name;
        bool stretch, htiled, vtiled;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"stretched",
         true,
         false,
         false,
         {{31, 20, kRed}, {32, 20, kGreen}, {0, 47, kRed}, {63, 0, kGreen}}},
        {"tiled both ways",
         false,
         true,
         true,
         {{0, 20, kRed},
          {1, 20, kRed},
          {2, 20, kGreen},
          {3, 20, kGreen},
          {60, 47, kRed},
          {63, 47, kGreen}}},
        // Tiled across only: one row of tiles at the top, blue below.
        {"tiled across",
         false,
         true,
         false,
         {{60, 1, kRed}, {62, 3, kGreen}, {60, 4, kBlue}, {62, 20, kBlue}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        databuild::Description game = Game();
        databuild::RoomDescription& room = (*game.rooms)[0];
        databuild::LayerRecord behind = room.layers[1];  // the blue colour, farthest
        behind.id = 3;
        behind.depth = 200;
        databuild::LayerRecord& background = room.layers[1];
        background.background.sprite = 2;
        background.background.colour = 0xFFFFFFFFu;
        background.background.stretch = c.stretch;
        background.background.htiled = c.htiled;
        background.background.vtiled = c.vtiled;
        room.layers.push_back(behind);
        ROOM_GL_START(game);
        EXPECT_EQ(harness_.StepFrames(2), 2);
        for (const Probe& p : c.probes)
            EXPECT_EQ(Pixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";
        EXPECT_EQ(harness_.Stop(), 0);
    }
}

}  // namespace

}  // namespace room_gl_draw_tests
