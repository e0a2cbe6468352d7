// The biome rooms, the generation and ending rooms and the skill tree in the
// real start-up on the file the build writes, with the game's own code and
// no service faked: each room entered with room_goto runs 30 frames without
// a runtime error with its placed instances alive; in a biome room the
// keeper starts in the open band above the cave and the parallax manager
// took the 50 decor particle elements; the skill tree's view opens centred
// on its root at (800, 960).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/view/camera.h"
#include "tests/game/code/game_code_fixture.h"

namespace rooms_run_test {

using game_code_fixture::GameRun;

VNL_VAR(parallax_elements);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(current_zoom);
VNL_VAR(view_camera);
VNL_VAR(xstart);
VNL_VAR(ystart);
VNL_FUNC(array_length);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

struct RoomCase {
    int32_t room;
    std::vector<int32_t> placed;  // objects the room data places
};

class RoomsRun : public GameRun {
protected:
    int32_t Number(int32_t object) {
        return Call(vnl_fn_instance_number, {game::AssetRef(game::AssetType::Object, object)}).Int();
    }
    vnl::Value ViewCamera() {
        vnl::Frame f("rooms_run_test", nullptr, nullptr);
        return vnl::GetElement(f, vnl_var_view_camera, 0);
    }
};

TEST_F(RoomsRun, EachRoomRunsWithItsInstances) {
    using namespace game;
    const std::vector<int32_t> biome = {obj_camera, obj_light_controller, obj_biom_control, obj_player,
                                        obj_enemy_spawner, obj_ui, obj_parallax_manager};
    const auto withRenderers = [&](int32_t backdrop, int32_t tiles) {
        std::vector<int32_t> placed = biome;
        placed.insert(placed.end(), {backdrop, tiles});
        return placed;
    };
    const RoomCase cases[] = {
        {rm_biome_1, withRenderers(obj_biom_1_bg, obj_biom_1_tiles)},
        {rm_biome_2, withRenderers(obj_biom_2_bg, obj_biom_2_tiles)},
        {rm_biome_3, withRenderers(obj_biom_3_bg, obj_biom_3_tiles)},
        {rm_generation, {obj_camera, obj_world_generator}},
        {rm_ending, {obj_camera, obj_menu_bg, obj_outro_tr}},
        {rm_skill_tree, {obj_camera, obj_bg_tree, obj_skill_tree, obj_ui, obj_glow_trail}},
    };
    ASSERT_TRUE(Start(game_code_fixture::kBootFirst)) << AllText();
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.room);
        Call(vnl_fn_room_goto, {AssetRef(AssetType::Room, c.room)});
        ASSERT_EQ(harness_.StepFrames(30), 30);
        ASSERT_TRUE(harness_.Running());
        ASSERT_EQ(Room(), c.room);
        for (int32_t object : c.placed) EXPECT_EQ(Number(object), 1) << object;

        if (c.room <= rm_biome_3) {
            const vnl::Value player = First(obj_player);
            EXPECT_EQ(Variable(player, vnl_var_xstart).Real(), 5000);
            EXPECT_EQ(Variable(player, vnl_var_ystart).Real(), 64);
            const vnl::Value records = Variable(First(obj_parallax_manager), vnl_var_parallax_elements);
            EXPECT_EQ(Call(vnl_fn_array_length, {records}).Int(), 50);
        }
        if (c.room == rm_skill_tree) {
            // The controller read the node definitions and destroyed them.
            EXPECT_EQ(Number(obj_skill_node), 0);
            const vnl::Value cam = First(obj_camera);
            const double zoom = Variable(cam, vnl_var_current_zoom).Real();
            EXPECT_EQ(zoom, 1);
            EXPECT_EQ(Variable(cam, vnl_var_cam_x).Real() + kViewWidth / 2, 800);
            EXPECT_EQ(Variable(cam, vnl_var_cam_y).Real() + kViewHeight / 2, 960);
            // The view in whole pixels, one pixel larger than it shows.
            const vnl::Value camera = ViewCamera();
            const double x = Call(vnl_fn_camera_get_view_x, {camera}).Real();
            const double y = Call(vnl_fn_camera_get_view_y, {camera}).Real();
            const double w = Call(vnl_fn_camera_get_view_width, {camera}).Real();
            const double h = Call(vnl_fn_camera_get_view_height, {camera}).Real();
            EXPECT_NEAR(x + w / 2, 800, 1);
            EXPECT_NEAR(y + h / 2, 960, 1);
        }
    }
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL"}) EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
}

}  // namespace rooms_run_test
