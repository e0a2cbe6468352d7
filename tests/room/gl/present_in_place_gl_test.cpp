// The window's picture and the pixels a game reads back are the same whether
// every frame is copied onto the back buffer or the engine target is shown
// in place: the same frames of the real start-up run both ways, for each way
// a frame can reach the window (a plain frame, a scaled window, a letterbox,
// a Post Draw event drawing over the application surface, the GUI over it,
// no application surface, a surface target left set at the frame's end).
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "runner/core/memory_manager.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/present.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture.h"
#include "runner/room/room_draw.h"
#include "runner/vm/code_interface.h"
#include "tests/room/gl/room_gl_fixture.h"
#include "tests/support/call_registered.h"
#include "tests/support/png_rgb.h"

namespace present_in_place_gl_test {

namespace {

enum class Case { Plain, ScaledWindow, Letterbox, PostDraw, Gui, NoSurface, TargetLeftSet };

Case g_case = Case::Plain;

void Call(const char* name, std::vector<double> numbers) { CallRegisteredReal(name, numbers); }

// A red 4 x 4 sprite stretched over part of the room, and a half-transparent
// green bar, so that blending and scaling both show.
void Draw(CInstance*, CInstance*) {
    Call("draw_sprite_stretched", {0, 0, 6, 5, 20, 14});
    Call("draw_set_colour", {0x00FF00});
    Call("draw_set_alpha", {0.5});
    Call("draw_rectangle", {10, 30, 50, 36, 0});
    Call("draw_set_alpha", {1});
}

void PostDraw(CInstance*, CInstance*) {
    if (g_case != Case::PostDraw) return;
    Call("draw_set_colour", {0xFFFF00});
    Call("draw_rectangle", {0, 0, 12, 12, 0});
}

void DrawGui(CInstance*, CInstance*) {
    if (g_case != Case::Gui) return;
    Call("draw_sprite_stretched", {0, 0, 40, 20, 16, 12});
}

// The surface is kept as the value surface_create gave (a surface
// reference), made again whenever it is gone.
RValue g_surface = [] {
    RValue v{};
    RValue_InitUndefined(&v);
    return v;
}();

bool SurfaceExists() {
    if (g_surface.kind == VALUE_UNDEFINED) return false;
    std::vector<RValue> args{g_surface};
    RValue exists = CallRegistered("surface_exists", args);
    const bool yes = exists.kind == VALUE_REAL ? exists.real != 0 : exists.kind == VALUE_BOOL && exists.real != 0;
    RValue_Free(&exists);
    return yes;
}

void DrawEnd(CInstance*, CInstance*) {
    if (g_case != Case::TargetLeftSet) return;
    if (!SurfaceExists()) {
        RValue_Free(&g_surface);
        std::vector<RValue> size = RealArguments({8, 8});
        g_surface = CallRegistered("surface_create", size);
    }
    std::vector<RValue> args{g_surface};
    RValue result = CallRegistered("surface_set_target", args);
    RValue_Free(&result);
}

ScriptTableRecord g_scripts[] = {
    {"vnl_Event_probe_draw", reinterpret_cast<CompiledFunction>(Draw), nullptr},
    {"vnl_Event_probe_post_draw", reinterpret_cast<CompiledFunction>(PostDraw), nullptr},
    {"vnl_Event_probe_draw_gui", reinterpret_cast<CompiledFunction>(DrawGui), nullptr},
    {"vnl_Event_probe_draw_end", reinterpret_cast<CompiledFunction>(DrawEnd), nullptr},
};

databuild::Description Game() {
    databuild::ObjectDescription probe;
    probe.name = "obj_probe";
    probe.events = {{8, 0, 0}, {8, 77, 1}, {8, 64, 2}, {8, 73, 3}};
    databuild::Description game = RoomGl_OneInstanceGame(probe, "rm_probe", 0xFF804020u);
    databuild::Sprite red;
    red.name = "spr_red";
    red.frames = {RoomGl_SolidImage(4, 255, 0, 0)};
    game.sprites = std::vector<databuild::Sprite>{red};
    return game;
}

// What one run gives: the picture the window got, and
// the screen's and the application surface's pixels as the game reads them.
struct Seen {
    std::vector<uint8_t> window;
    uint32_t windowWidth = 0, windowHeight = 0;
    std::vector<uint8_t> screen;
    std::vector<uint32_t> surfacePixels;
    uint64_t copies = 0;
};

class PresentInPlaceGl : public RoomGlFixture {
protected:
    PresentInPlaceGl() : RoomGlFixture(RoomGl_Scripts<g_scripts>) {}

