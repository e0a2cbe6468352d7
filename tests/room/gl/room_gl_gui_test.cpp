// The GUI transform and the application-surface switch on the OpenGL device
// through the harness: a Draw GUI event draws in GUI units scaled onto the
// window, a GUI size set halfway through the event changes the rest of its
// drawing, and a game without its application surface still reaches the
// window.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/gfx/gfx_device.h"
#include "runner/room/room_draw.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/gl_window.h"
#include "tools/databuild/databuild.h"

namespace room_gl_gui_tests {

namespace {

constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kRed = 0xFF0000FFu;

// The GUI size the event leaves behind.
double g_guiSize[2] = {32, 24};

// In GUI units of 32 x 24 (set by the test) the sprite covers the top-left
// quarter of the 64 x 48 window; then one GUI unit per pixel, and the
// sprite covers (48, 36)-(64, 48).
void DrawGuiEvent(CInstance*, CInstance*) {
    CallRegisteredReal("draw_sprite_stretched", {0, 0, 0, 0, 16, 12});
    CallRegisteredReal("display_set_gui_size", {64, 48});
    CallRegisteredReal("draw_sprite_stretched", {0, 0, 48, 36, 16, 12});
    CallRegisteredReal("display_set_gui_size", {g_guiSize[0], g_guiSize[1]});
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_draw_gui", reinterpret_cast<CompiledFunction>(DrawGuiEvent), nullptr},
};

void FillDescriptor(GameDescriptor* d) {
    d->scriptCount = int32_t(std::size(g_scripts));
    d->scriptTable = g_scripts;
}

databuild::Description Game() {
    databuild::ObjectDescription gui;
    gui.name = "obj_gui";
    gui.events = {{8, 64, 0}};
    databuild::Description game = RoomGl_OneInstanceGame(gui, "rm_gui", kBlue);
    databuild::Sprite solid;
    solid.name = "spr_solid";
    solid.frames = {RoomGl_SolidImage(4, 255, 0, 0)};
    game.sprites = std::vector<databuild::Sprite>{solid};
    return game;
}

class RoomGlGui : public RoomGlFixture {
protected:
    RoomGlGui() : RoomGlFixture(FillDescriptor) {}

    bool StartOnGl() {
        HarnessOptions options;
        options.gameData = databuild::Build(Game());
        if (!harness_.Start(options)) return false;
        return g_pDevice != nullptr && std::strcmp(g_pDevice->Name(), "gl") == 0;
    }
};

TEST_F(RoomGlGui, GuiUnitsAndTheApplicationSurfaceSwitch) {
    if (!StartOnGl()) {
        harness_.Stop();
        GTEST_SKIP() << "no OpenGL 3.3 core context here";
    }
    g_guiSize[0] = 32;
    g_guiSize[1] = 24;
    EXPECT_EQ(CallRegisteredReal("display_set_gui_size", {32, 24}), 0);
    EXPECT_EQ(harness_.StepFrames(2), 2);
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    const Probe probes[] = {{0, 0, kRed},   {31, 23, kRed},  {32, 10, kBlue}, {10, 24, kBlue},
                            {47, 35, kBlue}, {48, 36, kRed}, {63, 47, kRed}};
    for (const Probe& p : probes)
        EXPECT_EQ(GlTest_EnginePixel(p.x, p.y), p.colour) << "at (" << p.x << ", " << p.y << ")";

    // Without the application surface the room is drawn straight to the
    // window, and the GUI follows the back buffer.
    ASSERT_NE(AppSurface_Texture(), nullptr);
    g_guiSize[0] = g_guiSize[1] = -1;
    CallRegisteredReal("display_set_gui_size", {-1, -1});
    CallRegisteredReal("application_surface_enable", {0});
    EXPECT_EQ(CallRegisteredReal("application_surface_is_enabled", {}), 0);
    EXPECT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(AppSurface_Texture(), nullptr);
    EXPECT_EQ(GlTest_EnginePixel(40, 20), kBlue);
    EXPECT_EQ(CallRegisteredReal("display_get_gui_width", {}), 64);

    CallRegisteredReal("application_surface_enable", {1});
    EXPECT_EQ(harness_.StepFrames(1), 1);
    ASSERT_NE(AppSurface_Texture(), nullptr);
    EXPECT_EQ(AppSurface_Width(), 64);
    EXPECT_EQ(AppSurface_Height(), 48);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace

}  // namespace room_gl_gui_tests
