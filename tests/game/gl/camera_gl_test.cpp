// The camera end to end on the OpenGL device: the real start-up with the
// game's own code and data (no service faked) in a 1920 by 1080 window, a
// room larger than the view with the camera on its deepest layer, a coloured
// background, a marker and a moving stand-in player. The frame read back is
// the world picture edge to edge at zoom 1 and at zoom 0.5, and the mouse put
// over the marker maps to the marker's room point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "game/view/camera.h"
#include "tests/game/game_assets_data.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"


namespace camera_gl_test {

// Links of this file's own, apart from those of the fixtures it shares a
// batch with.
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(lookahead_x);
VNL_VAR(lookahead_y);
VNL_VAR(target_lookahead_x);
VNL_VAR(target_lookahead_y);
VNL_VAR(idle_offset_x);
VNL_VAR(idle_offset_y);
VNL_VAR(idle_max_amplitude);
VNL_VAR(zoom_override);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(hspeed);
VNL_GLOBAL(mouse_x_precise);
VNL_GLOBAL(mouse_y_precise);
VNL_FUNC(instance_create_depth);
VNL_FUNC(instance_find);
VNL_FUNC(instance_destroy);
VNL_FUNC(window_get_width);
VNL_FUNC(window_get_height);
VNL_FUNC(window_set_size);

constexpr uint32_t kRoomWidth = 2000, kRoomHeight = 1500;
constexpr uint32_t kGround = 0xFF3060C0u;  // the background colour, packed as read back
constexpr uint32_t kMagenta = 0xFFFF00FFu;
// The player, and the marker's anchor at a room point that lands on whole
// GUI pixels (424, 692) while the camera is centred on the player.
constexpr double kPlayerX = 1000, kPlayerY = 700;
constexpr int32_t kMarkerX = 799, kMarkerY = 757;

databuild::Description CameraGame() {
    databuild::Description d = GameAssetsData().description;
    d.header->roomOrder = {uint32_t(game::rm_intro)};
    d.header->windowWidth = game::kGuiWidth;
    d.header->windowHeight = game::kGuiHeight;
    d.header->optionWord |= 0x40;  // sizeable
    // The test room in rm_intro's slot: its "Camera" layer (depth 10000, the
    // deepest), a background and the marker.
    databuild::RoomDescription& room = (*d.rooms)[game::rm_intro];
    room.width = kRoomWidth;
    room.height = kRoomHeight;
    room.creationCode = -1;
    std::vector<databuild::LayerRecord> layers;
    std::vector<int32_t> kept;
    for (const databuild::LayerRecord& layer : room.layers) {
        if (layer.name && *layer.name == "Camera") {
            EXPECT_EQ(layer.depth, game::kCameraLayerDepth);
            layers.push_back(layer);
            kept = layer.instances;
        }
    }
    databuild::LayerRecord background = RoomGl_BackgroundLayer(kGround);
    background.id = 990001;
    background.depth = 9000;
    layers.push_back(background);
    databuild::LayerRecord marks;
    marks.name = "Marks";
    marks.id = 990002;
    marks.type = databuild::LAYER_TYPE_ASSETS;
    marks.depth = 0;
    databuild::SpriteItem marker;
    marker.index = game::spr_marker;
    marker.x = kMarkerX;
    marker.y = kMarkerY;
    marks.sprites.push_back(marker);
    layers.push_back(marks);
    room.layers = layers;
    std::erase_if(room.instances, [&](const databuild::RoomInstance& instance) {
        return std::find(kept.begin(), kept.end(), instance.id) == kept.end();
    });
    room.creationOrder = kept;
    // The player's own code comes later: a plain object stands in.
    databuild::ObjectDescription player;
    player.name = "obj_player";
    (*d.objects)[game::obj_player] = player;
    return d;
}

class CameraGl : public RoomGlFixture {
protected:
    CameraGl() : RoomGlFixture(Game_DescriptorInit) {}

    vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("camera_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    vnl::Value Make(int32_t object, double x, double y) {
        return Call(vnl_fn_instance_create_depth, {x, y, 0, game::AssetRef(game::AssetType::Object, object)});
    }
    void Set(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("camera_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    double Get(const vnl::Value& instance, const LinkRecord& variable) {
        vnl::Frame f("camera_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, instance, variable).Real();
    }
    double Precise(const LinkRecord& global) {
        vnl::Frame f("camera_gl_test", nullptr, nullptr);
        return vnl::CallMethod(f, vnl::GetGlobal(global)).Real();
    }
    // The whole frame read back, packed as GlTest_EnginePixel packs.
    struct Picture {
        std::vector<uint32_t> pixels;
        uint32_t At(int32_t px, int32_t py) const {
            return pixels.empty() ? 0 : pixels[size_t(py) * size_t(game::kGuiWidth) + size_t(px)];
        }
    };
    static Picture ReadFrame() {
        Picture picture;
        int format = 0;
        void* bytes = GR_ReadEngineTarget(0, 0, game::kGuiWidth, game::kGuiHeight, &format);
        if (bytes == nullptr) return picture;
        picture.pixels.resize(size_t(game::kGuiWidth) * size_t(game::kGuiHeight));
        std::memcpy(picture.pixels.data(), bytes, picture.pixels.size() * sizeof(uint32_t));
        MemoryManager_Free(bytes);
        return picture;
    }
    // Every pixel of the frame's four edges is the room's background: the
    // world picture covers the window.
    void ExpectCoveredEdgeToEdge() {
        const Picture frame = ReadFrame();
        ASSERT_FALSE(frame.pixels.empty());
        EXPECT_EQ(frame.At(5, 5), GlTest_EnginePixel(5, 5)) << "read whole as read alone";
        int32_t wrong = 0;
        for (int32_t xi = 0; xi < game::kGuiWidth; xi += 1) {
            wrong += frame.At(xi, 0) != kGround;
            wrong += frame.At(xi, game::kGuiHeight - 1) != kGround;
        }
        for (int32_t yi = 0; yi < game::kGuiHeight; yi += 1) {
            wrong += frame.At(0, yi) != kGround;
            wrong += frame.At(game::kGuiWidth - 1, yi) != kGround;
        }
        EXPECT_EQ(wrong, 0) << "corner pixel 0x" << std::hex << frame.At(0, 0);
    }
};

TEST_F(CameraGl, TheWorldCoversTheWindowAndTheMouseFindsTheMarker) {
    ROOM_GL_START(CameraGame());
    // SDL's offscreen display is 1024 by 768 and a new window is held to the
    // display: the window is grown to 1920 by 1080 as a user would, and the
    // sizeable game's back buffer follows it.
    Call(vnl_fn_window_set_size, {game::kGuiWidth, game::kGuiHeight});
    ASSERT_EQ(harness_.StepFrames(3), 3);
    ASSERT_EQ(Call(vnl_fn_window_get_width, {}).Real(), game::kGuiWidth);
    ASSERT_EQ(Call(vnl_fn_window_get_height, {}).Real(), game::kGuiHeight);
    const vnl::Value cam = Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, game::obj_camera), 0});
    Set(cam, vnl_var_idle_max_amplitude, 0);
    const vnl::Value player = Make(game::obj_player, kPlayerX, kPlayerY);
    Set(player, vnl_var_hspeed, 1.5);
    ASSERT_EQ(harness_.StepFrames(3), 3);
    EXPECT_NE(Get(cam, vnl_var_cam_x), std::floor(Get(cam, vnl_var_cam_x))) << "a sub-pixel position";
    ExpectCoveredEdgeToEdge();

    // Zoom 0.5 from a trigger around the player; the surface takes the new
    // size on the frame after the view does.
    const vnl::Value trigger = Make(game::obj_camera_trigger, kPlayerX - 200, kPlayerY - 200);
    Set(trigger, vnl_var_image_xscale, 400.0 / 16);
    Set(trigger, vnl_var_image_yscale, 400.0 / 16);
    Set(trigger, vnl_var_zoom_override, 0.5);
    Set(cam, vnl_var_current_zoom, 0.5);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_EQ(Get(cam, vnl_var_current_zoom), 0.5);
    ExpectCoveredEdgeToEdge();

    // The view at rest on the player at zoom 1: the marker's anchor at GUI
    // (424, 692), with the view at a half-pixel on y.
    Call(vnl_fn_instance_destroy, {trigger});
    Set(player, vnl_var_hspeed, 0);
    Set(player, vnl_var_x, kPlayerX);
    Set(player, vnl_var_y, kPlayerY);
    for (const LinkRecord* variable : {&vnl_var_lookahead_x, &vnl_var_lookahead_y, &vnl_var_target_lookahead_x,
                                       &vnl_var_target_lookahead_y, &vnl_var_idle_offset_x, &vnl_var_idle_offset_y,
                                       &vnl_var_cam_x, &vnl_var_cam_y}) {
        Set(cam, *variable, 0);
    }
    Set(cam, vnl_var_current_zoom, 1);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    ASSERT_EQ(Get(cam, vnl_var_cam_x), kPlayerX - 360);
    ASSERT_EQ(Get(cam, vnl_var_cam_y), kPlayerY - 202.5);

    // The marker's cross in the frame: the middle of its vertical bar and
    // of its horizontal bar.
    const Picture frame = ReadFrame();
    int32_t left = game::kGuiWidth, right = -1, top = game::kGuiHeight, bottom = -1;
    for (int32_t yi = 600; yi < 800; ++yi) {
        for (int32_t xi = 340; xi < 520; ++xi) {
            if (frame.At(xi, yi) != kMagenta) continue;
            left = std::min(left, xi);
            right = std::max(right, xi);
            top = std::min(top, yi);
            bottom = std::max(bottom, yi);
        }
    }
    ASSERT_GE(right, left) << "no marker drawn";
    int32_t barLeft = game::kGuiWidth, barRight = -1, barTop = game::kGuiHeight, barBottom = -1;
    for (int32_t xi = left; xi <= right; ++xi) {
        if (frame.At(xi, top) != kMagenta) continue;
        barLeft = std::min(barLeft, xi);
        barRight = std::max(barRight, xi);
    }
    for (int32_t yi = top; yi <= bottom; ++yi) {
        if (frame.At(left, yi) != kMagenta) continue;
        barTop = std::min(barTop, yi);
        barBottom = std::max(barBottom, yi);
    }
    const int32_t gx = int32_t(std::floor((barLeft + barRight + 1) / 2.0));
    const int32_t gy = int32_t(std::floor((barTop + barBottom + 1) / 2.0));
    EXPECT_EQ(gx, 424);
    EXPECT_EQ(gy, 692);

    PlatformWindow_Backend().WarpMouse(gx, gy);
    ASSERT_EQ(harness_.StepFrames(2), 2);
    EXPECT_NEAR(Precise(vnl_global_mouse_x_precise), kMarkerX, 0.375);
    EXPECT_NEAR(Precise(vnl_global_mouse_y_precise), kMarkerY, 0.375);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace camera_gl_test
