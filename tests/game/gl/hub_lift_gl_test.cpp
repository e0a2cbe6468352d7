// The keeper rides the hub's lift from the shore up to the tower's gallery,
// drawn on the OpenGL device (SDL's offscreen driver) by the real start-up
// with the game's own code and data, nothing faked: put on the lift at the
// shore, he holds Down on its button until it starts, rides it up and
// steps off onto the gallery. The ride's last frame is read back and
// written as a PNG for review ("hub_lift_gallery.png" in the working
// folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/input/input_messages.h"
#include "runner/sprite/write_png.h"
#include "tests/game/hub_layout.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace hub_lift_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(state);
VNL_VAR(image_xscale);
VNL_VAR(image_yscale);
VNL_VAR(zoom_override);
VNL_VAR(current_zoom);
VNL_FUNC(instance_find);
VNL_FUNC(instance_create_depth);

// A small window, and the view zoomed in by a trigger over the shaft (180
// by 101.25 room pixels): the software renderer shades every pixel of the
// view several times a frame, and the ride is some 300 frames long.
constexpr int32_t kWidth = 180, kHeight = 101;
constexpr double kZoom = 4;
constexpr int32_t kDownArrow = 40, kRightKey = 68;

databuild::Description HubGame() { return GameGl_StartingIn({uint32_t(game::rm_lighthouse)}, kWidth, kHeight); }

class HubLiftGl : public RoomGlFixture {
protected:
    HubLiftGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value First(int32_t object) {
        vnl::Frame f("hub_lift_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), 0});
    }
    static vnl::Value Get(int32_t object, const LinkRecord& variable) {
        vnl::Frame f("hub_lift_gl_test", nullptr, nullptr);
        return vnl::GetOn(f, First(object), variable);
    }
    static void Put(int32_t object, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("hub_lift_gl_test", nullptr, nullptr);
        vnl::SetOn(f, First(object), variable, value);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    void TearDown() override {
        IO_OnKeyUp(kDownArrow, 0);
        IO_OnKeyUp(kRightKey, 0);
        RoomGlFixture::TearDown();
    }
};

TEST_F(HubLiftGl, TheKeeperRidesTheLiftFromTheShoreToTheGallery) {
    using namespace hub_layout;
    ROOM_GL_START(HubGame());
    Step();
    ASSERT_NE(First(game::obj_player).Real(), -4);
    ASSERT_NE(First(game::obj_elevator).Real(), -4);
    ASSERT_EQ(Get(game::obj_elevator, vnl_var_y).Real(), kAnchorBottomY);
    {
        vnl::Frame f("hub_lift_gl_test", nullptr, nullptr);
        const double left = kLiftX - 200, top = kAnchorTopY - 200;
        const vnl::Value trigger = vnl::CallArgs(
            f, vnl_fn_instance_create_depth,
            {left, top, 0, game::AssetRef(game::AssetType::Object, game::obj_camera_trigger)});
        vnl::SetOn(f, trigger, vnl_var_image_xscale, 400.0 / 16);
        vnl::SetOn(f, trigger, vnl_var_image_yscale, (kAnchorBottomY + 200 - top) / 16);
        vnl::SetOn(f, trigger, vnl_var_zoom_override, kZoom);
    }
    Put(game::obj_camera, vnl_var_current_zoom, kZoom);
    // On the lift at the shore, standing on its button.
    Put(game::obj_player, vnl_var_x, kLiftX);
    Put(game::obj_player, vnl_var_y, kAnchorBottomY - 1);
    Put(game::obj_player, vnl_var_vsp, 0);
    Step(5);
    ASSERT_NEAR(Get(game::obj_player, vnl_var_y).Real(), kAnchorBottomY, 1);

    IO_OnKeyDown(kDownArrow, 0, false);
    int32_t held = 0;
    while (Get(game::obj_elevator, vnl_var_state).Real() == 0 && held < 80) {
        Step();
        ++held;
    }
    IO_OnKeyUp(kDownArrow, 0);
    EXPECT_EQ(held, 61);

    // The ride: 592 pixels at 3 a step.
    int32_t ride = 0;
    while (Get(game::obj_elevator, vnl_var_state).Real() == 1 && ride < 260) {
        Step();
        ++ride;
    }
    EXPECT_EQ(Get(game::obj_elevator, vnl_var_state).Real(), 2);
    EXPECT_EQ(Get(game::obj_elevator, vnl_var_y).Real(), kAnchorTopY);
    EXPECT_NEAR(Get(game::obj_player, vnl_var_y).Real(), kAnchorTopY, 2);

    // Off onto the gallery to the right; the lift goes back down.
    IO_OnKeyDown(kRightKey, 0, false);
    Step(30);
    IO_OnKeyUp(kRightKey, 0);
    Step(10);
    EXPECT_GE(Get(game::obj_player, vnl_var_x).Real(), kShaftRightX);
    EXPECT_EQ(int32_t(Get(game::obj_player, vnl_var_y).Real()) / kCell, kGalleryRow);
    EXPECT_EQ(Get(game::obj_elevator, vnl_var_state).Real(), 3);

    const std::vector<uint32_t> frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
    ASSERT_EQ(frame.size(), size_t(kWidth) * kHeight);
    const std::filesystem::path png = std::filesystem::current_path() / "hub_lift_gallery.png";
    const PNGPathMapper mapper = PNGWrite_PathMapper();
    PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
    EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
    PNGWrite_SetPathMapper(mapper);
    std::cout << "the gallery after the ride: " << png.string() << "\n";
    EXPECT_GT(std::set<uint32_t>(frame.begin(), frame.end()).size(), 16u);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_lift_gl_test