    void TearDown() override {
        GR_SetPresentInPlace(true);
        RoomGlFixture::TearDown();
    }

    // One frame copied or shown in place, and what it gave.
    Seen Capture(bool inPlace, const std::string& dir) {
        Seen seen;
        GR_SetPresentInPlace(inPlace);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        const uint64_t copiesBefore = GR_GetDisplayChainTimes().copies;
        GR_GetSwapChain()->SetFrameDump((dir + "/frame_%d.png").c_str());
        EXPECT_EQ(harness_.StepFrames(1), 1);
        GR_GetSwapChain()->SetFrameDump("");
        seen.copies = GR_GetDisplayChainTimes().copies - copiesBefore;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            seen.window = ReadPngRgb(entry.path().string(), &seen.windowWidth, &seen.windowHeight);
        std::filesystem::remove_all(dir);
        // What screen_save and the other reads of the screen read.
        if (GPUTexture* target = GR_EngineTarget()) {
            void* pixels = GR_ReadEngineTarget(0, 0, target->width, target->height, nullptr);
            if (pixels != nullptr) {
                const auto* bytes = static_cast<const uint8_t*>(pixels);
                seen.screen.assign(bytes, bytes + size_t(target->width) * size_t(target->height) * 4);
            }
            MemoryManager_Free(pixels);
        }
        if (GPUTexture* app = AppSurface_Texture()) {
            const int points[][2] = {{1, 1}, {20, 12}, {30, 33}, {63, 47}};
            for (const auto& p : points) {
                void* pixel = Graphics::ReadTexturePixels(app, p[0], p[1], 1, 1);
                uint32_t value = 0;
                if (pixel != nullptr) std::memcpy(&value, pixel, 4);
                MemoryManager_Free(pixel);
                seen.surfacePixels.push_back(value);
            }
        }
        return seen;
    }
};

// One run of the game, the cases one after another: each is set up, runs
// until its picture settles, and then gives one frame copied and the next
// (the same picture) shown in place.
TEST_F(PresentInPlaceGl, EveryWayAFrameReachesTheWindowGivesTheSamePixels) {
    ROOM_GL_START(Game());
    const struct {
        Case c;
        const char* name;
        const char* call;  // what the case sets before its frames
        std::vector<double> args;
        uint32_t windowWidth;
    } cases[] = {{Case::Plain, "plain frame", nullptr, {}, 64},
                 {Case::PostDraw, "post-draw event over the application surface", nullptr, {}, 64},
                 {Case::Gui, "GUI over the application surface", nullptr, {}, 64},
                 {Case::TargetLeftSet, "surface target left set", nullptr, {}, 64},
                 {Case::NoSurface, "no application surface", "application_surface_enable", {0}, 64},
                 {Case::Plain, "application surface back", "application_surface_enable", {1}, 64},
                 {Case::Letterbox, "letterbox", "window_set_size", {128, 48}, 128},
                 {Case::ScaledWindow, "scaled window", "window_set_size", {128, 96}, 128}};
    const std::string dir = testing::TempDir() + "vandrel_in_place_" + std::to_string(getpid());
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        g_case = k.c;
        if (k.call != nullptr) CallRegisteredReal(k.call, k.args);
        EXPECT_EQ(harness_.StepFrames(3), 3);
        const Seen copied = Capture(false, dir), shown = Capture(true, dir);
        EXPECT_EQ(copied.copies, 1u);
        EXPECT_EQ(shown.copies, 0u);
        ASSERT_FALSE(copied.window.empty());
        EXPECT_EQ(shown.windowWidth, k.windowWidth);
        EXPECT_EQ(copied.windowWidth, shown.windowWidth);
        EXPECT_EQ(copied.windowHeight, shown.windowHeight);
        EXPECT_TRUE(copied.window == shown.window);
        EXPECT_FALSE(copied.screen.empty());
        EXPECT_TRUE(copied.screen == shown.screen);
        EXPECT_EQ(copied.surfacePixels, shown.surfacePixels);
        EXPECT_EQ(shown.surfacePixels.empty(), k.c == Case::NoSurface);
    }
    EXPECT_EQ(harness_.Stop(), 0);
    RValue_Free(&g_surface);
    RValue_InitUndefined(&g_surface);
}

}  // namespace

}  // namespace present_in_place_gl_test
