// The hub's renderers end to end on the OpenGL device (SDL's offscreen
// driver): the real start-up with the game's own code and data, nothing
// faked, starting in the hub on a small window. The keeper
// walks along the lighthouse's platform: the reveal surface holds the spot
// he left at full strength while the brush's dark rim passes over it, and
// two seconds later the spot has faded towards dark. The occupancy mask read
// back from the device is white exactly on the platform's cells. Without the
// renderers the hub draws another picture; with the layers drawn over
// their bands it draws the same as with their whole draws. The software renderer shades
// every pixel of the view several times a frame, so the camera is zoomed in
// by a trigger.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/view/light_bands.h"
#include "game/view/view_bands.h"
#include "runner/core/memory_manager.h"
#include "runner/gfx/readback.h"
#include "runner/input/input_messages.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace hub_gl_test {

VNL_VAR(x);
VNL_VAR(bbox_bottom);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(idle_max_amplitude);
VNL_VAR(max_lookahead);
VNL_VAR(current_zoom);
VNL_VAR(zoom_override);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(reveal_surf);
VNL_VAR(collision_surf);
VNL_VAR(reveal_decay_alpha);
VNL_FUNC(instance_find);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_destroy);
VNL_FUNC(surface_getpixel);

// The view at zoom 4 is 180 by 101.25 room pixels.
constexpr int32_t kWidth = 180, kHeight = 101;
constexpr double kZoom = 4;
constexpr int32_t kRight = 68;                  // D

databuild::Description HubGame() { return GameGl_StartingIn({uint32_t(game::rm_lighthouse)}, kWidth, kHeight); }

class HubGl : public RoomGlFixture {
protected:
    HubGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("hub_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value Find(int32_t object) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    static double Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("hub_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable).Real();
    }
    static void Set(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // The reveal strength (0..255, its red channel) of the texel under a
    // room point.
    int32_t Reveal(const vnl::Value& renderer, double roomX, double roomY) {
        const vnl::Value colour = Call(vnl_fn_surface_getpixel, {Get(renderer, vnl_var_reveal_surf),
                                                                 std::floor(roomX / 4), std::floor(roomY / 4)});
        return int32_t(colour.Real()) & 0xFF;
    }

    // One frame in, without the interface the keeper makes (it would cover
    // part of the frame) and the camera's idle sway (it would move the view
    // while the keeper stands); zoomed in by a trigger around the keeper,
    // without look-ahead, the view put on him at once. The keeper, or
    // noone when the hub has none.
    vnl::Value ZoomOnKeeper() {
        Step();
        Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_ui)});
        const vnl::Value camera = Find(game::obj_camera);
        const vnl::Value player = Find(game::obj_player);
        if (camera.Real() == -4 || player.Real() == -4) return vnl::Value(-4);
        const double px = Get(player, vnl_var_x), py = Get(player, vnl_var_bbox_bottom);
        const vnl::Value trigger = Call(vnl_fn_instance_create_depth,
                                        {px - 200, py - 200, 0, game::AssetRef(game::AssetType::Object,
                                                                               game::obj_camera_trigger)});
        Set(trigger, vnl_var_image_xscale, 400.0 / 16);
        Set(trigger, vnl_var_image_yscale, 400.0 / 16);
        Set(trigger, vnl_var_zoom_override, kZoom);
        Set(camera, vnl_var_current_zoom, kZoom);
        Set(camera, vnl_var_idle_max_amplitude, 0);
        Set(camera, vnl_var_max_lookahead, 0);
        Set(camera, vnl_var_cam_x, 0);
        Set(camera, vnl_var_cam_y, 0);
        Step(2);
        return player;
    }

    // The whole frame, packed 0xAABBGGRR.
    static std::vector<uint32_t> ReadFrame() {
        return GlTest_EngineRect(0, 0, kWidth, kHeight);
    }
};

