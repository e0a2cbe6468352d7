// The transitions on the OpenGL device (SDL's offscreen driver, Mesa's
// software renderer), the game's own code on the game's data, nothing
// faked: each kind's shader through the controller's Draw GUI over two test
// pictures (at P = 0 exactly the captured picture, also with no second
// picture; at the last drawn P of a 60-step blend the new one, or for the
// kinds that bind none, transparency), what the kinds' table says of a
// kind's draw, the capture's source and alpha, and the game's first
// transition from the boot room into the main menu, with the camera's
// covered picture left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_code.h"
#include "game/transition/transition_draw.h"
#include "game/transition/transition_kinds.h"
#include "runner/core/log.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/batch.h"
#include "runner/gfx/gfx_device.h"
#include "runner/gfx/readback.h"
#include "runner/gfx/texture_table.h"
#include "runner/room/surface.h"
#include "tests/game/code/game_code_fixture.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/game/transition_game_data.h"


namespace transition_gl_test {

// Links of this file's own, apart from those of the fixtures it shares a
// batch with.
VNL_FUNC(instance_create_depth);
VNL_FUNC(variable_instance_get);
VNL_FUNC(variable_instance_set);
VNL_FUNC(surface_create);
VNL_FUNC(surface_set_target);
VNL_FUNC(surface_reset_target);
VNL_FUNC(draw_clear_alpha);
VNL_FUNC(draw_rectangle_colour);
VNL_FUNC(draw_set_alpha);
VNL_FUNC(gpu_set_blendenable);
VNL_FUNC(gpu_set_blendmode);
VNL_FUNC(gpu_set_blendmode_ext);
VNL_FUNC(gpu_set_colorwriteenable);
VNL_FUNC(event_perform);
VNL_FUNC(display_set_gui_size);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(draw_set_colour);
VNL_FUNC(draw_set_halign);
VNL_FUNC(draw_set_valign);
VNL_FUNC(draw_get_colour);
VNL_FUNC(draw_get_alpha);
VNL_FUNC(draw_get_font);
VNL_FUNC(draw_get_halign);
VNL_FUNC(draw_get_valign);
VNL_VAR(alarm);

// What the runner logs and prints during a run, for the tests that look for
// errors in it.
std::string g_logged;
void LogInto(LogLevel, const char* area, const char* text, void*) {
    g_logged += std::string(area) + ": " + text + "\n";
}
void PrintInto(const char* text) { g_logged += text; }

using transition_game_data::kOtherRoom;
using transition_game_data::kStartRoom;

constexpr int32_t kW = 64;
constexpr int32_t kH = 48;

struct Pixels {
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    const uint8_t* At(int32_t x, int32_t y) const { return rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4; }
};

Pixels ReadSurface(const vnl::Value& surface, int32_t w, int32_t h) {
    Pixels out{w, h, {}};
    void* read = Graphics::ReadTexturePixels(GR_Texture_GetD3D(GR_Surface_GetTextureId(surface.Int())), 0, 0, w, h);
    if (!read) return out;
    const uint8_t* bytes = static_cast<const uint8_t*>(read);
    out.rgba.assign(bytes, bytes + size_t(w) * size_t(h) * 4);
    MemoryManager_Free(read);
    return out;
}

Pixels ReadFrame(int32_t w, int32_t h) {
    Pixels out{w, h, {}};
    void* read = GR_ReadEngineTarget(0, 0, w, h, nullptr);
    if (!read) return out;
    const uint8_t* bytes = static_cast<const uint8_t*>(read);
    out.rgba.assign(bytes, bytes + size_t(w) * size_t(h) * 4);
    MemoryManager_Free(read);
    return out;
}

// The picture stretched to w by h, each pixel the nearest of the source's.
Pixels Stretched(const Pixels& from, int32_t w, int32_t h) {
    Pixels out{w, h, {}};
    if (from.rgba.empty() || w <= 0 || h <= 0) return out;
    out.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = from.At(int32_t(int64_t(x) * from.w / w), int32_t(int64_t(y) * from.h / h));
            std::memcpy(out.rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4, p, 4);
        }
    }
    return out;
}

// The count of pixels that differ in any channel (all when the sizes do).
size_t Differing(const Pixels& a, const Pixels& b) {
    if (a.rgba.size() != b.rgba.size()) return std::max(a.rgba.size(), b.rgba.size()) / 4;
    size_t count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) count += std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0;
    return count;
}

