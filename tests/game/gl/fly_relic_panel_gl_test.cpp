// The flight relic in the hub on the OpenGL device (SDL's offscreen driver)
// by the real start-up with the game's own code and data: the keeper enters
// from the skill tree and is set beside the relic, whose assembly is at its
// last step, so that its shards hover and the upgrade panel shows beside
// it. The frame is read back and written as a PNG for review
// ("hub_fly_relic_panel.png" in the working folder); it holds the panel's
// gold.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "game/game_assets.h"
#include "game/game_code.h"
#include "runner/gfx/readback.h"
#include "runner/sprite/write_png.h"
#include "tests/game/gl/game_gl_fixture.h"
#include "tests/room/gl/room_gl_fixture.h"

namespace fly_relic_panel_gl_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(target_zoom);
VNL_VAR(state);
VNL_VAR(anim_timer);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_FUNC(instance_find);
VNL_FUNC(instance_number);
VNL_FUNC(variable_global_set);

constexpr int32_t kWidth = 960, kHeight = 540;

databuild::Description HubGame() { return GameGl_StartingIn({uint32_t(game::rm_lighthouse)}, kWidth, kHeight); }

class FlyRelicPanelGl : public RoomGlFixture {
protected:
    FlyRelicPanelGl() : RoomGlFixture(Game_DescriptorInit) {}

    static vnl::Value Call(const LinkRecord& function, std::initializer_list<vnl::Value> args) {
        vnl::Frame f("fly_relic_panel_gl_test", nullptr, nullptr);
        return vnl::CallArgs(f, function, args);
    }
    static vnl::Value First(int32_t object, int32_t n = 0) {
        return Call(vnl_fn_instance_find, {game::AssetRef(game::AssetType::Object, object), n});
    }
    static void Put(const vnl::Value& instance, const LinkRecord& variable, const vnl::Value& value) {
        vnl::Frame f("fly_relic_panel_gl_test", nullptr, nullptr);
        vnl::SetOn(f, instance, variable, value);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }

    // The frame read back from the device, written as a PNG; its pixels.
    static std::vector<uint32_t> Save(const char* name) {
        const std::vector<uint32_t> frame = GlTest_EngineRect(0, 0, kWidth, kHeight);
        EXPECT_EQ(frame.size(), size_t(kWidth) * kHeight);
        const std::filesystem::path png = std::filesystem::current_path() / name;
        const PNGPathMapper mapper = PNGWrite_PathMapper();
        PNGWrite_SetPathMapper(nullptr);  // a path of the build tree, not of the save area
        EXPECT_TRUE(write_png_file(png.c_str(), frame.data(), kWidth, kHeight, nullptr));
        PNGWrite_SetPathMapper(mapper);
        std::cout << "the relic's frame: " << png.string() << "\n";
        return frame;
    }
};

TEST_F(FlyRelicPanelGl, TheAssembledRelicShowsItsPanelBesideIt) {
    ROOM_GL_START(HubGame());
    Call(vnl_fn_variable_global_set, {"last_room", game::rm_skill_tree});
    Call(vnl_fn_variable_global_set, {"res_shards", 12});
    Step();
    // The hub's camera regions take their zoom from the room's pre-creation
    // code, not written yet: those still at 0 get the camera's own zoom.
    const vnl::Value regions = game::AssetRef(game::AssetType::Object, game::obj_camera_region);
    const int32_t count = Call(vnl_fn_instance_number, {regions}).Int();
    for (int32_t i = 0; i < count; ++i) Put(First(game::obj_camera_region, i), vnl_var_target_zoom, 1);
    const vnl::Value keeper = First(game::obj_player);
    ASSERT_NE(keeper.Real(), -4);
    Put(keeper, vnl_var_x, 540);
    Put(keeper, vnl_var_y, 1200);
    // The camera is put on the keeper at once where it has no place yet.
    const vnl::Value camera = First(game::obj_camera);
    Put(camera, vnl_var_cam_x, 0);
    Put(camera, vnl_var_cam_y, 0);
    // The assembly's last step: the next one opens flight.
    const vnl::Value relic = First(game::obj_fly_relic);
    Put(relic, vnl_var_state, "animating");
    Put(relic, vnl_var_anim_timer, 220);
    Step(45);
    {
        vnl::Frame f("fly_relic_panel_gl_test", nullptr, nullptr);
        EXPECT_EQ(vnl::GetOn(f, relic, vnl_var_state).Text(), "active");
    }
    const std::vector<uint32_t> frame = Save("hub_fly_relic_panel.png");
    size_t gold = 0;
    for (uint32_t pixel : frame) {
        const uint32_t r = pixel & 0xFF, g = (pixel >> 8) & 0xFF, b = (pixel >> 16) & 0xFF;
        gold += r > 200 && g > 150 && b < 90;
    }
    EXPECT_GT(gold, 20u) << "the panel's gold border and texts";
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace fly_relic_panel_gl_test