TEST_F(HubGl, WalkingRevealsTerrainThatFadesOverTheMaskAndTheRenderersMakeThePicture) {
    ROOM_GL_START(HubGame());
    const vnl::Value player = ZoomOnKeeper();
    const vnl::Value renderer = Find(game::obj_hub_tile_render);
    ASSERT_NE(player.Real(), -4);
    ASSERT_NE(renderer.Real(), -4);

    // Standing on the lighthouse's platform: the spot under his feet is
    // revealed; terrain far below is not.
    const double startX = Get(player, vnl_var_x), feetY = Get(player, vnl_var_bbox_bottom);
    EXPECT_GT(Reveal(renderer, startX, feetY), 200);
    EXPECT_EQ(Reveal(renderer, startX, feetY + 160), 0);

    // Walking right: the brush's rim passes over the spot he left, painting
    // it with the maximum, so it loses at most one fading pass a step.
    const double keep = 1 - Get(renderer, vnl_var_reveal_decay_alpha);
    int32_t before = Reveal(renderer, startX, feetY);
    IO_OnKeyDown(kRight, 0, false);
    for (int32_t step = 0; step < 40 && Get(player, vnl_var_x) < startX + 50; ++step) {
        Step();
        const int32_t now = Reveal(renderer, startX, feetY);
        EXPECT_GE(now, int32_t(before * keep) - 2) << "at x " << Get(player, vnl_var_x);
        before = now;
    }
    IO_OnKeyUp(kRight, 0);
    ASSERT_GE(Get(player, vnl_var_x), startX + 50) << "the keeper did not walk";
    Step(4);
    EXPECT_GT(Reveal(renderer, startX, feetY), 120);

    // Two seconds standing further on: the spot has faded to a fifth or
    // less (20 fading passes leave 13.5 %).
    const int32_t stopped = Reveal(renderer, startX, feetY);
    Step(120);
    EXPECT_LT(Reveal(renderer, startX, feetY), stopped / 5 + 2);

    // The mask on the device: the lighthouse's platform is cells 59 to 71 of
    // row 38, with open cells above, below and beside it.
    const struct {
        int32_t column, row;
        bool solid;
    } cells[] = {{59, 38, true}, {67, 38, true}, {71, 38, true}, {67, 37, false},
                 {67, 39, false}, {58, 38, false}, {72, 38, false}, {10, 75, true}};
    for (const auto& c : cells) {
        const vnl::Value colour =
            Call(vnl_fn_surface_getpixel, {Get(renderer, vnl_var_collision_surf), c.column, c.row});
        EXPECT_EQ(int64_t(colour.Real()) & 0xFFFFFF, c.solid ? 0xFFFFFF : 0) << c.column << ", " << c.row;
    }

    // The same view without the six renderers (the terrain's two passes,
    // sky, sun, grass, fog and ocean): a different picture. The hub's
    // darkness goes first, so that the picture is the renderers'.
    Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, game::obj_light_controller)});
    Step();
    const std::vector<uint32_t> with = ReadFrame();
    for (int32_t object : {game::obj_hub_bg_render, game::obj_hub_mayak_sun, game::obj_hub_tile_render,
                           game::obj_hub_grass_render, game::obj_hub_fg_fog_and_ocean}) {
        Call(vnl_fn_instance_destroy, {game::AssetRef(game::AssetType::Object, object)});
    }
    Step();
    const std::vector<uint32_t> without = ReadFrame();
    ASSERT_EQ(with.size(), without.size());
    ASSERT_FALSE(with.empty());
    size_t differing = 0;
    for (size_t i = 0; i < with.size(); ++i) differing += with[i] != without[i];
    EXPECT_GT(differing, with.size() / 2);
    EXPECT_EQ(harness_.Stop(), 0);
}

// The sky, the terrain and its fog of war draw only over the bands of the
// view they can change (under the scissor): the same frames drawn with the
// bands and with every layer's whole draw read back the same, pixel for
// pixel, on the keeper's walk along the platform (open air and solid ground
// in view, the reveal growing). Two runs of the same start on the paced
// clock, one with the bands off.
TEST_F(HubGl, TheLayersBandsLeaveThePictureAsTheWholeDrawsMakeIt) {
    std::vector<std::vector<uint32_t>> frames[2];
    uint64_t bandedLayers[2] = {}, bandedLights[2] = {};
    for (int32_t run = 0; run < 2; ++run) {
        game::SetViewBands(run == 1);
        ROOM_GL_START(HubGame());
        ASSERT_NE(ZoomOnKeeper().Real(), -4);
        const uint64_t before = game::ViewBandedLayers(), lightsBefore = game::LightsBanded();
        IO_OnKeyDown(kRight, 0, false);
        for (int32_t frame = 0; frame < 12; ++frame) {
            Step(frame < 6 ? 1 : 3);
            frames[run].push_back(ReadFrame());
        }
        IO_OnKeyUp(kRight, 0);
        bandedLayers[run] = game::ViewBandedLayers() - before;
        bandedLights[run] = game::LightsBanded() - lightsBefore;
        EXPECT_EQ(harness_.Stop(), 0);
    }
    game::SetViewBands(true);
    EXPECT_EQ(bandedLayers[0], 0u) << "the bands were off";
    // The sky, the terrain and the fog of war over bands in each frame.
    EXPECT_GE(bandedLayers[1], 3u * frames[1].size()) << "the bands were not used";
    // The lighthouse's beam, its hole in the darkness and its glow, over the
    // part of the view its cone reaches.
    EXPECT_EQ(bandedLights[0], 0u);
    EXPECT_GE(bandedLights[1], 2u * frames[1].size()) << "the lights' squares were drawn whole";
    ASSERT_EQ(frames[0].size(), frames[1].size());
    for (size_t i = 0; i < frames[0].size(); ++i) {
        ASSERT_EQ(frames[0][i].size(), frames[1][i].size());
        size_t differing = 0;
        for (size_t p = 0; p < frames[0][i].size(); ++p) differing += frames[0][i][p] != frames[1][i][p];
        EXPECT_EQ(differing, 0u) << "frame " << i;
    }
}

}  // namespace hub_gl_test