// The share of pixels whose colour channels all lie within tolerance.
double ShareClose(const Pixels& a, const Pixels& b, int32_t tolerance) {
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 0;
    size_t close = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        bool near = true;
        for (size_t c = 0; c < 3; ++c) near = near && std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) <= tolerance;
        close += near;
    }
    return double(close) / double(a.rgba.size() / 4);
}

class TransitionGl : public RoomGlFixture {
protected:
    TransitionGl() : RoomGlFixture(Game_DescriptorInit) {}

    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("transition_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    vnl::Value ObjectRef(int32_t object) { return game::AssetRef(game::AssetType::Object, object); }
    vnl::Value Controller() { return Call(vnl_fn_instance_find, {ObjectRef(game::obj_transition), 0}); }
    vnl::Value Get(const vnl::Value& instance, const char* name) {
        return Call(vnl_fn_variable_instance_get, {instance, name});
    }
    void Set(const vnl::Value& instance, const char* name, const vnl::Value& value) {
        Call(vnl_fn_variable_instance_set, {instance, name, value});
    }
    void Request(int32_t room, const char* kind, double duration) {
        Call(vnl_self_vnl_Script_room_goto_transition,
             {game::AssetRef(game::AssetType::Room, room), kind, duration, vnl::Value()});
    }
    int32_t Room() {
        vnl::Frame f("transition_gl_test", nullptr, nullptr);
        return vnl::Get(f, vnl_var_room).Int();
    }
    bool OnGl() const { return g_pDevice && std::strcmp(g_pDevice->Name(), "gl") == 0; }
    // A picture: four corner colours blended across, crossed by bars.
    vnl::Value Picture(int32_t c1, int32_t c2, int32_t c3, int32_t c4, int32_t bar) {
        const vnl::Value surface = Call(vnl_fn_surface_create, {kW, kH});
        Call(vnl_fn_surface_set_target, {surface});
        Call(vnl_fn_draw_clear_alpha, {0, 1});
        Call(vnl_fn_draw_set_alpha, {1});
        Call(vnl_fn_draw_rectangle_colour, {0, 0, kW, kH, c1, c2, c3, c4, false});
        for (int32_t x = 3; x < kW; x += 12) {
            Call(vnl_fn_draw_rectangle_colour, {x, 0, x + 3, kH, bar, bar, bar, bar, false});
        }
        Call(vnl_fn_surface_reset_target, {});
        return surface;
    }
    // The two test pictures, captured and live, and a target of their size,
    // at a GUI of that size.
    struct Pictures {
        vnl::Value shot, live, out;
    };
    Pictures TwoPictures() {
        Call(vnl_fn_display_set_gui_size, {kW, kH});
        return {Picture(0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFFFFFF),
                Picture(0xFF00FF, 0x202020, 0xFFFF00, 0x8080FF, 0x000000), Call(vnl_fn_surface_create, {kW, kH})};
    }
    // A controller in the start room, never stepped: its Draw GUI runs only
    // when the test performs it, with shot as its capture.
    vnl::Value IdleController(const vnl::Value& shot) {
        Request(kOtherRoom, "wave", 60);
        const vnl::Value controller = Controller();
        Set(controller, "capture_gui", false);
        Set(controller, "surf_screenshot", shot);
        return controller;
    }
    // Only the alpha of the picture set to alpha.
    void SetAlpha(const vnl::Value& surface, double alpha) {
        Call(vnl_fn_surface_set_target, {surface});
        Call(vnl_fn_gpu_set_colorwriteenable, {false, false, false, true});
        Call(vnl_fn_gpu_set_blendmode_ext, {2, 1});
        Call(vnl_fn_draw_set_alpha, {alpha});
        Call(vnl_fn_draw_rectangle_colour, {0, 0, kW, kH, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false});
        Call(vnl_fn_draw_set_alpha, {1});
        Call(vnl_fn_gpu_set_blendmode, {0});
        Call(vnl_fn_gpu_set_colorwriteenable, {true, true, true, true});
        Call(vnl_fn_surface_reset_target, {});
    }
    // The game as ./run starts it, its own data, on a window the size of the
    // GUI (160 x 90, kept by every room start), stepped into the main menu
    // under the boot's blizzard.
    void StartInTheMenuUnderTheBlizzard(const databuild::Description& game) {
        HarnessOptions options;
        options.gameData = databuild::Build(GameGl_StartingIn(game.header->roomOrder, 160, 90));
        ASSERT_TRUE(harness_.Start(options));
        if (!OnGl()) {
            harness_.Stop();
            GTEST_SKIP() << "no OpenGL 3.3 core context here";
        }
        ASSERT_EQ(harness_.StepFrames(61), 61);
        ASSERT_EQ(Room(), game::rm_main_menu);
        Call(vnl_fn_display_set_gui_size, {160, 90});
    }
    // The controller's Draw GUI run into out, the current render target,
    // cleared first to the colour and alpha given.
    void DrawInto(const vnl::Value& out, const vnl::Value& controller, int32_t colour = 0, double alpha = 0) {
        Call(vnl_fn_surface_set_target, {out});
        Call(vnl_fn_draw_clear_alpha, {colour, alpha});
        Call(vnl_fn_gpu_set_blendenable, {true});
        Call(vnl_fn_gpu_set_blendmode, {0});
        vnl::Frame f("transition_gl_test", nullptr, nullptr);
        vnl::With(f, controller, [&] { vnl::Call(f, vnl_fn_event_perform, 8, 64); });
        Call(vnl_fn_surface_reset_target, {});
    }
};

TEST_F(TransitionGl, EachKindShowsTheCaptureAtTheStartAndTheNewRoomBeforeItEnds) {
    HarnessOptions options;
    options.gameData = transition_game_data::TwoRoomBytes();
    ASSERT_TRUE(harness_.Start(options));
    if (!OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    const auto [shot, live, out] = TwoPictures();
    const Pixels s = ReadSurface(shot, kW, kH);
    const Pixels l = ReadSurface(live, kW, kH);
    ASSERT_FALSE(s.rgba.empty());
    ASSERT_LT(ShareClose(s, l, 8), 0.05) << "two distinct pictures";

    const vnl::Value controller = IdleController(shot);

    const struct {
        const char* kind;
        bool secondPicture;  // the last P shows the new picture; else transparency
        bool drawsWithoutLive;
    } kinds[] = {{"wave", true, true},          {"ink", false, true},           {"pixel_blur", true, true},
                 {"shards", true, true},        {"dither_wave", true, false},   {"black_hole", true, false},
                 {"blizzard", true, false},     {"portal", true, true},         {"shatter", false, true},
                 {"spiral", false, true},       {"glitch", false, true},        {"laser", false, true},
                 // Transparent over the new room they lay underneath.
                 {"fire_vortex", true, true},   {"matrix", true, false},        {"pattern_wave", true, false},
                 {"classic_fade", true, true},  {"zoom_blur", true, true},      {"page_flip", true, false},
                 {"page_peel", true, false},    {"cinema_bokeh", true, false},  {"hollow_purple", true, false},
                 {"fire_tornado", true, false}, {"plasma_lightning", true, false}, {"neon_zatvor", true, false},
                 {"neon_gate", true, false},    {"hole", true, false},          {"organic_roots", true, false},
                 {"crt_collapse", true, false}, {"shredder_snap", true, false}, {"gears_mesh", true, false}};
    const double last = 1.0 - 1.0 / 60;
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        Set(controller, "type", k.kind);
        for (const bool withLive : {true, false}) {
            if (!withLive && !k.drawsWithoutLive) continue;
            Set(controller, "surf_live", withLive ? live : vnl::Value(-1));
            Set(controller, "progress", 0);
            DrawInto(out, controller);
            const Pixels start = ReadSurface(out, kW, kH);
            EXPECT_EQ(start.rgba, s.rgba) << (withLive ? "with" : "without") << " the new picture";
        }
        Set(controller, "surf_live", live);
        Set(controller, "progress", last);
        DrawInto(out, controller);
        const Pixels end = ReadSurface(out, kW, kH);
        if (k.secondPicture) {
            EXPECT_GE(ShareClose(end, l, 6), 0.98);
            size_t opaque = 0;
            // Opaque; "zoom_blur" fades the new picture in over the old one
            // in the normal blend mode, which leaves alpha 1 - a (1 - a).
            const int32_t least = std::strcmp(k.kind, "zoom_blur") == 0 ? 254 : 255;
            for (size_t i = 3; i < end.rgba.size(); i += 4) opaque += end.rgba[i] >= least;
            EXPECT_EQ(opaque, end.rgba.size() / 4);
        } else {
            int32_t most = 0;
            for (size_t i = 3; i < end.rgba.size(); i += 4) most = std::max(most, int32_t(end.rgba[i]));
            EXPECT_LE(most, 4) << "the new room shows through";
        }
    }
}

// What the kinds' table says of a kind's draw, held against its program: a
// kind marked as covering the window gives the same opaque picture whatever
// the target held before, and one marked as reading only the colour of the
// live picture gives the same picture whatever that picture's alpha.
TEST_F(TransitionGl, WhatTheKindsTableSaysOfADrawHoldsForItsProgram) {
    HarnessOptions options;
    options.gameData = transition_game_data::TwoRoomBytes();
    ASSERT_TRUE(harness_.Start(options));
    if (!OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    // Both opaque, as the controller makes the capture.
    const auto [shot, live, out] = TwoPictures();
    const vnl::Value controller = IdleController(shot);
    Set(controller, "surf_live", live);
    int32_t marked = 0;
    for (const game::TransitionKind& kind : game::TransitionKinds()) {
        if (!kind.coversWindow && !kind.liveColourOnly) continue;
        ++marked;
        SCOPED_TRACE(kind.name);
        Set(controller, "type", kind.name);
        for (const double p : {0.0, 0.3, 0.5, 0.8}) {
            SCOPED_TRACE(p);
            Set(controller, "progress", p);
            SetAlpha(live, 1);
            DrawInto(out, controller);
            const Pixels over = ReadSurface(out, kW, kH);
            ASSERT_FALSE(over.rgba.empty());
            if (kind.coversWindow) {
                DrawInto(out, controller, 0x40C0FF, 1);
                EXPECT_EQ(Differing(ReadSurface(out, kW, kH), over), 0u) << "over a blue opaque target";
                DrawInto(out, controller, 0xFFFFFF, 0.5);
                EXPECT_EQ(Differing(ReadSurface(out, kW, kH), over), 0u) << "over a white half-transparent target";
                size_t opaque = 0;
                for (size_t i = 3; i < over.rgba.size(); i += 4) opaque += over.rgba[i] == 255;
                EXPECT_EQ(opaque, over.rgba.size() / 4);
            }
            if (kind.liveColourOnly) {
                SetAlpha(live, 0.3);
                DrawInto(out, controller);
                EXPECT_EQ(Differing(ReadSurface(out, kW, kH), over), 0u) << "with the live picture's alpha at 0.3";
            }
        }
    }
    EXPECT_GE(marked, 1);
}

// The kinds the game itself never requests, each asked for by the game's own
// request for 4 steps (a frame of the game's rooms takes over a second on the
// sanitized software renderer), on the game's data: every one builds its
// program, runs to its end and raises nothing.
TEST_F(TransitionGl, EveryKindTheGameDoesNotRequestRunsToItsEndWithoutAnError) {
    g_logged.clear();
    Log_SetSink(LogInto, nullptr);
    Console_SetStdoutSink(PrintInto);
    HarnessOptions options;
    options.gameData = transition_game_data::TwoRoomBytes(/*cameraStandIn=*/false, /*smallWindow=*/true);
    ASSERT_TRUE(harness_.Start(options));
    if (!OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Call(vnl_fn_display_set_gui_size, {kW, kH});
    const char* const kinds[] = {"shatter",       "spiral",       "fire_vortex",   "matrix",      "glitch",
                                 "pattern_wave",  "classic_fade", "laser",         "zoom_blur",   "page_flip",
                                 "page_peel",     "cinema_bokeh", "hollow_purple", "fire_tornado", "plasma_lightning",
                                 "neon_zatvor",   "neon_gate",    "hole",          "organic_roots", "crt_collapse",
                                 "shredder_snap", "gears_mesh"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const int32_t target = Room() == kStartRoom ? kOtherRoom : kStartRoom;
        Request(target, kind, 4);
        int32_t frames = 0;
        while (frames < 20 && Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool()) {
            ASSERT_EQ(harness_.StepFrames(1), 1) << g_logged;
            ++frames;
        }
        // The change, then 4 steps in the new room.
        EXPECT_GE(frames, 5);
        EXPECT_LE(frames, 6);
        EXPECT_EQ(Room(), target);
    }
    Log_SetSink(nullptr, nullptr);
    for (const char* fault : {"does not compile", "does not link", "ERROR", "draw skipped"}) {
        EXPECT_EQ(g_logged.find(fault), std::string::npos) << g_logged;
    }
}

TEST_F(TransitionGl, TheCaptureComesFromTheCamerasViewSurfaceWithAlphaOne) {
    HarnessOptions options;
    options.gameData = transition_game_data::TwoRoomBytes(/*cameraStandIn=*/true);
    ASSERT_TRUE(harness_.Start(options));
    if (!OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Call(vnl_fn_display_set_gui_size, {kW, kH});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    // The camera stand-in: an obj_camera instance whose view surface is
    // half-transparent red.
    const vnl::Value view = Call(vnl_fn_surface_create, {kW, kH});
    Call(vnl_fn_surface_set_target, {view});
    Call(vnl_fn_draw_clear_alpha, {0x0000FF, 0.5});
    Call(vnl_fn_surface_reset_target, {});
    const struct {
        bool view;
        uint8_t red;
    } cases[] = {{true, 255}, {false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.red);
        ASSERT_EQ(Room(), kStartRoom);
        const vnl::Value camera = Call(vnl_fn_instance_create_depth, {0, 0, 0, ObjectRef(game::obj_camera)});
        Set(camera, "view_surf", c.view ? view : vnl::Value(-1));
        ASSERT_TRUE(Call(vnl_fn_instance_exists, {camera}).Bool());
        ASSERT_EQ(Get(camera, "view_surf").Int(), c.view ? view.Int() : -1);
        Request(kOtherRoom, "wave", 10);
        vnl::Frame f("transition_gl_test", nullptr, nullptr);
        vnl::With(f, Controller(), [&] { vnl::SetElement(f, vnl_var_alarm, 0, 2); });
        ASSERT_EQ(harness_.StepFrames(1), 1);
        const Pixels shot = ReadSurface(Get(Controller(), "surf_screenshot"), kW, kH);
        ASSERT_FALSE(shot.rgba.empty());
        bool all = true;
        for (size_t i = 0; i < shot.rgba.size(); i += 4) {
            all = all && shot.rgba[i] == c.red && shot.rgba[i + 1] == 0 && shot.rgba[i + 2] == 0 &&
                  shot.rgba[i + 3] == 255;
        }
        EXPECT_TRUE(all) << "first pixel " << int(shot.rgba[0]) << " " << int(shot.rgba[1]) << " "
                         << int(shot.rgba[2]) << " " << int(shot.rgba[3]);
        // Through to the other room, and back without a transition.
        Set(Controller(), "fade_speed", 1);
        ASSERT_EQ(harness_.StepFrames(2), 2);
        ASSERT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
        Call(vnl_fn_room_goto, {game::AssetRef(game::AssetType::Room, kStartRoom)});
        ASSERT_EQ(harness_.StepFrames(1), 1);
    }
}

// The game as ./run starts it, its own data in its own room order, on a
// window the size of the GUI (160 x 90, kept by every room start) so that
// the software renderer keeps up with the blizzard's program and the main
// menu's background, both run over every pixel each frame: the boot room for
// 60 steps, then "blizzard" into the main menu over 200 steps.
TEST_F(TransitionGl, TheGameBlendsFromTheBootRoomIntoTheMainMenu) {
    const databuild::Description game = GameAssetsData().description;
    ASSERT_TRUE(game.header);
    HarnessOptions options;
    options.gameData = databuild::Build(GameGl_StartingIn(game.header->roomOrder, 160, 90));
    ASSERT_TRUE(harness_.Start(options));
    if (!OnGl()) GTEST_SKIP() << "no OpenGL 3.3 core context here";
    Call(vnl_fn_display_set_gui_size, {160, 90});
    ASSERT_EQ(Room(), game::rm_boot);
    const int32_t w = Call(vnl_fn_window_get_width, {}).Int();
    const int32_t h = Call(vnl_fn_window_get_height, {}).Int();
    ASSERT_EQ(harness_.StepFrames(59), 59);
    EXPECT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
    const Pixels boot = ReadFrame(w, h);
    ASSERT_FALSE(boot.rgba.empty());
    // Step 60 asks for the transition, 61 changes the room.
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_TRUE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_EQ(Room(), game::rm_main_menu);
    // The main menu's camera sets the full GUI at its start: small again.
    Call(vnl_fn_display_set_gui_size, {160, 90});
    ASSERT_EQ(harness_.StepFrames(1), 1);
    const Pixels first = ReadFrame(w, h);
    EXPECT_GE(ShareClose(first, boot, 10), 0.97) << "the first blended frame shows the boot room";
    ASSERT_EQ(harness_.StepFrames(198), 198);
    ASSERT_TRUE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
    EXPECT_NEAR(Get(Controller(), "progress").Real(), 0.995, 1e-9);
    // The new room's picture as the controller keeps it.
    const Pixels lastFrame = ReadFrame(w, h);
    // It is kept at the GUI's size and stretched over the window.
    const Pixels menu = Stretched(ReadSurface(Get(Controller(), "surf_live"), Get(Controller(), "live_w").Int(),
                                              Get(Controller(), "live_h").Int()),
                                  w, h);
    EXPECT_GE(ShareClose(lastFrame, menu, 10), 0.97) << "the last blended frame shows the main menu";
    EXPECT_LT(ShareClose(boot, menu, 10), 0.5) << "the two pictures differ";
    ASSERT_EQ(harness_.StepFrames(1), 1);
    EXPECT_FALSE(Call(vnl_fn_instance_exists, {ObjectRef(game::obj_transition)}).Bool());
}

// The boot's blizzard over the main menu as ./run starts it (its own data,
// a window the size of the GUI), held half-way: it covers the whole window,
// so the camera leaves out its picture of the menu through the post shader
// (one draw) and the menu its texts to the window, and the window shows the
// same as when both draw. They draw when the live picture is to be made
// anew (its size was not the GUI's): a second run does that at the same
// frame.
TEST_F(TransitionGl, UnderACoveringBlendTheCameraLeavesOutItsPictureAndTheWindowStaysTheSame) {
    const databuild::Description game = GameAssetsData().description;
    ASSERT_TRUE(game.header);
    struct Shown {
        Pixels window;
        uint64_t draws = 0;
        double progress = 0;
    };
    const auto run = [&](bool cameraDraws, Shown* shown) {
        StartInTheMenuUnderTheBlizzard(game);
        if (IsSkipped() || HasFatalFailure()) return;
        const int32_t w = Call(vnl_fn_window_get_width, {}).Int();
        const int32_t h = Call(vnl_fn_window_get_height, {}).Int();
        for (int32_t i = 0; i < 4; ++i) {
            Set(Controller(), "progress", 0.5);
            ASSERT_EQ(harness_.StepFrames(1), 1);
        }
        Set(Controller(), "progress", 0.5);
        if (cameraDraws) Set(Controller(), "live_w", 0);
        const uint64_t before = GR_GetBatchStats().allocCalls;
        ASSERT_EQ(harness_.StepFrames(1), 1);
        shown->draws = GR_GetBatchStats().allocCalls - before;
        shown->window = ReadFrame(w, h);
        shown->progress = Get(Controller(), "progress").Real();
        EXPECT_EQ(harness_.Stop(), 0);
    };
    Shown drawn, leftOut;
    run(true, &drawn);
    if (IsSkipped() || HasFatalFailure()) return;
    run(false, &leftOut);
    if (HasFatalFailure()) return;
    ASSERT_FALSE(leftOut.window.rgba.empty());
    EXPECT_DOUBLE_EQ(drawn.progress, leftOut.progress);
    EXPECT_LT(leftOut.draws + 1, drawn.draws);
    EXPECT_EQ(Differing(leftOut.window, drawn.window), 0u);
}

// The same blizzard, run twice through the same frames, once with what a
// covering blend hides left out (the camera's picture, the main menu's own
// drawing to the window) and once with
// everything drawn, over a table of moments of the blend and of the menu:
// the window and the live picture are byte for byte the same, the menu and
// the blend see the same, and the menu's Draw GUI to the window, which still
// runs, leaves the same draw state behind as when it draws.
TEST_F(TransitionGl, UnderACoveringBlendWhatItHidesIsLeftOutAndEveryPictureStaysTheSame) {
    const databuild::Description game = GameAssetsData().description;
    ASSERT_TRUE(game.header);
    const struct Moment {
        double progress;
        bool settings, warning;
    } moments[] = {{0.1, false, false}, {0.5, true, false}, {0.9, true, true}, {0.3, false, true}};
    struct Shown {
        Pixels window, live;
        uint64_t draws = 0;
        std::vector<double> seen;   // the blend's and the menu's variables
        std::vector<double> state;  // the draw state the menu's Draw GUI leaves
    };
    const auto run = [&](bool leaveOut, std::vector<Shown>* shown) {
        game::SetLeaveOutHidden(leaveOut);
        StartInTheMenuUnderTheBlizzard(game);
        if (IsSkipped() || HasFatalFailure()) return;
        const int32_t w = Call(vnl_fn_window_get_width, {}).Int();
        const int32_t h = Call(vnl_fn_window_get_height, {}).Int();
        const vnl::Value menu = Call(vnl_fn_instance_find, {ObjectRef(game::obj_main_menu), 0});
        for (const Moment& m : moments) {
            Set(menu, "show_settings", m.settings);
            Set(menu, "show_warning", m.warning);
            for (int32_t i = 0; i < 4; ++i) {
                Set(Controller(), "progress", m.progress);
                ASSERT_EQ(harness_.StepFrames(1), 1);
            }
            Set(Controller(), "progress", m.progress);
            Shown s;
            const uint64_t before = GR_GetBatchStats().allocCalls;
            ASSERT_EQ(harness_.StepFrames(1), 1);
            s.draws = GR_GetBatchStats().allocCalls - before;
            s.window = ReadFrame(w, h);
            s.live = ReadSurface(Get(Controller(), "surf_live"), 160, 90);
            for (const char* name : {"progress", "fade_speed"}) s.seen.push_back(Get(Controller(), name).Real());
            for (const char* name : {"settings_anim", "warning_anim", "hovered_btn"}) {
                s.seen.push_back(Get(menu, name).Real());
            }
            // The menu's Draw GUI to the window, from a draw state it does
            // not leave.
            Call(vnl_fn_draw_set_colour, {0x123456});
            Call(vnl_fn_draw_set_alpha, {0.3});
            Call(vnl_fn_draw_set_halign, {2});
            Call(vnl_fn_draw_set_valign, {2});
            {
                vnl::Frame f("transition_gl_test", nullptr, nullptr);
                vnl::With(f, menu, [&] { vnl::Call(f, vnl_fn_event_perform, 8, 64); });
            }
            for (const LinkRecord* getter : {&vnl_fn_draw_get_colour, &vnl_fn_draw_get_alpha, &vnl_fn_draw_get_font,
                                             &vnl_fn_draw_get_halign, &vnl_fn_draw_get_valign}) {
                s.state.push_back(Call(*getter, {}).Real());
            }
            shown->push_back(std::move(s));
        }
        EXPECT_EQ(harness_.Stop(), 0);
    };
    std::vector<Shown> drawn, leftOut;
    run(false, &drawn);
    game::SetLeaveOutHidden(true);
    if (IsSkipped() || HasFatalFailure()) return;
    run(true, &leftOut);
    if (HasFatalFailure()) return;
    ASSERT_EQ(drawn.size(), leftOut.size());
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(moments[i].progress);
        ASSERT_FALSE(leftOut[i].window.rgba.empty());
        ASSERT_FALSE(leftOut[i].live.rgba.empty());
        EXPECT_EQ(Differing(leftOut[i].window, drawn[i].window), 0u) << "the window";
        EXPECT_EQ(Differing(leftOut[i].live, drawn[i].live), 0u) << "the live picture";
        EXPECT_EQ(leftOut[i].seen, drawn[i].seen);
        EXPECT_EQ(leftOut[i].state, drawn[i].state);
        // The camera's picture and the menu's texts.
        EXPECT_GE(drawn[i].draws, leftOut[i].draws + 2);
        // White at alpha 1, aligned to the top left.
        ASSERT_EQ(drawn[i].state.size(), 5u);
        EXPECT_EQ(drawn[i].state[0], 0xFFFFFF);
        EXPECT_EQ(drawn[i].state[1], 1);
        EXPECT_EQ(drawn[i].state[3], 0);
        EXPECT_EQ(drawn[i].state[4], 0);
    }
    // The moments differ from each other.
    EXPECT_NE(Differing(drawn[0].window, drawn[1].window), 0u);
    EXPECT_NE(Differing(drawn[1].live, drawn[2].live), 0u);
}

}  // namespace transition_gl_test
