// The hub's own room code in the real start-up on the game's data with the
// game's code and no service faked, the game started in the hub: every one
// of the 39 units ran on the instance the room names it for (its values
// read back there), the camera frames the keeper at 70 % of the view's
// height, and camera region 1 holds the view at its left and top edges and
// lets it follow past its right and bottom edges up to the room's.
#include <gtest/gtest.h>

#include <string>

#include "game/game_structure.h"
#include "game/hub/hub_room_setup.h"
#include "game/view/camera.h"
#include "tests/game/code/game_code_fixture.h"

namespace hub_setup_run_test {

VNL_VAR(x);
VNL_VAR(y);
VNL_VAR(vsp);
VNL_VAR(view_camera);
VNL_VAR(screen_anchor_y);
VNL_VAR(base_offset_y);
VNL_VAR(lookahead_y);
VNL_VAR(idle_offset_y);
VNL_VAR(cam_x);
VNL_VAR(cam_y);
VNL_VAR(target_zoom);
VNL_VAR(clamp_left);
VNL_VAR(clamp_right);
VNL_VAR(clamp_top);
VNL_VAR(clamp_bottom);
VNL_VAR(bbox_left);
VNL_VAR(bbox_right);
VNL_VAR(bbox_top);
VNL_VAR(bbox_bottom);
VNL_VAR(parallax_h);
VNL_VAR(parallax_v);
VNL_VAR(light_angle);
VNL_VAR(bloom_radius);
VNL_VAR(bloom_intensity);
VNL_VAR(cutout_softness);
VNL_VAR(cutout_radius);
VNL_VAR(object_index);
VNL_FUNC(camera_get_view_x);
VNL_FUNC(camera_get_view_y);
VNL_FUNC(camera_get_view_width);
VNL_FUNC(camera_get_view_height);

const std::vector<uint32_t> kHubFirst = {uint32_t(game::rm_lighthouse), 0, 1, 2, 3, 4, 6, 7, 8, 9};

std::string UnitName(int32_t unit) {
    return "vnl_RoomCC_rm_lighthouse_" + std::to_string(unit) + (unit == 0 ? "_Create" : "_PreCreate");
}

class HubSetupRun : public game_code_fixture::GameRun {
protected:
    void StartHub() {
        ASSERT_TRUE(Start(kHubFirst)) << AllText();
        ASSERT_EQ(Room(), game::rm_lighthouse);
    }
    void Step(int32_t frames = 1) { ASSERT_EQ(harness_.StepFrames(frames), frames); }
    double Real(const vnl::Value& instance, const LinkRecord& variable) { return Variable(instance, variable).Real(); }
    // The hub's placed instances that the room names the unit for (by the
    // unit's code, as creation or pre-creation code).
    std::vector<vnl::Value> InstancesOfUnit(int32_t unit) {
        const int32_t code = game::UnitCode(game::kManifest, UnitName(unit));
        std::vector<vnl::Value> found;
        for (const databuild::RoomInstance& placed : (*GameAssetsData().description.rooms)[game::rm_lighthouse].instances) {
            if (code >= 0 && (unit == 0 ? placed.creationCode : placed.preCreationCode) == code) {
                found.emplace_back(placed.id);
            }
        }
        return found;
    }
    struct View {
        double x, y, w, h;
    };
    View CurrentView() {
        vnl::Frame f("hub_setup_run_test", nullptr, nullptr);
        const vnl::Value camera = vnl::GetElement(f, vnl_var_view_camera, 0);
        return {Call(vnl_fn_camera_get_view_x, {camera}).Real(), Call(vnl_fn_camera_get_view_y, {camera}).Real(),
                Call(vnl_fn_camera_get_view_width, {camera}).Real(),
                Call(vnl_fn_camera_get_view_height, {camera}).Real()};
    }
    // Holds the keeper at a point for the given frames (put back before
    // every frame, without speed) and answers the view after them.
    View HoldPlayerAt(double x, double y, int32_t frames) {
        const vnl::Value keeper = First(game::obj_player);
        for (int32_t i = 0; i < frames; ++i) {
            vnl::Frame f("hub_setup_run_test", nullptr, nullptr);
            vnl::SetOn(f, keeper, vnl_var_x, x);
            vnl::SetOn(f, keeper, vnl_var_y, y);
            vnl::SetOn(f, keeper, vnl_var_vsp, 0);
            if (harness_.StepFrames(1) != 1) break;
        }
        return CurrentView();
    }
};

TEST_F(HubSetupRun, EveryUnitRanOnceOnTheInstanceTheRoomNamesItFor) {
    StartHub();
    for (int32_t unit = 0; unit <= 38; ++unit) {
        SCOPED_TRACE(UnitName(unit));
        const std::vector<vnl::Value> placed = InstancesOfUnit(unit);
        ASSERT_EQ(placed.size(), 1u);
        const vnl::Value& instance = placed[0];
        const int32_t object = Variable(instance, vnl_var_object_index).Int();
        if (unit == 0) {
            EXPECT_EQ(object, game::obj_camera);
            EXPECT_DOUBLE_EQ(Real(instance, vnl_var_screen_anchor_y), 0.7);
        } else if (unit <= 3) {
            // Region 1 free on the right and below, regions 2 and 3 above;
            // every flag a bool, every zoom target 1.
            EXPECT_EQ(object, game::obj_camera_region);
            EXPECT_DOUBLE_EQ(Real(instance, vnl_var_target_zoom), 1);
            const bool free[3][4] = {{false, true, false, true}, {false, false, true, false}, {false, false, true, false}};
            const LinkRecord* flags[4] = {&vnl_var_clamp_left, &vnl_var_clamp_right, &vnl_var_clamp_top,
                                          &vnl_var_clamp_bottom};
            for (int32_t side = 0; side < 4; ++side) {
                const vnl::Value flag = Variable(instance, *flags[side]);
                EXPECT_EQ(flag.Kind(), VALUE_BOOL) << side;
                EXPECT_EQ(flag.Bool(), !free[unit - 1][side]) << side;
            }
        } else if (unit <= game::kHubLastRopeUnit) {
            EXPECT_EQ(object, game::obj_rope_shader);
            const game::HubRopeUnit& rope = game::kHubRopeUnits[unit - game::kHubFirstRopeUnit];
            EXPECT_DOUBLE_EQ(Real(instance, vnl_var_parallax_h), (unit <= 19 || unit == 36) ? -0.05 : 0.02);
            EXPECT_EQ(rope.setsParallaxV, !(unit == 7 || unit == 9 || unit == 11 || unit == 23 || unit == 25 ||
                                            unit == 27));
            EXPECT_EQ(Real(instance, vnl_var_parallax_v), 0);  // from the object when the unit leaves it
        } else if (unit == 37) {
            EXPECT_EQ(object, game::obj_mayak_light);
            EXPECT_EQ(Real(instance, vnl_var_light_angle), 180);
        } else {
            // The tower door's light: a small soft opening, no glow.
            EXPECT_EQ(object, game::obj_light_source);
            EXPECT_EQ(Real(instance, vnl_var_bloom_radius), 0);
            EXPECT_EQ(Real(instance, vnl_var_bloom_intensity), 0);
            EXPECT_EQ(Real(instance, vnl_var_cutout_softness), 2);
            EXPECT_EQ(Real(instance, vnl_var_cutout_radius), 20);
        }
    }
    EXPECT_EQ(harness_.Stop(), 0);
    for (const char* bad : {"ERROR", "FATAL", "not yet written"}) {
        EXPECT_EQ(AllText().find(bad), std::string::npos) << AllText();
    }
}

TEST_F(HubSetupRun, TheCameraFramesTheKeeperAtSeventyPercentAndRegionOneHoldsOnlyItsLeftAndTopEdges) {
    StartHub();
    const std::vector<vnl::Value> regions = InstancesOfUnit(1);
    ASSERT_EQ(regions.size(), 1u);
    const double left = Real(regions[0], vnl_var_bbox_left), right = Real(regions[0], vnl_var_bbox_right);
    const double top = Real(regions[0], vnl_var_bbox_top), bottom = Real(regions[0], vnl_var_bbox_bottom);
    const double roomW = (*GameAssetsData().description.rooms)[game::rm_lighthouse].width;
    const double roomH = (*GameAssetsData().description.rooms)[game::rm_lighthouse].height;

    // Near its left and top edges: the framing is held at them.
    const vnl::Value camera = First(game::obj_camera);
    View view = HoldPlayerAt(left + 4, top + 4, 300);
    EXPECT_NEAR(Real(camera, vnl_var_cam_x), left, 1);
    EXPECT_NEAR(Real(camera, vnl_var_cam_y), top, 1);
    EXPECT_NEAR(view.x, left, 1);
    EXPECT_NEAR(view.y, top, 1);

    // Low in the region, clear of its top: the followed point (the keeper
    // with the camera's offsets) sits at 70 % of the framed height.
    const double lowY = bottom - 20;
    HoldPlayerAt((left + right) / 2, lowY, 200);
    const double followed = lowY + Real(camera, vnl_var_base_offset_y) + Real(camera, vnl_var_lookahead_y) +
                            Real(camera, vnl_var_idle_offset_y);
    EXPECT_NEAR(Real(camera, vnl_var_cam_y) + 0.7 * game::kViewHeight, followed, 4);
    EXPECT_GT(Real(camera, vnl_var_cam_y), top + 50);

    // Near its right and bottom edges: the view runs past both, within the
    // room.
    view = HoldPlayerAt(right - 4, bottom - 4, 150);
    EXPECT_GT(view.x + view.w, right + 100);
    EXPECT_LE(view.x + view.w, roomW + 1);
    EXPECT_GT(view.y + view.h, bottom + 50);
    EXPECT_LE(view.y + view.h, roomH + 1);
    EXPECT_EQ(harness_.Stop(), 0);
}

}  // namespace hub_setup_run_test
